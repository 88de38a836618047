/*
 * Carries the play scene from set-up to release and answers the requests the stage's managers make
 * of it. Initialize hooks up input, builds a fresh stage hub and then the layers that depend on
 * it; a refusal on the way leads back to the stage selection. The services mostly note the call in
 * a trace and pass it on to whichever overlays exist, so nearly every pointer is tested first.
 * Leaving goes through the task manager: the next task is added, then this one terminates. Release
 * frees the hub and the owned helpers once, while the event listeners stay until the destructor.
 */
#include "Stage/ScenePlayStage.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Common/NewFileReadSLK.h"
#include "Common/PlatClock.h"
#include "Common/UtilUI.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/EditorRuntime.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Effect/TexturesSetting.h"
#include "GameRender/Map/ActionCoreMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapStyleView.h"
#include "Net/GameLoginMgr.h"
#include "Record/GameRecord.h"
#include "Record/GameStageStatisMgr.h"
#include "Scene/GameGalleryTip.h"
#include "Scene/GameMenu.h"
#include "Scene/GameScore.h"
#include "Scene/SceneFlow.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/InputMoveCtrl.h"
#include "Stage/RedCircle.h"
#include "Stage/VillagerTalkCtrl.h"
#include "Task/CCZanTaskManager.h"
#include "Task/ZanTask.h"
#include "UI/NodesPropertyLoader.h"
#include "UI/UiDialogTiny.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/Log.h"
#include "engine/Scheduler.h"
#include "engine/SpriteFrameCacheMerge.h"

namespace {
// Built on first use, so a factory can be installed during static initialisation, whatever order
// the source files are initialised in.
ScenePlayStage::EditorViewFactory& editorViewFactory() {
    static ScenePlayStage::EditorViewFactory factory;
    return factory;
}
}  // namespace

std::string ScenePlayStage::s_tipText;
bool ScenePlayStage::s_tipRed = false;

void ScenePlayStage::setEditorViewFactory(EditorViewFactory factory) { editorViewFactory() = std::move(factory); }
ScenePlayStage::EditorViewFactory ScenePlayStage::getEditorViewFactory() { return editorViewFactory(); }

// The text and colour are kept in statics even when no hub or HUD exists to show them, so the last
// line outlives the scene that received it.
void ScenePlayStage::setRightBottomTipText(const std::string& text, bool red) {
    s_tipText = text;
    s_tipRed = red;
    // The line is drawn by the HUD of the stage in play.
    if (CityMgr* city = CityMgr::m_sSingleton)
        if (GameMenu* hud = city->getGameMenu()) hud->setRightBottomTipText(text, red);
}

// ---- construction ----
ScenePlayStage::ScenePlayStage()
    : m_pNodesVisible(std::make_unique<NodesPropertyLoader>()),
      m_pTextures(std::make_unique<TexturesSetting>()),
      m_pInputMoveCtrl(std::make_unique<InputMoveCtrl>()) {
    // The callback captures this, so the controller must not outlive the scene; the destructor
    // resets it explicitly.
    m_pInputMoveCtrl->init();
    m_pInputMoveCtrl->setInputMoveCtrlEventCallback(
        [this](InputMoveCtrl* ctrl, InputMoveCtrl::eEventType e) { onInputMoveCtrlEventCallback(ctrl, int(e)); });
}

// Listeners go first because their lambdas hold this. The hub's scene pointer is cleared only if
// it still names this scene, since a later scene may already have its own hub. The input
// controller is dropped while the scene's other members still exist.
ScenePlayStage::~ScenePlayStage() {
    release_event();
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, nullptr);
    if (CityMgr* city = CityMgr::m_sSingleton; city && city->getScene() == this) city->setScene(nullptr);
    m_pInputMoveCtrl.reset();
}

// The result points into m_szText and holds until the next call overwrites it. With the 256-byte
// buffer vsnprintf is given 255, so it writes at most 254 characters and a terminator; longer text
// is cut.
const char* ScenePlayStage::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(m_szText, sizeof m_szText - 1, fmt, args);
    va_end(args);
    return m_szText;
}

bool ScenePlayStage::editorOn() const { return EditorRuntime::editorConfig.enabled; }
bool ScenePlayStage::getIsEdiorMode() const { return editorOn(); }
bool ScenePlayStage::editorKeepsFiltering() const {
    return EditorRuntime::editorConfig.enabled && EditorRuntime::editorConfig.pixel == 0;
}

