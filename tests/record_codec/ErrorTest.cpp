// What the codec refuses, and with which code.
#include <gtest/gtest.h>

#include <cstring>

#include "Hex.h"
#include "SampleRecords.h"

using namespace sample;

namespace {

// Feeds damaged or unusual packets to the codec and checks the return code, and, where the input
// is accepted, what the record holds afterwards. Malformed input runs through a table: each row
// names an instance of unpackRc, which turns hex into bytes, constructs a record of its type and
// returns the code of unpackTLV. Inputs that need building, such as a string without its NUL or an
// array with one element too many, have their own tests, as do packing into short buffers and tags
// in unexpected bytes or order.
template <class R>
int unpackRc(const std::string& hex) {
    std::vector<uint8_t> in = hexBytes(hex);
    R r;
    r.construct();
    return r.unpackTLV(in.data(), in.size(), nullptr);
}

// The function pointer lets one table mix record types, since the instances of unpackRc share a
// signature.
struct UnpackCase {
    const char* what;
    int (*unpack)(const std::string&);
    const char* hex;
    int rc;
};

// Two codes are easily confused: -2 means the data ran out or a varint was too wide, -34 that a
// value crossed the end of the length enclosing it. So a union of length 1 holding 20 09 gives
// -34, although the 09 is there to read. Width is judged on the decoded value: 80 80 04 is 65536
// and too wide for 16 bits, FF FF 03 is 65535 and fits. Counts are checked even when their array
// never comes: 52 is the zigzag of 41, one above the capacity of 40, and 50 is that of 40.
const UnpackCase kUnpackCases[] = {
    {"four bytes", unpackRc<KeyValue>, "AA 00 00 00", -2},
    {"bad magic", unpackRc<KeyValue>, "98 00 00 00 09 10 02 20 01", -32},
    {"header one byte longer than the buffer", unpackRc<KeyValue>, "AA 00 00 00 0A 10 02 20 01", -2},
    {"header length below 5", unpackRc<KeyValue>, "AA 00 00 00 04 10 02", -34},
    {"trailing bytes behind the length", unpackRc<KeyValue>, "AA 00 00 00 09 10 02 20 01 FF FF", 0},
    {"last field past the length", unpackRc<KeyValue>, "AA 00 00 00 08 10 02 20 01", -34},
    {"unknown wire 0", unpackRc<KeyValue>, "AA 00 00 00 0C 10 02 50 AC 02 20 01", 0},
    {"unknown wire 1", unpackRc<KeyValue>, "AA 00 00 00 0B 10 02 51 FF 20 01", 0},
    {"unknown wire 2", unpackRc<KeyValue>, "AA 00 00 00 0C 10 02 52 00 01 20 01", 0},
    {"unknown wire 3", unpackRc<KeyValue>, "AA 00 00 00 0E 10 02 53 00 00 00 01 20 01", 0},
    {"unknown wire 4", unpackRc<KeyValue>, "AA 00 00 00 12 10 02 54 00 00 00 00 00 00 00 01 20 01", 0},
    {"unknown wire 5", unpackRc<KeyValue>, "AA 00 00 00 10 10 02 55 00 00 00 02 AB CD 20 01", 0},
    {"unknown wire 6", unpackRc<KeyValue>, "AA 00 00 00 0A 10 02 56 20 01", -35},
    {"unknown wire 5 longer than the data", unpackRc<KeyValue>, "AA 00 00 00 0C 10 02 55 00 00 00 09 20 01", -2},
    {"unknown varint over 64 bits", unpackRc<KeyValue>, "AA 00 00 00 12 50 80 80 80 80 80 80 80 80 80 02 10 02 20 01",
     -2},
    {"tag over 32 bits", unpackRc<KeyValue>, "AA 00 00 00 0A 80 80 80 80 10", -2},
    {"data ends inside a tag", unpackRc<KeyValue>, "AA 00 00 00 06 80", -2},
    {"int16 varint over 16 bits", unpackRc<ShortKeyValue>, "AA 00 00 00 0B 10 0E 20 80 80 04", -2},
    {"int16 varint of 16 bits", unpackRc<ShortKeyValue>, "AA 00 00 00 0B 10 0E 20 FF FF 03", 0},
    {"int32 varint over 32 bits", unpackRc<KeyValue>, "AA 00 00 00 0D 10 80 80 80 80 10 20 01", -2},
    {"int32 varint of 32 bits", unpackRc<KeyValue>, "AA 00 00 00 0D 10 FF FF FF FF 0F 20 01", 0},
    {"data ends inside a varint", unpackRc<KeyValue>, "AA 00 00 00 07 10 80", -2},
    {"fixed value cut short", unpackRc<KeyValue>, "99 00 00 00 08 13 00 00", -2},
    {"count -1 without its array", unpackRc<Report>, "AA 00 00 00 07 40 01", -6},
    {"count CAP + 1 without its array", unpackRc<Report>, "AA 00 00 00 07 40 52", -7},
    {"count CAP without its array", unpackRc<Report>, "AA 00 00 00 07 40 50", 0},
    {"array of length 0", unpackRc<Report>, "AA 00 00 00 0A 65 00 00 00 00", -37},
    {"array length longer than the data", unpackRc<Report>, "AA 00 00 00 0B 65 00 00 00 02 02", -2},
    {"array element past the array", unpackRc<Report>, "AA 00 00 00 0D 65 00 00 00 01 80 01 10 02", -34},
    {"record element past the array", unpackRc<Vars>, "AA 00 00 00 11 25 00 00 00 06 00 00 00 03 10 02 20 04", -34},
    {"union of length 0", unpackRc<Var>, "AA 00 00 00 0A 35 00 00 00 00", -34},
    {"union member past the union", unpackRc<Var>, "AA 00 00 00 0C 35 00 00 00 01 20 09", -34},
    {"nested record of length 0", unpackRc<Pkg>, "AA 00 00 00 0A 15 00 00 00 00", 0},
    {"nested field past the nested record", unpackRc<Pkg>, "AA 00 00 00 0C 15 00 00 00 01 10 02", -34},
    {"string longer than the data", unpackRc<Var>, "AA 00 00 00 15 10 02 35 00 00 00 09 75 00 00 00 09 41 41 41 41",
     -2},
    {"byte buffer longer than its capacity", unpackRc<Buf8192>, "AA 00 00 20 0B 25 00 00 20 01", -7},
};

}  // namespace

