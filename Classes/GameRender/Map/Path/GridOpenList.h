#pragma once
// The open list of the grid search: entries (f, cell index) taken smallest f first, the most
// recently added first among equal f.
//
// Costs are whole numbers and the f values in the list at one time mostly lie close together, so
// the list keeps a window of 4096 consecutive f values as buckets (adding and taking are constant
// time) and a binary heap for entries beyond the window. Entries below the window (possible because
// the heuristic is not consistent) go to a second small heap that is always taken first. A bit per
// bucket says which hold entries, so taking finds the next one a word of 64 buckets at a time.
//
// The entry added last is held apart until the next add or take: a take that finds it at or below
// every f in the list hands it back at once, which is the order the list itself would give (the
// newest of the smallest f), so the common step of a search (open a cell, take it next) touches no
// bucket.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

class GridOpenList {
public:
    GridOpenList() { std::fill(std::begin(_heads), std::end(_heads), kNone); }

    bool empty() const { return _count == 0 && _held == kNoHeld; }
    size_t size() const { return _count + (_held != kNoHeld ? 1 : 0); }

    void clear() {
        for (uint32_t w = 0; w < kWords; ++w)
            for (uint64_t bits = _occupied[w]; bits; bits &= bits - 1)
                _heads[(w << 6) | uint32_t(std::countr_zero(bits))] = kNone;
        std::fill(std::begin(_occupied), std::end(_occupied), uint64_t(0));
        _entries.clear();
        _free = kNone;
        _over.clear();
        _under.clear();
        _inWindow = 0;
        _count = 0;
        _held = kNoHeld;
    }

    void push(uint32_t f, uint32_t index) {
        if (_held != kNoHeld) place(uint32_t(_held >> 32), uint32_t(_held));
        _held = key(f, index);
    }

    // The entry with the smallest f: f in the high 32 bits, the index in the low. Not empty.
    uint64_t pop() {
        if (_held != kNoHeld) {
            const uint64_t k = _held;
            _held = kNoHeld;
            const uint32_t f = uint32_t(k >> 32);
            if (_count == 0) return k;
            // Window entries lie at or after the cursor, entries beyond the window further on
            // still; the held entry is newer than all of them.
            if (_under.empty() && f <= _cursor) return k;
            place(f, uint32_t(k));
        }
        return take();
    }

private:
    static constexpr uint32_t kBuckets = 4096;
    static constexpr uint32_t kMask = kBuckets - 1;

    static constexpr uint32_t kWords = kBuckets / 64;

    static uint64_t key(uint32_t f, uint32_t index) { return (uint64_t(f) << 32) | index; }

    // Adds an entry to the buckets or heaps.
    void place(uint32_t f, uint32_t index) {
        if (_count == 0) {
            _base = f;
            _cursor = f;
        }
        ++_count;
        if (f - _base < kBuckets) {
            addToBucket(f, index);
            if (f < _cursor) _cursor = f;
        } else {
            toHeap(f < _base ? _under : _over, key(f, index));
        }
    }

    [[gnu::noinline]] static void toHeap(std::vector<uint64_t>& heap, uint64_t k) {
        heap.push_back(k);
        std::push_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
    }

    [[gnu::noinline]] static uint64_t fromHeap(std::vector<uint64_t>& heap) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<uint64_t>());
        const uint64_t k = heap.back();
        heap.pop_back();
        return k;
    }

    // Takes the smallest entry of the buckets and heaps; they hold one.
    uint64_t take() {
        --_count;
        if (!_under.empty()) return fromHeap(_under);
        if (_inWindow == 0) rebase();
        // Every entry of the window lies at or after the cursor and less than a window beyond it,
        // so the first occupied bucket from the cursor's on (round the end) holds the smallest f.
        const uint32_t from = _cursor & kMask;
        const uint32_t slot = nextOccupied(from);
        _cursor += (slot - from) & kMask;
        const uint32_t at = _heads[slot];
        Entry& e = _entries[at];
        const uint32_t index = e.index;
        _heads[slot] = e.next;
        if (e.next == kNone) _occupied[slot >> 6] &= ~(uint64_t(1) << (slot & 63));
        e.next = _free;
        _free = at;
        --_inWindow;
        return key(_cursor, index);
    }

    // The first occupied bucket at or after `slot`, going round past the last; one must be.
    uint32_t nextOccupied(uint32_t slot) const {
        uint32_t word = slot >> 6;
        uint64_t bits = _occupied[word] & (~uint64_t(0) << (slot & 63));
        while (bits == 0) {
            word = (word + 1) & (kWords - 1);
            bits = _occupied[word];
        }
        return (word << 6) | uint32_t(std::countr_zero(bits));
    }

    void addToBucket(uint32_t f, uint32_t index) {
        const uint32_t slot = f & kMask;
        const uint32_t head = _heads[slot];
        if (head == kNone) _occupied[slot >> 6] |= uint64_t(1) << (slot & 63);
        uint32_t at = _free;
        if (at != kNone) {
            _free = _entries[at].next;
            _entries[at] = Entry{index, head};
        } else {
            at = uint32_t(_entries.size());
            _entries.push_back(Entry{index, head});
        }
        _heads[slot] = at;
        ++_inWindow;
    }

    // The window is empty: move it to the smallest f beyond it.
    [[gnu::noinline]] void rebase() {
        _base = uint32_t(_over.front() >> 32);
        _cursor = _base;
        while (!_over.empty() && uint32_t(_over.front() >> 32) - _base < kBuckets) {
            const uint64_t k = fromHeap(_over);
            addToBucket(uint32_t(k >> 32), uint32_t(k));
        }
    }

    // A bucket is a list of entries, the newest first; taken entries are kept for reuse.
    struct Entry {
        uint32_t index;
        uint32_t next;
    };
    static constexpr uint32_t kNone = ~uint32_t(0);
    // No index reaches 2^32 - 1, so no entry has this key.
    static constexpr uint64_t kNoHeld = ~uint64_t(0);
    uint64_t _held = kNoHeld;
    uint32_t _heads[kBuckets];
    std::vector<Entry> _entries;
    uint32_t _free = kNone;
    uint64_t _occupied[kWords] = {};
    std::vector<uint64_t> _over;
    std::vector<uint64_t> _under;
    uint32_t _base = 0;
    uint32_t _cursor = 0;
    size_t _inWindow = 0;
    size_t _count = 0;
};