// ---- task and engine hooks ----
bool ScenePlayStage::Initialize() {
    if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) {
        CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
        if (stage && stage->getBGMSelect()[0]) sound->PlayEnve(stage->getBGMSelect(), 0, 1536);
        sound->MemPreload(1);
    }
    listen();
    init_ed_1();
    // On false, init_core has already called refuseStage itself; a failed init_obj only reports
    // back, so the call is made here. Both paths return true, because the way out is the queued
    // stage selection and not a failed task.
    if (!init_core()) return true;
    init_map();
    init_ui();
    if (!init_obj()) {
        refuseStage();
        return true;
    }
    init_ed_2();
    init_obj_test();
    init_effect();
    init_post_process();
    init_input();
    // Comes last, when the map, nodes, effects and input of this scene have been set up.
    if (CityMgr* city = CityMgr::m_sSingleton) city->Deserialization_Delay();
    return true;
}

void ScenePlayStage::listen() {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    auto* touches = engine::EventListenerTouchAllAtOnce::create();
    touches->onTouchesBegan = [this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesBegan(t, e); };
    touches->onTouchesMoved = [this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesMoved(t, e); };
    touches->onTouchesEnded = [this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesEnded(t, e); };
    // A cancelled touch takes the same path as a lifted finger, so no touch is left counted as
    // down when the system takes it away.
    touches->onTouchesCancelled = [this](const std::vector<engine::Touch*>& t, engine::Event* e) {
        onTouchesEnded(t, e);
    };
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [this](engine::KeyCode k, engine::Event* e) { onKeyPressed(k, e); };
    keys->onKeyReleased = [this](engine::KeyCode k, engine::Event* e) { onKeyReleased(k, e); };
    auto* mouse = engine::EventListenerMouse::create();
    mouse->onMouseDown = [this](engine::EventMouse* e) { onMouseDown(e); };
    mouse->onMouseUp = [this](engine::EventMouse* e) { onMouseUp(e); };
    mouse->onMouseMove = [this](engine::EventMouse* e) { onMouseMove(e); };
    mouse->onMouseScroll = [this](engine::EventMouse* e) { onMouseScroll(e); };
    // The casts give the braced list one common element type. Each listener is tied to this node
    // in the dispatcher and also remembered, so that release_event can remove it by pointer.
    for (engine::EventListener* l :
         {static_cast<engine::EventListener*>(touches), static_cast<engine::EventListener*>(keys),
          static_cast<engine::EventListener*>(mouse)}) {
        dispatcher->addEventListenerWithSceneGraphPriority(l, this);
        m_inputListeners.push_back(l);
    }
    // All these names share one handler, which has to tell the events apart itself. The lambdas
    // capture this, so the listeners must be removed before the scene is gone.
    for (const char* name :
         {kEventEffectAction, kEventGmCommand, kEventInputTextStart, kEventInputTextEnd, kEventCameraTraceStop}) {
        engine::EventListenerCustom* l = dispatcher->addCustomEventListener(
            name, [this](engine::EventCustom* e) { onMsgEvent(e); });
        m_listeners.push_back(l);
    }
}

void ScenePlayStage::onEnter() {
    if (GameLoginMgr* login = GameLoginMgr::m_sSingleton) {
        // The target is a static function and needs no live scene. It is set on entering but
        // cleared only by the destructor, not by onExit.
        GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, &ScenePlayStage::setRightBottomTipText);
        login->SetTipsLog();
    }
    CCZanScene::onEnter();
}

void ScenePlayStage::onEnterTransitionDidFinish() {
    CCZanScene::onEnterTransitionDidFinish();
    if (m_pTextures) m_pTextures->setIsEnableAntialias(false);
}

void ScenePlayStage::onExit() {
    CCZanScene::onExit();
    // Release resets m_pTextures, so it may already be null when the scene exits.
    if (m_pTextures) m_pTextures->removeTextures_all();
}

void ScenePlayStage::FrameProcess(float dt) { update(dt); }

// ---- set-up ----
void ScenePlayStage::init_ed_1() {
    // Without the switch file (always in play) the configuration stays as it is: off.
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    // The map id comes from the stage info, or from the editor configuration if there is none.
    // When the switch is read as on, the editor's disable bit is set on the movement control.
    if (EditorRuntime::readEditorSwitch(stage ? stage->m_iMapId : EditorRuntime::editorConfig.mapId))
        m_pInputMoveCtrl->setIsDisableBit(InputMoveCtrl::kBit_Editor, true);
}

// Both managers are replaced, not reused, so nothing carries over from an earlier stage. The soul
// manager is made before GameStart runs. The new hub is not stored here; Release frees it through
// CityMgr::destoryInstance. A result of 0 from GameStart means refusal, and the started state is
// reported before that result is tested.
bool ScenePlayStage::init_core() {
    ActionCoreMgr::getInstance();
    ActionCoreMgr::destoryInstance();
    ActionCoreMgr::getInstance()->init();
    m_pDeadSoul = std::make_unique<DeadSoulMgr>();
    CityMgr::destoryInstance();
    CityMgr* city = new CityMgr();  // the hub's instance from now on
    const int started = city->GameStart(this);
    onStageLifeChange(kLife_Started);
    if (started) return true;
    refuseStage();
    return false;
}

