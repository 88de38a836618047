// The byte vectors and text forms the protocol's records are known by, in both forms, and back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Protocol/CsPkg.h"
#include "tests/record_codec/Hex.h"

using namespace pelmobile;

namespace {

// Holds protocol records to known bytes and text. A table pairs a way to fill a record with its
// expected hex in the varint form, the fixed form or both; the table test packs the record,
// compares the hex, then unpacks that hex and packs it again, so reader and writer are checked
// against the same vector. Other tests measure a body without its header, look at the lengths of
// large buffers and compare printed text. Records are constructed before they are filled, because
// expected zeros and empty strings come from construct().
struct Golden {
    const char* what;
    std::function<std::string(bool varint, int* rc)> pack;
    std::function<std::string(const std::string& hex, int* rc)> repack;  // unpack, then pack again
    const char* varint;                                                  // null: not given
    const char* fixed;
};

// The record type R lives on only inside the two closures, which lets records of unrelated types
// share one vector of Golden. fill must be given as a std::function<void(R&)> or something that
// converts to it, and R is named by the caller since it can't be deduced from a lambda.
template <class R>
Golden golden(const char* what, std::function<void(R&)> fill, const char* varint, const char* fixed) {
    // fill is captured by value because the closure is called after golden() has returned.
    auto pack = [fill](bool v, int* rc) {
        auto r = std::make_unique<R>();
        r->construct();
        fill(*r);
        return packHex(*r, v, rc);
    };
    // Packs even after a failed unpack, so a mismatch shows how far the reader got. hex must hold
    // at least one byte, as the first one is read to pick the form.
    auto repack = [](const std::string& hex, int* rc) {
        std::vector<uint8_t> in = hexBytes(hex);
        auto r = std::make_unique<R>();
        r->construct();
        uint64_t used = 0;
        *rc = r->unpackTLV(in.data(), in.size(), &used);
        // Bytes left over after a good unpack count as a failure too; 1 keeps this apart from the
        // negative codes of the codec.
        if (*rc == 0 && used != in.size()) *rc = 1;
        int prc = 0;
        // The first byte tells the form: AA is varint and 99 is fixed, so the record goes back out
        // in the form it came in.
        std::string out = packHex(*r, in[0] == 0xAA, &prc);
        // An unpack error wins over a pack error, since it came first.
        if (*rc == 0) *rc = prc;
        return out;
    };
    return {what, pack, repack, varint, fixed};
}

// After the form byte come four big-endian bytes of total length, header included: 0x27 is 39. A
// tag is the field id times 16 plus the wire type, itself a varint: 4361 * 16 + 5 = 69781 gives 95
// A1 04. Signed values are zigzag coded, so cmd 4361 becomes 8722, written 92 44.
const char* kPingVarint =
    "AA 00 00 00 27 15 00 00 00 0F 10 00 20 00 30 92 44 40 A8 81 04 50 00 60 00 "
    "25 00 00 00 09 95 A1 04 00 00 00 02 10 0A";
// Here numbers keep their full width, so cmd is 33 00 00 11 09, but tags are still varints: the
// body tag 95 A1 04 is the same in both forms.
const char* kPingFixed =
    "99 00 00 00 39 15 00 00 00 1E 13 00 00 00 00 23 00 00 00 00 33 00 00 11 09 43 00 00 80 54 "
    "53 00 00 00 00 63 00 00 00 00 25 00 00 00 0C 95 A1 04 00 00 00 05 13 00 00 00 05";

// Expects a constructed packet. cmd chooses the body member that gets packed, so it has to match
// the member filled below; the head's other fields stay 0 and are still written.
void heartbeat(CsPkg& p) {
    p.head.cmd = CsCmd::c2SPing;
    p.head.len = kPkgHeadLen;
    p.body.c2SPing.arg1 = 5;
}

std::vector<Golden> goldens() {
    return {
        golden<CsPkg>("heartbeat", heartbeat, kPingVarint, kPingFixed),
        golden<Vars>(
            "Vars count 0", [](Vars&) {}, "AA 00 00 00 07 10 00", "99 00 00 00 0A 13 00 00 00 00"),
        golden<Args>(
            "Args zeros", [](Args&) {}, "AA 00 00 00 11 10 00 20 00 30 00 40 00 50 00 60 00",
            "99 00 00 00 2B 13 00 00 00 00 23 00 00 00 00 33 00 00 00 00 43 00 00 00 00 "
            "54 00 00 00 00 00 00 00 00 64 00 00 00 00 00 00 00 00"),
        golden<Args>(
            "Args mixed",
            [](Args& a) {
                // Zigzag turns -1 into 1, 300 into 600 (D8 04) and -2 into 3. arg6 is unsigned and
                // goes out plain, so the same 300 is AC 02 there.
                a.arg1 = -1;
                a.arg2 = 300;
                a.arg5 = -2;
                a.arg6 = 300;
            },
            "AA 00 00 00 13 10 01 20 D8 04 30 00 40 00 50 03 60 AC 02", nullptr),
        golden<Var>(
            "Var vInt32 -5",
            [](Var& v) {
                // type selects the union member and is also its field id inside val: type 2 gives
                // the inner tag 20, and -5 zigzags to 9.
                v.id = 7;
                v.type = 2;
                v.val.vInt32 = -5;
            },
            "AA 00 00 00 10 10 0E 20 04 35 00 00 00 02 20 09",
            "99 00 00 00 19 13 00 00 00 07 23 00 00 00 02 35 00 00 00 05 23 FF FF FF FB"),
        golden<Var>(
            "Var vBin takes a two-byte tag",
            [](Var& v) {
                // Ids up to 7 fit a one-byte tag. Id 8 gives 8 * 16 + 5 = 133, which needs a
                // second varint byte: 85 01.
                v.type = 8;
                std::strcpy(v.val.vBin, "ab");
            },
            "AA 00 00 00 16 10 00 20 10 35 00 00 00 08 85 01 00 00 00 02 61 62", nullptr),
        golden<Notify>(
            "Notify 4865 with arg1 17",
            [](Notify& n) {
                n.notify = 4865;
                n.arg1 = 17;
            },
            "AA 00 00 00 14 10 82 4C 20 22 30 00 40 00 50 00 60 00 70 00", nullptr),
        golden<Err>(
            "Err 5122", [](Err& e) { e.err = 5122; },
            "AA 00 00 00 17 10 00 20 84 50 30 00 40 00 50 00 60 00 70 00 80 01 00",
            "99 00 00 00 36 13 00 00 00 00 23 00 00 14 02 33 00 00 00 00 43 00 00 00 00 "
            "53 00 00 00 00 63 00 00 00 00 74 00 00 00 00 00 00 00 00 "
            "84 01 00 00 00 00 00 00 00 00"),
        golden<CsBuf8192>(
            "CsBuf8192 abc",
            [](CsBuf8192& b) {
                // len decides how much of buf is sent, so it must be set along with the bytes. The
                // three bytes go out as they are in both forms, while len itself changes from 06
                // to four bytes.
                b.len = 3;
                std::memcpy(b.buf, "abc", 3);
            },
            "AA 00 00 00 0F 10 06 25 00 00 00 03 61 62 63", "99 00 00 00 12 13 00 00 00 03 25 00 00 00 03 61 62 63"),
        golden<CsBuf8192>(
            "CsBuf8192 empty", [](CsBuf8192&) {}, "AA 00 00 00 07 10 00", nullptr),
        golden<C2SProofSeq>(
            "C2SProofSeq 300", [](C2SProofSeq& s) { s.seq = 300; }, "AA 00 00 00 08 10 D8 04",
            "99 00 00 00 0A 13 00 00 01 2C"),
        golden<C2SProofSeq>(
            "C2SProofSeq -1", [](C2SProofSeq& s) { s.seq = -1; }, "AA 00 00 00 07 10 01",
            "99 00 00 00 0A 13 FF FF FF FF"),
        golden<C2SRecordReq>(
            "C2SRecordReq 0", [](C2SRecordReq&) {}, "AA 00 00 00 07 10 00", "99 00 00 00 0A 13 00 00 00 00"),
        golden<C2SRecordReq>(
            "C2SRecordReq -1", [](C2SRecordReq& r) { r.arg1 = -1; }, "AA 00 00 00 07 10 01", nullptr),
        golden<C2SReNameReq>(
            "rename empty", [](C2SReNameReq&) {}, "AA 00 00 00 0A 15 00 00 00 00", "99 00 00 00 0A 15 00 00 00 00"),
        golden<C2SReNameReq>(
            "rename abc", [](C2SReNameReq& r) { std::strcpy(r.name, "abc"); }, "AA 00 00 00 0D 15 00 00 00 03 61 62 63",
            "99 00 00 00 0D 15 00 00 00 03 61 62 63"),
        golden<S2CRecord>(
            "S2CRecord with an empty record", [](S2CRecord&) {},
            "AA 00 00 00 15 10 00 25 00 00 00 00 30 00 45 00 00 00 02 10 00",
            "99 00 00 00 1E 13 00 00 00 00 25 00 00 00 00 33 00 00 00 00 "
            "45 00 00 00 05 13 00 00 00 00"),
        golden<S2CGAppLevelRsp>(
            "S2CGAppLevelRsp 0 levels", [](S2CGAppLevelRsp&) {}, "AA 00 00 00 07 10 00",
            "99 00 00 00 0A 13 00 00 00 00"),
        golden<S2CGAppLevelRsp>(
            "S2CGAppLevelRsp 2 levels",
            [](S2CGAppLevelRsp& r) {
                // The array's length field counts bytes and not elements: two levels take 2 bytes
                // as varints (06 01) but 8 in the fixed form.
                r.levelCnt = 2;
                r.levelID[0] = 3;
                r.levelID[1] = -1;
            },
            "AA 00 00 00 0E 10 04 25 00 00 00 02 06 01",
            "99 00 00 00 17 13 00 00 00 02 25 00 00 00 08 00 00 00 03 FF FF FF FF"),
        golden<C2SArmBinUpdateReq>(
            "decryptKey 65535", [](C2SArmBinUpdateReq& r) { r.decryptKey = 65535; }, "AA 00 00 00 0B 10 FF FF 03 20 00",
            "99 00 00 00 0D 12 FF FF 23 00 00 00 00"),
        golden<UserRank>(
            "posPercent 0.5", [](UserRank& u) { u.posPercent = 0.5f; },
            "AA 00 00 00 14 10 00 20 00 33 3F 00 00 00 40 00 50 00 60 00",
            "99 00 00 00 27 13 00 00 00 00 23 00 00 00 00 33 3F 00 00 00 43 00 00 00 00 "
            "54 00 00 00 00 00 00 00 00 63 00 00 00 00"),
        golden<S2CRankTopRsp>(
            "posStart -1", [](S2CRankTopRsp& r) { r.posStart = -1; },
            "AA 00 00 00 1F 10 00 25 00 00 00 0F 10 00 20 00 33 00 00 00 00 40 00 50 00 60 00 "
            "30 01 40 00",
            "99 00 00 00 3B 13 00 00 00 00 25 00 00 00 22 13 00 00 00 00 23 00 00 00 00 "
            "33 00 00 00 00 43 00 00 00 00 54 00 00 00 00 00 00 00 00 63 00 00 00 00 "
            "33 FF FF FF FF 43 00 00 00 00"),
    };
}

}  // namespace

