// The byte form of records: the worked examples in both forms, and back.
#include <gtest/gtest.h>

#include <cstring>

#include "Hex.h"
#include "SampleRecords.h"

using namespace sample;

namespace {

// Packs sample records, compares the hex with literal bytes, then decodes those bytes and checks
// the fields. A packet starts with a magic byte, AA for varints or 99 for fixed widths, and a
// four-byte big-endian total that includes these five header bytes; fields follow, tagged id * 16
// + wire type. packHex gives a record's bytes as hex, and roundTrip unpacks such hex into a newly
// constructed record and returns it. Later tests compare results with each other instead: a record
// packed, unpacked and packed again, or packed into buffers of different sizes.
template <class R>
R roundTrip(const std::string& hex, int expectRc = 0) {
    std::vector<uint8_t> in = hexBytes(hex);
    R r;
    r.construct();
    uint64_t used = 0;
    EXPECT_EQ(expectRc, r.unpackTLV(in.data(), in.size(), &used));
    // A good packet has to be consumed to its last byte; after an expected failure the size is not
    // looked at.
    if (expectRc == 0) {
        EXPECT_EQ(in.size(), used);
    }
    return r;
}

}  // namespace

TEST(Encoding, WorkedExamplesBothForms) {
    Vec2 v;
    v.construct();
    v.x = 1.5f;
    v.y = -2.0f;
    // Floats take four bytes in both forms, so only the magic differs. 13 is id 1 with wire type
    // 3, and the total 0F is 5 + 2 * 5.
    EXPECT_EQ("AA 00 00 00 0F 13 3F C0 00 00 23 C0 00 00 00", packHex(v, true));
    EXPECT_EQ("99 00 00 00 0F 13 3F C0 00 00 23 C0 00 00 00", packHex(v, false));
    for (const char* hex :
         {"AA 00 00 00 0F 13 3F C0 00 00 23 C0 00 00 00", "99 00 00 00 0F 13 3F C0 00 00 23 C0 00 00 00"}) {
        Vec2 back = roundTrip<Vec2>(hex);
        EXPECT_EQ(1.5f, back.x);
        EXPECT_EQ(-2.0f, back.y);
        // Bit 0 for x and bit 1 for y: both fields arrived.
        EXPECT_EQ(3u, back.tesselPresence[0]);
    }

    KeyValue kv;
    kv.construct();
    kv.iKey = 1;
    kv.iValue = -1;
    // Varints of signed fields are zigzagged, 1 to 02 and -1 to 01. The fixed form keeps two's
    // complement, and the wire type in the tags goes from 0 to 3.
    EXPECT_EQ("AA 00 00 00 09 10 02 20 01", packHex(kv, true));
    EXPECT_EQ("99 00 00 00 0F 13 00 00 00 01 23 FF FF FF FF", packHex(kv, false));
    for (const char* hex : {"AA 00 00 00 09 10 02 20 01", "99 00 00 00 0F 13 00 00 00 01 23 FF FF FF FF"}) {
        KeyValue back = roundTrip<KeyValue>(hex);
        EXPECT_EQ(1, back.iKey);
        EXPECT_EQ(-1, back.iValue);
    }

    ShortKeyValue skv;
    skv.construct();
    skv.iKey = 7;
    skv.nValue = -300;
    EXPECT_EQ("AA 00 00 00 0A 10 0E 20 D7 04", packHex(skv, true));
    // A 16-bit field has wire type 2 in the fixed form and takes two bytes: -300 is FE D4.
    EXPECT_EQ("99 00 00 00 0D 13 00 00 00 07 22 FE D4", packHex(skv, false));
    ShortKeyValue back = roundTrip<ShortKeyValue>("99 00 00 00 0D 13 00 00 00 07 22 FE D4");
    EXPECT_EQ(-300, back.nValue);
}

TEST(Encoding, VarintsAndTags) {
    KeyValue kv;
    kv.construct();
    kv.iKey = 300;
    kv.iValue = -300;
    // 300 zigzags to 600 = D8 04; -300 to 599 = D7 04.
    EXPECT_EQ("AA 00 00 00 0B 10 D8 04 20 D7 04", packHex(kv, true));
    // Id 8 with wire type 5 takes the two tag bytes 85 01.
    Var var;
    var.construct();
    var.id = 1;
    var.type = 8;
    std::strcpy(var.val.vBin, "ab");
    EXPECT_EQ("AA 00 00 00 16 10 02 20 10 35 00 00 00 08 85 01 00 00 00 02 61 62", packHex(var, true));
}

