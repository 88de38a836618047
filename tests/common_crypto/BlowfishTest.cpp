/*
 * Checks the Blowfish code at two levels: the context calls that work on a pair of 32-bit halves,
 * and the string calls that take key and buffer and work in place. Fixed vectors tie both levels
 * to known results, and OpenSSL serves as the reference for random keys. The remaining tests pin
 * the edge cases: lengths that are no multiple of 8, an empty key and the byte order swap.
 */
#include "Common/Blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "OpenSslReference.h"

namespace {

std::vector<unsigned char> bytesOf(uint64_t v) {
    std::vector<unsigned char> b(8);
    // Most significant byte first: i = 0 shifts by 56 and i = 7 by 0, so 0x0123456789ABCDEF starts
    // with 0x01.
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
    return b;
}

}  // namespace

TEST(Blowfish, PublishedVectors) {
    struct Vector {
        uint64_t key, plain, cipher;
    };
    const Vector vectors[] = {
        {0x0000000000000000ull, 0x0000000000000000ull, 0x4EF997456198DD78ull},
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x51866FD5B85ECB8Aull},
        {0x3000000000000000ull, 0x1000000000000001ull, 0x7D856F9A613063F2ull},
        {0x1111111111111111ull, 0x1111111111111111ull, 0x2466DD878B963C9Dull},
        {0x0123456789ABCDEFull, 0x1111111111111111ull, 0x61F9C3802281B096ull},
        {0x1111111111111111ull, 0x0123456789ABCDEFull, 0x7D0CC630AFDA1EC7ull},
        {0xFEDCBA9876543210ull, 0x0123456789ABCDEFull, 0x0ACEAB0FC6A0A28Dull},
        {0x7CA110454A1A6E57ull, 0x01A1D6D039776742ull, 0x59C68245EB05282Bull},
    };
    for (const Vector& v : vectors) {
        std::vector<unsigned char> key = bytesOf(v.key);
        BLOWFISH_CTX ctx;
        Blowfish_Init(&ctx, key.data(), 8);
        // The high word of the block is the left half, and the result is joined in the same order
        // below.
        uint32_t l = static_cast<uint32_t>(v.plain >> 32), r = static_cast<uint32_t>(v.plain);
        Blowfish_Encrypt(&ctx, &l, &r);
        EXPECT_EQ((uint64_t(l) << 32) | r, v.cipher) << std::hex << v.key;
        Blowfish_Decrypt(&ctx, &l, &r);
        EXPECT_EQ((uint64_t(l) << 32) | r, v.plain);

        // The string form must read the block bytes in big-endian order to reach the same
        // ciphertext as the two halves above.
        std::vector<unsigned char> block = bytesOf(v.plain);
        BF_En_Str(block.data(), 8, key.data(), 8);
        EXPECT_EQ(block, bytesOf(v.cipher));
    }
}

TEST(Blowfish, RandomKeysAndBlocksMatchOpenSsl) {
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        // Gives 1 to 56 bytes, up to Blowfish's longest key of 448 bits.
        int keyLength = 1 + static_cast<int>(rng() % 56);
        std::vector<unsigned char> key(keyLength);
        for (auto& b : key) b = static_cast<unsigned char>(rng());
        std::vector<unsigned char> data(64);
        for (auto& b : data) b = static_cast<unsigned char>(rng());

        std::vector<unsigned char> ours = data;
        BF_En_Str(ours.data(), static_cast<int>(ours.size()), key.data(), keyLength);

        BF_KEY ref;
        BF_set_key(&ref, keyLength, key.data());
        std::vector<unsigned char> theirs = data;
        // BF_ecb_encrypt handles one 8-byte block per call, so a match means that BF_En_Str treats
        // each block on its own, without chaining.
        for (size_t off = 0; off < theirs.size(); off += 8)
            BF_ecb_encrypt(theirs.data() + off, theirs.data() + off, &ref, BF_ENCRYPT);
        EXPECT_EQ(ours, theirs) << "key length " << keyLength;

        BF_De_Str(ours.data(), static_cast<int>(ours.size()), key.data(), keyLength);
        EXPECT_EQ(ours, data);
    }
}

TEST(Blowfish, StringFormsWorkOnWholeBlocksOnly) {
    unsigned char key[16];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(i * 17 + 3);
    unsigned char data[20], original[20];
    for (int i = 0; i < 20; ++i) original[i] = data[i] = static_cast<unsigned char>(i);

    BF_En_Str(data, 16, key, 16);
    EXPECT_NE(std::memcmp(data, original, 8), 0);
    EXPECT_NE(std::memcmp(data + 8, original + 8, 8), 0);
    EXPECT_EQ(std::memcmp(data + 16, original + 16, 4), 0);
    BF_De_Str(data, 16, key, 16);
    EXPECT_EQ(std::memcmp(data, original, 20), 0);

    // Relies on the decryption above having put data back to original; 12 / 8 leaves one whole
    // block.
    BF_En_Str(data, 12, key, 16);  // one block; the last four bytes stay
    EXPECT_NE(std::memcmp(data, original, 8), 0);
    EXPECT_EQ(std::memcmp(data + 8, original + 8, 12), 0);
    BF_De_Str(data, 12, key, 16);
    EXPECT_EQ(std::memcmp(data, original, 20), 0);

    BF_En_Str(data, 7, key, 16);  // shorter than a block: nothing
    EXPECT_EQ(std::memcmp(data, original, 20), 0);
}

TEST(Blowfish, EmptyKeyIsTheStartTableSchedule) {
    unsigned char data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char copy[16];
    std::memcpy(copy, data, 16);
    // With length 0 the pointer must not matter: a real one-byte array and a null pointer have to
    // give the same ciphertext.
    unsigned char zeros[1] = {0};
    BF_En_Str(data, 16, zeros, 0);
    BF_En_Str(copy, 16, nullptr, 0);
    EXPECT_EQ(std::memcmp(data, copy, 16), 0);
    BF_De_Str(data, 16, zeros, 0);
    const unsigned char original[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(std::memcmp(data, original, 16), 0);
}

TEST(Blowfish, SwapLongOrderReversesEachHalf) {
    unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The halves keep their places; only the bytes inside each group of four turn round.
    BF_SwapLongOrder(b);
    const unsigned char expected[8] = {4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(std::memcmp(b, expected, 8), 0);
}
