// The stage hub: pause, resume and fast forward, the stage clock, guide tips, building groups,
// the clean-up and the set-up's refusal of a map without its map-info row.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Protocol/SaveRecords.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "engine/MessageBox.h"
#include "tests/stage_controller/ControllerFixture.h"

namespace {

using Calls = std::vector<std::string>;
using actor_test::TestActor;

// Drives the stage hub through `city` and reads back what it did from three places: the calls
// logged by the attached scene, the interrupts kept by test actors, and the hub's own getters. A
// typical test attaches scene and controller, issues pauses, tips or building-group options, lets
// time pass with `steps` or `advance`, then compares the scene log as a whole, so a surplus or
// misplaced call fails too. Tests that go on using the scene after `CleanGame` attach it again
// first. The snapshot tests add a save record and run the restore in two passes, `Deserialization`
// before `Deserialization_Delay`.
class Hub : public controller_test::ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        makeController();
        city->setScene(&scene);
    }
    void TearDown() override {
        // The hub holds the address of a fixture member, so it must let go of it before the
        // fixture is destroyed and `scene` with it.
        city->setScene(nullptr);
        ControllerFixture::TearDown();
    }
    // n sub-steps of one step unit each.
    void steps(int n) {
        // The resume countdown is measured in these units: a countdown of 30 is still running
        // after 30 calls and ends in the 31st.
        for (int i = 0; i < n; ++i) city->UpdateStep(1.f / 60.f);
    }
    ScenePlayStage scene;
};

// One operation of a pause sequence: a PauseGame call, n steps, a fast forward, or a check of the
// paused flag.
struct Op {
    enum Kind { kPause, kSteps, kFast, kExpectPaused } kind;
    // Meaning depends on `kind`: 1 or 0 for a pause request or the expected flag, the number of
    // steps for `kSteps`, the speed factor for `kFast`.
    int a = 0;
    // Read for `kPause` alone. As the cases show, -1 defers a pause to the end of the step and 0
    // makes a resume wait for the countdown, while a pause with 0 or 1 takes effect at once.
    int mode = 0;
};
Op pause(bool p, int mode) { return {Op::kPause, p ? 1 : 0, mode}; }
Op stepsOf(int n) { return {Op::kSteps, n}; }
Op fast(int n) { return {Op::kFast, n}; }
Op paused(bool p) { return {Op::kExpectPaused, p ? 1 : 0}; }

struct PauseCase {
    const char* name;
    std::vector<Op> ops;
    // The complete scene log in order. When a pause interrupts fast forward, the speed must drop
    // to 1 before `game_pause` is sent.
    Calls sceneCalls;
    int16_t speed;
};

TEST_F(Hub, PauseSequences) {
    // In the cancelled-countdown case, 20 of the 30 units are used up when the second pause
    // arrives. The next 40 steps would have finished the countdown had it merely gone on, so still
    // being paused shows it was dropped, and the second resume needs its own full 31 steps.
    const std::vector<PauseCase> cases = {
        {"pausing while paused and resuming while running change nothing",
         {pause(false, 0), paused(false), pause(true, 1), pause(true, 0), paused(true)},
         {"game_pause"},
         1},
        {"a resume with mode 0 lands after 30 units of paused steps",
         {pause(true, 1), pause(false, 0), stepsOf(30), paused(true), stepsOf(1), paused(false)},
         {"game_pause", "game_resume"},
         1},
        {"a pause in between cancels the countdown; a second resume starts it again from 30",
         {pause(true, 1), pause(false, 0), stepsOf(20), pause(true, 0), stepsOf(40), paused(true), pause(false, 0),
          stepsOf(30), paused(true), stepsOf(1), paused(false)},
         {"game_pause", "game_resume"},
         1},
        {"a deferred pause lands at the end of the step",
         {pause(true, -1), paused(false), stepsOf(1), paused(true)},
         {"game_pause"},
         1},
        {"a deferred resume is not carried out",
         {pause(true, 1), pause(false, -1), stepsOf(5), paused(true)},
         {"game_pause"},
         1},
        {"a pause during fast forward sets the speed back to 1",
         {fast(3), pause(true, 0), paused(true)},
         {"setStageSpeed 3", "setStageSpeed 1", "game_pause"},
         1},
        {"fast forward below 1, to the current factor or while paused is ignored",
         {fast(0), fast(1), fast(2), fast(2), pause(true, 1), fast(4)},
         {"setStageSpeed 2", "setStageSpeed 1", "game_pause"},
         1},
        {"fast forward while running stays", {fast(4)}, {"setStageSpeed 4"}, 4},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same hub serves the whole table, so pause flag, countdown and speed are reset here;
        // otherwise the last case's factor of 4 or a paused end state would leak into what
        // follows.
        city->CleanGame();
        city->setScene(&scene);
        city->setBattleRecord(controller.get());
        // The log belongs to the fixture's scene and survives `CleanGame`, so the previous case's
        // calls are removed by hand.
        scene.hubCalls().clear();
        for (size_t i = 0; i < c.ops.size(); ++i) {
            const Op& op = c.ops[i];
            switch (op.kind) {
                case Op::kPause: city->PauseGame(op.a != 0, int16_t(op.mode)); break;
                case Op::kSteps: steps(op.a); break;
                case Op::kFast: city->FastForwardGame(int16_t(op.a)); break;
                case Op::kExpectPaused: EXPECT_EQ(city->getPauseState(), op.a != 0) << "at op " << i; break;
            }
        }
        EXPECT_EQ(scene.hubCalls(), c.sceneCalls);
        EXPECT_EQ(city->getStageSpeed(), c.speed);
    }
}

