// The stage controller's camera commands and guide sequences, over a real camera, tracer, masks
// and selection circle.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GameRender/Map/ActionPlayer.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapCameraTracer.h"
#include "Protocol/SaveRecords.h"
#include "Stage/ScenePlayStage.h"
#include "UI/UiMaskCircleView.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "tests/stage_controller/ControllerFixture.h"

using namespace controller_test;

namespace {

using Interrupt = TestActor::Interrupt;

// Each test drives a fresh controller wired to real nodes. Callbacks append to the event vectors
// or bump cancels, so a test can check that something happened, or that nothing did, by comparing
// counts before and after.
class Camera : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        camera = keep(MapCamera::create());
        tracer = keep(MapCameraTracer::create());
        tracer->setMapCamera(camera);
        target = keep(engine::Node::create());
        tracer->setUserTarget(target);
        tracer->setCameraTracerEventCallback(
            [this](MapCameraTracer*, MapCameraTracer::eCameraTracerEventType e) { tracerEvents.push_back(e); });
        mask = keep(UiMaskCircle2View::create());
        mask->setUiMaskCircle2ViewEventCallback([this](UiMaskCircle2View*, int e) { maskEvents.push_back(e); });
        oval = keep(UiMaskCircleView::create());
        circle = keep(RedCircle::create());
        circle->setCallback([this](VillagerBase*) { ++cancels; });
        // Comes last because wire hands the controller pointers to everything created above.
        wire(makeController());
    }
    void TearDown() override {
        // The city lets go of the controller before it is destroyed, and the controller goes
        // before the nodes it points to are released.
        city->setBattleRecord(nullptr);
        controller.reset();
        // A trace's end restores the camera's scale with an action on the director's manager; the
        // camera is in no running scene, so its (paused) entry is let go of here.
        ActionPlayer::destroyInstance();
        engine::Director::getInstance()->getActionManager()->removeAllActionsFromTarget(camera);
        for (engine::Ref* r : kept) r->release();
        ControllerFixture::TearDown();
    }
    template <class T>
    T* keep(T* r) {
        EXPECT_NE(r, nullptr);
        // Takes one reference that TearDown gives back. An object made with new already has one of
        // its own, which the test must release after calling keep.
        r->retain();
        kept.push_back(r);
        return r;
    }
    // Passes the pointers as they are at the time of the call. A test that replaces the
    // controller, or creates scene after SetUp, has to call this again.
    void wire(BattleRecord& c) {
        c.setDialogUI(view, nullptr, tracer, camera, mask, scene, oval, nullptr, &souls);
        c.setRCircle(circle);
    }
    // The types used here are 1 follow, 2 aim at a ground point, 3 third person, 4 stop, 7
    // restrict the camera area and 8 circular mask. Types 5 and 6 are queries: 5 returns the id of
    // the actor in control, 0 for a ground aim and -1 for none, while 6 returns an id only under
    // third person.
    int cmd(VillagerBase* obj, int type, float value = 0.f, const float* point = nullptr, int level = 0) {
        return controller->CameraControl(obj, type, value, point, level, nullptr);
    }
    // The controller's steps as the hub gives them, one step unit each.
    void steps(int n) {
        for (int i = 0; i < n; ++i) controller->UpdateStep(1.f);
    }
    // After a sequence has ended, a later tip's end (the callback's default case) runs no circle-tip
    // closing: no mask, no sequence, the game not resumed.
    void expectNoGuideObjectLeft() {
        EXPECT_EQ(controller->getGuideObjId(), -1);
        const size_t masks = maskEvents.size();
        // Pausing first makes a resume visible: the countdown stays negative unless the callback
        // asks for one. The pause is lifted again at the end, leaving the city running for the
        // rest of the test.
        city->PauseGame(true, 1);
        controller->JackarooCallback(3);
        EXPECT_EQ(controller->getGuideSeq(), -1);
        EXPECT_EQ(maskEvents.size(), masks);
        EXPECT_LT(city->getResumeCountdown(), 0.f);
        city->PauseGame(false, 1);
    }

    MapCamera* camera = nullptr;
    MapCameraTracer* tracer = nullptr;
    engine::Node* target = nullptr;
    UiMaskCircle2View* mask = nullptr;
    UiMaskCircleView* oval = nullptr;
    RedCircle* circle = nullptr;
    // Null unless a test creates it, since only the oval mask and the sacrifice sequence need a
    // play scene.
    ScenePlayStage* scene = nullptr;
    DeadSoulMgr souls;
    std::vector<engine::Ref*> kept;
    std::vector<int> tracerEvents, maskEvents;
    int cancels = 0;
};

