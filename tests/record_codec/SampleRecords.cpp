#include "SampleRecords.h"

#include "Record/TesselEngine.h"

template <>
struct kiln9_tessel::RecordOptions<sample::BinBlock> {
    static constexpr int emptyArrayError = kiln9_tessel::TesselError::ERR_LENGTH_MISMATCH;
};

namespace sample {
TESSEL_DEFINE_RECORD(Sizes)
TESSEL_DEFINE_RECORD(AllKinds)
TESSEL_DEFINE_UNION(Any)
TESSEL_DEFINE_MESSAGE(Var)
TESSEL_DEFINE_MESSAGE(Vars)
TESSEL_DEFINE_MESSAGE(Buf8192)
TESSEL_DEFINE_MESSAGE(PkgHead)
TESSEL_DEFINE_MESSAGE(Ping)
TESSEL_DEFINE_UNION(PkgBody)
TESSEL_DEFINE_MESSAGE(Pkg)
TESSEL_DEFINE_MESSAGE(BinBlock)
}  // namespace sample