TEST_F(Hub, GameTickStandsStillWhilePausedAndRestartsAfterCleanUp) {
    advance(100);
    EXPECT_EQ(CityMgr::getGameTick(), 100u);
    city->PauseGame(true, 1);
    advance(500);
    // Steps alone must not move the tick either; neither the 500 ms nor these three steps show up
    // in it.
    steps(3);
    EXPECT_EQ(CityMgr::getGameTick(), 100u) << "frozen while paused";
    // Mode 1 resumes without the countdown, so the tick can run again from this very moment.
    city->PauseGame(false, 1);
    EXPECT_EQ(CityMgr::getGameTick(), 100u) << "goes on where it stopped";
    advance(50);
    EXPECT_EQ(CityMgr::getGameTick(), 150u);
    city->CleanGame();  // a new stage: no pause time carried over
    // 100 + 500 + 50 = 650: with the paused 500 ms no longer subtracted, the tick shows the full
    // time advanced in this test.
    EXPECT_EQ(CityMgr::getGameTick(), 650u);
}

TEST_F(Hub, GuideTipEndsThroughItsObjectAndResumesLater) {
    TestActor* guide = actor(7);
    city->JackarooTipProcess(guide, 12);
    EXPECT_EQ(city->getPendingTip(), 12);
    EXPECT_EQ(city->getJackarooVillCall(), guide);
    // The stage is paused first so that ending the tip has something to resume.
    city->PauseGame(true, 1);
    // A tip of -1 opens nothing and ends the pending one. The object to notify comes from the
    // hub's stored id, not from the null argument.
    city->JackarooTipProcess(nullptr, -1);
    ASSERT_EQ(guide->interrupts.size(), 1u);
    // The third value is the tip that ended, 12, so the object can tell which one it was.
    EXPECT_EQ(guide->interrupts[0], (TestActor::Interrupt{11, 1, 12, 0}));
    EXPECT_EQ(city->getPendingTip(), -1);
    EXPECT_EQ(city->getJackarooVillCall(), nullptr);
    // Ending a tip resumes with the countdown rather than at once, hence the 31 steps below.
    EXPECT_EQ(city->getResumeCountdown(), 30.f);
    steps(31);
    EXPECT_FALSE(city->getPauseState());

    // A tip without an object; the guide object is held by id, so a gone object is not reached.
    city->JackarooTipProcess(nullptr, 54);
    EXPECT_EQ(city->getJackarooVillCall(), nullptr);
    city->JackarooTipProcess(guide, 3);  // ends 54 through the controller, opens 3
    EXPECT_EQ(guide->interrupts.size(), 1u);
    // The actor itself is still alive, as the later reads of `guide` need; it is just no longer
    // found under id 7. That is enough for the hub to treat it as gone.
    vm.actors.erase(7);
    EXPECT_EQ(city->getJackarooVillCall(), nullptr);
    city->JackarooTipProcess(nullptr, -1);
    EXPECT_EQ(guide->interrupts.size(), 1u);
    EXPECT_EQ(city->getPendingTip(), -1);
}

