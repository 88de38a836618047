#pragma once
// The open list of the grid search: entries (f, cell index) taken smallest f first, the most
// recently added first among equal f.
//
// Costs are whole numbers and the f values in the list at one time mostly lie close together, so
// the list keeps a window of 4096 consecutive f values as buckets (adding and taking are constant
// time) and a binary heap for entries beyond the window. Entries below the window (possible because
// the heuristic is not consistent) go to a second small heap that is always taken first.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class GridOpenList {
public:
    GridOpenList() : _buckets(kBuckets), _listed(kBuckets, 0) {}

    bool empty() const { return _count == 0; }
    size_t size() const { return _count; }

    void clear() {
        for (uint32_t slot : _touched) {
            _buckets[slot].clear();
            _listed[slot] = 0;
        }
        _touched.clear();
        _over.clear();
        _under.clear();
        _inWindow = 0;
        _count = 0;
    }

    void push(uint32_t f, uint32_t index) {
        if (_count == 0) {
            _base = f;
            _cursor = f;
        }
        ++_count;
        if (f < _base) {
            _under.push_back(key(f, index));
            std::push_heap(_under.begin(), _under.end(), std::greater<uint64_t>());
        } else if (f - _base < kBuckets) {
            addToBucket(f, index);
            if (f < _cursor) _cursor = f;
        } else {
            _over.push_back(key(f, index));
            std::push_heap(_over.begin(), _over.end(), std::greater<uint64_t>());
        }
    }

    // The entry with the smallest f: f in the high 32 bits, the index in the low. Not empty.
    uint64_t pop() {
        --_count;
        if (!_under.empty()) {
            std::pop_heap(_under.begin(), _under.end(), std::greater<uint64_t>());
            uint64_t k = _under.back();
            _under.pop_back();
            return k;
        }
        if (_inWindow == 0) rebase();
        std::vector<uint32_t>* b = &_buckets[_cursor & kMask];
        while (b->empty()) b = &_buckets[++_cursor & kMask];
        uint32_t index = b->back();
        b->pop_back();
        --_inWindow;
        return key(_cursor, index);
    }

private:
    static constexpr uint32_t kBuckets = 4096;
    static constexpr uint32_t kMask = kBuckets - 1;

    static uint64_t key(uint32_t f, uint32_t index) { return (uint64_t(f) << 32) | index; }

    void addToBucket(uint32_t f, uint32_t index) {
        const uint32_t slot = f & kMask;
        if (!_listed[slot]) {
            _listed[slot] = 1;
            _touched.push_back(slot);
        }
        _buckets[slot].push_back(index);
        ++_inWindow;
    }

    // The window is empty: move it to the smallest f beyond it.
    void rebase() {
        _base = uint32_t(_over.front() >> 32);
        _cursor = _base;
        while (!_over.empty() && uint32_t(_over.front() >> 32) - _base < kBuckets) {
            std::pop_heap(_over.begin(), _over.end(), std::greater<uint64_t>());
            uint64_t k = _over.back();
            _over.pop_back();
            addToBucket(uint32_t(k >> 32), uint32_t(k));
        }
    }

    std::vector<std::vector<uint32_t>> _buckets;
    std::vector<uint8_t> _listed;
    std::vector<uint32_t> _touched;
    std::vector<uint64_t> _over;
    std::vector<uint64_t> _under;
    uint32_t _base = 0;
    uint32_t _cursor = 0;
    size_t _inWindow = 0;
    size_t _count = 0;
};
