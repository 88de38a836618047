/*
 * Checks CommonDOVLib's readers, check values, text conversions, reversible scramblers and random
 * generator, by round trips and by working out expected results from the constants in
 * program_constants. Helpers copy an input to a heap buffer of its exact size, call the library
 * there and hand back the bytes, so the input stays unchanged. For the pile-up coder,
 * pileUpStoredForm peels off the outer scrambling so that tests can read the run headers directly.
 * Its round trips are compared without the first two bytes, since the encoder puts its chain head
 * there.
 */
#include "Common/CommonDOVLib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Common/ProgramConstants.h"
#include "clock/Clock.h"

namespace {

using Bytes = std::vector<unsigned char>;
namespace pc = program_constants;

// Exact-size heap copies, so the sanitizer sees any access past the end.
std::unique_ptr<unsigned char[]> exactCopy(const Bytes& b) {
    // An empty input still gets one byte, so there is a real pointer to pass on; memcpy is skipped
    // because data() of an empty vector may be null.
    auto p = std::make_unique<unsigned char[]>(b.size() ? b.size() : 1);
    if (!b.empty()) std::memcpy(p.get(), b.data(), b.size());
    return p;
}

Bytes fromPtr(const unsigned char* p, size_t n) { return Bytes(p, p + n); }

Bytes pileUpEncrypt(CommonDOVLib& lib, const Bytes& in, unsigned key) {
    auto buf = exactCopy(in);
    lib.ExtraPileUpEncrypt(static_cast<unsigned>(in.size()), reinterpret_cast<char*>(buf.get()), key);
    return fromPtr(buf.get(), in.size());
}

Bytes pileUpDecrypt(CommonDOVLib& lib, const Bytes& in, unsigned key) {
    auto buf = exactCopy(in);
    lib.ExtraPileUpDecrypt(static_cast<unsigned>(in.size()), reinterpret_cast<char*>(buf.get()), key);
    return fromPtr(buf.get(), in.size());
}

// Undoes the key and chain passes only: what the encoder left before them (chain head, run
// headers and filler).
Bytes pileUpStoredForm(const Bytes& scrambled, unsigned key) {
    // Key 0 stands for the default key, so tests may pass the same 0 here as to the encoder.
    if (key == 0) key = pc::kPileUpDefaultKey;
    // Takes bits 4 to 11 and bits 12 to 19: key 0x12345 gives 0x34 for even positions and 0x12 for
    // odd ones. The lowest four bits have no effect here.
    unsigned char k1 = static_cast<unsigned char>(key >> 4), k2 = static_cast<unsigned char>(key >> 12);
    Bytes b = scrambled;
    for (size_t j = 0; j < b.size(); ++j) b[j] ^= (j % 2 == 0) ? k1 : k2;
    // Must run upwards and after the key pass: each byte was XORed with its plain left neighbour,
    // so that neighbour has to be restored first. The bytes a, a^b, b^c turn into a, b, c.
    for (size_t j = 1; j < b.size(); ++j) b[j] ^= b[j - 1];
    return b;
}

// Data from 2 on with a run of `run` equal bytes at `at`, the rest changing at every byte.
Bytes withRun(size_t length, size_t at, size_t run, unsigned char value = 0x55) {
    Bytes b(length);
    // Neighbours differ by 7 modulo 256, so this filling holds no run of its own.
    for (size_t i = 0; i < length; ++i) b[i] = static_cast<unsigned char>(i * 7 + 1);
    for (size_t i = at; i < at + run && i < length; ++i) b[i] = value;
    return b;
}

Bytes tail(const Bytes& b) { return b.size() > 2 ? Bytes(b.begin() + 2, b.end()) : Bytes(); }

}  // namespace