TEST_F(Hub, BuildingGroupOptionsOutliveTheCleanUpAndApplyInGroupOrder) {
    city->buildingGroupFresh(5, 2);
    city->buildingGroupFresh(2, 1);
    // The second option for group 5 replaces the first, so a single call with option 0 is expected
    // for it.
    city->buildingGroupFresh(5, 0);
    city->CleanGame();
    city->setScene(&scene);
    scene.hubCalls().clear();
    city->resetBuildingState();
    // The log prints the option first and the group second: group 2 gets option 1, then group 5
    // gets option 0, although 5 was entered first.
    EXPECT_EQ(scene.hubCalls(), (Calls{"showBuildingGroupByManualOpt 1 2", "showBuildingGroupByManualOpt 0 5"}));
}

TEST_F(Hub, ActorsLeavingDropTheirNodeAndTalkNeedsOne) {
    // `placed` gives the actor a render node, `actor` below does not. Of the three talk requests
    // just the one for actor 9 reaches the scene.
    TestActor* a = placed(9);
    city->plotTalk(9, 266);
    city->plotTalk(10, 266);  // no such actor
    TestActor* bare = actor(11);
    city->plotTalk(11, 280);  // no render node
    city->modifyVillList(-1, a);
    EXPECT_EQ(a->getArma(), nullptr);
    // Leaving without a node must be harmless and must not tell the scene to remove anything.
    city->modifyVillList(-1, bare);
    EXPECT_EQ(scene.hubCalls(), (Calls{"showTalk 9 266", "onMapObjRemove 9 1"}));
}

TEST_F(Hub, MissingMapInfoRowStopsTheSetUp) {
    model->m_iMapId = 77;  // no tables at all
    // The message boxes are kept outside the fixture, so they are cleared before the check and
    // again at the end to keep tests independent.
    engine::clearMessageBoxes();
    CityMgr* hub = city;
    EXPECT_EQ(hub->GameStart(&scene), 0);
    ASSERT_FALSE(engine::messageBoxes().empty());
    EXPECT_EQ(engine::messageBoxes().back().title, "error");
    EXPECT_EQ(engine::messageBoxes().back().message, "mapInfo.slk is missing mapId=77 !");
    // A refused set-up leaves neither map view nor grid behind, and `CleanGame` must cope with a
    // hub in that state.
    EXPECT_EQ(hub->getMapView(), nullptr);
    EXPECT_EQ(hub->getMapGridData(), nullptr);
    hub->CleanGame();
    engine::clearMessageBoxes();
}

}  // namespace

