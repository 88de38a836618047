// The text form of records and the runtime's helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Codec/Tessel.h"
#include "SampleRecords.h"

using namespace sample;
using namespace kiln9_tessel;

namespace {

// The buffer is shared by all calls of one instantiation, but the result is a copy, so earlier
// texts stay intact. Without rcOut a failing call shows only in the text.
template <class R>
std::string text(const R& r, int indent, int* rcOut = nullptr, char sep = '\n') {
    static char buf[1 << 16];
    uint64_t used = 0;
    int rc = r.visualize(buf, sizeof buf, &used, indent, sep);
    if (rcOut) *rcOut = rc;
    return std::string(buf, used);
}

// The count must match the slots filled, because printing takes the length of objQue from
// iObjQue_size. nSumupQue keeps the 0 that construct gives it.
Report sampleReport() {
    Report r;
    r.construct();
    r.iSid = 3;
    r.nPhase = 1;
    r.iEndTime = 500;
    r.iObjQue_size = 2;
    r.objQue[0] = 7;
    r.objQue[1] = 9;
    return r;
}

}  // namespace

TEST(TextForm, ReportAtIndentZeroAndOne) {
    Report r = sampleReport();
    // The range in an array's label names its first and last index, so a count of 2 prints as [0 :
    // 1].
    EXPECT_EQ("[iSid]: 3\n[nPhase]: 1\n[iEndTime]: 500\n[iObjQue_size]: 2\n[nSumupQue]: 0\n[objQue][0 : 1]: 7 9\n",
              text(r, 0));
    EXPECT_EQ(
        "    [iSid]: 3\n    [nPhase]: 1\n    [iEndTime]: 500\n    [iObjQue_size]: 2\n    [nSumupQue]: 0\n"
        "    [objQue][0 : 1]: 7 9\n",
        text(r, 1));
    r.iObjQue_size = 0;
    // With count 0 the last index becomes -1, and an array of numbers still prints its label line.
    EXPECT_NE(std::string::npos, text(r, 0).find("[objQue][0 : -1]:\n"));
}

TEST(TextForm, NestedRecordsUnionsAndArraysOfRecords) {
    Vars vs;
    vs.construct();
    vs.count = 1;
    vs.vars[0].id = 7;
    // The selector has to be set along with the value: type 2 is what makes the union print
    // vInt32.
    vs.vars[0].type = 2;
    vs.vars[0].val.vInt32 = -5;
    // Each level of nesting adds four spaces, so the union's member stands at eight.
    EXPECT_EQ("[count]: 1\n[vars][0]\n    [id]: 7\n    [type]: 2\n    [val]\n        [vInt32]: -5\n", text(vs, 0));
    // A negative indent prints everything without indentation.
    EXPECT_EQ("[count]: 1\n[vars][0]\n[id]: 7\n[type]: 2\n[val]\n[vInt32]: -5\n", text(vs, -1));
    // An array of records with count 0 prints nothing; a selector naming no member prints nothing.
    vs.count = 0;
    EXPECT_EQ("[count]: 0\n", text(vs, 0));
    Var v;
    v.construct();
    v.type = 99;
    // The union's own label is still printed; only the member line below it is left out.
    EXPECT_EQ("[id]: 0\n[type]: 99\n[val]\n", text(v, 0));
}

TEST(TextForm, ScalarFormats) {
    AllKinds a;
    a.construct();
    // Bytes print in hex after widening to int, so a signed -1 becomes 0xffffffff while the
    // unsigned 0xAB stays 0xab.
    a.chByte = -1;
    a.bByte = 0xAB;
    // This is above the largest int32_t; printed as signed it would read -294967296.
    a.dwInt = 4000000000u;
    a.llLong = -5;
    a.ullLong = 18446744073709551615ull;
    a.fFloat = 0.5f;
    std::strcpy(a.szName, "abc");
    a.stSizes.wBytes_size = 2;
    a.szBytes[0] = 0x41;
    // As int8_t this is -61, whose sign extension gives the 0xffffffc3 expected below.
    a.szBytes[1] = static_cast<int8_t>(0xC3);
    std::string t = text(a, 0);
    EXPECT_NE(std::string::npos,
              t.find("[stSizes]\n    [wShorts_size]: 0\n    [wBytes_size]: 2\n[chByte]: 0xffffffff\n[bByte]: 0xab\n"));
    EXPECT_NE(std::string::npos,
              t.find("[dwInt]: 4000000000\n[llLong]: -5\n[ullLong]: 18446744073709551615\n[fFloat]: 0.500000\n"));
    EXPECT_NE(std::string::npos, t.find("[szName]: abc\n"));
    EXPECT_NE(std::string::npos, t.find("[aFixed][0 : 2]: 0 0 0\n"));
    EXPECT_NE(std::string::npos, t.find("[szBytes][0 : 1]: 0x41 0xffffffc3\n"));
    // Arrays of records have no range label; each element gets its own indexed label and an
    // indented body.
    EXPECT_NE(std::string::npos, t.find("[astCorners][1]\n    [x]: 0.000000\n"));
}