// want is a C string, but the other side of each comparison is a std::string, so the text is
// compared and not the pointer.
TEST(Golden, EveryVectorBothFormsAndBack) {
    for (const Golden& g : goldens()) {
        SCOPED_TRACE(g.what);
        for (bool varint : {true, false}) {
            const char* want = varint ? g.varint : g.fixed;
            if (!want) continue;
            // Starts at a value no check accepts, so a pack that left rc unset would fail the
            // test.
            int rc = -100;
            EXPECT_EQ(want, g.pack(varint, &rc)) << (varint ? "varint" : "fixed");
            EXPECT_EQ(0, rc);
            EXPECT_EQ(want, g.repack(want, &rc));
            EXPECT_EQ(0, rc);
        }
    }
    // Ties the two literals to the totals in their own headers, 0x27 and 0x39, so a byte lost
    // while editing them is noticed.
    EXPECT_EQ(39u, hexBytes(kPingVarint).size());
    EXPECT_EQ(57u, hexBytes(kPingFixed).size());
}

// Calls the body packers directly, which write no 5-byte header. The sizes are therefore the
// totals of the Err vector less 5: 23 - 5 = 18 and 54 - 5 = 49.
TEST(Golden, ErrBodiesAre18And49Bytes) {
    Err e;
    e.construct();
    e.err = 5122;
    uint8_t buf[64];
    for (auto [varint, size] : {std::pair{true, 18u}, std::pair{false, 49u}}) {
        // A new write buffer for each form starts the position at 0 again.
        kiln9_tessel::TesselWriteBuf b(buf, sizeof buf);
        ASSERT_EQ(0, varint ? e.packTLVWithVarint(b) : e.packTLVNoVarint(b));
        EXPECT_EQ(size, b.getPosition());
    }
}

