#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "tests/game_actor/NodeFixture.h"

using namespace actor_test;

namespace {

class GridPlaceTest : public NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        ASSERT_TRUE(grid.init(20, 20, 1, nullptr));
        collide.init(view, &grid);
        city->setMapGridCollideMgr(&collide);
    }
    void TearDown() override {
        city->setMapGridCollideMgr(nullptr);
        NodeFixture::TearDown();
    }
    // An actor that stands on the grid with a 1 x 1 box, its node linked back to it.
    TestActor* mover(int id, const LocRf3& at) {
        TestActor* a = actor(id);
        MapObjArmature* n = nodeFor(a, at);
        n->setCollide_BoxSize(Loc(1, 1));
        auto* user = new MapObjUserObject();
        user->villager = a;
        user->id = id;
        n->setUserObject(user);
        user->release();
        a->aoState(0x401, 0, 1);  // on the map, asking for its grid place
        return a;
    }

    MapGridData grid;
    MapGridCollideMgr collide;
};

}  // namespace

TEST_F(GridPlaceTest, AnActorWhosePlaceIsTakenStaysHiddenAndTriesAgainEveryUpdate) {
    TestActor* first = mover(1, LocRf3());
    TestActor* second = mover(2, LocRf3());
    EXPECT_EQ(first->FrameCheckState(), 1);
    EXPECT_TRUE(collide.isRegistered(first));
    EXPECT_TRUE(first->getArma()->isVisible());

    for (int update = 0; update < 3; ++update) {
        EXPECT_FALSE(second->UpdateAction());
        EXPECT_FALSE(second->getArma()->isVisible());
        EXPECT_NE(second->getState() & VillagerBase::kBitGridRequest, 0u) << "asked again next update";
    }
    EXPECT_EQ(VillagerBase::gridWatchHolder(), 2);
    EXPECT_EQ(VillagerBase::gridWatchTime(), VillagerBase::kGridWatchTime);

    // The watch gives up on the waiting actor when its time has run out; the actor goes on waiting.
    for (int step = 0; step < VillagerBase::kGridWatchTime; ++step) VillagerBase::gGridMapSyncDec();
    EXPECT_FALSE(second->UpdateAction());
    EXPECT_TRUE(logged("vill pos overlapped!: 2"));
    EXPECT_EQ(VillagerBase::gridWatchHolder(), -1);

    // The first one leaves the grid: the second takes its place on its next update.
    first->aoState(0, 0x400, 0);
    EXPECT_EQ(first->FrameCheckState(), 0);
    EXPECT_FALSE(collide.isRegistered(first));
    second->UpdateAction();
    EXPECT_TRUE(collide.isRegistered(second));
    EXPECT_TRUE(second->getArma()->isVisible());
    EXPECT_EQ(second->getState() & VillagerBase::kBitGridRequest, 0u);
    EXPECT_EQ(MapObjCollideActor::collideActorOf(second->getArma()), second);
}

TEST_F(GridPlaceTest, AnActorThatGoesLeavesTheGrid) {
    TestActor* first = mover(1, LocRf3());
    ASSERT_EQ(first->FrameCheckState(), 1);
    TestActor* second = mover(2, LocRf3());
    EXPECT_FALSE(second->UpdateAction());
    EXPECT_EQ(VillagerBase::gridWatchHolder(), 2);
    actors.erase(actors.begin());
    vm.actors.erase(1);
    EXPECT_EQ(collide.findActor(1), nullptr);
    second->UpdateAction();
    EXPECT_TRUE(collide.isRegistered(second));
    actors.clear();
    EXPECT_EQ(collide.findActor(2), nullptr);
    EXPECT_EQ(VillagerBase::gridWatchHolder(), -1);
}

TEST_F(GridPlaceTest, ARestoredMoverWhosePlaceIsTakenTriesAgainOnItsNextUpdate) {
    TestActor* first = mover(1, LocRf3());
    ASSERT_EQ(first->FrameCheckState(), 1);
    TestActor* restored = mover(2, LocRf3());
    restored->m_aoState = 0x401;  // as a restore leaves it: on the map and on the grid
    restored->Deserialization_UpdateGrid();
    EXPECT_FALSE(collide.isRegistered(restored));
    EXPECT_NE(restored->getState() & VillagerBase::kBitGridRequest, 0u);

    TestActor* free = mover(3, LocRf3(6.f, 6.f, 0.f));
    free->m_aoState = 0x401;
    free->Deserialization_UpdateGrid();
    EXPECT_TRUE(collide.isRegistered(free));
    EXPECT_EQ(free->getState() & VillagerBase::kBitGridRequest, 0u);

    first->aoState(0, 0x400, 0);
    first->FrameCheckState();
    restored->UpdateAction();
    EXPECT_TRUE(collide.isRegistered(restored));
}
