/*
 * Defines the three sample records, with BinBlock's option specialised first because a
 * specialisation must precede its implicit instantiation.
 */
#include "SampleRecords.h"

#include "Codec/TesselEngine.h"

template <>
struct kiln9_tessel::RecordOptions<sample::BinBlock> {
    static constexpr int emptyArrayError = kiln9_tessel::TesselError::ERR_LENGTH_MISMATCH;
};

namespace sample {
TESSEL_DEFINE_RECORD(Sizes)
TESSEL_DEFINE_RECORD(AllKinds)
TESSEL_DEFINE_MESSAGE(BinBlock)
}  // namespace sample
