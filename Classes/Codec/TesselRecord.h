// Declaring records for the tag-length-value codec.
//
// A record is declared once, as a list of its fields, and one generic engine (TesselEngine.h)
// packs, unpacks, sizes and prints every record from that list. A field list is an X-macro:
//
//   #define PELMOBILE_FIELDS_Int_Key_Value(F)
//       F(VALUE, int32_t, iKey, 1)
//       F(VALUE, int32_t, iValue, 2)
//   TESSEL_RECORD(Int_Key_Value, PELMOBILE_FIELDS_Int_Key_Value)
//
// Field kinds, in the order of their arguments:
//   VALUE(type, name, id)              an integer of 8 to 64 bits, float or double
//   STRING(name, id, N)                a text of at most N bytes, held in N + 1 bytes
//   CHARS(name, id, SIZE)              a text held in SIZE bytes, so at most SIZE - 1 of them
//   RECORD(type, name, id)             a nested record held by value
//   UNION(type, name, id, selector)    a nested union; selector is a path from this record to the
//                                      field that names the member ("type", "head.cmd")
//   ARRAY(type, name, id, CAP, count)  a counted array; count is a path to its count field (of any
//                                      integer width, anywhere in this record, "iSize" or
//                                      "stSizes.wList_size"); several arrays may share one count
//   FIXED(type, name, id, CAP)         a fixed array: always CAP elements
// Array elements are scalars (a byte array of int8_t or char is a byte buffer) or records.
// VALUE_FMT(type, name, id, format), ARRAY_FMT(type, name, id, CAP, count, format) and
// FIXED_FMT(type, name, id, CAP, format) are the same fields with a text-form format of their own
// in place of the type's ("%d" for a value, " %d" with its blank for each array element).
//
// A union is declared the same way with TESSEL_UNION; its members are VALUE, STRING, CHARS or
// RECORD fields whose ids are the selector values.
//
// The record's operations are declared by the macro and defined once in a source file with
// TESSEL_DEFINE_RECORD(Name) (TESSEL_DEFINE_MESSAGE, TESSEL_DEFINE_UNION), which instantiates the
// engine for it. A record is a plain structure: its fields in declaration order, then the presence
// mask (bit k of word k / 32 for the field at position k).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Codec/Tessel.h"

