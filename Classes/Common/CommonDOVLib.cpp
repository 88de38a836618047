#include "Common/CommonDOVLib.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Blowfish.h"
#include "Common/ProgramConstants.h"
#include "Common/RandMisc.h"

namespace {

inline uint32_t load32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void store32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline unsigned load16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

inline void store16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// True when the `width` bytes at `at` lie inside a buffer of `length` bytes.
inline bool fits(unsigned length, unsigned at, unsigned width) { return at <= length && length - at >= width; }

inline uint32_t rotr32(uint32_t v, unsigned s) {
    s &= 31;
    return s ? (v >> s) | (v << (32 - s)) : v;
}

inline uint32_t rotl32(uint32_t v, unsigned s) {
    s &= 31;
    return s ? (v << s) | (v >> (32 - s)) : v;
}

const char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Filler bytes of the pile-up scrambler: four bytes from every 32-bit draw. Decoding never reads
// filler, so only its being random matters.
class FillerBytes {
public:
    explicit FillerBytes(RandMisc& gen) : gen_(gen) {}
    unsigned char next() {
        if (left_ == 0) {
            bits_ = gen_.Rand(1);
            left_ = 4;
        }
        unsigned char b = static_cast<unsigned char>(bits_);
        bits_ >>= 8;
        --left_;
        return b;
    }

private:
    RandMisc& gen_;
    uint32_t bits_ = 0;
    int left_ = 0;
};

void pileUpKeyBytes(unsigned key, unsigned char& k1, unsigned char& k2) {
    if (key == 0) key = program_constants::kPileUpDefaultKey;
    k1 = static_cast<unsigned char>(key >> 4);
    k2 = static_cast<unsigned char>(key >> 12);
}

void pileUpKeyXor(unsigned char* b, unsigned long n, unsigned char k1, unsigned char k2) {
    unsigned long j = 0;
    for (; j + 1 < n; j += 2) {
        b[j] ^= k1;
        b[j + 1] ^= k2;
    }
    if (j < n) b[j] ^= k1;
}

// Eight bytes as one word, the byte at p lowest.
inline uint64_t load64le(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The high bit of every byte where a and b agree (exact for every byte: nothing carries across).
inline uint64_t equalBytes(uint64_t a, uint64_t b) {
    const uint64_t x = a ^ b;
    const uint64_t nonZero = (((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
    return nonZero ^ 0x8080808080808080ull;
}

// Whether one of the 16 places from p on starts four equal bytes (p[k] == p[k + 1] == p[k + 2] ==
// p[k + 3]); reads p[0..18].
inline bool threeEqualPairs16(const unsigned char* p) {
    typedef unsigned char Bytes16 __attribute__((vector_size(16)));
    Bytes16 a, b, c, d;
    std::memcpy(&a, p, 16);
    std::memcpy(&b, p + 1, 16);
    std::memcpy(&c, p + 2, 16);
    std::memcpy(&d, p + 3, 16);
    const auto all = (a == b) & (b == c) & (c == d);
    uint64_t halves[2];
    std::memcpy(halves, &all, 16);
    return (halves[0] | halves[1]) != 0;
}

#if defined(__SSE2__)
// Bit k set where place k from p on starts four equal bytes (p[k] == p[k + 1] == p[k + 2] ==
// p[k + 3]), for the 16 places from p on; reads p[0..18].
inline uint32_t fourEqualMask16(const unsigned char* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
    const __m128i all = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)), _mm_cmpeq_epi8(c, d));
    return uint32_t(_mm_movemask_epi8(all));
}
#endif

// b[j] ^= b[j - 1] from the last byte down to the second, then the key bytes over all (k1 on the
// even places, k2 on the odd ones), in one pass. Every byte takes the old value of the one before
// it, so the pass runs from the end down, 32 bytes at a time: the bytes below a block are still
// the old ones when it is done, and no block waits for the one before.
void xorWithPrevious(unsigned char* b, unsigned long n, unsigned char k1 = 0, unsigned char k2 = 0) {
    if (n == 0) return;
    typedef unsigned char Bytes32 __attribute__((vector_size(32)));
    Bytes32 evenFirst, oddFirst;  // the key bytes of a block that starts on an even (odd) place
    for (int k = 0; k < 32; ++k) {
        evenFirst[k] = k % 2 == 0 ? k1 : k2;
        oddFirst[k] = k % 2 == 0 ? k2 : k1;
    }
    unsigned long j = n;  // bytes from j on are done
    while (j >= 33) {
        const unsigned long s = j - 32;
        Bytes32 v, before;
        std::memcpy(&v, b + s, 32);
        std::memcpy(&before, b + s - 1, 32);
        v ^= before ^ ((s & 1) ? oddFirst : evenFirst);
        std::memcpy(b + s, &v, 32);
        j = s;
    }
    for (unsigned long i = j - 1; i >= 1; --i)
        b[i] = static_cast<unsigned char>(b[i] ^ b[i - 1] ^ (i % 2 == 0 ? k1 : k2));
    b[0] ^= k1;
}

void pileUpExchanges(unsigned char* b, unsigned long n, unsigned long key, unsigned long limit) {
    unsigned long d = CommonDOVLib::ExtraPileUpAutoFitScale(n, limit);
    unsigned long m = n / (d + 1);
    if (limit < m) m = limit;
    if (m == 0) return;
    unsigned char o[4];
    for (int k = 0; k < 4; ++k) o[k] = static_cast<unsigned char>(key >> (8 * k));
    CommonDOVLib::ExtraPileUpSetMask(o, d);
    for (unsigned long i = 0; i < m; ++i) {
        unsigned long t = m + i * d + o[i % 4];
        unsigned char x = b[i];
        b[i] = b[t];
        b[t] = x;
    }
}

}  // namespace

CommonDOVLib::CommonDOVLib() = default;

CommonDOVLib::~CommonDOVLib() { delete randomGenerator; }

RandMisc* CommonDOVLib::generator() {
    if (randomGenerator == nullptr) randomGenerator = new RandMisc();
    return randomGenerator;
}

// ---- readers ----

unsigned CommonDOVLib::read_long_r(const unsigned char* p) { return load32(p); }
unsigned CommonDOVLib::read_3byte_r(const unsigned char* p) {
    return unsigned(p[0]) | (unsigned(p[1]) << 8) | (unsigned(p[2]) << 16);
}
unsigned CommonDOVLib::read_word_r(const unsigned char* p) { return load16(p); }
unsigned CommonDOVLib::read_long_r(const char* p) { return read_long_r(reinterpret_cast<const unsigned char*>(p)); }
unsigned CommonDOVLib::read_3byte_r(const char* p) { return read_3byte_r(reinterpret_cast<const unsigned char*>(p)); }
unsigned CommonDOVLib::read_word_r(const char* p) { return read_word_r(reinterpret_cast<const unsigned char*>(p)); }

// ---- check values ----

unsigned CommonDOVLib::CalcCRCOneSign(const unsigned char* data, unsigned length, unsigned from) {
    unsigned char s = program_constants::kOneSignStart;
    if (data != nullptr)
        for (unsigned i = from; i < length; ++i) s = static_cast<unsigned char>(s + data[i]);
    return length + (s ^ program_constants::kOneSignMask);
}

void CommonDOVLib::SetCRCOneSign(unsigned char* data, unsigned length, unsigned from, unsigned at) {
    if (data == nullptr || !fits(length, at, 1)) return;
    data[at] = static_cast<unsigned char>(CalcCRCOneSign(data, length, from));
}

bool CommonDOVLib::CheckCRCOneSign(const unsigned char* data, unsigned length, unsigned from, unsigned at) {
    if (data == nullptr || !fits(length, at, 1)) return false;
    return data[at] == static_cast<unsigned char>(CalcCRCOneSign(data, length, from));
}

unsigned CommonDOVLib::CalcCRCFull(const unsigned char* data, unsigned length, unsigned from) {
    uint32_t s = program_constants::kFullCheckStart;
    if (data != nullptr) {
        unsigned long long i = from;
        // Whole words while more than four bytes remain, so one to four bytes are left as tail.
        while (i + 4 < length) {
            s += load32(data + i);
            i += 4;
        }
        for (; i < length; ++i) s += uint32_t(data[i]) << 16;
    }
    return (s + length) ^ program_constants::kFullCheckMask;
}

void CommonDOVLib::SetCRCFull(unsigned char* data, unsigned length, unsigned from, unsigned at) {
    if (data == nullptr || !fits(length, at, 4)) return;
    store32(data + at, CalcCRCFull(data, length, from));
}

bool CommonDOVLib::CheckCRCFull(const unsigned char* data, unsigned length, unsigned from, unsigned at) {
    if (data == nullptr || !fits(length, at, 4)) return false;
    return load32(data + at) == CalcCRCFull(data, length, from);
}

// ---- word scrambler ----

void CommonDOVLib::StringConvertEncrypt(char* text, unsigned char length, char shift) {
    if (text == nullptr) return;
    unsigned s = static_cast<unsigned>(static_cast<int>(shift) & 31);
    auto* p = reinterpret_cast<unsigned char*>(text);
    for (unsigned k = 0; k + 4 <= length; k += 4)
        store32(p + k, rotr32(load32(p + k), s) ^ program_constants::kStringConvertMask);
}

void CommonDOVLib::StringConvertDecrypt(char* text, unsigned char length, char shift) {
    if (text == nullptr) return;
    unsigned s = static_cast<unsigned>(static_cast<int>(shift) & 31);
    auto* p = reinterpret_cast<unsigned char*>(text);
    for (unsigned k = 0; k + 4 <= length; k += 4)
        store32(p + k, rotl32(load32(p + k) ^ program_constants::kStringConvertMask, s));
}

// ---- digest text and hexadecimal ----

const char* CommonDOVLib::MD5StringInstead(const unsigned char digest[16]) {
    unsigned char t[16];
    unsigned char rest = 0;
    for (int k = 1; k < 16; ++k) rest ^= digest[k];
    t[0] = rest;
    unsigned char run = digest[0];
    for (int k = 1; k < 16; ++k) {
        run ^= digest[k];
        t[k] = run;
    }
    BinaryToString(t, digestText, 16);
    digestText[32] = '\0';
    return digestText;
}

void CommonDOVLib::FastCopyToWC(void* to, void* from, unsigned long count) {
    if (to == nullptr || from == nullptr || count == 0) return;
    std::memmove(to, from, count);
}

bool CommonDOVLib::StringToBinary(const char* hex, unsigned char* bytes, int count) {
    if (count <= 0) return true;
    if (hex == nullptr || bytes == nullptr) return false;
    bool ok = true;
    int i = 0;
    for (; i < count; ++i) {
        // Stop at the text's end, so a short text is never read past.
        if (hex[2 * i] == '\0' || hex[2 * i + 1] == '\0') break;
        int hi = hexValue(hex[2 * i]);
        int lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            ok = false;
            bytes[i] = 0;
        } else {
            bytes[i] = static_cast<unsigned char>((hi << 4) | lo);
        }
    }
    if (i < count) {
        std::memset(bytes + i, 0, static_cast<size_t>(count - i));
        ok = false;
    }
    return ok;
}

