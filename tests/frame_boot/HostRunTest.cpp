// The host's runs of the game: the same script gives the same trace, files and sound whatever the
// file thread's speed; a kill leaves the files as they were and a relaunch goes on from them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BootFixture.h"
#include "Frame/AppDelegate.h"
#include "Frame/LowLevelTask.h"
#include "Record/GameRecord.h"
#include "Sound/SoundEnvelope.h"
#include "Task/CCZanTaskManager.h"

using boot_test::CountLines;
using boot_test::Files;
using boot_test::FindLine;
using boot_test::HostRun;
using boot_test::Lines;
using boot_test::ReadAll;

namespace {

// Saves the player record (queued, as the game does) at the frames asked, and logs every frame
// how many file tasks are queued, so that the trace shows in which frame each one is delivered;
// plays music from frame 8 and a click at frame 50 when asked.
class SaveProbe : public CCZanTask {
public:
    static std::vector<int> s_saveFrames;
    static bool s_sound;
    static int s_priority;  // of its updates: after the boot task's by default
    void FrameProcess(float) override {
        ++m_frames;
        if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton; sound && s_sound) {
            if (m_frames == 8) sound->PlayEnve("BGM_MainCity", 0, SD_LOOP | SD_TAKE_OVER);
            if (m_frames == 50) sound->PlayEnve("click", 10, SD_TAKE_OVER);
        }
        for (int f : s_saveFrames)
            if (f == m_frames) {
                const bool queued = CGameRecord::getInstance()->Saving(false);
                engine::log("probe: record save %s", queued ? "queued" : "refused");
            }
        if (CFileManagerLight* fm = CCFileUtilsPack::subFileSys())
            engine::log("probe: %d file tasks queued", fm->AsyncTaskCount());
    }

private:
    int m_frames = 0;
};
std::vector<int> SaveProbe::s_saveFrames;
bool SaveProbe::s_sound = false;
int SaveProbe::s_priority = 100;

}  // namespace

ZAN_TASK_REGISTER(SaveProbe, "SaveProbe");

namespace {

class SavingApp : public AppDelegate {
public:
    bool applicationDidFinishLaunching() override {
        bool ok = AppDelegate::applicationDidFinishLaunching();
        CCZanTaskManager* m = CCZanTaskManager::getInstance();
        m->SetTaskNameCreator("SaveProbe", create_SaveProbe);
        m->Add("SaveProbe", nullptr, SaveProbe::s_priority);
        return ok;
    }
};

engine::Application* MakeSavingApp() { return new SavingApp(); }

// Runs the host in a child process, which the script's kill ends; returns its exit status.
int RunToTheKill(const std::string& script, const std::string& outName, bool relaunch) {
    return boot_test::RunInChild(script, MakeSavingApp, outName, relaunch);
}

}  // namespace

TEST(HostRun, TheSameScriptGivesTheSameTraceFilesAndSoundWhenTheFileThreadIsSlow) {
    SaveProbe::s_saveFrames = {5, 6, 40, 41, 42};
    SaveProbe::s_sound = true;
    const std::string script = "frame 1280 720\nframes 90\nat 20 background\nat 30 foreground\nat 50 tap 640 360\n";
    struct Result {
        std::vector<std::string> trace;
        std::map<std::string, std::string> files;
        std::string wav;
    };
    auto once = [&](const char* name) {
        HostRun run(script, MakeSavingApp, name, {.relaunch = false, .keep = false, .wav = "sound.wav"});
        EXPECT_EQ(run.rc, 0);
        return Result{run.trace(), Files(std::filesystem::path(run.out) / "writable"),
                      ReadAll(std::filesystem::path(run.out) / "sound.wav")};
    };
    const Result plain = once("plain");
    stream_fault::slowFileThread(12345, 20000);
    const Result slow = once("slow");
    stream_fault::slowFileThread(0, 0);
    SaveProbe::s_sound = false;

    EXPECT_EQ(slow.trace, plain.trace);
    EXPECT_TRUE(slow.wav == plain.wav) << "the sound differs";
    // 90 frames of 1/60 s, 16-bit stereo at 44.1 kHz, after the 44-byte head; the music plays.
    EXPECT_GE(plain.wav.size(), 44u + 4u * 44100u * 3 / 2);
    EXPECT_NE(plain.wav.find_first_not_of('\0', 44 + 4 * 44100 / 2), std::string::npos) << "silence";
    ASSERT_EQ(slow.files.size(), plain.files.size());
    for (const auto& [name, bytes] : plain.files) {
        ASSERT_TRUE(slow.files.count(name)) << name;
        EXPECT_TRUE(slow.files.at(name) == bytes) << name << " differs";
    }
    // The copied video and the player record (one file, or two for the two save slots).
    EXPECT_GE(plain.files.size(), 2u);
    // Each queued task is delivered at the next frame's delivery point: the save of frame 5 is
    // queued once the probe ran and gone in frame 6, where the next one is queued.
    const auto& t = plain.trace;
    const long saved = FindLine(t, "probe: record save queued");
    ASSERT_GE(saved, 0);
    EXPECT_EQ(CountLines(t, "probe: record save queued"), 5);
    EXPECT_EQ(CountLines(t, "player record: writing"), 0);
}