// The control ids here are twice the actor's id, plus one for third person: actor 4 gives 8 when
// followed and 9 when steered. A ground aim is 0, and -1 means no control.
TEST_F(Camera, FollowAimAndThirdPersonSetTheControlAndTheTrace) {
    TestActor* a = placed(4);
    EXPECT_EQ(cmd(nullptr, 5), -1);
    // A negative scale selects gear 2, so -1 reaches the trace as 2.
    EXPECT_EQ(cmd(a, 1, -1.f), 0);
    EXPECT_EQ(controller->getLastCameraCtrlID(), 8);
    EXPECT_EQ(cmd(nullptr, 5), 4);
    EXPECT_EQ(cmd(nullptr, 6), -1);
    EXPECT_TRUE(tracer->getIsTracing());
    const MapCameraTracer::StartTraceParam& p = tracer->getStartTraceParam();
    EXPECT_EQ(p.target, a->getArma());
    EXPECT_FLOAT_EQ(p.gearScale, 2.f);
    EXPECT_TRUE(p.swallowTouches && p.movieBars && p.slideMovieBars && p.transition);
    EXPECT_FALSE(p.soulCloseUp);
    // Starting the follow also cancels the selection circle, once.
    EXPECT_EQ(cancels, 1);
    // The next snapshot keeps the gear of a negative scale as 2.
    auto infos = std::make_unique<pelmobile::City_Serialize_Infos>();
    controller->Serialization(infos.get());
    EXPECT_FLOAT_EQ(infos->stBattle_record_infos.fCameraScale, 2.f);
    EXPECT_EQ(infos->stBattle_record_infos.iLastCameraCtrlID, 8);

    const float ground[2] = {1.f, -2.f};
    cmd(nullptr, 2, 3.f, ground);
    EXPECT_EQ(controller->getLastCameraCtrlID(), 0);
    EXPECT_EQ(cmd(nullptr, 5), 0);
    // A ground point has no actor to trace, so the tracer follows the user target node, which the
    // command has moved to the converted map position.
    EXPECT_EQ(tracer->getStartTraceParam().target, target);
    EXPECT_EQ(target->getPosition(), view->convert_LocRf_to_PosL(LocRf(1.f, -2.f)));
    EXPECT_FLOAT_EQ(controller->getCameraScale(), 3.f);

    cmd(a, 3, 1.f);
    EXPECT_EQ(controller->getLastCameraCtrlID(), 9);
    EXPECT_EQ(cmd(nullptr, 6), 4);
    EXPECT_EQ(cmd(nullptr, 5), 4);
    // Third person leaves touches and the full screen to the player, unlike the follow above,
    // which swallows touches and slides in the movie bars.
    EXPECT_FALSE(tracer->getStartTraceParam().swallowTouches);
    EXPECT_FALSE(tracer->getStartTraceParam().movieBars);
    EXPECT_TRUE(controller->getCameraRestore());
}

// Actor 4 gets no close-up from the same command. This actor differs in its id and its replica
// value.
TEST_F(Camera, ASacrificeSoulIsTracedWithTheCloseUpFlag) {
    TestActor* soul = placed(90000500);
    soul->m_replica = 90000002;
    cmd(soul, 1, 1.f);
    EXPECT_TRUE(tracer->getStartTraceParam().soulCloseUp);
}

