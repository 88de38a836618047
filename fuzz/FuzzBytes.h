#pragma once
// A fuzz input read as a stream of choices: past its end every byte reads 0, so a short input
// still makes a whole (small) case.
#include <cstddef>
#include <cstdint>

namespace fuzz_bytes {

struct Bytes {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool more() const { return at < n; }
    uint8_t u8() { return at < n ? p[at++] : 0; }
    // One of `count` choices.
    size_t pick(size_t count) { return u8() % count; }
    // `bytes` bytes, most significant first.
    uint64_t u64(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | u8();
        return v;
    }
};

}  // namespace fuzz_bytes
