// The one engine behind every declared record: construct, pack, unpack and text form, driven by
// the record's field list (TesselRecord.h). Include it only in the source file that defines the
// records' operations (TESSEL_DEFINE_RECORD and friends).
#pragma once

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Codec/TesselRecord.h"

namespace kiln9_tessel {

// Per-record choices where the record families differ. Specialise for a record type beside its
// declaration (see TesselRecord.h).
template <class R>
struct RecordOptions {
    // Result of an array field whose length is 0 (the packer never writes one).
    static constexpr int emptyArrayError = TesselError::ERR_NULL_ARRAY;
    // A record may also set checkCountsOnUnpack = false: a count field that came without its
    // array is then kept as read (pack and the text form still refuse it).
};

// Looks for the member with a requires expression, so a RecordOptions specialisation that leaves
// it out still gets true. emptyArrayError has no such fallback: a specialisation replaces the
// whole primary template, so one written for a record with array fields has to give that member
// itself, or readFieldP will not compile.
template <class R>
constexpr bool checkCountsOnUnpack() {
    if constexpr (requires { RecordOptions<R>::checkCountsOnUnpack; }) return RecordOptions<R>::checkCountsOnUnpack;
    else return true;
}

// An optimised build forces the engine's small steps into each record's body (packing is fast
// for it); an unoptimised one (Debug, the sanitizer trees) keeps them as calls, since forced there
// they make every record's body one huge function that takes minutes and gigabytes to compile.
#ifdef __OPTIMIZE__
#define TESSEL_INLINE inline __attribute__((always_inline))
// A lambda cannot be declared inline, so the step lambda in unpackFieldsP takes the bare attribute
// and needs a macro of its own.
#define TESSEL_INLINE_STEP __attribute__((always_inline))
#else
#define TESSEL_INLINE inline
#define TESSEL_INLINE_STEP
#endif

namespace detail {

template <size_t I, class... D>
using Nth = std::tuple_element_t<I, std::tuple<D...>>;

// ---------------------------------------------------------------------------------------------
// Scalars

template <class T>
constexpr uint32_t wireOf(bool varint) {
    // Floating-point and one-byte types come out the same whatever varint says; the flag matters
    // for wider integers alone. An int32_t gives WIRE_VARINT with varint on and WIRE_4 with it
    // off, a float WIRE_4 both ways. putScalar and readScalarP make the same distinction, so a
    // change here has to be made in all three.
    if constexpr (std::is_floating_point_v<T>) return sizeof(T) == 4 ? WIRE_4 : WIRE_8;
    else if constexpr (sizeof(T) == 1) return WIRE_1;
    else if (varint) return WIRE_VARINT;
    else return sizeof(T) == 2 ? WIRE_2 : sizeof(T) == 4 ? WIRE_4 : WIRE_8;
}

template <class T>
using UnsignedOf = std::make_unsigned_t<T>;

// Folds the sign into the lowest bit, so that numbers near zero on either side become small
// unsigned ones: 0, -1, 1, -2 become 0, 1, 2, 3.
template <class T>
TESSEL_INLINE uint64_t zigzag(T v) {
    using U = UnsignedOf<T>;
    constexpr unsigned W = sizeof(T) * 8;
    // The left shift is done on the unsigned type, and the right shift of the signed value yields
    // all ones for a negative number and 0 otherwise. For an int16_t of -3: 0xFFFD shifted left is
    // 0xFFFA, xor 0xFFFF gives 5. The casts back to U cut off the bits that integer promotion adds
    // for 16-bit types; without them the result would be wider than the type.
    return static_cast<U>(static_cast<U>(static_cast<U>(v) << 1) ^ static_cast<U>(v >> (W - 1)));
}

// The exact inverse of zigzag for the same T.
template <class T>
TESSEL_INLINE T unzigzag(uint64_t u) {
    using U = UnsignedOf<T>;
    U x = static_cast<U>(u);
    // The lowest bit picks the mask: 0 leaves the halved value alone, 1 flips all its bits. For an
    // int16_t and an input of 5: 5 >> 1 is 2, the mask is 0xFFFF, and 2 xor 0xFFFF is 0xFFFD,
    // which is -3.
    return static_cast<T>(static_cast<U>(x >> 1) ^ static_cast<U>(-static_cast<U>(x & 1)));
}

// Signed types go through zigzag, unsigned ones are taken as they are, yet both carry the same
// wire type. Changing the signedness of a declared field therefore changes its meaning without any
// error: an int32_t of 1 is sent as 2, and a reader that declares uint32_t gets 2.
template <class T>
TESSEL_INLINE uint64_t varintImage(T v) {
    if constexpr (std::is_signed_v<T>) return zigzag(v);
    else return static_cast<uint64_t>(v);
}

// Writes a value without a room check; the caller made sure the largest size fits (and, Wide,
// eight bytes more).
template <bool V, bool Wide = false, class T>
TESSEL_INLINE uint8_t* putScalar(uint8_t* p, T v) {
    // Floating-point values ignore V and travel as their bit pattern. memcpy takes the bits
    // without breaking the aliasing rules, and NaN payloads and the sign of zero come through it
    // unchanged.
    if constexpr (std::is_same_v<T, float>) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        TesselWriteBuf::put32(p, bits);
        return p + 4;
    } else if constexpr (std::is_same_v<T, double>) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        TesselWriteBuf::put64(p, bits);
        return p + 8;
    } else if constexpr (sizeof(T) == 1) {
        *p = static_cast<uint8_t>(v);
        return p + 1;
    } else if constexpr (V && Wide) {
        // Wide may be set only where eight spare bytes follow the largest size. The branches for
        // fixed-size types do not look at it.
        return p + TesselWriteBuf::putVarintWide(p, varintImage(v));
    } else if constexpr (V) {
        return p + TesselWriteBuf::putVarint(p, varintImage(v));
    } else if constexpr (sizeof(T) == 2) {
        TesselWriteBuf::put16(p, static_cast<uint16_t>(v));
        return p + 2;
    } else if constexpr (sizeof(T) == 4) {
        TesselWriteBuf::put32(p, static_cast<uint32_t>(v));
        return p + 4;
    } else {
        TesselWriteBuf::put64(p, static_cast<uint64_t>(v));
        return p + 8;
    }
}

// The engine works on plain pointers (kept in registers) and hands positions back to the
// cursors at its entry points. A pack step returns where writing stopped; an unpack step where
// reading stopped.
struct WRes {
    uint8_t* p;
    // 0 for success, otherwise a TesselError code. The position beside it is valid in both cases,
    // and the entry points store it in the cursor even after a failure.
    int rc;
};
struct RRes {
    const uint8_t* p;
    int rc;
};

// The tag is a template argument, so the choice between one byte and a varint is made at compile
// time. With the id in the bits above the low four, ids up to 7 fit in one byte (7 * 16 + 15 =
// 127) and id 8 is the first to need two.
template <uint32_t Tag>
TESSEL_INLINE uint8_t* putTag(uint8_t* p) {
    if constexpr (Tag < 0x80) {
        *p = static_cast<uint8_t>(Tag);
        return p + 1;
    } else {
        return p + TesselWriteBuf::putVarint(p, Tag);
    }
}

// Counts the seven-bit groups of the tag as a varint. Tag 128 is not below 0x80, so n becomes 2
// and t becomes 1, which ends the loop. It has to agree with the number of bytes putTag writes,
// because the room checks rely on it.
template <uint32_t Tag>
constexpr uint64_t tagSize() {
    uint64_t n = 1;
    for (uint32_t t = Tag; t >= 0x80; t >>= 7) ++n;
    return n;
}

// p must not lie past end: the difference is cast to unsigned, so a negative one would look like
// an enormous amount of room and defeat the checks built on it. Both cursorEnd functions exist to
// keep this true at the entry points.
TESSEL_INLINE uint64_t roomOf(const uint8_t* p, const uint8_t* end) { return static_cast<uint64_t>(end - p); }

// Writes with room checks, each piece on its own, so that a failure leaves what fitted.
template <uint32_t Tag>
TESSEL_INLINE int writeTagChecked(uint8_t*& q, uint8_t* end) {
    constexpr uint64_t n = tagSize<Tag>();
    // A tag is written whole or not at all; when it does not fit, q stays where it was.
    if (roomOf(q, end) < n) return TesselError::ERR_NO_SPACE;
    q = putTag<Tag>(q);
    return 0;
}

