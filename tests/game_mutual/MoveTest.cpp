// Scripted moves: where each kind ends, the deferral while an action change is pending, and the
// time counter a move started without one sets.
#include "tests/game_mutual/MutualFixture.h"

#include "GameRender/Map/MoveComponent.h"

namespace mutual_test {
namespace {

class MoveTest : public MutualFixture {
protected:
    TestMutual* mover(const LocRf3& at = LocRf3(5, 5, 1)) {
        TestMutual* o = object(1, &type(0), at);
        o->aoState(1, 0, 1);
        return o;
    }
    bool move(VillagerBase* o, int mode, int kind, float a, float b, float c, float midZ = 0.f) {
        return callMixed(o, "nObjMove", "IIFFFF", {double(mode), double(kind), a, b, c, midZ});
    }
};

TEST_F(MoveTest, KindsAndFacingsGiveTheEndPoint) {
    struct Case {
        int kind, face;
        LocRf3 end;
    };
    // P = (5, 5, 1); (a, b, c) = (1, 2, 3).
    const Case cases[] = {
        {1, 0, {6, 7, 4}},  {2, 0, {6, 7, 3}},   {3, 0, {1, 2, 3}},   {4, 0, {6, 7, 4}},
        {4, 90, {7, 4, 4}}, {4, 180, {4, 3, 4}}, {4, -90, {3, 6, 4}},
    };
    TestMutual* o = mover();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " facing " << c.face);
        o->getArma()->setLocRf3(LocRf3(5, 5, 1));
        o->getArma()->setFaceAngle(int(c.face));
        o->m_iTimeCounter = 6;
        ASSERT_TRUE(move(o, 1, c.kind, 1, 2, 3));
        expectAt(o->m_stEndxPos, c.end);
    }
    // Kind 4 facing 90 with (1, 2, 0), and a kind the moves do not know, which keeps the end.
    o->getArma()->setLocRf3(LocRf3(5, 5, 1));
    o->getArma()->setFaceAngle(90);
    ASSERT_TRUE(move(o, 1, 4, 1, 2, 0));
    expectAt(o->m_stEndxPos, LocRf3(7, 4, 1));
    ASSERT_TRUE(move(o, 1, 9, 8, 8, 8));
    expectAt(o->m_stEndxPos, LocRf3(7, 4, 1));
    // Mode 0 keeps the previous end whatever the kind says.
    ASSERT_TRUE(move(o, 0, 3, 0, 0, 0));
    expectAt(o->m_stEndxPos, LocRf3(7, 4, 1));
    // Kind 5 takes a site id; without a site graph the end is the current position.
    ASSERT_TRUE(callMixed(o, "nObjMove", "IIIFFF", {1, 5, 3, 0, 0, 0}));
    expectAt(o->m_stEndxPos, LocRf3(5, 5, 1));
    // A kind-5 move whose site comes as a float is refused.
    EXPECT_FALSE(callMixed(o, "nObjMove", "IIFFFF", {1, 5, 3, 0, 0, 0}));
}

TEST_F(MoveTest, AMoveWaitsWhileAnActionChangeIsPendingAndRunsWhenReplayed) {
    TestMutual* o = mover();
    MoveComponent* mc = o->getArma()->getMoveComponent();
    o->m_nDelayOverlapAction = MutualObj::kOverlapActionPending;
    ASSERT_TRUE(move(o, 1, 3, 9, 9, 1));
    EXPECT_FALSE(mc->getIsMoveComponentStart());
    EXPECT_EQ(o->m_nDelayOverlapAction, MutualObj::kOverlapActionPending | MutualObj::kOverlapMove);
    // Without the base's mark nothing is replayed and the flags stay.
    o->OverlapActions(false);
    EXPECT_FALSE(mc->getIsMoveComponentStart());
    EXPECT_NE(o->m_nDelayOverlapAction & MutualObj::kOverlapMove, 0);
    // With it the move runs and the flags are cleared.
    o->OverlapActions(true);
    EXPECT_TRUE(mc->getIsMoveComponentStart());
    EXPECT_EQ(o->m_nDelayOverlapAction, 0);
    // Requests made with no action change pending are dropped at the next replay.
    o->m_nDelayOverlapAction = MutualObj::kOverlapMove | MutualObj::kOverlapCallback;
    o->OverlapActions(true);
    EXPECT_EQ(o->m_nDelayOverlapAction, 0);
    EXPECT_FALSE(o->m_nAnimeCallback);
}

TEST_F(MoveTest, AMoveWithoutATimeCounterSetsItFromItsDuration) {
    TestMutual* o = mover(LocRf3(0, 0, 0));
    o->m_iTimeCounter = -1;
    o->m_fSpeedCoeff = 0.5f;  // 4 cells a second
    o->m_chCDoAction = 4;
    ASSERT_TRUE(move(o, 1, 3, 8, 0, 0));
    EXPECT_EQ(o->m_iTimeCounter, 120);
    EXPECT_EQ(o->m_chCDoAction, 5);
    o->donehDirectMove();
    EXPECT_EQ(o->m_iMoveMode, -1);
    // Mode 3 moves nothing and keeps its mode when the time counter runs out.
    ASSERT_TRUE(move(o, 3, 3, 1, 1, 0));
    o->donehDirectMove();
    EXPECT_EQ(o->m_iMoveMode, 3);
}

TEST_F(MoveTest, MovesAndAnimationsNeedTheObjectOnTheMapWithANode) {
    TestMutual* bare = object(2, nullptr, {}, false);
    bare->aoState(1, 0, 1);
    ASSERT_TRUE(move(bare, 1, 3, 4, 4, 0));
    EXPECT_EQ(bare->m_iMoveMode, -1);
    ASSERT_TRUE(call(bare, "nAnimeName", "S", {}, nullptr, {"jump"}));
    EXPECT_TRUE(bare->m_szAnimeName.empty());
    // A node but off the map: nothing either.
    TestMutual* off = object(3, &type(0));
    ASSERT_TRUE(move(off, 1, 3, 4, 4, 0));
    EXPECT_EQ(off->m_iMoveMode, -1);
}

}  // namespace
}  // namespace mutual_test
