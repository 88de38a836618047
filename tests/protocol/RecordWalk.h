// Walks a declared record's fields for the tests: fills every field from a seeded generator, and
// splits a packed body into its top-level fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Record/Tessel.h"
#include "Record/TesselRecord.h"

namespace walk {

using kiln9_tessel::detail::Fields;
using kiln9_tessel::detail::Kind;

template <class D>
struct Field {
    using type = D;
};

template <class Fn, class... D>
void eachOf(Fields<void, D...>*, Fn&& fn) {
    (fn(Field<D>{}), ...);
}

// Calls fn(Field<D>{}) for each field descriptor D of a record or union, in declaration order.
template <class R, class Fn>
void eachField(Fn&& fn) {
    eachOf(static_cast<typename R::TesselFields*>(nullptr), fn);
}

template <class T>
T randomScalar(std::mt19937& rng) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(static_cast<int>(rng() % 20001) - 10000) / 8;
    } else {
        // Small, middling and extreme values alike.
        switch (rng() % 4) {
            case 0: return static_cast<T>(rng() % 3);
            case 1: return static_cast<T>(rng());
            case 2: return static_cast<T>((static_cast<uint64_t>(rng()) << 32) | rng());
            default: return static_cast<T>(-static_cast<int64_t>(rng() % 1000));
        }
    }
}

template <class R>
void randomFill(R& r, std::mt19937& rng);

template <class U>
void randomUnion(U& u, int64_t sel, std::mt19937& rng);

template <class T>
void randomElement(T& e, std::mt19937& rng) {
    if constexpr (std::is_arithmetic_v<T>)
        e = randomScalar<T>(rng);
    else
        randomFill(e, rng);
}

template <class F, class R>
void randomField(R& r, std::mt19937& rng, std::set<const void*>& counted) {
    if constexpr (F::kind == Kind::Value) {
        F::get(r) = randomScalar<typename F::Type>(rng);
    } else if constexpr (F::kind == Kind::String) {
        char* s = F::get(r);
        const size_t n = rng() % F::size;
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + rng() % 26);
        s[n] = 0;
    } else if constexpr (F::kind == Kind::Record) {
        randomFill(F::get(r), rng);
    } else if constexpr (F::kind == Kind::Union) {
        const int64_t sel = 1 + static_cast<int64_t>(rng() % 8);
        using S = std::remove_cvref_t<decltype(F::selector(r))>;
        F::selector(r) = static_cast<S>(sel);
        randomUnion(F::get(r), sel, rng);
    } else if constexpr (F::kind == Kind::Array) {
        auto& c = F::count(r);
        // Arrays that share a count take the one the first of them drew.
        if (counted.insert(&c).second) {
            using C = std::remove_cvref_t<decltype(c)>;
            // Now and then the whole capacity.
            c = static_cast<C>(rng() % 8 == 0 ? F::cap : rng() % (F::cap + 1));
        }
        for (uint64_t i = 0; i < static_cast<uint64_t>(c); ++i) randomElement(F::get(r)[i], rng);
    } else {
        for (size_t i = 0; i < F::cap; ++i) randomElement(F::get(r)[i], rng);
    }
}

template <class R>
void randomFill(R& r, std::mt19937& rng) {
    std::set<const void*> counted;
    // Values first, so that a count field drawn at random is then set by its array.
    eachField<R>([&](auto f) {
        using F = typename decltype(f)::type;
        if constexpr (F::kind != Kind::Array) randomField<F>(r, rng, counted);
    });
    eachField<R>([&](auto f) {
        using F = typename decltype(f)::type;
        if constexpr (F::kind == Kind::Array) randomField<F>(r, rng, counted);
    });
}

template <class U>
void randomUnion(U& u, int64_t sel, std::mt19937& rng) {
    std::set<const void*> counted;
    eachField<U>([&](auto f) {
        using F = typename decltype(f)::type;
        if (static_cast<int64_t>(F::id) == sel) randomField<F>(u, rng, counted);
    });
}

// One top-level field of a packed body: its id and its bytes, tag included.
struct RawField {
    uint32_t id;
    std::vector<uint8_t> bytes;
};

// The top-level fields of a body, or an empty list when the bytes do not split cleanly.
inline std::vector<RawField> splitFields(const uint8_t* p, uint64_t n) {
    std::vector<RawField> out;
    kiln9_tessel::TesselReadBuf b(p, n);
    while (b.getPosition() < n) {
        const uint64_t start = b.getPosition();
        uint64_t tag = 0;
        unsigned shift = 0;
        for (;;) {
            if (b.getPosition() >= n) return {};
            const uint8_t c = p[b.getPosition()];
            b.setPosition(b.getPosition() + 1);
            tag |= uint64_t(c & 0x7F) << shift;
            shift += 7;
            if (c < 0x80) break;
        }
        if (kiln9_tessel::TesselTLVUtil::skipUnknownFields(b, static_cast<uint32_t>(tag & 15))) return {};
        out.push_back({static_cast<uint32_t>(tag >> 4), std::vector<uint8_t>(p + start, p + b.getPosition())});
    }
    return out;
}

// The varint of a tag.
inline std::vector<uint8_t> tagBytes(uint32_t id, uint32_t wire) {
    std::vector<uint8_t> out;
    uint32_t t = id * 16 + wire;
    while (t >= 0x80) {
        out.push_back(static_cast<uint8_t>(t | 0x80));
        t >>= 7;
    }
    out.push_back(static_cast<uint8_t>(t));
    return out;
}

inline void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// A whole packet of a body: the magic and the total length in front.
inline std::vector<uint8_t> withHeader(const std::vector<uint8_t>& body, bool varint) {
    std::vector<uint8_t> out{varint ? kiln9_tessel::kMagicVarint : kiln9_tessel::kMagicFixed};
    putBE32(out, static_cast<uint32_t>(body.size() + 5));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace walk
