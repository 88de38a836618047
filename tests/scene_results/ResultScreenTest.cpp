// The result screen: its lines, the order of the stage-life report, its buttons and its ranking
// list with the lazy window (the list code the ranking panels share).
#include "ResultFixture.h"
#include "Scene/GameRankingList.h"
#include "Scene/GameScore.h"
#include "Stage/CityMgr.h"
#include "engine/Armature.h"

using engine::ui::Helper;
using engine::ui::Widget;
using Touch = engine::ui::Widget::TouchEventType;

namespace {

// Tests the result screen in three layers. The text of the lines is computed by a function that
// needs no screen and is checked against a table of inputs. The screen itself is opened through
// one helper that records the clicks, locks and stage-life reports it sends. The ranking list is
// then moved by scroll positions and slider values, and its rows are compared as ranges of ranks.
// Stage counters and ranking rows have to be in place before the screen is opened, because it
// fills itself while it is being shown.
struct LineCase {
    const char* what;
    ScoreLineInput in;
    // The texts exactly as shown, signs included, so a negative amount behind the fixed plus reads
    // "+-500".
    const char *killCount, *killScore, *comboCount, *comboScore, *wanted, *aoeCount, *aoeScore, *hearts;
};

}  // namespace

// The office rows follow rules of their own. The first line shows W, so 2 gives "-2000"; a combo
// is worth 1000 and a heart 1600. The time pays 50 for each second under 300: 120 gives 180 x 50 =
// 9000, 299 gives 50 and 300 gives nothing.
TEST(ScoreLines, FollowTheStageKinds) {
    // stage, K, L, C, T, N, M, W, t, H, A
    const LineCase cases[] = {
        {"failure example",
         {2, 12, 2, 3, 9000, 2, 0, 0, 0, 0, 20},
         "12/20",
         "+3000",
         "3",
         "+1500",
         "+3000",
         "7",
         "+3000",
         "+0"},
        {"n = 0 leaves the rest",
         {2, 4, 0, 1, 2000, 1, 1, 0, 0, 2, 20},
         "4/20",
         "+1200",
         "1",
         "+500",
         "+0",
         "2",
         "+800",
         "+1600"},
        {"n = 1", {3, 1, 0, 0, 1300, 1, 0, 0, 0, 1, 5}, "1/5", "+300", "0", "+0", "+1000", "0", "+0", "+800"},
        {"n = 3", {3, 3, 0, 0, 6900, 3, 0, 0, 0, -2, 5}, "3/5", "+900", "0", "+0", "+6000", "0", "+0", "+0"},
        {"negative remainder",
         {2, 2, 0, 0, 100, 0, 0, 0, 0, 0, 9},
         "2/9",
         "+600",
         "0",
         "+0",
         "+0",
         "-1",
         "+-500",
         "+0"},
        {"stage 9", {9, 5, 1, 2, 2000, 2, 0, 0, 0, 3, 30}, "5", "+1200", "2", "+1000", "", "2", "+800", "+2400"},
        {"stage 10 fills the hidden wanted line",
         {10, 5, 0, 0, 4500, 1, 0, 0, 0, 0, 30},
         "5/30",
         "+1500",
         "0",
         "+0",
         "+1000",
         "5",
         "+2000",
         "+0"},
        {"office, t 120",
         {11, 3, 0, 2, 0, 0, 0, 0, 120, 1, 3},
         "0",
         "-0",
         "2",
         "+2000",
         "+0",
         "120s",
         "+9000",
         "+1600"},
        {"office, t 299", {11, 3, 1, 0, 0, 1, 0, 2, 299, 0, 3}, "2", "-2000", "0", "+0", "+1600", "299s", "+50", "+0"},
        {"office, t 300", {11, 0, 0, 0, 0, 0, 0, 0, 300, 0, 3}, "0", "-0", "0", "+0", "+0", "300s", "+0", "+0"},
    };
    for (const LineCase& c : cases) {
        // On the normal stages a kill pays 300 after L is taken off: (12 - 2) x 300 = 3000. The n
        // wanted left after M pay 1000, 3000 or 6000 for n of 1, 2 or 3. The area line gets the
        // rest of the score, 9000 - 3000 - 3000 = 3000, and its count is that over 400, cut to 7.
        // The combo is not taken off. A rest of -500 gives a count of -1, as integer division cuts
        // towards zero.
        const ScoreLines l = GameScore::ComputeLines(c.in);
        EXPECT_EQ(l.killCount, c.killCount) << c.what;
        EXPECT_EQ(l.killScore, c.killScore) << c.what;
        EXPECT_EQ(l.comboCount, c.comboCount) << c.what;
        EXPECT_EQ(l.comboScore, c.comboScore) << c.what;
        // Stage 9 leaves the wanted line alone, so its text is not compared. Its wanted are not
        // taken off the rest either: 2000 - 1200 = 800 although N is 2.
        EXPECT_EQ(l.wantedFilled, c.in.stageId != 9) << c.what;
        if (l.wantedFilled) {
            EXPECT_EQ(l.wantedScore, c.wanted) << c.what;
        }
        EXPECT_EQ(l.aoeCount, c.aoeCount) << c.what;
        EXPECT_EQ(l.aoeScore, c.aoeScore) << c.what;
        // Hearts pay 800 each on these stages, and a count below zero is treated as none: -2 gives
        // "+0".
        EXPECT_EQ(l.heartScore, c.hearts) << c.what;
    }
    // Stage 10 drops the last two digits of the score for display; the other stages show it whole.
    EXPECT_EQ(GameScore::ShownScore(10, 1999), 1900);
    EXPECT_EQ(GameScore::ShownScore(2, 1999), 1999);
}

