// Without a stage hub (before a stage or after it), what still runs (an actor made late, a binding
// call, a manager's set-up, a delayed interrupt) reaches no manager and makes no empty hub.
#include "GameLogic/AngelMgr.h"
#include "GameLogic/AngelUnit.h"
#include "GameLogic/JetGenerator.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "Stage/CityMgr.h"
#include "tests/game_actor/ActorFixture.h"
#include "tests/lua_runner/LuaFixture.h"

namespace {

using NoHub = LuaRunnerTest;

TEST_F(NoHub, LateCallsMakeNoHub) {
    ASSERT_EQ(CityMgr::m_sSingleton, nullptr);
    VillagerBase::OptimizeInitBind();
    MutualObj::OptimizeInitBind();
    JetGenerator::OptimizeInitBind();
    AngelUnit::OptimizeInitBind();
    {
        MutualObj obj(5, VillagerBase::kVill_Prop);
        obj.TriggerOccur(13, 30, 0, nullptr, 0);  // a delayed interrupt without a queue is dropped
        obj.UpdateAction();
        int32_t result = 0;
        EXPECT_FALSE(actor_test::call(&obj, "nBuildingGroup", "II", {1, 1}, &result)) << "no hub, no binding names";
    }
    MutualObjMgr mutual;
    EXPECT_EQ(mutual.Initialize(), 1);
    JetGeneratorMgr jet;
    EXPECT_EQ(jet.Initialize(), 1);
    AngelMgr angels;
    EXPECT_EQ(angels.Initialize(nullptr), 1);
    EXPECT_EQ(CityMgr::m_sSingleton, nullptr);
}

}  // namespace
