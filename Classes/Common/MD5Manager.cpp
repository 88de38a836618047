/*
 * Digests a byte stream in 64-byte blocks, keeping the running state, the bit count and an
 * unfinished block in one heap context. MD5Update completes a waiting block first, digests whole
 * blocks straight from the caller's memory and keeps the tail for the next call. MD5Final sends
 * the padding and the length through that same path, then writes the state out as bytes. Both
 * block entry points share one transform template and differ only in how they fetch a word.
 */
#include "Common/MD5Manager.h"

#include <cstring>

#include "Common/ProgramConstants.h"

namespace {

// c must lie in 1 to 31, since a shift by 32 is undefined; the steps below pass 4 to 23.
inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 78 56 34 12
// gives 0x12345678.
inline uint32_t loadLE(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void storeLE(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Takes each bit from y where x has a 1 and from z elsewhere, without needing a NOT.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The same choice with z as the selector between x and y.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to three complete statements, so its uses carry no semicolon. Only a changes; callers
// rotate the argument order instead of moving the four values around.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t); \
    (a) = rotl((a), (s));                \
    (a) += (b);

// Word is a callable that gives message word 0 to 15, so bytes and ready-made words share this
// body.
template <typename Word>
inline void transform(uint32_t state[4], Word X) {
    // The rounds work on copies because the old state is still needed at the end, where it is
    // added to the result.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // Step i of the four rounds reads word i, 5i+1, 3i+5 and 7i, each modulo 16, so every round
    // uses each word once.
    MD5_STEP(MD5_F, a, b, c, d, X(0), 0xd76aa478, 7)
    MD5_STEP(MD5_F, d, a, b, c, X(1), 0xe8c7b756, 12)
    MD5_STEP(MD5_F, c, d, a, b, X(2), 0x242070db, 17)
    MD5_STEP(MD5_F, b, c, d, a, X(3), 0xc1bdceee, 22)
    MD5_STEP(MD5_F, a, b, c, d, X(4), 0xf57c0faf, 7)
    MD5_STEP(MD5_F, d, a, b, c, X(5), 0x4787c62a, 12)
    MD5_STEP(MD5_F, c, d, a, b, X(6), 0xa8304613, 17)
    MD5_STEP(MD5_F, b, c, d, a, X(7), 0xfd469501, 22)
    MD5_STEP(MD5_F, a, b, c, d, X(8), 0x698098d8, 7)
    MD5_STEP(MD5_F, d, a, b, c, X(9), 0x8b44f7af, 12)
    MD5_STEP(MD5_F, c, d, a, b, X(10), 0xffff5bb1, 17)
    MD5_STEP(MD5_F, b, c, d, a, X(11), 0x895cd7be, 22)
    MD5_STEP(MD5_F, a, b, c, d, X(12), 0x6b901122, 7)
    MD5_STEP(MD5_F, d, a, b, c, X(13), 0xfd987193, 12)
    MD5_STEP(MD5_F, c, d, a, b, X(14), 0xa679438e, 17)
    MD5_STEP(MD5_F, b, c, d, a, X(15), 0x49b40821, 22)

    MD5_STEP(MD5_G, a, b, c, d, X(1), 0xf61e2562, 5)
    MD5_STEP(MD5_G, d, a, b, c, X(6), 0xc040b340, 9)
    MD5_STEP(MD5_G, c, d, a, b, X(11), 0x265e5a51, 14)
    MD5_STEP(MD5_G, b, c, d, a, X(0), 0xe9b6c7aa, 20)
    MD5_STEP(MD5_G, a, b, c, d, X(5), 0xd62f105d, 5)
    MD5_STEP(MD5_G, d, a, b, c, X(10), 0x02441453, 9)
    MD5_STEP(MD5_G, c, d, a, b, X(15), 0xd8a1e681, 14)
    MD5_STEP(MD5_G, b, c, d, a, X(4), 0xe7d3fbc8, 20)
    MD5_STEP(MD5_G, a, b, c, d, X(9), 0x21e1cde6, 5)
    MD5_STEP(MD5_G, d, a, b, c, X(14), 0xc33707d6, 9)
    MD5_STEP(MD5_G, c, d, a, b, X(3), 0xf4d50d87, 14)
    MD5_STEP(MD5_G, b, c, d, a, X(8), 0x455a14ed, 20)
    MD5_STEP(MD5_G, a, b, c, d, X(13), 0xa9e3e905, 5)
    MD5_STEP(MD5_G, d, a, b, c, X(2), 0xfcefa3f8, 9)
    MD5_STEP(MD5_G, c, d, a, b, X(7), 0x676f02d9, 14)
    MD5_STEP(MD5_G, b, c, d, a, X(12), 0x8d2a4c8a, 20)

    MD5_STEP(MD5_H, a, b, c, d, X(5), 0xfffa3942, 4)
    MD5_STEP(MD5_H, d, a, b, c, X(8), 0x8771f681, 11)
    MD5_STEP(MD5_H, c, d, a, b, X(11), 0x6d9d6122, 16)
    MD5_STEP(MD5_H, b, c, d, a, X(14), 0xfde5380c, 23)
    MD5_STEP(MD5_H, a, b, c, d, X(1), 0xa4beea44, 4)
    MD5_STEP(MD5_H, d, a, b, c, X(4), 0x4bdecfa9, 11)
    MD5_STEP(MD5_H, c, d, a, b, X(7), 0xf6bb4b60, 16)
    MD5_STEP(MD5_H, b, c, d, a, X(10), 0xbebfbc70, 23)
    MD5_STEP(MD5_H, a, b, c, d, X(13), 0x289b7ec6, 4)
    MD5_STEP(MD5_H, d, a, b, c, X(0), 0xeaa127fa, 11)
    MD5_STEP(MD5_H, c, d, a, b, X(3), 0xd4ef3085, 16)
    MD5_STEP(MD5_H, b, c, d, a, X(6), 0x04881d05, 23)
    MD5_STEP(MD5_H, a, b, c, d, X(9), 0xd9d4d039, 4)
    MD5_STEP(MD5_H, d, a, b, c, X(12), 0xe6db99e5, 11)
    MD5_STEP(MD5_H, c, d, a, b, X(15), 0x1fa27cf8, 16)
    MD5_STEP(MD5_H, b, c, d, a, X(2), 0xc4ac5665, 23)

    MD5_STEP(MD5_I, a, b, c, d, X(0), 0xf4292244, 6)
    MD5_STEP(MD5_I, d, a, b, c, X(7), 0x432aff97, 10)
    MD5_STEP(MD5_I, c, d, a, b, X(14), 0xab9423a7, 15)
    MD5_STEP(MD5_I, b, c, d, a, X(5), 0xfc93a039, 21)
    MD5_STEP(MD5_I, a, b, c, d, X(12), 0x655b59c3, 6)
    MD5_STEP(MD5_I, d, a, b, c, X(3), 0x8f0ccc92, 10)
    MD5_STEP(MD5_I, c, d, a, b, X(10), 0xffeff47d, 15)
    MD5_STEP(MD5_I, b, c, d, a, X(1), 0x85845dd1, 21)
    MD5_STEP(MD5_I, a, b, c, d, X(8), 0x6fa87e4f, 6)
    MD5_STEP(MD5_I, d, a, b, c, X(15), 0xfe2ce6e0, 10)
    MD5_STEP(MD5_I, c, d, a, b, X(6), 0xa3014314, 15)
    MD5_STEP(MD5_I, b, c, d, a, X(13), 0x4e0811a1, 21)
    MD5_STEP(MD5_I, a, b, c, d, X(4), 0xf7537e82, 6)
    MD5_STEP(MD5_I, d, a, b, c, X(11), 0xbd3af235, 10)
    MD5_STEP(MD5_I, c, d, a, b, X(2), 0x2ad7d2bb, 15)
    MD5_STEP(MD5_I, b, c, d, a, X(9), 0xeb86d391, 21)

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
#undef MD5_STEP

constexpr uint32_t kStandardStart[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

}  // namespace

CMD5_Manager::CMD5_Manager() : mdContext(new MD5_CONTEXT) {
    std::memset(mdPadding, 0, sizeof mdPadding);
    // A single 1 bit followed by zeros. MD5Final takes at most 64 bytes of it, so the array is
    // just long enough.
    mdPadding[0] = 0x80;
    std::memset(mdContext, 0, sizeof *mdContext);
    MD5Init(0);
}

CMD5_Manager::~CMD5_Manager() { delete mdContext; }

void CMD5_Manager::MD5Init(unsigned seed) {
    // A zero count also marks the buffer as empty, so its old bytes need no clearing.
    mdContext->count[0] = mdContext->count[1] = 0;
    for (int i = 0; i < 4; ++i)
        mdContext->state[i] = kStandardStart[i] + uint32_t(seed) * program_constants::kMD5SeedMultipliers[i];
}

void CMD5_Manager::transformBytes(const unsigned char* block) {
    transform(mdContext->state, [block](int i) { return loadLE(block + 4 * i); });
}

// Works on the caller's state alone; the words must already be in host order, and no length is
// counted.
void CMD5_Manager::MD5_Transform(uint32_t state[4], const uint32_t block[16]) {
    transform(state, [block](int i) { return block[i]; });
}

void CMD5_Manager::MD5Update(const unsigned char* data, unsigned length) {
    if (length == 0) return;
    MD5_CONTEXT& c = *mdContext;
    // The count is in bits: after 70 bytes it is 560, and 560 >> 3 is 70, which leaves 6 bytes
    // waiting.
    unsigned used = (c.count[0] >> 3) & 63;
    uint32_t lowBits = uint32_t(length) << 3;
    c.count[0] += lowBits;
    // A sum smaller than what was added has wrapped, so a carry goes to the high word. The three
    // bits that the shift by 3 pushed out of the length follow on the next line.
    if (c.count[0] < lowBits) ++c.count[1];
    c.count[1] += uint32_t(length) >> 29;

    if (used) {
        unsigned room = 64 - used;
        // Strictly less: a piece that exactly fills the buffer is digested now, so a full block
        // never stays waiting.
        if (length < room) {
            std::memcpy(c.buffer + used, data, length);
            return;
        }
        std::memcpy(c.buffer + used, data, room);
        transformBytes(c.buffer);
        data += room;
        length -= room;
    }
    while (length >= 64) {
        transformBytes(data);
        data += 64;
        length -= 64;
    }
    // The buffer is empty by now, so the tail goes to its start.
    if (length) std::memcpy(c.buffer, data, length);
}

void CMD5_Manager::MD5Final() {
    MD5_CONTEXT& c = *mdContext;
    unsigned char bits[8];
    // The length is saved before padding, because MD5Update counts the padding bytes too.
    storeLE(bits, c.count[0]);
    storeLE(bits + 4, c.count[1]);
    unsigned used = (c.count[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes waiting it is 53, one
    // block in all; with 60 waiting it is 60, which makes two.
    unsigned padLen = used < 56 ? 56 - used : 120 - used;
    MD5Update(mdPadding, padLen);
    MD5Update(bits, 8);
    for (int i = 0; i < 4; ++i) storeLE(c.mdDigest + 4 * i, c.state[i]);
}

void CMD5_Manager::Digest(const void* data, size_t length, unsigned seed, unsigned char out[16]) {
    CMD5_Manager md5;
    md5.MD5Init(seed);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // MD5Update takes an unsigned length, which may be narrower than size_t. Pieces of
        // 0x40000000 bytes are whole blocks, so nothing waits in the buffer between them.
        unsigned piece = length > 0x40000000u ? 0x40000000u : static_cast<unsigned>(length);
        md5.MD5Update(p, piece);
        p += piece;
        length -= piece;
    }
    md5.MD5Final();
    // Copied out here because the context is freed when md5 goes out of scope.
    std::memcpy(out, md5.GetDigest(), 16);
}