// Opens screens and keeps what they report. The vectors are not cleared between two openings, so
// counts in a test cover all the screens it opened.
class ResultScreen : public ResultFixture {
protected:
    GameScore* Open(int stageId, bool win, int hearts = 0) {
        stage->m_iStageId = stageId;
        stage->m_nLeftHP = int16_t(hearts);
        GameScore* s = GameScore::create();
        EXPECT_NE(s, nullptr);
        scene->addChild(s);
        // Hides the new screen before the callbacks are set, so only the real opening below is
        // recorded.
        s->showScoreScene(false, true);
        s->setOnClickWCallback([this](engine::Ref* w, Touch t) {
            // A sender that is not a widget is kept as -1, so an odd click still shows up in the
            // list.
            clicks.push_back(dynamic_cast<Widget*>(w) ? dynamic_cast<Widget*>(w)->getTag() : -1);
        });
        s->setScreenLockCallback_score([this](engine::Node*, int e) { locks.push_back(e); });
        // Runs in the middle of the opening. It copies the kill line to prove that the lines are
        // filled by then, and raises the score so that a total read too early would be 1000 short.
        // It holds a plain pointer to the screen, which must outlive the call.
        s->setStageLifeCallback([this, s](int life) {
            lives.push_back(life);
            lineAtLife = TextOf(s->getLayout(), "pn_kill/lb_killScore");
            stage->m_iCompleteScore += 1000;  // the end bonus the record adds
        });
        s->setHeartMaxCount(3);
        // Comes last, because the opening reads the heart limit and fires the callbacks set above.
        s->showScoreScene(true, win);
        return s;
    }
    std::vector<int> clicks, locks, lives;
    std::string lineAtLife;
};