// The last resort near the end of the buffer, used once the largest size of a value no longer
// fits.
template <bool V, class T>
inline int writeScalarChecked(uint8_t*& q, uint8_t* end, T v) {
    uint64_t need;
    // Varints are measured by their actual size here, not the largest one, so a uint32_t of 5
    // still goes into a single remaining byte.
    if constexpr (V && !std::is_floating_point_v<T> && sizeof(T) > 1) need = TesselWriteBuf::varintSize(varintImage(v));
    else need = maxScalarBytes<T>(V);
    if (roomOf(q, end) < need) return TesselError::ERR_NO_SPACE;
    // Wide is left off, since nothing is known about the bytes behind the value.
    q = putScalar<V>(q, v);
    return 0;
}

// Reading.

struct VarRes {
    const uint8_t* p;  // null: the data ended inside the varint or a group did not fit
    uint64_t v;
};

// Reads a varint byte by byte with a bound check for each, lowest seven-bit group first; a byte
// below 0x80 is the last one. readVarintP comes here when fewer bytes remain than the widest
// varint of this type may take, which does not yet mean that the data is short.
template <unsigned Bits>
__attribute__((noinline)) VarRes varintSlow(const uint8_t* p, const uint8_t* end) {
    uint64_t v = 0;
    // Rounds up to whole groups: 3 bytes for 16 bits, 5 for 32 and 10 for 64.
    constexpr unsigned kMaxBytes = (Bits + 6) / 7;
    for (unsigned i = 0; i < kMaxBytes; ++i) {
        if (i >= roomOf(p, end)) return {nullptr, 0};
        uint64_t b = p[i];
        unsigned shift = 7 * i;
        uint64_t group = b & 0x7F;
        // Refuses a final group with bits that the type cannot hold. For 32 bits the fifth byte
        // has shift 28, so only its low 4 bits may be set; for 64 bits the tenth has shift 63,
        // which leaves a single bit.
        if (shift + 7 > Bits && (group >> (Bits - shift)) != 0) return {nullptr, 0};
        v |= group << shift;
        if (b < 0x80) return {p + i + 1, v};
    }
    // The last byte allowed still announced another one, so the varint is too long for the type.
    return {nullptr, 0};
}

// On failure q and v are left unchanged. The bytes 0x96 0x01 give 0x16 + (1 << 7) = 150 and move q
// by two.
template <unsigned Bits>
TESSEL_INLINE bool readVarintP(const uint8_t*& q, const uint8_t* end, uint64_t& v) {
    const uint64_t room = roomOf(q, end);
    // Values below 128 take a single byte, which covers most tags of records with low ids, so this
    // case is settled before the loop.
    if (room >= 1 && q[0] < 0x80) {
        v = q[0];
        q += 1;
        return true;
    }
    constexpr unsigned kMaxBytes = (Bits + 6) / 7;
    if (room >= kMaxBytes) {
        // All the bytes a varint of this width may take are there: no bound checks.
        uint64_t x = q[0] & 0x7Fu;
        for (unsigned i = 1; i < kMaxBytes; ++i) {
            const uint64_t b = q[i];
            x |= (b & 0x7Fu) << (7 * i);
            if (b < 0x80) {
                // The same limit on the last group as in varintSlow. Both paths have to accept
                // exactly the same varints, otherwise the outcome would depend on how close to the
                // end of the data a value lies.
                if (i == kMaxBytes - 1 && ((b & 0x7Fu) >> (Bits - 7 * i)) != 0) return false;
                v = x;
                q += i + 1;
                return true;
            }
        }
        return false;
    }
    // Fewer than kMaxBytes bytes remain. A short varint that ends the data is still valid, so it
    // is read with checks instead of being refused.
    VarRes r = varintSlow<Bits>(q, end);
    if (!r.p) return false;
    q = r.p;
    v = r.v;
    return true;
}

// A varint of more than 32 bits is reported with the same ERR_NO_DATA as one cut short. In the
// result the bits above the low four are the field id and the low four the wire type.
TESSEL_INLINE int readTagP(const uint8_t*& q, const uint8_t* end, uint32_t& tag) {
    uint64_t v;
    if (!readVarintP<32>(q, end, v)) return TesselError::ERR_NO_DATA;
    tag = static_cast<uint32_t>(v);
    return 0;
}

// memcpy allows p to have any alignment, which matters because fields follow each other without
// padding. The byte swap turns the highest-byte-first order of the data into that of a
// little-endian machine.
TESSEL_INLINE uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

// Reads a value by its declared type in the form's encoding.
template <bool V, class T>
TESSEL_INLINE int readScalarP(const uint8_t*& q, const uint8_t* end, T& out) {
    // This condition must match the one in writeScalarChecked and the branches of putScalar:
    // one-byte and floating-point types are not varints even in the varint form. Nothing in the
    // data tells this function which encoding was used; it relies on V and T.
    if constexpr (V && !std::is_floating_point_v<T> && sizeof(T) > 1) {
        uint64_t u;
        if (!readVarintP<sizeof(T) * 8>(q, end, u)) return TesselError::ERR_NO_DATA;
        if constexpr (std::is_signed_v<T>) out = unzigzag<T>(u);
        else out = static_cast<T>(u);
        return 0;
    } else {
        // The whole value must be there before anything is read, so on failure neither q nor out
        // changes.
        if (roomOf(q, end) < sizeof(T)) return TesselError::ERR_NO_DATA;
        if constexpr (sizeof(T) == 1) {
            out = static_cast<T>(q[0]);
        } else if constexpr (sizeof(T) == 2) {
            uint16_t x;
            std::memcpy(&x, q, 2);
            x = __builtin_bswap16(x);
            std::memcpy(&out, &x, 2);
        } else if constexpr (sizeof(T) == 4) {
            uint32_t x = load32(q);
            // The swapped bits are copied, not converted, so the same branch serves 4-byte
            // integers and float. An assignment would turn the bit pattern into a number.
            std::memcpy(&out, &x, 4);
        } else {
            uint64_t x;
            std::memcpy(&x, q, 8);
            x = __builtin_bswap64(x);
            std::memcpy(&out, &x, 8);
        }
        q += sizeof(T);
        return 0;
    }
}

// A 4-byte length that must not exceed the bytes remaining after it.
TESSEL_INLINE int readLengthP(const uint8_t*& q, const uint8_t* end, uint32_t& len) {
    if (roomOf(q, end) < 4) return TesselError::ERR_NO_DATA;
    // q passes the length even when the check after it fails. With 10 bytes left and a length of
    // 7, 6 remain behind it, so the result is ERR_NO_DATA and q stands just after the four length
    // bytes.
    len = load32(q);
    q += 4;
    return roomOf(q, end) < len ? TesselError::ERR_NO_DATA : 0;
}

// The skipping routine works on a cursor, so one is laid over the remaining bytes with its start
// at q. Its position is therefore relative to q and is added to it, also when the skip fails.
TESSEL_INLINE int skipP(const uint8_t*& q, const uint8_t* end, uint32_t wire) {
    TesselReadBuf rb(q, roomOf(q, end));
    int rc = TesselTLVUtil::skipUnknownFields(rb, wire);
    q += rb.getPosition();
    return rc;
}

// ---------------------------------------------------------------------------------------------
// Forward declarations of the record and union bodies.

template <bool V, class R>
WRes packBodyP(const R& r, uint8_t* p, uint8_t* end);
template <bool V, bool Room, class R>
TESSEL_INLINE WRes packNestedP(const R& r, uint8_t* p, uint8_t* end);
template <bool V, class R>
WRes packBodyRoomP(const R& r, uint8_t* p, uint8_t* end);
template <bool V, class R>
RRes unpackBodyP(R& r, const uint8_t* p, const uint8_t* end, uint64_t len);
template <bool V, class R>
TESSEL_INLINE RRes unpackNestedP(R& r, const uint8_t* p, const uint8_t* end, uint64_t len);
template <bool V, class U>
WRes packUnionP(const U& u, int64_t sel, uint8_t* p, uint8_t* end);
template <bool V, class U>
RRes unpackUnionP(U& u, int64_t& sel, const uint8_t* p, const uint8_t* end, uint64_t len);
template <class R>
int visualizeBody(const R& r, TesselWriteBuf& b, int indent, char sep);
template <class U>
int visualizeUnion(const U& u, int64_t sel, TesselWriteBuf& b, int indent, char sep);

