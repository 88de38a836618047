/*
 * Checks how names used by scripts reach an actor: the name table turns a name into an id,
 * BindVariable turns it into a pointer with access rights, and RemoteCall runs it as an operation.
 * The first test uses the table alone; the others use the actor fixture, whose fakes record what
 * the operations ask of the interrupt queue and the camera. The last test goes the whole way, with
 * a script that reads, writes and calls by name and leaves its results in the link variables.
 */
#include <string>
#include <tuple>

#include "GameLogic/LuaBindNames.h"
#include "Stage/CStageInfoMgr.h"
#include "tests/game_actor/ActorFixture.h"

using namespace actor_test;

namespace {

using BindingTest = ActorFixture;

}  // namespace

// A lookup tries the whole name first, then a single stem: the greatest one sorting before the
// name, which must also occur in it. There is no step back to a smaller stem. The result 48 means
// that nothing matched.
TEST(BindNames, ExactNamesThenTheGreatestStemBeforeTheName) {
    LuaBindNameTable t;
    EXPECT_TRUE(t.insertName("Action", 2));
    EXPECT_FALSE(t.insertName("Action", 9)) << "a name keeps its first id";
    t.insertStem("linkSkillVar", 47);
    t.insertStem("mVar", 120);
    const std::pair<const char*, int> cases[] = {
        {"Action", 2},          {"Actio", 48},  // only whole names match
        {"Actions", 48},        {"linkSkillVar5", 47},
        {"linkSkillVar13", 47},               // the table finds it; the binding refuses it
        {"linkSkillVar", 48},                 // a bare stem is matched against the next smaller stem only
        {"linkSkillVaz", 48},                 // sorts after the stem but does not contain it
        {"mVar2", 120},         {"lin", 48},  // sorts before every stem
        {"nothing", 48},                      // the stem before it ("mVar") is not in it
        {"xlinkSkillVar", 48},                // the greatest stem before it is "mVar", which it lacks
    };
    for (auto [name, id] : cases) EXPECT_EQ(t.find(name), id) << name;
    LuaBindNameTable all;
    all.insertStem("", 7);
    EXPECT_EQ(all.find("anything"), 7) << "an empty stem matches every name";
}

// Finding an id is not enough to bind: linkSkillVar13 resolves to 47 and nGlobalExplode to 46, yet
// BindVariable refuses both.
TEST_F(BindingTest, TheBaseNamesAndTheLinkVariables) {
    TestActor* a = actor(1);
    EXPECT_EQ(a->GetProtoAiEnumByName("CalcMode"), 0);
    EXPECT_EQ(a->GetProtoAiEnumByName("sLuaGlobalSerial"), 45);
    EXPECT_EQ(a->GetProtoAiEnumByName("nGlobalExplode"), 46);
    EXPECT_EQ(a->GetProtoAiEnumByName("linkSkillVar5"), 47);
    EXPECT_EQ(a->GetProtoAiEnumByName("linkSkillVar"), 48);
    EXPECT_EQ(a->GetProtoAiEnumByName("linkSkillVar13"), 47);

    void* p = nullptr;
    bool writable = false;
    // Starts at a value the call must overwrite, so the 0 reported for an integer variable is seen
    // to be written.
    size_t cap = 99;
    ASSERT_TRUE(a->BindVariable("linkSkillVar5", p, &writable, &cap));
    EXPECT_EQ(p, &a->m_linkSkillVar[5]);
    EXPECT_TRUE(writable);
    EXPECT_EQ(cap, 0u);
    // The valid indices are 0 to 12. The list covers an index just past the end, a missing one, a
    // negative one, trailing text, a far too large one and text before the stem, then names that
    // are not variables at all.
    for (const char* bad : {"linkSkillVar13", "linkSkillVar", "linkSkillVar-1", "linkSkillVar5x", "linkSkillVar999",
                            "zlinkSkillVar3", "nGlobalExplode", "nPushMidRoute", "nobody"}) {
        // Emptied for each name, so an error logged for an earlier one can't satisfy the checks.
        logLines.clear();
        EXPECT_FALSE(a->BindVariable(bad, p, &writable, &cap)) << bad;
        EXPECT_TRUE(logged("lua var error! f: 1")) << bad;
        EXPECT_TRUE(logged(std::string("var: ") + bad)) << bad;
    }
    // A script may read its actor's id but not write it; fSpeedCoeff binds straight to the member.
    ASSERT_TRUE(a->BindVariable("iSelfObjID", p, &writable, &cap));
    EXPECT_FALSE(writable);
    ASSERT_TRUE(a->BindVariable("fSpeedCoeff", p, &writable, &cap));
    EXPECT_EQ(p, &a->m_fSpeedCoeff);
    EXPECT_FALSE(a->BindVariable("CalcMode", p, &writable, &cap)) << "only inside a phase";
}

