/*
 * The byte forms wrap the word cipher: encrypt() packs bytes into words, appends the length, runs
 * encryptWords() and unpacks the result; decrypt() goes the other way and uses the recovered
 * length to cut off the padding. Both word functions work in place, and decryption undoes the
 * rounds and the words within each round in exactly reverse order. All sums wrap at 32 bits, which
 * the cipher relies on.
 */
#include "UI/XXTea.h"

#include <cstring>

namespace {
constexpr uint32_t kDelta = 0x9E3779B9u;

// Both p & 3 and e lie in 0 to 3, so their XOR is a valid key index.
inline uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t* k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void keyWords(const uint8_t key[16], uint32_t out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = uint32_t(key[i * 4]) | uint32_t(key[i * 4 + 1]) << 8 | uint32_t(key[i * 4 + 2]) << 16 |
                 uint32_t(key[i * 4 + 3]) << 24;
}

std::vector<uint32_t> toWords(const uint8_t* data, size_t size) {
    // Rounded up to whole words, the rest zero: 5 bytes take 2 words. The shifts fix the byte
    // order whatever the machine's own.
    std::vector<uint32_t> w((size + 3) / 4, 0u);
    for (size_t i = 0; i < size; ++i) w[i / 4] |= uint32_t(data[i]) << (8 * (i % 4));
    return w;
}

void putWords(const std::vector<uint32_t>& w, size_t bytes, std::vector<uint8_t>& out) {
    out.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(w[i / 4] >> (8 * (i % 4)));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

void XXTea::encryptWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) return;
    // Short data gets more rounds: 6 + 52 / 2 = 32 for two words, 6 from 53 words on. Decryption
    // must use the same formula.
    uint32_t rounds = uint32_t(6 + 52 / n);
    uint32_t sum = 0, z = v[n - 1], y;
    while (rounds-- > 0) {
        sum += kDelta;
        uint32_t e = (sum >> 2) & 3;
        // Declared outside the loop because the last word's step needs the value it ends with, n -
        // 1.
        size_t p;
        for (p = 0; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += mx(sum, y, z, p, e, key);
        }
        y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, key);
    }
}

void XXTea::decryptWords(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) return;
    uint32_t rounds = uint32_t(6 + 52 / n);
    // Starts from the sum that encryption ended with and takes one delta off after each round.
    uint32_t sum = rounds * kDelta, y = v[0], z;
    while (rounds-- > 0) {
        uint32_t e = (sum >> 2) & 3;
        size_t p;
        // Runs down so that each word sees the same neighbours as when it was encrypted; p ends at
        // 0 for the step on v[0].
        for (p = n - 1; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, key);
        }
        z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, key);
        sum -= kDelta;
    }
}

std::vector<uint8_t> XXTea::encrypt(const uint8_t* data, size_t size, const uint8_t key[16]) {
    std::vector<uint32_t> w = toWords(data, size);
    if (w.empty()) w.push_back(0u);  // the cipher needs two words
    // Five bytes become two data words and this one, 12 bytes in all; an empty input gives 8.
    w.push_back(uint32_t(size));
    uint32_t k[4];
    keyWords(key, k);
    encryptWords(w.data(), w.size(), k);
    std::vector<uint8_t> out;
    putWords(w, w.size() * 4, out);
    return out;
}

bool XXTea::decrypt(const uint8_t* data, size_t size, const uint8_t key[16], std::vector<uint8_t>& out) {
    if (size < 8 || size % 4 != 0) return false;
    std::vector<uint32_t> w = toWords(data, size);
    uint32_t k[4];
    keyWords(key, k);
    decryptWords(w.data(), w.size(), k);
    uint32_t length = w.back();
    size_t room = (w.size() - 1) * 4;
    // With 8 bytes of room the length must be 5 to 8, since a shorter text would have taken fewer
    // words. One data word allows 0 to 4, because empty data is given a word as well. On failure
    // out is left untouched.
    if (length > room || (room > 4 && length + 3 < room)) return false;
    w.pop_back();
    putWords(w, length, out);
    return true;
}

// A bad digit past the first pair leaves the key partly written, so use it only when this returns
// true.
bool XXTea::keyFromHex(const std::string& hex, uint8_t key[16]) {
    if (hex.size() != 32) return false;
    for (size_t i = 0; i < 16; ++i) {
        int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        key[i] = uint8_t(hi << 4 | lo);
    }
    return true;
}