TEST(CommonDOVLib, ReadersAreLittleEndian) {
    CommonDOVLib lib;
    const unsigned char p[4] = {0x01, 0x02, 0x03, 0x84};
    EXPECT_EQ(lib.read_long_r(p), 0x84030201u);
    EXPECT_EQ(lib.read_3byte_r(p), 0x030201u);
    EXPECT_EQ(lib.read_word_r(p), 0x0201u);
    EXPECT_EQ(lib.read_long_r(reinterpret_cast<const char*>(p)), 0x84030201u);
    // 0x84 has its top bit set: taken as a signed char it is negative, and without a cast to
    // unsigned it would spill ones into the higher bits.
    EXPECT_EQ(lib.read_word_r(reinterpret_cast<const char*>(p + 2)), 0x8403u);
}

TEST(CommonDOVLib, FullCheckValueWordsAndTail) {
    CommonDOVLib lib;
    const Bytes four = {1, 2, 3, 4};
    // Exactly four bytes count as tail, each added shifted left by 16, here 10 << 16. With a fifth
    // byte, as below, the first four form a little-endian word instead. The length is added before
    // the mask is applied.
    uint32_t expected4 = pc::kFullCheckStart + ((1u + 2 + 3 + 4) << 16);
    EXPECT_EQ(lib.CalcCRCFull(four.data(), 4, 0), (expected4 + 4) ^ pc::kFullCheckMask);

    const Bytes five = {1, 2, 3, 4, 5};
    uint32_t expected5 = pc::kFullCheckStart + 0x04030201u + (5u << 16);
    EXPECT_EQ(lib.CalcCRCFull(five.data(), 5, 0), (expected5 + 5) ^ pc::kFullCheckMask);

    const Bytes nine = {9, 9, 1, 2, 3, 4, 5, 6, 7};  // from 2: one word, then three tail bytes
    uint32_t expected9 = pc::kFullCheckStart + 0x04030201u + ((5u + 6 + 7) << 16);
    EXPECT_EQ(lib.CalcCRCFull(nine.data(), 9, 2), (expected9 + 9) ^ pc::kFullCheckMask);

    // Empty range and buffers shorter than four bytes: only the length counts, nothing is read.
    EXPECT_EQ(lib.CalcCRCFull(four.data(), 4, 4), (pc::kFullCheckStart + 4) ^ pc::kFullCheckMask);
    for (unsigned len = 0; len < 4; ++len) {
        auto buf = exactCopy(Bytes(four.begin(), four.begin() + len));
        uint32_t s = pc::kFullCheckStart;
        // Bytes of such short buffers still count as tail: length 3 adds (1 + 2 + 3) << 16.
        for (unsigned i = 0; i < len; ++i) s += uint32_t(four[i]) << 16;
        EXPECT_EQ(lib.CalcCRCFull(buf.get(), len, 0), (s + len) ^ pc::kFullCheckMask) << len;
    }
}

TEST(CommonDOVLib, FullCheckSetAndCheckStayInsideTheBuffer) {
    CommonDOVLib lib;
    Bytes data(40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13);
    // The value goes to bytes 3 to 6 and the sum starts at 9, so storing it does not change what
    // it covers; the two ranges must stay apart.
    lib.SetCRCFull(data.data(), 40, 9, 3);
    EXPECT_EQ(lib.read_long_r(data.data() + 3), lib.CalcCRCFull(data.data(), 40, 9));
    EXPECT_TRUE(lib.CheckCRCFull(data.data(), 40, 9, 3));
    data[20] ^= 1;
    EXPECT_FALSE(lib.CheckCRCFull(data.data(), 40, 9, 3));

    // Offsets too large for the buffer: no read or write past the end, and no match.
    for (unsigned len : {0u, 2u, 3u, 5u, 6u}) {
        auto buf = exactCopy(Bytes(len, 0xAB));
        EXPECT_FALSE(lib.CheckCRCFull(buf.get(), len, 6, 2)) << len;
        lib.SetCRCFull(buf.get(), len, 9, 3);
        // Position 0xFFFFFFFE plus 4 wraps to 2 in 32 bits, so a bounds check by plain addition
        // would let it through.
        EXPECT_FALSE(lib.CheckCRCFull(buf.get(), len, 0, 0xFFFFFFFEu));
        lib.SetCRCFull(buf.get(), len, 0, 0xFFFFFFFFu);
        EXPECT_FALSE(lib.CheckCRCOneSign(buf.get(), len, 0, len));
        lib.SetCRCOneSign(buf.get(), len, 0, len);
    }
    // The last four bytes are the last place that fits.
    auto six = exactCopy(Bytes(6, 1));
    lib.SetCRCFull(six.get(), 6, 6, 2);
    EXPECT_TRUE(lib.CheckCRCFull(six.get(), 6, 6, 2));
}