TEST(TextForm, CutTextAndEmptyBuffers) {
    Report r = sampleReport();
    // The first line takes 10 characters and its NUL an eleventh byte, which leaves no room for
    // the 12 characters of the nPhase line.
    char small[12];
    uint64_t used = 0;
    const char* s = r.visualize_ex(small, sizeof small, &used, 0, '\n');
    EXPECT_EQ(small, s);
    EXPECT_EQ(std::string("[iSid]: 3\n"), s);  // the next line did not fit
    EXPECT_EQ(10u, used);
    // The same cut is an error here, whereas visualize_ex hands back the lines that fitted.
    int rc = r.visualize(small, sizeof small, &used, 0, '\n');
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(-19, r.visualize(nullptr, 10, &used, 0, '\n'));
    // With no usable memory visualize_ex returns an empty string, not null, so its result can be
    // printed directly.
    EXPECT_STREQ("", r.visualize_ex(nullptr, 10, &used, 0, '\n'));
    EXPECT_STREQ("", r.visualize_ex(small, 0, &used, 0, '\n'));
    // On a cursor: the whole text in the cursor's memory.
    char big[256];
    TesselWriteBuf wb(big, sizeof big);
    wb.textize("head:");
    // The record is written after what the cursor already holds, yet the returned pointer is the
    // start of the memory, so "head:" is part of the result.
    EXPECT_EQ(big, r.visualize_ex(wb, 0, ' '));
    EXPECT_EQ(std::string(
                  "head:[iSid]: 3 [nPhase]: 1 [iEndTime]: 500 [iObjQue_size]: 2 [nSumupQue]: 0 [objQue][0 : 1]: 7 9 "),
              big);
    TesselWriteBuf none;
    EXPECT_STREQ("", r.visualize_ex(none, 0, '\n'));

    // Filled beforehand, so that the empty string below proves the call wrote to it.
    char lost[4] = "xyz";
    EXPECT_EQ(lost, r.getLastLostRequiredFields(lost, sizeof lost));
    EXPECT_STREQ("", lost);
    // Unlike visualize_ex, this call answers null memory or a zero size with null.
    EXPECT_EQ(nullptr, r.getLastLostRequiredFields(nullptr, 4));
    EXPECT_EQ(nullptr, r.getLastLostRequiredFields(lost, 0));
}

TEST(TextForm, ByteBufferText) {
    Buf8192 b;
    b.construct();
    EXPECT_EQ("[len]: 0\n[buf][0 : -1]:\n", text(b, 0));
    // One more than 8192, so the count is refused with -7 instead of being used as a range to
    // print.
    b.len = 8193;
    int rc = 0;
    text(b, 0, &rc);
    EXPECT_EQ(-7, rc);
}

