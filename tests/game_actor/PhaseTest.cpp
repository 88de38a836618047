/*
 * Runs actors against small Lua scripts and checks how the values a script writes, or leaves
 * alone, end up in the actor's fields. The phases() helper builds a script that branches on
 * CalcMode, and several tests set m_iSubState beforehand to pick a path inside a branch. Results
 * are read from the actor, the log lines and the records in vm.
 */
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "tests/common_table/SylkText.h"
#include "tests/game_actor/ActorFixture.h"

using namespace actor_test;

namespace {

// A script whose phases are Lua functions of the phase number; each phase counts its runs in
// link variable 0 + phase.
std::string phases(const std::string& born, const std::string& next, const std::string& interrupt,
                   const std::string& loop = "") {
    // The counter goes up before the branch is chosen, so a phase with an empty body still shows
    // that it ran. Mode 2, for example, counts in linkSkillVar2, which a test reads as
    // m_linkSkillVar[2].
    return R"(
local function g(n) return cppZanExchange("g", n) end
local function s(n, v) cppZanExchange("s", n, v) end
local function call(op, sig, ...) return cppZanRemoteCall(op, sig, ...) end
function main()
  local mode = g("CalcMode")
  local slot = "linkSkillVar" .. mode
  s(slot, g(slot) + 1)
  if mode == 1 then )" +
           born + R"( end
  if mode == 2 then )" +
           next + R"( end
  if mode == 3 then )" +
           interrupt + R"( end
  if mode == 4 then )" +
           loop + R"( end
  return 1
end
return main())";
}

using PhaseTest = ActorFixture;

}  // namespace

// CleanLiveState ends a life and lets the born phase run again. The custom actor makes four
// ArmaCreateInit calls over two lives yet counts 2, because the second call in a life is skipped.
TEST_F(PhaseTest, TheBornPhaseRunsOnceAndOnlyForACustomBorn) {
    script("b", phases("", "", ""));
    TestActor* plain = actor(1, "b");
    plain->SetCustomBorn(false);
    TestActor* custom = actor(2, "b");
    custom->SetCustomBorn(true);
    for (int life = 0; life < 2; ++life) {
        plain->ArmaCreateInit();
        custom->ArmaCreateInit();
        custom->ArmaCreateInit();
        plain->CleanLiveState();
        custom->CleanLiveState();
    }
    EXPECT_EQ(plain->m_linkSkillVar[1], 0);
    EXPECT_EQ(custom->m_linkSkillVar[1], 2) << "once per life";
    EXPECT_EQ(custom->m_chCDoAction, 1);
}

TEST_F(PhaseTest, ABornPhaseThatWritesNothingIsReported) {
    script("quiet", "function main() return 1 end return main()");
    TestActor* a = actor(1, "quiet");
    a->BornStart();
    EXPECT_TRUE(logged("lua init redundancy! f: 1"));
}

// With sub-state 1 the script writes only target 30, and the actor leaves action 9 for action 1.
// With sub-state 0 it writes only action 6, so the 30 left from the first half must not survive
// and the target falls back to -1.
TEST_F(PhaseTest, WritingOnlyTheTargetGoesThereWritingOnlyTheActionDropsTheTarget) {
    script("t", phases("", R"(if g("iSubState") == 1 then s("TargetSite", 30) else s("Action", 6) end)", ""));
    TestActor* a = actor(1, "t");
    a->m_iSubState = 1;
    a->m_iAction = 9;
    a->NextAction(false, 0, 0);
    EXPECT_EQ(a->m_iAction, 1);
    EXPECT_EQ(a->m_iTargetSite, 30);
    EXPECT_EQ(a->m_iBeginSite, 30) << "the begin-site rule takes the target";
    a->m_iSubState = 0;
    a->NextAction(false, 0, 0);
    EXPECT_EQ(a->m_iAction, 6);
    EXPECT_EQ(a->m_iTargetSite, -1);
    EXPECT_EQ(a->m_nDelayOverlapAction & 1, 1);
}