// The count is zigzagged before it becomes a varint: 8192 turns into 16384, or 80 80 01, and 32768
// into 65536, or 80 80 04. The array's own length stays a plain four-byte number.
TEST(Golden, ByteBufferLengthsAsVarints) {
    struct {
        int32_t len;
        const char* head;
    } cases[] = {{8192, "10 80 80 01 25 00 00 20 00"}, {32768, "10 80 80 04 25 00 00 80 00"}};
    for (auto c : cases) {
        auto b = std::make_unique<CsBuf32768>();
        b->construct();
        b->len = c.len;
        // Marks the last byte that len covers, so the final check proves the content went out to
        // its end.
        b->buf[c.len - 1] = 'z';
        int rc = 0;
        std::string hex = packHex(*b, true, &rc);
        ASSERT_EQ(0, rc) << c.len;
        // Each byte takes three characters in the hex text, so 15 skips the 5 header bytes.
        EXPECT_EQ(c.head, hex.substr(15, std::strlen(c.head))) << c.len;
        EXPECT_EQ("7A", hex.substr(hex.size() - 2));
    }
}

namespace {

// indent counts levels of four spaces. The text is cut at used and not at a NUL.
template <class R>
std::string textOf(const R& r, int indent = 0) {
    // Static because 128 KiB is a lot for the stack; each call overwrites it, which is fine as the
    // result is a copy.
    static char buf[1 << 17];
    uint64_t used = 0;
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_EQ(0, r.visualize(buf, sizeof buf, &used, indent, '\n'));
    return std::string(buf, used);
}

}  // namespace

