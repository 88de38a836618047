// The shared fixture stage sets up through the hub as a play does.
#include "tests/support/FixtureStage.h"

#include "GameLogic/AngelMgr.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Stage/BuildingObjMgr.h"

namespace fixture_stage {
namespace {

using Fixture = FixtureStageTest;

TEST_F(Fixture, SetsUpWithEveryActorAndNoError) {
    ASSERT_TRUE(startStage());
    EXPECT_TRUE(engine::messageBoxes().empty()) << engine::messageBoxes().front().message;
    EXPECT_TRUE(city->isStarted());
    EXPECT_EQ(city->getMapGridData()->getSize().width, 16.f);
    EXPECT_EQ(city->getMapGridData()->getSize().height, 16.f);
    EXPECT_EQ(city->getMapSiteLinkMgr()->getNodes().size(), 3u);
    EXPECT_NE(city->getBuildingObjMgr()->findGroupById(1), nullptr);
    EXPECT_NE(city->getBuildingObjMgr()->findGroupById(2), nullptr);
    for (int id : {kWalker, kTrap, VillagerMgr::kSoulTemplate, VillagerMgr::kSacrificeSoulTemplate})
        EXPECT_NE(city->getMutualObjMgr()->find(id), nullptr) << id;
    EXPECT_NE(city->getAngelMgr()->FindVillByID(kAngel), nullptr);
    EXPECT_NE(city->getJetGeneratorMgr()->GetGeneratorById(kGenerator), nullptr);
    // The walker and the trap stand on the map with their nodes; the templates stay off it.
    ASSERT_NE(actor(kWalker)->getArma(), nullptr);
    ASSERT_NE(actor(kTrap)->getArma(), nullptr);
    EXPECT_EQ(actor(kTrap)->getArma()->getLocRf3(), LocRf3(-2.5f, 0.5f, 0.f));
    EXPECT_EQ(actor(VillagerMgr::kSoulTemplate)->getState() & 3u, 0u);
    steps(10);
    // An interrupt runs the walker's script in the interrupt phase.
    actor(kWalker)->TriggerOccur(5, 0, kTrap, nullptr, 0);
    EXPECT_EQ(actor(kWalker)->m_linkSkillVar[3], 1) << "the walker's script ran";
}

}  // namespace
}  // namespace fixture_stage