TEST_F(Camera, OnlyTheHolderStopsAControlAndAGroundAimStopsForAnyone) {
    TestActor* holder = placed(4);
    TestActor* other = placed(5);
    cmd(nullptr, 4);  // nothing in force: nothing happens
    EXPECT_EQ(controller->getLastCameraCtrlID(), -1);
    cmd(holder, 1, 1.f);
    // Neither another actor, even with level 1, nor a null actor may end a control that actor 4
    // holds.
    cmd(other, 4, 0.f, nullptr, 1);
    EXPECT_EQ(controller->getLastCameraCtrlID(), 8);
    EXPECT_TRUE(tracer->getIsTracing());
    cmd(nullptr, 4);
    EXPECT_EQ(controller->getLastCameraCtrlID(), 8);
    cmd(holder, 4, 0.f, nullptr, 0);
    EXPECT_EQ(controller->getLastCameraCtrlID(), -1);
    EXPECT_FALSE(tracer->getIsTracing());

    const float ground[2] = {0.f, 0.f};
    // Passing an actor with a ground aim does not make it the holder: the control id becomes 0,
    // and the other actor's stop clears it.
    cmd(holder, 2, 1.f, ground);
    cmd(other, 4);
    EXPECT_EQ(controller->getLastCameraCtrlID(), -1);
}

TEST_F(Camera, AFailedStageRefusesNewTracesAndOpeningMasksButStopsRestrictsAndCloses) {
    TestActor* a = placed(4);
    cmd(a, 1, 1.f);
    // State 11 is the failed stage. The follow started before it stays in force, so the id is
    // still 8 after both refused commands.
    model->m_nStageState = 11;
    const float ground[3] = {2.f, 2.f, 0.f};
    const float maskAt[3] = {1.f, 1.f, 0.f};
    cmd(a, 3, 1.f);
    cmd(nullptr, 2, 1.f, ground);
    EXPECT_EQ(controller->getLastCameraCtrlID(), 8);
    // A scale of 100 would open the mask, so it is refused and the mask state keeps its initial
    // -1. An open mask is 1 and a closing one 0.
    cmd(a, 8, 100.f, maskAt);
    EXPECT_FALSE(mask->isShown());
    EXPECT_EQ(model->m_nMaskState, -1);

    // The restriction is centred on where the camera stands when the command comes, and the
    // command's point gives only the width and height.
    camera->setPosition({300.f, 200.f});
    const float area[2] = {400.f, 100.f};
    cmd(a, 7, 0.f, area);
    EXPECT_TRUE(camera->getFixRect() == Map45SpaceView::calcFixRectWithCenter(300.f, 200.f, 400.f, 100.f));

    // Anything above 900 is a closing command, still allowed here. The scale is capped, so 1000
    // plays as 900.
    cmd(a, 8, 1000.f, maskAt);
    EXPECT_EQ(model->m_nMaskState, 0);
    EXPECT_FLOAT_EQ(mask->getPlayParam()->scale, 900.f);
    EXPECT_TRUE(mask->getPlayParam()->closeAtEnd);
    cmd(a, 4);
    EXPECT_EQ(controller->getLastCameraCtrlID(), -1);
}

TEST_F(Camera, ACircularMaskOpensWideThenGlidesAndAboveNineHundredCloses) {
    const float at[3] = {2.f, 1.f, 0.5f};
    cmd(nullptr, 8, 150.f, at);
    EXPECT_EQ(model->m_nMaskState, 1);
    ASSERT_TRUE(mask->isShown());
    // This points at the mask's own parameters, so the checks after the second command read the
    // new values through the same pointer.
    const UiMaskCircle2View::PlayParam* p = mask->getPlayParam();
    EXPECT_EQ(p->center, view->convert_LocRf3_to_PosL(LocRf3(2.f, 1.f, 0.5f)));
    EXPECT_FLOAT_EQ(p->scale, 150.f);
    EXPECT_FALSE(p->closeAtEnd);
    EXPECT_EQ(p->tweenShrink, engine::tweenfunc::Circ_EaseIn);
    EXPECT_EQ(p->tweenGrow, engine::tweenfunc::Circ_EaseOut);
    EXPECT_FLOAT_EQ(mask->getHoleScale().x, 2000.f);  // the wide hole placed at once

    cmd(nullptr, 8, 1000.f, at);
    EXPECT_EQ(model->m_nMaskState, 0);
    EXPECT_FLOAT_EQ(p->scale, 900.f);
    EXPECT_TRUE(p->closeAtEnd);
}

