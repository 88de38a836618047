// The click hot-point report's operations, from its declaration.
#include "Record/HotPointRecord.h"

#include "Record/TesselEngine.h"

namespace pelmobile {
TESSEL_DEFINE_MESSAGE(CS2OSSHotPoint)
}  // namespace pelmobile