// Each case is from, to and the first index expected to be cleared, where 13 means none. From 10
// to 50 clears 10, 11 and 12; a negative start clears all and ignores the end; 3 to 2 is an empty
// range.
TEST_F(BindingTest, ClearingCommandsStaysWithinTheLinkVariables) {
    TestActor* a = actor(1);
    const std::tuple<int, int, int> cases[] = {{10, 50, 10}, {13, 40, 13}, {-1, 0, 0}, {3, 2, 13}, {12, 12, 12}};
    for (auto [from, to, firstCleared] : cases) {
        // Starts at 1, so index 0 also holds a non-zero value and clearing it shows.
        for (int i = 0; i < VillagerBase::kLinkVars; ++i) a->m_linkSkillVar[i] = i + 1;
        a->ClearCommand(from, to);
        const int last = from < 0 ? 12 : std::min(to, 12);
        for (int i = 0; i < VillagerBase::kLinkVars; ++i) {
            const bool cleared = i >= firstCleared && i <= last;
            EXPECT_EQ(a->m_linkSkillVar[i], cleared ? 0 : i + 1) << from << ".." << to << " at " << i;
        }
    }
}

// A refused call must leave the actor untouched: too few arguments, or a string where an integer
// belongs, fail before the state changes.
TEST_F(BindingTest, OperationsRefuseMissingOrMistypedArguments) {
    TestActor* a = actor(1);
    a->m_aoState = 0x1;
    int32_t r = -5;
    EXPECT_FALSE(call(a, "iAsoState", "I", {0x10}, &r));
    EXPECT_FALSE(call(a, "iAsoState", "SI", {4}, &r, {"x"}));
    EXPECT_EQ(a->m_aoState, 0x1u);
    EXPECT_TRUE(logged("luaCall Fail: iAsoState"));
    EXPECT_TRUE(call(a, "iAsoState", "III", {0x10, 0, 99}, &r)) << "arguments it does not read are ignored";
    // The old 0x1 stays, 0x10 is added, and 0x4000 marks the change as pending.
    EXPECT_EQ(uint32_t(r), 0x11u | 0x4000u);

    EXPECT_FALSE(call(a, "nPushMidRoute", "", {}));
    EXPECT_TRUE(a->m_midRoutePoint.empty());
    EXPECT_FALSE(call(a, "iSelfObjID", "", {})) << "a variable is no operation";
    EXPECT_FALSE(call(a, "nGlobalExplode", "", {}));
    EXPECT_TRUE(call(a, "iCurPlatform", "", {}, &r));
    EXPECT_EQ(r, 3);
}

// The arguments are source, target and delay, with target -1 for the actor itself. A positive
// delay sets an interrupt of type 13, and 0 cancels it and returns the steps left.
TEST_F(BindingTest, TheAlarmClockQueuesAndCancels) {
    TestActor* a = actor(1);
    TestActor* b = actor(2);
    // The second actor only records its interrupt, so the queue holds just the first actor's
    // alarm.
    b->deliver = false;
    int32_t r = 0;
    EXPECT_TRUE(call(a, "iAlarmClock", "III", {7, -1, 120}, &r));
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(call(a, "iAlarmClock", "III", {7, 2, 30}, &r));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(b->interrupts, (std::vector<TestActor::Interrupt>{{13, 30, 7, 0}}));
    EXPECT_TRUE(call(a, "iAlarmClock", "III", {7, 99, 30}, &r));
    EXPECT_EQ(r, 0) << "no such target";
    ASSERT_EQ(a->interrupts.size(), 1u);
    ASSERT_EQ(jet.queue.size(), 1u);
    EXPECT_EQ(jet.queue[0].target, 1);
    EXPECT_EQ(jet.queue[0].source, 7);
    EXPECT_EQ(jet.queue[0].due, 120);
    EXPECT_EQ(jet.queue[0].type, 13);

    jet.step = 45;
    // Due at step 120 and now at step 45, so 120 - 45 = 75.
    EXPECT_TRUE(call(a, "iAlarmClock", "III", {7, -1, 0}, &r));
    EXPECT_EQ(r, 75) << "the steps that were left";
    EXPECT_TRUE(jet.queue.empty());
    EXPECT_TRUE(call(a, "iAlarmClock", "III", {7, -1, -3}, &r));
    EXPECT_EQ(r, -1);
}

