/*
 * Plays stages event by event and checks kills, score, combo, hearts, clock, saved state and the
 * codes queued for the HUD. A test enters a stage from the fixture's table, feeds it mostly
 * through Ruin, then reads the model's fields and drains the waiting codes. Time has two sources:
 * timers based on the game tick follow advance, while the end countdown follows the amount passed
 * to Update. Either way a timer takes effect only in Update, so advance alone changes nothing in
 * the model. Draining consumes codes, so tests drain first when they want to see only what the
 * next step raises.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/PlatClock.h"
#include "Protocol/SaveRecords.h"
#include "Record/AchieveMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/TabloidMgr.h"
#include "clock/Clock.h"
#include "tests/stage_model/StageFixture.h"

using namespace stage_fixture;

namespace {

using Codes = std::vector<std::pair<int16_t, int32_t>>;

// A stage in play on a simulated clock whose game tick starts at 0.
class StageScore : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        // The simulated clock must be in place before the tick is initialised, as the tick counts
        // from the clock time at that moment.
        platform::clock::useSimulated();
        _PlatTickInit();
        // The kills cell begins with the kill target. "snow" and "run" differ only there, 20
        // against 25, so the same 20 kills clear one and fail the other. "twice" names one wanted
        // id at two positions.
        StageRow town = plainRow(2, "town", "10,20", "1001,1002,1003");
        StageRow dock = plainRow(4, "dock", "3,5", "1001,1002,1003");
        StageRow office = plainRow(11, "office", "2", "1001,1002");
        StageRow ends = plainRow(5, "snow", "20,20,10,15,20");
        StageRow fails = plainRow(6, "run", "25,20,10,15,20");
        StageRow twice = plainRow(7, "twice", "5", "1001,1001");
        putTable({town, dock, office, ends, fails, twice});
        makeRecord();
    }
    void TearDown() override {
        StageTest::TearDown();
        // The base has destroyed the model and the record by now, so they lived on the simulated
        // clock to the end. The clock is shared by the whole process and has to be put back for
        // other tests.
        platform::clock::useReal();
    }
    // The widening comes before the multiplication because one test advances by almost 2^32 ms,
    // and a thousand times that does not fit 32 bits.
    static void advance(uint32_t ms) { platform::clock::advanceMicros(uint64_t(ms) * 1000); }
    // Every code waiting, in the order the HUD takes them.
    Codes drain(bool clockOnly = false) {
        Codes out;
        int32_t value = 0;
        for (int16_t c; (c = model->getRefreshState(value, clockOnly)) != CStageInfoMgr::kRefreshNone;) {
            out.emplace_back(c, value);
            // A code that is never used up would loop forever; stopping after 65 entries turns
            // that into a failed comparison.
            if (out.size() > 64) break;
        }
        return out;
    }
    void soul(int16_t score, int times = 1) {
        // Ids start at 5000 in every call, far from the wanted ids 1001 to 1003, so these souls
        // never count as wanted.
        for (int i = 0; i < times; ++i) model->Ruin(5000 + i, CStageInfoMgr::kRuinSoul, &score);
    }
};

// One event: for a rozuz `v` names a killer (its multi-kill counter), -1 none; for the other
// types it is the value, -1 for null.
struct Ev {
    int16_t type;
    int32_t id;
    int16_t v = -1;
    int times = 1;
};

}  // namespace

TEST_F(StageScore, RuinSequences) {
    struct Want {
        // The values stand in the order of the checks at the end of the loop. State 9 is a stage
        // in play, 10 a cleared and 11 a failed one; the end step is 13 from the start and 15
        // after a failure.
        int16_t kills, combo, maxCombo, hearts, state, endStep, mistakes, late, lateWanted, lastKill;
        int32_t score;
        bool countdown;
    };
    struct Case {
        const char* what;
        int stage;
        std::vector<Ev> events;
        Want want;
        Codes codes;
    };
    using R = CStageInfoMgr;
    // A plain kill scores 300 and a wanted bonus comes on top: the third wanted target gives 300 +
    // 3000 = 3300, and an id at two positions 300 + 2000 = 2300. In the office the second kill of
    // the same killer also gives 2300, since the 1100 of a multi-kill does not apply there. Kills
    // alone leave the complete score at 0; it grows with the souls, 300 + 1100 + 700 = 2100.
    const Case cases[] = {
        {"one killer's kills score 300, 1100, 700",
         4,
         {{R::kRuinRozuz, 1, 0}, {R::kRuinRozuz, 2, 0}, {R::kRuinRozuz, 3, 0}},
         {0, 3, 3, 3, 9, 13, 0, 0, 0, 700, 0, false},
         {{21, 0}}},
        {"collected souls raise kills and score and clear at the target",
         4,
         {{R::kRuinRozuz, 1, 0}, {R::kRuinSoul, 1, 300}, {R::kRuinSoul, 2, 1100}, {R::kRuinSoul, 3, 700}},
         {3, 1, 1, 3, 10, 13, 0, 0, 0, 300, 2100, true},
         {{19, 0}, {21, 0}}},
        {"wanted targets add 1000, 2000, 3000",
         4,
         {{R::kRuinRozuz, 1001}, {R::kRuinRozuz, 1002}, {R::kRuinRozuz, 1003}},
         {0, 3, 3, 3, 9, 13, 0, 0, 0, 3300, 0, false},
         {{20, 1001}, {20, 1002}, {20, 1003}, {21, 0}}},
        {"a wanted target killed twice counts once",
         4,
         {{R::kRuinRozuz, 1002}, {R::kRuinRozuz, 1002}},
         {0, 2, 2, 3, 9, 13, 0, 0, 0, 300, 0, false},
         {{20, 1002}, {21, 0}}},
        {"a wanted id at two positions counts at each",
         7,
         {{R::kRuinRozuz, 1001}},
         {0, 1, 1, 3, 9, 13, 0, 0, 0, 2300, 0, false},
         {{20, 1001}, {20, 1001}, {21, 0}}},
        {"office: wanted kills score without multi-kills",
         11,
         {{R::kRuinRozuz, 1001, 0}, {R::kRuinRozuz, 1002, 0}},
         {0, 2, 2, 3, 9, 13, 0, 0, 0, 2300, 0, false},
         {{20, 1001}, {20, 1002}, {21, 0}}},
        {"office: a mistake costs a heart and the combo; the last heart fails",
         11,
         {{R::kRuinRozuz, 1001}, {R::kRuinRozuz, 7}, {R::kRuinRozuz, 8, -1, 2}, {R::kRuinRozuz, 1002}},
         {0, 0, 1, 0, 11, 15, 3, 0, 0, 0, 0, true},
         {{20, 1001}, {21, 0}, {22, 1}}},
        {"office: a non-wanted kill with 2 hearts leaves 1",
         11,
         {{R::kRuinCatch, 0}, {R::kRuinRozuz, 7}},
         {0, 0, 0, 1, 9, 13, 1, 0, 0, 0, 0, false},
         {{21, 0}, {22, 1}}},
        {"a soul after a failure counts late, without score",
         4,
         {{R::kRuinCatch, 0, -1, 3},
          {R::kRuinSoul, 1, 1500},
          {R::kRuinSoul, 2, 300},
          {R::kRuinSoul, 3, 0},
          {R::kRuinRozuz, 9, 0}},
         {2, 0, 0, 0, 11, 15, 0, 2, 1, 0, 0, true},
         {{22, 1}}},
        {"a body removed closes its death; an object's end with 1 breaks the combo",
         4,
         {{R::kRuinRozuz, 1}, {R::kRuinObjEnd, 50, 2}, {R::kRuinBodyRemoved, 1}, {R::kRuinObjEnd, 50, 1}},
         {0, 0, 1, 3, 9, 13, 0, 0, 0, 300, 0, false},
         {{21, 0}}},
        {"the first milestone equal to the last ends the stage, cleared at the target",
         5,
         {{R::kRuinSoul, 1, 100, 20}},
         {20, 0, 0, 3, 10, 15, 0, 0, 0, 0, 2000, true},
         {{19, 0}}},
        {"the first milestone equal to the last ends the stage, failed below the target",
         6,
         {{R::kRuinSoul, 1, 100, 20}},
         {20, 0, 0, 3, 11, 15, 0, 0, 0, 0, 2000, true},
         {{19, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // enter builds a model only when there is none, so without the reset a case would go on
        // with the model of the one before.
        model.reset();
        CStageInfoMgr& m = enter(c.stage);
        // The counters outlive the single event, which is how the kills of one killer add up to a
        // multi-kill within a case.
        int16_t counters[4] = {0, 0, 0, 0};
        for (const Ev& e : c.events) {
            for (int i = 0; i < e.times; ++i) {
                // A fresh copy for each repeat, so whatever Ruin writes through the pointer does
                // not reach the next one.
                int16_t value = e.v;
                int16_t* p = e.v < 0 ? nullptr : &value;
                // A kill passes the killer's counter and not a value; -1 has already left the
                // pointer null.
                if (e.type == R::kRuinRozuz && e.v >= 0) p = &counters[e.v];
                m.Ruin(e.id, e.type, p);
            }
        }
        const Want& w = c.want;
        EXPECT_EQ(m.m_nCompleteKill, w.kills);
        EXPECT_EQ(m.m_nCurCombo, w.combo);
        EXPECT_EQ(m.m_nMaxCombo, w.maxCombo);
        EXPECT_EQ(m.m_nLeftHP, w.hearts);
        EXPECT_EQ(m.m_nStageState, w.state);
        EXPECT_EQ(m.m_nEndScoreStep, w.endStep);
        EXPECT_EQ(m.m_nMistakeKill, w.mistakes);
        EXPECT_EQ(m.m_nUnsoulKill, w.late);
        EXPECT_EQ(m.m_nUnsoulWanted, w.lateWanted);
        EXPECT_EQ(m.m_nLastKillScore, w.lastKill);
        EXPECT_EQ(m.m_iCompleteScore, w.score);
        EXPECT_EQ(m.m_fSoonToEnd == CStageInfoMgr::kEndCountdown, w.countdown);
        // Every play announces its first chapter with the first refresh.
        Codes want = c.codes;
        // Codes come out in ascending order and no case expects one above the chapter's, so it
        // belongs at the end.
        want.emplace_back(CStageInfoMgr::kRefreshChapter, 0);
        EXPECT_EQ(drain(), want);
    }
}

TEST_F(StageScore, KillerCounterAndLastKillScoreSaturate) {
    CStageInfoMgr& m = enter(4);
    // The kill takes the counter exactly to the 16-bit maximum. It must stop there, since a
    // wrapped counter would be negative.
    int16_t counter = 32765;
    m.Ruin(1, CStageInfoMgr::kRuinRozuz, &counter);
    EXPECT_EQ(counter, 32767);
    EXPECT_EQ(m.m_nLastKillScore, 700);
    // Many positions of one wanted id would pass the 16 bits of the last kill score.
    m.m_vKillWanted.assign(40, 77);
    // Forty positions at 1000 each would make more than 40000, so the score has to stop at 32767.
    m.Ruin(77, CStageInfoMgr::kRuinRozuz, nullptr);
    EXPECT_EQ(m.m_nLastKillScore, 32767);
}

// The last heart goes in the same event that finds the kill target reached: a clear, with the end
// countdown of a failure.
TEST_F(StageScore, LastHeartWithTheKillTargetClears) {
    CStageInfoMgr& m = enter(11);
    // The office target is 2. Setting the count by hand reaches it without an event, so the stage
    // is still in play when the wrong kill takes the last heart.
    m.m_nCompleteKill = 2;
    m.m_nLeftHP = 1;
    m.Ruin(7, CStageInfoMgr::kRuinRozuz, nullptr);
    EXPECT_EQ(m.m_nLeftHP, 0);
    EXPECT_EQ(m.m_nStageState, 10);
    EXPECT_EQ(m.m_nEndScoreStep, 15);
    EXPECT_EQ(m.m_fSoonToEnd, CStageInfoMgr::kEndCountdown);
}

TEST_F(StageScore, EndCountdown) {
    struct Case {
        const char* what;
        int stage;
        bool fail;
        int16_t endStep;  // after the countdown
        bool tip54;
    };
    const Case cases[] = {
        {"cleared: the won end scene may start", 4, false, 14, false},
        {"failed: show the end", 4, true, 16, false},
        {"stage 2 cleared: tip 54 first", 2, false, 13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.reset();
        CStageInfoMgr& m = enter(c.stage);
        if (c.fail) m.setGameFail();
        else soul(100, m.m_nKillTarget);
        // Whatever the clear or the failure queued is removed, leaving only codes raised by the
        // end of the countdown for the check below.
        drain();
        const int16_t during = m.m_nEndScoreStep;
        // The countdown is 200 units long: 199 steps of 1 leave it running and the next one ends
        // it. The clock is not advanced, because only the argument of Update counts here.
        for (int i = 0; i < 199; ++i) m.Update(1.0f);
        EXPECT_EQ(m.m_nEndScoreStep, during);
        EXPECT_GT(m.m_fSoonToEnd, 0.0f);
        m.Update(1.0f);
        // -1 marks a countdown that is not running, which tells it apart from one that has just
        // reached 0.
        EXPECT_EQ(m.m_fSoonToEnd, -1.0f);
        EXPECT_EQ(m.m_nEndScoreStep, c.endStep);
        EXPECT_EQ(drain(), (c.tip54 ? Codes{{27, 54}} : Codes{}));
        m.Update(50.0f);  // nothing runs any more
        EXPECT_EQ(m.m_nEndScoreStep, c.endStep);
    }
}

TEST_F(StageScore, JumpEndScore) {
    CStageInfoMgr& m = enter(4);
    EXPECT_EQ(m.jumpEndScore(), 1);  // in play, no countdown: nothing
    EXPECT_EQ(m.m_nEndScoreStep, 13);

    soul(100, 3);  // cleared: the countdown runs with step 13
    m.jumpEndScore();
    // Step 17 remembers the jump while the countdown runs. When it ends, the stage goes to 16, the
    // end, and not to 14, the won end scene.
    EXPECT_EQ(m.m_nEndScoreStep, 17);
    // One step larger than the whole countdown ends it just as well.
    m.Update(250.0f);
    EXPECT_EQ(m.m_nEndScoreStep, 16);

    model.reset();
    CStageInfoMgr& f = enter(4);
    f.setGameFail();  // failing: step 15, the jump changes nothing while it runs
    f.jumpEndScore();
    EXPECT_EQ(f.m_nEndScoreStep, 15);
    f.Update(200.0f);
    EXPECT_EQ(f.m_nEndScoreStep, 16);
    // The step is put back by hand. Unlike the first call in this test, the stage is over now, so
    // the jump acts at once.
    f.m_nEndScoreStep = 13;
    f.jumpEndScore();  // over, not running: straight to the end
    EXPECT_EQ(f.m_nEndScoreStep, 16);
}

TEST_F(StageScore, ComboTimesOutUnlessATraceRuns) {
    // At game tick 0 the timer is set as tick 1, so that it still runs.
    CStageInfoMgr& m = enter(4);
    for (int i = 0; i < 3; ++i) m.Ruin(i + 1, CStageInfoMgr::kRuinRozuz, nullptr);
    EXPECT_EQ(m.m_dwComboStart, 1u);
    drain();
    // The timer started at tick 1, so tick 20001 is exactly 20000 ms later and the combo holds.
    // One more millisecond passes the limit.
    advance(20001);
    m.Update(1.0f);
    EXPECT_EQ(m.m_nCurCombo, 3);
    advance(1);
    m.Update(1.0f);
    EXPECT_EQ(m.m_nCurCombo, 0);
    EXPECT_EQ(drain(), (Codes{{21, 0}}));

    for (int i = 0; i < 2; ++i) m.Ruin(i + 10, CStageInfoMgr::kRuinRozuz, nullptr);
    m.lockComboMode(true);
    // The pause is longer than the limit, but a running trace keeps the combo.
    advance(30000);
    m.Update(1.0f);
    EXPECT_EQ(m.m_nCurCombo, 2);
    m.lockComboMode(false);  // the trace ended: the timer starts again
    // The timer restarted at tick 50002 when the trace ended, so the combo gets its full 20000 ms
    // again and falls at 20001.
    advance(20000);
    m.Update(1.0f);
    EXPECT_EQ(m.m_nCurCombo, 2);
    advance(1);
    m.Update(1.0f);
    EXPECT_EQ(m.m_nCurCombo, 0);
}

TEST_F(StageScore, OpenRozuzCheckAcrossTheTickWrap) {
    CStageInfoMgr& m = enter(4);
    m.Update(1.0f);  // nothing booked: nothing happens
    EXPECT_EQ(m.m_nBeExtinct, 0);

    // Just before the 32-bit game tick wraps.
    advance(uint32_t(0u - 3000u));
    ASSERT_EQ(CityMgr::getGameTick(), uint32_t(0u - 3000u));
    m.Ruin(31, CStageInfoMgr::kRuinRozuz, nullptr);
    m.Ruin(32, CStageInfoMgr::kRuinRozuz, nullptr);
    // The removed body closes its death, which leaves one of the two open.
    m.Ruin(32, CStageInfoMgr::kRuinBodyRemoved, nullptr);
    advance(2000);
    m.Update(1.0f);
    EXPECT_EQ(m.m_nBeExtinct, 1);
    // The tick is now 5000, smaller than the 4294964296 at the kill. Unsigned subtraction still
    // gives 8000, where a plain comparison of ticks would go wrong.
    advance(6000);  // 8000 ms, past the wrap: not more than 8000
    m.Update(1.0f);
    EXPECT_EQ(m.m_nBeExtinct, 1);
    advance(1);
    m.Update(1.0f);
    EXPECT_EQ(m.m_nBeExtinct, 0);
    // 0 means that no check is booked, the state the test began with.
    EXPECT_EQ(m.m_dwTimeExtinct, 0u);
    EXPECT_TRUE(m.m_setDoubleExtinct.empty());
}

TEST_F(StageScore, HeartLimits) {
    CStageInfoMgr& m = enter(4);
    EXPECT_EQ(m.AdjustHpState(1), 3);
    // A heart above the limit of 3 is refused and raises nothing, so even the first chapter is not
    // announced yet.
    EXPECT_EQ(drain(), Codes{});
    // 0 changes nothing and simply returns the hearts.
    EXPECT_EQ(m.AdjustHpState(0), 3);
    // A negative value costs one heart whatever its size, so -5 leaves 2 of 3.
    EXPECT_EQ(m.AdjustHpState(-5), 2);
    EXPECT_EQ(drain(), (Codes{{22, 1}, {25, 0}}));
    EXPECT_EQ(m.AdjustHpState(+7), 3);
    m.AdjustHpState(-1);
    m.AdjustHpState(-1);
    EXPECT_EQ(m.m_nStageState, 9);
    // The last heart fails the stage. At 0 further losses do nothing and queue no code.
    EXPECT_EQ(m.AdjustHpState(-1), 0);
    EXPECT_EQ(m.m_nStageState, 11);
    drain();
    EXPECT_EQ(m.AdjustHpState(-1), 0);
    EXPECT_EQ(drain(), Codes{});
}

TEST_F(StageScore, Clock) {
    CStageInfoMgr& m = enter(4);
    // A value from 0 up sets the hour on the dial, while -1 lets one hour pass: 23 goes on to 0
    // and the time limit drops from 12 to 11.
    m.setClockMove(23);
    EXPECT_EQ(m.m_nClockDisc, 23);
    EXPECT_EQ(drain(true), (Codes{{24, -1}}));
    m.setClockMove(-1);
    EXPECT_EQ(m.m_nClockDisc, 0);
    EXPECT_EQ(m.m_nTimeLimit, 11);
    EXPECT_EQ(m.m_nClockNotice, 1);

    m.setClockMove(-98);  // a countdown of 2 hours takes over the remaining hours
    // The countdown is the value plus 100, so -98 gives 2 hours.
    EXPECT_EQ(m.m_nClockCountdown, 2);
    m.setClockMove(-1);
    EXPECT_EQ(m.m_nClockCountdown, 1);
    // The limit follows the countdown down, from 11 straight to 1, and the stage fails when both
    // are at 0.
    EXPECT_EQ(m.m_nTimeLimit, 1);
    EXPECT_EQ(m.m_nStageState, 9);
    m.setClockMove(-1);
    EXPECT_EQ(m.m_nClockCountdown, 0);
    EXPECT_EQ(m.m_nTimeLimit, 0);
    EXPECT_EQ(m.m_nStageState, 11);
    EXPECT_EQ(m.m_nEndScoreStep, 15);
    m.setClockMove(-1);  // the hours stay at 0
    EXPECT_EQ(m.m_nTimeLimit, 0);
    // The dial moves on even after the failure: four passing hours took it from 23 to 3. Starting
    // the countdown did not move it.
    EXPECT_EQ(m.m_nClockDisc, 3);
}

TEST_F(StageScore, RefreshCodeOrder) {
    AchieveMgr achieve;
    achieve.AddItem(AchieveItem(120, 0, 1, true));
    achieve.AddItem(AchieveItem(121, 1, 1, true));
    CStageInfoMgr& m = enter(4);
    drain();
    // The events are raised in an order unlike that of their codes, so the ascending result below
    // comes from the model and not from the calls.
    m.gsChapterChange(2, false);
    m.setUIAdjust(102);
    m.TriggerJackaroo(25);
    achieve.pushProgress(120, 0, false);
    achieve.pushProgress(121, 0, false);
    m.CompleteAchievement(true);
    m.AdjustHpState(-1);
    m.Ruin(1001, CStageInfoMgr::kRuinRozuz, nullptr);
    soul(1300);
    m.setClockMove(4);

    int32_t value = 0;
    // The clock's code is taken first in the clock-only mode, which leaves the others waiting;
    // that is why 24 is missing from the list below.
    EXPECT_EQ(m.getRefreshState(value, true), 24);
    EXPECT_EQ(m.getRefreshState(value, true), 18);  // only the clock in this mode
    // A code with several values is handed out once for each, so both achievements appear under
    // 28, one per call.
    const Codes want = {{19, 0}, {20, 1001}, {21, 0}, {22, 1}, {25, 2}, {26, 102}, {27, 25}, {28, 120}, {28, 121}};
    EXPECT_EQ(drain(), want);
    EXPECT_FALSE(m.m_bRefresh);
    // The HUD has already been told of chapter 2, yet the query still reports the move: the two
    // are served separately. Asking uses the answer up, so the second query gives -1.
    EXPECT_EQ(m.gsChapterChange(-1, false), 1);  // the hub's query: a real move waits
    EXPECT_EQ(m.gsChapterChange(-1, false), -1);
    m.gsChapterChange(3, true);
    // A move made with true answers 0 where a real one answers 1. Moving to the chapter already
    // reached gives -1.
    EXPECT_EQ(m.gsChapterChange(-1, false), 0);
    EXPECT_EQ(m.gsChapterChange(3, false), -1);
    EXPECT_EQ(drain(), (Codes{{25, 3}}));
}

TEST_F(StageScore, NewspaperQueueHoldsIds) {
    CityMgr city;  // its controller holds no reports
    CStageInfoMgr& m = enter(4);
    TABLOID_INFO report;
    report.newsID = 42;
    m.setTabloid(&report);
    EXPECT_EQ(m.m_vTabloidFresh, (std::vector<int32_t>{42}));
    // The pointer starts out valid so that the null below proves the call clears it when it has
    // nothing to give.
    TABLOID_INFO* got = &report;
    // The controller no longer knows the report: it leaves the queue instead of being handed out.
    EXPECT_EQ(m.getRefreshTabloid(got, false), 18);
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(m.m_vTabloidFresh.empty());
    m.setTabloid(&report);
    EXPECT_EQ(m.getRefreshTabloid(got, true), 18);
    EXPECT_TRUE(m.m_vTabloidFresh.empty());
}

TEST_F(StageScore, KillTargetReset) {
    CStageInfoMgr& m = enter(4);
    soul(100, 2);
    // The first value is the new target and the following ones are milestones up to the first
    // negative, so the 9 after -1 is not read.
    int32_t values[] = {8, 4, 6, -1, 9};
    int32_t* args[] = {&values[0], &values[1], &values[2], &values[3], &values[4]};
    m.resetUIKillProcess(args, 5);
    EXPECT_EQ(m.m_nKillTarget, 8);
    EXPECT_EQ(m.m_vKillMilestones, (std::vector<int16_t>{4, 6}));
    // Two souls had been collected, below the target of 3, and the reset drops them.
    EXPECT_EQ(m.m_nCompleteKill, 0);
    const Codes codes = drain();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), (std::pair<int16_t, int32_t>{26, 100}));
}

TEST_F(StageScore, GuideTips) {
    CStageInfoMgr& m = enter(4);
    // With false this only asks whether the tip is still new; the bit is set by showing it.
    EXPECT_TRUE(m.gainFirstJackaroo(5, false));
    EXPECT_TRUE(m.TriggerJackaroo(5));
    EXPECT_FALSE(m.TriggerJackaroo(5));
    EXPECT_FALSE(m.gainFirstJackaroo(5, false));
    // Tip 25 may be shown again and again: it is not remembered, and marking it has no effect
    // either.
    EXPECT_TRUE(m.TriggerJackaroo(25));
    EXPECT_TRUE(m.TriggerJackaroo(25));
    EXPECT_TRUE(m.gainFirstJackaroo(25, true));
    EXPECT_FALSE(m.gainFirstJackaroo(6, true));  // marked, so false
    // Only tips 5 and 6 leave a bit, 32 + 64 = 96.
    EXPECT_EQ(m.keptBits(), (1u << 5) | (1u << 6));
    // The model is not reset before this, so the same object starts the stage anew and keeps its
    // bits.
    enter(4);  // the shown tips live on across stages
    EXPECT_FALSE(m.TriggerJackaroo(6));
    // After a failure even the repeatable tip is refused.
    m.setGameFail();
    EXPECT_FALSE(m.TriggerJackaroo(25));
}

TEST_F(StageScore, OpeningSkipWindow) {
    // The grade has to be in the record before the stage starts, as the opening state is read
    // right after entering.
    record->getSysSave()->evalutions[4].grade = 1;
    CStageInfoMgr& m = enter(4);
    ASSERT_EQ(m.m_nCutOpening, 52);
    m.lockComboMode(false);  // a trace ended at tick 0, stored as 1
    EXPECT_EQ(m.m_dwTraceEnd, 1u);
    // The trace end is stored as 1, so tick 1001 is 1000 ms later and still inside the window. The
    // next millisecond closes it.
    advance(1001);
    m.Update(1.0f);
    EXPECT_EQ(m.m_nCutOpening, 52);
    advance(1);
    m.Update(1.0f);
    EXPECT_EQ(m.m_nCutOpening, 53);
}

TEST_F(StageScore, EmbeddedAchievements) {
    // The model is never handed this manager, yet its items are counted below, so it must exist
    // before the first event.
    AchieveMgr achieve;
    for (int id = 100; id <= 106; ++id) achieve.AddItem(AchieveItem(int16_t(id), uint8_t(id - 100), 100, false));
    auto counted = [&](int id) { return achieve.getItem(id)->counted; };
    CStageInfoMgr& m = enter(4);
    m.Ruin(1002, CStageInfoMgr::kRuinRozuz, nullptr);  // position 1
    // The entry joins position and stage as position + 5 * stage, here 1 + 20 = 21, so the same
    // position in another stage is a different entry.
    EXPECT_EQ(counted(105), (std::set<int16_t>{1 + 5 * 4}));
    EXPECT_EQ(counted(100), (std::set<int16_t>{0}));
    soul(100, 5);
    // The entries are stage numbers in a set, so a stage counts once however often it is reported.
    EXPECT_EQ(counted(103), (std::set<int16_t>{4}));
    EXPECT_EQ(counted(104), (std::set<int16_t>{4}));
    m.CalcEmbeddedAchieve(106);
    EXPECT_EQ(counted(106), (std::set<int16_t>{4}));

    // Other stages count nothing.
    model.reset();
    enter(11).Ruin(1001, CStageInfoMgr::kRuinRozuz, nullptr);
    EXPECT_EQ(counted(105).size(), 1u);

    // Progress without completion commits 15 s later, once.
    model.reset();
    CStageInfoMgr& p = enter(4);
    p.CompleteAchievement(false);
    const uint32_t commit = p.m_dwAchieveCommit;
    EXPECT_EQ(commit, CityMgr::getGameTick() + 15000);
    // A second report while a commit is booked keeps the earlier deadline instead of moving it
    // back.
    p.CompleteAchievement(false);
    EXPECT_EQ(p.m_dwAchieveCommit, commit);
    // Reaching the deadline is not enough; the commit happens in the first Update past it, and 0
    // then means that none is booked.
    advance(15000);
    p.Update(1.0f);
    EXPECT_EQ(p.m_dwAchieveCommit, commit);
    advance(1);
    p.Update(1.0f);
    EXPECT_EQ(p.m_dwAchieveCommit, 0u);
}

TEST_F(StageScore, RecordRoundTrip) {
    CStageInfoMgr& m = enter(4);
    advance(5000);
    // With the two wanted kills that follow there are 14 open deaths, more than the record's list
    // of ids takes.
    for (int i = 0; i < 12; ++i) m.Ruin(100 + i, CStageInfoMgr::kRuinRozuz, nullptr);  // 12 open deaths
    m.Ruin(1003, CStageInfoMgr::kRuinRozuz, nullptr);
    m.Ruin(1001, CStageInfoMgr::kRuinRozuz, nullptr);
    // Two souls stay below the target of 3, so the stage is saved while still in play.
    soul(300, 2);
    m.AdjustHpState(-1);
    m.setClockMove(7);
    m.setClockMove(-95);
    m.gsChapterChange(2, false);
    m.m_iDurationPlayed = 77;
    m.m_nCutOpening = 52;
    for (int i = 0; i < 12; ++i) m.m_vTabloidFresh.push_back(i);
    drain();

    auto rec = std::make_unique<pelmobile::Stage_Mgr_Serialize_Infos>();
    rec->construct();
    m.Serialization(*rec);
    EXPECT_EQ(rec->iDoubleExtinctID_Size, 10);  // the first 10 of 14, ascending
    EXPECT_EQ(rec->doubleExtinctID[0], 100);
    EXPECT_EQ(rec->doubleExtinctID[9], 109);
    EXPECT_EQ(rec->iTabloidFresh_size, 10);
    EXPECT_EQ(rec->iCompleteWanted_Size, 2);
    std::vector<uint8_t> buf(1 << 16);
    uint64_t used = 0;
    // The record goes through its packed bytes and back, so a field lost in packing shows up as
    // well as one the model forgets to save.
    ASSERT_EQ(0, rec->packTLV(buf.data(), buf.size(), &used, true));
    auto back = std::make_unique<pelmobile::Stage_Mgr_Serialize_Infos>();
    back->construct();
    uint64_t read = 0;
    ASSERT_EQ(0, back->unpackTLV(buf.data(), used, &read));

    const int16_t combo = m.m_nCurCombo, maxCombo = m.m_nMaxCombo;
    model.reset();
    CStageInfoMgr& r = enter(4);
    // Time passes between saving and restoring, so a start time carried over unchanged would be
    // noticed.
    advance(3000);
    r.Deserialization(*back);
    // The number of open deaths is saved apart from their ids: 14 are counted although only 10 ids
    // come back.
    EXPECT_EQ(r.m_nBeExtinct, 14);
    EXPECT_EQ(r.m_dwTimeExtinct, CityMgr::getGameTick());  // restarted at the restore
    EXPECT_EQ(r.m_setDoubleExtinct.size(), 10u);
    EXPECT_EQ(r.m_setCompleteWanted, (std::set<int32_t>{1001, 1003}));
    EXPECT_EQ(r.m_nCompleteKill, 2);
    EXPECT_EQ(r.m_iCompleteScore, 600);
    EXPECT_EQ(r.m_nCurCombo, combo);
    EXPECT_EQ(r.m_nMaxCombo, maxCombo);
    EXPECT_EQ(r.m_nLeftHP, 2);
    EXPECT_EQ(r.m_nClockDisc, 7);
    EXPECT_EQ(r.m_nClockCountdown, 5);
    EXPECT_EQ(r.m_iChapter, 2);
    EXPECT_EQ(r.m_iDurationPlayed, 77);
    EXPECT_EQ(r.m_nCutOpening, 52);
    EXPECT_EQ(r.m_nStageState, 9);
    EXPECT_TRUE(r.m_vTabloidFresh.empty());  // no report is known to the controller
    // What the HUD is told after the restore.
    EXPECT_EQ(drain(true), (Codes{{24, -1}}));
    // The HUD starts afresh after a restore, so each wanted target already done is announced
    // again. The hearts come with 0 and not with the 1 of a loss.
    EXPECT_EQ(drain(), (Codes{{19, 0}, {20, 1001}, {20, 1003}, {22, 0}, {25, 2}}));
    EXPECT_EQ(r.gsChapterChange(-1, false), 1);
}

// A saved chapter move that was a real one starts from chapter -1, so even the same chapter is
// moved to again.
TEST_F(StageScore, RestoredChapterMove) {
    struct Case {
        int8_t fresh;
        int32_t chapter;
        int32_t wantChapter;
        int32_t query;  // gsChapterChange(-1)
    };
    // A saved value containing 4 marks a real move. From chapter -1, going to 0 is then a move and
    // answers 1, while a saved -1 leads nowhere. Without the 4 the play starts at chapter 0, so 0
    // is no move, 2 answers 0, and -1 leaves the chapter at 0.
    const Case cases[] = {{7, 0, 0, 1}, {3, 0, 0, -1}, {3, 2, 2, 0}, {4, -1, -1, -1}, {1, -1, 0, -1}};
    for (const Case& c : cases) {
        model.reset();
        CStageInfoMgr& m = enter(4);
        pelmobile::Stage_Mgr_Serialize_Infos rec;
        rec.construct();
        // Saving a fresh stage first fills the rest of the record with usable values, so only the
        // two fields set next differ from case to case.
        m.Serialization(rec);
        rec.chChapterFresh = c.fresh;
        rec.iChapter = c.chapter;
        m.Deserialization(rec);
        EXPECT_EQ(m.m_iChapter, c.wantChapter) << int(c.fresh) << " " << c.chapter;
        EXPECT_EQ(m.gsChapterChange(-1, false), c.query) << int(c.fresh) << " " << c.chapter;
    }
}