TEST(CommonDOVLib, OneSignCheckByte) {
    CommonDOVLib lib;
    const Bytes data = {10, 20, 30, 250};
    unsigned char s = static_cast<unsigned char>(pc::kOneSignStart + 20 + 30 + 250);
    // Here the length is added after the mask, unlike in the full check. Byte 0 lies before the
    // start of 1 and is left out; the other three sum to 300, which adds 44 within a byte.
    EXPECT_EQ(lib.CalcCRCOneSign(data.data(), 4, 1) & 0xFF, (4u + (s ^ pc::kOneSignMask)) & 0xFF);
    EXPECT_EQ(lib.CalcCRCOneSign(data.data(), 4, 4), 4u + (pc::kOneSignStart ^ pc::kOneSignMask));
    Bytes buf = {0, 5, 6, 7};
    lib.SetCRCOneSign(buf.data(), 4, 1, 0);
    EXPECT_TRUE(lib.CheckCRCOneSign(buf.data(), 4, 1, 0));
    buf[2] = 9;
    EXPECT_FALSE(lib.CheckCRCOneSign(buf.data(), 4, 1, 0));
}

TEST(CommonDOVLib, DigestTextAndHexadecimal) {
    CommonDOVLib lib;
    const unsigned char zero[16] = {};
    EXPECT_STREQ(lib.MD5StringInstead(zero), std::string(32, '0').c_str());
    unsigned char d[16];
    // Each single bit comes twice in the 16 bytes, so all of them XOR to 0 and t0 equals d0, 01.
    // The later values fill up to FF at k = 7, then lose a bit at a time down to 00 at k = 15.
    for (int i = 0; i < 16; ++i) d[i] = static_cast<unsigned char>(1u << (i % 8));
    // t0 = d1 ^ ... ^ d15; tk = d0 ^ ... ^ dk.
    EXPECT_STREQ(lib.MD5StringInstead(d), "0103070F1F3F7FFFFEFCF8F0E0C08000");

    char hex[3] = {};
    const unsigned char a0 = 0xA0;
    lib.BinaryToString(&a0, hex, 1);
    EXPECT_STREQ(hex, "A0");
    unsigned char bytes[3];
    EXPECT_TRUE(lib.StringToBinary("a0fF09", bytes, 3));
    EXPECT_EQ(bytes[0], 0xA0);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x09);
    EXPECT_FALSE(lib.StringToBinary("0g", bytes, 1));
    EXPECT_FALSE(lib.StringToBinary("12", bytes, 3));  // text ends early: the rest is not read
}

TEST(CommonDOVLib, StringConvertStaysInsideItsLengthAndInverts) {
    CommonDOVLib lib;
    // The length travels as an unsigned char, so 255 is its largest value; 252 of those bytes form
    // whole words and three stay as they are.
    for (unsigned length : {0u, 3u, 4u, 5u, 8u, 11u, 255u}) {
        // A raw 32-bit shift by a negative amount or by 32 and more is undefined in C++, so these
        // amounts test that both directions treat them alike.
        for (int shift : {0, 1, 7, 31, 32, 45, -3, -128, 127}) {
            Bytes text(length);
            for (size_t i = 0; i < length; ++i) text[i] = static_cast<unsigned char>(i * 31 + 7);
            auto buf = exactCopy(text);
            char* p = reinterpret_cast<char*>(buf.get());
            lib.StringConvertEncrypt(p, static_cast<unsigned char>(length), static_cast<char>(shift));
            Bytes scrambled = fromPtr(buf.get(), length);
            // The bytes after the last whole word stay.
            for (size_t i = length / 4 * 4; i < length; ++i) EXPECT_EQ(scrambled[i], text[i]);
            if (length >= 4) {
                EXPECT_NE(scrambled, text);
            }
            lib.StringConvertDecrypt(p, static_cast<unsigned char>(length), static_cast<char>(shift));
            EXPECT_EQ(fromPtr(buf.get(), length), text) << length << " " << shift;
        }
    }
}