// An entry is a first id and a count: 100 with 5 admits 100 to 104. Adding the same first id again
// changes nothing, and a count of 0 removes the entry while the others stay.
TEST_F(Camera, WhiteListRangesAndTheSteeredActorAreAimTargets) {
    controller->setAimWhitelist(100, 5);
    controller->setAimWhitelist(100, 7);  // the first entry stays
    controller->setAimWhitelist(300, 1);
    struct Case {
        int id;
        bool admitted;
    };
    for (Case c : {Case{99, false}, {100, true}, {104, true}, {105, false}, {300, true}, {301, false}, {4, false}})
        EXPECT_EQ(controller->IsAimControlList(c.id), c.admitted) << c.id;
    EXPECT_EQ(controller->aimWhiteLists().at(100), 5);
    // Actor 4 is in no range and was refused above. Steering it in third person is what admits it.
    cmd(placed(4), 3, 1.f);
    EXPECT_TRUE(controller->IsAimControlList(4));
    controller->setAimWhitelist(100, 0);
    EXPECT_FALSE(controller->IsAimControlList(102));
    EXPECT_TRUE(controller->IsAimControlList(300));
}

// The tap is tried with no control, with a plain follow and with third person. Only the last
// passes it on, as interrupt 15 to the steered actor, so being followed is not enough.
TEST_F(Camera, AGroundTapReachesOnlyTheSteeredActor) {
    TestActor* hero = placed(4);
    TestActor* follower = placed(5);
    hero->deliver = false;
    follower->deliver = false;
    controller->setAimGround(LocRf3(1.f, 2.f, 0.f));
    cmd(follower, 1, 1.f);
    controller->setAimGround(LocRf3(1.f, 2.f, 0.f));
    EXPECT_TRUE(hero->interrupts.empty());
    EXPECT_TRUE(follower->interrupts.empty());
    cmd(hero, 3, 1.f);
    controller->setAimGround(LocRf3(1.f, 2.f, 0.f));
    EXPECT_EQ(hero->interrupts, (std::vector<Interrupt>{{15, 1, 0, 0}}));
}

TEST_F(Camera, RestoredControlsNineAndEight) {
    placed(4);
    auto infos = std::make_unique<pelmobile::City_Serialize_Infos>();
    // The saved id alone tells the actor and the kind of control: 9 is actor 4 in third person,
    // and 8 is the same actor followed.
    infos->stBattle_record_infos.fCameraScale = 1.f;
    infos->stBattle_record_infos.iLastCameraCtrlID = 9;
    controller->Deserialization(infos.get());
    EXPECT_EQ(cmd(nullptr, 6), 4);
    EXPECT_FALSE(tracer->getStartTraceParam().swallowTouches);
    EXPECT_TRUE(controller->getCameraRestore());

    // Stopped by hand so that the tracing seen after the second restore can only come from that
    // restore.
    tracer->stopTrace(0, true, true);
    wire(makeController());
    infos->stBattle_record_infos.iLastCameraCtrlID = 8;
    controller->Deserialization(infos.get());
    EXPECT_EQ(controller->getLastCameraCtrlID(), 8);
    EXPECT_EQ(cmd(nullptr, 6), -1);
    EXPECT_TRUE(tracer->getIsTracing());
    EXPECT_FALSE(controller->getCameraRestore());  // no snapshot until the next camera command
    const float area[2] = {10.f, 10.f};
    // Restricting the area does not count as the command that allows snapshots again, but the stop
    // that follows does.
    cmd(nullptr, 7, 0.f, area);
    EXPECT_FALSE(controller->getCameraRestore());
    cmd(actors.back().get(), 4);
    EXPECT_TRUE(controller->getCameraRestore());

    // A saved control of an actor that is gone changes nothing.
    wire(makeController());
    // Twice 77 names a followed actor 77, which was never placed.
    infos->stBattle_record_infos.iLastCameraCtrlID = 2 * 77;
    controller->Deserialization(infos.get());
    EXPECT_TRUE(controller->getCameraRestore());
}

