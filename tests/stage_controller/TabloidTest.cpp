#include <gtest/gtest.h>

#include "Protocol/SaveRecords.h"
#include "Stage/TabloidMgr.h"
#include "tests/stage_controller/ControllerFixture.h"

using namespace controller_test;

namespace {

class Newspaper : public ControllerFixture {
protected:
    TABLOID_INFO* report(int id) { return controller->FindTabloId(id); }
    // One kill by the killer (0: nobody), booked as the rozuz of a fresh victim.
    void kill(int killer = 0) {
        TestActor* victim = actor(9000 + kills++);
        TestActor* by = killer ? actor(killer) : nullptr;
        controller->RuinObjDialog(victim, BattleRecord::kRuinRozuz, by);
    }
    void step() { controller->UpdateStep(1.f); }
    int kills = 0;
};

}  // namespace

TEST_F(Newspaper, TableRowsForTheStage) {
    putNews({{"=1", "town,dock", "=3", "=10", "news_a", "=5", "=20", "", "Town news", "7,8", ""},
             {"=2", "", "=0", "=0", "", "=1", "=-1", "", "Silent", "", "=9"},
             {"=3", "dock", "=1", "=0", "x", "=1", "=1", "", "Elsewhere", "", ""},
             {"=1", "", "=9", "=0", "dup", "=1", "=1", "", "Second row of 1", "", ""}});
    makeController();
    ASSERT_EQ(controller->getTabloid()->size(), 2u);
    const TABLOID_INFO* a = report(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->limitKill, 3);
    EXPECT_EQ(a->limitTime, 10000);
    EXPECT_EQ(a->effectTime, 5000);
    EXPECT_EQ(a->cooldown, 20000);
    EXPECT_EQ(a->paperPic, "news_a");
    EXPECT_EQ(a->text, "Town news");
    EXPECT_EQ(a->limitMutual, (std::set<int32_t>{7, 8}));
    EXPECT_EQ(a->noticeMutual, (std::set<int32_t>{7, 8}));  // taken from limitMutual
    const TABLOID_INFO* b = report(2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->cooldown, -1000);
    EXPECT_TRUE(b->limitMutual.empty());
    EXPECT_EQ(b->noticeMutual, (std::set<int32_t>{9}));
    EXPECT_EQ(report(3), nullptr);

    // Stage 1 and below hold no reports.
    model->m_iStageId = 1;
    makeController();
    EXPECT_EQ(controller->getTabloid()->size(), 0u);
}

TEST_F(Newspaper, KillsInsideTheWindow) {
    putNews({{"=1", "", "=3", "=10", "", "=2", "=0", "", "Three in ten", "", ""}});
    makeController();
    step();
    ASSERT_EQ(report(1)->state, TABLOID_INFO::kCounting);
    kill();
    advance(4000);
    kill();
    advance(8000);
    kill();  // at 12 s: 12 - 0 is not inside 10 s; the oldest goes
    step();
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kCounting);
    EXPECT_EQ(report(1)->killTimes, (std::vector<int32_t>{4000, 12000}));
    advance(1000);
    kill();  // at 13 s: 4, 12 and 13 are inside
    step();
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kAboutToComeOut);
    advance(1000);
    step();
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kAboutToComeOut) << "comes out strictly after 1 s";
    advance(1);
    step();
    // A silent report is moved on at once and takes effect for its 2 s.
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kInEffect);
    EXPECT_EQ(report(1)->endTime, 16001u);
}

TEST_F(Newspaper, NoWindowCountsTheRestWithoutTimes) {
    putNews({{"=1", "", "=3", "=0", "", "=1", "=0", "", "", "", ""}});
    makeController();
    step();
    kill();
    kill();
    kill();
    EXPECT_EQ(report(1)->killTimes.size(), 2u);
    EXPECT_EQ(report(1)->sumup, 1);
    step();
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kAboutToComeOut);
    advance(1001);
    step();
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kInEffect);
}

TEST_F(Newspaper, KillersAndScriptEvents) {
    putNews({{"=1", "", "=1", "=0", "", "=1", "=0", "", "", "=7", ""},
             {"=2", "", "=0", "=0", "", "=1", "=0", "", "", "", ""},
             {"=3", "", "=5", "=0", "", "=1", "=0", "", "", "", ""}});
    makeController();
    step();
    kill(8);
    kill(0);
    EXPECT_TRUE(report(1)->killTimes.empty()) << "only kills by object 7 count";
    EXPECT_TRUE(report(2)->killTimes.empty()) << "a report of no kills counts no rozuz";
    kill(7);
    EXPECT_EQ(report(1)->killTimes.size(), 1u);

    // A rozuz on a failed stage reaches no report.
    model->m_nStageState = 11;
    kill(7);
    EXPECT_EQ(report(1)->killTimes.size(), 1u);
    model->m_nStageState = 9;

    // The script event of a report without kills publishes one second later.
    controller->TabloidTrigger(2, 1);
    step();
    EXPECT_EQ(report(2)->state, TABLOID_INFO::kAboutToComeOut);
    EXPECT_EQ(report(2)->endTime, 1000u);

    // Withdrawal: a counting report goes for good, one about to come out stays; unknown ids are
    // ignored.
    controller->TabloidTrigger(3, 0);
    EXPECT_EQ(report(3), nullptr);
    controller->TabloidTrigger(2, 0);
    EXPECT_NE(report(2), nullptr);
    controller->TabloidTrigger(42, 1);
    kill(7);
    EXPECT_EQ(report(3), nullptr);
}