void CommonDOVLib::BinaryToString(const unsigned char* bytes, char* hex, int count) {
    if (bytes == nullptr || hex == nullptr) return;
    for (int i = 0; i < count; ++i) {
        hex[2 * i] = kHexDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
}

// ---- random ----

uint32_t CommonDOVLib::Rand(unsigned n) { return generator()->Rand(n); }

void CommonDOVLib::InitRand(unsigned seed) { generator()->InitRand(seed); }

unsigned CommonDOVLib::RandEx(unsigned pattern, unsigned char* out, unsigned char maxCount) {
    unsigned char bytes[16];
    unsigned count = 0;
    for (int k = 0; k < 4; ++k) {
        unsigned b = (pattern >> (8 * k)) & 0xFF;
        uint32_t r = Rand((b % 16) + 1);
        unsigned select = b >> 4;
        if (select == 0) select = 15;
        for (int bit = 0; bit < 4; ++bit)
            if (select & (1u << bit)) bytes[count++] = static_cast<unsigned char>(r >> (8 * bit));
    }
    if (out == nullptr) return 0;
    unsigned copied = count < maxCount ? count : maxCount;
    std::memcpy(out, bytes, copied);
    return copied;
}

// ---- pile-up scrambler ----

void CommonDOVLib::ExtraPileUpEncrypt(unsigned length, char* data, unsigned key) {
    const unsigned long n = length;
    if (n < 2 || data == nullptr) return;
    unsigned char k1, k2;
    pileUpKeyBytes(key, k1, k2);
    auto* b = reinterpret_cast<unsigned char*>(data);

    if (n <= 3) {
        store16(b, 0);
    } else {
        FillerBytes filler(*generator());
        unsigned long prev = 0;   // the link to write next: chainHead, then each header
        unsigned long start = 0;  // header of the open run
        unsigned c = 0;           // consecutive equal neighbours
        bool closed = false;      // run marking stopped by a distance that does not fit
        for (unsigned long i = 0; i + 3 < n; ++i) {
            if (c == 0) {
                // Outside a run nothing is written until three neighbour pairs in a row are
                // equal (at the place where that starts the count is 0 again), so pass eight places
                // at a time up to such a place; the bytes ahead are still the data's. Byte k of
                // the words starting at i + 2 + d stands for the pair at i + k + d.
#if defined(__SSE2__)
                // Thirty-two places at a time, straight to the first that starts four equal bytes.
                bool atRun = false;
                while (i + 37 <= n) {
                    const uint32_t m = fourEqualMask16(b + i + 2) | (fourEqualMask16(b + i + 18) << 16);
                    if (m) {
                        i += unsigned(__builtin_ctz(m));
                        atRun = true;
                        break;
                    }
                    i += 32;
                }
                if (!atRun)
#endif
                {
                    // Sixteen places at a time while none of them starts four equal bytes.
                    while (i + 21 <= n && !threeEqualPairs16(b + i + 2)) i += 16;
                    while (i + 13 <= n) {
                        const uint64_t w2 = load64le(b + i + 2), w3 = load64le(b + i + 3);
                        const uint64_t w4 = load64le(b + i + 4), w5 = load64le(b + i + 5);
                        const uint64_t three = equalBytes(w2, w3) & equalBytes(w3, w4) & equalBytes(w4, w5);
                        if (three) {
                            i += unsigned(__builtin_ctzll(three)) / 8;
                            break;
                        }
                        i += 8;
                    }
                }
                if (i + 3 >= n) break;
            }
            if (b[i + 2] == b[i + 3] && c <= 253) {
                if (c == 2) {
                    unsigned long dist = i - prev;
                    if (dist >= 65536) {
                        closed = true;
                        break;
                    }
                    store16(b + prev, static_cast<unsigned>(dist));
                    prev = start = i;
                } else if (c >= 4) {
                    b[i + 2] = filler.next();
                }
                ++c;
            } else {
                if (c >= 3) {
                    b[start + 2] = static_cast<unsigned char>(c + 1);
                    if (c > 3) b[i + 2] = filler.next();
                }
                c = 0;
            }
        }
        if (!closed && c >= 3) {
            b[start + 2] = static_cast<unsigned char>(c + 1);
            if (c > 3) b[n - 1] = filler.next();
        }
        store16(b + prev, 0);  // the last header's link, or chainHead when there is no run
    }

    xorWithPrevious(b, n, k1, k2);
}

void CommonDOVLib::ExtraPileUpDecrypt(unsigned length, char* data, unsigned key) {
    const unsigned long n = length;
    if (n < 2 || data == nullptr) return;
    unsigned char k1, k2;
    pileUpKeyBytes(key, k1, k2);
    auto* b = reinterpret_cast<unsigned char*>(data);
    pileUpKeyXor(b, n, k1, k2);
    for (unsigned long j = 1; j < n; ++j) b[j] ^= b[j - 1];

    unsigned long p = 0;
    unsigned link = load16(b);
    while (link != 0) {
        p += link;
        if (p + 4 > n) break;
        unsigned runLength = b[p + 2];
        if (p + runLength > n) break;
        link = load16(b + p);
        std::memset(b + p, b[p + 3], runLength);
    }
}

unsigned long CommonDOVLib::ExtraPileUpAutoFitScale(unsigned long length, unsigned long limit) {
    // length >= k * limit, written so that it cannot overflow.
    if (length / 257 >= limit) return 256;
    if (length / 129 >= limit) return 128;
    if (length / 65 >= limit) return 64;
    return 32;
}

void CommonDOVLib::ExtraPileUpSetMask(unsigned char offsets[4], unsigned long stride) {
    int shift = stride == 32 ? 3 : stride == 64 ? 2 : stride == 128 ? 1 : 0;
    for (int k = 0; k < 4; ++k) offsets[k] = static_cast<unsigned char>(offsets[k] >> shift);
}

void CommonDOVLib::ExtraPileUpExEncrypt(unsigned long length, char* data, unsigned long key, unsigned long limit) {
    if (data == nullptr || length > 0xFFFFFFFFul) return;
    ExtraPileUpEncrypt(static_cast<unsigned>(length), data, static_cast<unsigned>(key));
    pileUpExchanges(reinterpret_cast<unsigned char*>(data), length, key, limit);
}

void CommonDOVLib::ExtraPileUpExDecrypt(unsigned long length, char* data, unsigned long key, unsigned long limit) {
    if (data == nullptr || length > 0xFFFFFFFFul) return;
    pileUpExchanges(reinterpret_cast<unsigned char*>(data), length, key, limit);
    ExtraPileUpDecrypt(static_cast<unsigned>(length), data, static_cast<unsigned>(key));
}

// ---- XOR chain behind a random byte ----

void CommonDOVLib::ExtraXORRndEncrypt(unsigned char* data, unsigned long length) {
    if (data == nullptr || length == 0) return;
    RandMisc* gen = generator();
    gen->InitRand(0);
    uint32_t r = gen->Rand(1);
    data[0] = static_cast<unsigned char>(r % 254 + 1);
    for (unsigned long j = 1; j < length; ++j) data[j] ^= data[j - 1];
}

void CommonDOVLib::ExtraXORRndDecrypt(unsigned char* data, unsigned long length) {
    if (data == nullptr || length == 0) return;
    xorWithPrevious(data, length);
}

// ---- cache-file scramblers ----

namespace {

void md5XorBlocks(unsigned char* b, unsigned long n, const unsigned char key[16], unsigned long g) {
    if (g == 0 || g >= n) return;  // g >= n: the first block would start past the data
    unsigned long step = (g <= (n - 1) / 15) ? (n - 3 * g) / g : 12;
    unsigned long q = 3 * g;
    for (unsigned long k = 0; k < g && q + 11 < n; ++k, q += step)
        for (int j = 0; j < 12; ++j) b[q + j] ^= key[4 + j];
}

unsigned long md5XorBlowfishSpan(unsigned long n, bool whole) { return (n > 51200 && !whole) ? 51200 : n; }

}  // namespace

void CommonDOVLib::MD5XORBigEncrypt(unsigned char* data, unsigned long length, unsigned char key[16],
                                    unsigned long groups, bool whole) {
    if (data == nullptr || key == nullptr) return;
    const unsigned long n = length;
    unsigned long p = 0;
    for (unsigned long i = 0; i < groups; ++i) {
        p += key[i % 16];
        if (p + 5 >= n) break;
        p += 3;
        unsigned char* a = data + 3 * i;
        unsigned char* c = data + p;
        for (int k = 0; k < 3; ++k) {
            unsigned char t = a[k];
            a[k] = static_cast<unsigned char>(c[k] ^ key[(i + 1 + k) % 16]);
            c[k] = t;
        }
    }
    md5XorBlocks(data, n, key, groups);
    BLOWFISH_CTX ctx;
    Blowfish_Init(&ctx, key, 16);
    BF_EncryptBlocks(&ctx, data, md5XorBlowfishSpan(n, whole));
}

void CommonDOVLib::MD5XORBigDecrypt(unsigned char* data, unsigned long length, unsigned char key[16],
                                    unsigned long groups, bool whole) {
    if (data == nullptr || key == nullptr) return;
    const unsigned long n = length;
    BLOWFISH_CTX ctx;
    Blowfish_Init(&ctx, key, 16);
    BF_DecryptBlocks(&ctx, data, md5XorBlowfishSpan(n, whole));
    md5XorBlocks(data, n, key, groups);

    // Find the last exchange made, then undo them from the last to the first.
    unsigned long p = 0, made = 0;
    for (unsigned long i = 0; i < groups; ++i) {
        unsigned long np = p + key[i % 16];
        if (np + 5 >= n) break;
        p = np + 3;
        made = i + 1;
    }
    for (unsigned long i = made; i-- > 0;) {
        unsigned char* a = data + 3 * i;
        unsigned char* c = data + p;
        for (int k = 0; k < 3; ++k) {
            unsigned char t = static_cast<unsigned char>(a[k] ^ key[(i + 1 + k) % 16]);
            a[k] = c[k];
            c[k] = t;
        }
        p -= 3 + key[i % 16];
    }
}

void CommonDOVLib::ExtraInterCrossXORCrypt1024(unsigned char* data, unsigned long fileOffset, unsigned long length,
                                               const unsigned char key[16], unsigned long interval) {
    if (data == nullptr || key == nullptr || interval == 0) return;
    unsigned long rem = fileOffset % interval;
    unsigned long k = rem == 0 ? 0 : interval - rem;
    unsigned long slot = (fileOffset + k) / interval;
    for (; k < length; k += interval, ++slot) {
        data[k] ^= key[slot % 16];
        if (length - k <= interval) break;  // the next step would pass the end (and may overflow)
    }
}