TEST(CommonDOVLib, PileUpRoundTripsOverLengthsAndRuns) {
    // Set before the library object is built, so that a time read in its constructor would already
    // be simulated; this test does not switch back.
    platform::clock::useSimulated();
    CommonDOVLib lib;
    struct Case {
        size_t length, runAt, run;
    };
    // The cases set runs against the limits of the format: below and at the 4-byte header, around
    // the 255 that fit the length byte, ending at the last byte, and beyond the reach of a 16-bit
    // distance. {600, 3, 511}, for example, is 255, 255 and a single byte.
    const Case cases[] = {
        {2, 0, 0},     {3, 0, 0},    {4, 0, 0},    {5, 0, 0},       {4, 0, 4},      {5, 1, 4},      {6, 2, 4},
        {7, 2, 5},     {20, 5, 4},   {20, 5, 5},   {20, 2, 3},      {300, 10, 255}, {300, 10, 256}, {600, 3, 511},
        {600, 2, 598}, {40, 30, 10}, {41, 30, 11}, {1000, 0, 1000}, {9, 3, 6},      {70000, 5, 50}, {70000, 66000, 40},
    };
    for (unsigned key : {0u, 0x12345u, 0xFFFFFFFFu}) {
        for (const Case& c : cases) {
            Bytes data = withRun(c.length, c.runAt, c.run);
            Bytes back = pileUpDecrypt(lib, pileUpEncrypt(lib, data, key), key);
            EXPECT_EQ(tail(back), tail(data)) << c.length << "/" << c.runAt << "/" << c.run << " key " << key;
        }
    }
    // Random data with many runs of random lengths.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        Bytes data(rng() % 3000);
        size_t i = 0;
        while (i < data.size()) {
            size_t run = rng() % 4 == 0 ? 1 + rng() % 600 : 1;
            unsigned char v = static_cast<unsigned char>(rng() % 3);
            for (size_t k = 0; k < run && i < data.size(); ++k) data[i++] = v;
        }
        Bytes back = pileUpDecrypt(lib, pileUpEncrypt(lib, data, 0x5E2D0u), 0x5E2D0u);
        EXPECT_EQ(tail(back), tail(data)) << round;
    }
}

// A header takes 4 bytes: the little-endian distance to the next header in two, then run length
// and run value. A run shorter than 4 could not hold it and stays as it is, and a run of 4 has no
// filler. Distances count from the previous header, the first from byte 0, and 0 ends the chain.
TEST(CommonDOVLib, PileUpStoredForm) {
    CommonDOVLib lib;
    // Runs of 5 at 4 and of 4 at 12; a run of 3 at 17 stays as it is.
    Bytes data = {0xEE, 0xEE, 1, 2, 7, 7, 7, 7, 7, 3, 4, 5, 9, 9, 9, 9, 6, 8, 8, 8, 1};
    const unsigned key = 0x12345u;
    Bytes stored = pileUpStoredForm(pileUpEncrypt(lib, data, key), key);
    EXPECT_EQ(stored[0] | (stored[1] << 8), 4);  // chain head: the first header is at 4
    EXPECT_EQ(stored[4] | (stored[5] << 8), 8);  // next header 8 further on
    EXPECT_EQ(stored[6], 5);                     // run length
    EXPECT_EQ(stored[7], 7);                     // run value; byte 8 is filler
    EXPECT_EQ(stored[12] | (stored[13] << 8), 0);
    EXPECT_EQ(stored[14], 4);
    EXPECT_EQ(stored[15], 9);
    EXPECT_EQ(Bytes(stored.begin() + 9, stored.begin() + 12), Bytes({3, 4, 5}));
    EXPECT_EQ(Bytes(stored.begin() + 16, stored.end()), Bytes({6, 8, 8, 8, 1}));
    EXPECT_EQ(tail(pileUpDecrypt(lib, pileUpEncrypt(lib, data, key), key)), tail(data));

    // A run of 256 is split at 255; the next run may start right after it.
    Bytes big = withRun(300, 10, 259);
    // The 259 equal bytes split into 255 and 4, as the length takes one byte. The second header
    // follows at 10 + 255 = 265, and the remaining 4 bytes just hold it.
    stored = pileUpStoredForm(pileUpEncrypt(lib, big, 0), 0);
    EXPECT_EQ(stored[0] | (stored[1] << 8), 10);
    EXPECT_EQ(stored[10] | (stored[11] << 8), 255);
    EXPECT_EQ(stored[12], 255);
    EXPECT_EQ(stored[265 + 2], 4);
    EXPECT_EQ(stored[265] | (stored[266] << 8), 0);
}

