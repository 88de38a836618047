/*
 * Compares the random number classes and functions with std::mt19937, which acts as the reference:
 * both sides get the same seed and must stay in step draw by draw. A call that should not draw is
 * therefore proved by the next value still matching. The later tests cover the shared generator,
 * its protection mode and the separate battle generator. Seed 0 stands for a clock second, so
 * those tests set a simulated time first.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Common/PlatClock.h"
#include "Common/PlatRandom.h"
#include "Common/RandMisc.h"
#include "clock/Clock.h"

TEST(RandMisc, ReferenceSequence) {
    RandMisc r;
    r.NewSeed(5489);
    EXPECT_EQ(r.Rand(1), 3499211612u);
    // The generator rebuilds its 624-word state as it runs, so 10000 outputs pass through that
    // step many times. The seeds include both ends of the 32-bit range.
    for (unsigned seed : {5489u, 0u, 1u, 19650218u, 0xFFFFFFFFu}) {
        RandMisc ours;
        ours.NewSeed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 10000; ++i) ASSERT_EQ(ours.Rand(1), reference()) << "seed " << seed << " output " << i;
    }
}

// Rand(n) advances n outputs and returns the last one, so Rand(3) on a fresh generator gives the
// third.
TEST(RandMisc, RandSkipsAndZeroCountsAsOne) {
    RandMisc r;
    r.InitRand(42);
    std::mt19937 reference(42);
    uint32_t first = reference(), second = reference(), third = reference(), fourth = reference();
    (void)first;
    (void)second;
    EXPECT_EQ(r.Rand(3), third);
    EXPECT_EQ(r.Rand(1), fourth);
    EXPECT_EQ(r.Rand(0), reference());
    // The comma operator makes the reference skip 699 outputs before it draws the 700th. A skip
    // this long crosses a state rebuild inside one call.
    EXPECT_EQ(r.NewRand(700), (reference.discard(699), reference()));
}

TEST(RandMisc, SeedZeroTakesTheClockSecond) {
    platform::clock::useSimulated(1800000000LL * 1000000 + 250000);
    RandMisc a, b;
    a.InitRand(0);
    b.NewSeed(1800000000u);
    EXPECT_EQ(RandMisc::CalcTick(), 1800000000u);
    EXPECT_EQ(a.Rand(1), b.Rand(1));
    RandMisc c;  // the constructor seeds the same way
    // b has already drawn once, so its next value is the second output, which c reaches in one
    // call.
    EXPECT_EQ(c.Rand(2), b.Rand(1));
}

// The shared generator outlives a test, so its seeds are forgotten both before and after each one.
class PlatRandomTest : public ::testing::Test {
protected:
    void SetUp() override { PlatRandomForgetSeeds(); }
    void TearDown() override { PlatRandomForgetSeeds(); }
};

TEST_F(PlatRandomTest, RangeRandTakesFifteenBitsModuloN) {
    PlatInitRand(777);
    std::mt19937 reference(777);
    EXPECT_EQ(PlatRangeRand(0), 0);  // no draw
    EXPECT_EQ(PlatRangeRand(1000), static_cast<short>((reference() & 0x7FFF) % 1000));
    EXPECT_EQ(PlatRangeRand(-7), static_cast<short>((reference() & 0x7FFF) % 7));
    // The divisor's sign is dropped, and 32768 does not fit in a short. A 15-bit value is at most
    // 32767, so this modulo leaves it unchanged.
    EXPECT_EQ(PlatRangeRand(-32768), static_cast<short>(reference() & 0x7FFF));
    for (int i = 0; i < 1000; ++i) {
        short v = PlatRangeRand(-7);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 6);
    }
}

TEST_F(PlatRandomTest, SameSeedSameSequence) {
    std::vector<short> first, second;
    PlatInitRand(31337);
    for (int i = 0; i < 50; ++i) first.push_back(PlatRangeRand(100));
    PlatInitRand(31337);
    for (int i = 0; i < 50; ++i) second.push_back(PlatRangeRand(100));
    EXPECT_EQ(first, second);
}

TEST_F(PlatRandomTest, SeedZeroUsesTheBootSecond) {
    platform::clock::useSimulated(1700000000LL * 1000000);
    _PlatTickInit();
    // Moves the clock 5 s past the recorded boot second, so seeding from the current second would
    // give a different sequence.
    platform::clock::advanceMicros(5000000);
    PlatInitRand(0);
    std::mt19937 reference(1700000000u);
    EXPECT_EQ(PlatNextRand(), reference());
}

TEST_F(PlatRandomTest, ProtectionHoldsTheSequence) {
    PlatInitRand(2024);
    std::mt19937 reference(2024);
    EXPECT_EQ(PlatRangeRand(10), static_cast<short>((reference() & 0x7FFF) % 10));
    PlatSetProtect(true);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PlatRangeRand(10), 0);  // nothing pushed
    PlatSetProtect(false);
    // The five protected calls returned 0 without drawing, so the reference must not advance for
    // them either.
    EXPECT_EQ(PlatNextRand(), reference());  // continues where it stood

    // A push without protection draws once; under protection the next draw gives that value and
    // the one after it the value held before the push.
    uint32_t held = PlatPushProtect();
    EXPECT_EQ(held, reference());
    PlatSetProtect(true);
    EXPECT_EQ(PlatNextRand(), held);
    EXPECT_EQ(PlatNextRand(), 0u);
    PlatSetProtect(false);
    EXPECT_EQ(PlatNextRand(), reference());
    uint32_t pushed = PlatPushProtect();
    EXPECT_EQ(pushed, reference());
    // A pop returns the current value and puts back the saved one. The earlier protected draws had
    // left 0 there, so the second pop gives 0.
    EXPECT_EQ(PlatPopProtect(), pushed);
    EXPECT_EQ(PlatPopProtect(), 0u);  // what the push saved
}

TEST_F(PlatRandomTest, BattleDrawsFallBackUntilCreated) {
    PlatInitRand(55);
    std::mt19937 reference(55);
    // Before BattleInitRand the draw comes from the shared sequence and is not counted.
    EXPECT_EQ(BattleRangeRand(100, 0), static_cast<short>((reference() & 0x7FFF) % 100));
    EXPECT_EQ(getBattleRandCount(), 0);

    std::vector<std::pair<unsigned char, short>> seen;
    setBattleRandCallback([&](unsigned char tag, short v) {
        seen.emplace_back(tag, v);
        return false;
    });
    BattleInitRand(99);
    std::mt19937 battle(99);
    EXPECT_EQ(BattleRangeRand(100, 3), static_cast<short>((battle() & 0x7FFF) % 100));
    // Here a range of 0 still draws and returns the full 15 bits, whereas PlatRangeRand(0) returns
    // 0 without drawing.
    EXPECT_EQ(BattleRangeRand(0, 4), static_cast<short>(battle() & 0x7FFF));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 3);
    EXPECT_EQ(seen[1].first, 4);
    EXPECT_EQ(getBattleRandCount(), 2);
    // Two draws are already counted, and 2 + 254 = 256 brings the count back to 0.
    for (int i = 0; i < 254; ++i) BattleRangeRand(10, 0);
    EXPECT_EQ(getBattleRandCount(), 0);      // wrapped after 255
    EXPECT_EQ(PlatNextRand(), reference());  // the shared sequence was not touched
}
