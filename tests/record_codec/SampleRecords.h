// Records for the codec's own tests: one of each field kind, the key-value pairs and vectors the
// worked examples use, and the game's protocol records for a union with a sibling selector, a
// byte buffer and a packet envelope.
#pragma once

#include "Codec/TesselRecord.h"
#include "Protocol/CsPkg.h"
#include "Protocol/SaveRecords.h"

namespace sample {

// The worked examples use the game's own small records; the codec's tests take them as they are.
using Vec2 = pelmobile::Serialize_Vec2;
using KeyValue = pelmobile::Int_Key_Value;
using ShortKeyValue = pelmobile::Int_Short_Key_Value;
using Report = pelmobile::Serialize_TabloId_Info;

// Counts that live in a nested record, away from their arrays.
#define SAMPLE_FIELDS_Sizes(F)          \
    F(VALUE, uint16_t, wShorts_size, 1) \
    F(VALUE, uint16_t, wBytes_size, 3)
TESSEL_RECORD(Sizes, SAMPLE_FIELDS_Sizes)

#define SAMPLE_FIELDS_AllKinds(F)                           \
    F(RECORD, Sizes, stSizes, 0)                            \
    F(VALUE, int8_t, chByte, 1)                             \
    F(VALUE, uint8_t, bByte, 2)                             \
    F(VALUE, int16_t, nShort, 3)                            \
    F(VALUE, uint16_t, wShort, 4)                           \
    F(VALUE, int32_t, iInt, 5)                              \
    F(VALUE, uint32_t, dwInt, 6)                            \
    F(VALUE, int64_t, llLong, 7)                            \
    F(VALUE, uint64_t, ullLong, 8)                          \
    F(VALUE, float, fFloat, 9)                              \
    F(VALUE, double, dDouble, 10)                           \
    F(STRING, szName, 11, 7)                                \
    F(RECORD, Vec2, stPos, 12)                              \
    F(FIXED, int32_t, aFixed, 13, 3)                        \
    F(VALUE, int32_t, iPairs_size, 14)                      \
    F(ARRAY, KeyValue, astPairs, 15, 4, iPairs_size)        \
    F(ARRAY, int16_t, nShorts, 17, 5, stSizes.wShorts_size) \
    F(ARRAY, int8_t, szBytes, 18, 6, stSizes.wBytes_size)   \
    F(FIXED, Vec2, astCorners, 19, 2)                       \
    F(VALUE, int16_t, nCells_size, 20)                      \
    F(ARRAY, int32_t, aCellKey, 21, 8, nCells_size)         \
    F(ARRAY, int16_t, aCellHits, 22, 8, nCells_size)
TESSEL_RECORD(AllKinds, SAMPLE_FIELDS_AllKinds)

// The protocol's typed values, a byte buffer and the packet, whose body union is selected by a
// field of its nested head.
using Any = pelmobile::Any;
using Var = pelmobile::Var;
using Vars = pelmobile::Vars;
using Buf8192 = pelmobile::CsBuf8192;
using Pkg = pelmobile::CsPkg;

// A record whose byte array prints its bytes in decimal and whose empty array reads as a length
// mismatch, as some message families want.
#define SAMPLE_FIELDS_BinBlock(F)          \
    F(VALUE, uint16_t, decryptKey, 1)      \
    F(VALUE_FMT, int32_t, binLen, 2, "%d") \
    F(ARRAY_FMT, uint8_t, binData, 3, 16, binLen, " %d")
TESSEL_MESSAGE(BinBlock, SAMPLE_FIELDS_BinBlock)

static_assert(kiln9_tessel::maxPackedSize<Vec2>(true) == 23 && kiln9_tessel::maxPackedSize<Vec2>(false) == 23);
static_assert(kiln9_tessel::maxPackedSize<KeyValue>(true) == 25 && kiln9_tessel::maxPackedSize<KeyValue>(false) == 23);
static_assert(kiln9_tessel::maxPackedSize<Report>(true) == 260 && kiln9_tessel::maxPackedSize<Report>(false) == 215);

}  // namespace sample