TEST_F(ResultScreen, FillsTheLinesBeforeTheStageLifeAndTheTotalAfterIt) {
    stage->m_nCompleteKill = 12;
    stage->m_nUnsoulKill = 2;
    stage->m_nMaxCombo = 3;
    stage->m_iCompleteScore = 9000;
    stage->m_nKillTarget = 20;
    // Two wanted with one caught make n = 1, which pays 1000.
    stage->m_vKillWanted = {1001, 1002};
    stage->m_setCompleteWanted = {1002};
    Table(2, 5);
    GameScore* s = Open(2, false);
    Widget* root = s->getLayout();
    // The report carries the stage id and is sent once.
    EXPECT_EQ(lives, std::vector<int>{2});
    EXPECT_EQ(locks, std::vector<int>{1});
    // (12 - 2) x 300, already on the screen when the stage life was reported.
    EXPECT_EQ(lineAtLife, "+3000");
    EXPECT_EQ(TextOf(root, "pn_kill/lb_killCount"), "12/20");
    EXPECT_EQ(TextOf(root, "pn_wanted/lb_wantedScore"), "+1000");
    EXPECT_EQ(s->wantedAmount(), 1000);
    EXPECT_EQ(TextOf(root, "pn_aoe/lb_aoeCount"), "12");  // (9000 - 3000 - 1000) / 400
    auto* total = Helper::seekByPath<engine::ui::TextBMFont>(root, "pn_score/txt_total");
    ASSERT_NE(total, nullptr);
    // 9000 plus the 1000 added by the callback. The area count above still comes from 9000, so
    // lines and total are read on either side of the report.
    EXPECT_EQ(total->getString(), "10000");
    EXPECT_TRUE(Shown(root, "btn_replay"));
    EXPECT_FALSE(Shown(root, "btn_next"));
    // The second portrait is marked; the first is not.
    ASSERT_EQ(s->portraits().size(), 2u);
    // The portraits keep the order of the wanted list: 1001 was not caught, 1002 was.
    EXPECT_FALSE(Helper::seekWidgetByName(s->portraits()[0], "img_bg_kill")->isVisible());
    EXPECT_TRUE(Helper::seekWidgetByName(s->portraits()[1], "img_bg_kill")->isVisible());
    EXPECT_FLOAT_EQ(s->portraits()[1]->getPositionX() - s->portraits()[0]->getPositionX(), 80.f);
    // A second opening does not end the play again.
    s->showScoreScene(true, false);
    // Still one entry, although the screen was shown twice: the repeat only leaves a log line.
    EXPECT_EQ(lives.size(), 1u);
    EXPECT_EQ(Count("stage life already reported"), 1);
}

// A play whose hub has no battle record still opens its result, without the souls.
TEST_F(ResultScreen, OpensWithoutABattleRecord) {
    // Has to live through both openings, so that the screen finds a hub and lacks only its battle
    // record.
    CityMgr city;
    ASSERT_EQ(city.getBattleRecord(), nullptr);
    Table(2, 5);
    for (bool win : {true, false}) {
        GameScore* s = Open(2, win);
        EXPECT_TRUE(s->getLayout()->isVisible()) << win;
    }
    // One line for each of the two openings, won or lost.
    EXPECT_EQ(Count("no battle record"), 2);
}

TEST_F(ResultScreen, BonusStagesArrangeTheirLinesAndButtons) {
    stage->m_iCompleteScore = 999;  // 1999 after the end bonus shows as 1900
    // An own rank of 0 is outside the table, which makes the own row visible for the check of its
    // score below.
    Table(10, 0);
    GameScore* s = Open(10, true);
    Widget* root = s->getLayout();
    EXPECT_EQ(Helper::seekByPath<engine::ui::TextBMFont>(root, "pn_score/txt_total")->getString(), "1900");
    EXPECT_FALSE(Shown(root, "btn_next"));
    EXPECT_FALSE(Shown(root, "btn_replay"));
    EXPECT_FLOAT_EQ(Helper::seekWidgetByName(root, "btn_mainmenu")->getPositionX(), 830.f);
    EXPECT_FALSE(Shown(root, "pn_wanted"));
    // Without the wanted line the four others stand 82 apart, from 427 down to 181.
    const std::pair<const char*, float> ys[] = {
        {"pn_kill", 427}, {"pn_aoe", 345}, {"pn_combo", 263}, {"pn_hearts", 181}};
    for (const auto& [name, y] : ys) EXPECT_FLOAT_EQ(Helper::seekWidgetByName(root, name)->getPositionY(), y) << name;
    // Best score 4321 of stage 10 shows 4300 in the own row.
    EXPECT_EQ(TextOf(root, "pn_rank/pn_mine/lb_score"), "4300");

    // The ids are set before the office screen opens, since its portraits are made then. They
    // stand 27 apart here, against 80 on a normal stage.
    stage->m_vKillWanted = {7, 8};
    GameScore* office = Open(11, true);
    EXPECT_TRUE(Shown(office->getLayout(), "btn_next"));
    EXPECT_FLOAT_EQ(Helper::seekWidgetByName(office->getLayout(), "btn_mainmenu")->getPositionX(), 699.f);
    EXPECT_FLOAT_EQ(Helper::seekWidgetByPath(office->getLayout(), "pn_aoe/lb_aoeCount")->getPositionX(), 180.f);
    ASSERT_EQ(office->portraits().size(), 2u);
    EXPECT_FLOAT_EQ(office->portraits()[1]->getPositionX() - office->portraits()[0]->getPositionX(), 27.f);
}