TEST(HostRun, ATaskQueuedBeforeItsFramesDeliveryPointWaitsForTheNextFrame) {
    // The probe updates before the boot task, whose update is the frame's delivery point: the save
    // it queues in its fifth update (frame 6) is still queued when it looks in frame 7 and gone in
    // frame 8.
    SaveProbe::s_saveFrames = {5};
    SaveProbe::s_priority = LowLevelTask::kUpdatePriority - 1;
    for (uint32_t slow : {0u, 20000u}) {
        stream_fault::slowFileThread(777, slow);
        HostRun run("frame 1280 720\nframes 9\n", MakeSavingApp);
        stream_fault::slowFileThread(0, 0);
        ASSERT_EQ(run.rc, 0);
        const auto& t = run.trace();
        const long queued = FindLine(t, "probe: record save queued");
        ASSERT_GE(queued, 0);
        EXPECT_EQ(HostRun::FrameOf(t[size_t(queued)]), 6);
        std::vector<std::string> counts;
        for (const std::string& line : t)
            if (line.find("file tasks queued") != std::string::npos && HostRun::FrameOf(line) >= 6)
                counts.push_back(line.substr(line.find("probe: ")));
        const std::vector<std::string> want = {"probe: 1 file tasks queued", "probe: 1 file tasks queued",
                                               "probe: 0 file tasks queued", "probe: 0 file tasks queued"};
        EXPECT_EQ(counts, want) << "file thread slowed by up to " << slow << " us";
        // The copied video still lands in frame 4 with the probe ahead of the boot task.
        const long copied = FindLine(t, "videos: \"opening.\" copied to the cache");
        ASSERT_GE(copied, 0);
        EXPECT_EQ(HostRun::FrameOf(t[size_t(copied)]), 4);
    }
    SaveProbe::s_saveFrames.clear();
    SaveProbe::s_priority = 100;
}

TEST(HostRun, AKillLeavesTheFilesAsTheyWereAndARelaunchGoesOnFromThem) {
    // Killed in frame 3: the opening video's packaged read is done, its write is not; the record
    // save of frame 2 was queued but never released to the file thread.
    SaveProbe::s_saveFrames = {2};
    const std::string name = "killed";
    ASSERT_EQ(RunToTheKill("frame 1280 720\nframes 100\nat 3 kill\n", name, false), 0);
    const auto folder = HostRun::OutFolder(name);
    const auto trace = Lines(folder / "trace.txt");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "[frame 3 t=33] end: 2 frames ran; killed");
    EXPECT_EQ(CountLines(trace, "teardown:"), 0);
    EXPECT_TRUE(Files(folder / "writable").empty());

    // The relaunch copies the video and saves; killed again after both are done.
    SaveProbe::s_saveFrames = {2};
    ASSERT_EQ(RunToTheKill("frame 1280 720\nframes 100\nat 40 background\nat 41 kill\n", name, true), 0);
    const auto second = Lines(folder / "trace.txt");
    ASSERT_GT(second.size(), trace.size());
    EXPECT_EQ(second[trace.size()], "[frame 0 t=0] relaunch: the writable folder of the last run is kept");
    EXPECT_EQ(CountLines(second, "videos: \"opening.\" copied to the cache"), 1);
    const auto kept = Files(folder / "writable");
    EXPECT_GE(kept.size(), 2u);

    // The third launch finds the copy complete and the record as saved; nothing was lost.
    SaveProbe::s_saveFrames = {};
    HostRun third("frame 1280 720\nframes 10\n", MakeSavingApp, name, {.relaunch = true, .keep = false, .wav = ""});
    ASSERT_EQ(third.rc, 0);
    const auto& t = third.trace();
    EXPECT_EQ(CountLines(t, "copied to the cache"), 0);
    EXPECT_EQ(CountLines(t, "every requested copy is ready"), 1);
    EXPECT_EQ(Files(folder / "writable"), kept);
}

// The out folder named relative to the working folder: the relaunch finds the player record the
// last run wrote into its writable folder.
TEST(HostRun, ARelaunchOnARelativeOutFolderFindsTheRecordTheLastRunWrote) {
    const auto base = HostRun::OutFolder("relative");
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    const auto cwd = std::filesystem::current_path();
    const std::string package = std::filesystem::absolute(boot_test::PackageDir()).string();
    std::filesystem::current_path(base);
    // The two agreement documents accepted: the record is saved.
    auto launch = [&](bool relaunch) {
        host::Options o;
        o.packageDir = package;
        o.scriptText = "frame 1280 720\nframes 30\nat 10 tap 760 80\nat 20 tap 760 80\n";
        o.outDir = "out";
        o.relaunch = relaunch;
        PlatRandomForgetSeeds();
        host::Host h;
        EXPECT_EQ(h.run(o), 0);
        return h.trace();
    };
    const auto first = launch(false);
    const auto second = launch(true);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::exists(base / "out/writable/sysSave2.bin"));
    std::filesystem::remove_all(base);
    EXPECT_GE(FindLine(first, "launch: player record new"), 0);
    EXPECT_GE(FindLine(second, "launch: player record loaded"), 0);
}
