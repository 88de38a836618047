// The game launched by the headless host as the phone would: the boot order, the first frame's
// drain, background and foreground, the quit prompt and the teardown; the launch's tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BootFixture.h"
#include "Common/GlobalInitConfig.h"
#include "Editor/GMCommand.h"
#include "Frame/AppDelegate.h"
#include "Record/AchieveMgr.h"
#include "Record/CrashException.h"
#include "Record/GalleryTips.h"
#include "Record/GameRecord.h"
#include "Record/GameStageStatisMgr.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/ScenePlayStage.h"
#include "Stream/LanguageWord.h"
#include "Task/CCZanTaskManager.h"
#include "Task/CommonFadeScene.h"
#include "Task/ZanTask.h"
#include "UI/UIDebugText.h"
#include "UI/VideoCaptionConfig.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/SimpleAudioEngine.h"

using boot_test::CountLines;
using boot_test::FindLine;
using boot_test::HostRun;

namespace {

// Logs the manager's tasks in key order on its first frame and, when asked, starts the quit
// prompt at a given frame (twice: the second request changes nothing).
class BootProbe : public CCZanTask {
public:
    // Counted in the probe's own updates, the first being 1, so -1 matches no update and no quit
    // is requested.
    static int s_quitFrame;
    // Also counted in the probe's updates. The task list is logged again one update later, so the
    // idle value has to keep this number plus one below 1 as well; -10 does.
    static int s_cleanFrame;
    void FrameProcess(float dt) override {
        // Counting comes first, so the first update has number 1 and the comparisons below are
        // one-based.
        ++m_frames;
        // The state is logged before the clean, after it and after DelayInit; the test expects 2,
        // 0 and 2. Both calls happen inside one update, so no other task updates while the boot
        // task is in state 0.
        if (m_frames == s_cleanFrame) {
            auto* boot = dynamic_cast<LowLevelTask*>(GetUniqueTaskByName("LowLevelTask"));
            engine::log("probe: mandatory clean, then the title's DelayInit (boot state %d)", boot->BootState());
            boot->MandatoryClean();
            engine::log("probe: boot state %d", boot->BootState());
            boot->DelayInit();
            engine::log("probe: boot state %d", boot->BootState());
        }
        // The second listing waits one update after the clean because the message box is removed
        // and added through the manager's queue: with s_cleanFrame at 5 the lists come from
        // updates 1 and 6.
        if (m_frames == 1 || m_frames == s_cleanFrame + 1) {
            std::string keys;
            CCZanTaskManager::getInstance()->ForEachTask([&](CCZanTask* t) {
                // The probe leaves itself out, so the logged list holds the game's own tasks and
                // can be compared with a fixed string.
                if (std::string(t->GetTaskName()) == "BootProbe") return;
                keys += std::string(keys.empty() ? "" : ", ") + t->GetTaskName();
            });
            engine::log("probe: tasks %s", keys.c_str());
        }
        // Both requests fall in the same update; the quit test then expects a single end-of-game
        // picture in the trace.
        if (m_frames == s_quitFrame) {
            engine::log("probe: quit requested");
            LowLevelTask::onAndroidCloseEvent();
            LowLevelTask::onAndroidCloseEvent();
        }
    }

private:
    int m_frames = 0;
};
int BootProbe::s_quitFrame = -1;
int BootProbe::s_cleanFrame = -10;

// What the app's background and foreground leave, seen right after each; the probe's sound.
struct Observed {
    bool singletons = false;  // every singleton of the boot, when the probe first ran
    bool coverHasDebugText = false;
    bool coverHasEmptyConsole = false;
    bool soundThread = false;
    // The audio engine's counters as they stood before the launch. They are subtracted later, so
    // pauses counted before this launch do not reach the results.
    int basePauses = 0, baseResumes = 0, baseEffectPauses = 0, baseEffectResumes = 0;
    // Channel of the title's music; 255 means it has not been seen yet, and SoundProbe keeps
    // looking while it holds that value.
    unsigned char music = 255;
    // The starting values here and below are ones the test does not accept: -1 for states and
    // counts, and for the two animating flags the opposite of what is expected. A callback that
    // never ran therefore shows up as a failure.
    int musicInBackground = -1, musicInForeground = -1;
    bool animatingInBackground = true, animatingInForeground = false;
    int musicPauses = -1, musicResumes = -1, effectPauses = -1, effectResumes = -1;
};
// Global because the host creates the app through a factory and the manager creates the probe, so
// the test holds neither; ObservingApp resets it at launch.
Observed g_seen;

// Watches the title's music (channel 0) once the title has started it.
class SoundProbe : public CCZanTask {
public:
    // Works once: it returns early until channel 0 reports a state other than 255, then takes its
    // observations in that update and returns early from then on.
    void FrameProcess(float) override {
        SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
        if (!sound || g_seen.music != 255 || sound->CheckSoundState(0) == 255) return;
        // Taken when the music is first seen, not at the end of the run, since the teardown undoes
        // the singletons before the test can look at them.
        g_seen.singletons = GlobalInitConfig::m_sSingleton && CCrashException::m_sSingleton &&
                            CLanguageWord::m_sSingleton && AchieveMgr::m_sSingleton && GalleryTips::m_sSingleton &&
                            CGameRecord::m_sSingleton && GameStageStatisMgr::m_sSingleton &&
                            VideoCaptionConfig::m_sSingleton;
        CommonFadeScene* cover = CCZanTaskManager::getInstance()->GetFadeCover();
        // Being alive is not enough: the debug text must hang directly under the cover, so its
        // parent is compared with the cover itself.
        g_seen.coverHasDebugText = cover && UIDebugText::getInstance() &&
                                   UIDebugText::getInstance()->getParent() == cover;
        engine::Node* console = cover ? cover->getChildByTag(CommonFadeScene::kConsoleTag) : nullptr;
        // The cast gives null both for a missing node and for one of another type, so the child
        // count is read just for a real console.
        g_seen.coverHasEmptyConsole = dynamic_cast<GMCommand*>(console) && console->getChildrenCount() == 0;
        g_seen.soundThread = sound->IsTHStarted() && !sound->IsTHTerminated();
        // Set last, this both names the channel for the background and foreground checks and stops
        // further observations.
        g_seen.music = 0;
    }
};

}  // namespace