TEST(Encoding, UnionWithSiblingSelector) {
    Var var;
    var.construct();
    var.id = 7;
    var.type = 2;
    var.val.vInt32 = -5;
    // The selector travels twice: as the field type (20 04) and as the member's id inside the
    // union (20 09, id 2 holding the zigzag of -5).
    EXPECT_EQ("AA 00 00 00 10 10 0E 20 04 35 00 00 00 02 20 09", packHex(var, true));
    EXPECT_EQ("99 00 00 00 19 13 00 00 00 07 23 00 00 00 02 35 00 00 00 05 23 FF FF FF FB", packHex(var, false));
    Var back = roundTrip<Var>("99 00 00 00 19 13 00 00 00 07 23 00 00 00 02 35 00 00 00 05 23 FF FF FF FB");
    EXPECT_EQ(2, back.type);
    EXPECT_EQ(-5, back.val.vInt32);

    // A member id the union does not know: read, selector set, packing it again is refused.
    Var odd = roundTrip<Var>("AA 00 00 00 12 10 0E 20 04 35 00 00 00 04 90 01 AC 02");
    // The field type carried 2, but the member's tag 90 01 is 144 = 9 * 16 + 0, and the id found
    // in the union replaces it.
    EXPECT_EQ(9, odd.type);
    int rc = 0;
    packHex(odd, true, &rc);
    EXPECT_EQ(-33, rc);

    Var fresh;
    fresh.construct();
    packHex(fresh, true, &rc);
    EXPECT_EQ(-33, rc);
}

TEST(Encoding, UnionIsReadToTheEndOfItsLength) {
    // The union's 4 bytes hold its member and two more bytes that look like a field id 1 of the
    // outer record: they belong to the union and are passed over.
    Var back = roundTrip<Var>("AA 00 00 00 12 10 0E 20 04 35 00 00 00 04 20 09 10 7E");
    // Taken for an outer field, 10 7E would have turned id from 7 into 63.
    EXPECT_EQ(7, back.id);
    EXPECT_EQ(-5, back.val.vInt32);
}

TEST(Encoding, PacketWithSelectorInNestedHead) {
    Pkg pkg;
    pkg.construct();
    // head.cmd selects the member of body. Its id goes into the member's tag: 4361 * 16 + 5 =
    // 69781, the varint 95 A1 04.
    pkg.head.cmd = 4361;
    pkg.head.len = 32852;
    pkg.body.c2SPing.arg1 = 5;
    const char* varintForm =
        "AA 00 00 00 27 15 00 00 00 0F 10 00 20 00 30 92 44 40 A8 81 04 50 00 60 00 "
        "25 00 00 00 09 95 A1 04 00 00 00 02 10 0A";
    const char* fixedForm =
        "99 00 00 00 39 15 00 00 00 1E 13 00 00 00 00 23 00 00 00 00 33 00 00 11 09 43 00 00 80 54 "
        "53 00 00 00 00 63 00 00 00 00 25 00 00 00 0C 95 A1 04 00 00 00 05 13 00 00 00 05";
    EXPECT_EQ(varintForm, packHex(pkg, true));
    // Tags stay varints in the fixed form, so 95 A1 04 is unchanged. The head grows from 15 to 30
    // bytes, five for each of its six integers with their tags.
    EXPECT_EQ(fixedForm, packHex(pkg, false));
    EXPECT_EQ(39u, hexBytes(varintForm).size());
    EXPECT_EQ(57u, hexBytes(fixedForm).size());
    for (const char* hex : {varintForm, fixedForm}) {
        Pkg back = roundTrip<Pkg>(hex);
        EXPECT_EQ(4361, back.head.cmd);
        EXPECT_EQ(32852, back.head.len);
        EXPECT_EQ(5, back.body.c2SPing.arg1);
    }
    // A command id with no member is refused after the head is written.
    pkg.head.cmd = 1;
    int rc = 0;
    packHex(pkg, true, &rc);
    EXPECT_EQ(-33, rc);
}