TEST(Printers, IndentSeparatorAndMultiStr) {
    // The size is exact: two indents make 8 characters, three times "ab" makes 6 and the separator
    // 1, which with the NUL fills 16 bytes.
    char buf[16];
    TesselWriteBuf wb(buf, sizeof buf);
    EXPECT_EQ(0, TesselBufUtil::printIndent(wb, 2));
    EXPECT_EQ(8u, wb.getPosition());
    EXPECT_EQ(0, TesselBufUtil::printMultiStr(wb, "ab", 3));
    // The failed call leaves no trace: the text checked below runs straight from "ababab" to the
    // separator.
    EXPECT_EQ(-8, TesselBufUtil::printMultiStr(wb, nullptr, 1));
    EXPECT_EQ(0, TesselBufUtil::printSeparator(wb, '|'));
    EXPECT_EQ(std::string("        ababab|"), buf);
    EXPECT_EQ(-1, TesselBufUtil::printSeparator(wb, '|'));  // one byte left: separator and NUL do not fit

    char wide[64];
    TesselWriteBuf ww(wide, sizeof wide);
    const uint16_t w[] = {0x41, 0x4E2D, 0};
    EXPECT_EQ(0, TesselBufUtil::printWString(ww, 0, '\n', "[w]", w));
    // The terminating zero is printed as a unit too, although wstrlen counts only the two before
    // it.
    EXPECT_EQ(std::string("[w]:  0x0041 0x4e2d 0x0000\n"), wide);
    EXPECT_EQ(2u, TesselTypeUtil::wstrlen(w));

    char dt[64];
    TesselWriteBuf dw(dt, sizeof dt);
    tessel_datetime_t v = 0;
    ASSERT_EQ(0, TesselTypeUtil::str2TesselDateTime(v, "2024-03-05 07:08:09"));
    // The 2u ends up as the index in the label, "[t][2]".
    EXPECT_EQ(0, TesselBufUtil::printTesselDateTime(dw, 0, '\n', "[t]", 2u, v));
    EXPECT_EQ(std::string("[t][2]: 2024-03-05 07:08:09\n"), dt);
    // A new cursor on the same memory starts at its beginning, so the address replaces the date
    // text.
    TesselWriteBuf iw(dt, sizeof dt);
    tessel_ip_t ip = 0;
    ASSERT_EQ(0, TesselTypeUtil::str2TesselIP(ip, "10.1.2.3"));
    EXPECT_EQ(0, TesselBufUtil::printTesselIP(iw, 1, '\n', "[ip]", ip));
    EXPECT_EQ(std::string("    [ip]: 10.1.2.3\n"), dt);
}

TEST(Helpers, ErrorStrings) {
    // Codes of zero and above read as no error. -38 lies just past one run of known codes, and
    // -199 and -204 lie on either side of another. The trailing space in the text for -203 is part
    // of the string.
    struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "no error"},
        {3, "no error"},
        {-1, "available free space in buffer is not enough"},
        {-19, "NULL pointer as parameter"},
        {-37, "null array shouldn't be packed"},
        {-38, "unknown error"},
        {-199, "unknown error"},
        {-201, "rpc method not been implemented yet"},
        {-203, "unknown rpc method "},
        {-204, "unknown error"},
    };
    for (auto c : cases) EXPECT_STREQ(c.text, TesselError::getErrorString(c.code)) << c.code;
    EXPECT_STREQ("bad tlv encode magic", TesselError::getErrorString(TesselError::ERR_BAD_MAGIC));
}