// Every run of 4 to 255 equal bytes is marked, wherever it lies against the words the marking
// looks at: the chain of the stored form covers exactly the runs' bytes.
TEST(CommonDOVLib, PileUpMarksEveryRun) {
    CommonDOVLib lib;
    std::mt19937 rng(17);
    // Gaps of up to 12 bytes between the runs, then of up to 100 (several blocks passed at once).
    for (int round = 0; round < 600; ++round) {
        const size_t maxGap = round < 300 ? 12 : 100;
        // Bytes that differ from their neighbours, with runs of 2 to 40 at random places.
        Bytes data(20 + rng() % 2000);
        // Odd positions get 0x11 to 0x17 and even ones 0x22 to 0x28, so neighbours never match and
        // 0xA0 occurs only in the planned runs.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i % 2 ? 0x11 : 0x22) + i % 7;
        std::vector<bool> inRun(data.size(), false);
        size_t at = 2 + rng() % 9;
        while (at + 45 < data.size()) {
            size_t run = 2 + rng() % 39;
            for (size_t k = 0; k < run; ++k) data[at + k] = 0xA0;
            if (run >= 4)
                for (size_t k = 0; k < run; ++k) inRun[at + k] = true;
            // The extra 1 keeps at least one other byte between runs; otherwise two could merge
            // and the expected marks would be wrong.
            at += run + 1 + rng() % maxGap;
        }
        Bytes stored = pileUpStoredForm(pileUpEncrypt(lib, data, 0x777u), 0x777u);
        std::vector<bool> covered(data.size(), false);
        // Each link is added to the position of the header it was read from, starting at 0, until
        // a link of 0. The assertion stops the test before a bad link leads outside the stored
        // bytes.
        for (size_t p = 0, link = stored[0] | (stored[1] << 8); link != 0; link = stored[p] | (stored[p + 1] << 8)) {
            p += link;
            ASSERT_LT(p + 3, stored.size()) << round;
            for (size_t k = 0; k < stored[p + 2]; ++k) covered[p + k] = true;
        }
        EXPECT_EQ(covered, inRun) << round;
    }
}

TEST(CommonDOVLib, PileUpTwoEncryptionsDifferOnlyInFiller) {
    CommonDOVLib lib;
    Bytes data = withRun(2000, 100, 700);
    for (size_t i = 1200; i < 1300; ++i) data[i] = 0;
    // This key gives 77 for even positions and 0 for odd ones. Both calls use it and it is taken
    // off again, so the differences that remain come from the encoder's filler.
    Bytes a = pileUpStoredForm(pileUpEncrypt(lib, data, 77u << 4), 77u << 4);
    Bytes b = pileUpStoredForm(pileUpEncrypt(lib, data, 77u << 4), 77u << 4);
    EXPECT_NE(a, b);
    auto isFiller = [](size_t i) {
        // Headers sit at 100, 355, 610 (runs 255, 255, 190) and 1200 (run 100).
        for (size_t h : {100u, 355u, 610u, 1200u}) {
            size_t len = h == 610 ? 190 : h == 1200 ? 100 : 255;
            if (i >= h + 4 && i < h + len) return true;
        }
        return false;
    };
    for (size_t i = 0; i < a.size(); ++i)
        if (!isFiller(i)) {
            EXPECT_EQ(a[i], b[i]) << i;
        }
}