// The script writes action 7 and target 44 in every case; sub-state only decides whether it
// accepts first. Without acceptance the running action 9 keeps its target 12. With action 0 there
// is nothing to protect, so 7 and 44 stand anyway.
TEST_F(PhaseTest, AnInterruptChangesARunningActionOnlyAfterAcceptingIt) {
    script("i", phases("", "", R"(
      if g("iSubState") == 1 then call("nInterruptResponse", "S", "accept") end
      s("Action", 7) s("TargetSite", 44))"));
    struct Case {
        const char* what;
        int32_t action, accept;
        int32_t wantAction, wantTarget;
    };
    const Case cases[] = {
        {"a running action is kept", 9, 0, 9, 12},
        {"accepted, the change stands", 9, 1, 7, 44},
        {"no action running, the change stands", 0, 0, 7, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logLines.clear();
        TestActor* a = actor(1, "i");
        a->m_iAction = c.action;
        a->m_iTargetSite = 12;
        a->m_iBeginSite = 3;
        a->m_iSubState = c.accept;
        a->TriggerOccur(5, 0, 8, nullptr, 0);
        EXPECT_EQ(a->m_iAction, c.wantAction);
        EXPECT_EQ(a->m_iTargetSite, c.wantTarget);
        EXPECT_EQ(logged("lua interrupt error! f: 1"), c.wantAction == c.action && c.action > 0);
        actors.clear();
    }
}

// The counter falls from 3 to 0 over the first three updates, and reaching 0 does not yet run the
// loop. The fourth update finds 0, runs the phase and leaves -1, which means no countdown, so the
// fifth runs nothing.
TEST_F(PhaseTest, TheLoopPhaseRunsOnTheUpdateAfterTheCounterRanOut) {
    script("l", phases("", "", "", ""));
    TestActor* a = actor(1, "l");
    a->aoState(0x11, 0, 1);  // on the map and started
    a->m_iTimeCounter = 3;
    city->setStepTime(1.f);
    std::vector<int> loops;
    for (int update = 1; update <= 5; ++update) {
        a->UpdateAction();
        loops.push_back(a->m_linkSkillVar[4]);
    }
    EXPECT_EQ(loops, (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(a->m_iTimeCounter, -1);

    // Half steps carry their fraction: 2 units take four updates.
    a->m_iTimeCounter = 2;
    city->setStepTime(0.5f);
    for (int update = 0; update < 4; ++update) a->UpdateAction();
    EXPECT_EQ(a->m_iTimeCounter, 0);
    EXPECT_EQ(a->m_linkSkillVar[4], 1);
    a->UpdateAction();
    EXPECT_EQ(a->m_linkSkillVar[4], 2);
}

// The hit is recorded as the pair (1, 50), actor id and value, and the counter of 40 drops to -1.
// The second actor's script calls nRefuseRozuz, so the list keeps its single entry.
TEST_F(PhaseTest, ADeadlyHitKillsUnlessTheScriptRefusesTheRozuz) {
    script("k", phases("", "", R"(if g("iSubState") == 1 then call("nRefuseRozuz", "") end)"));
    TestActor* v = actor(1, "k");
    v->m_iTimeCounter = 40;
    v->TriggerOccur(2, 0, 50, nullptr, 1);
    ASSERT_EQ(vm.rozuzes.size(), 1u);
    EXPECT_EQ(vm.rozuzes[0], std::make_pair(1, 50));
    EXPECT_EQ(v->m_iTimeCounter, -1);

    TestActor* w = actor(2, "k");
    w->m_iSubState = 1;
    w->TriggerOccur(2, 0, 50, nullptr, 1);
    EXPECT_EQ(vm.rozuzes.size(), 1u);
}

// Event 9 is the failed move. Unanswered, it forces action 21, sends the actor back to its begin
// site 3 and puts its id in vm.cleans. Accepting is answer enough, even if the script writes no
// action.
TEST_F(PhaseTest, AMoveFailNobodyAnswersStopsTheActor) {
    script("m", phases("", "", R"(if g("iSubState") == 1 then call("nInterruptResponse", "S", "accept") end)"));
    TestActor* a = actor(1, "m");
    a->m_iAction = 5;
    a->m_iBeginSite = 3;
    a->m_iTargetSite = 8;
    a->TriggerOccur(9, 0, 0, nullptr, 0);
    EXPECT_EQ(a->m_iAction, 21);
    EXPECT_EQ(a->m_iTargetSite, 3);
    EXPECT_EQ(vm.cleans, std::vector<int>{1});
    EXPECT_TRUE(logged("lua movefail no response! f: 1"));

    TestActor* b = actor(2, "m");
    b->m_iSubState = 1;
    b->m_iAction = 5;
    b->m_iTargetSite = 8;
    b->TriggerOccur(9, 0, 0, nullptr, 0);
    EXPECT_NE(b->m_iAction, 21);
}

// vm.onRozuz fires while the victim's phase is still open, and the witness runs a whole phase
// inside it. The victim must still hold shader 4, not the witness's 2, and rozuz 1 although the
// witness refused. The values are copied into seen because phase() is null once the outer call
// returns.
TEST_F(PhaseTest, AWitnessPhaseInsideARozuzLeavesTheVictimsExchangeValues) {
    script("k", phases("", "", R"(call("nSetShader", "I", 4))"));
    script("w", phases("", "", R"(s("Action", 3) call("nSetShader", "I", 2) call("nRefuseRozuz", ""))"));
    TestActor* victim = actor(1, "k");
    TestActor* witness = actor(2, "w");
    VillagerBase::PhaseExchange seen;
    vm.onRozuz = [&](VillagerBase* v, int) {
        witness->TriggerOccur(3, 0, 1, nullptr, 0);
        seen = *v->phase();
    };
    victim->TriggerOccur(2, 0, 9, nullptr, 0);
    ASSERT_EQ(vm.rozuzes.size(), 1u);
    EXPECT_EQ(seen.calcMode, 3);
    EXPECT_EQ(seen.rozuz, 1);
    EXPECT_EQ(seen.shader, 4);
    EXPECT_EQ(seen.writeMask, 0);
    EXPECT_EQ(witness->m_iAction, 3);
    EXPECT_EQ(victim->phase(), nullptr);
}

// Action 5 without a begin site leads straight into the next-action phase. The first actor gets 8
// there and stops. The second gets 5 again each time, so the chain must be cut after at most nine
// rounds.
TEST_F(PhaseTest, AMoveWithoutABeginSiteAsksForTheNextActionAtOnceButNotForEver) {
    script("mv",
           phases(R"(s("Action", 5))", R"(if g("iSubState") == 1 then s("Action", 5) else s("Action", 8) end)", ""));
    TestActor* a = actor(1, "mv");
    a->BornStart();
    EXPECT_EQ(a->m_linkSkillVar[2], 1) << "one next-action phase";
    EXPECT_EQ(a->m_iAction, 8);

    TestActor* b = actor(2, "mv");
    b->m_iSubState = 1;
    b->BornStart();
    EXPECT_GT(b->m_linkSkillVar[2], 1);
    EXPECT_LE(b->m_linkSkillVar[2], 9);
    EXPECT_TRUE(logged("lua next action loop! f: 2"));
}

TEST_F(PhaseTest, AMissingScriptIsForgottenAfterTheFirstTry) {
    TestActor* a = actor(1, "gone");
    a->NextAction(false, 0, 0);
    EXPECT_TRUE(logged("lua not exist! f: 1"));
    logLines.clear();
    a->TriggerOccur(5, 0, 3, nullptr, 0);
    a->NextAsoState();
    EXPECT_TRUE(logLines.empty()) << "without a script the interrupt and state-change phases do not run";
}

// Only sites 10 and 11 exist. Target 11 therefore starts action 1, while target 99 ends the
// action, resets both sites to -1 and puts the id in vm.cleans.
TEST_F(PhaseTest, ATargetSiteThatNamesNoSiteEndsTheAction) {
    const std::vector<std::vector<std::string>> rows = {
        {"id", "desc", "type", "locRf3", "locSizeEnd", "blockId", "links", "points", "angles", "arg1", "arg2",
         "editGroupId"},
        {"site id", "notes"},
        {"=10", "", "Act_hub", "0,0,0", "", "=1", "11", "", "", "", "", ""},
        {"=11", "", "Act_idle", "2,0,0", "", "=1", "10", "", "", "", "", ""},
    };
    std::string text = "UTF8" + sylk_text::fromGrid(rows);
    NewFileReadSLK table;
    ASSERT_TRUE(table.GetInfoFromMemory(text.data(), unsigned(text.size())));
    MapSiteLinkMgr sites;
    ASSERT_TRUE(sites.loadFromTable(table));
    city->setMapSiteLinkMgr(&sites);
    script("go", phases("", R"(s("TargetSite", g("iSubState")))", ""));

    TestActor* a = actor(1, "go");
    a->m_iSubState = 11;
    a->NextAction(false, 0, 0);
    EXPECT_EQ(a->m_iAction, 1);
    EXPECT_EQ(a->m_iBeginSite, 11);
    EXPECT_TRUE(vm.cleans.empty());

    TestActor* b = actor(2, "go");
    b->m_iSubState = 99;
    b->NextAction(false, 0, 0);
    EXPECT_EQ(b->m_iAction, 0);
    EXPECT_EQ(b->m_iTargetSite, -1);
    EXPECT_EQ(b->m_iBeginSite, -1);
    EXPECT_EQ(vm.cleans, std::vector<int>{2});
    EXPECT_TRUE(logged("lua target site error! f: 2, site: 99"));
    // The city holds a plain pointer to the local sites object, so it must be detached before the
    // function ends.
    actors.clear();
    city->setMapSiteLinkMgr(nullptr);
}
