// The click hot-point report's operations, from its declaration.
#include "Record/HotPointRecord.h"

#include "Record/TesselEngine.h"

// An array block of length 0 (the packer never writes one) is a length mismatch, as in every
// protocol record.
template <>
struct kiln9_tessel::RecordOptions<pelmobile::CS2OSSHotPoint> {
    static constexpr int emptyArrayError = kiln9_tessel::TesselError::ERR_LENGTH_MISMATCH;
};

namespace pelmobile {
TESSEL_DEFINE_MESSAGE(CS2OSSHotPoint)
}  // namespace pelmobile
