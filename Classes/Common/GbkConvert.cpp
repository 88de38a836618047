#include "Common/GbkConvert.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>

// The C library's iconv defines the conversion; calling it for every text costs more than the
// text itself, so what it gives for each byte and each two-byte code is asked once and kept.
// GBK has no shift state, so a text converts code by code: a byte below 0x80 or a single-byte
// code, or a lead byte and its trail byte. The first byte that starts no valid code (an unknown
// byte, a lead byte with a trail iconv refuses, a lead byte at the end) stops the conversion, as
// it stops iconv; so does a code whose UTF-8 form no longer fits the buffer.
namespace {

iconv_t gbkHandle() {
    static iconv_t handle = iconv_open("UTF-8", "GBK");
    return handle;
}

// What iconv makes of `length` bytes, packed: the UTF-8 bytes (at most 3, GBK lies in the Basic
// Multilingual Plane) from the lowest byte up and their count in the top byte; 0 when iconv
// converts the bytes only in part or not at all.
using Code = uint32_t;

Code askIconv(const char* in, size_t length) {
    iconv_t cd = gbkHandle();
    char out[8];
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t inLeft = length, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &src, &inLeft, &dst, &outLeft);
    size_t made = size_t(dst - out);
    if (inLeft != 0 || made == 0 || made > 3) return 0;
    Code code = Code(made) << 24;
    for (size_t i = 0; i < made; ++i) code |= Code(static_cast<unsigned char>(out[i])) << (8 * i);
    return code;
}

inline unsigned lengthOf(Code code) { return code >> 24; }

// Every two-byte code by its two bytes as they lie in a text, read as one little-endian number
// (trail << 8 | lead), so that a code is one look. A lead byte's row (its 256 trails, every 256th
// entry) is asked on first use. Texts may be converted on several threads at once: a row is made
// (and iconv, whose handle is shared, asked) under the lock and published by its `kept` flag. A
// look without the lock may see a code not published yet: a code is written once and never
// changes, so a nonzero code is right, and a zero sends the look the long way, through the flag.
std::atomic<Code> g_pairs[0x10000];

inline Code pairOf(unsigned char lead, unsigned char trail) {
    return g_pairs[unsigned(trail) << 8 | lead].load(std::memory_order_relaxed);
}

struct Tables {
    Code single[256] = {};             // a byte that is a code by itself
    bool lead[256] = {};               // a byte that some trail completes
    std::atomic<bool> kept[256] = {};  // a lead byte whose row is made
    std::mutex making;

    Tables() {
        for (int b = 0; b < 256; ++b) {
            const char in = char(b);
            // The ASCII bytes (the NUL included) stand for themselves in GBK.
            single[b] = b < 0x80 ? (Code(1) << 24 | Code(b)) : askIconv(&in, 1);
            if (single[b]) continue;
            for (int t = 0x40; t < 0x100 && !lead[b]; ++t) {
                const char pair[2] = {in, char(t)};
                lead[b] = askIconv(pair, 2) != 0;
            }
        }
    }

