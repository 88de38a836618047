/*
 * Pins the string helpers to literal results: formatting, tolerant parsing, splitting, path pieces
 * and codings. Some helpers are reached through UtilStr and others are global functions; where a
 * name exists in both forms, the two can give different results, as the path tests show. Many
 * checks reuse an output variable from the call before, so the order of lines inside a test
 * matters. The clock is the one thing a test switches for its own use and must put back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "Common/UtilStr.h"
#include "clock/Clock.h"

namespace {
// The formatters and parsers take these local structs directly, so they rely on the member names
// x, y and z and not on one particular vector type.
struct V2 {
    float x, y;
};
struct V3 {
    float x, y, z;
};
struct L {
    short x, y;
};
}  // namespace

TEST(UtilStr, Formatting) {
    EXPECT_EQ(UtilStr::vec2_to_str_brackets(V2{1.5f, 2}), "[1.50,2.00]");
    // Four decimals here and in the highp form, against two in the plain vector forms.
    EXPECT_EQ(UtilStr::ap_to_str_brackets(V2{0.5f, 1}), "[0.5000,1.0000]");
    EXPECT_EQ(UtilStr::loc_to_str_brackets(L{-3, 7}), "[-3,7]");
    EXPECT_EQ(UtilStr::vec3_to_str_brackets(V3{1, 2, 3}), "[1.00,2.00,3.00]");
    EXPECT_EQ(UtilStr::vec3_to_str_brackets_highp(V3{1, 2, 3}), "[1.0000,2.0000,3.0000]");
    EXPECT_EQ(UtilStr::path_to_str_brackets(std::vector<V2>{{1, 2}, {3, 4}}), "[1.00,2.00][3.00,4.00]");
    EXPECT_EQ(UtilStr::path_to_str_brackets(std::vector<V2>{}), "");
    V3 a{1, 2, 3};
    EXPECT_EQ(UtilStr::vec3s_to_str_brackets(std::vector<V3*>{&a, &a}), "[1.00,2.00,3.00][1.00,2.00,3.00]");
    EXPECT_EQ(UtilStr::ints_to_str_brackets({}), "");
    EXPECT_EQ(UtilStr::ints_to_str_brackets({7}), "[7]");
    EXPECT_EQ(UtilStr::ints_to_str({1, -2, 3}), "1,-2,3");
    // Bit positions count from 0, lowest first: 40 is 8 + 32, which gives 3,5.
    EXPECT_EQ(UtilStr::funcBits_to_str(0x80000001u), "0,31");
    EXPECT_EQ(UtilStr::funcBits_to_str(40), "3,5");
    EXPECT_EQ(UtilStr::funcBits_to_str(0), "");
    EXPECT_EQ(UtilStr::getPlatformStr(), "android");
}

TEST(UtilStr, DatetimeReadsTheClock) {
    // The simulated time is in microseconds. The cast comes before the multiplication because the
    // product does not fit a 32-bit int.
    platform::clock::useSimulated(int64_t(1556991009) * 1000000);  // 2019-05-04 17:30:09 UTC
    EXPECT_EQ(UtilStr::get_datetime_now(), "2019-05-04_173009");
    // EXPECT_EQ does not leave the test on failure, so the real clock is restored either way.
    platform::clock::useReal();
}

TEST(UtilStr, PagedVectorList) {
    std::vector<V3> list(5, V3{1, 2, 3});
    std::string out;
    // The arguments are the start index and the page size; the result is the next start index, or
    // -1 once the list is exhausted. Text is appended to out, so starts 0, 2 and 4 together leave
    // five groups in it.
    EXPECT_EQ(UtilStr::vec3s_to_str_brackets_with_limit(list, 0, 2, out), 2);
    EXPECT_EQ(out.size(), 2 * std::strlen("[1.00,2.00,3.00]"));
    EXPECT_EQ(UtilStr::vec3s_to_str_brackets_with_limit(list, 2, 2, out), 4);
    EXPECT_EQ(UtilStr::vec3s_to_str_brackets_with_limit(list, 4, 2, out), -1);
    EXPECT_EQ(out.size(), 5 * std::strlen("[1.00,2.00,3.00]"));
    std::string none;
    EXPECT_EQ(UtilStr::vec3s_to_str_brackets_with_limit(list, 5, 2, none), -1);
    // A page size of 0 returns the start index unchanged, so a loop that pages until -1 needs a
    // positive size.
    EXPECT_EQ(UtilStr::vec3s_to_str_brackets_with_limit(list, 3, 0, none), 3);
    EXPECT_EQ(none, "");
}

TEST(UtilStr, BracketParsing) {
    int x = 9, y = 9;
    // The result counts the values read, while an empty text gives -1 and not 0.
    EXPECT_EQ(UtilStr::str_brackets_to_loc("[3,-4]", x, y), 2);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -4);
    EXPECT_EQ(UtilStr::str_brackets_to_loc("[5,a]", x, y), 1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, -4);  // not read: unchanged
    EXPECT_EQ(UtilStr::str_brackets_to_loc("", x, y), -1);
    V2 v{7, 7};
    EXPECT_EQ(UtilStr::str_brackets_to_vec2("[1.5,2.5]", v), 2);
    EXPECT_FLOAT_EQ(v.y, 2.5f);
    V3 w{0, 0, 0};
    EXPECT_EQ(UtilStr::str_brackets_to_vec3("[1,2,3]", w), 3);
    EXPECT_FLOAT_EQ(w.z, 3);

    std::vector<V3> list;
    UtilStr::str_brackets_to_vec3s("x[1,2,3] [4,5]", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FLOAT_EQ(list[1].x, 4);
    EXPECT_FLOAT_EQ(list[1].z, 3);  // a short group keeps the previous group's value
}

TEST(UtilStr, NumberLists) {
    struct Case {
        const char* text;
        std::vector<int> ints;
    };
    // A space or an opening bracket before a digit yields an extra 0: "1, 2" becomes 1, 0, 2. The
    // closing bracket adds nothing, and the fraction of 1.9 is dropped.
    for (const Case& c : {Case{"1,2,3", {1, 2, 3}}, Case{"1, 2", {1, 0, 2}}, Case{"[1,2]", {0, 1, 2}}, Case{"1.9", {1}},
                          Case{"", {}}}) {
        std::vector<int> got;
        UtilStr::str_to_ints(c.text, got);
        EXPECT_EQ(got, c.ints) << c.text;
    }
    // The empty piece after the comma reads as 0 and sets bit 0, although a wholly empty text sets
    // no bit.
    EXPECT_EQ(UtilStr::str_to_funcBits("3,"), (1u << 0) | (1u << 3));
    EXPECT_EQ(UtilStr::str_to_funcBits(""), 0u);
    EXPECT_EQ(UtilStr::str_to_funcBits("10"), 1u << 10);
    EXPECT_EQ(UtilStr::str_to_funcBits("3,5"), 40u);
    EXPECT_EQ(UtilStr::str_to_funcBits("33"), 2u);                                       // modulo 32
    EXPECT_EQ(UtilStr::str_to_funcBits("99999999999999999999999"), 1u << (99999 % 32));  // long runs stay defined
}

TEST(UtilStr, ClockTexts) {
    // Digits after the dot are sixtieths of a second, and those before the colon are minutes:
    // 1:03.30 is 60 + 3 + 30/60 = 63.5.
    EXPECT_FLOAT_EQ(UtilStr::str_to_t("22.30"), 22.5f);
    EXPECT_FLOAT_EQ(UtilStr::str_to_t("1:03.30"), 63.5f);
    EXPECT_FLOAT_EQ(UtilStr::str_to_t("0.30"), 0.5f);
    EXPECT_FLOAT_EQ(UtilStr::str_to_t("90"), 90);
    EXPECT_FLOAT_EQ(UtilStr::str_to_t("1:30"), 90);
}

TEST(UtilStr, ScalarsAndDigits) {
    EXPECT_EQ(UtilStr::str_to_int("12abc"), 12);
    EXPECT_EQ(UtilStr::str_to_int("x"), 0);
    // Numbers out of range saturate at the int limits instead of wrapping.
    EXPECT_EQ(UtilStr::str_to_int("99999999999999999999999999999999999999999999999999"), INT_MAX);
    EXPECT_EQ(UtilStr::str_to_int("-99999999999999999999"), INT_MIN);
    EXPECT_FLOAT_EQ(UtilStr::str_to_float("1.5x"), 1.5f);
    EXPECT_EQ(UtilStr::str_to_float("1e60"), HUGE_VALF);
    EXPECT_EQ(str_to_int(" 42"), 42);
    EXPECT_EQ(str_to_int("none"), 0);
    EXPECT_FLOAT_EQ(str_to_float("2.25"), 2.25f);
    EXPECT_EQ(str_to_float("none"), 0.0f);
    EXPECT_EQ(str_is_digit(""), 0);
    EXPECT_EQ(str_is_digit("-1"), 0);
    EXPECT_EQ(str_is_digit("0123"), 1);
    int a = 5, b = 5;
    sepstr("12,34", a, b);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
    // Without a comma both outputs become 0, even though 12 is a number. With a comma, a side that
    // does not parse keeps its old value, which is why both are set back to 5 before the next
    // call.
    sepstr("12", a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    a = b = 5;
    sepstr("x,7", a, b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 7);
}

TEST(UtilStr, IntegersToText) {
    // The longest int text is base 2 with a sign: 32 digits, the minus and the terminator, 34
    // bytes. A 64-bit value in base 2 would need 65.
    char buf[40];
    EXPECT_STREQ(plat_itoa(-255, buf, 16), "-ff");
    EXPECT_STREQ(plat_itoa(0, buf, 10), "0");
    EXPECT_STREQ(plat_itoa(INT_MIN, buf, 10), "-2147483648");
    EXPECT_STREQ(plat_itoa(INT_MAX, buf, 10), "2147483647");
    EXPECT_STREQ(plat_itoa(35, buf, 36), "z");
    EXPECT_STREQ(plat_itoa(5, buf, 2), "101");
    EXPECT_STREQ(plat_itoa(5, buf, 1), "");  // radix refused
    EXPECT_STREQ(plat_itoa(5, buf, 37), "");
    // The value is taken as unsigned, so all bits set does not print as -1.
    EXPECT_STREQ(plat_lltoa(UINT64_MAX, buf, 10), "18446744073709551615");
    EXPECT_STREQ(plat_lltoa(255, buf, 0), "");
}

TEST(UtilStr, Hexadecimal) {
    const unsigned char bytes[] = {0x0A, 0xFF};
    char hex[5];
    EXPECT_STREQ(Byte2String(hex, bytes, 2), "0AFF");
    unsigned char out[4] = {0, 0, 0, 0};
    EXPECT_EQ(String2Byte(out, sizeof out, "0aFFx"), 2);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    // The odd digit c is stored as the high half of a second byte, so one byte more than the
    // returned count is written.
    EXPECT_EQ(String2Byte(out, sizeof out, "abc"), 1);
    EXPECT_EQ(out[1], 0xC0);  // the unpaired digit, not counted
    // The bounded form stops when the output is full.
    unsigned char small[2] = {0, 0};
    EXPECT_EQ(String2Byte(small, sizeof small, "0102030405"), 2);
    EXPECT_EQ(small[1], 0x02);
    // Three bytes for five digits: the unsized form also writes the unpaired last digit, and the
    // output must have room for it.
    unsigned char exact[3];
    EXPECT_EQ(String2Byte(exact, "01020"), 2);
    EXPECT_EQ(exact[2], 0x00);
}

TEST(UtilStr, SplitMatchReplaceCase) {
    struct Case {
        const char* text;
        const char* sep;
        std::vector<std::string> pieces;
    };
    // Empty pieces are kept at the start, middle and end, but an empty text gives no piece at all.
    // A longer separator is matched as a whole.
    for (const Case& c :
         {Case{"a,,b", ",", {"a", "", "b"}}, Case{"a,", ",", {"a", ""}}, Case{",a", ",", {"", "a"}},
          Case{"abc", ",", {"abc"}}, Case{"", ",", {}}, Case{"x(txt_y(txt_", "(txt_", {"x", "y", ""}}}) {
        std::vector<std::string> got, got2;
        strSplit(c.text, c.sep, got);
        UtilStr::str_split(c.text, c.sep, got2);
        EXPECT_EQ(got, c.pieces) << c.text;
        EXPECT_EQ(got2, c.pieces) << c.text;
    }
    EXPECT_EQ(strSplitAt("a,b,c", ",", 1), "b");
    // An index past the last piece gives the same empty string as an empty piece would.
    EXPECT_EQ(strSplitAt("a,b,c", ",", 3), "");
    EXPECT_EQ(strSplitAt("", ",", 0), "");
    EXPECT_TRUE(strMatchPrefix("mutualObj_x", "mutualObj_"));
    EXPECT_TRUE(strMatchPrefix("abc", ""));
    EXPECT_FALSE(strMatchPrefix("ab", "abc"));
    EXPECT_EQ(str_replace("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(str_replace("aaa", "a", "aa"), "aaaaaa");  // never searches inside the replacement
    EXPECT_EQ(str_replace("abc", "x", "y"), "abc");
    EXPECT_EQ(strToLower("AbC-1"), "abc-1");
    EXPECT_EQ(strToUpper("AbC-1"), "ABC-1");
}

TEST(UtilStr, Paths) {
    // A path without a slash gives an empty name, not the whole text.
    EXPECT_EQ(UtilStr::get_file_name("b.png"), "");
    EXPECT_EQ(UtilStr::get_file_name("a/b.png"), "b.png");
    EXPECT_EQ(UtilStr::get_file_name("a/"), "");
    EXPECT_EQ(get_file_name("x/y/z"), "z");
    EXPECT_EQ(UtilStr::get_path_ext("a.dir/file"), ".dir/file");
    EXPECT_EQ(UtilStr::get_path_ext("file"), "");
    struct Case {
        const char* path;
        const char* both;
        const char* slashOnly;
    };
    // The name is cut at the last dot, so b.c.png gives b.c. In dir.old/readme that dot lies
    // before the slash, which leaves nothing. Only the UtilStr form also treats a backslash as a
    // separator.
    for (const Case& c : {Case{"a/b.c.png", "b.c", "b.c"}, Case{"file", "file", "file"}, Case{"dir.old/readme", "", ""},
                          Case{".hidden", "", ""}, Case{"a\\b.png", "b", "a\\b"}}) {
        EXPECT_EQ(UtilStr::get_file_name_without_ext(c.path), c.both) << c.path;
        EXPECT_EQ(get_file_name_without_ext(c.path), c.slashOnly) << c.path;
    }
}

TEST(UtilStr, Codings) {
    EXPECT_EQ(UtilStr::urlEncode("a b&c~-._/é"), "a%20b%26c~-._%2F%C3%A9");
    // Malformed escapes stay as written, while a decoded zero byte, as in the next check, ends the
    // result.
    EXPECT_EQ(UtilStr::urlDecode("a%20b%2fc%zz%4"), "a b/c%zz%4");
    EXPECT_EQ(UtilStr::urlDecode("ab%00cd"), "ab");
    EXPECT_EQ(UtilStr::urlDecode(UtilStr::urlEncode("x=1&y=[2]")), "x=1&y=[2]");
    struct Case {
        const char* plain;
        const char* coded;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(UtilStr::base64Encode(c.plain), c.coded);
        EXPECT_EQ(UtilStr::base64Decode(c.coded), c.plain);
    }
    EXPECT_EQ(UtilStr::base64Decode("Zm9vYg"), "foob");  // padding optional
    // One foreign character discards the whole result, including the valid foo before it. A lone
    // character carries six bits, too few for a byte.
    EXPECT_EQ(UtilStr::base64Decode("Zm9v!"), "");
    EXPECT_EQ(UtilStr::base64Decode("Z"), "");
    // The explicit length is needed because the leading zero byte would otherwise end the literal
    // at once.
    std::string bin("\x00\xff\x10", 3);
    EXPECT_EQ(UtilStr::base64Decode(UtilStr::base64Encode(bin)), bin);
    EXPECT_EQ(utf82gbk("abc"), "");
    EXPECT_EQ(UtilStr::clipStrByUTF8("abc", 1, true), "");
}

TEST(UtilStr, GbkToUtf8) {
    // "你好" in GBK, then the euro sign's single byte.
    EXPECT_STREQ(gbk2utf8("\xc4\xe3\xba\xc3"), "\xe4\xbd\xa0\xe5\xa5\xbd");
    EXPECT_STREQ(gbk2utf8("abc"), "abc");
    EXPECT_STREQ(gbk2utf8(""), "");
    // EXPECT_STREQ tells a null pointer from an empty string, so null input must still return a
    // real string.
    EXPECT_STREQ(gbk2utf8(nullptr), "");
    // A sequence that is not GBK stops the conversion; what came before stays.
    EXPECT_STREQ(gbk2utf8("ok\xff\xff"), "ok");
}
