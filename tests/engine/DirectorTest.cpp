/*
 * Checks the director against a view, a sequence of scenes and the application-level services
 * around it. The first test passes a design size to the view and reads the visible area back from
 * the director. The second steps the main loop by hand, because scene changes and the end take
 * effect in a loop pass and not in the call that asks for them. The last two need no frames: they
 * call the app, device, audio, message box and log code directly and compare what was recorded.
 */
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Scene.h"
#include "engine/SimpleAudioEngine.h"

using namespace engine;

class DirectorTest : public EngineTest {};

TEST_F(DirectorTest, DesignResolutionTable) {
    // On 2400 x 1080 the axis ratios are 2400 / 1280 = 1.875 and 1080 / 720 = 1.5. FIXED_WIDTH and
    // NO_BORDER scale by 1.875 and show 1080 / 1.875 = 576 points of height, FIXED_HEIGHT and
    // SHOW_ALL by 1.5. NO_BORDER crops the 720-point design evenly, so its origin is (720 - 576) /
    // 2 = 72.
    struct Case {
        Size frame;
        ResolutionPolicy policy;
        Size visible;
        Vec2 origin;
        float scale;
    } cases[] = {
        {{1920, 1080}, ResolutionPolicy::FIXED_WIDTH, {1280, 720}, {0, 0}, 1.5f},
        {{2400, 1080}, ResolutionPolicy::FIXED_WIDTH, {1280, 576}, {0, 0}, 1.875f},
        {{1440, 1080}, ResolutionPolicy::FIXED_WIDTH, {1280, 960}, {0, 0}, 1.125f},
        {{2400, 1080}, ResolutionPolicy::FIXED_HEIGHT, {1600, 720}, {0, 0}, 1.5f},
        {{2400, 1080}, ResolutionPolicy::NO_BORDER, {1280, 576}, {0, 72}, 1.875f},
        {{2400, 1080}, ResolutionPolicy::SHOW_ALL, {1280, 720}, {0, 0}, 1.5f},
    };
    for (const Case& c : cases) {
        GLView* v = GLView::createWithRect("t", Rect(0, 0, c.frame.width, c.frame.height));
        Director::getInstance()->setOpenGLView(v);
        v->setDesignResolutionSize(1280, 720, c.policy);
        EXPECT_EQ(Director::getInstance()->getVisibleSize(), c.visible) << c.frame.width;
        EXPECT_EQ(Director::getInstance()->getVisibleOrigin(), c.origin) << c.frame.width;
        EXPECT_FLOAT_EQ(v->getScaleX(), c.scale);
        EXPECT_FLOAT_EQ(v->getScaleY(), c.scale);
    }
    // Frame pixels (y down) to design points (y up) with fixed width on 2400 x 1080.
    GLView* v = Director::getInstance()->getOpenGLView();
    // The loop leaves the view on SHOW_ALL, so the policy is set again before converting points.
    v->setDesignResolutionSize(1280, 720, ResolutionPolicy::FIXED_WIDTH);
    EXPECT_EQ(v->frameToDesign(Vec2(0, 1080)), Vec2(0, 0));
    EXPECT_EQ(v->frameToDesign(Vec2(2400, 0)), Vec2(1280, 576));
}

namespace {
// Outlives a single test, so the test that reads it clears it first.
std::vector<std::string> g_scenes;
class NamedScene : public Scene {
public:
    // The scene is autoreleased, so a caller that keeps it must retain it or hand it to an owner
    // such as the director.
    static NamedScene* create(const std::string& n) {
        auto* s = new NamedScene();
        s->init();
        s->setName(n);
        s->autorelease();
        return s;
    }
    void onEnter() override {
        Scene::onEnter();
        g_scenes.push_back("enter " + getName());
    }
    void onExit() override {
        g_scenes.push_back("exit " + getName());
        Scene::onExit();
    }
};
}  // namespace

