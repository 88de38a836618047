/*
 * Checks a clock reached through free functions that can switch between real and simulated time;
 * the mode is shared, so each test picks its own before it reads the time.
 */
#include "clock/Clock.h"

#include <gtest/gtest.h>

using namespace platform::clock;

TEST(Clock, SimulatedTimeMovesOnlyWhenAdvanced) {
    useSimulated(1000000000LL * 1000000, 5000);
    EXPECT_TRUE(isSimulated());
    EXPECT_EQ(monotonicMicros(), 5000u);
    EXPECT_EQ(wallSeconds(), 1000000000);
    advanceMicros(16667);
    EXPECT_EQ(monotonicMicros(), 21667u);
    // Milliseconds are cut off, not rounded: 21667 microseconds read as 21.
    EXPECT_EQ(monotonicMillis(), 21u);
    EXPECT_EQ(wallMicros(), 1000000000LL * 1000000 + 16667);
    setWallMicros(42);
    EXPECT_EQ(wallMicros(), 42);
    EXPECT_EQ(monotonicMicros(), 21667u);
    useReal();
    EXPECT_FALSE(isSimulated());
}

TEST(Clock, RealTimeIsMonotonicAndIgnoresAdvance) {
    useReal();
    uint64_t a = monotonicMicros();
    advanceMicros(1000000000);
    uint64_t b = monotonicMicros();
    EXPECT_GE(b, a);
    EXPECT_LT(b - a, 1000000000u);
    EXPECT_GT(wallSeconds(), 1600000000);
}