namespace kiln9_tessel {

// Per-record choices of the engine, defined in TesselEngine.h. A specialisation goes beside the
// record's declaration, so that every source file that instantiates the engine for the record
// (its own, and those of the records that hold it) sees the same one.
template <class R>
struct RecordOptions;

namespace detail {

enum class Kind { Value, String, Record, Union, Array, Fixed };

template <class... D>
struct Fields {};

template <class T, uint32_t Id>
struct ValueField {
    static constexpr Kind kind = Kind::Value;
    using Type = T;
    static constexpr uint32_t id = Id;
    static_assert(std::is_arithmetic_v<T>, "a VALUE field holds an integer or a floating point number");
};
template <uint32_t Id, size_t Size>
struct StringField {
    static constexpr Kind kind = Kind::String;
    static constexpr uint32_t id = Id;
    static constexpr size_t size = Size;  // bytes held, the terminating NUL included
    static_assert(Size >= 1, "a text needs room for its NUL");
};
template <class T, uint32_t Id>
struct RecordField {
    static constexpr Kind kind = Kind::Record;
    using Type = T;
    static constexpr uint32_t id = Id;
};
template <class T, uint32_t Id>
struct UnionField {
    static constexpr Kind kind = Kind::Union;
    using Type = T;
    static constexpr uint32_t id = Id;
};
template <class T, uint32_t Id, size_t Cap>
struct ArrayField {
    static constexpr Kind kind = Kind::Array;
    using Type = T;
    static constexpr uint32_t id = Id;
    static constexpr size_t cap = Cap;
    static_assert(Cap >= 1, "an array holds at least one element");
};
template <class T, uint32_t Id, size_t Cap>
struct FixedField {
    static constexpr Kind kind = Kind::Fixed;
    using Type = T;
    static constexpr uint32_t id = Id;
    static constexpr size_t cap = Cap;
    static_assert(Cap >= 1, "an array holds at least one element");
};

// Largest value sizes of the scalar types: {fixed form, varint form}.
template <class T>
constexpr uint64_t maxScalarBytes(bool varint) {
    if constexpr (std::is_floating_point_v<T>) {
        return sizeof(T);
    } else if constexpr (sizeof(T) == 1) {
        return 1;
    } else if constexpr (sizeof(T) == 2) {
        return varint ? 3 : 2;
    } else if constexpr (sizeof(T) == 4) {
        return varint ? 5 : 4;
    } else {
        return varint ? 10 : 8;
    }
}

template <class R>
constexpr uint64_t maxBodySize(bool varint);

template <class F>
constexpr uint64_t maxFieldValue(bool varint);

template <class T>
constexpr uint64_t maxElementSize(bool varint) {
    if constexpr (std::is_arithmetic_v<T>) return maxScalarBytes<T>(varint);
    else return 4 + maxBodySize<T>(varint);
}

template <class U, class... D>
constexpr uint64_t maxUnionMember(bool varint, Fields<void, D...>*) {
    uint64_t m = 0;
    ((m = m > 5 + maxFieldValue<D>(varint) ? m : 5 + maxFieldValue<D>(varint)), ...);
    return m;
}

template <class F>
constexpr uint64_t maxFieldValue(bool varint) {
    if constexpr (F::kind == Kind::Value) return maxScalarBytes<typename F::Type>(varint);
    else if constexpr (F::kind == Kind::String) return 4 + F::size;
    else if constexpr (F::kind == Kind::Record) return 4 + maxBodySize<typename F::Type>(varint);
    else if constexpr (F::kind == Kind::Union)
        return 4 + maxUnionMember<typename F::Type>(varint, static_cast<typename F::Type::TesselFields*>(nullptr));
    else return 4 + F::cap * maxElementSize<typename F::Type>(varint);
}

template <class... D>
constexpr uint64_t maxBodyOf(bool varint, Fields<void, D...>*) {
    return (uint64_t(0) + ... + (5 + maxFieldValue<D>(varint)));
}

template <class R>
constexpr uint64_t maxBodySize(bool varint) {
    return maxBodyOf(varint, static_cast<typename R::TesselFields*>(nullptr));
}

}  // namespace detail

// The largest packed size of a record, its 5-byte header included.
template <class R>
constexpr uint64_t maxPackedSize(bool varint) {
    return kHeaderSize + detail::maxBodySize<R>(varint);
}

}  // namespace kiln9_tessel

// ------------------------------------------------------------------------------------------------
// Member declarations.

#define TESSEL_X_MEMBER(kind, ...) TESSEL_MEMBER_##kind(__VA_ARGS__)
#define TESSEL_MEMBER_VALUE(T, nm, fid) T nm;
#define TESSEL_MEMBER_STRING(nm, fid, N) char nm[(N) + 1];
#define TESSEL_MEMBER_CHARS(nm, fid, SIZE) char nm[SIZE];
#define TESSEL_MEMBER_RECORD(T, nm, fid) T nm;
#define TESSEL_MEMBER_UNION(T, nm, fid, sel) T nm;
#define TESSEL_MEMBER_ARRAY(T, nm, fid, CAP, cnt) T nm[CAP];
#define TESSEL_MEMBER_FIXED(T, nm, fid, CAP) T nm[CAP];
#define TESSEL_MEMBER_VALUE_FMT(T, nm, fid, fmt) T nm;
#define TESSEL_MEMBER_ARRAY_FMT(T, nm, fid, CAP, cnt, fmt) T nm[CAP];
#define TESSEL_MEMBER_FIXED_FMT(T, nm, fid, CAP, fmt) T nm[CAP];

#define TESSEL_X_COUNT(kind, ...) +1

// Field descriptors: the kind, id and label of a field and how to reach it, its count or its
// selector from the record.
#define TESSEL_X_DESC(kind, ...) TESSEL_DESC_##kind(__VA_ARGS__)
#define TESSEL_DESC_HEAD(nm)                          \
    static constexpr const char* label = "[" #nm "]"; \
    template <class TesselS>                          \
    static auto& get(TesselS& s) {                    \
        return s.nm;                                  \
    }