TEST(CommonDOVLib, PileUpChainEndsWhereADistanceDoesNotFit) {
    CommonDOVLib lib;
    // First run 65536 bytes after byte 0: no chain at all.
    Bytes far = withRun(70000, 65536, 30);
    Bytes stored = pileUpStoredForm(pileUpEncrypt(lib, far, 0), 0);
    // Two bytes hold at most 65535, so the distance 65536 cannot be stored; the run stays as plain
    // bytes and still comes back.
    EXPECT_EQ(stored[0] | (stored[1] << 8), 0);
    EXPECT_EQ(tail(pileUpDecrypt(lib, pileUpEncrypt(lib, far, 0), 0)), tail(far));
    // One run near the start, the next too far from it: the chain ends at the first.
    Bytes two = withRun(140000, 10, 8);
    for (size_t i = 10 + 65536 + 100; i < 10 + 65536 + 120; ++i) two[i] = 0x99;
    stored = pileUpStoredForm(pileUpEncrypt(lib, two, 0), 0);
    EXPECT_EQ(stored[0] | (stored[1] << 8), 10);
    EXPECT_EQ(stored[10] | (stored[11] << 8), 0);
    EXPECT_EQ(tail(pileUpDecrypt(lib, pileUpEncrypt(lib, two, 0), 0)), tail(two));
}

TEST(CommonDOVLib, PileUpDecryptOfDamagedDataStaysInside) {
    CommonDOVLib lib;
    std::mt19937 rng(9);
    // Whatever the decoder makes of damaged bytes, it stays inside its range: in an exact-size
    // buffer the sanitizer sees any access past the end, and between two guards any write
    // outside the range shows in the guards.
    const size_t kGuard = 32;
    for (int round = 0; round < 500; ++round) {
        Bytes junk(rng() % 64);
        for (auto& b : junk) b = static_cast<unsigned char>(rng() % 4 == 0 ? 0 : rng());
        const unsigned key = static_cast<unsigned>(rng());
        pileUpDecrypt(lib, junk, key);
        Bytes buffer(kGuard, 0xA5);
        buffer.insert(buffer.end(), junk.begin(), junk.end());
        buffer.insert(buffer.end(), kGuard, 0x5A);
        // Only the junk between the guards is handed over. A two-byte link can say up to 65535
        // while the junk has at most 63 bytes, so links have to be checked against the length.
        lib.ExtraPileUpDecrypt(static_cast<unsigned>(junk.size()), reinterpret_cast<char*>(buffer.data() + kGuard),
                               key);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kGuard), Bytes(kGuard, 0xA5)) << "round " << round;
        EXPECT_EQ(Bytes(buffer.end() - kGuard, buffer.end()), Bytes(kGuard, 0x5A)) << "round " << round;
    }
}

TEST(CommonDOVLib, PileUpExRoundTrips) {
    CommonDOVLib lib;
    // A scale is taken when the whole quotient of length and limit exceeds it: 2570 / 10 = 257
    // gives 256, while 2569 / 10 = 256 falls to 128. In the same way 65 gives 64, and 64 gives 32.
    EXPECT_EQ(CommonDOVLib::ExtraPileUpAutoFitScale(257 * 10, 10), 256u);
    EXPECT_EQ(CommonDOVLib::ExtraPileUpAutoFitScale(257 * 10 - 1, 10), 128u);
    EXPECT_EQ(CommonDOVLib::ExtraPileUpAutoFitScale(65 * 10, 10), 64u);
    EXPECT_EQ(CommonDOVLib::ExtraPileUpAutoFitScale(64 * 10, 10), 32u);
    unsigned char o[4] = {0xFF, 0x80, 0x08, 0x07};
    CommonDOVLib::ExtraPileUpSetMask(o, 32);
    // Scale 32 brings each byte into 0 to 31 by dropping its low three bits: 0xFF becomes 0x1F and
    // 0x07 becomes 0.
    EXPECT_EQ(o[0], 0x1F);
    EXPECT_EQ(o[1], 0x10);
    EXPECT_EQ(o[2], 0x01);
    EXPECT_EQ(o[3], 0x00);

    for (size_t length : {0u, 1u, 2u, 33u, 100u, 1000u, 5000u, 40000u}) {
        for (unsigned long limit : {0ul, 1ul, 10ul, 200ul, 100000ul}) {
            Bytes data = withRun(length, length / 3, length / 5);
            auto buf = exactCopy(data);
            char* p = reinterpret_cast<char*>(buf.get());
            lib.ExtraPileUpExEncrypt(length, p, 0xA1B2C3D4ul, limit);
            lib.ExtraPileUpExDecrypt(length, p, 0xA1B2C3D4ul, limit);
            EXPECT_EQ(tail(fromPtr(buf.get(), length)), tail(data)) << length << " " << limit;
        }
    }
}

