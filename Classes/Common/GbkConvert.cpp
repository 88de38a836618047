#include "Common/GbkConvert.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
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

struct Tables {
    Code single[256] = {};  // a byte that is a code by itself
    bool lead[256] = {};    // a byte that some trail completes
    // A lead byte's 256 trails, asked on first use. Texts may be converted on several threads at
    // once: a row is made (and iconv, whose handle is shared, asked) under the lock, and published
    // whole.
    std::atomic<const Code*> trails[256] = {};
    std::unique_ptr<Code[]> rows[256];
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

    const Code* trailsOf(unsigned char b) {
        if (const Code* row = trails[b].load(std::memory_order_acquire)) return row;
        std::lock_guard<std::mutex> lock(making);
        if (!rows[b]) {
            std::unique_ptr<Code[]> row(new Code[256]);
            for (int t = 0; t < 256; ++t) {
                const char pair[2] = {char(b), char(t)};
                row[size_t(t)] = askIconv(pair, 2);
            }
            rows[b] = std::move(row);
            trails[b].store(rows[b].get(), std::memory_order_release);
        }
        return rows[b].get();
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

}  // namespace

size_t gbkToUtf8Into(const char* src, size_t length, char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    if (!src || length == 0 || gbkHandle() == iconv_t(-1)) return 0;
    Tables& t = tables();
    const auto* in = reinterpret_cast<const unsigned char*>(src);
    const unsigned char* const inEnd = in + length;
    char* dst = out;
    if (std::endian::native == std::endian::little && length < SIZE_MAX / 4 && capacity > 3 * length) {
        // Room for the longest form (no code takes more than three bytes a byte read), so no code
        // is checked against the room left: after i bytes read at most 3 * i are written, and a
        // code's four-byte store (its bytes and one that the next code or the NUL overwrites)
        // ends by 3 * length + 1.
        while (in < inEnd) {
            const unsigned char b = *in;
            if (b < 0x80) {
                if (inEnd - in >= 8) {
                    // The ASCII bytes of the next eight at once (at least this one); the store
                    // stays in the room: with eight bytes left to read, 3 * 8 + 1 are left.
                    uint64_t v;
                    std::memcpy(&v, in, 8);
                    const uint64_t high = v & 0x8080808080808080ull;
                    const unsigned ascii = high ? unsigned(__builtin_ctzll(high)) / 8 : 8u;
                    std::memcpy(dst, &v, 8);
                    in += ascii;
                    dst += ascii;
                    continue;
                }
                *dst++ = char(b);
                ++in;
                continue;
            }
            Code code;
            if (const Code* row = t.trails[b].load(std::memory_order_acquire); row && inEnd - in >= 2) {
                // A lead byte whose trails are kept already: one look.
                code = row[in[1]];
                if (!code) break;
                in += 2;
            } else if ((code = t.single[b]) != 0) {
                ++in;
            } else {
                if (!t.lead[b] || inEnd - in < 2) break;
                code = t.trailsOf(b)[in[1]];
                if (!code) break;
                in += 2;
            }
            std::memcpy(dst, &code, 4);
            dst += lengthOf(code);
        }
        *dst = 0;
        return size_t(dst - out);
    }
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
            if (!put(t.trailsOf(b)[in[1]], dst, dstEnd)) break;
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