TEST(Errors, UnpackTable) {
    for (const UnpackCase& c : kUnpackCases) {
        std::string hex = c.hex;
        // The row is found by its text, so renaming it there means renaming it here. The 8193 zero
        // bytes complete the total 20 0B (5 + 5 + 8193); without them the data would be short of
        // what the array's length announces.
        if (std::string(c.what) == "byte buffer longer than its capacity") hex += std::string(8193 * 2, '0');
        EXPECT_EQ(c.rc, c.unpack(hex)) << c.what;
    }
}

TEST(Errors, UnknownFieldsAroundKnownOnes) {
    for (const char* hex : {"AA 00 00 00 0C 10 02 50 AC 02 20 01", "AA 00 00 00 10 10 02 55 00 00 00 02 AB CD 20 01",
                            "AA 00 00 00 12 10 02 54 00 00 00 00 00 00 00 01 20 01"}) {
        std::vector<uint8_t> in = hexBytes(hex);
        KeyValue kv;
        kv.construct();
        ASSERT_EQ(0, kv.unpackTLV(in.data(), in.size(), nullptr));
        EXPECT_EQ(1, kv.iKey);
        // iValue follows the unknown field, so it comes out right only if the skip ended exactly
        // at its tag.
        EXPECT_EQ(-1, kv.iValue);
    }
}

TEST(Errors, KnownIdIsReadAsItsDeclaredType) {
    // Id 1 arrives with wire type 5 in its tag; it is still read as a zigzag varint.
    std::vector<uint8_t> in = hexBytes("AA 00 00 00 09 15 02 20 01");
    KeyValue kv;
    kv.construct();
    // Were the wire type obeyed, 02 20 01 would be taken for the start of a four-byte length.
    ASSERT_EQ(0, kv.unpackTLV(in.data(), in.size(), nullptr));
    EXPECT_EQ(1, kv.iKey);
}