TEST_F(DirectorTest, ScenesAnimationAndEnd) {
    g_scenes.clear();
    Director* d = Director::getInstance();
    d->runWithScene(NamedScene::create("one"));
    // runWithScene only queues the scene; the first loop pass makes it the running one.
    EXPECT_EQ(d->getRunningScene(), nullptr);
    d->mainLoop(1.f / 60);
    ASSERT_NE(d->getRunningScene(), nullptr);
    EXPECT_EQ(d->getRunningScene()->getName(), "one");
    int updates = 0;
    // The timer belongs to scene one. A count still at 1 after the replacement shows that it ran
    // once and not again.
    d->getRunningScene()->schedule(
        [&](float) {
            ++updates;
            if (updates == 1) d->replaceScene(NamedScene::create("two"));
        },
        "u");
    d->mainLoop(1.f / 60);  // the replacement takes over at the end of this frame
    EXPECT_EQ(d->getRunningScene()->getName(), "two");
    EXPECT_EQ(updates, 1);
    d->stopAnimation();
    unsigned frames = d->getTotalFrames();
    d->mainLoop(1.f / 60);
    EXPECT_EQ(d->getTotalFrames(), frames);
    d->startAnimation();
    // This is only a request: isEnded stays false until the next loop pass, which also exits scene
    // two and clears the running scene.
    d->end();
    EXPECT_FALSE(d->isEnded());
    d->mainLoop(1.f / 60);
    EXPECT_TRUE(d->isEnded());
    EXPECT_EQ(d->getRunningScene(), nullptr);
    EXPECT_EQ(g_scenes, (std::vector<std::string>{"enter one", "exit one", "enter two", "exit two"}));
}

namespace {
class TestApp : public Application {
public:
    std::vector<std::string> calls;
    bool applicationDidFinishLaunching() override {
        calls.push_back("launch");
        return true;
    }
    void applicationDidEnterBackground() override {
        calls.push_back("background");
        SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
    }
    void applicationWillEnterForeground() override {
        calls.push_back("foreground");
        SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
    }
};
}  // namespace

TEST_F(DirectorTest, ApplicationDeviceAudioAndMessageBox) {
    {
        // The inner scope bounds the life of the application, so getInstance can be seen to go
        // back to null once it is destroyed.
        TestApp app;
        EXPECT_EQ(Application::getInstance(), &app);
        app.applicationDidFinishLaunching();
        app.applicationDidEnterBackground();
        app.applicationWillEnterForeground();
        EXPECT_EQ(SimpleAudioEngine::getInstance()->musicPauseCount(), 1);
        EXPECT_EQ(SimpleAudioEngine::getInstance()->musicResumeCount(), 1);
        EXPECT_FALSE(SimpleAudioEngine::getInstance()->isBackgroundMusicPaused());
    }
    EXPECT_EQ(Application::getInstance(), nullptr);
    SimpleAudioEngine::end();

    // Device state is process-wide, so it is reset both before and after this block.
    Device::reset();
    Device::state().totalMemory = 512;
    Device::state().safeArea = Rect(0, 0, 44, 20);
    Device::setLockScreen(true);
    Device::setLockScreen(false);
    Device::openURL("https://example.invalid/");
    EXPECT_EQ(Device::getTotalMemory(), 512);
    EXPECT_EQ(Device::getSafeAreaRect().size.width, 44);
    EXPECT_EQ(Device::state().screenLockCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(Device::state().openedUrls.size(), 1u);
    EXPECT_EQ(Device::getCurrentVersionId(), -1);
    Device::reset();

    clearMessageBoxes();
    std::string seen;
    auto old = setMessageBoxHandler([&](const MessageBoxRecord& r) { seen = r.title + ":" + r.message; });
    MessageBox("missing table", "error");
    // A null text and a null title are recorded as empty strings, which leaves just the colon in
    // seen.
    MessageBox(nullptr, nullptr);
    ASSERT_EQ(messageBoxes().size(), 2u);
    EXPECT_EQ(messageBoxes()[0].title, "error");
    EXPECT_EQ(seen, ":");
    // The handler refers to the local string seen, so the earlier one must be back before the test
    // returns.
    setMessageBoxHandler(old);
    clearMessageBoxes();
}

TEST(Log, SinkGetsMainThreadLinesOnly) {
    std::vector<std::string> lines;
    auto old = setLogSink([&](const std::string& l) { lines.push_back(l); });
    log("frame %d", 3);
    // The join comes before the old sink is restored, so the other thread logs while this sink is
    // installed and its line is still left out.
    std::thread([] { log("from another thread"); }).join();
    setLogSink(old);
    EXPECT_EQ(lines, (std::vector<std::string>{"frame 3"}));
}