// The oval mask is placed on a node of the play scene, found by its path.
TEST_F(Camera, AnOvalMaskOpensOnASceneNodeAndAboveNineHundredCloses) {
    scene = keep(new ScenePlayStage());
    scene->release();  // kept holds the one reference
    engine::Node* eye = engine::Node::create();
    eye->setName("pn_eye");
    eye->setContentSize(engine::Size(20.f, 10.f));
    eye->setPosition(engine::Vec2(100.f, 50.f));
    scene->addChild(eye);
    // The controller was wired in SetUp while scene was still null, so it needs the new pointer
    // before it can look up nodes.
    wire(*controller);
    engine::Vec2 at;
    ASSERT_TRUE(scene->findNodePosW("pn_eye", at));

    // For the oval mask the point argument carries the horizontal and vertical scale. The position
    // comes from the named node, and an unknown name leaves the mask and its state untouched.
    const float scale[2] = {300.f, 200.f};
    controller->CameraControl(nullptr, BattleRecord::kCameraMaskOval, 0.f, scale, 0, "no_such_node");
    EXPECT_FALSE(oval->isShown());
    EXPECT_EQ(model->m_nMaskState, -1);

    controller->CameraControl(nullptr, BattleRecord::kCameraMaskOval, 0.f, scale, 0, "pn_eye");
    EXPECT_EQ(model->m_nMaskState, 1);
    ASSERT_TRUE(oval->isShown());
    EXPECT_EQ(oval->getHoleCenter(), at);
    EXPECT_FLOAT_EQ(oval->getHoleScale().x, 2000.f);  // the wide hole placed at once
    EXPECT_FLOAT_EQ(oval->getMaskAlpha(), 0.32f);

    model->m_nStageState = 11;
    const float other[2] = {50.f, 50.f};
    controller->CameraControl(nullptr, BattleRecord::kCameraMaskOval, 0.f, other, 0, "pn_eye");
    EXPECT_EQ(model->m_nMaskState, 1);  // refused: opening on a failed stage
    // The horizontal scale alone passes 900 here, and that is enough to make it a closing command.
    const float closing[2] = {1000.f, 5.f};
    controller->CameraControl(nullptr, BattleRecord::kCameraMaskOval, 0.f, closing, 0, "pn_eye");
    EXPECT_EQ(model->m_nMaskState, 0);
}

// ---- circle tips ----

class CircleTip : public Camera {
protected:
    // Every circle tip test starts from a selectable object with id 21. A circle value of 1 makes
    // it green, and one test changes it to 2 for grey.
    void SetUp() override {
        Camera::SetUp();
        green = placed(21, {2.f, 2.f, 0.f});
        green->m_iSelectCircle = 1;
        green->deliver = false;
    }
    TestActor* green = nullptr;
};

