/*
 * Runs the path functions on plain buffers, without a file system or a manager. The cases go
 * through reg, which turns a refusal into a text, so one comparison covers both outcomes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Stream/FilePath.h"

namespace {
// The '#' filling makes a missing terminator visible in the result. cap counts the terminator, so
// "abcd" just fits into 5 and "abcde" is refused.
std::string reg(const std::string& in, bool lower, size_t cap = 1024) {
    std::string out(cap, '#');
    if (!stream_path::FilePathRegular(&out[0], cap, in.c_str(), lower)) return "<refused>";
    return std::string(out.c_str());
}
}  // namespace

// A ".." is not resolved to the parent folder: in "a/../b" one "./" is dropped and the first dot
// stays, which gives "a\.b". Callers that must keep names inside a folder need their own check.
TEST(FilePath, RegularisationTable) {
    struct Case {
        std::string in;
        bool lower;
        std::string out;
    } cases[] = {
        {"game_field/config/Stage.slk", true, "game_field\\config\\stage.slk"},
        {"game_field/config/Stage.slk", false, "game_field\\config\\Stage.slk"},
        {"./a//b", false, "a\\b"},
        {"a/./b", false, "a\\b"},
        {"a/../b", false, "a\\.b"},
        {"a\\\\/b", false, "a\\b"},
        {"a/.//b", false, "a\\b"},
        {"/lead", false, "\\lead"},
        {"trail/", false, "trail\\"},
        {"ÄB", true, "Äb"},  // bytes of 0x80 and up are copied as pairs
        {std::string("\x81\x5c"
                     "x/Y",
                     5),
         true,
         std::string("\x81\x5c"
                     "x\\y",
                     5)},                                             // a trail byte 0x5C is no separator
        {std::string("ab\x81", 3), false, std::string("ab\x81", 3)},  // a lead byte at the very end
        {"", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(reg(c.in, c.lower), c.out) << c.in;
}

TEST(FilePath, StaysInsideItsBuffers) {
    EXPECT_EQ(reg("abcd", false, 5), "abcd");
    EXPECT_EQ(reg("abcde", false, 5), "<refused>");
    EXPECT_EQ(reg(std::string(1023, 'a'), false), std::string(1023, 'a'));
    EXPECT_EQ(reg(std::string(1024, 'a'), false), "<refused>");
    char out[8];
    EXPECT_FALSE(stream_path::FilePathRegular(out, sizeof out, nullptr, false));
    EXPECT_STREQ(out, "");
    char p[] = "a\\b\\c";
    stream_path::LinuxPathFormat(p);
    EXPECT_STREQ(p, "a/b/c");
}