ZAN_TASK_REGISTER(BootProbe, "BootProbe");
ZAN_TASK_REGISTER(SoundProbe, "SoundProbe");

namespace {

// The real launch with a BootProbe added. The base launch has to run first, because it sets up the
// task manager that the probe is registered with.
class ProbedApp : public AppDelegate {
public:
    bool applicationDidFinishLaunching() override {
        bool ok = AppDelegate::applicationDidFinishLaunching();
        CCZanTaskManager* m = CCZanTaskManager::getInstance();
        m->SetTaskNameCreator("BootProbe", create_BootProbe);
        // Priority 100 places the probe's update after the boot task's, so its first listing
        // already shows what the boot brought up.
        m->Add("BootProbe", nullptr, 100);
        return ok;
    }
};

// The real app with a look at the sound and the director after each lifecycle callback. The
// overrides call the base first, so what they record is the state the app's own handling leaves.
class ObservingApp : public AppDelegate {
public:
    bool applicationDidFinishLaunching() override {
        // Clears what an earlier run in the same process left, before the launch can start any
        // music.
        g_seen = Observed();
        engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
        // The baselines are read before the base launch, so pauses made during the launch would
        // count too.
        g_seen.basePauses = audio->musicPauseCount();
        g_seen.baseResumes = audio->musicResumeCount();
        g_seen.baseEffectPauses = audio->effectPauseCount();
        g_seen.baseEffectResumes = audio->effectResumeCount();
        bool ok = AppDelegate::applicationDidFinishLaunching();
        CCZanTaskManager* m = CCZanTaskManager::getInstance();
        m->SetTaskNameCreator("SoundProbe", create_SoundProbe);
        m->Add("SoundProbe", nullptr, 100);
        return ok;
    }
    // Reads the music's state and the director's animating flag once the base has paused the sound
    // and stopped the frame loop.
    void applicationDidEnterBackground() override {
        AppDelegate::applicationDidEnterBackground();
        if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton)
            g_seen.musicInBackground = sound->CheckSoundState(g_seen.music);
        g_seen.animatingInBackground = engine::Director::getInstance()->isAnimating();
    }
    void applicationWillEnterForeground() override {
        AppDelegate::applicationWillEnterForeground();
        if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton)
            g_seen.musicInForeground = sound->CheckSoundState(g_seen.music);
        g_seen.animatingInForeground = engine::Director::getInstance()->isAnimating();
        engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
        // Counts cover the time from launch to this foreground: one background and one return give
        // 1 music pause and 1 resume. A second round trip would overwrite these with larger
        // totals.
        g_seen.musicPauses = audio->musicPauseCount() - g_seen.basePauses;
        g_seen.musicResumes = audio->musicResumeCount() - g_seen.baseResumes;
        g_seen.effectPauses = audio->effectPauseCount() - g_seen.baseEffectPauses;
        g_seen.effectResumes = audio->effectResumeCount() - g_seen.baseEffectResumes;
    }
};