TEST(Encoding, ByteBuffer) {
    Buf8192 b;
    b.construct();
    b.len = 3;
    std::memcpy(b.buf, "abc", 3);
    EXPECT_EQ("AA 00 00 00 0F 10 06 25 00 00 00 03 61 62 63", packHex(b, true));
    EXPECT_EQ("99 00 00 00 12 13 00 00 00 03 25 00 00 00 03 61 62 63", packHex(b, false));
    // With a count of 0 the array's tag and length are left out as well, which leaves 5 + 2 = 7
    // bytes.
    b.len = 0;
    EXPECT_EQ("AA 00 00 00 07 10 00", packHex(b, true));
    b.len = 8192;
    std::string full = packHex(b, true);
    // The total is 14 + 8192 = 8206, or 20 0E. The 14 bytes ahead of the data print as 14 * 3 - 1
    // = 41 characters.
    EXPECT_EQ("AA 00 00 20 0E 10 80 80 01 25 00 00 20 00", full.substr(0, 41));
    // Embedded NULs travel; a buf of 5 bytes after a len of 9 leaves len 5.
    Buf8192 back = roundTrip<Buf8192>("AA 00 00 00 11 10 12 25 00 00 00 05 00 61 00 62 00");
    EXPECT_EQ(5, back.len);
    EXPECT_EQ(0, std::memcmp(back.buf, "\0a\0b\0", 5));
}

TEST(Encoding, CountedArraysAndAllKindsRoundTrip) {
    AllKinds a;
    a.construct();
    a.chByte = -1;
    a.bByte = 200;
    a.nShort = -32768;
    a.wShort = 65535;
    a.iInt = INT32_MIN;
    a.dwInt = UINT32_MAX;
    a.llLong = INT64_MIN;
    a.ullLong = UINT64_MAX;
    a.fFloat = 0.25f;
    a.dDouble = -1e300;
    std::strcpy(a.szName, "1234567");
    a.stPos.x = 3;
    a.aFixed[0] = 1;
    a.aFixed[2] = -1;
    // Arrays are sent up to their counts, so astPairs[1] travels only because the count is at
    // least 2.
    a.iPairs_size = 2;
    a.astPairs[1].iKey = 9;
    // The counts of nShorts and szBytes live in the nested stSizes, not beside the arrays.
    a.stSizes.wShorts_size = 5;
    for (int i = 0; i < 5; ++i) a.nShorts[i] = static_cast<int16_t>(i * -1000);
    a.stSizes.wBytes_size = 1;
    a.szBytes[0] = -128;
    a.astCorners[1].y = 7;
    a.nCells_size = 3;
    a.aCellKey[2] = 1 << 20;
    a.aCellHits[2] = 32767;
    for (bool varint : {true, false}) {
        std::vector<uint8_t> buf(4096);
        uint64_t used = 0;
        ASSERT_EQ(0, a.packTLV(buf.data(), buf.size(), &used, varint));
        AllKinds b;
        b.construct();
        uint64_t got = 0;
        ASSERT_EQ(0, b.unpackTLV(buf.data(), used, &got));
        EXPECT_EQ(used, got);
        // Equal bytes on repacking cover the fields that the checks below do not name.
        EXPECT_EQ(packHex(a, varint), packHex(b, varint));
        EXPECT_EQ(INT64_MIN, b.llLong);
        EXPECT_EQ(UINT64_MAX, b.ullLong);
        EXPECT_EQ(-1e300, b.dDouble);
        EXPECT_STREQ("1234567", b.szName);
        EXPECT_EQ(-4000, b.nShorts[4]);
        EXPECT_EQ(-128, b.szBytes[0]);
        EXPECT_EQ(7.0f, b.astCorners[1].y);
        EXPECT_EQ(32767, b.aCellHits[2]);
        // Any buffer from the packed size on (past the largest size the record can take, too)
        // gets the same bytes; any shorter one is refused for want of room.
        const std::vector<uint8_t> whole(buf.begin(), buf.begin() + static_cast<long>(used));
        // Starts at 1, since a buffer size of 0 is refused with a different code.
        for (uint64_t room = 1; room <= kiln9_tessel::maxPackedSize<AllKinds>(varint) + 16; ++room) {
            std::vector<uint8_t> out(room + 1);
            uint64_t n = 0;
            const int rc = a.packTLV(out.data(), room, &n, varint);
            if (room < used) {
                EXPECT_EQ(-1, rc) << room;
            } else {
                ASSERT_EQ(0, rc) << room;
                EXPECT_EQ(whole, std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n))) << room;
            }
        }
    }
}