TEST_F(ResultScreen, ButtonsSetTheReplayFlagAndForwardEveryClick) {
    Table(3, 5);
    GameScore* s = Open(3, false);
    Widget* root = s->getLayout();
    // Only the end of a touch counts; its beginning must neither set the flag nor be forwarded.
    s->onClickUiW(Helper::seekWidgetByName(root, "btn_replay"), Touch::BEGAN);
    EXPECT_TRUE(clicks.empty());
    s->onClickUiW(Helper::seekWidgetByName(root, "btn_replay"), Touch::ENDED);
    // Replay sets the flag and the main menu button clears it again, so the last button pressed
    // decides.
    EXPECT_TRUE(record->stageViewReturn);
    EXPECT_EQ(stage->m_nStageState, 11);
    s->onClickUiW(Helper::seekWidgetByName(root, "btn_mainmenu"), Touch::ENDED);
    EXPECT_FALSE(record->stageViewReturn);
    // Set by hand, because the flag is false at this point and a step that wrongly cleared it
    // would go unseen.
    record->stageViewReturn = true;
    s->jumpToNextStage();
    EXPECT_TRUE(record->stageViewReturn);  // forwarded only
    // The tags of replay, main menu and next, in the order they were used.
    EXPECT_EQ(clicks, (std::vector<int>{20633, 20631, 20634}));
    // The ranking button makes the stage panel once, on the total tab, opened by the screen.
    s->onClickUiW(Helper::seekWidgetByName(root, "btn_rankList"), Touch::ENDED);
    ASSERT_NE(s->stageRanking(), nullptr);
    EXPECT_EQ(s->stageRanking()->caller(), 51);
    EXPECT_EQ(s->stageRanking()->currentTab(), 7);
    // Returns 0 although a panel was open; that the panel has closed shows in its caller going
    // back to -1.
    EXPECT_EQ(s->TryToCloseAllList(), 0);
    EXPECT_EQ(s->stageRanking()->caller(), -1);
    // Unset forward: the next-stage step is skipped with a log line.
    s->setOnClickWCallback(nullptr);
    s->jumpToNextStage();
    EXPECT_EQ(Count("no click forward set"), 1);
}

TEST_F(ResultScreen, UploadIndicatorFollowsTheScoresWaiting) {
    Table(2, 5);
    GameScore* s = Open(2, true);
    ASSERT_NE(s->getUploadIndicator(), nullptr);
    record->scoreDue = true;
    // Calls update directly instead of running frames, so the time that passes is exactly what the
    // test hands in.
    s->update(1.f / 60.f);
    EXPECT_TRUE(s->getUploadIndicator()->isVisible());
    record->scoreDue = false;
    // 59 frames of 1/60 stay just under a second. The next step of 2/60 goes clearly past it, so
    // float rounding at exactly one second cannot decide the result.
    for (int i = 0; i < 59; ++i) s->update(1.f / 60.f);
    EXPECT_TRUE(s->getUploadIndicator()->isVisible());
    s->update(2.f / 60.f);
    EXPECT_FALSE(s->getUploadIndicator()->isVisible());
}

// ---- the ranking list ----

struct OwnCase {
    // A rank from 1 to 100 lies in the table. With 0 or a larger number the list opens at the top
    // and the own row appears instead, as `mine` says.
    int own;
    // The jump is the scroll position in percent of the made rows, while the slider simply stands
    // at the own rank, or at 1 without one in the table.
    int first, last, jump, slider;
    bool mine;
};

