// The tap flow over the selection modes, the change of selection, and the objects the flow must
// leave alone.
#include "tests/game_mutual/MutualFixture.h"

#include "Protocol/SaveRecords.h"

namespace mutual_test {
namespace {

class TapFlowTest : public MutualFixture {
protected:
    // A clickable object: on the map and waiting for a tap.
    TestMutual* clickable(int id, const ArmaData* t, int mode = 0) {
        TestMutual* o = object(id, t, LocRf3(2, 2, 0));
        o->m_iSelectCircle = mode;
        // State 5 makes field 1 read 1, which is what marks the object as waiting. The
        // restored-object test uses state 1 instead, where field 1 reads 0.
        o->aoState(5, 0, 1);
        return o;
    }
    struct Tap {
        bool activated = false;
        bool found = false;
    };
    // Both flags start false for each tap, so a true one was set by this call. A null object
    // stands for a tap on nothing.
    Tap tap(VillagerBase* obj) {
        Tap t;
        mgr->setObjState_whenClick(obj, t.activated, t.found);
        return t;
    }
};

TEST_F(TapFlowTest, SelectionModesDecideWhatTheSecondTapDoes) {
    struct Case {
        int mode;
        bool secondActivates;
    };
    // Each round's second tap puts the placeholder back as the selection, so the next mode starts
    // with nothing selected. The ids 10, 11 and 12 keep the objects of the rounds apart in the
    // clickable set.
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(c.mode);
        TestMutual* o = clickable(10 + c.mode, &type(eInteract_SelectCircle), c.mode);
        ASSERT_EQ(mgr->getClickable().count(o->m_mutualObjID), 1u);

        EXPECT_FALSE(tap(o).activated);
        EXPECT_EQ(circle->m_selected, o);
        EXPECT_TRUE(circle->visible());
        EXPECT_EQ(circle->shown.back().mode, c.mode);
        EXPECT_EQ(circle->prejudges.back(), true);
        EXPECT_EQ(o->getArma()->getShaderColumn(), MapObjShader::kCol_Select);
        EXPECT_EQ(o->getArma()->getCurrentActName(), "pick");
        ASSERT_FALSE(log.tips.empty());
        EXPECT_EQ(log.tips.back(), o->m_mutualObjID);

        EXPECT_EQ(tap(o).activated, c.secondActivates);
        // An empty selection is the placeholder object, not a null pointer, so checks for nothing
        // selected compare with it.
        EXPECT_EQ(circle->m_selected, circle->m_placeholder.get());
        EXPECT_FALSE(circle->visible());
        // Activation clears field 1 as a forced change; otherwise the object stays clickable.
        EXPECT_EQ(o->field(1), c.secondActivates ? 0 : 1);
        EXPECT_EQ((o->getState() & VillagerBase::kBitForced) != 0, c.secondActivates);
        EXPECT_EQ(mgr->getClickable().count(o->m_mutualObjID), c.secondActivates ? 0u : 1u);
    }
}

TEST_F(TapFlowTest, ModeThreeSelectsAndActivatesInOneTapWithoutTellingTheCaller) {
    TestMutual* o = clickable(7, &type(eInteract_SelectCircle), 3);
    const Tap t = tap(o);
    // The flag stays false although field 1 is cleared and the forced bit is set, so a caller
    // cannot learn from it that a mode 3 object was activated.
    EXPECT_FALSE(t.activated);
    EXPECT_EQ(o->field(1), 0);
    EXPECT_NE(o->getState() & VillagerBase::kBitForced, 0u);
    EXPECT_EQ(circle->m_selected, circle->m_placeholder.get());
    EXPECT_FALSE(circle->visible());
}

TEST_F(TapFlowTest, TappingBWhileASelectedGivesABackItsWaitingLook) {
    const ArmaData& t = type(eInteract_SelectCircle);
    TestMutual* a = clickable(1, &t);
    TestMutual* b = clickable(2, &t);
    // The waiting movement gets a name of its own, so that a return to it can be told from the
    // pick movement that selection plays.
    a->m_szAnimeName = "sway";
    tap(a);
    tap(b);
    EXPECT_EQ(circle->m_selected, b);
    EXPECT_EQ(a->getArma()->getShaderColumn(), MapObjShader::kCol_ClickWait);
    EXPECT_EQ(a->getArma()->getCurrentActName(), "sway");
    EXPECT_EQ(b->getArma()->getShaderColumn(), MapObjShader::kCol_Select);
    // A tap on nothing ends the selection the same way.
    tap(nullptr);
    EXPECT_EQ(circle->m_selected, circle->m_placeholder.get());
    EXPECT_EQ(b->getArma()->getShaderColumn(), MapObjShader::kCol_ClickWait);
}

TEST_F(TapFlowTest, ARestoredSetMemberWhoseFieldOneIsZeroOnlyClearsTheSelection) {
    const ArmaData& t = type(eInteract_SelectCircle);
    TestMutual* a = clickable(1, &t);
    TestMutual* idle = object(2, &t, LocRf3(1, 1, 0));
    idle->aoState(1, 0, 1);
    pelmobile::Villager_Mgr_Serialize_Infos saved{};
    saved.construct();
    mgr->Serialization(&saved);
    ASSERT_EQ(saved.iVObjWaits_size, 2);
    mgr->Deserialization(&saved);
    // The idle object was saved with the other one, and loading puts it in the clickable set while
    // its field 1 stays 0. Membership of the set therefore does not prove that a tap can activate
    // an object.
    ASSERT_EQ(mgr->getClickable().count(2), 1u);

    tap(a);
    const Tap t2 = tap(idle);
    EXPECT_FALSE(t2.activated);
    EXPECT_EQ(circle->m_selected, circle->m_placeholder.get());
    EXPECT_FALSE(circle->visible());
    EXPECT_EQ(idle->field(1), 0);
}

TEST_F(TapFlowTest, ATypeWithoutTheCircleReplaysItsMovementAndNeverActivates) {
    TestMutual* o = clickable(4, &type(0));
    o->m_szSelectName = "grab";
    EXPECT_FALSE(tap(o).activated);
    EXPECT_FALSE(circle->visible());
    EXPECT_EQ(o->getArma()->getCurrentActName(), "grab");
    // A second tap is what activates a mode 0 object with the circle; here it changes nothing and
    // field 1 stays 1.
    EXPECT_FALSE(tap(o).activated);
    EXPECT_EQ(o->field(1), 1);
}

TEST_F(TapFlowTest, AnObjectWithoutATypeRowOrANodeTakesTapsWithoutHarm) {
    TestMutual* bare = object(5, nullptr, {}, false);
    bare->aoState(5, 0, 1);
    EXPECT_FALSE(tap(bare).activated);
    EXPECT_FALSE(tap(bare).activated);
    // Two taps leave this object selected, where the second tap on a circle object in modes 0 to 2
    // ends its selection. The removal below needs it still selected to have something to clear.
    EXPECT_EQ(circle->m_selected, bare);
    // Removing the selected object from the stage leaves the selection and the sets.
    mgr->modifyVillList(-1, bare);
    EXPECT_EQ(circle->m_selected, circle->m_placeholder.get());
    EXPECT_EQ(mgr->getClickable().count(5), 0u);
    EXPECT_EQ(mgr->find(5), nullptr);
}

}  // namespace
}  // namespace mutual_test
