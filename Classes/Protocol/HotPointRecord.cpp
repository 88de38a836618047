// The click hot-point report's operations, from its declaration.
#include "Protocol/HotPointRecord.h"

#include "Codec/TesselEngine.h"

namespace pelmobile {
TESSEL_DEFINE_MESSAGE(CS2OSSHotPoint)
}  // namespace pelmobile
