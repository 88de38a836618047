/*
 * Checks CMD5_Manager against known MD5 vectors and against OpenSSL, feeding it text in random
 * pieces and, for random data, also in one call. A digest needs a fixed order: init with a seed,
 * zero or more updates, final, then reading 16 bytes. Seed 0 must give standard MD5. Digests are
 * compared as lowercase hex, so a mismatch prints readably.
 */
#include "Common/MD5Manager.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "OpenSslReference.h"

namespace {

std::string hex(const unsigned char* d, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// Pieces of 0 to 70 bytes cover empty updates, partly filled 64-byte blocks and updates that cross
// a block boundary. Empty text gets no update at all, just init and final. The generator is passed
// by reference, so repeated calls continue its sequence and cut the text at new places.
std::string digestInPieces(const std::string& text, unsigned seed, std::mt19937& rng) {
    CMD5_Manager md5;
    md5.MD5Init(seed);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t piece = std::uniform_int_distribution<size_t>(0, 70)(rng);
        if (piece > text.size() - pos) piece = text.size() - pos;
        md5.MD5Update(reinterpret_cast<const unsigned char*>(text.data() + pos), static_cast<unsigned>(piece));
        pos += piece;
    }
    md5.MD5Final();
    return hex(md5.GetDigest(), 16);
}

}  // namespace

TEST(MD5, RfcSuiteInPiecesOfAnySize) {
    const std::pair<std::string, std::string> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    std::mt19937 rng(7);
    for (const auto& [text, expected] : suite) {
        for (int round = 0; round < 20; ++round) EXPECT_EQ(digestInPieces(text, 0, rng), expected) << text;
    }
}

TEST(MD5, RandomDataMatchesOpenSsl) {
    std::mt19937 rng(11);
    // MD5 padding adds at least 9 bytes, so 55 is the longest input that fits one 64-byte block
    // (55 + 9 = 64) and 56 needs a second. 119 and 120 sit on the same edge one block later.
    for (size_t len : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4096u, 100003u}) {
        std::string data(len, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        unsigned char ref[16];
        MD5(reinterpret_cast<const unsigned char*>(data.data()), data.size(), ref);
        EXPECT_EQ(digestInPieces(data, 0, rng), hex(ref, 16)) << len;
        unsigned char one[16];
        CMD5_Manager::Digest(data.data(), data.size(), 0, one);
        EXPECT_EQ(hex(one, 16), hex(ref, 16)) << len;
    }
}

TEST(MD5, SeedsGiveOtherDigestsAndSeedZeroIsStandardAgain) {
    const std::string text = "game_field/config/stageinfo.slk";
    auto digest = [&](CMD5_Manager& md5, unsigned seed) {
        md5.MD5Init(seed);
        md5.MD5Update(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
        md5.MD5Final();
        return hex(md5.GetDigest(), 16);
    };
    // One object serves all five digests, so init must clear what the previous run left. Repeating
    // seeds 1 and 0 at the end would expose leftover state.
    CMD5_Manager md5;
    std::string standard = digest(md5, 0);
    std::string s1 = digest(md5, 1);
    std::string s2 = digest(md5, 0x3C6EF372u);
    EXPECT_NE(s1, standard);
    EXPECT_NE(s2, standard);
    EXPECT_NE(s1, s2);
    EXPECT_EQ(digest(md5, 1), s1);
    EXPECT_EQ(digest(md5, 0), standard);
}