// The call succeeds even when the command is refused, so the recorded camera calls are the real
// check: seven commands leave four records. The missing level, the unknown id 42 and the unknown
// command leave none.
TEST_F(BindingTest, TheCameraCommandsCheckTheirOwnArguments) {
    TestActor* a = actor(1);
    // Needed so that stopPID finds an actor with id 2.
    actor(2);
    int32_t r = -9;
    EXPECT_TRUE(call(a, "iLockCamera", "S", {}, &r, {"check"}));
    EXPECT_EQ(r, 77);
    EXPECT_TRUE(call(a, "iLockCamera", "SI", {3}, &r, {"stop"}));
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(call(a, "iLockCamera", "S", {}, &r, {"stop"})) << "refused inside: no camera call";
    EXPECT_TRUE(call(a, "iLockCamera", "SII", {3, 2}, &r, {"stopPID"}));
    EXPECT_TRUE(call(a, "iLockCamera", "SII", {3, 42}, &r, {"stopPID"})) << "nobody with id 42";
    EXPECT_TRUE(call(a, "iLockCamera", "SII", {5, 6}, &r, {"restrict"}));
    EXPECT_TRUE(call(a, "iLockCamera", "S", {}, &r, {"unknown"}));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(battle.camera, (std::vector<std::tuple<int, int, float, int>>{
                                 {1, 5, -1.f, 0}, {1, 4, 0.f, 3}, {2, 4, 0.f, 3}, {1, 7, 0.f, 0}}));
}

TEST_F(BindingTest, TheStageWideStateGoesOutAndComesBackThroughTheDialogText) {
    TestActor* rec = actor(VillagerBase::kRecordStageId);
    rec->m_strDialog = "saved state";
    CallArgs c("sLuaGlobalSerial", "S", {}, {"state now"});
    int32_t store = 0;
    // A text result is returned by pointing out at the string instead of filling the integer,
    // which is why the call helper, which reads an integer, isn't used.
    void* out = &store;
    ASSERT_TRUE(rec->RemoteCall("sLuaGlobalSerial", out, c.args));
    EXPECT_STREQ(static_cast<const char*>(out), "saved state");
    EXPECT_EQ(rec->m_strTalks, "state now");
}

TEST_F(BindingTest, AScriptReadsTheStageNumbersAndCannotWriteItsId) {
    // It is not passed to the hub, but the script's reads depend on it, so it must stay alive
    // while the script runs.
    CStageInfoMgr stage;
    stage.m_iChapter = 3;
    stage.m_nCompleteKill = 5;
    stage.m_setCompleteWanted = {4, 9};
    script("r", R"(
local function g(n) return cppZanExchange("g", n) end
function main()
  cppZanExchange("s", "linkSkillVar0", g("CalcMode"))
  cppZanExchange("s", "linkSkillVar1", g("iGetChapter"))
  cppZanExchange("s", "linkSkillVar2", g("iStageKills"))
  cppZanExchange("s", "linkSkillVar3", g("iStageWanted"))
  cppZanExchange("s", "iSelfObjID", 99)
  cppZanExchange("s", "linkSkillVar4", cppZanRemoteCall("iLaunchJackaroo", "II", 3, 0))
  cppZanExchange("s", "linkSkillVar5", cppZanRemoteCall("iLaunchJackaroo", "II", 3, 0))
  return 1
end
return main())");
    TestActor* a = actor(1, "r");
    // The sender is 2 because an actor ignores interrupts from itself, and delay 0 runs the script
    // within this call.
    a->TriggerOccur(5, 0, 2, nullptr, 0);
    EXPECT_EQ(a->m_linkSkillVar[0], 3) << "the interrupt phase";
    EXPECT_EQ(a->m_linkSkillVar[1], 3);
    EXPECT_EQ(a->m_linkSkillVar[2], 5);
    // The number of wanted entries in the set {4, 9}, not one of its values.
    EXPECT_EQ(a->m_linkSkillVar[3], 2);
    // The script's attempt to write 99 had no effect.
    EXPECT_EQ(a->m_mutualObjID, 1);
    EXPECT_EQ(a->m_linkSkillVar[4], 1) << "a first-time tip is shown once";
    EXPECT_EQ(a->m_linkSkillVar[5], -1);
    EXPECT_EQ(stage.m_nGuideTip, 3);
}