// The schedule in steps is 100 until the mask opens, 90 more until the dialogue, then 70 from the
// end of the dialogue until the trace stops and the resume begins. Each limit is checked one step
// early and again on the step itself.
TEST_F(CircleTip, TheTipRunsFromSelectionToTheMaskTheDialogueAndTheClosing) {
    controller->SetCricleTips(green);
    EXPECT_EQ(controller->getGuideSeq(), BattleRecord::kGuideGreenTip);
    EXPECT_EQ(controller->getGuideObjId(), 21);
    EXPECT_TRUE(city->getPauseState());
    EXPECT_TRUE(tracer->getIsTracing());
    EXPECT_EQ(tracer->getStartTraceParam().target, target);
    engine::Vec2 centre;
    const float radius = green->calcRedCircleRadius(centre);
    EXPECT_EQ(target->getPosition(), centre);

    steps(99);
    EXPECT_FALSE(mask->isShown());
    steps(1);
    ASSERT_TRUE(mask->isShown());
    EXPECT_FLOAT_EQ(mask->getPlayParam()->scale, 1.7f * radius);
    EXPECT_EQ(model->m_nMaskState, 1);
    steps(89);
    EXPECT_EQ(model->m_nGuideTip, -1);
    steps(1);
    EXPECT_EQ(model->m_nGuideTip, BattleRecord::kGuideGreenTip);
    EXPECT_EQ(city->getPendingTip(), BattleRecord::kGuideGreenTip);
    // No sequence runs while the dialogue is open, so the closing is started by the end of the tip
    // and not by further steps.
    EXPECT_EQ(controller->getGuideSeq(), -1);

    // The player closes the dialogue: the hub ends the tip, which closes the circle tip.
    city->JackarooTipProcess(nullptr, -1);
    EXPECT_EQ(controller->getGuideSeq(), BattleRecord::kGuideClosing);
    EXPECT_EQ(controller->getGuideStep(), 10);
    EXPECT_EQ(model->m_nMaskState, 0);
    EXPECT_TRUE(mask->getPlayParam()->closeAtEnd);
    steps(69);
    EXPECT_TRUE(tracer->getIsTracing());
    EXPECT_LT(city->getResumeCountdown(), 0.f);
    steps(1);
    EXPECT_EQ(controller->getGuideSeq(), -1);
    EXPECT_FALSE(tracer->getIsTracing());
    EXPECT_GT(city->getResumeCountdown(), 0.f);  // the game resumes after the hub's countdown

    // A later tip's end does not close the finished circle tip again.
    const int maskPlays = int(maskEvents.size());
    controller->JackarooCallback(3);
    EXPECT_EQ(controller->getGuideSeq(), -1);
    EXPECT_EQ(int(maskEvents.size()), maskPlays);
}

TEST_F(CircleTip, AGreyObjectGivesTipFiveAndAShownTipIsNotShownAgain) {
    green->m_iSelectCircle = 2;
    controller->SetCricleTips(green);
    EXPECT_EQ(controller->getGuideSeq(), BattleRecord::kGuideGreyTip);
    steps(190);
    EXPECT_EQ(model->m_nGuideTip, 5);

    // A new controller still refuses the tip, so the record that it was shown lives outside the
    // controller. The pause is lifted first so that a new one would be noticed.
    wire(makeController());
    city->setBattleRecord(controller.get());
    city->PauseGame(false, 1);
    controller->SetCricleTips(green);
    EXPECT_EQ(controller->getGuideSeq(), -1);
    EXPECT_FALSE(city->getPauseState());
}

TEST_F(CircleTip, OnStagesFourteenAndFifteenAGreenObjectOnlyMovesTheChapter) {
    for (int stage : {14, 15}) {
        model->m_iStageId = stage;
        // Reset on each pass, so that stage 15 has to move the chapter itself and cannot pass on
        // the result of stage 14.
        model->m_iChapter = 0;
        controller->SetCricleTips(green);
        EXPECT_EQ(model->m_iChapter, 1);
        EXPECT_EQ(controller->getGuideSeq(), -1);
        EXPECT_FALSE(city->getPauseState());
    }
}

TEST_F(CircleTip, ATipChosenOnAFailedStageLeavesNoSequence) {
    model->m_nStageState = 11;
    controller->SetCricleTips(green);
    EXPECT_EQ(controller->getGuideSeq(), -1);
    EXPECT_FALSE(city->getPauseState());
    // Well past the 190 steps a tip needs to reach its dialogue, so a sequence left running would
    // have shown it.
    steps(300);
    EXPECT_EQ(model->m_nGuideTip, -1);
    EXPECT_EQ(city->getPendingTip(), -1);
    // The tip stays unshown: on a stage in play it still comes.
    model->m_nStageState = 9;
    controller->SetCricleTips(green);
    EXPECT_EQ(controller->getGuideSeq(), BattleRecord::kGuideGreenTip);
}