// Used for packing, unpacking and the text form, so all of them accept the same range, 0 to cap
// inclusive. With a cap of 10, a count of 10 passes, 11 gives ERR_REFER_TOO_BIG and -1 gives
// ERR_MINUS_REFER.
template <class T>
TESSEL_INLINE int countOk(T c, size_t cap) {
    if constexpr (std::is_signed_v<T>) {
        // Has to come before the unsigned comparison, which would see -1 as a huge number and
        // report it as too big.
        if (c < 0) return TesselError::ERR_MINUS_REFER;
    }
    if (static_cast<std::make_unsigned_t<T>>(c) > cap) return TesselError::ERR_REFER_TOO_BIG;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Packing

// Room: the caller made sure that the largest packed size of what is written, and eight bytes
// more, fit, so no piece checks its room again.
template <bool V, bool Room, class T>
TESSEL_INLINE int packElementsP(const T* e, uint64_t n, uint8_t*& q, uint8_t* end) {
    // One-byte elements have no byte order and no varint form, so the array is copied in one go.
    // When it does not fit, the part that does is still copied before the error is returned.
    if constexpr (std::is_arithmetic_v<T> && sizeof(T) == 1) {
        uint64_t room = roomOf(q, end);
        if (!Room && room < n) {
            std::memcpy(q, e, room);
            q += room;
            return TesselError::ERR_NO_SPACE;
        }
        std::memcpy(q, e, n);
        q += n;
        return 0;
    } else if constexpr (std::is_arithmetic_v<T>) {
        // Numbers take one of three loops, from the loosest room to the tightest; they differ in
        // speed and in the spare room needed, not in the encoding.
        constexpr uint64_t kMax = maxScalarBytes<T>(V);
        // Dividing the room avoids the product n * kMax, which could overflow. The 8 extra
        // elements are at least 8 bytes, as the wide varint store requires. With a kMax of 4 and n
        // = 10, this loop needs 72 bytes of room and the next one 40.
        if (Room || roomOf(q, end) / kMax >= n + 8) {
            uint8_t* w = q;
            for (uint64_t i = 0; i < n; ++i) w = putScalar<V, true>(w, e[i]);
            q = w;
            return 0;
        }
        // The largest size fits but the spare bytes may not, so the plain store is used.
        if (roomOf(q, end) / kMax >= n) {
            uint8_t* w = q;
            for (uint64_t i = 0; i < n; ++i) w = putScalar<V>(w, e[i]);
            q = w;
            return 0;
        }
        // The largest size does not fit, yet the actual values may, as small varints are short.
        // Each element is checked by itself, and those written before a failure stay in the buffer
        // with q behind them.
        for (uint64_t i = 0; i < n; ++i) {
            int rc = writeScalarChecked<V>(q, end, e[i]);
            if (rc) return rc;
        }
        return 0;
    } else {
        // An element that is a record gets a 4-byte length in front of it but no tag of its own;
        // unpackElementsP reads the same layout.
        for (uint64_t i = 0; i < n; ++i) {
            if (!Room && roomOf(q, end) < 4) return TesselError::ERR_NO_SPACE;
            uint8_t* at = q;
            WRes w = packNestedP<V, Room>(e[i], q + 4, end);
            q = w.p;
            if (w.rc) return w.rc;
            // The length is known only after the body is written, so it goes into the gap kept at
            // at. If at is offset 20 and q ends at 30, the length is 30 - 20 - 4 = 6. A failed
            // element returns earlier and its gap is not filled in.
            TesselWriteBuf::put32(at, static_cast<uint32_t>(q - at - 4));
        }
        return 0;
    }
}

// Writes one field: a tag and the value for a scalar, or a tag, a 4-byte length and the contents
// for the other kinds. The kind is resolved at compile time. q is moved past whatever was written,
// also on failure.
template <bool V, bool Room, class F, class R>
TESSEL_INLINE int packFieldP(const R& r, uint8_t*& q, uint8_t* end) {
    if constexpr (F::kind == Kind::Value) {
        using T = typename F::Type;
        // Multiplying by 16 leaves the low four bits for the wire type, so a reader gets the id
        // back with tag >> 4. expectedTag repeats this formula.
        constexpr uint32_t kTag = F::id * 16 + wireOf<T>(V);
        constexpr uint64_t kNeed = tagSize<kTag>() + maxScalarBytes<T>(V);
        const T v = F::get(r);
        // A single check covers tag and value together; the 8 are the spare bytes the wide store
        // needs.
        if (Room || roomOf(q, end) >= kNeed + 8) {
            q = putScalar<V, true>(putTag<kTag>(q), v);
            return 0;
        }
        if (roomOf(q, end) >= kNeed) {
            q = putScalar<V>(putTag<kTag>(q), v);
            return 0;
        }
        // Tag and value are checked apart, so a tag that fits stays in the buffer even when its
        // value does not.
        int rc = writeTagChecked<kTag>(q, end);
        return rc ? rc : writeScalarChecked<V>(q, end, v);
    } else {
        constexpr uint32_t kTag = F::id * 16 + WIRE_LENGTH;
        if constexpr (F::kind == Kind::String) {
            const char* s = F::get(r);
            // strnlen stops at the size of the member, so a string without a terminator is not
            // read past its array; n equal to F::size is the sign of that case.
            const size_t n = strnlen(s, F::size);
            // One check for tag, length and text. An empty string passes through here too and is
            // sent as a tag with length 0, unlike an empty array, which is left out.
            if (n < F::size && (Room || roomOf(q, end) >= tagSize<kTag>() + 4 + n)) {
                uint8_t* w = putTag<kTag>(q);
                TesselWriteBuf::put32(w, static_cast<uint32_t>(n));
                std::memcpy(w + 4, s, n);
                q = w + 4 + n;
                return 0;
            }
            int rc = writeTagChecked<kTag>(q, end);
            if (rc) return rc;
            // Tested after the tag was written, so an unterminated string leaves its tag behind in
            // the output together with the error.
            if (n >= F::size) return TesselError::ERR_STR_TOO_LONG;
            if (roomOf(q, end) < 4) return TesselError::ERR_NO_SPACE;
            uint8_t* at = q;
            q += 4;
            uint64_t room = roomOf(q, end);
            if (room < n) {
                // Copies the part of the text that fits. The length in front of it stays
                // unwritten, since the field is not complete.
                std::memcpy(q, s, room);
                q += room;
                return TesselError::ERR_NO_SPACE;
            }
            std::memcpy(q, s, n);
            q += n;
            TesselWriteBuf::put32(at, static_cast<uint32_t>(n));
            return 0;
        } else {
            uint64_t n = 0;
            if constexpr (F::kind == Kind::Array) {
                const auto c = F::count(r);
                // The count decides how many elements are read from memory, so it has to be
                // checked against the capacity before the array is touched.
                int rc = countOk(c, F::cap);
                if (rc) return rc;
                n = static_cast<uint64_t>(c);
                // An empty array leaves no trace in the output, not even its tag. On the reading
                // side a length of 0 is therefore refused with emptyArrayError.
                if (n == 0) return 0;
            } else if constexpr (F::kind == Kind::Fixed) {
                // A Fixed field has no count member and is written with all its F::cap elements.
                n = F::cap;
            }
            int rc = 0;
            if constexpr (Room) {
                q = putTag<kTag>(q);
            } else {
                rc = writeTagChecked<kTag>(q, end);
                if (rc) return rc;
                // Makes sure that the four bytes skipped below lie inside the buffer; without it q
                // could move past end and the next roomOf would wrap around.
                if (roomOf(q, end) < 4) return TesselError::ERR_NO_SPACE;
            }
            uint8_t* at = q;
            q += 4;
            if constexpr (F::kind == Kind::Record) {
                WRes w = packNestedP<V, Room>(F::get(r), q, end);
                q = w.p;
                rc = w.rc;
            } else if constexpr (F::kind == Kind::Union) {
                // The member to write is chosen by the selector, which lives in the record and not
                // in the union. The union takes no Room argument: its member is written with its
                // own checks even when the parent has already proved that all fits.
                WRes w = packUnionP<V>(F::get(r), static_cast<int64_t>(F::selector(r)), q, end);
                q = w.p;
                rc = w.rc;
            } else {
                rc = packElementsP<V, Room>(F::get(r), n, q, end);
            }
            if (rc) return rc;
            // Filled in only after the contents were written without error, as the bytes between
            // at + 4 and q are what it counts.
            TesselWriteBuf::put32(at, static_cast<uint32_t>(q - at - 4));
            return 0;
        }
    }
}

// The fold runs packFieldP in declaration order, and the test of rc turns the remaining fields
// into no-ops after the first failure. The last argument is a null pointer that is not read; it
// serves to deduce the field list D.
template <bool V, bool Room, class R, class... D>
TESSEL_INLINE WRes packFieldsP(const R& r, uint8_t* p, uint8_t* end, Fields<void, D...>*) {
    uint8_t* q = p;
    int rc = 0;
    ((rc == 0 ? (rc = packFieldP<V, Room, D>(r, q, end)) : 0), ...);
    return {q, rc};
}

// A record whose largest packed size fits (most do: the checks are then made once for it).
template <bool V, class R>
WRes packBodyRoomP(const R& r, uint8_t* p, uint8_t* end) {
    return packFieldsP<V, true>(r, p, end, static_cast<typename R::TesselFields*>(nullptr));
}

// Compares the room once with the largest size of the whole record plus the 8 spare bytes. If it
// passes, the checks in the fields drop out; if not, the record may still fit and is written with
// them. Both ways give the same bytes.
template <bool V, class R>
WRes packBodyP(const R& r, uint8_t* p, uint8_t* end) {
    if (roomOf(p, end) >= maxBodySize<R>(V) + 8) return packBodyRoomP<V>(r, p, end);
    return packFieldsP<V, false>(r, p, end, static_cast<typename R::TesselFields*>(nullptr));
}

// A record of a few fields (a pair, a point, a block of sizes) is packed in place, in its
// parent's loop; a larger one through its own function.
template <class R>
constexpr bool kInPlace = R::kTesselFieldCount <= 4;

// Room is handed down because a parent whose largest size fits has room for its nested records
// too. A small record without that promise goes straight to the per-field checks, while a larger
// one gets another chance at the single check in packBodyP.
template <bool V, bool Room, class R>
TESSEL_INLINE WRes packNestedP(const R& r, uint8_t* p, uint8_t* end) {
    if constexpr (kInPlace<R>) return packFieldsP<V, Room>(r, p, end, static_cast<typename R::TesselFields*>(nullptr));
    else if constexpr (Room) return packBodyRoomP<V>(r, p, end);
    else return packBodyP<V>(r, p, end);
}

template <bool V, class U, class... D>
TESSEL_INLINE WRes packUnionMemberP(const U& u, int64_t sel, uint8_t* p, uint8_t* end, Fields<void, D...>*) {
    uint8_t* q = p;
    // Stays in place when no member has the selected id. The comma expression in the fold yields
    // true after a match whatever the packing returned, so the search stops there and a packing
    // error is not overwritten.
    int rc = TesselError::ERR_BAD_SELECTOR;
    (void)((sel == static_cast<int64_t>(D::id) ? (rc = packFieldP<V, false, D>(u, q, end), true) : false) || ...);
    return {q, rc};
}

template <bool V, class U>
WRes packUnionP(const U& u, int64_t sel, uint8_t* p, uint8_t* end) {
    return packUnionMemberP<V>(u, sel, p, end, static_cast<typename U::TesselFields*>(nullptr));
}

// Should the position lie beyond the capacity, the end is put at the position itself. The room is
// then 0 and writes fail in the normal way, instead of wrapping around in roomOf.
inline uint8_t* cursorEnd(TesselWriteBuf& b) {
    return b.getStart() + (b.getCapacity() > b.getPosition() ? b.getCapacity() : b.getPosition());
}

template <bool V, class R>
int packBody(const R& r, TesselWriteBuf& b) {
    // Checked first because the code below does pointer arithmetic on the start of the buffer.
    if (!b.getStart()) return TesselError::ERR_NO_SPACE;
    WRes w = packBodyP<V>(r, b.cur(), cursorEnd(b));
    // Set on failure as well, so the cursor shows how far the output got.
    b.setPosition(static_cast<uint64_t>(w.p - b.getStart()));
    return w.rc;
}

// The union counterpart of packBody, with the selector handed in by the caller because the union
// does not hold it.
template <bool V, class U>
int packUnion(const U& u, int64_t sel, TesselWriteBuf& b) {
    if (!b.getStart()) return TesselError::ERR_NO_SPACE;
    WRes w = packUnionP<V>(u, sel, b.cur(), cursorEnd(b));
    b.setPosition(static_cast<uint64_t>(w.p - b.getStart()));
    return w.rc;
}

// ---------------------------------------------------------------------------------------------
// Unpacking

// Reads the elements of an array field whose len bytes are all there.
template <bool V, class T>
TESSEL_INLINE int unpackElementsP(T* e, size_t cap, const uint8_t*& q, const uint8_t* end, uint64_t len,
                                  uint64_t& count) {
    // The elements are read against end, the limit of the data, and not against this one. That way
    // an element which crosses the end of its field is recognised as a length mismatch and not
    // reported as missing data.
    const uint8_t* const fieldEnd = q + len;
    uint64_t n = 0;
    int rc = 0;
    if constexpr (std::is_arithmetic_v<T> && sizeof(T) == 1) {
        // A byte array: the bytes themselves.
        if (len > cap) return TesselError::ERR_REFER_TOO_BIG;
        std::memcpy(e, q, len);
        q += len;
        n = len;
    } else if constexpr (std::is_arithmetic_v<T> && (!V || std::is_floating_point_v<T>)) {
        constexpr uint64_t kSize = sizeof(T);
        const uint64_t whole = len / kSize;
        // A partial element counts as one more, so it too has a slot in e. With 4-byte elements
        // and a length of 10, whole is 2 and three slots are needed; a cap of 2 is refused before
        // anything is stored.
        if (whole + (len % kSize != 0) > cap) return TesselError::ERR_REFER_TOO_BIG;
        // The result can be ignored: whole elements lie inside len bytes that the caller has found
        // to be there.
        for (; n < whole; ++n) readScalarP<V>(q, end, e[n]);
        if (len % kSize != 0) {
            // The last element runs past the field.
            if ((rc = readScalarP<V>(q, end, e[n]))) return rc;
            // The straddling element was read in full from the bytes behind the field, so it is
            // included in the count although the field is refused.
            count = n + 1;
            return TesselError::ERR_LENGTH_MISMATCH;
        }
    } else {
        // Varints and records differ in size, so the number of elements is not known beforehand
        // and the loop runs until the length is used up.
        while (q < fieldEnd) {
            // Comes before the read, so that e[cap] is not written. count is not set on this path
            // and keeps the 0 the caller gave it.
            if (n == cap) return TesselError::ERR_REFER_TOO_BIG;
            if constexpr (std::is_arithmetic_v<T>) {
                if ((rc = readScalarP<V>(q, end, e[n]))) return rc;
            } else {
                uint32_t elen;
                if ((rc = readLengthP(q, end, elen))) return rc;
                // A record of length 0 is one without fields. The element is counted but not
                // touched, so it keeps its former contents, presence bits included.
                if (elen > 0) {
                    RRes x = unpackNestedP<V>(e[n], q, end, elen);
                    q = x.p;
                    if (x.rc) return x.rc;
                }
            }
            ++n;
        }
        // The last element ended behind the field. Earlier ones cannot, as the loop would have
        // stopped after them.
        if (q > fieldEnd) {
            count = n;
            return TesselError::ERR_LENGTH_MISMATCH;
        }
    }
    count = n;
    return 0;
}

// Reads the contents of one field; q must stand just behind its tag. The wire type in the tag
// plays no part here, the declared kind and type decide how the bytes are read.
template <bool V, class F, class R>
TESSEL_INLINE int readFieldP(R& r, const uint8_t*& q, const uint8_t* end) {
    if constexpr (F::kind == Kind::Value) {
        return readScalarP<V>(q, end, F::get(r));
    } else if constexpr (F::kind == Kind::String) {
        if (roomOf(q, end) < 4) return TesselError::ERR_NO_DATA;
        const uint32_t len = load32(q);
        q += 4;
        // The terminator needs a byte as well, so a member of size 16 takes at most 15 characters.
        // This test comes before the one for missing data, so a length that fails both is reported
        // as ERR_STR_TOO_LONG.
        if (len >= F::size) return TesselError::ERR_STR_TOO_LONG;
        if (roomOf(q, end) < len) return TesselError::ERR_NO_DATA;
        char* s = F::get(r);
        std::memcpy(s, q, len);
        // The text travels without a terminator, so it is added here; bytes of the member behind
        // it keep their old values.
        s[len] = 0;
        q += len;
        return 0;
    } else {
        uint32_t len;
        int rc = readLengthP(q, end, len);
        if (rc) return rc;
        if constexpr (F::kind == Kind::Record) {
            // Leaves the nested record as it was, including its presence bits, since unpackNestedP
            // is what clears them.
            if (len == 0) return 0;
            RRes x = unpackNestedP<V>(F::get(r), q, end, len);
            q = x.p;
            return x.rc;
        } else if constexpr (F::kind == Kind::Union) {
            int64_t sel = 0;
            RRes x = unpackUnionP<V>(F::get(r), sel, q, end, len);
            q = x.p;
            if (x.rc) return x.rc;
            using S = std::remove_cvref_t<decltype(F::selector(r))>;
            // The selector is stored only after the union was read without error; on failure the
            // record keeps its old one, even though the union itself may already be partly
            // overwritten.
            F::selector(r) = static_cast<S>(sel);
            return 0;
        } else {
            // The packer leaves empty arrays out, so a length of 0 is answered with the error the
            // record's options name.
            if (len == 0) return RecordOptions<R>::emptyArrayError;
            uint64_t n = 0;
            rc = unpackElementsP<V>(F::get(r), F::cap, q, end, len, n);
            if constexpr (F::kind == Kind::Array) {
                using C = std::remove_cvref_t<decltype(F::count(r))>;
                // Stored before rc is looked at, so a failed read also changes the count: to 0
                // when the array had too many elements, or to the number read after a length
                // mismatch. For a Fixed field the number is dropped, and elements that did not
                // arrive keep their old values.
                F::count(r) = static_cast<C>(n);
            }
            return rc;
        }
    }
}

// The tag the packer writes in front of a field.
template <bool V, class F>
constexpr uint32_t expectedTag() {
    // Repeats the kTag formulas of packFieldP. It serves the byte comparison in unpackFieldsP; a
    // tag that differs is decoded and then matched by its id.
    if constexpr (F::kind == Kind::Value) return F::id * 16 + wireOf<typename F::Type>(V);
    else return F::id * 16 + WIRE_LENGTH;
}

template <size_t K, class R>
TESSEL_INLINE void markPresent(R& r) {
    // One bit per field, 32 to a word, by position in the declaration: position 37 sets bit 5 of
    // word 1.
    r.tesselPresence[K / 32] |= 1u << (K % 32);
}

// Fields other than counted arrays have nothing to check and give 0.
template <class D, class R>
TESSEL_INLINE int checkCount(R& r) {
    if constexpr (D::kind == Kind::Array) return countOk(D::count(r), D::cap);
    else return 0;
}

// A count above its capacity or below 0 is refused whether or not its array came.
template <class R, class... D>
TESSEL_INLINE int checkCounts(R& r, Fields<void, D...>*) {
    // Keeps the first failure in declaration order.
    int rc = 0;
    ((rc == 0 ? (rc = checkCount<D>(r)) : 0), ...);
    return rc;
}

// Reads a record in two passes. The first walks the declared fields once and handles a message in
// that order with hardly any searching; the second looks up whatever remains by id. Both share q,
// tag, pending and rc, so a tag decoded but not used by the first pass is carried into the second.
template <bool V, class R, class... D, size_t... I>
TESSEL_INLINE RRes unpackFieldsP(R& r, const uint8_t* p, const uint8_t* end, uint64_t len, Fields<void, D...>* fl,
                                 std::index_sequence<I...>) {
    // Presence describes this message alone. The fields themselves are not cleared, so one that is
    // absent from the data keeps its previous value.
    std::memset(r.tesselPresence, 0, sizeof r.tesselPresence);
    const uint8_t* q = p;
    // Where the record ends. A length that reaches past the data is read up to the data's end,
    // where the reading of the next field reports the missing bytes.
    const uint64_t avail = roomOf(p, end);
    // With a length of 100 and 60 bytes left, cut is true and recEnd is end. The end tests below
    // are then switched off, so reading goes on until a missing tag or value gives ERR_NO_DATA.
    const bool cut = len > avail;
    const uint8_t* const recEnd = cut ? end : p + len;
    int rc = 0;
    uint32_t tag = 0;
    // True while tag holds a decoded tag that no field has claimed yet; q is already behind it, so
    // it must not be read again.
    bool pending = false;
    bool done = false;
    // First pass: the fields in declaration order, as the packer writes them.
    auto step = [&](auto idx) TESSEL_INLINE_STEP {
        // The position arrives as a type, integral_constant, because the field descriptor has to
        // be chosen at compile time.
        constexpr size_t K = decltype(idx)::value;
        using F = Nth<K, D...>;
        // The fold calls the step for every field, so after an error or the end of the record the
        // remaining calls have to do nothing.
        if (rc != 0 || done) return;
        if (!pending) {
            if (q >= recEnd && !cut) {
                done = true;
                return;
            }
            // The tag the packer writes for this field, compared as bytes: the field comes next
            // as a rule, so its tag need not be decoded. Any other bytes are read as a tag below.
            constexpr uint32_t kTag = expectedTag<V, F>();
            if constexpr (kTag < 0x80) {
                // Compares against the full tag, wire type included. On a match pending stays
                // false, as no tag was decoded.
                if (q < end && q[0] == kTag) {
                    q += 1;
                    markPresent<K>(r);
                    rc = readFieldP<V, F>(r, q, end);
                    return;
                }
            } else if constexpr (kTag < 0x4000) {
                // The two varint bytes of the tag: the low seven bits with the continuation bit,
                // then the rest. Tag 325 is 2 * 128 + 69, so the bytes are 0xC5 and 0x02. Tags
                // from 0x4000 on take three bytes or more and go through the general decoding.
                if (roomOf(q, end) >= 2 && q[0] == ((kTag & 0x7F) | 0x80) && q[1] == (kTag >> 7)) {
                    q += 2;
                    markPresent<K>(r);
                    rc = readFieldP<V, F>(r, q, end);
                    return;
                }
            }
            if ((rc = readTagP(q, end, tag))) return;
            pending = true;
        }
        // A tag that belongs to another field stays pending for the next step. Take ids 1, 2, 3
        // and a message with 1 and 3: step 1 matches by bytes, step 2 decodes the tag of 3 and
        // leaves it, step 3 finds it pending and reads the field.
        if ((tag >> 4) == F::id) {
            pending = false;
            markPresent<K>(r);
            rc = readFieldP<V, F>(r, q, end);
        }
    };
    (step(std::integral_constant<size_t, I>{}), ...);
    // Then whatever is left: fields out of order, repeated or unknown.
    while (rc == 0) {
        // A pending tag has to be dealt with before the end test, since q may already be at the
        // end of the record with its field still unread.
        if (!pending) {
            if (q >= recEnd && !cut) break;
            if ((rc = readTagP(q, end, tag))) break;
        }
        pending = false;
        const uint32_t id = tag >> 4;
        // Stops the fold from reading a second field for the same tag. A repeated field is read
        // again into the same member, so the later scalar or array count replaces the earlier one.
        bool found = false;
        ((!found && id == D::id ? (found = true, markPresent<I>(r), rc = readFieldP<V, D>(r, q, end)) : 0), ...);
        // The low four bits give the wire type, which is all that is needed to step over a field
        // whose id is not declared.
        if (!found) rc = skipP(q, end, tag & 15);
    }
    if (rc) return {q, rc};
    // The last field had its bytes in the buffer but ended behind the record's own length. A read
    // error takes precedence over this.
    if (q > recEnd) return {q, TesselError::ERR_LENGTH_MISMATCH};
    if constexpr (!checkCountsOnUnpack<R>()) return {q, 0};
    // Runs at the end because a count may be a field of its own and arrive before or after its
    // array.
    return {q, checkCounts(r, fl)};
}

template <bool V, class R>
RRes unpackBodyP(R& r, const uint8_t* p, const uint8_t* end, uint64_t len) {
    using FL = typename R::TesselFields;
    // The index sequence supplies each field's position beside its descriptor; the presence bits
    // and the walk in declaration order need both.
    return unpackFieldsP<V>(r, p, end, len, static_cast<FL*>(nullptr),
                            std::make_index_sequence<R::kTesselFieldCount>{});
}

// Read in place like packed in place (kInPlace).
template <bool V, class R>
TESSEL_INLINE RRes unpackNestedP(R& r, const uint8_t* p, const uint8_t* end, uint64_t len) {
    if constexpr (kInPlace<R>) {
        using FL = typename R::TesselFields;
        return unpackFieldsP<V>(r, p, end, len, static_cast<FL*>(nullptr),
                                std::make_index_sequence<R::kTesselFieldCount>{});
    } else {
        return unpackBodyP<V>(r, p, end, len);
    }
}

// Reads the member whose id is in the tag, or skips the field when no member has it. Unlike in a
// record, no presence is noted: the selector says which member is held.
template <bool V, class U, class... D>
TESSEL_INLINE int readUnionMemberP(U& u, uint32_t tag, const uint8_t*& q, const uint8_t* end, Fields<void, D...>*) {
    const uint32_t id = tag >> 4;
    int rc = 0;
    bool found = ((id == D::id ? (rc = readFieldP<V, D>(u, q, end), true) : false) || ...);
    if (!found) rc = skipP(q, end, tag & 15);
    return rc;
}

// A union holds exactly one field; reading ends at the end of the union's length.
template <bool V, class U>
RRes unpackUnionP(U& u, int64_t& sel, const uint8_t* p, const uint8_t* end, uint64_t len) {
    // A record with too long a length is read as far as the data goes; a union is refused before
    // anything is read.
    if (len > roomOf(p, end)) return {p, TesselError::ERR_NO_DATA};
    // A union needs at least one tag, so an empty one is an error, whereas a nested record may be
    // empty.
    if (len == 0) return {p, TesselError::ERR_LENGTH_MISMATCH};
    const uint8_t* q = p;
    uint32_t tag;
    int rc = readTagP(q, end, tag);
    if (rc) return {q, rc};
    if ((rc = readUnionMemberP<V>(u, tag, q, end, static_cast<typename U::TesselFields*>(nullptr)))) return {q, rc};
    if (q > p + len) return {q, TesselError::ERR_LENGTH_MISMATCH};
    // Taken from the tag, also when the id was unknown and its field skipped. Packing with such a
    // selector then gives ERR_BAD_SELECTOR. On the error paths above, sel is not changed.
    sel = static_cast<int64_t>(tag >> 4);
    // Jumps to the end of the union's length, so bytes that follow the first field inside it are
    // passed over unread.
    return {p + len, 0};
}

// Keeps the room at 0 when the position lies beyond the length, like its counterpart for writing.
inline const uint8_t* cursorEnd(TesselReadBuf& b) {
    return b.getStart() + (b.getLength() > b.getPosition() ? b.getLength() : b.getPosition());
}

template <bool V, class R>
int unpackBody(R& r, TesselReadBuf& b, uint64_t len) {
    if (!b.getStart()) return TesselError::ERR_NO_DATA;
    RRes x = unpackBodyP<V>(r, b.cur(), cursorEnd(b), len);
    // The position is also set when reading fails, and then tells where it stopped.
    b.setPosition(static_cast<uint64_t>(x.p - b.getStart()));
    return x.rc;
}

template <bool V, class U>
int unpackUnion(U& u, int64_t& sel, TesselReadBuf& b, uint64_t len) {
    // A cursor without a buffer counts as one without data.
    if (!b.getStart()) return TesselError::ERR_NO_DATA;
    RRes x = unpackUnionP<V>(u, sel, b.cur(), cursorEnd(b), len);
    b.setPosition(static_cast<uint64_t>(x.p - b.getStart()));
    return x.rc;
}

// ---------------------------------------------------------------------------------------------
// Construct

template <class U, class... D>
inline void constructUnionMember(U& u, int64_t sel, Fields<void, D...>*) {
    (void)((sel == static_cast<int64_t>(D::id) ? (std::memset(&D::get(u), 0, sizeof(D::get(u))), true) : false) || ...);
}

// ---------------------------------------------------------------------------------------------
// Text form

inline int printScalar(TesselWriteBuf& b, int8_t v) {
    // The value is widened with its sign, so negative ones print as eight digits: -1 gives
    // 0xffffffff, 5 gives 0x05. The uint8_t overload prints 255 as 0xff.
    return b.textize("0x%02x", static_cast<unsigned>(static_cast<int>(v)));
}
inline int printScalar(TesselWriteBuf& b, char v) {
    // Goes through signed char so that the text is the same on platforms where plain char is
    // unsigned.
    return b.textize("0x%02x", static_cast<unsigned>(static_cast<int>(static_cast<signed char>(v))));
}
inline int printScalar(TesselWriteBuf& b, uint8_t v) { return b.textize("0x%02x", static_cast<unsigned>(v)); }
inline int printScalar(TesselWriteBuf& b, int16_t v) { return b.textize("%d", static_cast<int>(v)); }
inline int printScalar(TesselWriteBuf& b, uint16_t v) { return b.textize("%d", static_cast<int>(v)); }
inline int printScalar(TesselWriteBuf& b, int32_t v) { return b.textize("%d", v); }
inline int printScalar(TesselWriteBuf& b, uint32_t v) { return b.textize("%u", v); }
inline int printScalar(TesselWriteBuf& b, int64_t v) { return b.textize("%lld", static_cast<long long>(v)); }
inline int printScalar(TesselWriteBuf& b, uint64_t v) { return b.textize("%llu", static_cast<unsigned long long>(v)); }
inline int printScalar(TesselWriteBuf& b, float v) { return b.textize("%f", static_cast<double>(v)); }
inline int printScalar(TesselWriteBuf& b, double v) { return b.textize("%f", v); }

// A value as printf takes it.
template <class T>
inline auto promoted(T v) {
    // Spells out what a format has to expect: double for both floating-point types, int for
    // integers below 4 bytes, and long long or its unsigned twin for 8-byte ones. int64_t is long
    // on some platforms and long long on others; the cast makes %lld right on both.
    if constexpr (std::is_floating_point_v<T>) return static_cast<double>(v);
    else if constexpr (sizeof(T) < 4) return static_cast<int>(v);
    else if constexpr (sizeof(T) == 4) return v;
    else if constexpr (std::is_signed_v<T>) return static_cast<long long>(v);
    else return static_cast<unsigned long long>(v);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format comes from the field's declaration and is not a literal here, hence the warning
// switched off around it. The compiler cannot check it, so it must take exactly one argument of
// the type promoted returns.
template <class T>
inline int printFormatted(TesselWriteBuf& b, const char* fmt, T v) {
    return b.textize(fmt, promoted(v));
}
#pragma GCC diagnostic pop

// True when the field's declaration carries a format member; the text form then uses it in place
// of the default from printScalar.
template <class F>
constexpr bool hasFormat() {
    return requires { F::format; };
}

// Puts a blank before each element, the first included, so 1, 2, 3 comes out as " 1 2 3" and
// follows the array's heading directly.
template <class T>
inline int printElements(TesselWriteBuf& b, const T* e, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        int rc = b.textize(" ");
        if (rc == 0) rc = printScalar(b, e[i]);
        if (rc) return rc;
    }
    return 0;
}

// Prints one field, with the same split by kind as packFieldP. Nested records and unions are
// printed one step deeper, and the first error is returned with the text so far left in the
// buffer.
template <class F, class R>
inline int visualizeField(const R& r, TesselWriteBuf& b, int indent, char sep) {
    int rc;
    if constexpr (F::kind == Kind::Value) {
        if ((rc = TesselBufUtil::printVariable(b, indent, sep, F::label, false))) return rc;
        if constexpr (hasFormat<F>()) rc = printFormatted(b, F::format, F::get(r));
        else rc = printScalar(b, F::get(r));
        if (rc) return rc;
        return TesselBufUtil::printSeparator(b, sep);
    } else if constexpr (F::kind == Kind::String) {
        const char* s = F::get(r);
        // printString is given no size, so the terminator has to be found within the member first.
        if (strnlen(s, F::size) >= F::size) return TesselError::ERR_STR_TOO_LONG;
        return TesselBufUtil::printString(b, indent, sep, F::label, s);
    } else if constexpr (F::kind == Kind::Record) {
        if ((rc = TesselBufUtil::printVariable(b, indent, sep, F::label, true))) return rc;
        return visualizeBody(F::get(r), b, TesselBufUtil::deeper(indent), sep);
    } else if constexpr (F::kind == Kind::Union) {
        if ((rc = TesselBufUtil::printVariable(b, indent, sep, F::label, true))) return rc;
        return visualizeUnion(F::get(r), static_cast<int64_t>(F::selector(r)), b, TesselBufUtil::deeper(indent), sep);
    } else {
        using T = typename F::Type;
        uint64_t n = F::cap;
        if constexpr (F::kind == Kind::Array) {
            const auto c = F::count(r);
            // An out-of-range count is refused before the loops below use it, since they would
            // read past the array.
            if ((rc = countOk(c, F::cap))) return rc;
            n = static_cast<uint64_t>(c);
        }
        const T* e = F::get(r);
        if constexpr (std::is_arithmetic_v<T>) {
            // The heading is printed for an empty array as well, with a count of 0, though the
            // packed form leaves such a field out.
            if ((rc = TesselBufUtil::printArray(b, indent, F::label, static_cast<long long>(n)))) return rc;
            if constexpr (hasFormat<F>()) {
                for (uint64_t i = 0; i < n; ++i) {
                    // No blank is added between the elements here, so a format for an array field
                    // has to bring its own spacing.
                    if ((rc = printFormatted(b, F::format, e[i]))) return rc;
                }
            } else if ((rc = printElements(b, e, n))) {
                return rc;
            }
            return TesselBufUtil::printSeparator(b, sep);
        } else {
            // An array of records has no common heading: each element is printed as a variable of
            // its own with its index, and an empty one prints nothing.
            for (uint64_t i = 0; i < n; ++i) {
                if ((rc = TesselBufUtil::printVariable(b, indent, sep, F::label, static_cast<unsigned>(i), true)))
                    return rc;
                if ((rc = visualizeBody(e[i], b, TesselBufUtil::deeper(indent), sep))) return rc;
            }
            return 0;
        }
    }
}

// Prints the fields in declaration order and stops at the first error. Presence is not consulted,
// so fields that did not arrive are printed with the values they hold.
template <class R, class... D>
inline int visualizeFields(const R& r, TesselWriteBuf& b, int indent, char sep, Fields<void, D...>*) {
    int rc = 0;
    ((rc == 0 ? (rc = visualizeField<D>(r, b, indent, sep)) : 0), ...);
    return rc;
}

template <class R>
int visualizeBody(const R& r, TesselWriteBuf& b, int indent, char sep) {
    return visualizeFields(r, b, indent, sep, static_cast<typename R::TesselFields*>(nullptr));
}

template <class U, class... D>
inline int visualizeUnionMember(const U& u, int64_t sel, TesselWriteBuf& b, int indent, char sep, Fields<void, D...>*) {
    // A selector that matches no member prints nothing and counts as success, whereas packing the
    // same union fails.
    int rc = 0;
    (void)((sel == static_cast<int64_t>(D::id) ? (rc = visualizeField<D>(u, b, indent, sep), true) : false) || ...);
    return rc;
}

template <class U>
int visualizeUnion(const U& u, int64_t sel, TesselWriteBuf& b, int indent, char sep) {
    return visualizeUnionMember(u, sel, b, indent, sep, static_cast<typename U::TesselFields*>(nullptr));
}

// ---------------------------------------------------------------------------------------------
// Whole-buffer operations shared by records and unions.

inline const char* kEmptyText = "";

// Lays out a complete message: the magic byte that names the form, the total length in 4 bytes at
// offset 1, then what fn writes. fn must use the form given by varint, because the reader picks
// its form from the magic alone.
template <class PackFn>
inline int packWithHeader(void* buffer, uint64_t size, uint64_t* used, bool varint, PackFn&& fn) {
    if (!buffer || size == 0) return TesselError::ERR_NULL_PARAM;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    p[0] = varint ? kMagicVarint : kMagicFixed;
    // With no room for the length the fields follow the magic and the pack runs out of room.
    TesselWriteBuf b(p, size, size >= kHeaderSize ? kHeaderSize : 1);
    int rc = fn(b);
    // Includes the header, and is set even if fn failed.
    if (used) *used = b.getPosition();
    // The length counts the header too and is written last, when the final position is known.
    // After a failure it covers the part that was written, so the caller has to go by rc and not
    // by the header.
    if (size >= kHeaderSize) TesselWriteBuf::put32(p + 1, static_cast<uint32_t>(b.getPosition()));
    return rc;
}

// The buffer may be larger than the message: the body length comes from the header, and bytes
// after it are not part of the record. The magic decides which form fn reads, so the caller need
// not know it.
template <class UnpackFn>
inline int unpackWithHeader(const void* buffer, uint64_t size, uint64_t* used, UnpackFn&& fn) {
    if (!buffer) return TesselError::ERR_NULL_PARAM;
    if (size < kHeaderSize) return TesselError::ERR_NO_DATA;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    if (p[0] != kMagicVarint && p[0] != kMagicFixed) return TesselError::ERR_BAD_MAGIC;
    uint32_t total;
    std::memcpy(&total, p + 1, 4);
    total = __builtin_bswap32(total);
    // A total larger than the buffer means that part of the message is missing.
    if (total > size) return TesselError::ERR_NO_DATA;
    // Protects the subtraction below, which would wrap to a huge length if the total were smaller
    // than the header.
    if (total < kHeaderSize) return TesselError::ERR_LENGTH_MISMATCH;
    // The cursor reaches to the end of the buffer, so a last field that runs past the header's
    // length is seen as such (-34) rather than as missing data.
    TesselReadBuf b(p, size, kHeaderSize);
    int rc = fn(b, p[0] == kMagicVarint, total - kHeaderSize);
    // Set only once the header has been accepted; the early returns above leave it unchanged.
    if (used) *used = b.getPosition();
    return rc;
}

// Adds no terminating zero of its own, so a caller should take the length from used.
// visualizeExToBuffer is the variant that terminates the text.
template <class VisFn>
inline int visualizeToBuffer(char* buffer, uint64_t size, uint64_t* used, VisFn&& fn) {
    if (!buffer) return TesselError::ERR_NULL_PARAM;
    TesselWriteBuf b(buffer, size);
    int rc = fn(b);
    if (used) *used = b.getPosition();
    return rc;
}

template <class VisFn>
inline const char* visualizeExToBuffer(char* buffer, uint64_t size, uint64_t* used, VisFn&& fn) {
    // Gives the caller a valid empty string in place of null; used is not set in this case.
    if (!buffer || size == 0) return kEmptyText;
    TesselWriteBuf b(buffer, size);
    (void)fn(b);
    uint64_t pos = b.getPosition();
    // The terminator goes behind the text, or over its last character when the buffer is full.
    // With a size of 16, a position of 10 puts it at index 10 and a position of 16 at index 15.
    buffer[pos < size - 1 ? pos : size - 1] = 0;
    // The position before the clamp, so for a full buffer it can be one more than the length of
    // the string returned.
    if (used) *used = pos;
    return buffer;
}

// The result points to the start of the buffer, not to where the cursor stood, so text printed
// earlier through the same cursor is part of it. The terminator does not move the cursor, and
// later output overwrites it.
template <class VisFn>
inline const char* visualizeExToCursor(TesselWriteBuf& b, VisFn&& fn) {
    if (!b.getStart() || b.getCapacity() == 0) return kEmptyText;
    (void)fn(b);
    uint64_t pos = b.getPosition();
    b.getStart()[pos < b.getCapacity() - 1 ? pos : b.getCapacity() - 1] = 0;
    return reinterpret_cast<const char*>(b.getStart());
}

}  // namespace detail
}  // namespace kiln9_tessel