// Returns the matching lines cut from the start of the match, which drops the frame and time
// prefix. "[frame 1 t=16] probe: tasks A" becomes "probe: tasks A", so lines logged in different
// frames can compare equal.
std::vector<std::string> LinesWith(const std::vector<std::string>& trace, const std::string& part) {
    std::vector<std::string> out;
    for (const auto& l : trace) {
        size_t at = l.find(part);
        if (at != std::string::npos) out.push_back(l.substr(at));
    }
    return out;
}

}  // namespace

TEST(LaunchTest, TheBootBringsUpTheSingletonsInOrderAndTheTeardownUndoesThem) {
    // The probe's settings are static and outlive a test, so the tests that use it set what they
    // depend on.
    BootProbe::s_quitFrame = -1;
    HostRun run("frame 1920 1080\nframes 20\n", [] { return new ProbedApp(); });
    ASSERT_EQ(run.rc, 0);
    const auto& t = run.trace();
    const std::vector<std::string> order = {
        "launch: pack layer installed",
        "launch: player record",
        "launch: design 1280 x 720 fixed width, visible 1280 x 720",
        "launch: task manager runs",
        "boot: platform clock and random generator",
        "boot: GlobalInitConfig",
        "boot: CCrashException",
        "boot: CLanguageWord",
        "boot: language table",
        "boot: LuaExecuteMgr",
        "boot: SoundEnvelope (mixer thread running)",
        "boot: audio list",
        "boot: TcpProtocolMgr",
        "boot: GameLoginMgr",
        "boot: CStageInfoMgr",
        "boot: AchieveMgr",
        "boot: GalleryTips",
        "boot: player record cloud load and stage info",
        "boot: font fonts/SourceHanSans-Normal.otf",
        "boot: message box \"UiCommonMsgBox\" queued",
        "boot: GameStageStatisMgr",
        "boot: VideoCaptionConfig",
        "boot: video captions of",
        "boot: volumes applied",
        "GameStartScene: the title starts (new player)",
        "videos: copy job starts with \"opening.\"",
        "stopped after 20 frames",
        "teardown: AchieveMgr",
        "teardown: GalleryTips",
        "teardown: CStageInfoMgr",
        "teardown: GameLoginMgr",
        "teardown: TcpProtocolMgr",
        "teardown: GameStageStatisMgr",
        "teardown: GlobalInitConfig",
        "teardown: sound stopped (mixer thread joined)",
        "teardown: SoundEnvelope",
        "teardown: LuaExecuteMgr",
        "teardown: CLanguageWord",
        "teardown: CGameRecord",
        "teardown: CCrashException",
        "teardown: resident tables released",
    };
    // Each search starts at the line of the last step found, so other lines may stand between two
    // steps but a step that occurs just earlier is missed. A missing step leaves the position
    // alone, and the later ones are still checked.
    long at = 0;
    for (const auto& step : order) {
        long found = FindLine(t, step, size_t(at));
        EXPECT_GE(found, at) << "missing or out of order: " << step;
        if (found >= 0) at = found;
    }
    // The sample package's tables were read.
    EXPECT_EQ(CountLines(t, "audio list, 0 sound names"), 0);
    EXPECT_EQ(CountLines(t, "language table, 0 word slots"), 0);
    EXPECT_EQ(CountLines(t, "cannot be read"), 0);
    // Everything booted in the first frame.
    long firstBoot = FindLine(t, "boot: platform clock");
    // Stops the test before a negative result is turned into a huge index into the trace.
    ASSERT_GE(firstBoot, 0);
    EXPECT_EQ(HostRun::FrameOf(t[size_t(firstBoot)]), 1);
    EXPECT_EQ(HostRun::FrameOf(t[size_t(FindLine(t, "boot: volumes"))]), 1);
    // The opening video's copy: the cache read (none yet) issued in frame 1, the packaged read in
    // frame 2, the write in frame 3, done in frame 4.
    const long copied = FindLine(t, "videos: \"opening.\" copied to the cache");
    ASSERT_GE(copied, 0);
    EXPECT_EQ(HostRun::FrameOf(t[size_t(copied)]), 4);
    EXPECT_EQ(CountLines(t, "every requested copy is ready"), 1);
}