TEST(CommonDOVLib, XorRandomRoundTripsFromByteOne) {
    platform::clock::useSimulated();
    CommonDOVLib lib;
    for (size_t length : {0u, 1u, 2u, 17u, 1000u}) {
        Bytes data = withRun(length, 3, 5);
        auto buf = exactCopy(data);
        lib.ExtraXORRndEncrypt(buf.get(), length);
        // Encryption leaves a value from 1 to 254 in byte 0, and the data byte there is not
        // expected back, so the comparison below starts at byte 1.
        if (length > 0) {
            EXPECT_GE(buf[0], 1);
            EXPECT_LE(buf[0], 254);
        }
        lib.ExtraXORRndDecrypt(buf.get(), length);
        Bytes back = fromPtr(buf.get(), length);
        for (size_t i = 1; i < length; ++i) EXPECT_EQ(back[i], data[i]) << i;
    }
}

TEST(CommonDOVLib, InterCrossPiecesAgreeWithTheWhole) {
    CommonDOVLib lib;
    unsigned char key[16];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(0x31 * (i + 1));
    Bytes file = withRun(301, 0, 0);
    Bytes whole = file;
    lib.ExtraInterCrossXORCrypt1024(whole.data(), 0, whole.size(), key, 4);
    // Every fourth byte takes the next key byte, and the key repeats after 16 of them: byte 68
    // uses key[17 % 16], that is key[1].
    for (size_t i = 0; i < file.size(); ++i) EXPECT_EQ(whole[i], i % 4 == 0 ? file[i] ^ key[(i / 4) % 16] : file[i]);
    for (size_t split = 0; split <= file.size(); ++split) {
        auto first = exactCopy(Bytes(file.begin(), file.begin() + split));
        auto second = exactCopy(Bytes(file.begin() + split, file.end()));
        lib.ExtraInterCrossXORCrypt1024(first.get(), 0, split, key, 4);
        // The second piece is given its offset in the file, so interval and key carry on across
        // the cut. Split at 5, its first changed byte is file byte 8, index 3 in the piece, with
        // key[2].
        lib.ExtraInterCrossXORCrypt1024(second.get(), split, file.size() - split, key, 4);
        Bytes joined = fromPtr(first.get(), split);
        Bytes rest = fromPtr(second.get(), file.size() - split);
        joined.insert(joined.end(), rest.begin(), rest.end());
        ASSERT_EQ(joined, whole) << split;
    }
    lib.ExtraInterCrossXORCrypt1024(whole.data(), 0, whole.size(), key, 4);
    EXPECT_EQ(whole, file);
    lib.ExtraInterCrossXORCrypt1024(whole.data(), 0, whole.size(), key, 0);  // no interval: unchanged
    EXPECT_EQ(whole, file);
}