TEST_F(ResultScreen, FirstWindowAroundTheOwnRank) {
    // The windows begin at 1, 11 and so on up to 91. The jump is the number of rows above the own
    // one over the ten made: rank 92 has one above it, so 10, and rank 100 has nine, so 90.
    const OwnCase cases[] = {{1, 1, 10, 0, 1, false},        {91, 91, 100, 0, 91, false}, {92, 91, 100, 10, 92, false},
                             {100, 91, 100, 90, 100, false}, {0, 1, 10, 0, 1, true},      {523, 1, 10, 0, 1, true}};
    for (const OwnCase& c : cases) {
        // Written before the opening; Table also unlocks the record's tables, so the new screen
        // does not work on the rows of the last case.
        Table(4, c.own);
        GameScore* s = Open(4, true);
        const RankWindow& w = s->rankWindow();
        EXPECT_EQ(Ranks(w.rows()), Range(c.first, c.last)) << c.own;
        EXPECT_EQ(w.position(), c.jump) << c.own;
        EXPECT_EQ(Helper::seekByPath<engine::ui::Slider>(s->getLayout(), "pn_rank/slider")->getPercent(), c.slider)
            << c.own;
        EXPECT_EQ(Shown(s->getLayout(), "pn_rank/pn_mine"), c.mine) << c.own;
        for (Widget* row : w.rows()) {
            // For 0 and 523 no made row matches, so the flag and the red mark must be hidden in
            // all ten.
            const bool own = TextOf(row, "lb_rank") == std::to_string(c.own);
            EXPECT_EQ(Shown(row, "img_flag"), own) << c.own;
            EXPECT_EQ(Shown(row, "img_red"), own) << c.own;
            const int rank = std::atoi(TextOf(row, "lb_rank").c_str());
            // Odd ranks have a solid background and even ones a half-clear one, by rank and not by
            // place in the window.
            EXPECT_EQ(Helper::seekWidgetByName(row, "img_bg")->getOpacity(), rank % 2 ? 255 : 127);
        }
        // Rows are 72 high, at x 50, top-down.
        EXPECT_FLOAT_EQ(w.rows().front()->getPositionY(), w.innerHeight() - 72.f);
        EXPECT_FLOAT_EQ(w.rows().back()->getPositionX(), 50.f);
        s->removeFromParent();
    }
    // Word 18 for no rank; a server position pushes the name and the score to the right.
    Table(4, 0);
    EXPECT_EQ(TextOf(Open(4, true)->getLayout(), "pn_rank/pn_mine/lb_rank"), words->GetRelativeWord(18));
    std::strcpy(record->getSysSave()->playerName, "Agent");
    // A rank beyond the table's 100 rows is shown as the number itself instead of the word.
    Table(4, 523);
    GameScore* s = Open(4, true);
    Widget* mine = Helper::seekWidgetByPath(s->getLayout(), "pn_rank/pn_mine");
    EXPECT_EQ(TextOf(mine, "lb_rank"), "523");
    EXPECT_EQ(TextOf(mine, "lb_name"), "Agent");
    EXPECT_EQ(TextOf(mine, "lb_score"), "4321");
    EXPECT_FALSE(Shown(mine, "img_up"));
    // The mark follows the bit of this stage, bit 4 for stage 4, and needs a newly opened screen
    // to appear.
    record->getSysSave()->reportPending = 1u << 4;
    Table(4, 523);
    EXPECT_TRUE(Shown(Open(4, true)->getLayout(), "pn_rank/pn_mine/img_up"));
}

TEST_F(ResultScreen, WideRankTextPushesTheOwnRowRight) {
    // Ten digits, chosen only to make the text wider than its place.
    Table(4, 1234567890);
    GameScore* s = Open(4, true);
    Widget* mine = Helper::seekWidgetByPath(s->getLayout(), "pn_rank/pn_mine");
    Widget* rank = Helper::seekWidgetByName(mine, "lb_rank");
    Widget* name = Helper::seekWidgetByName(mine, "lb_name");
    Widget* score = Helper::seekWidgetByName(mine, "lb_score");
    // With a narrower text nothing is pushed and the two checks below would not test the shift, so
    // the test ends here.
    ASSERT_GT(rank->getContentSize().width, 120.f);
    EXPECT_FLOAT_EQ(name->getPositionX(), rank->getPositionX() + rank->getContentSize().width + 20.f);
    // The score follows the name directly, without the gap of 20 that separates rank and name.
    EXPECT_FLOAT_EQ(score->getPositionX(), name->getPositionX() + name->getContentSize().width);
    // A narrow rank keeps the layout's places.
    Table(4, 523);
    Widget* narrow = Helper::seekWidgetByPath(Open(4, true)->getLayout(), "pn_rank/pn_mine/lb_name");
    EXPECT_FLOAT_EQ(narrow->getPositionX(), 140.f);
}

