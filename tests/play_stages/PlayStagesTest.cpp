// The sample stages played by the host binary on the sample package, each from its own script in a
// fresh out folder: a player's road through the screens to a stage, the stage drawn on its ground
// with its objects, and what happens in it as the trace tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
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
    {"grass left of the middle", 380, 340, 60, 40, &kGrass, 2000},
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
    // Then the result screen's way back to the map, the town again and its skipped opening.
    const std::vector<std::string> screens = {"CommonFadeScene", "LowLevelTask", "GameStartScene", "UiCommonMsgBox",
                                              "StageSelect",     "StartUpScene", "ScenePlayStage", "StageSelect",
                                              "ScenePlayStage",  "StageSelect",  "ScenePlayStage", "ReloadScene",
                                              "ScenePlayStage"};
    EXPECT_EQ(TasksStarted(t), screens);
    EXPECT_EQ(CountLines(t, "input: gm"), 0);
    ExpectInOrder(
        t, {"record: stage 1 booked as cleared", "task: StageSelect started", "input: tap 231 285",
            "task: ScenePlayStage started", "tap: object 2001 activated",
            "interrupt: object 1001 gets a deadly hit (type 2) from 2001", "tap: object 2003 activated",
            "interrupt: object 1002 gets a deadly hit (type 2) from 2003", "stage: state 10", "stage: kills 2 of 2"});

    // Stage 1: the farmer, the rake and the barn on the prologue's ground.
    const Picture stage1(play.picture(1225)), town(play.picture(2520));
    ASSERT_TRUE(stage1.ok);
    ASSERT_TRUE(town.ok);
    ExpectDrawn(stage1, kGround, "stage 1");
    ExpectDrawn(stage1,
                {{"the farmer", 555, 380, 30, 45, &kRedShirt, 80},
                 {"the rake", 598, 350, 46, 35, &kWood, 60},
                 {"the barn's wall", 470, 345, 70, 30, &kRedShirt, 1200}},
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
const Kind kInk = [](const Rgb& c) { return c.r + c.g + c.b < 300; };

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
    // The report's headline from the table on the page's top line.
    EXPECT_GT(paper.count(460, 440, 390, 60, kInk), 400) << "the headline";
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

const Kind kRozuz = [](const Rgb& c) { return c.r > 90 && c.r < 150 && c.g < 70 && c.b > 130; };
const Kind kSign = [](const Rgb& c) { return c.r > 220 && c.g > 180 && c.g < 220 && c.b < 90; };
const Kind kNextButton = [](const Rgb& c) { return c.g > 150 && c.g > c.r + 60 && c.g > c.b + 40; };
const Kind kFullHeart = [](const Rgb& c) { return c.r > 200 && c.g < 90 && c.b > 60 && c.b < 120; };
// The town's grass dimmed under the result screen's backdrop (the backdrop alone is bluish).
const Kind kDimGrass = [](const Rgb& c) { return c.g > c.b && c.g >= c.r + 3 && c.g < 60; };

TEST(PlayStages, TheTownsClearEndsInRozuzsTalkTheWinSignAndTheResultScreenOverTheTown) {
    const Play& play = Town();
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    const long clear = FindLine(t, "stage: kills 2 of 2, score 3600");
    ASSERT_GE(clear, 0);
    // The talk's OK lets the win scene start; its question's "next" opens the result screen, whose
    // "Next" goes back to the map.
    const long ok = FindLine(t, "input: tap 1120 130", clear);
    const long win = FindLine(t, "stage: end step 14", clear);
    const long result = FindLine(t, "stage: life 4", clear);
    ASSERT_GT(ok, clear);
    EXPECT_GT(win, ok);
    EXPECT_EQ(FindLine(t, "stage: state 12", win), win + 1);
    EXPECT_GT(result, FindLine(t, "input: tap 540 312", win));
    EXPECT_EQ(FindLine(t, "record: stage 2 booked as cleared (state 12, kills 2, score 6200)", result), result + 1);
    EXPECT_GT(FindLine(t, "task: StageSelect started", result), FindLine(t, "input: tap 960 60", result));

    // Rozuz left of his talk bubble, the talk's second page in it.
    const Picture talk(play.picture(3850)), sign(play.picture(4000)), score(play.picture(4150));
    for (const Picture* p : {&talk, &sign, &score}) ASSERT_TRUE(p->ok);
    ExpectDrawn(talk,
                {{"rozuz", 380, 150, 120, 120, &kRozuz, 120 * 120 * 9 / 10},
                 {"the talk bubble", 650, 205, 500, 40, &kPaper, 500 * 40 * 9 / 10},
                 {"the words of the second page", 623, 110, 480, 90, &kInk, 500}},
                "talk");
    EXPECT_EQ(talk.count(380, 150, 120, 120, kGrass), 0) << "the talk's backdrop hides the stage";
    // The win sign at the right edge under its touch area, the town behind it.
    ExpectDrawn(
        sign,
        {{"the win sign", 1215, 450, 45, 40, &kSign, 45 * 40 * 9 / 10}, {"the town", 400, 330, 80, 40, &kGrass, 1500}},
        "win sign");
    // The result screen's layout over the dimmed town: the kill line's icon, two full hearts of
    // three, its "Next".
    ExpectDrawn(score,
                {{"the town under the backdrop", 380, 280, 60, 20, &kDimGrass, 60 * 20 * 8 / 10},
                 {"the kill icon", 105, 530, 30, 30, &kRedShirt, 700},
                 {"heart 1", 110, 205, 20, 20, &kFullHeart, 350},
                 {"heart 2", 170, 205, 20, 20, &kFullHeart, 350},
                 {"the Next button", 900, 45, 120, 30, &kNextButton, 120 * 30 * 8 / 10}},
                "result");
    EXPECT_EQ(score.count(230, 205, 20, 20, kFullHeart), 0) << "the heart lost to the angel";
}

const Kind kSkipPlate = [](const Rgb& c) {
    return c.r > 50 && c.r < 140 && c.r == c.g && c.b >= c.r && c.b < c.r + 12;
};

TEST(PlayStages, TheClearedTownStartsWithItsSkipButtonAndTheBackKeySkipsItsOpening) {
    const Play& play = Town();
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    const long back = FindLine(t, "stage: life 4", std::max(FindLine(t, "stage: kills 2 of 2"), 0L));
    ASSERT_GE(back, 0);
    ExpectInOrder(std::vector<std::string>(t.begin() + back, t.end()),
                  {"task: StageSelect started", "input: tap 231 285", "task: ScenePlayStage started", "input: key 6",
                   "HUD: the opening cut-in skipped; the stage starts again", "task: ReloadScene started",
                   "ReloadScene: relays \"ScenePlayStage\"", "task: ScenePlayStage started"});
    EXPECT_EQ(CountLines(t, "opening cut-in skipped"), 1);

    // The skip button coming down at the right before the key, gone once the town starts again on
    // its ground.
    const Picture before(play.picture(4750)), after(play.picture(4800));
    ASSERT_TRUE(before.ok);
    ASSERT_TRUE(after.ok);
    EXPECT_GT(before.count(1100, 100, 130, 600, kSkipPlate), 3000) << "the skip button";
    EXPECT_LT(after.count(1100, 100, 130, 600, kSkipPlate), 100) << "the skip button after the key";
    // (Right of the middle the walkers' first bubbles cover the ground.)
    ExpectDrawn(after, {kGround[0], kGround[2], kGround[3]}, "the town again");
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

const Kind kWords = [](const Rgb& c) { return c.r > 170 && c.g > 165 && c.b > 150; };
const Kind kBubble = [](const Rgb& c) { return c.r > 18 && c.r < 45 && std::abs(c.g - c.r) < 12 && c.b < 45; };

TEST(PlayStages, TheTownStartedAgainAfterItsSkippedOpeningHasItsWalkersSpeakInBubbles) {
    const Play& play = Town();
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    const long again = FindLine(t, "HUD: the opening cut-in skipped");
    ASSERT_GE(again, 0);
    // Only in the town started again: both walkers as they set off and again at their first turn.
    EXPECT_EQ(CountLines(t, "says plot talk"), 4);
    const long first = FindLine(t, "speech bubbles: object 1001 says plot talk 8021", again);
    ASSERT_GT(first, again);
    EXPECT_GE(FindLine(t, "speech bubbles: object 1002 says plot talk 8021", again), 0);

    // The farmer's bubble with its words just over his head, the maid's over hers behind him.
    const Picture p(play.picture(5000));
    ASSERT_TRUE(p.ok);
    ExpectDrawn(p,
                {{"the farmer", 670, 330, 30, 30, &kRedShirt, 200},
                 {"the farmer's words", 645, 376, 110, 20, &kWords, 60},
                 {"the farmer's bubble", 645, 396, 200, 12, &kBubble, 200 * 12 * 8 / 10},
                 {"the maid's words", 700, 404, 110, 18, &kWords, 40}},
                "bubbles");
}

// Where the meadow's ground is on the view's middle row: its first and last grass column, or -1.
struct Span {
    int first = -1, last = -1;
    int width() const { return last - first; }
};
Span GroundRow(const Picture& p, int y) {
    Span s;
    for (int x = 0; x < 1280; ++x)
        if (p.count(x, y, 1, 1, kGrass)) {
            if (s.first < 0) s.first = x;
            s.last = x;
        }
    return s;
}

TEST(PlayStages, TheArrowKeysTheMouseAndTheFingersMoveAndZoomTheCameraOverTheMeadow) {
    const Play& play = Played("input");
    ASSERT_EQ(play.rc(), 0);
    const auto& t = play.trace();
    const long key = FindLine(t, "input: key 24 20");
    ASSERT_GE(key, 0);
    EXPECT_EQ(FindLine(t, "camera: key move started", key), key + 1);
    const long stop = FindLine(t, "camera: key move stopped", key);
    ASSERT_GT(stop, key);
    EXPECT_EQ(FrameOf(t[size_t(stop)]) - FrameOf(t[size_t(key)]), 20);
    ExpectInOrder(t, {"input: scroll 640 360 0 -1", "camera: zoom gear 2", "input: scroll 640 360 0 1",
                      "camera: zoom gear 1", "input: drag 500 360 800 360 4", "camera: fling at",
                      "input: pinch 640 360 100 300 10", "camera: zoom gear 2"});

    std::map<int, Span> at;
    for (int frame : {1250, 1300, 1340, 1380, 1420, 1440, 1480, 1540}) {
        const Picture p(play.picture(frame));
        ASSERT_TRUE(p.ok) << frame;
        at[frame] = GroundRow(p, 360);
    }
    // The meadow whole in the view at the start.
    EXPECT_GT(at[1250].first, 250);
    EXPECT_LT(at[1250].last, 1000);
    // 20 frames of the right arrow at 600 points a second: the ground 200 points to the left.
    EXPECT_NEAR(at[1300].first, at[1250].first - 200, 6);
    EXPECT_NEAR(at[1300].width(), at[1250].width(), 2);
    // A gear up about the middle of the view widens the ground; a gear down gives it back.
    EXPECT_GT(at[1340].width(), at[1300].width() * 5 / 4);
    EXPECT_NEAR(at[1380].width(), at[1300].width(), 2);
    EXPECT_NEAR(at[1380].first, at[1300].first, 6);
    // The middle button's pan takes the ground left with the mouse.
    EXPECT_LT(at[1420].first, at[1380].first - 40);
    EXPECT_NEAR(at[1420].width(), at[1380].width(), 2);
    // The drag takes it right past the finger's 300 points, and the fling carries it on.
    EXPECT_GT(at[1440].first, at[1420].first + 300);
    EXPECT_GT(at[1480].first, at[1440].first + 10);
    // The spread fingers zoom in about the middle of the view: the ground's left corner, right of
    // the middle, moves further right, and the ground runs on to the view's right edge.
    EXPECT_GT(at[1540].first, at[1480].first + 30);
    EXPECT_GT(at[1540].last, 1250);
}

}  // namespace
}  // namespace journey
