/*
 * Checks the selection circle an actor computes from its type's touch zone and its node's position
 * and facing, and the link from a node back to its actor. SetUp wires actor, node and type
 * together; the tests then change only the facing and redR.
 */
#include <cmath>

#include "GameLogic/ArmaDataMgr.h"
#include "tests/game_actor/NodeFixture.h"

using namespace actor_test;

namespace {

class RedCircleTest : public NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        a = actor(1);
        node = nodeFor(a);
        node->setPosition(engine::Vec2(100.f, 50.f));
        type.touchZone = TouchZone(-10.f, 0.f, 30.f, 60.f);
        a->m_pArmaData = &type;
    }
    MapObjArmature* node = nullptr;
    ArmaData type;
    TestActor* a = nullptr;
};

}  // namespace

// The zone is 40 wide and 60 high with its middle at (10, 30), so at position (100, 50) the centre
// is (110, 80) and the radius half the diagonal, about 36.06. A redR of 40 replaces the radius but
// not the centre. Only the _new variant follows the facing: 90 mirrors x to 90, -90 mirrors y to
// 20, and 180 does both.
TEST_F(RedCircleTest, TheCircleLiesAroundTheTouchZoneUnlessTheTypeFixesItsRadius) {
    const float half = 0.5f * std::sqrt(40.f * 40.f + 60.f * 60.f);
    struct Case {
        int face;
        int redR;
        float cx, cy, radius, cxNew, cyNew, radiusNew;
    };
    const Case cases[] = {
        {0, 0, 110.f, 80.f, half, 110.f, 80.f, half},    {90, 0, 110.f, 80.f, half, 90.f, 80.f, half},
        {-90, 0, 110.f, 80.f, half, 110.f, 20.f, half},  {180, 0, 110.f, 80.f, half, 90.f, 20.f, half},
        {0, 40, 110.f, 80.f, 40.f, 110.f, 80.f, 40.f},   {90, 40, 110.f, 80.f, 40.f, 90.f, 80.f, 40.f},
        {-90, 40, 110.f, 80.f, 40.f, 110.f, 20.f, 40.f}, {180, 40, 110.f, 80.f, 40.f, 90.f, 20.f, 40.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "facing " << c.face << ", redR " << c.redR);
        node->setFaceAngle(c.face);
        type.redR = c.redR;
        engine::Vec2 centre;
        EXPECT_NEAR(a->calcRedCircleRadius(centre), c.radius, 1e-4f);
        EXPECT_NEAR(centre.x, c.cx, 1e-4f);
        EXPECT_NEAR(centre.y, c.cy, 1e-4f);
        EXPECT_NEAR(a->calcRedCircleRadius_new(centre), c.radiusNew, 1e-4f);
        EXPECT_NEAR(centre.x, c.cxNew, 1e-4f);
        EXPECT_NEAR(centre.y, c.cyNew, 1e-4f);
    }
}

TEST_F(RedCircleTest, TheActorLetsGoOfItsNodeWhenItIsDeleted) {
    auto* user = new MapObjUserObject();
    user->villager = a;
    user->id = 1;
    node->setUserObject(user);
    // The node keeps the user object alive from here on, so user can still be read after the actor
    // is gone.
    user->release();
    EXPECT_EQ(MapObjCollideActor::fromNode(node), a) << "the grid finds the actor through the user object";
    actors.clear();
    EXPECT_EQ(user->villager, nullptr);
    EXPECT_EQ(MapObjCollideActor::fromNode(node), nullptr);
}