    // The code of a lead byte and a trail (0 for none), the lead byte's row made when it is not yet.
    Code pair(unsigned char b, unsigned char trail) {
        if (!kept[b].load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(making);
            if (!kept[b].load(std::memory_order_relaxed)) {
                for (unsigned t = 0; t < 256; ++t) {
                    const char pair[2] = {char(b), char(t)};
                    g_pairs[t << 8 | b].store(askIconv(pair, 2), std::memory_order_relaxed);
                }
                kept[b].store(true, std::memory_order_release);
            }
        }
        return pairOf(b, trail);
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// Writes a code's UTF-8 form; false when there is none or it does not fit before dstEnd.
inline bool put(Code code, char*& dst, const char* dstEnd) {
    const unsigned n = lengthOf(code);
    const size_t room = size_t(dstEnd - dst);
    if (n == 0 || room < n) return false;
    if (std::endian::native == std::endian::little && room >= 4) {
        std::memcpy(dst, &code, 4);  // the bytes, then one that the next code or the NUL overwrites
    } else {
        for (unsigned i = 0; i < n; ++i) dst[i] = char(code >> (8 * i));
    }
    dst += n;
    return true;
}

// A code whose two bytes are not kept as a pair: a byte that is a code by itself, a row not made
// yet, or no code. Writes its form and returns where reading and writing go on; a null `in` when
// the code stops the conversion.
struct Step {
    const unsigned char* in;
    char* dst;
};

__attribute__((noinline)) Step stepTheLongWay(const unsigned char* in, char* dst) {
    Tables& t = tables();
    const unsigned char b = *in;
    Code code = t.single[b];
    if (code) {
        ++in;
    } else if (t.lead[b] && (code = t.pair(b, in[1])) != 0) {
        in += 2;
    } else {
        return {nullptr, dst};
    }
    std::memcpy(dst, &code, 4);
    return {in, dst + lengthOf(code)};
}

// Converts into a buffer with room for the longest form (3 * length + 1 bytes), so no code is
// checked against the room left: after i bytes read at most 3 * i are written, and a code's
// four-byte store (its bytes and one that the next code or the NUL overwrites) ends by
// 3 * length + 1. Returns the end of what was written (the NUL is the caller's). For little-endian
// machines: a code is stored as the four bytes of its number.
char* convertWithRoom(const unsigned char* in, const unsigned char* const inEnd, char* dst) {
    // While two bytes are left a code is looked up by both at once; the last byte after.
    const unsigned char* const last = inEnd - 1;
    while (in < last) {
        uint16_t two;  // this byte and, above it, the next
        std::memcpy(&two, in, 2);
        if (__builtin_expect(!(two & 0x80), 0)) {
            if (inEnd - in >= 8) {
                // The ASCII bytes of the next eight at once (at least this one); the store stays
                // in the room: with eight bytes left to read, 3 * 8 + 1 are left.
                uint64_t v;
                std::memcpy(&v, in, 8);
                const uint64_t high = v & 0x8080808080808080ull;
                const unsigned ascii = high ? unsigned(__builtin_ctzll(high)) / 8 : 8u;
                std::memcpy(dst, &v, 8);
                in += ascii;
                dst += ascii;
                continue;
            }
            *dst++ = char(two);
            ++in;
            continue;
        }
        const Code code = g_pairs[two].load(std::memory_order_relaxed);
        if (__builtin_expect(code == 0, 0)) {
            const Step step = stepTheLongWay(in, dst);
            if (!step.in) return step.dst;
            in = step.in;
            dst = step.dst;
            continue;
        }
        in += 2;
        std::memcpy(dst, &code, 4);
        dst += lengthOf(code);
    }
    if (in == last) {
        // The last byte; a lead byte here has no trail and stops, as it stops iconv.
        if (const Code code = tables().single[*in]) {
            std::memcpy(dst, &code, 4);
            dst += lengthOf(code);
        }
    }
    return dst;
}

}  // namespace

size_t gbkToUtf8IntoWithRoom(const char* src, size_t length, char* out) {
    if constexpr (std::endian::native != std::endian::little) return gbkToUtf8Into(src, length, out, 3 * length + 1);
    char* end = out;
    if (length != 0 && gbkHandle() != iconv_t(-1))
        end = convertWithRoom(reinterpret_cast<const unsigned char*>(src),
                              reinterpret_cast<const unsigned char*>(src) + length, out);
    *end = 0;
    return size_t(end - out);
}

size_t gbkToUtf8Into(const char* src, size_t length, char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    if (!src || length == 0 || gbkHandle() == iconv_t(-1)) return 0;
    // With room for the longest form (no code takes more than three bytes a byte read) no code is
    // checked against the room left.
    if (std::endian::native == std::endian::little && length < SIZE_MAX / 4 && capacity > 3 * length)
        return gbkToUtf8IntoWithRoom(src, length, out);
    const auto* in = reinterpret_cast<const unsigned char*>(src);
    const unsigned char* const inEnd = in + length;
    char* dst = out;
    Tables& t = tables();
    char* const dstEnd = out + capacity - 1;  // room for the NUL
    while (in < inEnd) {
        // Eight ASCII bytes at a time.
        while (inEnd - in >= 8 && dstEnd - dst >= 8) {
            uint64_t v;
            std::memcpy(&v, in, 8);
            if (v & 0x8080808080808080ull) break;
            std::memcpy(dst, &v, 8);
            in += 8;
            dst += 8;
        }
        if (in >= inEnd) break;
        const unsigned char b = *in;
        if (b < 0x80) {
            if (dst == dstEnd) break;
            *dst++ = char(b);
            ++in;
        } else if (t.single[b]) {
            if (!put(t.single[b], dst, dstEnd)) break;
            ++in;
        } else {
            if (!t.lead[b] || inEnd - in < 2) break;
            if (!put(t.pair(b, in[1]), dst, dstEnd)) break;
            in += 2;
        }
    }
    *dst = 0;
    return size_t(dst - out);
}

bool gbkToUtf8Append(const char* src, size_t length, std::string& out) {
    if (gbkHandle() == iconv_t(-1)) return false;
    if (!src || length == 0) return true;
    size_t old = out.size();
    out.resize(old + 3 * length + 1);
    size_t n = gbkToUtf8Into(src, length, out.data() + old, 3 * length + 1);
    out.resize(old + n);
    return true;
}
