// The play scene on the shared fixture stage: its own set-up and release, the step by stage
// speed, the stage life, tap picking and taps through the touch handlers, zoom and wind, events,
// the building helpers and the editor switch.
#include <algorithm>
#include <cstdlib>

#include "Editor/MapBaseEditorView.h"
#include "Editor/UtilEditor.h"
#include "Frame/AppDelegate.h"
#include "GameLogic/AngelMgr.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Effect/TexturesSetting.h"
#include "GameRender/Effect/UiEffectNoise1.h"
#include "GameRender/Map/AttachComponent.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjSprite.h"
#include "GameRender/Map/MapStyleView.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "Platform/Android/JniBridge.h"
#include "Record/GameStageStatisMgr.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/InputMoveCtrl.h"
#include "Stage/RedCircle.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CCZanTaskManager.h"
#include "UI/NodesPropertyLoader.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiLightGrid.h"
#include "UI/UiTipLabel.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/ActionManager.h"
#include "engine/EventDispatcher.h"
#include "engine/Image.h"
#include "engine/Scheduler.h"
#include "engine/SpriteFrameCacheMerge.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widgets.h"
#include "tests/support/FixtureStage.h"
#include "tests/support/IdleScene.h"

namespace fixture_stage {
namespace {

// A plain picture for the fixture's buildings (the fixture carries none).
void writePicture(const std::filesystem::path& path, int w, int h) {
    std::filesystem::create_directories(path.parent_path());
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4, 200);
    engine::Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), w, h));
    ASSERT_TRUE(image.saveToFile(path.string()));
}

