/*
 * Expands the codec's definition macro once for each of the records declared in BenchRecords.h.
 */
#include "BenchRecords.h"

#include "Codec/TesselEngine.h"

namespace benchrec {
TESSEL_DEFINE_RECORD(Vec3)
TESSEL_DEFINE_RECORD(ShortPair)
TESSEL_DEFINE_RECORD(Sizes)
TESSEL_DEFINE_RECORD(Actor)
TESSEL_DEFINE_RECORD(Clock)
TESSEL_DEFINE_RECORD(World)
}  // namespace benchrec
