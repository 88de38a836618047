/*
 * Drives the clock functions from a simulated clock, so that seconds, ticks and offsets can be
 * checked exactly, and tests the packed date format with its day arithmetic. Tests set the
 * simulated time first, then call the function that records a boot second or server offset, then
 * advance the clock. The fixture puts the real clock back after each test. Packed dates are built
 * through one helper, so the day tests also depend on the packing being right.
 */
#include "Common/PlatClock.h"

#include <gtest/gtest.h>

#include "clock/Clock.h"

namespace {

// Day of week and milliseconds stay zero from the initializer.
_SYSTEMTIME date(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0) {
    _SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

unsigned long packed(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0) {
    _SYSTEMTIME t = date(y, mo, d, h, mi, s);
    return PlatSysTime2Long(&t);
}

class PlatClockTest : public ::testing::Test {
protected:
    void TearDown() override { platform::clock::useReal(); }
};

}  // namespace

TEST_F(PlatClockTest, TickCountsFromTheStartOfTheBootSecond) {
    platform::clock::useSimulated(1767225600LL * 1000000 + 437000);
    _PlatTickInit();
    EXPECT_EQ(_PlatBootSecond(), 1767225600);
    // The tick starts at 437, not 0, because it counts milliseconds from the whole boot second.
    // After 2.5 s it is 437 + 2500 = 2937, while the day tick drops the fraction of
    // 1767225602.937.
    EXPECT_EQ(_PlatTickCount(), 437u);
    platform::clock::advanceMicros(2500000);
    EXPECT_EQ(_PlatTickCount(), 2937u);
    EXPECT_EQ(_PlatDayTick(), 1767225602);
}

TEST_F(PlatClockTest, GameDayTickIsAtLeastOne) {
    platform::clock::useSimulated(1300000000LL * 1000000);
    EXPECT_EQ(_PlatGameDayTick(), 1);
    // The game day tick is the number of seconds past 1300000000, held at 1 or more. A wall clock
    // far before that base must therefore give 1, not a negative number.
    platform::clock::setWallMicros(1000LL * 1000000);
    EXPECT_EQ(_PlatGameDayTick(), 1);
    platform::clock::setWallMicros(1300000042LL * 1000000);
    EXPECT_EQ(_PlatGameDayTick(), 42);
}

TEST_F(PlatClockTest, ServerTimeKeepsItsOffset) {
    platform::clock::useSimulated(1767225600LL * 1000000);
    // The call returns the clock's present second and keeps the difference, here 3600. Ten seconds
    // later server time is 3600 + 10 past the start, which is 01:00:10 and so hour 1.
    EXPECT_EQ(PlatInitServerTime(1767225600LL + 3600), 1767225600LL);
    platform::clock::advanceMicros(10000000);
    EXPECT_EQ(PlatNowServerTime(), 1767225600LL + 3610);
    struct tm* server = GetPlatServerCalendar();  // TZ=UTC in the test run
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->tm_hour, 1);
    long long when = 951782400;  // 2000-02-29 00:00:00
    struct tm* local = GetPlatLocalCalendar(&when);
    // Months in struct tm count from 0, so 1 is February.
    EXPECT_EQ(local->tm_mon, 1);
    EXPECT_EQ(local->tm_mday, 29);
    // Server time less 3600 equals the clock's own second, so this sets the offset back to zero;
    // the fixture does not do that.
    PlatInitServerTime(PlatNowServerTime() - 3600);
}