void ScenePlayStage::refuseStage() {
    // The hub showed the "error" box; a snapshot of this stage would fail the same way next time.
    engine::log("ScenePlayStage: the stage could not be set up; back to the stage selection");
    CGameRecord* record = CGameRecord::m_sSingleton;
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    // Only a snapshot of this very stage is dropped; one saved for another stage stays usable.
    if (record && stage && record->instantSnapStage() == stage->m_iStageId) record->CutCleanInstantSave();
    restart();
}

void ScenePlayStage::init_input() {
    m_pFlingParam = std::make_unique<TouchFlingAction::Param>();
    m_pFlingParam->duration = 0.f;
    m_pFlingParam->frameTime = TouchFlingAction::kFirstFrameTime;
}

// ---- services ----
void ScenePlayStage::game_pause() {
    hub("game_pause");
    if (m_pTalkCtrl) m_pTalkCtrl->stop();
    if (m_pGalleryTip) m_pGalleryTip->pauseEffect(true);
    if (m_pDialogTiny) {
        // The dialog's parameter record is set back to its defaults before the target is filled
        // in, so no setting from an earlier show carries over.
        UiDialogTiny::ShowParam* p = m_pDialogTiny->getShowParam();
        *p = UiDialogTiny::ShowParam();
        p->target = engine::Vec2(20.f, 70.f);
        m_pDialogTiny->show(p);
    }
    if (m_pMapStyleView) m_pMapStyleView->pause_weather(MapStyleView::kWeather_All);
    if (m_pGameMenu) m_pGameMenu->paused(true);
}

// Undoes the pause for the talks, gallery tip, weather and HUD; the small dialog that game_pause
// showed is left alone.
void ScenePlayStage::game_resume() {
    hub("game_resume");
    if (m_pTalkCtrl) m_pTalkCtrl->start();
    if (m_pGalleryTip) m_pGalleryTip->pauseEffect(false);
    if (m_pMapStyleView) m_pMapStyleView->resume_weather(MapStyleView::kWeather_All);
    if (m_pGameMenu) m_pGameMenu->paused(false);
}

// The time scale belongs to the engine's scheduler, not to the scene: a speed of 2 doubles time
// for everything scheduled and would last beyond this stage if release_event did not put it back
// to 1.
void ScenePlayStage::setStageSpeed(int16_t n) {
    hub("setStageSpeed " + std::to_string(n));
    m_nStageSpeed = n;
    engine::Director::getInstance()->getScheduler()->setTimeScale(float(n));
}

void ScenePlayStage::onStyleRefresh(int32_t style) {
    hub("onStyleRefresh " + std::to_string(style));
    if (m_pMapStyleView) m_pMapStyleView->setStyle(style);
}

void ScenePlayStage::onSaturationRefresh() {
    hub("onSaturationRefresh");
    if (m_pMapStyleView) m_pMapStyleView->changeSaturation();
}

void ScenePlayStage::showBuildingGroupByManualOpt(int option, int group) {
    hub("showBuildingGroupByManualOpt " + std::to_string(option) + " " + std::to_string(group));
    if (m_pMapStyleView) m_pMapStyleView->showBuildingGroupByManualOpt(option, group);
}

// A null object is traced as id 0 and still passed on to the talk control.
void ScenePlayStage::showTalk(VillagerBase* object, int talk) {
    hub("showTalk " + std::to_string(object ? int(object->m_mutualObjID) : 0) + " " + std::to_string(talk));
    if (m_pTalkCtrl) m_pTalkCtrl->playTalks(object, talk);
}

// ---- stage life ----
void ScenePlayStage::onStageLifeChange(int life) {
    GameStageStatisMgr* statis = GameStageStatisMgr::m_sSingleton;
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    engine::log("stage: life %d", life);
    switch (life) {
        case kLife_Started:
            // Kept so that the end of the stage can report the play time as the difference of two
            // ticks.
            m_llPlayStartTime = _PlatDayTick();
            if (statis && stage) statis->onGameStart(stage->m_iStageId);
            break;
        case kLife_Failed:
        case kLife_Left:
        // All three endings report to the statistics and close the record. Only a win pauses the
        // hub. The replay flag is cleared for leaving and winning but kept after a failure, and
        // this happens before StageOver.
        case kLife_Won: {
            if (statis)
                statis->onGameOver(life, stage && stage->IsMainLineStage(), int(_PlatDayTick() - m_llPlayStartTime));
            if (life == kLife_Won)
                if (CityMgr* city = CityMgr::m_sSingleton) city->PauseGame(true, 0);
            CGameRecord* record = CGameRecord::m_sSingleton;
            if (record && life != kLife_Failed) record->setReplay(false);
            if (record) record->StageOver();
            break;
        }
        default: break;
    }
}