#define TESSEL_DESC_VALUE(T, nm, fid)                                  \
    struct TesselF_##nm : ::kiln9_tessel::detail::ValueField<T, fid> { \
        TESSEL_DESC_HEAD(nm)                                           \
    };
#define TESSEL_DESC_STRING(nm, fid, N)                                        \
    struct TesselF_##nm : ::kiln9_tessel::detail::StringField<fid, (N) + 1> { \
        TESSEL_DESC_HEAD(nm)                                                  \
    };
#define TESSEL_DESC_CHARS(nm, fid, SIZE)                                   \
    struct TesselF_##nm : ::kiln9_tessel::detail::StringField<fid, SIZE> { \
        TESSEL_DESC_HEAD(nm)                                               \
    };
#define TESSEL_DESC_RECORD(T, nm, fid)                                  \
    struct TesselF_##nm : ::kiln9_tessel::detail::RecordField<T, fid> { \
        TESSEL_DESC_HEAD(nm)                                            \
    };
#define TESSEL_DESC_UNION(T, nm, fid, sel)                             \
    struct TesselF_##nm : ::kiln9_tessel::detail::UnionField<T, fid> { \
        TESSEL_DESC_HEAD(nm)                                           \
        template <class TesselS>                                       \
        static auto& selector(TesselS& s) {                            \
            return s.sel;                                              \
        }                                                              \
    };
#define TESSEL_DESC_ARRAY(T, nm, fid, CAP, cnt)                             \
    struct TesselF_##nm : ::kiln9_tessel::detail::ArrayField<T, fid, CAP> { \
        TESSEL_DESC_HEAD(nm)                                                \
        template <class TesselS>                                            \
        static auto& count(TesselS& s) {                                    \
            return s.cnt;                                                   \
        }                                                                   \
    };
#define TESSEL_DESC_FIXED(T, nm, fid, CAP)                                  \
    struct TesselF_##nm : ::kiln9_tessel::detail::FixedField<T, fid, CAP> { \
        TESSEL_DESC_HEAD(nm)                                                \
    };
#define TESSEL_DESC_VALUE_FMT(T, nm, fid, fmt)                         \
    struct TesselF_##nm : ::kiln9_tessel::detail::ValueField<T, fid> { \
        TESSEL_DESC_HEAD(nm)                                           \
        static constexpr const char* format = fmt;                     \
    };
#define TESSEL_DESC_ARRAY_FMT(T, nm, fid, CAP, cnt, fmt)                    \
    struct TesselF_##nm : ::kiln9_tessel::detail::ArrayField<T, fid, CAP> { \
        TESSEL_DESC_HEAD(nm)                                                \
        static constexpr const char* format = fmt;                          \
        template <class TesselS>                                            \
        static auto& count(TesselS& s) {                                    \
            return s.cnt;                                                   \
        }                                                                   \
    };
#define TESSEL_DESC_FIXED_FMT(T, nm, fid, CAP, fmt)                         \
    struct TesselF_##nm : ::kiln9_tessel::detail::FixedField<T, fid, CAP> { \
        TESSEL_DESC_HEAD(nm)                                                \
        static constexpr const char* format = fmt;                          \
    };

#define TESSEL_X_REF(kind, ...) TESSEL_REF_##kind(__VA_ARGS__)
#define TESSEL_REF_VALUE(T, nm, fid) , TesselF_##nm
#define TESSEL_REF_STRING(nm, fid, N) , TesselF_##nm
#define TESSEL_REF_CHARS(nm, fid, SIZE) , TesselF_##nm
#define TESSEL_REF_RECORD(T, nm, fid) , TesselF_##nm
#define TESSEL_REF_UNION(T, nm, fid, sel) , TesselF_##nm
#define TESSEL_REF_ARRAY(T, nm, fid, CAP, cnt) , TesselF_##nm
#define TESSEL_REF_FIXED(T, nm, fid, CAP) , TesselF_##nm
#define TESSEL_REF_VALUE_FMT(T, nm, fid, fmt) , TesselF_##nm
#define TESSEL_REF_ARRAY_FMT(T, nm, fid, CAP, cnt, fmt) , TesselF_##nm
#define TESSEL_REF_FIXED_FMT(T, nm, fid, CAP, fmt) , TesselF_##nm