TEST_F(CircleTip, AnObjectThatLeavesMidTipIsNotTouchedAndTheMaskClosesWhereItIs) {
    controller->SetCricleTips(green);
    steps(100);
    ASSERT_TRUE(mask->isShown());
    // Saved before the object goes. The closing has to reuse this centre because the actor can no
    // longer supply one.
    const engine::Vec2 hole = mask->getPlayParam()->center;
    vm.actors.erase(21);
    // Completes the 190 steps: the dialogue still comes although its object is gone.
    steps(90);
    EXPECT_EQ(model->m_nGuideTip, BattleRecord::kGuideGreenTip);
    controller->JackarooCallback(BattleRecord::kGuideGreenTip);
    EXPECT_EQ(model->m_nMaskState, 0);
    EXPECT_TRUE(mask->getPlayParam()->closeAtEnd);
    EXPECT_EQ(mask->getPlayParam()->center, hole);
    steps(70);
    EXPECT_EQ(controller->getGuideSeq(), -1);
}

// ---- the hub's tips ----

TEST_F(Camera, TheTipCallbacksResumeAdjustAndMoveOn) {
    city->PauseGame(true, 1);
    controller->JackarooCallback(6);
    EXPECT_EQ(model->m_iUIAdjust, 102);
    EXPECT_GT(city->getResumeCountdown(), 0.f);

    // Tip 8 moves the adjustment from 102 to 103 and sets the chapter only on stage 1. Stage 2 is
    // tried first, while the value is still 102.
    model->m_iStageId = 2;
    controller->JackarooCallback(8);
    EXPECT_EQ(model->m_iUIAdjust, 102);
    model->m_iStageId = 1;
    controller->JackarooCallback(8);
    EXPECT_EQ(model->m_iUIAdjust, 103);
    EXPECT_EQ(model->m_iChapter, 1);

    // Tip 54 advances the end score only from step 13 to 14. A later step such as 15 is not pulled
    // back.
    model->m_nEndScoreStep = 15;
    controller->JackarooCallback(54);
    EXPECT_EQ(model->m_nEndScoreStep, 15);
    model->m_nEndScoreStep = 13;
    controller->JackarooCallback(54);
    EXPECT_EQ(model->m_nEndScoreStep, 14);

    controller->JackarooCallback(7);  // no circle tip ever ran: nothing
    EXPECT_EQ(controller->getGuideSeq(), -1);
}

// ---- the scripted sequences ----

TEST_F(Camera, TheAirCraftRunsUntilItStopsAndThenEndsTheTip) {
    TestActor* waiting = placed(30);
    waiting->deliver = false;
    TestActor* craft = placed(31);
    craft->deliver = false;
    model->m_iAirCraft = 31;
    EXPECT_FALSE(controller->StartAirCraft());  // its state word's third field is 0
    // Registers the actor that waits for tip 51. When the sequence ends, that actor gets interrupt
    // 11 carrying the tip's number.
    city->JackarooTipProcess(waiting, 51);
    craft->m_aoState = 0x10;
    ASSERT_TRUE(controller->StartAirCraft());
    EXPECT_EQ(controller->getGuideSeq(), BattleRecord::kGuideAirCraft);
    craft->m_iAction = 5;
    // While the craft is moving the sequence stays at step 1, however long that takes. It has no
    // fixed length and ends on the first step after the craft's action state becomes 3.
    steps(80);
    EXPECT_EQ(controller->getGuideSeq(), BattleRecord::kGuideAirCraft);
    EXPECT_EQ(controller->getGuideStep(), 1);
    craft->m_chCDoAction = 3;
    steps(1);
    EXPECT_EQ(controller->getGuideSeq(), -1);
    EXPECT_EQ(waiting->interrupts, (std::vector<Interrupt>{{11, 1, 51, 0}}));
    expectNoGuideObjectLeft();
    // A second start while nothing runs but the object is missing only ends the pending tip.
    model->m_iAirCraft = 99;
    city->JackarooTipProcess(waiting, 51);
    // The start fails, yet the waiting actor still gets its second interrupt, so it is not left
    // waiting for a sequence that never runs.
    EXPECT_FALSE(controller->StartAirCraft());
    EXPECT_EQ(waiting->interrupts.size(), 2u);
}