// Three frames are enough, as the list is logged in the probe's first update and no clean is asked
// for. The names come in the manager's key order, so the expected string fixes that order as well.
TEST(LaunchTest, TheFirstFrameCreatesCoverBootTaskTitleThenMessageBox) {
    BootProbe::s_quitFrame = -1;
    HostRun run("frame 1280 720\nframes 3\n", [] { return new ProbedApp(); });
    ASSERT_EQ(run.rc, 0);
    auto lines = LinesWith(run.trace(), "probe: tasks ");
    ASSERT_EQ(lines.size(), 1u);
    // The boot task queues the message box while it boots: it is created after the title scene.
    EXPECT_EQ(lines[0], "probe: tasks CommonFadeScene, LowLevelTask, GameStartScene, UiCommonMsgBox");
    EXPECT_TRUE(ScenePlayStage::getEditorViewFactory()) << "the launch links the editor into the play scene";
}

// The width stays 1280 and the height follows the screen's ratio: 2400 x 1080 gives 1080 * 1280 /
// 2400 = 576, and 1280 x 960 keeps 960.
TEST(LaunchTest, TheVisibleSizeFollowsTheScreenWithTheDesignWidthFixed) {
    struct Case {
        const char* screen;
        const char* visible;
    } cases[] = {
        {"1920 1080", "visible 1280 x 720"},
        {"2400 1080", "visible 1280 x 576"},
        {"1280 960", "visible 1280 x 960"},
        {"2560 1440", "visible 1280 x 720"},
    };
    for (const Case& c : cases) {
        // Each case gets an out folder named after its screen, so the runs do not share files.
        HostRun run(
            std::string("frame ") + c.screen + "\nframes 1\n", [] { return new AppDelegate(); },
            std::string("visible_") + c.screen);
        // The searched text starts with "visible" because the same launch line also names the
        // design size 1280 x 720, which would match in every case.
        EXPECT_EQ(CountLines(run.trace(), c.visible), 1) << c.screen;
    }
}

// The eRotateNone sizes are upright and the eRotateSwap ones lie on their side or are square;
// types -1, 25 and 30 give a zero size.
TEST(LaunchTest, FrameSizesByDeviceType) {
    struct Case {
        int type;
        eRotateType rotate;
        float w, h;
    } cases[] = {
        {5, eRotateSwap, 1280, 720},   {1, eRotateNone, 960, 1280}, {30, eRotateNone, 0, 0},
        {-1, eRotateSwap, 0, 0},       {0, eRotateNone, 320, 480},  {17, eRotateNone, 960, 1280},
        {13, eRotateNone, 1125, 2436}, {24, eRotateSwap, 640, 640}, {23, eRotateSwap, 2560, 1600},
        {25, eRotateNone, 0, 0},
    };
    for (const Case& c : cases) {
        engine::Size s = AppDelegate::getFrameSizeByDevice(c.type, c.rotate);
        EXPECT_EQ(s.width, c.w) << c.type;
        EXPECT_EQ(s.height, c.h) << c.type;
    }
}

