// The main-line sample stage played through the stage hub, with taps given as the play scene's
// tap handling gives them: the road of one kill, the clear, and a failure on the clock.
#include "tests/sample_stages/SampleStage.h"

namespace sample_stage {
namespace {

class Meadow : public SampleStage {
protected:
    void SetUp() override {
        SampleStage::SetUp();
        ASSERT_TRUE(start(8));
    }
    MutualObj* object(int id) { return city->getMutualObjMgr()->find(id); }
    // Selects and arms a rake with a tap pair.
    void armRake(int id) {
        EXPECT_FALSE(tap(id)) << "the first tap selects";
        EXPECT_TRUE(tap(id)) << "the second tap activates";
    }
    bool dead(int id) {
        MutualObj* o = object(id);
        return o && o->m_iRozuzType >= 0;
    }
};

TEST_F(Meadow, ARakeKillsTheWantedFarmerAndTheKillCountsWhenHisSoulIsCollected) {
    armRake(2001);
    ASSERT_GE(stepsUntil([&] { return dead(1001); }, 600), 0) << "the farmer walks into the rake";
    EXPECT_EQ(object(1001)->m_iRozuzType, 0) << "the rake's rozuz type";
    EXPECT_EQ(model->m_nBeExtinct, 1);
    EXPECT_EQ(model->m_setCompleteWanted, std::set<int32_t>{1001});
    EXPECT_EQ(model->m_nLastKillScore, 1300) << "300 for the kill, 1000 for the first wanted target";
    EXPECT_EQ(model->m_nCompleteKill, 0) << "a rozuz is not a kill yet";
    EXPECT_EQ(city->getMutualObjMgr()->getObjects().count(90000003), 1u) << "his soul, a clone of 90000001";

    ASSERT_GE(stepsUntil([&] { return model->m_nCompleteKill == 1; }, 60 * 20), 0);
    EXPECT_EQ(model->m_iCompleteScore, 1300);
    EXPECT_EQ(model->m_nBeExtinct, 0) << "the body was removed";
    steps(10);
    EXPECT_EQ(city->getMutualObjMgr()->getObjects().count(90000003), 0u) << "the soul ended its life";

    // The road in the log, in order.
    size_t at = 0;
    for (const std::string& line : roadOfOneKill()) {
        while (at < eng.log.size() && eng.log[at].find(line) == std::string::npos) ++at;
        EXPECT_LT(at, eng.log.size()) << "missing, or out of order: " << line;
    }
    EXPECT_EQ(model->m_nStageState, 9) << "one kill of two";
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{});
}

TEST_F(Meadow, TwoKillsClearTheStageAndTheEndStepComesAfterTwoHundredUnits) {
    armRake(2001);
    armRake(2002);
    ASSERT_GE(stepsUntil([&] { return model->m_nStageState == 10; }, 60 * 30), 0);
    EXPECT_EQ(model->m_nCompleteKill, 2);
    EXPECT_EQ(model->m_iCompleteScore, 1300 + 300);
    EXPECT_EQ(model->m_nEndScoreStep, 13);
    EXPECT_FLOAT_EQ(model->m_fSoonToEnd, 199.f) << "200 units, one of them in the step of the clear";
    steps(198);
    EXPECT_EQ(model->m_nEndScoreStep, 13);
    steps(1);
    EXPECT_EQ(model->m_nEndScoreStep, 14);
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{});
}

TEST_F(Meadow, TheClockRunningOutFailsTheStageAndALateSoulRaisesOnlyTheKills) {
    EXPECT_EQ(model->m_nClockDisc, 8) << "the clock generator starts the day at 8";
    // Twelve game hours of ten seconds; the rake is armed in the last one. The farmer dies in
    // play and his body lies on past the end of the day, so his soul comes late.
    ASSERT_GE(stepsUntil([&] { return model->m_nTimeLimit == 1; }, 60 * 115), 60 * 109);
    steps(60 * 5);
    armRake(2001);
    ASSERT_GE(stepsUntil([&] { return dead(1001); }, 60 * 10), 0);
    EXPECT_EQ(model->m_nStageState, 9);
    ASSERT_GE(stepsUntil([&] { return model->m_nStageState == 11; }, 60 * 10), 0);
    EXPECT_EQ(model->m_nTimeLimit, 0);
    EXPECT_EQ(model->m_nEndScoreStep, 15);
    EXPECT_EQ(model->m_nCompleteKill, 0);

    ASSERT_GE(stepsUntil([&] { return model->m_nCompleteKill == 1; }, 60 * 20), 0);
    EXPECT_EQ(model->m_nUnsoulKill, 1);
    EXPECT_EQ(model->m_nUnsoulWanted, 1) << "the wanted farmer's soul was worth more than 1000";
    EXPECT_EQ(model->m_iCompleteScore, 0);
    EXPECT_EQ(model->m_nStageState, 11);
}

}  // namespace
}  // namespace sample_stage
