// The click hot-point report (command 5379): one finished play's taps counted per map cell, at
// most 1024 cells, sorted by their taps. The three arrays are parallel and share the count
// statCnt. A message record of the codec; GameStageStatisData::genBuf fills it.
//
// In memory it is 8,212 bytes: the five scalars (16 bytes), the three arrays and the presence
// word, which is also the raw image that GameStageStatisData::save writes.
#pragma once

#include <cstdint>

#include "Codec/TesselRecord.h"

namespace pelmobile {

constexpr int kHotPointMaxCells = 1024;

#define PELMOBILE_FIELDS_CS2OSSHotPoint(F)            \
    F(VALUE, int32_t, stageID, 1)                     \
    F(VALUE, int32_t, endReason, 2)                   \
    F(VALUE, int32_t, playDuration, 3)                \
    F(VALUE, int16_t, pointScale, 4)                  \
    F(VALUE, int16_t, statCnt, 5)                     \
    F(ARRAY, int32_t, pointIndex, 6, 1024, statCnt)   \
    F(ARRAY, int16_t, pointSuccCnt, 7, 1024, statCnt) \
    F(ARRAY, int16_t, pointFailCnt, 8, 1024, statCnt)
TESSEL_MESSAGE(CS2OSSHotPoint, PELMOBILE_FIELDS_CS2OSSHotPoint)

static_assert(sizeof(CS2OSSHotPoint) == 8212, "the raw image of the report");

}  // namespace pelmobile

// An array block of length 0 (the packer never writes one) is a length mismatch, as in every
// protocol record.
template <>
struct kiln9_tessel::RecordOptions<pelmobile::CS2OSSHotPoint> {
    static constexpr int emptyArrayError = kiln9_tessel::TesselError::ERR_LENGTH_MISMATCH;
};
