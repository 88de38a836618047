// The sample stages of data/ through the stage hub: each sets up with no "error" box and the
// actors of its tables, and plays on for a while.
#include <map>

#include "GameLogic/AngelMgr.h"
#include "GameLogic/AngelUnit.h"
#include "tests/sample_stages/SampleStage.h"

namespace sample_stage {
namespace {

struct StageCase {
    int stageId;
    const char* name;
    int mapId;
    size_t mutualObjects, angels, generators;  // generators: the table's and the delayed-trigger builder
    int killTarget;
};

class Stages : public SampleStage, public ::testing::WithParamInterface<StageCase> {};

TEST_P(Stages, SetUpWithTheActorsOfTheTablesAndPlayOn) {
    const StageCase& c = GetParam();
    ASSERT_TRUE(start(c.stageId));
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{});
    EXPECT_EQ(model->m_strStageName, c.name);
    EXPECT_EQ(model->m_iMapId, c.mapId);
    EXPECT_EQ(model->m_nKillTarget, c.killTarget);
    ASSERT_NE(city->getMapGridData(), nullptr);
    EXPECT_EQ(city->getMutualObjMgr()->getObjects().size(), c.mutualObjects);
    EXPECT_EQ(city->getAngelMgr()->getAngels().size(), c.angels);
    EXPECT_EQ(city->getJetGeneratorMgr()->getGenerators().size(), c.generators);

    steps(60 * 30);
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{});
    EXPECT_EQ(model->m_nStageState, 9);
    // The town's and the meadow's angel is called to its post when the stage starts; the prologue's
    // stays away.
    const AngelUnit* angel = city->getAngelMgr()->FindVillByID(3001);
    ASSERT_NE(angel, nullptr);
    EXPECT_EQ(angel->field(0), c.stageId == 1 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Sample, Stages,
                         ::testing::Values(StageCase{1, "prologue", 1, 4, 1, 2, 1}, StageCase{2, "town", 1, 7, 1, 3, 2},
                                           StageCase{8, "meadow", 8, 10, 1, 4, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sample_stage
