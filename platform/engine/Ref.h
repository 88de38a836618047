#pragma once
// Reference counting. Every object starts with one reference held by its creator. retain() adds
// one, release() drops one and deletes the object at zero. autorelease() hands the creator's
// reference to the autorelease pool, which releases it when the director drains the pool at the
// end of the frame; whoever wants to keep the object past the frame retains it.
//
// All of this is main-thread only, as the engine's scene graph is.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

namespace engine {

class Ref {
public:
    void retain();
    void release();
    Ref* autorelease();
    unsigned getReferenceCount() const { return _referenceCount; }

    // Objects alive right now (every Ref-derived object); tests use it to see counts balanced.
    static long liveObjects();

    virtual ~Ref();

protected:
    Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

private:
    unsigned _referenceCount = 1;
};

// Member function pointers the scheduler and the call actions take.
using SEL_SCHEDULE = void (Ref::*)(float);
using SEL_CallFunc = void (Ref::*)();

// The pool drained once per frame. Objects autoreleased while it drains go into the next round.
class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();
    void addObject(Ref* object);
    // Releases every object handed over so far (each once per autorelease call).
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }
    bool isClearing() const { return _clearing; }

private:
    std::vector<Ref*> _objects;
    bool _clearing = false;
};

// A vector that holds one reference on each element (like the engine's retained arrays).
template <class T>
class Vector {
public:
    Vector() = default;
    Vector(std::initializer_list<T> list) {
        for (T o : list) pushBack(o);
    }
    Vector(const Vector& o) : _data(o._data) {
        for (T x : _data) x->retain();
    }
    Vector(Vector&& o) noexcept : _data(std::move(o._data)) { o._data.clear(); }
    Vector& operator=(const Vector& o) {
        if (this != &o) {
            for (T x : o._data) x->retain();
            clear();
            _data = o._data;
        }
        return *this;
    }
    Vector& operator=(Vector&& o) noexcept {
        if (this != &o) {
            clear();
            _data = std::move(o._data);
            o._data.clear();
        }
        return *this;
    }
    ~Vector() { clear(); }

    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    T at(size_t i) const { return i < _data.size() ? _data[i] : nullptr; }
    T front() const { return _data.empty() ? nullptr : _data.front(); }
    T back() const { return _data.empty() ? nullptr : _data.back(); }
    T operator[](size_t i) const { return _data[i]; }
    bool contains(T o) const { return std::find(_data.begin(), _data.end(), o) != _data.end(); }
    long getIndex(T o) const {
        auto it = std::find(_data.begin(), _data.end(), o);
        return it == _data.end() ? -1 : static_cast<long>(it - _data.begin());
    }
    void reserve(size_t n) { _data.reserve(n); }

    void pushBack(T o) {
        if (!o) return;
        o->retain();
        _data.push_back(o);
    }
    void insert(size_t i, T o) {
        if (!o) return;
        o->retain();
        _data.insert(_data.begin() + static_cast<long>(std::min(i, _data.size())), o);
    }
    void popBack() {
        if (_data.empty()) return;
        T o = _data.back();
        _data.pop_back();
        o->release();
    }
    // Removes the first (or every) occurrence.
    void eraseObject(T o, bool all = false) {
        for (auto it = _data.begin(); it != _data.end();) {
            if (*it == o) {
                it = _data.erase(it);
                o->release();
                if (!all) return;
            } else {
                ++it;
            }
        }
    }
    iterator erase(iterator it) {
        T o = *it;
        auto next = _data.erase(it);
        o->release();
        return next;
    }
    void erase(size_t i) {
        if (i < _data.size()) erase(_data.begin() + static_cast<long>(i));
    }
    void clear() {
        std::vector<T> old;
        old.swap(_data);
        for (T o : old) o->release();
    }
    const std::vector<T>& raw() const { return _data; }
    // Reorders without touching the counts.
    template <class Cmp>
    void stableSort(Cmp cmp) {
        std::stable_sort(_data.begin(), _data.end(), cmp);
    }

private:
    std::vector<T> _data;
};

// Retains for the lifetime of the handle.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : _p(p) {
        if (_p) _p->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o._p) {}
    RefPtr& operator=(const RefPtr& o) {
        reset(o._p);
        return *this;
    }
    ~RefPtr() {
        if (_p) _p->release();
    }
    void reset(T* p = nullptr) {
        if (p) p->retain();
        if (_p) _p->release();
        _p = p;
    }
    T* get() const { return _p; }
    T* operator->() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }

private:
    T* _p = nullptr;
};

}  // namespace engine