TEST(CommonDOVLib, MD5XorBigRoundTrips) {
    CommonDOVLib lib;
    unsigned char key[16];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(i * 37 + 250);
    std::mt19937 rng(1);
    std::vector<size_t> lengths = {0, 1, 5, 6, 7, 8, 11, 12, 16, 100, 599, 600, 601, 3001, 51199, 51200, 51207, 60000};
    for (int i = 0; i < 20; ++i) lengths.push_back(rng() % 60001);
    for (size_t length : lengths) {
        for (bool whole : {false, true}) {
            for (unsigned long groups : {200ul, 0ul, 1ul}) {
                Bytes data(length);
                for (auto& b : data) b = static_cast<unsigned char>(rng());
                auto buf = exactCopy(data);
                lib.MD5XORBigEncrypt(buf.get(), length, key, groups, whole);
                // Under 6 bytes nothing may change. Lengths 6 and 7, and the group counts 0 and 1,
                // are held only to the round trip.
                if (length < 6) {
                    EXPECT_EQ(fromPtr(buf.get(), length), data);
                } else if (groups == 200 && length >= 8) {
                    EXPECT_NE(fromPtr(buf.get(), length), data);
                }
                lib.MD5XORBigDecrypt(buf.get(), length, key, groups, whole);
                EXPECT_EQ(fromPtr(buf.get(), length), data) << length << " whole " << whole << " groups " << groups;
            }
        }
    }
}

TEST(CommonDOVLib, MD5XorBigScramblesPastTheFirstBlowfishSpanOnlyWhenWhole) {
    CommonDOVLib lib;
    unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Bytes data(60000, 0);
    Bytes part = data, all = data;
    lib.MD5XORBigEncrypt(part.data(), part.size(), key, 200, false);
    lib.MD5XORBigEncrypt(all.data(), all.size(), key, 200, true);
    // The block XOR reaches to the end either way; between its blocks, past 51200, only the
    // whole form has Blowfish.
    size_t q = 600 + ((60000 - 600) / 200) * 180 + 20;  // inside a gap after the 51200 mark
    // q is 600 + 297 * 180 + 20 = 54080, past 51200. The data was all zeros, so a 0 here means the
    // partial form left the byte alone.
    EXPECT_EQ(part[q], 0);
    EXPECT_NE(Bytes(all.begin() + 51200, all.end()), Bytes(part.begin() + 51200, part.end()));
}

TEST(CommonDOVLib, RandExCopiesAtMostTheCount) {
    platform::clock::useSimulated();
    CommonDOVLib lib;
    lib.InitRand(99);
    unsigned char out[17];
    std::memset(out, 0xCC, sizeof out);
    // One call yields at most 16 bytes here, so byte 16 is a guard that must keep 0xCC.
    EXPECT_EQ(lib.RandEx(0, out, 255), 16u);  // every pattern byte 0: four bytes of one draw each
    EXPECT_EQ(out[16], 0xCC);
    EXPECT_EQ(lib.RandEx(0x10101010u, out, 255), 4u);  // lowest byte of each draw
    EXPECT_EQ(lib.RandEx(0, out, 3), 3u);
    std::memset(out, 0xCC, sizeof out);
    EXPECT_EQ(lib.RandEx(0, out, 0), 0u);  // a count of 0 copies nothing
    EXPECT_EQ(out[0], 0xCC);

    // Pattern byte 0x82: the third draw ahead, its highest byte.
    CommonDOVLib a, b;
    a.InitRand(5);
    b.InitRand(5);
    unsigned char one = 0;
    // Count 1 copies only what the lowest pattern byte, 0x82, yields: 0x80 picks the highest byte
    // of a draw and the 2 skips two draws. Both objects share the seed, so b.Rand(3) reaches the
    // same draw.
    EXPECT_EQ(a.RandEx(0x80808082u, &one, 1), 1u);
    EXPECT_EQ(one, static_cast<unsigned char>(b.Rand(3) >> 24));
}

TEST(CommonDOVLib, RandCountsZeroAsOne) {
    CommonDOVLib a, b;
    a.InitRand(1234);
    b.InitRand(1234);
    EXPECT_EQ(a.Rand(0), b.Rand(1));
    // Rand(3) moves on three draws and returns the last. The comma operator runs its calls from
    // left to right and keeps the last value. Both objects are level at this point because Rand(0)
    // above moved a by one draw.
    EXPECT_EQ(a.Rand(3), (b.Rand(1), b.Rand(1), b.Rand(1)));
}
