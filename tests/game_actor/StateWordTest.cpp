/*
 * Checks the actor's packed state word: how aoState edits its fields, which changes it records and
 * reports, and how FrameCheckState later acts on the recorded ones. The low 12 bits hold six
 * two-bit fields, and bit 12 plus the field number marks a change. Tests often write m_aoState
 * directly to start from an exact word.
 */
#include <vector>

#include "tests/game_actor/ActorFixture.h"

using namespace actor_test;

namespace {

using StateTest = ActorFixture;

struct AoCase {
    const char* what;
    uint32_t before;
    int32_t set, clear, mode;
    uint32_t after;
    std::vector<int> kinds;  // the list kinds the villager manager is told
    uint16_t multiKills;
};

}  // namespace

// Fields are compared before and after the whole call: clearing 0x11 and setting 0x1 on 0x11
// leaves field 0 as it was, so only field 2 gets its bit, 0x4000. Kind 0 goes out for a change
// outside the initial mode, kind 1 for field 0 and kind 4 for field 2. Mode 2 adds bit 18 and
// raises m_nMultiKills even when nothing changed.
TEST_F(StateTest, AoStateSetsLowBitsClearsWholeFieldsAndFlagsChanges) {
    const AoCase cases[] = {
        {"a query", 0x1005, -1, 0, 0, 0x1005, {}, 0},
        {"field 0 already 1: no change bit", 0x1, 1, 0, 0, 0x1, {}, 0},
        {"only a field's low bit can be set", 0x0, 2, 0, 0, 0x0, {}, 0},
        {"the whole 12 bits replaced", 0x0, 7, -1, 0, 0x3007, {0, 1}, 0},
        {"replacing keeps bits 12-18 and drops the rest",
         0xF80000 | 0x40000 | 0x2000,
         0x10,
         -1,
         0,
         0x40000 | 0x2000 | 0x10 | 0x4000,
         {0, 4},
         0},
        {"clear takes both bits of a field", 0x3, 0, 1, 0, 0x1000, {0, 1}, 0},
        {"clear then set in one call", 0x11, 0x1, 0x11, 0, 0x4000 | 0x1, {0, 4}, 0},
        {"initial state: silent, no change bits", 0x0, 0x15, 0, 1, 0x15, {1, 4}, 0},
        {"initial state with field 5 asks for a grid place", 0x0, 0x401, 0, 1, 0x20401, {1}, 0},
        {"the activating tap forces a notice", 0x5, 0, 4, 2, 0x1 | 0x2000 | 0x40000, {0}, 1},
        {"a forced notice without a change", 0x1, 0x1, 0, 2, 0x1 | 0x40000, {}, 1},
    };
    for (const AoCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor* a = actor(1);
        a->m_aoState = c.before;
        vm.listed.clear();
        EXPECT_EQ(a->aoState(c.set, c.clear, c.mode), c.after);
        EXPECT_EQ(a->m_aoState, c.after);
        std::vector<int> kinds;
        for (auto& [id, kind] : vm.listed) kinds.push_back(kind);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(a->m_nMultiKills, c.multiKills);
        actors.clear();
    }
}

TEST_F(StateTest, AreasSwitchedOffForgetTheRepeatedHits) {
    TestActor* a = actor(1);
    a->aoState(0x41 | 0x100, 0, 1);  // on the map, damage and effect areas
    a->m_interruptRepeat.hit(12);
    // One area that is still on is enough to keep the table; it is emptied only when both fields
    // are off.
    a->aoState(0, 0x40, 0);  // damage off, effect still on
    EXPECT_EQ(a->repeatTable().entries().size(), 1u);
    a->aoState(0, 0x100, 0);
    EXPECT_TRUE(a->repeatTable().entries().empty());
}

TEST_F(StateTest, PendingChangesRunTheStateChangePhaseOnceAndClearTheBits) {
    script("sc", R"(
function main()
  if cppZanExchange("g", "CalcMode") == 6 then
    cppZanExchange("s", "linkSkillVar0", cppZanExchange("g", "linkSkillVar0") + 1)
  end
  return 1
end
return main())");
    TestActor* a = actor(1, "sc");
    a->SetCustomBorn(false);
    a->aoState(0x1, 0, 0);  // on the map: change bit 12
    EXPECT_EQ(a->FrameCheckState(), 0);
    EXPECT_EQ(a->m_linkSkillVar[0], 1);
    EXPECT_EQ(a->m_aoState, 0x1u);
    EXPECT_EQ(a->FrameCheckState(), 0);  // nothing pending any more
    EXPECT_EQ(a->m_linkSkillVar[0], 1);
}

TEST_F(StateTest, LeavingTheMapResetsTheLife) {
    TestActor* a = actor(1);
    a->m_chSkipBornLua = 1;
    a->m_iAction = 9;
    a->m_iBeginSite = 4;
    a->m_iRozuzType = 3;
    a->m_iSelectCircle = 2;
    a->m_chCDoAction = 0;
    // Written directly, so no change bit is pending before the actor leaves. The fields above
    // start away from their reset values, which makes the reset visible.
    a->m_aoState = 0x1;
    a->aoState(0, 0x1, 0);
    a->FrameCheckState();
    EXPECT_EQ(a->m_iAction, 0);
    EXPECT_EQ(a->m_iBeginSite, -1);
    EXPECT_EQ(a->m_iRozuzType, -1);
    EXPECT_EQ(a->m_iSelectCircle, 0);
    EXPECT_EQ(a->m_chCDoAction, 1);
    EXPECT_EQ(a->m_chSkipBornLua, 0) << "the born phase runs again in the next life";
}
