// The sample stages played by the host binary on the sample package, each from its own script in a
// fresh out folder: a player's road through the screens to a stage, the stage drawn on its ground
// with its objects, and what happens in it as the trace tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/play_stages/PlayRun.h"

namespace journey {
namespace {

using play::ExpectDrawn;
using play::Kind;
using play::Picture;
using play::Play;
using play::Rgb;
using play::Seen;

// The kinds of pixel the sample stages' pictures are made of.
const Kind kGrass = [](const Rgb& c) { return c.g > c.r + 15 && c.g > c.b + 15 && c.g < 120; };
const Kind kBlack = [](const Rgb& c) { return c.r + c.g + c.b < 15; };
const Kind kRedShirt = [](const Rgb& c) { return c.r > 150 && c.g < 90 && c.b < 90; };
const Kind kBlueShirt = [](const Rgb& c) { return c.b > 150 && c.r < 100; };
const Kind kWood = [](const Rgb& c) { return c.r > 120 && c.r > c.g + 25 && c.g > c.b + 25; };

// The map's ground: grass around the middle of the view, the view's corners black.
const std::vector<Seen> kGround = {
    {"grass left of the middle", 440, 340, 60, 40, &kGrass, 2000},
    {"grass right of the middle", 700, 420, 60, 30, &kGrass, 1500},
    {"grass below the middle", 610, 230, 60, 30, &kGrass, 1500},
    {"black left of the map", 20, 330, 200, 60, &kBlack, 11000},
};

const Play& Played(const std::string& script) { return play::Played("play_stages", script); }

// The new player's road to the town.
const Play& Town() { return Played("town"); }

TEST(PlayStages, TheMapsFirstOfferAfterStageOneOpensTheTownOnItsGroundAndItIsCleared) {
    const Play& play = Town();
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    EXPECT_EQ(CountLines(t, "cannot read"), 0);
    EXPECT_EQ(CountLines(t, "cannot be read"), 0);
    EXPECT_EQ(CountLines(t, "cannot load"), 0);
    EXPECT_EQ(CountLines(t, "no movement"), 0);

    // Stage 1, the map, the town by its panel (no console jump), both its walkers dead on its rakes.
    const std::vector<std::string> screens = {"CommonFadeScene", "LowLevelTask", "GameStartScene",
                                              "UiCommonMsgBox",  "StageSelect",  "StartUpScene",
                                              "ScenePlayStage",  "StageSelect",  "ScenePlayStage"};
    EXPECT_EQ(TasksStarted(t), screens);
    EXPECT_EQ(CountLines(t, "input: gm"), 0);
    ExpectInOrder(
        t, {"record: stage 1 booked as cleared", "task: StageSelect started", "input: tap 231 285",
            "task: ScenePlayStage started", "tap: object 2001 activated",
            "interrupt: object 1001 gets a deadly hit (type 2) from 2001", "tap: object 2003 activated",
            "interrupt: object 1002 gets a deadly hit (type 2) from 2003", "stage: state 10", "stage: kills 2 of 2"});

    // Stage 1: the farmer and the rake on the prologue's ground.
    const Picture stage1(play.picture(1225)), town(play.picture(2520));
    ASSERT_TRUE(stage1.ok);
    ASSERT_TRUE(town.ok);
    ExpectDrawn(stage1, kGround, "stage 1");
    ExpectDrawn(stage1, {{"the farmer", 555, 380, 30, 45, &kRedShirt, 80}, {"the rake", 598, 350, 46, 35, &kWood, 60}},
                "stage 1");
    // The town: its two walkers at their starts, its two rakes on their paths.
    ExpectDrawn(town, kGround, "town");
    ExpectDrawn(town,
                {{"the farmer 1001", 555, 380, 35, 45, &kRedShirt, 80},
                 {"the maid 1002", 608, 405, 32, 45, &kBlueShirt, 80},
                 {"rake 2001", 598, 350, 46, 35, &kWood, 60},
                 {"rake 2003", 648, 375, 48, 35, &kWood, 60}},
                "town");
}

const Kind kPaper = [](const Rgb& c) { return c.r > 220 && c.g > 215 && c.b > 200; };

TEST(PlayStages, TheTownsKillByRakeTwoThousandThreePublishesTheNewspaperAndItsTapMovesItOn) {
    const Play& play = Town();
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    const long kill = FindLine(t, "gets a deadly hit (type 2) from 2003");
    const long out = FindLine(t, "newspaper: report 7001 is out");
    const long tap = FindLine(t, "input: tap 656 376");
    const long moved = FindLine(t, "newspaper: report 7001 moved on");
    const long clear = FindLine(t, "stage: state 10", std::max(moved, 0L));
    ASSERT_GE(kill, 0);
    EXPECT_GT(out, kill);
    EXPECT_GT(tap, out);
    EXPECT_GT(moved, tap);
    EXPECT_GT(clear, moved);
    EXPECT_EQ(CountLines(t, "newspaper: report 7001 is out"), 1);
    // The kill by rake 2001 is not the report's.
    EXPECT_EQ(CountLines(t, "newspaper: report"), 2);

    // The paper over the paused town, then the town again once it is tapped away.
    const Picture paper(play.picture(2700)), after(play.picture(2760));
    ASSERT_TRUE(paper.ok);
    ASSERT_TRUE(after.ok);
    ExpectDrawn(paper,
                {{"the paper", 460, 240, 390, 260, &kPaper, 390 * 260 * 9 / 10},
                 {"the ground beside it", 340, 350, 90, 20, &kGrass, 800}},
                "paper");
    // (The angel's white robe is left of the paper's colour.)
    EXPECT_LT(after.count(460, 240, 390, 260, kPaper), 390 * 260 / 20) << "the paper is still up";
    ExpectDrawn(after, kGround, "after the paper");
}

// The run's one catch: the tap selects the object in the angel's light, which books the catch and
// costs the first of three hearts. The tap's line, or -1.
long ExpectTheOneCatch(const std::vector<std::string>& t, const std::string& tap, int object) {
    const long at = FindLine(t, tap);
    EXPECT_GE(at, 0) << tap;
    if (at < 0) return -1;
    EXPECT_EQ(FindLine(t, "tap: object " + std::to_string(object) + " selected", at), at + 1);
    EXPECT_EQ(FindLine(t, "stage model: angel catch booked, hearts 2 (Ruin type 3)", at), at + 2);
    EXPECT_EQ(CountLines(t, "angel catch booked"), 1);
    return at;
}

const Kind kHurt = [](const Rgb& c) { return c.r > 70 && c.r < 160 && c.g > 70 && c.b > 70; };

TEST(PlayStages, SelectingARakeInTheAngelsLightIsACatchThatCostsAHeartBehindTheHurtScreen) {
    const Play& play = Town();
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    const long tap = ExpectTheOneCatch(t, "input: tap 837 380", 2002);
    ASSERT_GE(tap, 0);
    EXPECT_GE(FindLine(t, "stage: kills 2 of 2, score 3600, hearts 2", tap), 0);

    // The hurt screen over the whole view just after the catch, gone once the heart is lost.
    const Picture before(play.picture(2760)), hurt(play.picture(2810)), after(play.picture(2900));
    for (const Picture* p : {&before, &hurt, &after}) ASSERT_TRUE(p->ok);
    for (const Seen& corner : std::vector<Seen>{{"top left", 100, 560, 150, 100, &kHurt, 0},
                                                {"bottom right", 950, 120, 150, 100, &kHurt, 0}}) {
        const int area = corner.w * corner.h;
        EXPECT_EQ(before.count(corner.x, corner.y, corner.w, corner.h, kBlack), area) << corner.what;
        EXPECT_GT(hurt.count(corner.x, corner.y, corner.w, corner.h, kHurt), area * 9 / 10) << corner.what;
        EXPECT_LT(after.count(corner.x, corner.y, corner.w, corner.h, kHurt), area / 20) << corner.what;
    }
}

const Kind kDigit = [](const Rgb& c) { return c.r > 200 && c.g > 160 && c.b < 90; };

TEST(PlayStages, TheMeadowLeftAloneFailsWhenItsClockRunsOut) {
    const Play& play = Played("clock");
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    const long start = FindLine(t, "task: ScenePlayStage started");
    const long out = FindLine(t, "stage: end step 15", start);
    ASSERT_GE(start, 0);
    ASSERT_GT(out, start);
    EXPECT_EQ(FindLine(t, "stage: state 11", out), out + 1);
    EXPECT_EQ(FindLine(t, "stage: kills 0 of 2, score 0, hearts 3, hours left 0", out), out + 2);
    // Twelve game hours of ten seconds each.
    EXPECT_EQ(FrameOf(t[size_t(out)]) - FrameOf(t[size_t(start)]), 12 * 10 * 60 + 12);
    EXPECT_GT(FindLine(t, "stage: end step 16", out), out);
    EXPECT_EQ(CountLines(t, "angel catch"), 0);
    EXPECT_EQ(CountLines(t, "stage: state 10"), 0);

    // The HUD's clock just before the end, over the meadow on its ground; the failure talk after it.
    const Picture clock(play.picture(8400)), talk(play.picture(8700));
    ASSERT_TRUE(clock.ok);
    ASSERT_TRUE(talk.ok);
    ExpectDrawn(
        clock,
        {{"the clock's digits", 100, 655, 120, 40, &kDigit, 150}, {"the meadow", 400, 330, 80, 40, &kGrass, 2500}},
        "clock");
    ExpectDrawn(talk, {{"the failure talk", 660, 110, 480, 120, &kPaper, 480 * 120 * 9 / 10}}, "talk");
    EXPECT_EQ(talk.count(100, 655, 120, 40, kDigit), 0) << "the clock is still up";
}

const Kind kHeart = [](const Rgb& c) { return c.r > 180 && c.g < 120 && c.b < 130; };

TEST(PlayStages, TheMeadowShowsThreeHeartsAndTheAngelsCatchTakesOne) {
    const Play& play = Played("hearts");
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    ASSERT_GE(ExpectTheOneCatch(t, "input: tap 825 372", 2003), 0);

    // The hearts in a row at the top left, below the clock: three before the catch; the hurt screen
    // over the view; two after it, the third one empty.
    const Picture before(play.picture(1250)), hurt(play.picture(1275)), after(play.picture(2290));
    for (const Picture* p : {&before, &hurt, &after}) ASSERT_TRUE(p->ok);
    for (int i = 0; i < 3; ++i) {
        const int x = 186 + 60 * i, y = 603;
        EXPECT_GT(before.count(x, y, 20, 20, kHeart), 300) << "heart " << i << " before the catch";
        if (i < 2) EXPECT_GT(after.count(x, y, 20, 20, kHeart), 300) << "heart " << i << " after the catch";
        else EXPECT_EQ(after.count(x, y, 20, 20, kHeart), 0) << "the lost heart";
    }
    EXPECT_EQ(before.count(950, 120, 150, 100, kBlack), 150 * 100);
    EXPECT_GT(hurt.count(950, 120, 150, 100, kHurt), 150 * 100 * 9 / 10);
    EXPECT_EQ(after.count(950, 120, 150, 100, kBlack), 150 * 100);
}

}  // namespace
}  // namespace journey