class Scene : public FixtureStageTest {
protected:
    void SetUp() override {
        FixtureStageTest::SetUp();
        // The end of a play may report to the Java side.
        android::JavaSide::get().reset();
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        // The scene makes its own hub.
        delete city;
        city = nullptr;
        // The HUD's layout and armatures come from the sample game.
        for (const char* sub : {"game_field/ui/GameMenu", "game_field/arma/effect", "game_field/arma/ui"}) {
            std::filesystem::create_directories(root / "pkg" / sub);
            std::filesystem::copy(
                test_support::sourceDir() / "data" / sub, root / "pkg" / sub,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        }
        for (const char* name : {"fixture_house", "fixture_fence"})
            writePicture(root / "pkg" / "game_field/img/map/map_1" / (std::string(name) + ".png"), 32, 16);
        writePicture(root / "pkg" / ScenePlayStage::kKillMarkImage, 8, 8);
        statis = std::make_unique<GameStageStatisMgr>();
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        listenersBefore = engine::Director::getInstance()->getEventDispatcher()->listenerCount();
    }
    void TearDown() override {
        if (play) {
            play->Release();
            // What the task manager's removal does: the actions of the scene's nodes stop.
            play->cleanup();
            play->release();
            play = nullptr;
        }
        // The overlays made by create() wait in the pool until it is drained.
        engine::AutoreleasePool::getInstance()->clear();
        ScenePlayStage::setEditorViewFactory(nullptr);
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        engine::SpriteFrameCacheMerge::destroyInstance();
        // The settings panel starts the sound engine and its mixer thread.
        delete SoundEnvelope::m_sSingleton;
        statis.reset();
        FixtureStageTest::TearDown();
        JNI_OnUnload(GetJavaVM(), nullptr);
    }
    // The scene's own set-up (what the task manager runs when it adds "ScenePlayStage").
    void start() {
        play = new ScenePlayStage();
        play->SetNameIdentity("ScenePlayStage", nullptr);
        ASSERT_TRUE(play->init());
        ASSERT_NE(CityMgr::m_sSingleton, nullptr);
        ASSERT_TRUE(CityMgr::m_sSingleton->isStarted());
    }
    CityMgr* hub() const { return CityMgr::m_sSingleton; }
    VillagerBase* object(int id) const { return hub()->findItemByID(id); }
    // A finger at a world point.
    static engine::Touch* finger(int id, engine::Vec2 at) {
        engine::Touch* t = engine::Touch::create(id, at);
        return t;
    }
    engine::Vec2 worldOf(int id) const {
        MapObjArmature* n = object(id)->getArma();
        return n->getParent()->convertToWorldSpace(n->getTouchZone().getCenter(n));
    }

    ScenePlayStage* play = nullptr;
    std::unique_ptr<GameStageStatisMgr> statis;
    size_t listenersBefore = 0;
};

TEST_F(Scene, SetsUpTheStageAndReleasesEverything) {
    start();
    EXPECT_EQ(hub()->getScene(), play);
    EXPECT_EQ(play->GetMap45SpaceView(), hub()->getMapView());
    ASSERT_NE(play->getMapCamera(), nullptr);
    EXPECT_EQ(play->getMapCamera()->getGearScaleInit(), 1.f);
    EXPECT_NE(play->getGameMenu(), nullptr);
    EXPECT_NE(play->getCameraTracer(), nullptr);
    EXPECT_NE(play->getRedCircle(), nullptr);
    EXPECT_EQ(play->getVillagerMgr(), hub()->getVillagerMgr());
    EXPECT_EQ(play->getListeners().size(), 5u);
    EXPECT_NE(play->getFlingParam(), nullptr);
    EXPECT_NE(EffectPlayMgr::m_sSingleton, nullptr);
    // Every actor on the map has a node the scene made, tagged and linked back.
    for (int id : {kWalker, kTrap}) {
        MapObjArmature* node = object(id)->getArma();
        ASSERT_NE(node, nullptr) << id;
        EXPECT_EQ(node->getTag(), id);
        auto* user = dynamic_cast<MapObjUserObject*>(node->getUserObject());
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->villager, object(id));
        EXPECT_EQ(Map45SpaceView::getLayerIndex(node), Map45SpaceView::kLayer_MapObj);
    }
    // The two buildings, from their own pictures (no merged sheet in the fixture).
    EXPECT_EQ(play->getMapStyleView()->getBuildingCount(), 2u);
    EXPECT_GT(play->getPlayStartTime(), 0);
    // Overlay placement: the skip layout above the HUD and below every full panel.
    UiAdjRoot* root = play->getAdjRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(play->getHudLayout(5)->getLocalZOrder(), 5001);
    EXPECT_EQ(play->getGameMenu()->getLocalZOrder(), 1002);
    EXPECT_EQ(play->getHudLayout(3)->getLocalZOrder(), 2001);
    EXPECT_EQ(play->getNodesVisible()->size(), 7u) << "task, heart, notice, paper, broken, eye and the end scene";
    EXPECT_FALSE(play->getDebugLabel()->isVisible());
    // The login manager's status line, while the stage plays, is the HUD's.
    ScenePlayStage::setRightBottomTipText("signed in", true);
    auto* line = dynamic_cast<engine::ui::Text*>(
        engine::ui::Helper::seekWidgetByName(dynamic_cast<engine::ui::Widget*>(play->getHudLayout(4)), "lb_notice"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getString(), "signed in");
    EXPECT_EQ(line->getTextColor(), engine::Color4B(255, 0, 0, 255));

    play->setStageSpeed(3);
    play->Release();
    EXPECT_EQ(CityMgr::m_sSingleton, nullptr);
    EXPECT_EQ(EffectPlayMgr::m_sSingleton, nullptr);
    EXPECT_EQ(play->getListeners().size(), 5u) << "a custom event still reaches the released scene";
    play->cleanup();  // as the task manager's removal does: the HUD's actions stop
    play->release();
    play = nullptr;
    EXPECT_EQ(engine::Director::getInstance()->getScheduler()->getTimeScale(), 1.f);
    engine::EventDispatcher* d = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name :
         {ScenePlayStage::kEventEffectAction, ScenePlayStage::kEventGmCommand, ScenePlayStage::kEventInputTextStart,
          ScenePlayStage::kEventInputTextEnd, ScenePlayStage::kEventCameraTraceStop})
        EXPECT_FALSE(d->hasEventListener(name)) << name;
}