namespace {

class HubSnapshot : public Hub {
protected:
    std::unique_ptr<pelmobile::City_Serialize_Infos> zeroed() {
        auto root = std::make_unique<pelmobile::City_Serialize_Infos>();
        root->construct();
        return root;
    }
};

TEST_F(HubSnapshot, NothingIsWrittenBeforeTheActorsAreInPlace) {
    auto root = zeroed();
    // A marker value: it survives when `Serialization` refuses before touching the record, even
    // though a building group is waiting to be saved.
    root->iMvBuildingStates_size = 99;
    city->buildingGroupFresh(1, 1);
    EXPECT_FALSE(city->Serialization(root.get()));
    EXPECT_EQ(root->iMvBuildingStates_size, 99);
}

TEST_F(HubSnapshot, GroupsTipAndHeartRoundTrip) {
    TestActor* guide = actor(7);
    // Without the started flag `Serialization` returns false and writes nothing.
    city->setStarted(true);
    city->buildingGroupFresh(4, 2);
    city->buildingGroupFresh(1, 1);
    city->JackarooTipProcess(guide, 12);
    auto root = zeroed();
    ASSERT_TRUE(city->Serialization(root.get()));
    ASSERT_EQ(root->iMvBuildingStates_size, 2);
    // Group 4 was entered first, yet the record lists groups in ascending key order.
    EXPECT_EQ(root->astMvBuildingStates[0].iKey, 1);
    EXPECT_EQ(root->astMvBuildingStates[0].iValue, 1);
    EXPECT_EQ(root->astMvBuildingStates[1].iKey, 4);
    EXPECT_EQ(root->astMvBuildingStates[1].iValue, 2);
    EXPECT_EQ(root->nM_iPhaseJackaroo, 12);
    // The guide object is saved as its id, so a restore has to look it up again.
    EXPECT_EQ(root->iM_pVillJackaroo, 7);
    EXPECT_EQ(root->nHeartTime, 0);
    EXPECT_EQ(root->fHeart_tick, -1.f);
    EXPECT_EQ(root->nHeart_phase, 0);

    // A new stage: the first pass ends the saved tip at once through its object.
    city->CleanGame();
    city->setScene(&scene);
    city->setBattleRecord(controller.get());
    // The first pass finds the tip's object by its saved id, 7, through this manager.
    city->setVillagerMgr(&vm);
    root->nHeart_phase = 3;
    root->fHeart_tick = 2.5f;
    city->Deserialization(root.get());
    ASSERT_EQ(guide->interrupts.size(), 1u);
    EXPECT_EQ(guide->interrupts[0], (TestActor::Interrupt{11, 1, 12, 0}));
    EXPECT_EQ(city->getPendingTip(), -1);
    EXPECT_EQ(city->getHeartPhase(), 3);
    EXPECT_EQ(city->getHeartTick(), 2.5f);

    // The second pass applies the groups in ascending order and lets go of the record.
    std::shared_ptr<pelmobile::City_Serialize_Infos> kept = std::move(root);
    // The second pass takes no argument; it reads the record from the player record, which must
    // therefore hold it before the call.
    record->setInstantRestore(kept);
    scene.hubCalls().clear();
    city->Deserialization_Delay();
    EXPECT_EQ(scene.hubCalls(), (Calls{"showBuildingGroupByManualOpt 1 1", "showBuildingGroupByManualOpt 2 4"}));
    EXPECT_EQ(city->getBuildingGroups(), (std::map<int32_t, int32_t>{{1, 1}, {4, 2}}));
    EXPECT_FALSE(record->instantRestorePending());

    // A late heart phase drops the tick; a gone guide object leaves the tip to the controller.
    auto late = zeroed();
    late->nHeart_phase = 5;
    late->fHeart_tick = 2.5f;
    late->nM_iPhaseJackaroo = 3;
    late->iM_pVillJackaroo = 99;
    city->Deserialization(late.get());
    // Compare the first restore: phase 3 kept its tick of 2.5, while phase 5 turns the same tick
    // into -1.
    EXPECT_EQ(city->getHeartTick(), -1.f);
    EXPECT_EQ(city->getPendingTip(), -1);
    // Id 99 names no actor, so the tip still ends but the guide's count stays at one.
    EXPECT_EQ(guide->interrupts.size(), 1u);
}

TEST_F(HubSnapshot, TickGoesOnFromTheSetUpsReading) {
    advance(1000);
    model->m_iMapId = 77;
    engine::clearMessageBoxes();
    city->GameStart(&scene);  // no tables: the set-up stops, its clock still runs as one step
    // From this reading until the second pass the tick stands still, so the 4000 ms of loading are
    // left out and the next 20 ms count in full.
    const uint32_t read = CityMgr::getGameTick();
    advance(4000);  // loading
    EXPECT_EQ(CityMgr::getGameTick(), read);
    city->Deserialization_Delay();
    EXPECT_EQ(CityMgr::getGameTick(), read) << "the set-up time is not counted";
    advance(20);
    EXPECT_EQ(CityMgr::getGameTick(), read + 20);
    engine::clearMessageBoxes();
}

}  // namespace

namespace {

// The stage script hands out a state longer than the field; on restore it gets the cut text back
// and opens guide tip 3 when it has 3071 bytes.
TEST_F(HubSnapshot, TheStageScriptStateIsCutToTheFieldAndReadBack) {
    script("_RecordStage", R"(
function main()
  local back = cppZanRemoteCall("sLuaGlobalSerial", "S", "s" .. string.rep("x", 3999))
  if #back == 3071 and back:sub(1, 2) == "sx" then cppZanRemoteCall("iLaunchJackaroo", "II", 3, 0) end
  return 1
end
return main())");
    city->setStarted(true);
    auto root = zeroed();
    ASSERT_TRUE(city->Serialization(root.get()));
    // The script hands out 1 + 3999 = 4000 bytes; 3071 of them fit in front of the terminating
    // zero.
    EXPECT_EQ(std::strlen(root->szLua_data), 3071u);
    EXPECT_EQ(model->m_nGuideTip, -1) << "saving reads back nothing";
    city->Deserialization(root.get());
    // The script opens the tip after checking both the length and the leading "sx", so this proves
    // that the cut text came back from its start.
    EXPECT_EQ(model->m_nGuideTip, 3);
}

}  // namespace