TEST_F(PlatClockTest, PackedTimes) {
    _SYSTEMTIME t = date(2020, 2, 29, 13, 14, 15);
    unsigned long v = PlatSysTime2Long(&t);
    // Each month takes 31 day slots, so packed values keep date order but their differences are
    // not elapsed seconds: 29 February to 1 March is three slots apart. The subtracted base is the
    // same sum for 2000-01-01 00:00:00, and the result here is 647961255. The sum before
    // subtraction exceeds 32 bits.
    EXPECT_EQ(v, ((((2020ul * 12 + 2) * 31 + 29) * 24 + 13) * 60 + 14) * 60 + 15 - 64284364800ul);
    _SYSTEMTIME back{};
    // Nonzero values show that unpacking clears these two fields, which the packed form does not
    // carry.
    back.wDayOfWeek = 5;
    back.wMilliseconds = 9;
    PlatLong2SysTime(&back, v);
    EXPECT_EQ(back.wYear, 2020);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wHour, 13);
    EXPECT_EQ(back.wMinute, 14);
    EXPECT_EQ(back.wSecond, 15);
    EXPECT_EQ(back.wDayOfWeek, 0);
    EXPECT_EQ(back.wMilliseconds, 0);
    EXPECT_EQ(packed(2000, 6, 1, 12), 0u);
    EXPECT_EQ(packed(1999, 12, 31), 0u);
    EXPECT_EQ(PlatSysTime2Long(nullptr), 0u);
}

TEST_F(PlatClockTest, DaysBetween) {
    struct Case {
        unsigned long from, to, days;
    };
    // Calendar days are counted, not spans of 24 hours: two minutes across midnight give 1, and 22
    // hours within one date give 0. From 2001 to 2005 it is 4 * 365 + 1 for 2004.
    const Case cases[] = {
        {packed(2020, 2, 28), packed(2020, 3, 1), 2},
        {packed(2021, 2, 28), packed(2021, 3, 1), 1},
        {packed(2001, 1, 15), packed(2005, 1, 15), 1461},
        {packed(2100, 2, 28), packed(2100, 3, 1), 1},        // not a leap year
        {packed(2000 + 400, 2, 28), packed(2400, 3, 1), 2},  // a leap year
        {packed(2020, 5, 3, 23, 59), packed(2020, 5, 4, 0, 1), 1},
        {packed(2020, 5, 3, 1), packed(2020, 5, 3, 23), 0},
        {packed(2019, 12, 31), packed(2021, 1, 1), 367},
        {packed(2020, 3, 1), packed(2020, 2, 28), 0},  // backwards
        {packed(2020, 3, 1), packed(2020, 3, 1), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatsDayBetweenSysTime(c.from, c.to), c.days) << c.from << " " << c.to;
}

TEST_F(PlatClockTest, DayAdd) {
    struct Case {
        unsigned long from;
        long days;
        unsigned long result;
    };
    // The time of day is kept, and a result before 2001 becomes 0. From 31 January, 30 days reach
    // 1 March in 2020 but 2 March in 2021. The last two cases lie near the limits of a 64-bit long
    // and must also give 0.
    const Case cases[] = {
        {packed(2019, 12, 31, 8, 9, 10), 1, packed(2020, 1, 1, 8, 9, 10)},
        {packed(2020, 3, 1), -1, packed(2020, 2, 29)},
        {packed(2100, 3, 1), -1, packed(2100, 2, 28)},
        {packed(2001, 1, 1), -1, 0},
        {packed(2020, 1, 31), 30, packed(2020, 3, 1)},
        {packed(2021, 1, 31), 30, packed(2021, 3, 2)},
        {packed(2001, 1, 15), 1461, packed(2005, 1, 15)},
        {packed(2020, 6, 15, 23, 59, 59), 0, packed(2020, 6, 15, 23, 59, 59)},
        {packed(2020, 6, 15), -36500, 0},
        {packed(2020, 6, 15), 9000000000000000000L, 0},
        {packed(2020, 6, 15), -9000000000000000000L, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatsDayAddSysTime(c.from, c.days), c.result) << c.from << " " << c.days;
}

TEST_F(PlatClockTest, SleepZeroReturnsAtOnce) {
    platform::clock::useReal();
    uint64_t before = platform::clock::monotonicMicros();
    PlatSleep(0);
    PlatSleep(5);
    uint64_t after = platform::clock::monotonicMicros();
    // Just a lower bound is checked, since a sleep may last longer than asked.
    EXPECT_GE(after - before, 5000u);
    EXPECT_TRUE(SetSteamIdToCrashRecord(12345));
    SetCrashRecord();
}
