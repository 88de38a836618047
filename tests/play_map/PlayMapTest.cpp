// The map's weather, night and building groups played by the host binary on the sample package: a
// player's road to a stage whose scripts bring them, the picture at each key moment and the trace.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/whole_game/Journey.h"

namespace journey {
namespace {

using Kind = std::function<bool(const unsigned char*)>;

// Pixels of a kind in a rectangle in design points (y up).
int Count(const Picture& p, int x0, int y0, int w, int h, const Kind& kind) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += kind(p.px(x, y));
    return n;
}

// Pixels of a rectangle that differ between two pictures.
int Differing(const Picture& a, const Picture& b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += std::memcmp(a.px(x, y), b.px(x, y), 3) != 0;
    return n;
}

// A rain streak: pale blue-grey over the dark view (the ground and the black are far below it).
const Kind kStreak = [](const unsigned char* c) { return c[2] > 85 && c[0] > 65 && c[2] + 8 >= c[1] && c[1] >= c[0]; };
// Anything lighter than the black beside the map, as a streak dimmed behind the pause menu.
const Kind kFaint = [](const unsigned char* c) { return c[2] > 30; };
// A blown leaf: a bright green, lighter than any grass of the ground.
const Kind kLeaf = [](const unsigned char* c) { return c[1] > 110 && c[1] > c[0] + 25 && c[1] > c[2] + 50; };
// A streak of acid rain: green, with green three pixels above and below it (a leaf is shorter).
bool AcidGreen(const unsigned char* c) { return c[1] > 90 && c[1] > c[0] + 25 && c[1] > c[2] + 35; }
int AcidStreaks(const Picture& p, int x0, int w) {
    int n = 0;
    for (int y = 150; y < 560; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += AcidGreen(p.px(x, y)) && AcidGreen(p.px(x, y - 3)) && AcidGreen(p.px(x, y + 3));
    return n;
}
// The ground under the night's tint: as blue as it is green.
const Kind kNightGround = [](const unsigned char* c) {
    return c[1] > 40 && c[1] < 100 && c[2] + 4 >= c[1] && c[2] > c[0] + 10;
};
// The lamp's lit lantern.
const Kind kLantern = [](const unsigned char* c) { return c[0] > 110 && c[1] > 90 && c[0] > c[2] + 40; };

// The map's middle, clear of the HUD; the black band left of the map, beside the pause menu.
constexpr int kMapX = 300, kMapY = 200, kMapW = 680, kMapH = 300;
constexpr int kSideX = 20, kSideY = 150, kSideW = 250, kSideH = 360;

// Rain streaks in the black bands left and right of the map (a few lines each, a pixel wide).
int Streaks(const Picture& p) {
    return Count(p, kSideX, kSideY, kSideW, kSideH, kStreak) + Count(p, 1010, kSideY, kSideW, kSideH, kStreak);
}

TEST(PlayMap, TheStormsRainWindAndAcidFallOnTheMapStandStillInThePauseAndGiveWayToTheNightAndItsLamp) {
    Chain c("storm", {{"storm", "tests/play_map/storm.script"}});
    ASSERT_EQ(c.runAll(), 0);
    const auto& t = c.trace(0);
    EXPECT_EQ(CountLines(t, "message box [error]"), 0);
    EXPECT_EQ(CountLines(t, "cannot read"), 0);
    EXPECT_EQ(CountLines(t, "cannot be found"), 0);
    ExpectInOrder(
        t, {"input: gm 1 5", "weather: rain started", "weather: thunder started", "weather: wind started at 45 degrees",
            "weather: rain lines tilted to 7 degrees", "task: ScenePlayStage started", "input: tap 1239 634",
            "weather: paused", "weather: resumed", "weather: wind stopped",
            "weather: acid rain started over cells 30,18 size 5,5", "weather: acid rain stopped",
            "weather: rain stopped", "weather: thunder stopped", "weather: night tint started",
            "map style: building group 3 set to manual option 1, buildings 1"});
    // Six seconds of play between the storm's steps, the pause not counted.
    const long start = FindLine(t, "weather: rain started"), paused = FindLine(t, "weather: paused"),
               resumed = FindLine(t, "weather: resumed"), calm = FindLine(t, "weather: wind stopped"),
               night = FindLine(t, "weather: night tint started");
    ASSERT_TRUE(start >= 0 && paused > start && resumed > paused && calm > resumed && night > calm);
    const int pause = FrameOf(t[size_t(resumed)]) - FrameOf(t[size_t(paused)]);
    EXPECT_NEAR(FrameOf(t[size_t(calm)]) - FrameOf(t[size_t(start)]) - pause, 360, 2);
    EXPECT_NEAR(FrameOf(t[size_t(night)]) - FrameOf(t[size_t(calm)]), 360, 2);

    const Picture storm(c.picture(0, 1300)), still1(c.picture(0, 1350)), still2(c.picture(0, 1380)),
        again(c.picture(0, 1420)), later(c.picture(0, 1700)), dark(c.picture(0, 2100));
    for (const Picture* p : {&storm, &still1, &still2, &again, &later, &dark}) ASSERT_TRUE(p->ok);
    const int ground = kMapW * kMapH;
    // The storm: rain streaks over the view, leaves blown across it; no lamp, no night by day.
    EXPECT_GT(Streaks(storm), 40) << "no rain";
    EXPECT_GT(Count(storm, 0, 150, 1280, 430, kLeaf), 40) << "no leaves in the wind";
    EXPECT_EQ(Count(storm, 670, 375, 30, 40, kLantern), 0) << "the lamp is lit by day";
    EXPECT_LT(Count(storm, kMapX, kMapY, kMapW, kMapH, kNightGround), ground / 50) << "night in the morning";
    // Paused: the rain, dimmed behind the menu, stands still; once the play goes on, it falls again.
    EXPECT_GT(Count(still1, kSideX, kSideY, kSideW, kSideH, kFaint), 20) << "no rain behind the menu";
    EXPECT_EQ(Differing(still1, still2, kSideX, kSideY, kSideW, kSideH), 0) << "the weather went on in the pause";
    EXPECT_GT(Differing(again, later, kSideX, kSideY, kSideW, kSideH), 40) << "the rain stood still after the pause";
    EXPECT_GT(Streaks(later), 40) << "no rain after the pause";
    // The acid rain falls on the rake (x 608) only, not off to its side.
    int onRake = 0, beside = 0;
    for (const int frame : {1800, 1860, 1920, 1980}) {
        const Picture acid(c.picture(0, frame));
        ASSERT_TRUE(acid.ok) << frame;
        onRake += AcidStreaks(acid, 520, 130);
        beside += AcidStreaks(acid, 160, 200) + AcidStreaks(acid, 760, 300);
    }
    EXPECT_GT(onRake, 50) << "no acid rain on the rake";
    EXPECT_EQ(beside, 0) << "acid rain beside the rake";
    // Night: the rain and the leaves gone, the ground tinted blue and the lamp lit beside the rake.
    EXPECT_EQ(Streaks(dark), 0) << "rain in the night";
    EXPECT_EQ(Count(dark, 0, 150, 1280, 430, kLeaf), 0) << "leaves after the wind";
    EXPECT_GT(Count(dark, kMapX, kMapY, kMapW, kMapH, kNightGround), ground / 2) << "no night on the ground";
    EXPECT_GT(Count(dark, 670, 375, 30, 40, kLantern), 60) << "the lamp is not lit";
}

TEST(PlayMap, TheStormsNightAndLampComeBackWithItsStageSnapshot) {
    Chain c("storm_snapshot", {{"interrupted", "tests/play_map/storm_interrupted.script"},
                               {"restored", "tests/play_map/storm_restored.script"}});
    ASSERT_EQ(c.runAll(), 0);
    ExpectInOrder(c.trace(0), {"weather: night tint started", "map style: building group 3 set to manual option 1",
                               "snapshot: written, stage 5"});
    const auto& t = c.trace(1);
    EXPECT_EQ(CountLines(t, "message box [error]"), 0);
    ExpectInOrder(t, {"snapshot: found at launch, stage 5", "weather: night tint started",
                      "map style: building group 3 set to manual option 1, buildings 1", "snapshot: restored, stage 5",
                      "task: ScenePlayStage started"});
    // The storm is over: it does not start again.
    EXPECT_EQ(CountLines(t, "weather: rain started"), 0);
    EXPECT_EQ(CountLines(t, "weather: wind started"), 0);

    const Picture before(c.picture(0, 2400)), restored(c.picture(1, 300));
    for (const Picture* p : {&before, &restored}) {
        ASSERT_TRUE(p->ok);
        EXPECT_GT(Count(*p, kMapX, kMapY, kMapW, kMapH, kNightGround), kMapW * kMapH / 2) << "no night on the ground";
        EXPECT_GT(Count(*p, 670, 375, 30, 40, kLantern), 60) << "the lamp is not lit";
    }
}

// A speck of the film noise: a pixel lighter than both its neighbours on its row.
int Specks(const Picture& p, int x0, int y0, int w, int h) {
    auto sum = [&p](int x, int y) { return p.px(x, y)[0] + p.px(x, y)[1] + p.px(x, y)[2]; };
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += sum(x, y) >= sum(x - 1, y) + 24 && sum(x, y) >= sum(x + 1, y) + 24;
    return n;
}

// The soul's pale blue, under the storm's tint.
const Kind kSoul = [](const unsigned char* c) { return c[2] > 150 && c[1] > 130 && c[2] > c[0] + 40; };

TEST(PlayMap, TheSacrificesSoulIsClosedUpOnUnderTheFilmNoiseUntilRozuzsRitualTakesIt) {
    Chain c("sacrifice", {{"sacrifice", "tests/play_map/sacrifice.script"}});
    ASSERT_EQ(c.runAll(), 0);
    const auto& t = c.trace(0);
    EXPECT_EQ(CountLines(t, "message box [error]"), 0);
    ExpectInOrder(t, {"tap: object 2001 activated", "interrupt: object 1001 gets a deadly hit (type 2) from 2001",
                      "souls: object 90000003 is the soul of 1001", "noise overlay: playing at mix 0.24",
                      "noise overlay: stopped at mix 0.00", "stage model: soul worth 300 collected", "stage: state 10",
                      "stage: kills 1 of 1"});
    EXPECT_EQ(CountLines(t, "noise overlay: playing"), 1);

    const Picture before(c.picture(0, 1640)), closeUp(c.picture(0, 1700)), ritual(c.picture(0, 2050)),
        after(c.picture(0, 2200));
    for (const Picture* p : {&before, &closeUp, &ritual, &after}) ASSERT_TRUE(p->ok);
    // The camera on the soul in the middle of the view; the noise over the whole night's map in the
    // ritual, left and right of the soul, gone once the soul is taken (before the night the rain's
    // streaks would count as specks).
    EXPECT_EQ(Count(before, 600, 330, 80, 100, kSoul), 0) << "the soul before its close-up";
    EXPECT_GT(Count(closeUp, 600, 330, 80, 100, kSoul), 300) << "no close-up of the soul";
    for (const int x : {kMapX, 720}) {
        EXPECT_GT(Specks(ritual, x, kMapY, 260, kMapH), 50) << "no noise over the ritual at " << x;
        EXPECT_LT(Specks(after, x, kMapY, 260, kMapH), 20) << "the noise is still up at " << x;
    }
    EXPECT_EQ(Count(after, 600, 330, 80, 100, kSoul), 0) << "the soul is still there";
}

}  // namespace
}  // namespace journey