TEST(Golden, TextForms) {
    CsPkg p;
    p.construct();
    heartbeat(p);
    EXPECT_EQ(
        "[head]\n    [version]: 0\n    [seq]: 0\n    [cmd]: 4361\n    [len]: 32852\n    [headl]: "
        "0\n"
        "    [bodyl]: 0\n[body]\n    [c2SPing]\n        [arg1]: 5\n",
        textOf(p));

    Var v;
    v.construct();
    v.type = 1;
    // Printed in hex at the width of an int, so -1 shows as eight f digits.
    v.val.vBool = -1;
    EXPECT_EQ("[id]: 0\n[type]: 1\n[val]\n    [vBool]: 0xffffffff\n", textOf(v));

    CsBuf8192 b;
    b.construct();
    // The printed range ends at the count less 1, which gives -1 for an empty buffer.
    EXPECT_EQ("[len]: 0\n[buf][0 : -1]:\n", textOf(b));
    b.len = 2;
    b.buf[0] = 0x41;
    // The elements are char, and a negative one is sign-extended before printing: 0xC3 comes out
    // as 0xffffffc3.
    b.buf[1] = static_cast<char>(0xC3);
    EXPECT_EQ("[len]: 2\n[buf][0 : 1]: 0x41 0xffffffc3\n", textOf(b));

    S2CRecord r;
    r.construct();
    EXPECT_EQ("[seq]: 0\n[name]: \n[saveTime]: 0\n[record]\n    [len]: 0\n    [buf][0 : -1]:\n", textOf(r));

    Args a;
    a.construct();
    a.arg1 = -1;
    a.arg5 = -2;
    // The largest uint64 would print as -1 if it went through a signed format.
    a.arg6 = 18446744073709551615ull;
    EXPECT_EQ("[arg1]: -1\n[arg2]: 0\n[arg3]: 0\n[arg4]: 0\n[arg5]: -2\n[arg6]: 18446744073709551615\n", textOf(a));

    // Strings as their text, the login token included; uint64 by %llu.
    C2SCheckValidity c;
    c.construct();
    c.gameVer = (674ull + 5) << 16;
    std::strcpy(c.token, "tok");
    EXPECT_EQ("[gameVer]: 44498944\n[protoVer]: 0\n[devId]: \n[platType]: 0\n[token]: tok\n", textOf(c));

    S2CArmBinUpdateRsp d;
    d.construct();
    d.binLen = 2;
    // Above 127 on purpose: these bytes print as unsigned decimals, unlike the hex of CsBuf8192.
    d.binData[0] = 0x80;
    d.binData[1] = 7;
    EXPECT_EQ("[binLen]: 2\n[binData][0 : 1]: 128 7\n", textOf(d));

    S2CRankTopRsp page;
    page.construct();
    page.rankType = 202;
    // Rows are printed up to count, so the row filled below needs it to be at least 1.
    page.count = 1;
    std::strcpy(page.rankPage[0].userInfo.name, "ann");
    page.rankPage[0].score = 9;
    const std::string t = textOf(page);
    EXPECT_NE(std::string::npos, t.find("[rankType]: 202\n[selfRank]\n    [posType]: 0\n")) << t;
    EXPECT_NE(std::string::npos, t.find("    [posPercent]: 0.000000\n")) << t;
    EXPECT_NE(std::string::npos,
              t.find("[count]: 1\n[rankPage][0]\n    [userInfo]\n        [uid]: 0\n        [name]: ann\n"))
        << t;

    CS2OSSHotPoint h;
    h.construct();
    // One count serves all three arrays, so each prints two elements. 65537 would come out as 1 if
    // it were cut to 16 bits.
    h.statCnt = 2;
    h.pointIndex[1] = 65537;
    h.pointFailCnt[0] = -3;
    EXPECT_EQ(
        "    [stageID]: 0\n    [endReason]: 0\n    [playDuration]: 0\n    [pointScale]: 0\n    "
        "[statCnt]: 2\n"
        "    [pointIndex][0 : 1]: 0 65537\n    [pointSuccCnt][0 : 1]: 0 0\n    [pointFailCnt][0 : "
        "1]: -3 0\n",
        textOf(h, 1));
}
