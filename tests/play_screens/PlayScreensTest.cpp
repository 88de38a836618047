// The front-end screens through the host binary on the sample package, one script (or a launch and
// its relaunch) on a fresh out folder each: the trace of what the player did, the pictures of the
// screens on the way and what the player record kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/whole_game/Journey.h"

namespace journey {
namespace {

// The title's main buttons, by the centre of their text plate (design points, y up; the plate is
// 210 x 40): continue, new game, achievements, settings, ranking.
constexpr int kPlateX = 290;
constexpr int kPlateY[] = {470, 390, 310, 230, 150};

// Runs the chain's launches up to the last one: each exits 0 and its trace shows no error.
::testing::AssertionResult PlayedWithoutError(Chain& c, size_t last) {
    for (size_t i = 0; i <= last; ++i) {
        if (const int rc = c.upTo(i); rc != 0) return ::testing::AssertionFailure() << "launch " << i << " exit " << rc;
        if (const int n = CountLines(c.trace(i), "error"); n != 0)
            return ::testing::AssertionFailure() << "launch " << i << ": " << n << " error lines";
    }
    return ::testing::AssertionSuccess();
}

TEST(PlayScreens, TheTitlesButtonsShowTheirWordsAndTheLanguageChangeRewritesThem) {
    Chain c("title_language", {{"title_language", "tests/play_screens/title_language.script"}});
    ASSERT_TRUE(PlayedWithoutError(c, 0));
    const auto& t = c.trace(0);
    ExpectInOrder(t, {
                         "GameStartScene: the title starts (new player)",
                         "input: tap 640 568",
                         "GameSetup: language 0 chosen, the title scene is rebuilt",
                         "ReloadScene: relays \"GameStartScene\"",
                         "GameStartScene: the title starts (new player)",
                     });

    Picture english(c.picture(0, 60)), list(c.picture(0, 140)), chinese(c.picture(0, 260));
    for (const Picture* p : {&english, &list, &chinese}) ASSERT_TRUE(p->ok);
    // Every plate, lit or greyed, carries dark words well inside it, and the new language's words
    // are other strokes.
    for (int y : kPlateY) {
        const int x0 = kPlateX - 100, y0 = y - 17, w = 200, h = 34;
        EXPECT_GT(english.ink(x0, y0, w, h), 150) << "no words on the plate at y " << y;
        EXPECT_GT(chinese.ink(x0, y0, w, h), 150) << "no words on the plate at y " << y;
        EXPECT_GT(chinese.inkDiffers(&english, x0, y0, w, h), 150) << "the plate at y " << y << " kept its words";
        // The words keep off the plate's ends.
        for (const Picture* p : {&english, &chinese})
            EXPECT_EQ(p->ink(kPlateX - 103, y0, 4, h) + p->ink(kPlateX + 99, y0, 4, h), 0) << "at y " << y;
    }

    // The language list: a name on every row in view.
    for (int i = 0; i < 12; ++i) EXPECT_GT(list.ink(585, 556 - 42 * i, 120, 24), 60) << "no name on row " << i;

    _SAVE_INFO save{};
    ASSERT_TRUE(ReadRecord(c.out(), save));
    EXPECT_EQ(sys_flags::language.get(uint64_t(save.sysFlags)), 0u);
}

TEST(PlayScreens, ThePauseMenuContinuesReplaysThroughTheResultScreenAndLeavesForTheTitle) {
    Chain c("pause", {{"pause", "tests/play_screens/pause_ways_out.script"}});
    ASSERT_TRUE(PlayedWithoutError(c, 0));
    const auto& t = c.trace(0);
    ExpectInOrder(t, {
                         "input: gm 1 8",
                         "task: ScenePlayStage started",
                         // continue, then replay and its OK: the play ends not cleared
                         "input: tap 640 460",
                         "input: tap 640 380",
                         "input: tap 520 260",
                         "record: stage 8 booked as not cleared (state 9",
                         // the failed result's replay: the start screen, a new play
                         "input: tap 960 60",
                         "task: StageSelect started",
                         "task: ScenePlayStage started",
                         // menu and its OK: the title
                         "input: tap 640 220",
                         "input: tap 520 260",
                         "record: stage 8 booked as not cleared (state 9",
                         "GameStartScene: the title starts (returning player)",
                         "task: GameStartScene started",
                     });
    EXPECT_EQ(CountLines(t, "record: stage 8 booked"), 2);
    EXPECT_EQ(CountLines(t, "record: stage 8 booked as cleared"), 0);

    // The start screen's click-to-start plate carries its words.
    Picture start(c.picture(0, 2340));
    ASSERT_TRUE(start.ok);
    EXPECT_GT(start.ink(490, 160, 300, 40), 150) << "no words on the click-to-start plate";

    Picture pause(c.picture(0, 2480)), goneOn(c.picture(0, 2520)), ask(c.picture(0, 2600)), failed(c.picture(0, 2700)),
        again(c.picture(0, 3010)), title(c.picture(0, 3200));
    for (const Picture* p : {&pause, &goneOn, &ask, &failed, &again, &title}) ASSERT_TRUE(p->ok);
    // The menu over the play: its title plate's dark word, its four buttons' light words.
    EXPECT_TRUE(pause.magenta(460, 400));
    EXPECT_GT(pause.ink(560, 520, 160, 36), 100) << "no word on the menu's title";
    ExpectWordsOnButtons(pause, {{640, 460}, {640, 380}, {640, 300}, {640, 220}}, 120, "pause");
    // Continue: the menu is gone, the play shows again.
    EXPECT_FALSE(goneOn.magenta(460, 400));
    EXPECT_GT(goneOn.brightness(280, 180, 720, 360), 20.0);
    // The question before the replay, its OK and Cancel.
    ExpectWordsOnButtons(ask, {{520, 260}, {760, 260}}, 80, "question");
    // The failed result screen: the red replay, the words of its two buttons.
    EXPECT_TRUE(failed.red(960, 58));
    ExpectWordsOnButtons(failed, {{699, 60}, {960, 60}}, 100, "result");
    EXPECT_TRUE(again.magenta(460, 400));
    // The title with its lit continue.
    EXPECT_GT(title.ink(190, 453, 200, 34), 150);
}

bool Blue(const Picture& p, int x, int y) { return int(p.px(x, y)[2]) > int(p.px(x, y)[0]) + 60; }
// The ranking panel's tab of the table in view.
bool Lit(const Picture& p, int x, int y) { return int(p.px(x, y)[0]) > int(p.px(x, y)[2]) + 60; }

TEST(PlayScreens, AReturningPlayersTitleOpensAchievementsRankingAndAnswersTheNewGameQuestionBothWays) {
    Chain c("title_panels", {{"returning", "tests/play_screens/returning_player.script"},
                             {"title", "tests/play_screens/title_panels.script"}});
    ASSERT_TRUE(PlayedWithoutError(c, 1));
    const auto& t = c.trace(1);
    ExpectInOrder(t, {
                         "launch: player record loaded",
                         "GameStartScene: the title starts (returning player)",
                         "input: tap 290 310",
                         "input: drag 1054 342 1054 286 10",
                         "input: tap 290 150",
                         "input: drag 640 250 640 500 20",
                         "input: tap 390 599",
                         "input: tap 1015 599",
                         "input: tap 1120 650",
                         "input: tap 290 150",
                         "input: key 6",
                         "input: tap 290 390",
                         "input: tap 760 260",
                         "input: tap 520 260",
                         "GameStartScene: new game, the record was reset",
                         "GameStartScene: on to StageSelect",
                         "task: StageSelect started",
                     });
    // Cancel changed nothing: one reset, after the second question's OK.
    EXPECT_EQ(CountLines(t, "new game, the record was reset"), 1);

    Picture achievements(c.picture(1, 90)), ranking(c.picture(1, 170)), dragged(c.picture(1, 240)),
        second(c.picture(1, 280)), total(c.picture(1, 287)), reopened(c.picture(1, 310)), question(c.picture(1, 350)),
        cancelled(c.picture(1, 390)), video(c.picture(1, 500));
    for (const Picture* p :
         {&achievements, &ranking, &dragged, &second, &total, &reopened, &question, &cancelled, &video})
        ASSERT_TRUE(p->ok);
    EXPECT_GT(achievements.ink(560, 652, 160, 36), 100) << "no word on the achievement list's title";
    // Its slider dragged down: the list at its end, the last row's words in view.
    Picture listTop(c.picture(1, 58));
    ASSERT_TRUE(listTop.ok);
    EXPECT_EQ(listTop.lit(365, 85, 460, 30), 0);
    EXPECT_GT(achievements.lit(365, 85, 460, 30), 100) << "the list did not follow its slider";
    // The ranking panel: every tab whole inside the panel, the first one too; it opens on the
    // total's tab, the one lit.
    for (int x : {230, 300}) EXPECT_TRUE(Blue(ranking, x, 599)) << "tab at x " << x;
    for (int x : {1000, 1050}) EXPECT_TRUE(Lit(ranking, x, 599)) << "tab at x " << x;
    EXPECT_LT(ranking.brightness(190, 590, 10, 20), 60.0) << "the first tab does not begin inside the panel";
    // Dragged down, the list shows later rows; the second tab, lit in its turn, shows its own
    // list from the top.
    EXPECT_GT(dragged.inkDiffers(&ranking, 180, 150, 900, 420), 1000);
    EXPECT_GT(second.inkDiffers(&dragged, 180, 150, 900, 420), 1000);
    EXPECT_TRUE(Lit(second, 390, 599));
    EXPECT_TRUE(Blue(second, 1015, 599));
    // The total's tab again: lit, and its list where the drag left it.
    EXPECT_TRUE(Lit(total, 1015, 599));
    EXPECT_TRUE(Blue(total, 390, 599));
    EXPECT_LT(total.inkDiffers(&dragged, 180, 150, 900, 420), 50);
    // Opened again: the lists built anew, the total's from the top.
    EXPECT_LT(reopened.inkDiffers(&ranking, 180, 150, 900, 420), 50);
    EXPECT_TRUE(Lit(reopened, 1015, 599));
    ExpectWordsOnButtons(question, {{520, 260}, {760, 260}}, 80, "new game question");
    // Cancelled: the title's plates again, no dark cover.
    EXPECT_GT(cancelled.ink(190, 373, 200, 34), 150);
    EXPECT_GT(cancelled.brightness(600, 300, 300, 100), question.brightness(600, 300, 300, 100) - 40.0);
    EXPECT_LT(video.brightness(0, 100, 1280, 520), 2.0);

    _SAVE_INFO save{};
    ASSERT_TRUE(ReadRecord(c.out(), save));
    EXPECT_EQ(int(save.chapterProgress), 1);
}

TEST(PlayScreens, BothMutesOfTheSettingsAreKeptByTheNextLaunchWithTheLevelsAtTen) {
    Chain c("settings", {{"muted", "tests/play_screens/settings_mutes.script"},
                         {"relaunched", "tests/play_screens/settings_relaunch.script"}});
    ASSERT_TRUE(PlayedWithoutError(c, 1));
    ExpectInOrder(c.trace(0), {"input: tap 385 401", "input: tap 385 294", "input: tap 950 593", "kill:"});
    ExpectInOrder(c.trace(1), {"launch: player record loaded", "input: tap 290 230", "input: tap 640 187",
                               "input: drag 640 200 640 450 10"});

    Picture open(c.picture(0, 70)), muted(c.picture(0, 110)), again(c.picture(1, 70)), list(c.picture(1, 100)),
        dragged(c.picture(1, 140));
    for (const Picture* p : {&open, &muted, &again, &list, &dragged}) ASSERT_TRUE(p->ok);
    // The language list dragged up: its rows moved, the last language's name in view.
    EXPECT_GT(dragged.inkDiffers(&list, 410, 90, 440, 500), 1000);
    EXPECT_GT(dragged.ink(585, 88, 120, 22), 60) << "no name on the last row";
    // The panel's words: its title plate, the name's edit button and the language button.
    EXPECT_GT(open.ink(560, 553, 160, 36), 100) << "no word on the settings' title";
    EXPECT_GT(open.lit(860, 484, 50, 22), 40) << "no word on the edit button";
    ExpectWordsOnButtons(open, {{640, 186}}, 78, "language");
    // The music's bars (upper) and the sound effects' (lower) go with their mutes and stay gone.
    for (int y : {380, 274}) {
        EXPECT_GT(open.brightness(445, y, 175, 35), muted.brightness(445, y, 175, 35) + 20.0) << "bars at y " << y;
        EXPECT_LT(std::abs(again.brightness(445, y, 175, 35) - muted.brightness(445, y, 175, 35)), 3.0) << y;
    }
    // The title's music before the mute; the next launch's title is silent.
    const std::vector<int16_t> first = WavSamples(c.sound(0)), next = WavSamples(c.sound(1));
    EXPECT_GT(Rms(first, 40, 35), 1000.0);
    EXPECT_LT(Rms(next, 5, 140), 50.0);

    _SAVE_INFO save{};
    ASSERT_TRUE(ReadRecord(c.out(), save));
    const uint64_t flags = save.sysFlags;
    EXPECT_TRUE(sys_flags::musicMuted.on(flags));
    EXPECT_TRUE(sys_flags::effectMuted.on(flags));
    EXPECT_EQ(sys_flags::musicLevel.get(flags), 10u);
    EXPECT_EQ(sys_flags::effectLevel.get(flags), 10u);
}

TEST(PlayScreens, TheStageMapsCollectionPageShowsItsPortraitsWithTheirTipsInsideTheBubble) {
    Chain c("collection", {{"collection", "tests/play_screens/collection.script"}});
    ASSERT_TRUE(PlayedWithoutError(c, 0));
    ExpectInOrder(c.trace(0), {"record: stage 1 booked as cleared", "task: StageSelect started", "input: tap 1150 170",
                               "input: tap 300 440", "input: tap 520 400", "input: tap 640 650", "input: tap 1230 170",
                               "input: tap 1150 170", "input: tap 300 440"});

    Picture map(c.picture(0, 2290)), page(c.picture(0, 2360)), first(c.picture(0, 2400)), second(c.picture(0, 2450)),
        closed(c.picture(0, 2480)), back(c.picture(0, 2550));
    for (const Picture* p : {&map, &page, &first, &second, &closed, &back}) ASSERT_TRUE(p->ok);
    // The page in front: the portraits of the targets of stages 1 and 2 where the stage page
    // shows its map.
    for (auto [x, y] : {std::pair{300, 420}, std::pair{520, 380}, std::pair{760, 560}})
        EXPECT_GT(std::abs(page.brightness(x - 20, y - 20, 40, 40) - map.brightness(x - 20, y - 20, 40, 40)), 40.0)
            << "no portrait at " << x << ", " << y;
    // Each tip's words inside its bubble, above its portrait: the first portrait's, then the
    // second's in the bubble laid out again.
    EXPECT_GT(first.ink(60, 498, 480, 28), 300) << "no words in the first tip's bubble";
    EXPECT_GT(second.ink(330, 458, 380, 28), 300) << "no words in the second tip's bubble";
    EXPECT_GT(second.inkDiffers(&first, 60, 458, 700, 68), 300);
    // The background's tap closed it; the last tab brought the stage page back.
    EXPECT_LT(closed.inkDiffers(&page, 40, 440, 720, 100), 20) << "the tip stayed";
    EXPECT_LT(std::abs(back.brightness(0, 0, 1100, 720) - map.brightness(0, 0, 1100, 720)), 3.0);
    // The page again, its portraits as before; a tip left alone closes five seconds after it opened.
    Picture tipAgain(c.picture(0, 2650)), timedOut(c.picture(0, 2940));
    for (const Picture* p : {&tipAgain, &timedOut}) ASSERT_TRUE(p->ok);
    EXPECT_GT(tipAgain.ink(60, 498, 480, 28), 300) << "no words in the tip's bubble";
    EXPECT_LT(timedOut.inkDiffers(&page, 40, 440, 720, 100), 20) << "the tip stayed";
}

TEST(PlayScreens, TheFailureTalkPagesItsWordsInsideTheBubbleThenTheResultScreenOpensAsFailed) {
    Chain c("failed", {{"failed", "tests/play_screens/failed_result.script"}});
    ASSERT_TRUE(PlayedWithoutError(c, 0));
    ExpectInOrder(c.trace(0),
                  {"task: ScenePlayStage started", "stage: state 11", "input: tap 640 360", "input: tap 640 360",
                   "input: tap 1120 130", "stage: life 2", "record: stage 8 booked as not cleared (state 11"});

    Picture page1(c.picture(0, 8660)), page2(c.picture(0, 8700)), button(c.picture(0, 8740)),
        failed(c.picture(0, 8900));
    for (const Picture* p : {&page1, &page2, &button, &failed}) ASSERT_TRUE(p->ok);
    // The bubble (620-1180, 100-250): the talk's words inside it, off its left edge; the second
    // page in other words.
    for (const Picture* p : {&page1, &page2}) {
        EXPECT_GT(p->ink(640, 130, 440, 100), 300) << "no words in the bubble";
        EXPECT_EQ(p->ink(620, 100, 18, 150), 0) << "words at the bubble's edge";
    }
    EXPECT_GT(page2.inkDiffers(&page1, 640, 130, 440, 100), 300);
    // After the last page: the text gone, the bubble's button with its word inside the bubble.
    EXPECT_EQ(button.ink(640, 130, 400, 100), 0);
    EXPECT_GT(button.lit(1080, 115, 80, 30), 50) << "no word on the bubble's button";
    EXPECT_TRUE(button.red(1120, 110));
    // The failed result: the red replay, its words and the menu's, the total, no rank booked.
    EXPECT_TRUE(failed.red(960, 58));
    ExpectWordsOnButtons(failed, {{699, 60}, {960, 60}}, 100, "result");
    EXPECT_GT(failed.lit(450, 100, 130, 60), 300) << "no total";
    EXPECT_GT(failed.lit(680, 150, 90, 30), 100) << "no own row below the list";
}

TEST(PlayScreens, TheResultAfterAClearShowsTheRankItEarnedAlsoInTheRankingPanelItOpens) {
    Chain c("cleared", {{"cleared", "tests/play_screens/cleared_result.script"}});
    ASSERT_TRUE(PlayedWithoutError(c, 0));
    ExpectInOrder(c.trace(0), {"input: gm 1 4", "stage: life 4", "record: stage 4 booked as cleared (state 12",
                               "input: tap 940 600", "input: tap 515 600", "input: key 6", "input: tap 960 58",
                               "task: StageSelect started", "input: tap 425 73", "input: key 6", "input: tap 425 73"});

    Picture result(c.picture(0, 3400)), total(c.picture(0, 3460)), stage(c.picture(0, 3500)),
        closed(c.picture(0, 3540));
    for (const Picture* p : {&result, &total, &stage, &closed}) ASSERT_TRUE(p->ok);
    // The result's list: the player's row first, marked, its name and score readable over the
    // mark; no separate own row.
    EXPECT_TRUE(result.red(760, 532));
    EXPECT_GT(result.lit(790, 520, 160, 25), 100) << "no name on the player's row";
    EXPECT_GT(result.lit(1060, 520, 80, 25), 60) << "no score on the player's row";
    EXPECT_EQ(result.lit(680, 150, 90, 30), 0) << "an own row below the list";
    ExpectWordsOnButtons(result, {{699, 60}, {960, 60}}, 100, "result");
    // The ranking panel in the middle of the screen, on the total's tab, then on the stage's
    // (chapter 3) tab: the player first in both.
    for (const Picture* p : {&total, &stage}) {
        EXPECT_TRUE(p->light(125, 360)) << "the panel's left frame is not where it belongs";
        EXPECT_FALSE(p->light(60, 360));
        EXPECT_TRUE(p->red(300, 507));
        EXPECT_GT(p->lit(520, 495, 160, 25), 100) << "no name on the player's row";
    }
    EXPECT_TRUE(Lit(total, 1015, 599));
    EXPECT_TRUE(Lit(stage, 515, 599));
    EXPECT_TRUE(Blue(stage, 1015, 599));
    // The back key closed the panel: the result again.
    EXPECT_TRUE(closed.red(760, 532));
    EXPECT_FALSE(closed.light(125, 360));
    // The stage map's bonus ranking panel in the middle of the screen, its own row below the
    // list (no rank in a table never played); closed by the back key; opened again as it was.
    Picture map(c.picture(0, 4000)), bonus(c.picture(0, 4040)), gone(c.picture(0, 4060)), again(c.picture(0, 4090));
    for (const Picture* p : {&map, &bonus, &gone, &again}) ASSERT_TRUE(p->ok);
    EXPECT_TRUE(bonus.light(125, 360)) << "the bonus panel's left frame is not where it belongs";
    EXPECT_FALSE(bonus.light(60, 360));
    EXPECT_GT(bonus.lit(215, 76, 100, 26), 100) << "no own row";
    // Its words: the column headings' and the stage's heading button's.
    EXPECT_GT(bonus.ink(530, 570, 84, 22), 30) << "no word on the name heading";
    EXPECT_GT(bonus.ink(826, 570, 84, 22), 30) << "no word on the score heading";
    EXPECT_GT(bonus.lit(230, 612, 110, 34), 50) << "no word on the stage's heading button";
    EXPECT_LT(std::abs(gone.brightness(0, 0, 1280, 720) - map.brightness(0, 0, 1280, 720)), 2.0);
    EXPECT_LT(again.inkDiffers(&bonus, 170, 60, 940, 560), 50);

    _SAVE_INFO save{};
    ASSERT_TRUE(ReadRecord(c.out(), save));
    EXPECT_EQ(int(save.evalutions[4].playerRank), 1);
    EXPECT_EQ(int(save.evalutions[8].playerRank), 1);
}

}  // namespace
}  // namespace journey