// Adds the player's moves on the list: scrolling to an edge and dragging the slider.
class ResultList : public ResultScreen {
protected:
    // A scroll of the player's: the list's inner container moved to y.
    void ScrollTo(GameScore* s, float y) {
        engine::ui::ScrollView* list = s->rankWindow().list();
        list->setInnerContainerPosition(engine::Vec2(0.f, y));
    }
    // Uses up that skipped event with a move of 1. A test that scrolled to an edge at once would
    // lose that scroll and see no new rows.
    void Settle(GameScore* s) {
        // The first scroll event after the screen was made is skipped.
        ScrollTo(s, s->rankWindow().list()->getInnerContainerPosition().y + 1.f);
    }
    float Bottom() const { return 0.f; }
    // The inner container hangs below zero when the top rows show: a view 300 high over 720 of
    // rows gives -420, while 0 shows the last rows.
    float Top(GameScore* s) const {
        engine::ui::ScrollView* list = s->rankWindow().list();
        return list->getContentSize().height - list->getInnerContainerSize().height;
    }
    // Sets the percent first and then calls the handler by hand, since the call passes the slider
    // but not the value.
    void Slide(GameScore* s, int percent) {
        auto* slider = Helper::seekByPath<engine::ui::Slider>(s->getLayout(), "pn_rank/slider");
        slider->setPercent(percent);
        s->sliderCallback(slider, 0);
    }
};

TEST_F(ResultList, ScrollingToAnEdgeMakesTheNextTen) {
    Table(5, 1);
    GameScore* s = Open(5, true);
    Settle(s);
    // Reaching the bottom adds ranks 11 to 20. The position stays at the old last row, 10 of 20
    // rows, which is 50.
    ScrollTo(s, Bottom());
    EXPECT_EQ(Ranks(s->rankWindow().rows()), Range(1, 20));
    EXPECT_EQ(s->rankWindow().position(), 50);
    // The jump's own mark swallows the next event; a top scroll at rank 1 makes nothing.
    ScrollTo(s, Top(s) + 2.f);
    ScrollTo(s, Top(s));
    EXPECT_EQ(Ranks(s->rankWindow().rows()), Range(1, 20));
    // No rows came and no jump was made, so the list stays where the scroll put it.
    EXPECT_EQ(s->rankWindow().position(), 0);

    // Rank 21 opens on 21 to 30, so the list can grow both ways: the bottom adds up to 40, then
    // the top adds 11 to 20 above.
    Table(5, 21);
    s = Open(5, true);
    Settle(s);
    ScrollTo(s, Bottom());
    ScrollTo(s, Top(s) + 2.f);  // swallowed
    ScrollTo(s, Top(s));
    EXPECT_EQ(Ranks(s->rankWindow().rows()), Range(11, 40));
    // The ten new rows lie above the old first one: 10 of 30, cut to 33.
    EXPECT_EQ(s->rankWindow().position(), 33);
    // Each row keeps its place from the top.
    for (size_t j = 0; j < s->rankWindow().rows().size(); ++j)
        EXPECT_FLOAT_EQ(s->rankWindow().rows()[j]->getPositionY(), s->rankWindow().innerHeight() - 72.f * float(j + 1));

    Table(5, 95);
    s = Open(5, true);
    // Takes the place of Settle here: this first event is skipped and the next one counts.
    ScrollTo(s, Bottom() - 1.f);
    ScrollTo(s, Bottom());
    // The table ends at 100, so the bottom edge makes nothing more.
    EXPECT_EQ(Ranks(s->rankWindow().rows()), Range(91, 100));
}

TEST_F(ResultList, SliderPastTheMadeRanksMakesThemAtOnce) {
    Table(6, 1);
    GameScore* s = Open(6, true);
    // Needs no Settle first, as the slider's handler is called directly and not through a scroll
    // event.
    Slide(s, 45);
    // The rows end exactly at the slider's rank, not at the next full ten.
    EXPECT_EQ(Ranks(s->rankWindow().rows()), Range(1, 45));
    EXPECT_EQ(s->rankWindow().position(), 22);  // the jump back to the old last row: 10 / 45
    Slide(s, 30);
    EXPECT_EQ(s->rankWindow().position(), 66);  // (30 - 1 + 1) / 45, no new rows
    EXPECT_EQ(s->rankWindow().rows().size(), 45u);

    // The same upwards: the window 21 to 40 is extended down to the slider's rank 5, again not
    // rounded to a ten.
    Table(6, 21);
    s = Open(6, true);
    Settle(s);
    ScrollTo(s, Bottom());
    Slide(s, 5);
    EXPECT_EQ(Ranks(s->rankWindow().rows()), Range(5, 40));
}