// The limit is inclusive: 768 turns compression on and 769 does not. Zero counts as small, while a
// negative amount leaves compression off.
TEST(LaunchTest, SmallMemoryTurnsCompressedTexturesOn) {
    struct Case {
        int memory;
        bool compressed;
    } cases[] = {{768, true}, {769, false}, {0, true}, {4096, false}, {-1, false}};
    for (const Case& c : cases) {
        // The Java state is reset and given its memory size before init_opt runs, since the choice
        // under test depends on that number.
        android::JavaSide::get().reset();
        android::JavaSide::get().with([&](android::JavaState& j) { j.totalMemory = c.memory; });
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        // Drops any director left from before, so the flags checked below are set on a new one by
        // this case.
        engine::Director::destroyInstance();
        {
            // The inner scope destroys the app before the director is destroyed and the JNI
            // library is unloaded.
            AppDelegate app;
            app.init_opt();
            engine::Director* d = engine::Director::getInstance();
            EXPECT_EQ(d->compressedTexture, c.compressed) << c.memory;
            // These settings are expected to be the same for every memory size in the table.
            EXPECT_TRUE(d->cullingUpdate.cullDraw && d->cullingUpdate.skipUpdateWhenNotDrawn &&
                        d->cullingUpdate.master);
            EXPECT_EQ(d->frameSkip.framesPerStep, 2);
            EXPECT_EQ(d->frameSkip.level, 2);
            EXPECT_TRUE(d->frameSkip.installed);
            EXPECT_TRUE(d->framing.enabled);
            EXPECT_EQ(d->framing.maxPerFrame, 20);
        }
        engine::Director::destroyInstance();
        JNI_OnUnload(GetJavaVM(), nullptr);
    }
}

// The music must have started before frame 20, as the background handler looks at the channel the
// probe found. The ten frames up to the foreground separate the two observations.
TEST(LaunchTest, BackgroundOnTheTitlePausesSoundAndStopsFramesWithoutASnapshot) {
    BootProbe::s_quitFrame = -1;
    HostRun run("frame 1280 720\nframes 60\nat 20 background\nat 30 foreground\n", [] { return new ObservingApp(); });
    ASSERT_EQ(run.rc, 0);
    EXPECT_TRUE(g_seen.singletons);
    EXPECT_TRUE(g_seen.coverHasDebugText);
    EXPECT_TRUE(g_seen.coverHasEmptyConsole) << "the console sits under the cover and builds no widget";
    EXPECT_TRUE(g_seen.soundThread);
    // Without a channel the two state checks below would say nothing about the music, so the test
    // stops here.
    ASSERT_NE(g_seen.music, 255);
    EXPECT_EQ(g_seen.musicInBackground, SD_STATE_PAUSE);
    EXPECT_EQ(g_seen.musicInForeground, SD_STATE_PLAY);
    EXPECT_FALSE(g_seen.animatingInBackground);
    EXPECT_TRUE(g_seen.animatingInForeground);
    EXPECT_EQ(g_seen.musicPauses, 1);
    EXPECT_EQ(g_seen.musicResumes, 1);
    // The title's round trip pauses and resumes the music alone; the effect counters do not move.
    EXPECT_EQ(g_seen.effectPauses, 0);
    EXPECT_EQ(g_seen.effectResumes, 0);
    // The opening video was copied into the cache.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(run.out) / "writable/opening.bin"));
    const auto& t = run.trace();
    const long bg = FindLine(t, "app goes to the background");
    ASSERT_GE(bg, 0);
    // The exact offsets demand that these three lines directly follow the background line in this
    // order: sound first, then the snapshot decision, then the frame loop.
    EXPECT_EQ(FindLine(t, "background: sound paused", size_t(bg)), bg + 1);
    EXPECT_EQ(FindLine(t, "background: no stage in play, no snapshot", size_t(bg)), bg + 2);
    EXPECT_EQ(FindLine(t, "background: frame loop stopped", size_t(bg)), bg + 3);
    const long fg = FindLine(t, "app comes back to the foreground");
    ASSERT_GT(fg, bg);
    // On the way back the lines need only come later than the foreground line, in either order and
    // with others between them.
    EXPECT_GT(FindLine(t, "foreground: sound resumed", size_t(fg)), fg);
    EXPECT_GT(FindLine(t, "foreground time recorded", size_t(fg)), fg);
    // Checked in the trace and on disk, so neither a logged write nor a file left in the writable
    // folder goes unnoticed.
    EXPECT_EQ(CountLines(t, "snapshot: written"), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(run.out) / "writable/InstantSave.bin"));
}