TEST(Helpers, DateValidity) {
    // 1900 is no leap year, being divisible by 100 but not by 400, while 2000 is. Years stop at
    // four digits either way. Month 0 and day 0 pass, so valid does not mean a real calendar day.
    struct {
        int year, month, day;
        bool valid;
    } cases[] = {
        {2000, 2, 29, true},  {1900, 2, 29, false}, {2024, 2, 29, true},  {2023, 2, 29, false},
        {2024, 4, 31, false}, {2024, 4, 30, true},  {2024, 13, 1, false}, {10000, 1, 1, false},
        {-9999, 1, 1, true},  {2024, 0, 5, true},   {2024, 1, 0, true},   {2024, 1, 32, false},
    };
    for (auto c : cases) {
        // Every value in the table fits its narrower type, so the casts change nothing; 10000
        // reaches the check as 10000.
        TesselDate d{static_cast<int16_t>(c.year), static_cast<uint8_t>(c.month), static_cast<uint8_t>(c.day)};
        EXPECT_EQ(c.valid, TesselDate::isValid(d)) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(Helpers, DatesTimesAndEpoch) {
    tessel_date_t d = 0;
    EXPECT_EQ(0, TesselTypeUtil::str2TesselDate(d, "2024-02-29"));
    EXPECT_EQ(2024, TesselTypeUtil::toDate(d).nYear);
    // A well-formed text naming a day that does not exist gets the same code as one that cannot be
    // read at all.
    EXPECT_EQ(-14, TesselTypeUtil::str2TesselDate(d, "2023-02-29"));
    EXPECT_EQ(-14, TesselTypeUtil::str2TesselDate(d, "yesterday"));
    tessel_time_t t = 0;
    EXPECT_EQ(0, TesselTypeUtil::str2TesselTime(t, "23:59:59"));
    EXPECT_EQ(-13, TesselTypeUtil::str2TesselTime(t, "noon"));
    tessel_datetime_t dt = 0;
    // A bad date inside a date and time is reported with the combined type's -15, not the date's
    // own -14.
    EXPECT_EQ(-15, TesselTypeUtil::str2TesselDateTime(dt, "2024-02-30 01:02:03"));

    // The tests run with TZ=UTC.
    ASSERT_EQ(0, TesselTypeUtil::UTC2TesselDateTime(dt, 86400 + 3661));
    TesselDate day = TesselTypeUtil::toDate(TesselTypeUtil::dateOf(dt));
    TesselTime tm = TesselTypeUtil::toTime(TesselTypeUtil::timeOf(dt));
    EXPECT_EQ(1970, day.nYear);
    EXPECT_EQ(1, day.bMon);
    EXPECT_EQ(2, day.bDay);
    EXPECT_EQ(1, tm.nHour);
    EXPECT_EQ(1, tm.bMin);
    EXPECT_EQ(1, tm.bSec);
    time_t back = 0;
    ASSERT_EQ(0, TesselTypeUtil::tesselDateTime2UTC(back, dt));
    EXPECT_EQ(86400 + 3661, back);

    // Building the value does not check the hour; the conversion to UTC is what rejects it.
    tessel_datetime_t bad = TesselTypeUtil::makeDateTime(TesselTypeUtil::dateOf(dt),
                                                         TesselTypeUtil::fromTime(TesselTime{1000, 0, 0}));
    EXPECT_EQ(-15, TesselTypeUtil::tesselDateTime2UTC(back, bad));
    bad = TesselTypeUtil::makeDateTime(TesselTypeUtil::dateOf(dt), TesselTypeUtil::fromTime(TesselTime{1, 60, 0}));
    EXPECT_EQ(-15, TesselTypeUtil::tesselDateTime2UTC(back, bad));

    // Hours are signed and must compare so: read as unsigned, -1 would sort after 0.
    tessel_time_t a = TesselTypeUtil::fromTime(TesselTime{-1, 0, 0});
    tessel_time_t b = TesselTypeUtil::fromTime(TesselTime{0, 0, 0});
    EXPECT_EQ(-1, TesselTypeUtil::compareTesselTime(a, b));
    EXPECT_EQ(1, TesselTypeUtil::compareTesselDate(TesselTypeUtil::fromDate(TesselDate{2024, 1, 2}),
                                                   TesselTypeUtil::fromDate(TesselDate{2024, 1, 1})));
    EXPECT_EQ(0, TesselTypeUtil::compareTesselDateTime(dt, dt));

    EXPECT_EQ(-12, TesselTypeUtil::str2TesselIP(*reinterpret_cast<tessel_ip_t*>(&a), "300.1.1.1"));
    char ipText[8];
    tessel_ip_t ip = 0;
    ASSERT_EQ(0, TesselTypeUtil::str2TesselIP(ip, "192.168.100.200"));
    // The address needs 15 characters and a NUL, twice what ipText holds.
    EXPECT_EQ(-1, TesselTypeUtil::tesselIp2Str(ipText, sizeof ipText, ip));
}

TEST(Helpers, Hex) {
    uint8_t bytes[] = {0xFF, 0x01, 0xAB};
    // The last argument is the starting position, so 0xFF is passed over and two bytes remain.
    TesselReadBuf rb(bytes, sizeof bytes, 1);
    char out[8];
    uint64_t used = 0;
    ASSERT_EQ(0, rb.toHexStr(out, sizeof out, &used));
    EXPECT_STREQ("01AB", out);
    // Four digits and the NUL are counted, which is why a size of 4 fails next. Neither call moves
    // the position.
    EXPECT_EQ(5u, used);
    EXPECT_EQ(-1, rb.toHexStr(out, 4, &used));
    EXPECT_EQ(1u, rb.getPosition());

    uint8_t store[4] = {0, 0, 0, 0};
    TesselReadBuf wb(store, sizeof store, 1);
    // Bytes are stored from the position on, and the length becomes 3, the end of what was stored.
    // The position stays at 1, ready for reading them back.
    ASSERT_EQ(0, wb.fromHexStr("01ab", 4, &used));
    EXPECT_EQ(4u, used);
    EXPECT_EQ(0x01, store[1]);
    EXPECT_EQ(0xAB, store[2]);
    EXPECT_EQ(1u, wb.getPosition());
    EXPECT_EQ(3u, wb.getLength());
    // A character that is no hex digit and an odd number of digits have separate codes.
    EXPECT_EQ(-18, wb.fromHexStr("0g", 2, &used));
    EXPECT_EQ(-17, wb.fromHexStr("012", 3, &used));
    // Only as many characters as the room holds are taken.
    TesselReadBuf room(store, 2, 1);
    ASSERT_EQ(0, room.fromHexStr("A1B2C3", 6, &used));
    EXPECT_EQ(2u, used);
    EXPECT_EQ(0xA1, store[1]);
}