TEST_F(Camera, TheAngelDetectionFollowsTheSelectedObjectThenStopsAndCancels) {
    TestActor* waiting = placed(40);
    waiting->deliver = false;
    TestActor* selected = placed(41);
    circle->m_selected = selected;
    city->JackarooTipProcess(waiting, 55);
    ASSERT_TRUE(controller->StartAngelDetect());
    EXPECT_EQ(tracer->getStartTraceParam().target, selected->getArma());
    EXPECT_FALSE(controller->StartAngelDetect());  // one sequence at a time: the tip ends
    EXPECT_EQ(waiting->interrupts.size(), 1u);
    // The refused start used up the pending tip but left the first sequence running, so the actor
    // is registered again to receive that sequence's end.
    city->JackarooTipProcess(waiting, 55);
    steps(180);
    EXPECT_FALSE(tracer->getIsTracing());
    // The count is taken after the trace has stopped, so that only the cancel at step 210 is
    // measured: 180 steps of tracing and 30 more.
    const int cancelsBefore = cancels;
    steps(29);
    EXPECT_EQ(controller->getGuideSeq(), BattleRecord::kGuideAngelDetect);
    steps(1);
    EXPECT_EQ(controller->getGuideSeq(), -1);
    EXPECT_EQ(cancels, cancelsBefore + 1);
    EXPECT_EQ(waiting->interrupts.size(), 2u);
    expectNoGuideObjectLeft();
}

// In steps from the start, the soul is invisible until 40, is removed at 400 and the tip ends at
// 500. Each change is checked one step before and on the step itself.
TEST_F(Camera, TheSacrificeRisesTheSoulTalksRemovesItAndEndsTheTip) {
    TestActor* soul = placed(90000600);
    soul->deliver = false;
    soul->m_iStrategicChoice = 12;
    scene = keep(new ScenePlayStage());  // bare: the close-up steps find none of its views
    scene->release();
    // Hands the controller the scene created just above, which was null when SetUp wired it.
    wire(*controller);
    EXPECT_FALSE(controller->StartSacrificeProcess());  // no actor waits for a tip
    city->JackarooTipProcess(soul, 52);
    souls.onSoulCreate(soul);
    ASSERT_TRUE(controller->StartSacrificeProcess());
    EXPECT_EQ(soul->getArma()->getOpacity(), 0);
    steps(39);
    EXPECT_EQ(controller->getGuideStep(), 0);
    steps(1);
    EXPECT_EQ(soul->getArma()->getOpacity(), 255);
    EXPECT_EQ(controller->getGuideStep(), 1);
    steps(359);
    EXPECT_EQ(controller->getGuideStep(), 3);
    EXPECT_EQ(souls.souls().size(), 1u);
    steps(1);
    EXPECT_TRUE(souls.souls().empty());
    steps(99);
    EXPECT_EQ(controller->getGuideSeq(), BattleRecord::kGuideSacrifice);
    EXPECT_TRUE(soul->interrupts.empty());
    steps(1);
    EXPECT_EQ(controller->getGuideSeq(), -1);
    EXPECT_EQ(soul->interrupts, (std::vector<Interrupt>{{11, 1, 52, 0}}));
    expectNoGuideObjectLeft();
}

TEST_F(Camera, TheGuideSequencesKeepRunningWhileTheStageIsPaused) {
    TestActor* waiting = placed(40);
    waiting->deliver = false;
    city->JackarooTipProcess(waiting, 55);
    city->PauseGame(true, 1);
    ASSERT_TRUE(controller->StartAngelDetect());
    EXPECT_EQ(tracer->getStartTraceParam().target, waiting->getArma());  // nothing selected
    // The steps go through the city here, since its pause is what could hold them back. The
    // sequence takes 210 steps, so 215 updates leave a margin of five.
    for (int i = 0; i < 215; ++i) city->UpdateStep(1.f / 60.f);
    EXPECT_EQ(controller->getGuideSeq(), -1);
    EXPECT_EQ(waiting->interrupts.size(), 1u);
}

}  // namespace