// ------------------------------------------------------------------------------------------------
// Operations of a record.

#define TESSEL_MESSAGE_METHODS                                                                                    \
    int construct();                                                                                              \
    int packTLV(void* buffer, uint64_t size, uint64_t* used, bool varint = true) const;                           \
    int packTLVWithVarint(::kiln9_tessel::TesselWriteBuf& buf) const;                                             \
    int packTLVNoVarint(::kiln9_tessel::TesselWriteBuf& buf) const;                                               \
    int unpackTLV(const void* buffer, uint64_t size, uint64_t* used);                                             \
    int unpackTLVWithVarint(::kiln9_tessel::TesselReadBuf& buf, uint64_t length);                                 \
    int unpackTLVNoVarint(::kiln9_tessel::TesselReadBuf& buf, uint64_t length);                                   \
    const char* getLastLostRequiredFields(char* buffer, uint64_t size) const;                                     \
    int visualize(char* buffer, uint64_t size, uint64_t* used, int indent = 0, char sep = '\n') const;            \
    int visualize(::kiln9_tessel::TesselWriteBuf& buf, int indent = 0, char sep = '\n') const;                    \
    const char* visualize_ex(char* buffer, uint64_t size, uint64_t* used, int indent = 0, char sep = '\n') const; \
    const char* visualize_ex(::kiln9_tessel::TesselWriteBuf& buf, int indent = 0, char sep = '\n') const;

#define TESSEL_RECORD_BODY(Name, FIELDS)                                  \
    FIELDS(TESSEL_X_MEMBER)                                               \
    static constexpr size_t kTesselFieldCount = 0 FIELDS(TESSEL_X_COUNT); \
    uint32_t tesselPresence[(kTesselFieldCount + 31) / 32];               \
    FIELDS(TESSEL_X_DESC)                                                 \
    using TesselFields = ::kiln9_tessel::detail::Fields<void FIELDS(TESSEL_X_REF)>;

// A save record: every operation, the largest packed size included.
#define TESSEL_RECORD(Name, FIELDS)                                        \
    struct Name {                                                          \
        TESSEL_RECORD_BODY(Name, FIELDS)                                   \
        int getTLVMaxPackedSize(uint64_t* size, bool varint = true) const; \
        TESSEL_MESSAGE_METHODS                                             \
    };

// A message record: every operation but the largest packed size.
#define TESSEL_MESSAGE(Name, FIELDS)     \
    struct Name {                        \
        TESSEL_RECORD_BODY(Name, FIELDS) \
        TESSEL_MESSAGE_METHODS           \
    };

// A union: its members share storage; the selector (a member's id) is kept outside it.
#define TESSEL_UNION(Name, MEMBERS)                                                                                  \
    union Name {                                                                                                     \
        MEMBERS(TESSEL_X_MEMBER)                                                                                     \
        MEMBERS(TESSEL_X_DESC)                                                                                       \
        using TesselFields = ::kiln9_tessel::detail::Fields<void MEMBERS(TESSEL_X_REF)>;                             \
        int construct(int64_t selector);                                                                             \
        int packTLV(int64_t selector, void* buffer, uint64_t size, uint64_t* used, bool varint = true) const;        \
        int packTLVWithVarint(int64_t selector, ::kiln9_tessel::TesselWriteBuf& buf) const;                          \
        int packTLVNoVarint(int64_t selector, ::kiln9_tessel::TesselWriteBuf& buf) const;                            \
        int unpackTLV(int64_t& selector, const void* buffer, uint64_t size, uint64_t* used);                         \
        int unpackTLVWithVarint(int64_t& selector, ::kiln9_tessel::TesselReadBuf& buf, uint64_t length);             \
        int unpackTLVNoVarint(int64_t& selector, ::kiln9_tessel::TesselReadBuf& buf, uint64_t length);               \
        int visualize(int64_t selector, char* buffer, uint64_t size, uint64_t* used, int indent = 0,                 \
                      char sep = '\n') const;                                                                        \
        int visualize(int64_t selector, ::kiln9_tessel::TesselWriteBuf& buf, int indent = 0, char sep = '\n') const; \
    };