// ------------------------------------------------------------------------------------------------
// Definitions of the declared operations; use inside the records' namespace.

#define TESSEL_DEFINE_MESSAGE(Name)                                                                                 \
    int Name::construct() {                                                                                         \
        std::memset(static_cast<void*>(this), 0, sizeof(*this));                                                    \
        return 0;                                                                                                   \
    }                                                                                                               \
    int Name::packTLV(void* buffer, uint64_t size, uint64_t* used, bool varint) const {                             \
        return ::kiln9_tessel::detail::packWithHeader(                                                              \
            buffer, size, used, varint,                                                                             \
            [&](::kiln9_tessel::TesselWriteBuf& b) { return varint ? packTLVWithVarint(b) : packTLVNoVarint(b); }); \
    }                                                                                                               \
    int Name::packTLVWithVarint(::kiln9_tessel::TesselWriteBuf& buf) const {                                        \
        return ::kiln9_tessel::detail::packBody<true>(*this, buf);                                                  \
    }                                                                                                               \
    int Name::packTLVNoVarint(::kiln9_tessel::TesselWriteBuf& buf) const {                                          \
        return ::kiln9_tessel::detail::packBody<false>(*this, buf);                                                 \
    }                                                                                                               \
    int Name::unpackTLV(const void* buffer, uint64_t size, uint64_t* used) {                                        \
        return ::kiln9_tessel::detail::unpackWithHeader(                                                            \
            buffer, size, used, [&](::kiln9_tessel::TesselReadBuf& b, bool varint, uint64_t len) {                  \
                return varint ? unpackTLVWithVarint(b, len) : unpackTLVNoVarint(b, len);                            \
            });                                                                                                     \
    }                                                                                                               \
    int Name::unpackTLVWithVarint(::kiln9_tessel::TesselReadBuf& buf, uint64_t length) {                            \
        return ::kiln9_tessel::detail::unpackBody<true>(*this, buf, length);                                        \
    }                                                                                                               \
    int Name::unpackTLVNoVarint(::kiln9_tessel::TesselReadBuf& buf, uint64_t length) {                              \
        return ::kiln9_tessel::detail::unpackBody<false>(*this, buf, length);                                       \
    }                                                                                                               \
    const char* Name::getLastLostRequiredFields(char* buffer, uint64_t size) const {                                \
        if (!buffer || size == 0) return nullptr;                                                                   \
        buffer[0] = 0;                                                                                              \
        return buffer;                                                                                              \
    }                                                                                                               \
    int Name::visualize(char* buffer, uint64_t size, uint64_t* used, int indent, char sep) const {                  \
        return ::kiln9_tessel::detail::visualizeToBuffer(                                                           \
            buffer, size, used, [&](::kiln9_tessel::TesselWriteBuf& b) { return visualize(b, indent, sep); });      \
    }                                                                                                               \
    int Name::visualize(::kiln9_tessel::TesselWriteBuf& buf, int indent, char sep) const {                          \
        return ::kiln9_tessel::detail::visualizeBody(*this, buf, indent, sep);                                      \
    }                                                                                                               \
    const char* Name::visualize_ex(char* buffer, uint64_t size, uint64_t* used, int indent, char sep) const {       \
        return ::kiln9_tessel::detail::visualizeExToBuffer(                                                         \
            buffer, size, used, [&](::kiln9_tessel::TesselWriteBuf& b) { return visualize(b, indent, sep); });      \
    }                                                                                                               \
    const char* Name::visualize_ex(::kiln9_tessel::TesselWriteBuf& buf, int indent, char sep) const {               \
        return ::kiln9_tessel::detail::visualizeExToCursor(                                                         \
            buf, [&](::kiln9_tessel::TesselWriteBuf& b) { return visualize(b, indent, sep); });                     \
    }