TEST(Errors, TrailingBytesAndUsedSize) {
    std::vector<uint8_t> in = hexBytes("AA 00 00 00 09 10 02 20 01 FF FF");
    KeyValue kv;
    kv.construct();
    uint64_t used = 0;
    ASSERT_EQ(0, kv.unpackTLV(in.data(), in.size(), &used));
    // The size comes from the packet's header, not from the 11 bytes passed in, so a caller can
    // find where the packet ends.
    EXPECT_EQ(9u, used);
    EXPECT_EQ(-19, kv.unpackTLV(nullptr, 9, &used));
    EXPECT_EQ(-19, kv.packTLV(nullptr, 9, &used, true));
    uint8_t one[1];
    // An empty buffer counts as a bad argument, not as one that is too short, which would be -1.
    EXPECT_EQ(-19, kv.packTLV(one, 0, &used, true));
}

TEST(Errors, StringsAtNAndNPlusOne) {
    AllKinds a;
    a.construct();
    // Seven characters and the NUL fill all eight bytes of szName, the longest string it can hold.
    std::memcpy(a.szName, "1234567", 8);
    int rc = 0;
    packHex(a, true, &rc);
    EXPECT_EQ(0, rc);
    std::memcpy(a.szName, "12345678", 8);  // no NUL within the field
    packHex(a, true, &rc);
    EXPECT_EQ(-3, rc);

    // A stored length of N + 1 is refused; N is read.
    Var v;
    v.construct();
    v.type = 7;
    std::memset(v.val.vStr, 'a', 127);
    v.val.vStr[127] = 0;
    std::string hex = packHex(v, true, &rc);
    ASSERT_EQ(0, rc);
    std::vector<uint8_t> bytes = hexBytes(hex);
    Var back;
    back.construct();
    ASSERT_EQ(0, back.unpackTLV(bytes.data(), bytes.size(), nullptr));
    EXPECT_EQ(127u, std::strlen(back.val.vStr));
    bytes[0x11 - 5 + 5 + 4 - 4] = 0x80;  // the member's length byte: 0x7F becomes 0x80
    EXPECT_EQ(-3, back.unpackTLV(bytes.data(), bytes.size(), nullptr));
}

TEST(Errors, CountsOnPackAndInTheTextForm) {
    struct {
        int32_t count;
        int rc;
    } cases[] = {{-1, -6}, {0, 0}, {40, 0}, {41, -7}};
    // 40 is the capacity of objQue. Packing and printing must agree on the code for every count.
    for (auto c : cases) {
        Report r;
        r.construct();
        r.iObjQue_size = c.count;
        int rc = 0;
        packHex(r, true, &rc);
        EXPECT_EQ(c.rc, rc) << c.count;
        char text[4096];
        EXPECT_EQ(c.rc, r.visualize(text, sizeof text, nullptr, 0, '\n')) << c.count;
    }
    // Unsigned counts in a nested record are checked against their capacity only.
    AllKinds a;
    a.construct();
    // nShorts holds five elements; its count sits in stSizes, but the check is made against the
    // array outside that record.
    a.stSizes.wShorts_size = 6;
    int rc = 0;
    packHex(a, true, &rc);
    EXPECT_EQ(-7, rc);
}

TEST(Errors, MoreElementsThanTheCapacity) {
    Report r;
    r.construct();
    r.iObjQue_size = 40;
    std::vector<uint8_t> buf(4096);
    uint64_t used = 0;
    ASSERT_EQ(0, r.packTLV(buf.data(), buf.size(), &used, false));
    // One more 4-byte element inside the array and the record.
    std::vector<uint8_t> bigger(buf.begin(), buf.begin() + static_cast<long>(used));
    bigger.insert(bigger.end(), {0, 0, 0, 9});
    uint32_t total = static_cast<uint32_t>(bigger.size());
    bigger[1] = 0, bigger[2] = 0, bigger[3] = static_cast<uint8_t>(total >> 8), bigger[4] = static_cast<uint8_t>(total);
    // In the fixed form the 40 elements take 160 bytes at the very end of the packet, with the
    // array's length right before them. Both this length and the header's total have to grow by 4,
    // so that the 41st element is well framed and the capacity is what stops it.
    size_t lenAt = used - 160 - 4;  // the array's 4-byte length
    bigger[lenAt + 2] = static_cast<uint8_t>(164 >> 8);
    bigger[lenAt + 3] = static_cast<uint8_t>(164 & 0xFF);
    Report back;
    back.construct();
    EXPECT_EQ(-7, back.unpackTLV(bigger.data(), bigger.size(), nullptr));
}