// Varints of every length, written with room to spare (eight bytes at a time) and into a buffer
// of exactly their size (byte by byte): the same bytes, the length the format gives, and the
// values back.
TEST(Encoding, VarintsOfEveryLengthWithAndWithoutRoomToSpare) {
    // Seven bits to a byte and at least one byte: 127 takes 1, 128 takes 2, UINT64_MAX takes 10.
    auto bytesOf = [](uint64_t v) {
        uint64_t n = 1;
        for (; v >= 0x80; v >>= 7) ++n;
        return n;
    };
    // The buffer is exactly room bytes long while packing and is cut to the used size afterwards,
    // so results from different rooms compare as whole vectors.
    auto packed = [](const AllKinds& a, size_t room, int* rc) {
        std::vector<uint8_t> buf(room);
        uint64_t used = 0;
        *rc = a.packTLV(buf.data(), buf.size(), &used, true);
        buf.resize(used);
        return buf;
    };
    AllKinds zero;
    zero.construct();
    // One cell puts aCellKey[0] on the wire; with a count of 0 it would not be sent.
    zero.nCells_size = 1;
    int rc = 0;
    const size_t zeroSize = packed(zero, 4096, &rc).size();
    for (int bits = 0; bits <= 64; ++bits) {
        // The largest value of each bit count: 7 bits give 127 in one byte, 8 give 255 in two. 64
        // stands apart because shifting a 64-bit value by 64 is undefined.
        const uint64_t v = bits == 0 ? 0 : bits == 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1;
        const uint32_t v32 = uint32_t(v);
        AllKinds a = zero;
        a.ullLong = v;
        a.aCellKey[0] = int32_t(v32);  // an array element, zigzagged
        std::vector<uint8_t> roomy = packed(a, 4096, &rc);
        ASSERT_EQ(0, rc) << bits;
        // Zigzag worked in 64 bits and cut to 32: 127 becomes 254, and 0xFFFFFFFF, which is -1 as
        // an int32_t, becomes 1. From 32 bits on the element is therefore one byte again while
        // ullLong keeps growing.
        const uint64_t zz = (uint64_t(v32) << 1 ^ uint64_t(int64_t(int32_t(v32)) >> 63)) & 0xFFFFFFFFu;
        // Both values already take one byte in the zero record, hence the two subtractions. Array
        // and packet lengths are four bytes wide whatever they hold, so nothing else changes size.
        EXPECT_EQ(roomy.size(), zeroSize + bytesOf(v) - 1 + bytesOf(zz) - 1) << bits;
        std::vector<uint8_t> exact = packed(a, roomy.size(), &rc);
        ASSERT_EQ(0, rc) << bits;
        EXPECT_EQ(roomy, exact) << bits;
        AllKinds b;
        b.construct();
        ASSERT_EQ(0, b.unpackTLV(exact.data(), exact.size(), nullptr)) << bits;
        EXPECT_EQ(v, b.ullLong) << bits;
        EXPECT_EQ(int32_t(v32), b.aCellKey[0]) << bits;
    }
}

TEST(Encoding, ZeroCountWritesOnlyTheCount) {
    Report r;
    r.construct();
    r.iSid = 1;
    EXPECT_EQ("AA 00 00 00 0F 10 02 20 00 30 00 40 00 50 00", packHex(r, true));
    // Unpacking it leaves the elements as they were.
    Report back;
    back.construct();
    back.objQue[0] = 42;
    std::vector<uint8_t> in = hexBytes("AA 00 00 00 0F 10 02 20 00 30 00 40 00 50 00");
    ASSERT_EQ(0, back.unpackTLV(in.data(), in.size(), nullptr));
    EXPECT_EQ(0, back.iObjQue_size);
    EXPECT_EQ(42, back.objQue[0]);
    // A shared count of 0 leaves out every array it counts.
    AllKinds a;
    a.construct();
    std::string hex = packHex(a, true);
    EXPECT_EQ(std::string::npos, hex.find(" 55 ")) << hex;  // no tag of field 21
}

TEST(Encoding, SharedCountTakesTheLastArrayRead) {
    AllKinds a;
    a.construct();
    // Both cell arrays go out with three elements, so the count is 3 whichever of them sets it
    // last.
    a.nCells_size = 3;
    std::vector<uint8_t> buf(4096);
    uint64_t used = 0;
    ASSERT_EQ(0, a.packTLV(buf.data(), buf.size(), &used, true));
    AllKinds b;
    b.construct();
    ASSERT_EQ(0, b.unpackTLV(buf.data(), used, nullptr));
    EXPECT_EQ(3, b.nCells_size);
}

