// The game-server protocol's generic records: the typed values (Any, Var, Vars), the six generic
// arguments (Args), the server's notify, error and stop records, and the byte buffers CsBuf128 to
// CsBuf131072. Each is declared once as its field list; the record codec packs, unpacks and prints
// them (ProtocolRecords.cpp defines their operations).
#pragma once

#include <cstdint>

#include "Codec/TesselRecord.h"

namespace pelmobile {

// ---------------------------------------------------------------------------------------------
// Typed values

// One value of eight kinds; the selector, kept outside the union, is the member's field id.
#define PELMOBILE_MEMBERS_Any(M)             \
    M(VALUE_FMT, int8_t, vBool, 1, "0x%02x") \
    M(VALUE, int32_t, vInt32, 2)             \
    M(VALUE, uint32_t, vUInt32, 3)           \
    M(VALUE, int64_t, vInt64, 4)             \
    M(VALUE, uint64_t, vUInt64, 5)           \
    M(VALUE, float, vFloat, 6)               \
    M(CHARS, vStr, 7, 128)                   \
    M(CHARS, vBin, 8, 1024)
TESSEL_UNION(Any, PELMOBILE_MEMBERS_Any)

// A typed variable: unpack sets type to the member its value held.
#define PELMOBILE_FIELDS_Var(F) \
    F(VALUE, int32_t, id, 1)    \
    F(VALUE, int32_t, type, 2)  \
    F(UNION, Any, val, 3, type)
TESSEL_MESSAGE(Var, PELMOBILE_FIELDS_Var)

constexpr int kVarsCapacity = 256;

// At most 256 variables. A count field that arrives without its array is kept as read, whatever
// it says; pack and the text form refuse a count outside 0 to 256, and nothing else reads it.
#define PELMOBILE_FIELDS_Vars(F) \
    F(VALUE, int32_t, count, 1)  \
    F(ARRAY, Var, vars, 2, 256, count)
TESSEL_MESSAGE(Vars, PELMOBILE_FIELDS_Vars)

// Six generic arguments from field id `first` on; the server records hold them as fields of their
// own, under the same names and types.
#define PELMOBILE_FIELDS_SixArgs(F, first) \
    F(VALUE, int32_t, arg1, (first))       \
    F(VALUE, int32_t, arg2, (first) + 1)   \
    F(VALUE, int32_t, arg3, (first) + 2)   \
    F(VALUE, int32_t, arg4, (first) + 3)   \
    F(VALUE, int64_t, arg5, (first) + 4)   \
    F(VALUE, uint64_t, arg6, (first) + 5)

#define PELMOBILE_FIELDS_Args(F) PELMOBILE_FIELDS_SixArgs(F, 1)
TESSEL_MESSAGE(Args, PELMOBILE_FIELDS_Args)

// ---------------------------------------------------------------------------------------------
// What the server tells outside its replies: a notification (337), an error (338), a stop (339).

#define PELMOBILE_FIELDS_Notify(F) \
    F(VALUE, int32_t, notify, 1)   \
    PELMOBILE_FIELDS_SixArgs(F, 2)
TESSEL_MESSAGE(Notify, PELMOBILE_FIELDS_Notify)

#define PELMOBILE_FIELDS_Err(F) \
    F(VALUE, int32_t, op, 1)    \
    F(VALUE, int32_t, err, 2)   \
    PELMOBILE_FIELDS_SixArgs(F, 3)
TESSEL_MESSAGE(Err, PELMOBILE_FIELDS_Err)

#define PELMOBILE_FIELDS_S2CStop(F) \
    F(VALUE, int32_t, reason, 1)    \
    PELMOBILE_FIELDS_SixArgs(F, 2)
TESSEL_MESSAGE(S2CStop, PELMOBILE_FIELDS_S2CStop)

// ---------------------------------------------------------------------------------------------
// Byte buffers: len bytes of buf are in use, at most the capacity in the name. The bytes are
// opaque (NULs included) and travel raw in both forms; the text form prints each as a signed char.

#define PELMOBILE_FIELDS_CsBuf(F, N) \
    F(VALUE, int32_t, len, 1)        \
    F(ARRAY_FMT, char, buf, 2, N, len, " 0x%02x")

#define PELMOBILE_FIELDS_CsBuf128(F) PELMOBILE_FIELDS_CsBuf(F, 128)
#define PELMOBILE_FIELDS_CsBuf1024(F) PELMOBILE_FIELDS_CsBuf(F, 1024)
#define PELMOBILE_FIELDS_CsBuf8192(F) PELMOBILE_FIELDS_CsBuf(F, 8192)
#define PELMOBILE_FIELDS_CsBuf32768(F) PELMOBILE_FIELDS_CsBuf(F, 32768)
#define PELMOBILE_FIELDS_CsBuf65536(F) PELMOBILE_FIELDS_CsBuf(F, 65536)
#define PELMOBILE_FIELDS_CsBuf131072(F) PELMOBILE_FIELDS_CsBuf(F, 131072)
TESSEL_MESSAGE(CsBuf128, PELMOBILE_FIELDS_CsBuf128)
TESSEL_MESSAGE(CsBuf1024, PELMOBILE_FIELDS_CsBuf1024)
TESSEL_MESSAGE(CsBuf8192, PELMOBILE_FIELDS_CsBuf8192)
TESSEL_MESSAGE(CsBuf32768, PELMOBILE_FIELDS_CsBuf32768)
TESSEL_MESSAGE(CsBuf65536, PELMOBILE_FIELDS_CsBuf65536)
TESSEL_MESSAGE(CsBuf131072, PELMOBILE_FIELDS_CsBuf131072)

// The generic records, as a list for their definitions.
#define PELMOBILE_VALUE_RECORDS(X) \
    X(Var)                         \
    X(Vars)                        \
    X(Args)                        \
    X(Notify)                      \
    X(Err)                         \
    X(S2CStop)                     \
    X(CsBuf128)                    \
    X(CsBuf1024)                   \
    X(CsBuf8192)                   \
    X(CsBuf32768)                  \
    X(CsBuf65536)                  \
    X(CsBuf131072)

}  // namespace pelmobile

// An array field of length 0 (the packer never writes one) is a length mismatch in the protocol.
#define PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(Name)                                                \
    template <>                                                                                \
    struct kiln9_tessel::RecordOptions<pelmobile::Name> {                                      \
        static constexpr int emptyArrayError = kiln9_tessel::TesselError::ERR_LENGTH_MISMATCH; \
    };
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf128)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf1024)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf8192)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf32768)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf65536)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(CsBuf131072)

// Vars keeps a count field that came without its array as read; pack and the text form refuse
// one outside 0 to 256, and nothing indexes the array by it.
template <>
struct kiln9_tessel::RecordOptions<pelmobile::Vars> {
    static constexpr int emptyArrayError = kiln9_tessel::TesselError::ERR_LENGTH_MISMATCH;
    static constexpr bool checkCountsOnUnpack = false;
};