TEST(Errors, BufferOneByteTooShort) {
    KeyValue kv;
    kv.construct();
    kv.iKey = 300;
    kv.iValue = -300;
    uint8_t buf[10];
    std::memset(buf, 0xEE, sizeof buf);
    uint64_t used = 0;
    EXPECT_EQ(-1, kv.packTLV(buf, sizeof buf, &used, true));  // needs 11
    EXPECT_EQ(9u, used);                                      // header, id 1, and the tag of id 2
    // One byte is left after the tag, and D7 04 needs two: a varint that does not fit is not
    // begun. The header still gets the length of what was written, 09.
    EXPECT_EQ("AA 00 00 00 09 10 D8 04 20", bytesHex(buf, used));
    // With no room for the header's length the fields follow the magic and run out of room.
    uint8_t tiny[3];
    EXPECT_EQ(-1, kv.packTLV(tiny, sizeof tiny, &used, true));
    // The magic and the tag 10 fit; the two bytes of D8 04 do not.
    EXPECT_EQ(2u, used);
}

TEST(Errors, NestedRecordOfLengthZeroKeepsItsValues) {
    std::vector<uint8_t> in = hexBytes("AA 00 00 00 0A 15 00 00 00 00");
    Pkg p;
    p.construct();
    // Values that construct would not leave behind, so a reset of the nested record would show.
    p.head.seq = 77;
    p.head.tesselPresence[0] = 5;
    ASSERT_EQ(0, p.unpackTLV(in.data(), in.size(), nullptr));
    EXPECT_EQ(77, p.head.seq);
    EXPECT_EQ(5u, p.head.tesselPresence[0]);
    // The outer record still notes that the head was present, although it brought no fields.
    EXPECT_EQ(1u, p.tesselPresence[0]);
}

// A field whose tag is the bytes the packer writes for it, in declaration order, is read without
// decoding its tag; everything else decodes the tag. Both ways give the same record.
TEST(Errors, TagsInOtherBytesOrOrderReadTheSame) {
    struct Case {
        const char* what;
        const char* fields;  // after the header
        int64_t llLong;      // id 7, one-byte tag 70
        uint64_t ullLong;    // id 8, two-byte tag 80 01
    };
    // 70 is id 7 and 80 01 is 128 = 8 * 16, id 8, both with wire type 0. Padding keeps the value:
    // F0 00 is still 70, and 80 81 00 is still 128. llLong is zigzagged, so 04 reads as 2 and 06
    // as 3, while ullLong is plain. F0 07 is 1008 = 63 * 16, an id the record does not have, and
    // the 01 behind it is skipped.
    const Case cases[] = {
        {"as packed", "70 04 80 01 05", 2, 5},
        {"one-byte tag in two bytes", "F0 00 04 80 01 05", 2, 5},
        {"two-byte tag in three bytes", "70 04 80 81 00 05", 2, 5},
        {"two-byte tag with another wire type", "70 04 85 01 05", 2, 5},
        {"out of order", "80 01 05 70 04", 2, 5},
        {"repeated: the last one stays", "70 04 70 06 80 01 05", 3, 5},
        {"an unknown field between", "70 04 F0 07 01 80 01 05", 2, 5},
        {"the second field only", "80 01 09", 0, 9},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> fields = hexBytes(c.fields);
        // The upper three length bytes can stay zero because the field lists are only a few bytes
        // long.
        std::vector<uint8_t> in = {0xAA, 0, 0, 0, uint8_t(5 + fields.size())};
        in.insert(in.end(), fields.begin(), fields.end());
        AllKinds r;
        r.construct();
        ASSERT_EQ(0, r.unpackTLV(in.data(), in.size(), nullptr)) << c.what;
        EXPECT_EQ(c.llLong, r.llLong) << c.what;
        EXPECT_EQ(c.ullLong, r.ullLong) << c.what;
    }
}
