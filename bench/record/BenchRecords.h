// The benchmark's sample record: a world of up to 256 actors of 35 mixed fields each.
#pragma once

#include "Codec/TesselRecord.h"

namespace benchrec {

// Each list hands its fields one by one to the macro F: the kind first, then for most kinds the
// type, the name and the field id. An ARRAY adds its capacity and the member holding its live
// count, so astRepeat has room for 16 entries of which stSizes.wRepeat_size are in use. A FIXED
// field such as linkVars has a length and no count, and a STRING has a size and no element type.
// Ids may leave gaps, as Sizes does by going from 1 to 3.
#define BENCH_FIELDS_Vec3(F) \
    F(VALUE, float, x, 1)    \
    F(VALUE, float, y, 2)    \
    F(VALUE, float, z, 3)
// A record used as a field type comes earlier in the header than the record holding it: Sizes,
// ShortPair and Vec3 before Actor, then Actor and Clock before World. List order matters to
// callers too, because RecordBench.cpp fills Vec3 and Clock with positional braces, so swapping
// two fields of the same type would still compile and silently swap their values. A new record
// here also needs its TESSEL_DEFINE_RECORD line in BenchRecords.cpp.
TESSEL_RECORD(Vec3, BENCH_FIELDS_Vec3)

#define BENCH_FIELDS_ShortPair(F) \
    F(VALUE, int32_t, iKey, 1)    \
    F(VALUE, int16_t, nValue, 2)
TESSEL_RECORD(ShortPair, BENCH_FIELDS_ShortPair)

#define BENCH_FIELDS_Sizes(F)           \
    F(VALUE, uint16_t, wRepeat_size, 1) \
    F(VALUE, uint16_t, wRoute_size, 3)  \
    F(VALUE, uint16_t, wDisturb_size, 4)
TESSEL_RECORD(Sizes, BENCH_FIELDS_Sizes)

#define BENCH_FIELDS_Actor(F)                                   \
    F(RECORD, Sizes, stSizes, 0)                                \
    F(VALUE, int32_t, iState, 1)                                \
    F(VALUE, int8_t, chSkipBorn, 2)                             \
    F(VALUE, int32_t, iReplica, 3)                              \
    F(ARRAY, ShortPair, astRepeat, 5, 16, stSizes.wRepeat_size) \
    F(VALUE, int32_t, iCharID, 6)                               \
    F(VALUE, int32_t, iSubState, 7)                             \
    F(VALUE, int32_t, iTimeCounter, 8)                          \
    F(VALUE, double, dTimeMargin, 9)                            \
    F(VALUE, int32_t, iBeginSite, 12)                           \
    F(VALUE, int32_t, iTargetSite, 13)                          \
    F(VALUE, int32_t, iAction, 14)                              \
    F(VALUE, int32_t, iCarryItem, 15)                           \
    F(VALUE, int32_t, iStrategic, 16)                           \
    F(VALUE, int32_t, iLastInterrupt, 17)                       \
    F(VALUE, int32_t, iLastInterruptType, 18)                   \
    F(VALUE, int32_t, iTerrify, 19)                             \
    F(VALUE, int32_t, iVision, 20)                              \
    F(VALUE, int32_t, iMoveFail, 21)                            \
    F(VALUE, float, fSpeed, 22)                                 \
    F(FIXED, int32_t, linkVars, 23, 13)                         \
    F(ARRAY, int32_t, midRoute, 24, 50, stSizes.wRoute_size)    \
    F(VALUE, uint32_t, dwActionTime, 25)                        \
    F(VALUE, uint32_t, dwStayTime, 26)                          \
    F(STRING, szLastAct, 27, 127)                               \
    F(ARRAY, int8_t, szDisturb, 28, 20, stSizes.wDisturb_size)  \
    F(RECORD, Vec3, stStart, 29)                                \
    F(RECORD, Vec3, stEnd, 30)                                  \
    F(VALUE, int32_t, iMoveMode, 31)                            \
    F(VALUE, float, fMoveMidZ, 32)                              \
    F(VALUE, int32_t, iTypeID, 33)                              \
    F(STRING, szAnime, 34, 127)                                 \
    F(VALUE, int64_t, llCounter, 35)
TESSEL_RECORD(Actor, BENCH_FIELDS_Actor)

#define BENCH_FIELDS_Clock(F)     \
    F(VALUE, int16_t, nMinute, 1) \
    F(VALUE, int32_t, iTrain, 2)  \
    F(VALUE, int32_t, iStart, 3)
TESSEL_RECORD(Clock, BENCH_FIELDS_Clock)

#define BENCH_FIELDS_World(F)                        \
    F(VALUE, int32_t, iActors_size, 1)               \
    F(ARRAY, Actor, astActors, 2, 256, iActors_size) \
    F(VALUE, int32_t, iKeys_size, 3)                 \
    F(ARRAY, int32_t, aKeys, 4, 1024, iKeys_size)    \
    F(STRING, szScript, 5, 3071)                     \
    F(RECORD, Clock, stClock, 6)
TESSEL_RECORD(World, BENCH_FIELDS_World)

}  // namespace benchrec
