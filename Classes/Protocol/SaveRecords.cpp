// The save records' operations, from their declarations.
#include "Protocol/SaveRecords.h"

#include "Codec/TesselEngine.h"

namespace pelmobile {
PELMOBILE_SAVE_RECORDS(TESSEL_DEFINE_RECORD)
}  // namespace pelmobile
