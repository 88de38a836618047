/*
 * Brings the game up when the engine has launched, and halts and restarts it as the app goes to
 * the background and returns. The launch builds from the bottom up: file layer, player record,
 * view, task manager, task registrations, and last the first tasks, which are only queued here.
 * The background and foreground callbacks reach the running game through singleton pointers and
 * look tasks up by name, testing each for null, so they can also arrive before those tasks exist.
 */
#include "Frame/AppDelegate.h"

#include <utility>

#include "Common/PlatClock.h"
#include "Editor/EditorLink.h"
#include "Frame/FrameTasks.h"
#include "Frame/LowLevelTask.h"
#include "Net/PlatformSignInMgrAndroid.h"
#include "Platform/Android/JniBridge.h"
#include "Record/CrashException.h"
#include "Record/GameRecord.h"
#include "Scene/SceneFlow.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/ScenePlayStage.h"
#include "Stream/FileUtilsPack.h"
#include "Task/CCZanTaskManager.h"
#include "Task/CommonFadeScene.h"
#include "UI/UiCustomVideoPlayer.h"
#include "UI/UiTasks.h"
#include "engine/AppEntry.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/SimpleAudioEngine.h"
#include "engine/ui/LayoutReader.h"

namespace engine {
Application* createGameApplication() { return new AppDelegate(); }
}  // namespace engine

// Only these two engine singletons go here; those the boot task built are dropped by
// LowLevelTask's Release() and BaseDealloc().
AppDelegate::~AppDelegate() {
    engine::ArmatureDataManager::destroyInstance();
    engine::ui::GUIReader::destroyInstance();
}

bool AppDelegate::applicationDidFinishLaunching() {
    SetCrashRecord();
    CGameRecord::InstallUpdateVersionReader();
    // A failed set-up does not stop the launch: the result is used for the log line alone.
    const bool packed = CCFileUtilsPack::createInstance();
    engine::log("launch: pack layer installed%s", packed ? "" : " (its set-up failed)");
    // Called for its effect: the next line reads m_sSingleton directly and needs the record to
    // exist.
    CGameRecord::getInstance();
    engine::log("launch: player record %s", CGameRecord::m_sSingleton->isLoaded() ? "loaded" : "new");

    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    // A view already set on the director is kept.
    if (!view) {
        view = engine::GLView::create(kWindowTitle);
        director->setOpenGLView(view);
    }
    // The width stays 1280 and the height follows: a 2400 x 1080 screen is scaled by 1.875 and
    // shows 1280 x 576. This has to precede getVisibleSize(), whose result sizes the task manager.
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::FIXED_WIDTH);
    director->setAnimationInterval(1.0 / 60.0);
    init_opt();
    const engine::Size visible = director->getVisibleSize();
    engine::log("launch: design 1280 x 720 fixed width, visible %.0f x %.0f, frames of 1/60 s", visible.width,
                visible.height);

    CCZanTaskManager* manager = CCZanTaskManager::getInstance();
    manager->setContentSize(visible);
    manager->setPosition(director->getVisibleOrigin());
    manager->setAnchorPoint(engine::Vec2(0.f, 0.f));
    LinkFrameTasks();
    LinkEditor();  // also the fade cover's console and debug text layer
    LinkUiTasks();
    LinkStageTasks();
    LinkSignInEntry();
    manager->SetTaskNameCreator();
    RegisterStartupTasks(manager);
    RegisterSceneTasks(manager);
    manager->SetFadeManager("CommonFadeScene");
    manager->Add("LowLevelTask", nullptr, LowLevelTask::kUpdatePriority, nullptr, LowLevelTask::kZOrder);
    manager->Add("GameStartScene", nullptr, 0, nullptr, 0);
    director->runWithScene(manager);
    engine::log("launch: task manager runs with CommonFadeScene, LowLevelTask and GameStartScene queued");
    return true;
}

// The memory test is strict: a reported 768 turns compressed textures on, 769 leaves them off.
void AppDelegate::init_opt() {
    engine::Director* d = engine::Director::getInstance();
    // An unknown figure (-1) is a very large unsigned number: no compression.
    d->compressedTexture = static_cast<unsigned>(getTotalMemory_C2J()) < kSmallMemory;
    d->cullingUpdate.cullDraw = true;
    d->cullingUpdate.skipUpdateWhenNotDrawn = true;
    d->cullingUpdate.master = true;
    d->frameSkip.framesPerStep = 2;
    if (d->frameSkip.level != 2) d->frameSkip.level = 2;
    d->frameSkip.installed = true;
    d->framing.maxPerFrame = 20;
    d->framing.enabled = true;
}

void AppDelegate::applicationDidEnterBackground() {
    CCZanTaskManager* manager = CCZanTaskManager::m_pManager;
    // Null when the manager or the task is not there yet; the sound and snapshot steps are then
    // skipped.
    LowLevelTask* boot = manager ? dynamic_cast<LowLevelTask*>(manager->GetUniqueTaskByName("LowLevelTask")) : nullptr;
    if (boot) {
        if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) {
            sound->PauseAll(true);
            // LowLevelTask::FrameProcess() makes this call each frame, but the frame loop stops
            // below, so it is made by hand here.
            sound->Vsync();
            engine::log("background: sound paused");
        }
        if (!boot->InstantSave()) engine::log("background: no stage in play, no snapshot");
    }
    engine::Director::getInstance()->stopAnimation();
    engine::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
    engine::log("background: frame loop stopped");
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    engine::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
    // Needs no Vsync() by hand: the restarted frame loop brings it back through FrameProcess().
    if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) {
        sound->PauseAll(false);
        engine::log("foreground: sound resumed");
    }
    if (CCZanTaskManager* manager = CCZanTaskManager::m_pManager) {
        auto* video = dynamic_cast<StartUpScene*>(manager->GetUniqueTaskByName("StartUpScene"));
        // Stays null unless the start-up scene is running and has a player, so a return at any
        // other time skips the video.
        if (UiCustomVideoPlayer* player = video ? video->GetVideoPlayer() : nullptr) {
            player->resume();
            player->setSkipResume();
            engine::log("foreground: start-up video resumed");
        }
    }
    CCrashException::getInstance()->PushForegroundTime();
    engine::log("foreground: frame loop started, foreground time recorded");
}

// Type 5 gives 720 x 1280, or 1280 x 720 with eRotateSwap.
engine::Size AppDelegate::getFrameSizeByDevice(int type, eRotateType rotate) {
    static const int kSizes[25][2] = {
        {320, 480},  {960, 1280},  {480, 800},   {480, 854},  {1080, 1920}, {720, 1280}, {424, 753},
        {640, 960},  {640, 1136},  {425, 757},   {425, 638},  {300, 600},   {750, 1334}, {1125, 2436},
        {720, 1559}, {563, 1218},  {800, 1280},  {960, 1280}, {768, 1024},  {538, 716},  {1536, 2048},
        {800, 1280}, {1200, 1920}, {1600, 2560}, {640, 640},
    };
    // 24 is the last row of kSizes; a new row needs this bound and the array size changed
    // together.
    if (type < 0 || type > 24) return engine::Size(0.f, 0.f);
    float w = float(kSizes[type][0]), h = float(kSizes[type][1]);
    if (rotate == eRotateSwap) std::swap(w, h);
    return engine::Size(w, h);
}