// ---- scene switches ----
void ScenePlayStage::switchTo(const char* task) {
    FadeAnim(nullptr, kFadeSeconds);
    if (CCZanTaskManager* m = CCZanTaskManager::getInstance()) m->Add(task, nullptr, 0, nullptr, 0);
    Terminate();
}

// Despite its name, restart goes to the stage selection; reload is the one that comes back to this
// scene.
void ScenePlayStage::restart() { switchTo("StageSelect"); }
void ScenePlayStage::jumpToMainmenu() { switchTo("GameStartScene"); }

// Goes through "ReloadScene", which is handed a follow-up task made for this scene's own task
// name.
void ScenePlayStage::reload() {
    NewFileReadSLK::OptimizeReleaseAll();
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) stage->WarmInit(50);
    DoubleWhirlTask* next = DoubleWhirlTask::create(kTaskName);
    Add("ReloadScene", nullptr, 0, next, 0);
    // Gives up this method's own reference, which must not happen before Add has received the
    // task; next must not be used afterwards.
    next->release();
    Terminate();
    if (CCZanTaskManager* m = CCZanTaskManager::getInstance()) m->Remove("StartUpScene");
}

// ---- release ----
void ScenePlayStage::Release() {
    if (m_bReleased) return;
    // Set before any work, so a repeated or nested call returns at once and nothing is torn down
    // twice.
    m_bReleased = true;
    // The selection circle stays in the scene's node tree after the hub is gone; its placeholder
    // object would then leave a collision grid that no longer exists.
    if (m_pRedCircle) {
        m_pRedCircle->m_selected = nullptr;
        m_pRedCircle->m_placeholder.reset();
    }
    // The editor's test object likewise (it takes its node with it).
    m_pTestObject = nullptr;
    m_pTestActor.reset();
    CityMgr::destoryInstance();
    m_pTalkCtrl.reset();
    m_pNodesVisible.reset();
    m_pTextures.reset();
    release_obj();
    release_core();
    release_input();
    if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) {
        sound->ReleaseWindySd(1);
        sound->StopSd(0);
        sound->StopSdGroup(10);
        sound->MemErase(1);
    }
    release_layout();
    release_effect();
}

// The destructor calls this, Release does not, so the listeners stay registered between the two
// and their handlers can run after the hub and the helpers are gone.
void ScenePlayStage::release_event() {
    // Without a director (the engine already gone) there is nothing left to undo.
    if (!engine::Director::hasInstance()) {
        m_listeners.clear();
        m_inputListeners.clear();
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    director->getScheduler()->setTimeScale(1.f);
    engine::EventDispatcher* dispatcher = director->getEventDispatcher();
    for (engine::EventListener* l : m_listeners) dispatcher->removeEventListener(l);
    m_listeners.clear();
    for (engine::EventListener* l : m_inputListeners) dispatcher->removeEventListener(l);
    m_inputListeners.clear();
}

void ScenePlayStage::release_obj() {
    // The files are released through raw pointers, so the holds must stay in the vector until the
    // loop is done. Only then is the file information removed by path.
    for (const auto& held : m_armatureHolds) engine::ArmatureDataManager::getInstance()->releaseFile(held.get());
    m_armatureHolds.clear();
    for (const std::string& path : m_armatureFiles)
        engine::ArmatureDataManager::getInstance()->removeArmatureFileInfo(path);
    m_armatureFiles.clear();
}

void ScenePlayStage::release_core() { m_pDeadSoul.reset(); }
void ScenePlayStage::release_input() { m_pFlingParam.reset(); }
void ScenePlayStage::release_layout() { engine::SpriteFrameCacheMerge::getInstance()->releaseFrames(); }

void ScenePlayStage::release_effect() {
    // Preloaded effects are given back while the player still exists. m_pEffectPlayMgr does not
    // own the player and is cleared so that it does not dangle.
    if (EffectPlayMgr* effects = EffectPlayMgr::m_sSingleton) effects->unpreload();
    EffectPlayMgr::destoryInstance();
    m_pEffectPlayMgr = nullptr;
}

void ScenePlayStage::init_antialias() {
    if (m_pTextures) m_pTextures->setIsEnableAntialias(false);
}
void ScenePlayStage::release_antialias() {
    if (m_pTextures) m_pTextures->removeTextures_all();
}

ZAN_TASK_REGISTER(ScenePlayStage, "ScenePlayStage");

// Naming the registration object here makes the linker keep this source file when it sits in a
// static library; otherwise it could drop the file and the task would never be registered. With
// one entry in the list the result is 1, and a further task needs its own entry.
size_t LinkStageTasks() {
    static const CCZanTaskCreator* const list[] = {&data_ScenePlayStage};
    return sizeof list / sizeof list[0];
}
