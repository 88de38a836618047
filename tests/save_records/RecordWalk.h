// Walks a declared record's fields to fill it with sample values, to visit them one by one or to
// clear its presence masks (tests, benchmarks and fuzz seeds).
#pragma once

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "Codec/TesselRecord.h"

namespace recordwalk {

using kiln9_tessel::detail::Fields;
using kiln9_tessel::detail::Kind;

// full: every count at its capacity and every text at its longest; else a typical stage's share.
struct Filler {
    std::mt19937 rng;
    bool full;
    explicit Filler(bool fullRecord, uint32_t seed = 7) : rng(seed), full(fullRecord) {}

    size_t countFor(size_t cap) {
        if (full) return cap;
        if (cap <= 20) return rng() % (cap / 2 + 1);
        return cap / 4;
    }
    size_t textLen(size_t max) { return full ? max : rng() % (max / 3 + 1); }

    template <class T>
    T value() {
        if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(static_cast<int>(rng() % 200001) - 100000) / static_cast<T>(8);
        } else {
            // Mostly small numbers, as the game stores them, with the odd extreme one.
            uint32_t pick = rng() % 16;
            if (pick == 0) return std::numeric_limits<T>::max();
            if (pick == 1) return std::numeric_limits<T>::min();
            if (pick < 8) return static_cast<T>(static_cast<int>(rng() % 200) - 100);
            return static_cast<T>(static_cast<int64_t>(rng()) - static_cast<int64_t>(0x7FFFFFFF));
        }
    }
};

template <class R>
void fill(R& r, Filler& f);

template <class D, class R>
void fillField(R& r, Filler& f);

// A union takes one of its members, picked at random, and the selector that names it.
template <class U, class S, class... M>
void fillUnion(U& u, S& selector, Filler& f, Fields<void, M...>*) {
    const size_t pick = f.rng() % sizeof...(M);
    size_t i = 0;
    ((i++ == pick ? (selector = static_cast<S>(M::id), fillField<M>(u, f)) : void()), ...);
}

template <class T>
void fillElement(T& e, Filler& f) {
    if constexpr (std::is_arithmetic_v<T>) e = f.value<T>();
    else fill(e, f);
}

template <class D, class R>
void fillField(R& r, Filler& f) {
    if constexpr (D::kind == Kind::Value) {
        D::get(r) = f.value<typename D::Type>();
    } else if constexpr (D::kind == Kind::String) {
        char* s = D::get(r);
        size_t n = f.textLen(D::size - 1);
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + f.rng() % 26);
        s[n] = 0;
    } else if constexpr (D::kind == Kind::Record) {
        fill(D::get(r), f);
    } else if constexpr (D::kind == Kind::Union) {
        using U = std::remove_cvref_t<decltype(D::get(r))>;
        fillUnion(D::get(r), D::selector(r), f, static_cast<typename U::TesselFields*>(nullptr));
    } else if constexpr (D::kind == Kind::Fixed) {
        for (size_t i = 0; i < D::cap; ++i) fillElement(D::get(r)[i], f);
    } else if constexpr (D::kind == Kind::Array) {
        size_t n = f.countFor(D::cap);
        for (size_t i = 0; i < n; ++i) fillElement(D::get(r)[i], f);
        using C = std::remove_cvref_t<decltype(D::count(r))>;
        D::count(r) = static_cast<C>(n);
    }
}

template <class R, class... D>
void fillFields(R& r, Filler& f, Fields<void, D...>*) {
    (fillField<D>(r, f), ...);
}

template <class R>
void fill(R& r, Filler& f) {
    fillFields(r, f, static_cast<typename R::TesselFields*>(nullptr));
}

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

template <class R>
void clearPresence(R& r);

template <class D, class R>
void clearField(R& r) {
    if constexpr (D::kind == Kind::Record) {
        clearPresence(D::get(r));
    } else if constexpr (D::kind == Kind::Array || D::kind == Kind::Fixed) {
        if constexpr (!std::is_arithmetic_v<typename D::Type>) {
            for (size_t i = 0; i < D::cap; ++i) clearPresence(D::get(r)[i]);
        }
    }
}

template <class R, class... D>
void clearFields(R& r, Fields<void, D...>*) {
    (clearField<D>(r), ...);
}

template <class R>
void clearPresence(R& r) {
    std::memset(r.tesselPresence, 0, sizeof r.tesselPresence);
    clearFields(r, static_cast<typename R::TesselFields*>(nullptr));
}

// The fields whose values differ between two records of one type, as paths with the array
// indices left out ("stVillager_mgr_infos.astVVillagers[].iAction"): values and texts are
// compared as stored (every element of an array up to its capacity), unions as their bytes.
template <class R>
void differences(const R& a, const R& b, const std::string& path, std::set<std::string>& out);

template <class T>
void elementDifferences(const T& a, const T& b, const std::string& path, std::set<std::string>& out) {
    if constexpr (std::is_arithmetic_v<T>) {
        if (std::memcmp(&a, &b, sizeof a) != 0) out.insert(path);
    } else {
        differences(a, b, path + ".", out);
    }
}

template <class R>
void differences(const R& a, const R& b, const std::string& path, std::set<std::string>& out) {
    eachField<R>([&](auto f) {
        using D = typename decltype(f)::type;
        const std::string label = D::label;
        const std::string p = path + label.substr(1, label.size() - 2);
        const auto& x = D::get(a);
        const auto& y = D::get(b);
        if constexpr (D::kind == Kind::Value || D::kind == Kind::Union) {
            if (std::memcmp(&x, &y, sizeof x) != 0) out.insert(p);
        } else if constexpr (D::kind == Kind::String) {
            if (std::strncmp(x, y, D::size) != 0) out.insert(p);
        } else if constexpr (D::kind == Kind::Record) {
            differences(x, y, p + ".", out);
        } else {
            for (size_t i = 0; i < D::cap; ++i) elementDifferences(x[i], y[i], p + "[]", out);
        }
    });
}

template <class R>
std::set<std::string> differences(const R& a, const R& b) {
    std::set<std::string> out;
    differences(a, b, "", out);
    return out;
}

}  // namespace recordwalk