TEST_F(Scene, ObjectNodesByKindAndTheKillMark) {
    start();
    // An angel's node goes to the angel layer and turns with its moves.
    VillagerBase* angel = hub()->getAngelMgr()->FindVillByID(kAngel);
    ASSERT_NE(angel, nullptr);
    MapObjArmature* node = angel->getArma() ? angel->getArma() : play->createMapObjArmature(angel);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Map45SpaceView::getLayerIndex(node), Map45SpaceView::kLayer_Angel);
    EXPECT_TRUE(node->getIdEnableUpdateAngle2D());
    EXPECT_EQ(angel->getArma(), node);
    // The kill mark hangs on the target's attach component.
    MapObjArmature* walker = object(kWalker)->getArma();
    play->showMapObjUpStar(walker);
    ASSERT_NE(walker->getAttachComponent(), nullptr);
    const AttachData* mark = walker->getAttachComponent()->find(kAttach_StarMark);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->offset, engine::Vec2(0.f, 32.f));
}

TEST_F(Scene, StepRunsTheStageSpeedSubSteps) {
    start();
    struct Case {
        int16_t speed;
        float dt;
        float step;     // the hub's step units per sub-step; -1: the stage did not run
        size_t queued;  // souls still waiting after the step: a soul is released every half second
    };
    const Case cases[] = {{1, 1.f / 60.f, 1.f, 0}, {3, 0.5f, 10.f, 0}, {0, 1.f, -1.f, 1}};
    DeadSoulMgr* souls = play->getDeadSoulMgr();
    ASSERT_NE(souls, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        play->setStageSpeed(c.speed);
        EXPECT_EQ(engine::Director::getInstance()->getScheduler()->getTimeScale(), float(c.speed));
        hub()->setStepTime(-1.f);
        souls->push_soul(object(kWalker), false);
        play->update(c.dt);
        EXPECT_FLOAT_EQ(hub()->getStepTime(), c.step);
        EXPECT_EQ(souls->blastQueue().size(), c.queued);
    }
}

TEST_F(Scene, ATakenSoulFliesOutToTheSideItsDrawGives) {
    start();
    DeadSoulMgr* souls = play->getDeadSoulMgr();
    EffectPlayMgr* effects = EffectPlayMgr::m_sSingleton;
    ASSERT_TRUE(souls && effects);
    struct Case {
        unsigned seed;
        float side;  // +1: the flight bends first to the left of its way to the icon
    };
    // The C library's first draws after these seeds, as shares of 2^31 times 1000: 561.37 (an odd
    // whole part) and 840.19 (even).
    const Case cases[] = {{3, 1.f}, {1, -1.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const int32_t flight = effects->getNextIncId() + 1;  // after the blast where the soul stands
        std::srand(c.seed);
        souls->push_soul(object(kWalker), true);
        EffectDataP* effect = effects->find(flight);
        ASSERT_TRUE(effect && effect->node);
        ASSERT_EQ(effect->def().id, DeadSoulMgr::kFlightEffect);
        const engine::Vec2 from = effect->node->getPosition();
        engine::Vec2 icon;
        souls->getParam().soulIconPosW(icon);
        engine::ActionManager* actions = effect->node->getActionManager();
        actions->resumeTarget(effect->node);  // the play scene is not the running scene here
        actions->update(0.f);                 // the flight's first step starts it
        actions->update(0.1f);
        const float bend = (icon - from).cross(effect->node->getPosition() - from);
        EXPECT_EQ(bend > 0.f ? 1.f : -1.f, c.side) << bend;
    }
}

// The developer's particle test: the blast under the point, then a flight that carries no soul from
// the point itself towards the soul icon.
TEST_F(Scene, TheDeveloperParticleTestBlastsAndFliesFromThePoint) {
    start();
    EffectPlayMgr* effects = EffectPlayMgr::m_sSingleton;
    ASSERT_TRUE(play->getDeadSoulMgr() && effects);
    const int32_t blast = effects->getNextIncId(), flight = blast + 1;
    const engine::Vec2 point(300.f, 200.f);
    play->test_particle_free_2(point);
    EffectDataP* first = effects->find(blast);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->def().id, 10011);
    EffectDataP* second = effects->find(flight);
    ASSERT_TRUE(second && second->node);
    EXPECT_EQ(second->def().id, DeadSoulMgr::kFlightEffect);
    const engine::Vec2 from = second->node->getPosition();
    EXPECT_NEAR(from.x, point.x, 0.5f);
    EXPECT_NEAR(from.y, point.y, 0.5f);
}

