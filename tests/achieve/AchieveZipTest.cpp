/*
 * Checks AchieveZip, which packs numbers into two streams, one of values and one of flag bits, and
 * joins them into a blob. The tests push values and bits, force out the last flag byte with
 * bitcombine, then read back from the same object or load the blob into a second one. Reading goes
 * in the order of writing, since the streams do not say what an entry means. The blob's lengths
 * are checked before anything is read from it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Record/AchieveZip.h"

namespace {

std::vector<uint8_t> blobOf(const AchieveZip& zip) {
    std::vector<uint8_t> out(zip.blobLength());
    EXPECT_TRUE(zip.writeBlob(out.data(), out.size()));
    return out;
}

}  // namespace

TEST(AchieveZip, ValuesPickOneOrTwoBytes) {
    struct Case {
        int value;
        bool flag;
        std::vector<uint8_t> bytes;
        int readBack;
    } cases[] = {
        {0, false, {0x00}, 0},
        {255, false, {0xFF}, 255},
        {300, true, {0x2C, 0x01}, 300},
        {-1, false, {0xFF}, 255},  // one byte keeps the low 8 bits of a negative value
        {32767, true, {0xFF, 0x7F}, 32767},
    };
    for (const Case& c : cases) {
        AchieveZip zip;
        // A value puts one flag bit in front: 0 for one byte, 1 for two. 300 is 0x012C, so it sets
        // the bit and is stored low byte first as 2C 01.
        zip.push(c.value, true);
        zip.bitcombine(true);
        ASSERT_EQ(zip.flagLength(), 1u) << c.value;
        EXPECT_EQ((zip.flagStream()[0] & 0x80) != 0, c.flag) << c.value;
        EXPECT_EQ(zip.valueStream(), c.bytes) << c.value;
        EXPECT_EQ(zip.pop(true), c.readBack) << c.value;
        EXPECT_FALSE(zip.readFault());
    }
}

TEST(AchieveZip, FlagBitsFillFromTheTopAndAlwaysEndWithAByte) {
    AchieveZip zip;
    // The bits come out as 1 0 1 0 0 0 1 1, which is 0xA3; 5 counts as 1 and -3 as 0.
    const int bits[] = {1, 0, 5, 0, 0, -3, 1, 1};  // a value above 0 gives 1
    for (int b : bits) zip.push(b, false);
    EXPECT_EQ(zip.flagStream(), std::vector<uint8_t>({0xA3}));  // a full byte goes out at once
    zip.bitcombine(true);
    EXPECT_EQ(zip.flagStream(), std::vector<uint8_t>({0xA3, 0x00}));  // forced, with no bit pending
    EXPECT_TRUE(zip.valueStream().empty());
}

TEST(AchieveZip, ReadingPastTheStreamsIsAFault) {
    AchieveZip zip;
    zip.push(300, true);
    zip.bitcombine(true);
    const std::vector<uint8_t> blob = blobOf(zip);
    AchieveZip in;
    ASSERT_TRUE(in.loadBlob(blob.data(), blob.size()));
    EXPECT_EQ(in.pop(true), 300);
    // The end is judged by the value stream: seven padding bits are still left in the flag byte.
    EXPECT_TRUE(in.UnSerializeOver());
    EXPECT_FALSE(in.readFault());
    EXPECT_EQ(in.pop(true), 0);  // the flag byte's padding says 1 byte, the value stream is empty
    EXPECT_TRUE(in.readFault());
}

TEST(AchieveZip, SlotMarkersAndSkips) {
    AchieveZip zip;
    // Writes an empty slot, the value 0 and the bit 1, without its marker, which has to follow as
    // a separate call.
    zip.SkipSerialize();
    zip.SegmentSerialize(true);
    // A non-repeat slot with two values, one of them long.
    zip.push(2, true);
    // The bit 0 says that a value list follows, so a skip has to read the count 2 and then step
    // over both values, one byte and two bytes wide.
    zip.push(0, false);
    zip.push(7, true);
    zip.push(400, true);
    zip.SegmentSerialize(false);
    zip.bitcombine(true);
    std::vector<uint8_t> blob = blobOf(zip);
    AchieveZip in;
    ASSERT_TRUE(in.loadBlob(blob.data(), blob.size()));
    EXPECT_TRUE(in.SkipUnSerialize());
    EXPECT_TRUE(in.SegmentUnSerialize(true));
    EXPECT_TRUE(in.SkipUnSerialize());
    EXPECT_FALSE(in.SegmentUnSerialize(true));  // a short marker where a long one is expected
    EXPECT_TRUE(in.UnSerializeOver());
}

TEST(AchieveZip, BlobLengthsMustAgree) {
    AchieveZip zip;
    zip.SkipSerialize();
    zip.bitcombine(true);
    const std::vector<uint8_t> good = blobOf(zip);
    // The total is 8, then come 1 flag byte, 0x40 for the bits 01, then 1 value byte, the 0: 2 + 2
    // + 1 + 2 + 1 = 8.
    ASSERT_EQ(good, std::vector<uint8_t>({0x08, 0x00, 0x01, 0x00, 0x40, 0x01, 0x00, 0x00}));
    EXPECT_EQ(AchieveZip::checkBlob(good.data(), good.size()), 8);
    std::vector<uint8_t> longer = good;
    longer.push_back(0xEE);  // bytes behind T belong to whatever follows the blob
    EXPECT_EQ(AchieveZip::checkBlob(longer.data(), longer.size()), 8);

    // Each entry but the first bends one length of the good blob. The lengths are signed, so FF FF
    // is -1 and has to be refused before it is used as a size.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"shorter than the head", {0x06, 0x00, 0x00, 0x00, 0x00}},
        {"T past the size", {0x09, 0x00, 0x01, 0x00, 0x40, 0x01, 0x00, 0x00}},
        {"T below the head", {0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"F past T", {0x08, 0x00, 0x7F, 0x00, 0x40, 0x01, 0x00, 0x00}},
        {"negative F", {0x08, 0x00, 0xFF, 0xFF, 0x40, 0x01, 0x00, 0x00}},
        {"V disagrees with T", {0x08, 0x00, 0x01, 0x00, 0x40, 0x02, 0x00, 0x00}},
        {"negative V", {0x08, 0x00, 0x01, 0x00, 0x40, 0xFF, 0xFF, 0x00}},
        {"negative T", {0xFF, 0xFF, 0x01, 0x00, 0x40, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : bad) {
        EXPECT_EQ(AchieveZip::checkBlob(c.bytes.data(), c.bytes.size()), -1) << c.what;
        AchieveZip in;
        EXPECT_FALSE(in.loadBlob(c.bytes.data(), c.bytes.size())) << c.what;
    }
    // A null pointer is refused whatever size comes with it.
    EXPECT_EQ(AchieveZip::checkBlob(nullptr, 9), -1);
}