TEST(Encoding, MaxPackedSizes) {
    uint64_t n = 0;
    Vec2 v;
    v.construct();
    EXPECT_EQ(0, v.getTLVMaxPackedSize(&n, true));
    // A bound that does not depend on the values and allows five bytes for a tag: 5 + 2 * (5 + 4)
    // = 23, where the packed Vec2 above took 15.
    EXPECT_EQ(23u, n);
    KeyValue kv;
    kv.construct();
    EXPECT_EQ(0, kv.getTLVMaxPackedSize(&n, false));
    EXPECT_EQ(23u, n);
    EXPECT_EQ(-19, kv.getTLVMaxPackedSize(nullptr, true));
    ShortKeyValue s;
    s.construct();
    s.getTLVMaxPackedSize(&n, true);
    // Varints count at their longest, five bytes for the int and three for the short: 5 + 10 + 8 =
    // 23. The fixed form gives 5 + 9 + 7 = 21.
    EXPECT_EQ(23u, n);
    s.getTLVMaxPackedSize(&n, false);
    EXPECT_EQ(21u, n);
}

TEST(Encoding, UnionOnItsOwn) {
    Any a;
    // On its own a union is told its selector by the caller, in construct, packTLV and visualize;
    // unpackTLV hands it back through sel.
    a.construct(7);
    EXPECT_STREQ("", a.vStr);
    std::strcpy(a.vStr, "hi");
    a.construct(99);  // names no member: nothing changes
    EXPECT_STREQ("hi", a.vStr);
    uint8_t buf[64];
    uint64_t used = 0;
    ASSERT_EQ(0, a.packTLV(7, buf, sizeof buf, &used, true));
    EXPECT_EQ("AA 00 00 00 0C 75 00 00 00 02 68 69", bytesHex(buf, used));
    Any back;
    back.construct(7);
    int64_t sel = 0;
    ASSERT_EQ(0, back.unpackTLV(sel, buf, 12, &used));
    EXPECT_EQ(7, sel);
    EXPECT_STREQ("hi", back.vStr);
    char text[64];
    ASSERT_EQ(0, back.visualize(7, text, sizeof text, &used, 1, '\n'));
    EXPECT_EQ("    [vStr]: hi\n", std::string(text, used));
    // Printing with an unknown selector succeeds and writes no text, while packing with one is
    // refused.
    ASSERT_EQ(0, back.visualize(9, text, sizeof text, &used, 0, '\n'));
    EXPECT_EQ(0u, used);
    // The refused pack leaves just a header in buf and its size in used, which is the input of the
    // last check.
    EXPECT_EQ(-33, a.packTLV(0, buf, sizeof buf, &used, true));
    // An empty union body holds no member.
    EXPECT_EQ(-34, back.unpackTLV(sel, buf, used, &used));
}

TEST(Encoding, FormatAndEmptyArrayChoicesOfARecord) {
    BinBlock b;
    b.construct();
    b.decryptKey = 65535;
    b.binLen = 2;
    b.binData[0] = 0x80;
    b.binData[1] = 0xFF;
    // decryptKey is unsigned and so not zigzagged: 65535 is FF FF 03. The signed binLen turns 2
    // into 04.
    EXPECT_EQ("AA 00 00 00 12 10 FF FF 03 20 04 35 00 00 00 02 80 FF", packHex(b, true));
    EXPECT_EQ("99 00 00 00 14 12 FF FF 23 00 00 00 02 35 00 00 00 02 80 FF", packHex(b, false));
    char text[128];
    uint64_t used = 0;
    ASSERT_EQ(0, b.visualize(text, sizeof text, &used, 0, '\n'));
    EXPECT_EQ("[decryptKey]: 65535\n[binLen]: 2\n[binData][0 : 1]: 128 255\n", std::string(text, used));
    std::vector<uint8_t> empty = hexBytes("AA 00 00 00 0A 35 00 00 00 00");
    // This record answers an array of length 0 with -34, where Report answers -37.
    EXPECT_EQ(-34, b.unpackTLV(empty.data(), empty.size(), nullptr));
}
