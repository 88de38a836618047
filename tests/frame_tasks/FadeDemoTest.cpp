// A headless run of the host: task A fades to task B by name behind the fade cover. The trace
// (fade_demo/trace.txt beside the test binary) shows the switch frame by frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Frame/FrameTasks.h"
#include "Task/CCZanTaskManager.h"
#include "Task/CommonFadeScene.h"
#include "android/JavaSide.h"
#include "app/Host.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The first screen: after half a second it fades to "DemoTaskB".
class DemoTaskA : public CCZanScene {
public:
    void Begin() override { engine::log("DemoTaskA: attached"); }
    void FrameProcess(float dt) override {
        if (++m_frames != 30) return;
        engine::log("DemoTaskA: fade to DemoTaskB (0.7 s), add DemoTaskB, remove DemoTaskA");
        FadeAnim(nullptr, 0.7f);
        Add("DemoTaskB");
        Terminate();
    }
    void End() override { engine::log("DemoTaskA: detached"); }

private:
    int m_frames = 0;
};

class DemoTaskB : public CCZanScene {
public:
    void Begin() override { engine::log("DemoTaskB: attached"); }
};

// Watches the manager after every task's update and logs what changed.
class DemoTrace : public CCZanTask {
public:
    void FrameProcess(float dt) override {
        CCZanTaskManager* m = CCZanTaskManager::getInstance();
        CommonFadeScene* cover = m->GetFadeCover();
        int opacity = cover ? cover->CoverLayer()->getOpacity() : -1;
        if (m->GetFadeState() != m_state) {
            engine::log("fade state %d -> %d, cover opacity %d", m_state, m->GetFadeState(), opacity);
            m_state = m->GetFadeState();
        }
        if (opacity == 255 && m_opacity != 255) engine::log("cover closed");
        if (opacity == 0 && m_opacity > 0) engine::log("cover open");
        m_opacity = opacity;
        if (m->GetPurgeCount() != m_purges) {
            m_purges = m->GetPurgeCount();
            engine::log("texture purge %d", m_purges);
        }
        // The host loads the library: the screen lock goes to the Java side.
        std::vector<bool> calls;
        android::JavaSide::get().with([&](android::JavaState& j) { calls = j.screenLockCalls; });
        for (; m_locks < calls.size(); ++m_locks)
            engine::log("screen lock: %s", calls[m_locks] ? "kept on" : "may lock");
    }

private:
    int m_state = 0;
    int m_opacity = 0;
    int m_purges = 0;
    size_t m_locks = 0;
};

}  // namespace

ZAN_TASK_REGISTER(DemoTaskA, "DemoTaskA");
ZAN_TASK_REGISTER(DemoTaskB, "DemoTaskB");
ZAN_TASK_REGISTER(DemoTrace, "DemoTrace");

namespace {

struct Registered {
    bool cover = false, addiTest = false, fileLib = false, demo = false;
} g_registered;

class FadeDemoApp : public engine::Application {
public:
    bool applicationDidFinishLaunching() override {
        engine::Director* d = engine::Director::getInstance();
        d->setAnimationInterval(1.0 / 60.0);
        CCZanTaskManager* m = CCZanTaskManager::getInstance();
        LinkFrameTasks();
        m->SetTaskNameCreator();
        g_registered = {m->HasTaskName("CommonFadeScene"), m->HasTaskName("TaskAddiTest"),
                        m->HasTaskName("FileLibTest"), m->HasTaskName("DemoTaskA")};
        m->SetFadeManager("CommonFadeScene");
        m->Add("DemoTrace", nullptr, 100);
        m->Add("DemoTaskA");
        d->runWithScene(m);
        return true;
    }
    void applicationDidEnterBackground() override { engine::Director::getInstance()->stopAnimation(); }
    void applicationWillEnterForeground() override { engine::Director::getInstance()->startAnimation(); }
};

int FrameOf(const std::string& line) {
    int f = -1;
    std::sscanf(line.c_str(), "[frame %d", &f);
    return f;
}

TEST(FadeDemoTest, TaskAFadesToTaskBByName) {
    engine::Device::reset();
    const char* src = std::getenv("GAME_SOURCE_DIR");
    host::Options opt;
    opt.packageDir = (std::filesystem::path(src ? src : ".") / "data").string();
    opt.scriptText = "frame 1280 720\nframes 140\n";
    const std::filesystem::path out = test_support::scratchFolder("fade_demo");
    opt.outDir = out.string();
    opt.makeApplication = [] { return new FadeDemoApp(); };
    host::Host h;
    const int rc = h.run(opt);
    EXPECT_TRUE(std::filesystem::exists(out / "trace.txt"));
    std::filesystem::remove_all(out);
    ASSERT_EQ(rc, 0);

    EXPECT_TRUE(g_registered.cover);
    EXPECT_TRUE(g_registered.addiTest);
    EXPECT_TRUE(g_registered.fileLib);
    EXPECT_TRUE(g_registered.demo);

    auto find = [&](const std::string& what) {
        std::vector<int> frames;
        for (const auto& l : h.trace())
            if (l.find("log: " + what) != std::string::npos) frames.push_back(FrameOf(l));
        return frames;
    };
    auto leave = find("DemoTaskA: fade to DemoTaskB");
    auto closed = find("cover closed");
    auto attached = find("DemoTaskB: attached");
    auto detached = find("DemoTaskA: detached");
    auto open = find("cover open");
    auto purges = find("texture purge");
    auto lockOn = find("screen lock: kept on");
    ASSERT_EQ(leave.size(), 1u);
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_EQ(attached.size(), 1u);
    ASSERT_EQ(open.size(), 1u);
    // 0.7 s of darkening (42 frames), two frames at full black, B attached and A gone in the
    // next, then 0.7 s of lightening.
    EXPECT_NEAR(closed[0] - leave[0], 42, 1);
    EXPECT_EQ(attached[0], closed[0] + 2);
    EXPECT_EQ(detached, attached);
    EXPECT_NEAR(open[0] - attached[0], 42, 1);
    EXPECT_EQ(purges, attached);
    // The manager's first frame keeps the screen on; the watcher, attached in that frame, reports
    // it in its first update.
    ASSERT_EQ(lockOn.size(), 1u);
    EXPECT_LE(lockOn[0], 2);
    std::vector<bool> calls;
    android::JavaSide::get().with([&](android::JavaState& j) { calls = j.screenLockCalls; });
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_TRUE(engine::Device::state().screenLockCalls.empty());
}

}  // namespace