// Adds the size query to the common operations. The size depends on the record type and the form,
// not on the values held, so a caller can allocate a buffer once for any contents. Because
// construct clears the object with memset, a record must hold nothing that zero bytes would break.
#define TESSEL_DEFINE_RECORD(Name)                                     \
    TESSEL_DEFINE_MESSAGE(Name)                                        \
    int Name::getTLVMaxPackedSize(uint64_t* size, bool varint) const { \
        if (!size) return ::kiln9_tessel::TesselError::ERR_NULL_PARAM; \
        *size = ::kiln9_tessel::maxPackedSize<Name>(varint);           \
        return 0;                                                      \
    }

// Unions have their own set because each operation needs the selector: passed in for packing and
// printing, handed back by reference from unpacking. construct clears the selected member alone,
// and with a selector that matches none it changes nothing and still returns 0.
#define TESSEL_DEFINE_UNION(Name)                                                                                     \
    int Name::construct(int64_t selector) {                                                                           \
        ::kiln9_tessel::detail::constructUnionMember(*this, selector, static_cast<TesselFields*>(nullptr));           \
        return 0;                                                                                                     \
    }                                                                                                                 \
    int Name::packTLV(int64_t selector, void* buffer, uint64_t size, uint64_t* used, bool varint) const {             \
        return ::kiln9_tessel::detail::packWithHeader(                                                                \
            buffer, size, used, varint, [&](::kiln9_tessel::TesselWriteBuf& b) {                                      \
                return varint ? packTLVWithVarint(selector, b) : packTLVNoVarint(selector, b);                        \
            });                                                                                                       \
    }                                                                                                                 \
    int Name::packTLVWithVarint(int64_t selector, ::kiln9_tessel::TesselWriteBuf& buf) const {                        \
        return ::kiln9_tessel::detail::packUnion<true>(*this, selector, buf);                                         \
    }                                                                                                                 \
    int Name::packTLVNoVarint(int64_t selector, ::kiln9_tessel::TesselWriteBuf& buf) const {                          \
        return ::kiln9_tessel::detail::packUnion<false>(*this, selector, buf);                                        \
    }                                                                                                                 \
    int Name::unpackTLV(int64_t& selector, const void* buffer, uint64_t size, uint64_t* used) {                       \
        return ::kiln9_tessel::detail::unpackWithHeader(                                                              \
            buffer, size, used, [&](::kiln9_tessel::TesselReadBuf& b, bool varint, uint64_t len) {                    \
                return varint ? unpackTLVWithVarint(selector, b, len) : unpackTLVNoVarint(selector, b, len);          \
            });                                                                                                       \
    }                                                                                                                 \
    int Name::unpackTLVWithVarint(int64_t& selector, ::kiln9_tessel::TesselReadBuf& buf, uint64_t length) {           \
        return ::kiln9_tessel::detail::unpackUnion<true>(*this, selector, buf, length);                               \
    }                                                                                                                 \
    int Name::unpackTLVNoVarint(int64_t& selector, ::kiln9_tessel::TesselReadBuf& buf, uint64_t length) {             \
        return ::kiln9_tessel::detail::unpackUnion<false>(*this, selector, buf, length);                              \
    }                                                                                                                 \
    int Name::visualize(int64_t selector, char* buffer, uint64_t size, uint64_t* used, int indent, char sep) const {  \
        return ::kiln9_tessel::detail::visualizeToBuffer(buffer, size, used, [&](::kiln9_tessel::TesselWriteBuf& b) { \
            return visualize(selector, b, indent, sep);                                                               \
        });                                                                                                           \
    }                                                                                                                 \
    int Name::visualize(int64_t selector, ::kiln9_tessel::TesselWriteBuf& buf, int indent, char sep) const {          \
        return ::kiln9_tessel::detail::visualizeUnion(*this, selector, buf, indent, sep);                             \
    }