// The background comes in frame 1, ahead of the boot, so there is no SoundEnvelope to pause and no
// stage to ask about.
TEST(LaunchTest, ABackgroundBeforeTheBootTaskExistsTouchesNoSound) {
    HostRun run("frame 1280 720\nframes 10\nat 1 background\nat 2 foreground\n", [] { return new AppDelegate(); });
    ASSERT_EQ(run.rc, 0);
    const auto& t = run.trace();
    const long bg = FindLine(t, "app goes to the background");
    const long boot = FindLine(t, "boot: platform clock");
    ASSERT_GE(bg, 0);
    // The boot line after the background line shows both that the background really came first and
    // that the boot still went through after the return.
    ASSERT_GT(boot, bg);
    // With the frame loop's line directly after the background line, there is no room for a sound
    // or snapshot step.
    EXPECT_EQ(FindLine(t, "background: frame loop stopped"), bg + 1);
    EXPECT_EQ(CountLines(t, "sound paused"), 0);
    EXPECT_EQ(CountLines(t, "background: no stage"), 0);
    EXPECT_EQ(CountLines(t, "snapshot: written"), 0);
}

// The 400 frames are just an upper limit; the run is expected to end by itself long before that.
TEST(LaunchTest, TheQuitPromptEndsTheRunAboutTwoSecondsLater) {
    BootProbe::s_quitFrame = 10;
    HostRun run("frame 1280 720\nframes 400\n", [] { return new ProbedApp(); });
    // Reset before the assertions, because a failed ASSERT leaves the test at once and would pass
    // the setting on to the next one.
    BootProbe::s_quitFrame = -1;
    ASSERT_EQ(run.rc, 0);
    const auto& t = run.trace();
    const long asked = FindLine(t, "probe: quit requested");
    const long ended = FindLine(t, "the director has ended");
    ASSERT_GE(asked, 0);
    ASSERT_GT(ended, asked);
    EXPECT_EQ(CountLines(t, "quit: the end-of-game picture is shown"), 1);
    // Measured between two trace lines, so the frame in which the quit was asked does not matter.
    // 1.9 s at 60 frames a second is 114, plus 1 for the end makes 115, and the limits allow 2
    // either way.
    const int frames = HostRun::FrameOf(t[size_t(ended)]) - HostRun::FrameOf(t[size_t(asked)]);
    // 1.9 s of frames of 1/60 s, and the frame in which the director carries out the end.
    EXPECT_GE(frames, 113);
    EXPECT_LE(frames, 117);
    // The director's end cleans the task manager up: the boot task's teardown runs.
    EXPECT_GT(FindLine(t, "teardown: resident tables released"), asked);
}

// Clean and DelayInit run in the probe's fifth update; the eight frames leave room for the listing
// one update later.
TEST(LaunchTest, AMandatoryCleanIsRebuiltByTheNextDelayInit) {
    BootProbe::s_quitFrame = -1;
    BootProbe::s_cleanFrame = 5;
    HostRun run("frame 1280 720\nframes 8\n", [] { return new ProbedApp(); });
    BootProbe::s_cleanFrame = -10;
    ASSERT_EQ(run.rc, 0);
    const auto& t = run.trace();
    const long clean = FindLine(t, "probe: mandatory clean");
    ASSERT_GE(clean, 0);
    // The boot must be complete before the clean, or the rebuild below would prove nothing.
    EXPECT_NE(t[size_t(clean)].find("(boot state 2)"), std::string::npos);
    const std::vector<std::string> order = {
        "teardown: VideoCaptionConfig",
        "probe: boot state 0",
        "boot: font",
        "boot: message box \"UiCommonMsgBox\" queued",
        "boot: VideoCaptionConfig",
        "probe: boot state 2",
    };
    long at = clean;
    for (const auto& step : order) {
        long found = FindLine(t, step, size_t(at));
        // Stricter than a plain order check: each step needs a line of its own after the previous
        // one, so a single line cannot satisfy two steps.
        EXPECT_GT(found, at) << step;
        if (found >= 0) at = found;
    }
    // The copy job does not start again; the message box was removed and added again in one drain.
    EXPECT_EQ(CountLines(t, "copy job starts"), 1);
    auto lists = LinesWith(t, "probe: tasks ");
    // One list from the first update and one from the update after the clean; equal lists mean the
    // rebuild left no task missing, doubled or in another place.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1], lists[0]);
}