TEST_F(Newspaper, CooldownsUsedUpAndAgain) {
    putNews({{"=1", "", "=0", "=0", "", "=2", "=-1", "", "", "", ""},
             {"=2", "", "=0", "=0", "", "=2", "=0", "", "", "", ""}});
    makeController();
    controller->TabloidTrigger(1, 1);
    controller->TabloidTrigger(2, 1);
    step();
    advance(1001);
    step();  // out, moved on: in effect until 3001
    ASSERT_EQ(report(1)->state, TABLOID_INFO::kInEffect);
    advance(2001);
    step();
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kCoolingDown);
    EXPECT_EQ(report(1)->endTime, 3002u + 60000u);
    EXPECT_EQ(report(2)->state, TABLOID_INFO::kCoolingDown);
    advance(1);
    step();
    EXPECT_EQ(report(2)->state, TABLOID_INFO::kIdle) << "cooldown 0 returns right after its effect";
    EXPECT_TRUE(report(2)->killTimes.empty());
    controller->TabloidTrigger(2, 1);
    step();
    EXPECT_EQ(report(2)->state, TABLOID_INFO::kAboutToComeOut) << "and can come out again";
    advance(60000);
    step();
    EXPECT_EQ(report(1), nullptr) << "cooldown -1: used up after 60 s";
}

TEST_F(Newspaper, OutWhilePausedTakesEffectOnResume) {
    putNews({{"=1", "", "=0", "=0", "", "=5", "=0", "", "", "", ""}});
    makeController();
    controller->TabloidTrigger(1, 1);
    step();
    advance(1001);
    city->PauseGame(true, 1);
    step();
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kPostponed);
    advance(3000);  // paused steps: nothing moves, the game tick stands still
    step();
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kPostponed);
    city->PauseGame(false, 1);  // the resume steps the controller on
    EXPECT_EQ(report(1)->state, TABLOID_INFO::kInEffect);
    EXPECT_EQ(report(1)->endTime, 1001u + 5000u);
}

TEST_F(Newspaper, SnapshotTimesAreRelative) {
    putNews({{"=1", "", "=50", "=100", "", "=5", "=0", "", "", "", ""},
             {"=2", "", "=0", "=0", "", "=9", "=0", "", "", "", ""},
             {"=3", "", "=99", "=0", "", "=1", "=0", "", "", "", ""}});
    makeController();
    step();
    for (int i = 0; i < 45; ++i) {
        kill();
        advance(100);
    }
    controller->TabloidTrigger(2, 1);
    step();
    advance(1001);
    step();  // report 2 in effect until now + 9000
    advance(4000);
    controller->TabloidTrigger(3, 0);  // withdrawn before the save
    auto infos = std::make_unique<pelmobile::City_Serialize_Infos>();
    controller->Serialization(infos.get());
    const pelmobile::Tabloid_Mgr_Infos& saved = infos->stTabloid_mgr_infos;
    ASSERT_EQ(saved.nNews_size, 2);
    EXPECT_EQ(saved.astNews[1].iSid, 2);
    EXPECT_EQ(saved.astNews[1].iEndTime, 5000);
    // The newest 40 kill times are kept, relative to the save.
    EXPECT_EQ(saved.astNews[0].iObjQue_size, 40);
    EXPECT_EQ(saved.astNews[0].objQue[39], -5001 - 100);
    EXPECT_EQ(saved.astNews[0].objQue[0], -5001 - 100 * 40);

    // A later run: its tick is elsewhere; the table's report 3 is not in the snapshot.
    advance(70000);
    makeController();
    controller->Deserialization(infos.get());
    const uint32_t now = CityMgr::getGameTick();
    EXPECT_EQ(report(2)->state, TABLOID_INFO::kInEffect);
    EXPECT_EQ(report(2)->endTime, now + 5000);
    EXPECT_EQ(report(1)->killTimes.size(), 40u);
    EXPECT_EQ(uint32_t(report(1)->killTimes.back()), now - 5101);
    EXPECT_EQ(report(3)->state, TABLOID_INFO::kRemove);
    step();
    EXPECT_EQ(report(3), nullptr) << "withdrawn before the save, gone after the restore";
}