TEST_F(Scene, StageLifeEndsThePlay) {
    start();
    struct Case {
        int life;
        bool paused;
        bool replayAfter;
        uint32_t seconds;  // played since the start: the statistics' play time
    };
    const Case cases[] = {{2, false, true, 75}, {3, false, false, 0}, {4, true, false, 3600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        play->onStageLifeChange(ScenePlayStage::kLife_Started);
        advance(c.seconds * 1000);
        hub()->PauseGame(false, 1);
        record->setReplay(true);
        play->onStageLifeChange(c.life);
        EXPECT_EQ(hub()->getPauseState(), c.paused);
        EXPECT_EQ(record->getReplay(), c.replayAfter);
        EXPECT_EQ(statis->getData(GameStageStatisMgr::eDataCurrent)->getPlayDuration(), int(c.seconds));
    }
}

TEST_F(Scene, TheHudTakesAFailedStageToItsEndScene) {
    start();
    hub()->PauseGame(false, 1);
    model->m_nStageState = 11;
    model->m_nEndScoreStep = 14;
    play->getGameMenu()->update(0.f);
    EXPECT_TRUE(hub()->getPauseState()) << "the failed end scene pauses the stage";
    // It is started once: resumed, the stage stays resumed on the next frames.
    hub()->PauseGame(false, 1);
    play->getGameMenu()->update(0.f);
    EXPECT_FALSE(hub()->getPauseState());
}

TEST_F(Scene, TapPicksByPriorityAndTheGuideAim) {
    start();
    MapObjArmature* walker = object(kWalker)->getArma();
    MapObjArmature* trap = object(kTrap)->getArma();
    // Both under the finger; the trap a little further.
    trap->setLocRf3(walker->getLocRf3());
    const engine::Vec2 p = worldOf(kWalker) + engine::Vec2(3.f, 0.f);
    struct Case {
        const char* name;
        int walkerField1;  // 1: waits for a tap
        bool trapSelected;
        int aim;
        MapObjArmature* expected;
    };
    const Case cases[] = {
        {"the waiting one wins", 1, false, -1, walker},
        {"the selected one wins over everything", 1, true, -1, trap},
        {"a guide aim admits only its object", 0, false, kTrap, trap},
        {"an aim on no candidate picks nothing", 0, false, 9999, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VillagerBase* w = object(kWalker);
        w->m_aoState = (w->m_aoState & ~(3u << 2)) | (uint32_t(c.walkerField1) << 2);
        trap->setIsRedCircleState(c.trapSelected);
        std::vector<engine::Node*> nodes = {trap, walker};
        EXPECT_EQ(play->findNodeByPriority(nodes, p, c.aim), c.expected);
    }
    trap->setIsRedCircleState(false);
}

TEST_F(Scene, DeveloperFindByRuleAndDamageZones) {
    start();
    hub()->PauseGame(false, 1);
    for (int i = 0; i < 5; ++i) play->update(1.f / 60.f);
    // The rule passes nodes of custom tag 0 whatever their engine tag.
    VillagerBase* trap = object(kTrap);
    MapObjArmature* node = trap->getArma();
    ASSERT_NE(trap->field(1), 0);
    const engine::Vec2 at = worldOf(kTrap);
    node->setCustomTag(5);
    EXPECT_EQ(play->test_find_mapobj(at), nullptr);
    node->setCustomTag(MapObjArmature::kCustomTag);
    node->setTag(-3);
    EXPECT_EQ(play->test_find_mapobj(at), node);
    node->setTag(kTrap);

    // Other modes light a 5 by 5 square around the object, or a grid mover's collision box.
    VillagerBase* walker = object(kWalker);
    MapObjArmature* w = walker->getArma();
    MoveCollideComponent* collide = w->getMoveCollideComponent();
    ASSERT_NE(collide, nullptr);
    collide->setLoc(Loc(10, 12));
    collide->setBoxSize(3, 3);
    Map45SpaceView* view = play->GetMap45SpaceView();
    const UiLightGrid::Shape* shape = play->getLightGrid()->getShape();
    struct Case {
        int field5;
        Loc from, to;
    };
    const Loc cell = w->getLoc();
    const Case cases[] = {
        {0, Loc(cell.x - 4, cell.y - 4), Loc(cell.x + 1, cell.y + 1)},
        {1, Loc(9, 11), Loc(12, 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field5);
        walker->m_aoState = (walker->m_aoState & ~(3u << 10)) | (uint32_t(c.field5) << 10);
        play->test_showDamageZone(walker, 2);
        EXPECT_EQ(shape->points[0], view->convert_Loc_to_PosL(c.from));
        EXPECT_EQ(shape->points[2], view->convert_Loc_to_PosL(c.to));
    }
}

TEST_F(Scene, TouchesTapWithinTwentyFourPixelsAndFreeALiftWhileDisabled) {
    start();
    MutualObjMgr* mutual = hub()->getMutualObjMgr();
    hub()->PauseGame(false, 1);
    for (int i = 0; i < 5; ++i) play->update(1.f / 60.f);
    ASSERT_EQ(mutual->getClickable().count(kTrap), 1u);
    const engine::Vec2 at = worldOf(kTrap);
    struct Case {
        const char* name;
        float moved;
        bool lockedLift;  // the finger is lifted while a guide talk locks the screen
        bool tapped;
    };
    const Case cases[] = {
        {"a finger that moved 24 pixels taps", 24.f, false, true},
        {"a finger that moved 30 pixels pans", 30.f, false, false},
        {"a lift while locked is no tap, and leaves no finger behind", 0.f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub()->PauseGame(false, 1);
        if (mutual->getRedCircle()) mutual->getRedCircle()->cancelSelect();
        engine::Touch* t = finger(1, at);
        play->onTouchesBegan({t}, nullptr);
        t->setTouchInfo(1, at + engine::Vec2(c.moved, 0.f));
        play->onTouchesMoved({t}, nullptr);
        if (c.lockedLift) play->onGuidTalkEventCallback(nullptr, 1);
        play->onTouchesEnded({t}, nullptr);
        play->onGuidTalkEventCallback(nullptr, 2);
        EXPECT_EQ(play->getTouchesPool().getTouchCount(), 0);
        RedCircle* circle = play->getRedCircle();
        EXPECT_EQ(circle->m_selected == object(kTrap), c.tapped);
    }
    // After the locked lift a fresh one-finger tap is a tap, not a pinch.
    engine::Touch* t = finger(2, at);
    play->onTouchesBegan({t}, nullptr);
    play->onTouchesEnded({t}, nullptr);
    EXPECT_EQ(play->getRedCircle()->m_selected, object(kTrap));
}

TEST_F(Scene, ZoomStepsMoveTheWindFactorOneWay) {
    start();
    MapCamera* camera = play->getMapCamera();
    struct Case {
        float initial, gear;
        int direction;
        float wind;
    };
    // From an initial gear 2: to 3 lowers the wind to 0.5; back to 2 leaves it (zoom out only
    // raises it while fewer gears lie below).
    camera->setGearScaleInit(2.f);
    const Case cases[] = {{2.f, 3.f, 1, 0.5f}, {2.f, 2.f, -1, 1.f}};
    for (const Case& c : cases) {
        camera->setScale(1.f / c.gear);
        play->onTouchZoomEnd(c.direction);
        EXPECT_FLOAT_EQ(play->getWindFactor(), c.wind) << c.gear;
    }
    EXPECT_TRUE(play->getGalleryTip()->getZoomedOut() == false);
}

TEST_F(Scene, CameraTraceMakesRoomAndFiltersByGear) {
    start();
    MapCameraTracer* tracer = play->getCameraTracer();
    GameGalleryTip* tips = play->getGalleryTip();
    engine::Director* d = engine::Director::getInstance();
    d->cullingUpdate.master = true;
    struct Case {
        const char* name;
        MapCameraTracer::eCameraTracerEventType event;
        bool paused;
        bool hintsPaused;
    };
    const Case cases[] = {
        {"a trace starts: the hints pause, no close-up without its flag", MapCameraTracer::kEvent_TraceStart, false,
         true},
        {"it ends while the game is paused: the hints stay paused", MapCameraTracer::kEvent_Stopped, true, true},
        {"it ends in play: the hints go on", MapCameraTracer::kEvent_Stopped, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub()->PauseGame(c.paused, 1);
        play->onCameraTracerEventCallback(tracer, c.event);
        EXPECT_EQ(tips->isEffectPaused(), c.hintsPaused);
        EXPECT_FALSE(play->getNoise()->isVisible());
    }
    // The frame-skip rule and the filtering follow the gear at the end of a trace.
    struct Gear {
        float gear;
        bool cull;
        int level;
        bool smooth;
    };
    const Gear gears[] = {{0.5f, false, 1, true}, {2.f, true, 2, false}};
    for (const Gear& g : gears) {
        SCOPED_TRACE(g.gear);
        play->getMapCamera()->setScale(1.f / g.gear);
        play->onCameraTracerEventCallback(tracer, MapCameraTracer::kEvent_Stopped);
        EXPECT_EQ(d->cullingUpdate.cullDraw, g.cull);
        EXPECT_EQ(d->cullingUpdate.skipUpdateWhenNotDrawn, g.cull);
        EXPECT_EQ(d->frameSkip.level, g.level);
        EXPECT_EQ(play->getTexturesSetting()->getIsEnableAntialias(), g.smooth);
    }
}

TEST_F(Scene, EventsAndKeys) {
    start();
    engine::EventDispatcher* d = engine::Director::getInstance()->getEventDispatcher();
    d->dispatchCustomEvent(ScenePlayStage::kEventCameraTraceStop);
    EXPECT_FLOAT_EQ(play->getInputMoveCtrl()->getDisableTime(), 1.5f);
    EXPECT_FALSE(play->checkIsDisableTouch(false)) << "with a camera tracer, only the tracer holds the touches";
    d->dispatchCustomEvent(ScenePlayStage::kEventInputTextStart);
    d->dispatchCustomEvent(ScenePlayStage::kEventInputTextStart);
    d->dispatchCustomEvent(ScenePlayStage::kEventInputTextEnd);
    EXPECT_TRUE(play->getIsInputTextClosed());
    ScenePlayStage::GmCommand speed{5, 3};
    d->dispatchCustomEvent(ScenePlayStage::kEventGmCommand, &speed);
    EXPECT_EQ(play->getStageSpeed(), 3);
    ScenePlayStage::GmCommand log{17, 0};
    d->dispatchCustomEvent(ScenePlayStage::kEventGmCommand, &log);
    EXPECT_TRUE(play->getIsTouchLogEnable());
}

TEST_F(Scene, RefusedStageDropsItsSnapshotAndGoesBack) {
    model->m_iMapId = 77;  // no map-info row: the hub refuses the stage
    // A snapshot of this stage waits; one of another stage would stay.
    struct Case {
        int snapshotStage;
        int after;
    };
    const Case cases[] = {{kStageId, 0}, {kStageId + 1, kStageId + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snapshotStage);
        uint64_t& flags = record->getSysSave()->sysFlags;
        flags = sys_flags::withField(flags, sys_flags::kSnapshotStageShift, 4, uint64_t(c.snapshotStage));
        engine::clearMessageBoxes();
        if (play) {
            play->Release();
            play->cleanup();
            play->release();
        }
        play = new ScenePlayStage();
        ASSERT_TRUE(play->init());
        EXPECT_FALSE(engine::messageBoxes().empty());
        EXPECT_EQ(play->GetMap45SpaceView(), nullptr) << "nothing is set up after the refusal";
        EXPECT_EQ(record->instantSnapStage(), c.after);
    }
}

// The task manager runs the scene by name, frame by frame, until the stage ends.
TEST_F(Scene, RunsAsATaskFromSetUpToTheEnd) {
    CCZanTaskManager* manager = CCZanTaskManager::getInstance();
    RegisterStartupTasks(manager);
    test_support::InstallIdleScene(manager, "StageSelect");  // the way back; the screen is not played here
    engine::Director* d = engine::Director::getInstance();
    d->runWithScene(manager);
    auto frames = [d](int n) {
        for (int i = 0; i < n; ++i) {
            advance(16);
            d->mainLoop(1.f / 60.f);
        }
    };
    frames(1);
    manager->Add(ScenePlayStage::kTaskName, nullptr, 0, nullptr, 0);
    frames(3);
    auto* scene = dynamic_cast<ScenePlayStage*>(manager->GetUniqueTaskByName(ScenePlayStage::kTaskName));
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(hub(), nullptr);
    EXPECT_EQ(hub()->getScene(), scene);
    hub()->PauseGame(false, 1);
    const uint32_t before = CityMgr::getGameTick();
    frames(30);
    EXPECT_GT(CityMgr::getGameTick(), before) << "the stage steps every frame";
    // Zoom steps by gear: in from 1 to 2 (a second step in the same frame is ignored), which
    // lowers the wind; out to 1, with no visited gear below it, raises it again; the half gear
    // is the last step out.
    MapCamera* camera = scene->getMapCamera();
    const engine::Vec2 centre(640.f, 360.f);
    struct Step {
        float dy;
        int steps;
        float gear;
        float wind;
    };
    const Step zooms[] = {{-1.f, 2, 2.f, 0.5f}, {1.f, 1, 1.f, 1.f}, {1.f, 1, 0.5f, 1.f}, {1.f, 1, 0.5f, 1.f}};
    for (const Step& z : zooms) {
        SCOPED_TRACE(z.gear);
        for (int i = 0; i < z.steps; ++i) scene->zoom_scroll_10(centre, engine::Vec2(0.f, z.dy));
        frames(20);
        EXPECT_FALSE(scene->getIsZoomStepRunning());
        EXPECT_FLOAT_EQ(camera->getGearScale(), z.gear);
        EXPECT_FLOAT_EQ(scene->getWindFactor(), z.wind);
    }
    // The stage is cleared and its end is due: the HUD opens the result screen, which reports the
    // won life; the play pauses and ends.
    record->setReplay(true);
    model->m_nStageState = 10;
    model->m_nEndScoreStep = 16;
    frames(2);
    EXPECT_TRUE(hub()->getPauseState());
    EXPECT_FALSE(record->getReplay());
    // The result screen's button back to the selection: a fade, the selection, the scene gone.
    engine::RefPtr<engine::ui::Widget> hold(engine::ui::Widget::create());
    engine::ui::Widget* button = hold.get();
    button->setTag(20033);
    scene->onClickUiW(button, ScenePlayStage::TouchType::ENDED);
    button->setTag(20627);
    scene->onClickUiW(button, ScenePlayStage::TouchType::BEGAN);
    frames(60);
    EXPECT_NE(manager->GetUniqueTaskByName(ScenePlayStage::kTaskName), nullptr)
        << "other tags and touch types: nothing";
    scene->onClickUiW(button, ScenePlayStage::TouchType::ENDED);
    frames(60);
    EXPECT_NE(manager->GetUniqueTaskByName("StageSelect"), nullptr);
    EXPECT_EQ(manager->GetUniqueTaskByName(ScenePlayStage::kTaskName), nullptr);
    EXPECT_EQ(CityMgr::m_sSingleton, nullptr) << "the scene's release deleted the hub";
    engine::Director::destroyInstance();
}

TEST(ScenePlayStageHelpers, SoundPan) {
    struct Case {
        float x, pan;
    };
    const Case cases[] = {{640.f, 0.f}, {1280.f, 1.f}, {2000.f, 1.f}, {320.f, -0.25f}, {-100.f, -1.f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ScenePlayStage::soundPanOf(c.x, 640.f, 640.f), c.pan) << c.x;
    EXPECT_EQ(ScenePlayStage::soundPanOf(5.f, 0.f, 0.f), 0.f) << "no screen: the centre";
}

TEST(ScenePlayStageHelpers, BuildingScaleFlagsAndWave) {
    struct Scale {
        const char* name;
        float scale;
    };
    const Scale scales[] = {{"wall[4]", 0.25f}, {"wall[0.5]", 2.f}, {"wall]", 1.f},     {"wall", 1.f},
                            {"wall[0]", 1.f},   {"wall[-2]", 1.f},  {"a[2]b[4]", 0.25f}};
    for (const Scale& s : scales) EXPECT_FLOAT_EQ(ScenePlayStage::buildingScaleOfName(s.name), s.scale) << s.name;
    EXPECT_EQ(ScenePlayStage::buildingZOrderOffset(5, 2 | 4), 5 - 10000000);
    EXPECT_EQ(ScenePlayStage::buildingZOrderOffset(5, 4), 5 + 10000000);
    EXPECT_EQ(ScenePlayStage::buildingZOrderOffset(5, 16), 5);
    struct Wave {
        const char* args;
        bool plays;
        float delay;
        engine::Vec2 offset;
    };
    const Wave waves[] = {{"a:0 d:1.5 o:[10,5]", true, 1.5f, {10.f, 5.f}},
                          {"a:1 d:1.5", false, 0.f, {}},
                          {"d:1.5 a:0", true, 1.5f, {}},
                          {"d:1.5", false, 0.f, {}}};
    for (const Wave& w : waves) {
        float delay = -1.f;
        engine::Vec2 offset(-1.f, -1.f);
        EXPECT_EQ(ScenePlayStage::buildingWaveOfArgs(w.args, delay, offset), w.plays) << w.args;
        if (!w.plays) continue;
        EXPECT_FLOAT_EQ(delay, w.delay) << w.args;
        EXPECT_EQ(offset, w.offset) << w.args;
    }
}

TEST(ScenePlayStageHelpers, FreeZoomSnapsAndStepZoomKeepsAZoomOfZero) {
    EXPECT_FLOAT_EQ(ScenePlayStage::calcFreeZoom(0.95f, -1.f, true), 1.f);
    EXPECT_FLOAT_EQ(ScenePlayStage::calcFreeZoom(2.9f, -1.f, true), 3.f) << "capped with the editor off";
    EXPECT_NEAR(ScenePlayStage::calcFreeZoom(2.9f, -1.f, false), 3.19f, 1e-4f);
    EXPECT_FLOAT_EQ(ScenePlayStage::calcStepZoom2(1.5f, 1.f, true, 3.f), 1.5f) << "a step to 0 keeps the zoom";
    EXPECT_FLOAT_EQ(ScenePlayStage::calcStepZoom2(1.f, -1.f, true, 3.f), 2.f);
    EXPECT_FLOAT_EQ(ScenePlayStage::calcStepZoom2(0.5f, 1.f, true, 3.f), 0.45f);
}

// An editor view that only says it was made.
class TestEditorView : public MapBaseEditorView {
public:
    static TestEditorView* create() {
        auto* v = new TestEditorView();
        v->init();
        v->autorelease();
        return v;
    }
};

TEST_F(Scene, EditorModesOneAndSixtyFour) {
    int made = 0;
    ScenePlayStage::setEditorViewFactory([&made](int) {
        ++made;
        return TestEditorView::create();
    });
    struct Case {
        std::map<std::string, std::string> keys;
        int mode;
        bool view;
    };
    const Case cases[] = {{{{"mode", "1"}}, UtilEditor::kModeGame, false},
                          {{{"mode", "1"}, {"debug", "2"}}, UtilEditor::kModeDebug, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        UtilEditor::editorConfig = UtilEditor::EditorConfig();
        UtilEditor::applyEditorSwitch(&c.keys, kMapId);
        EXPECT_EQ(UtilEditor::getEditorMode(), c.mode);
        if (play) {
            play->Release();
            play->cleanup();
            play->release();
        }
        start();
        EXPECT_EQ(play->getEditorView() != nullptr, c.view);
        EXPECT_FALSE(UtilEditor::editorConfig.enabled) << "the stage runs as play";
        if (c.view) {
            EXPECT_EQ(play->GetMap45SpaceView()->getMapBaseEditorView(), play->getEditorView());
        }
        // A node made once the editor flag is off carries its id label in mode 64 all the same.
        MapObjArmature* node = play->createMapObjArmature(object(kWalker));
        ASSERT_NE(node, nullptr);
        int labels = 0;
        for (engine::Node* child : node->getChildren())
            if (auto* l = dynamic_cast<UiTipLabel*>(child))
                labels += l->getLabel()->getString() == std::to_string(kWalker) && l->getLocalZOrder() == 9999999;
        EXPECT_EQ(labels, c.mode == UtilEditor::kModeDebug ? 1 : 0);
    }
    EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace fixture_stage
