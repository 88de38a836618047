/*
 * Gives tests a running task manager without a screen, stepped by hand at a fixed frame time.
 * FrameTest builds the engine around the manager and registers creators for probe tasks, and these
 * write the calls they get into one process-wide event list. A test adds tasks by name, runs
 * frames and then reads the list or asks the manager. The list, the engine's singletons and the
 * log sink outlive a single test, so SetUp and TearDown must reset them in step.
 */
#pragma once
// A director with a 1280 x 720 view running the task manager, frames of 1/60 s, the sample data
// folder as the engine's files, and a log of what the probe tasks were told.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Task/CCZanTaskManager.h"
#include "Task/CommonFadeScene.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

namespace frame_test {

inline std::filesystem::path SourceDir() {
    const char* s = std::getenv("GAME_SOURCE_DIR");
    return s ? std::filesystem::path(s) : std::filesystem::current_path();
}

// What the probe tasks were told, in order ("Begin:A", "Release:A", "Attached:P<-C", ...).
inline std::vector<std::string>& Events() {
    static std::vector<std::string> e;
    return e;
}
inline void Note(const std::string& s) { Events().push_back(s); }
// Compares whole strings. Release and similar events carry the task name without its identity, so
// instances that differ only in identity are counted together.
inline int Count(const std::string& s) {
    int n = 0;
    for (const auto& e : Events()) n += (e == s);
    return n;
}
// Gives the first match, so when an event occurs twice its earlier position is compared.
inline long IndexOf(const std::string& s) {
    for (size_t i = 0; i < Events().size(); ++i)
        if (Events()[i] == s) return static_cast<long>(i);
    return -1;
}

// Wraps a task class and notes its callbacks. Pause and Resume also run the base version; the
// other hooks replace it. Names are reached through this-> because the base depends on the
// template parameter.
template <class Base>
class ProbeOf : public Base {
public:
    bool Initialize() override {
        Note(std::string("Initialize:") + this->GetTaskName());
        return !failInit;
    }
    void Begin() override { Note(std::string("Begin:") + this->GetTaskName()); }
    void End() override { Note(std::string("End:") + this->GetTaskName()); }
    void Release() override { Note(std::string("Release:") + this->GetTaskName()); }
    void Pause() override {
        Note(std::string("Pause:") + this->GetTaskName());
        Base::Pause();
    }
    void Resume() override {
        Note(std::string("Resume:") + this->GetTaskName());
        Base::Resume();
    }
    void onTaskAttached(CCZanTask* child, const char* name, const char* identity) override {
        // Name and identity are joined as C strings, so both must be non-null; an absent identity
        // has to arrive as empty text.
        Note(std::string("Attached:") + this->GetTaskName() + "<-" + name + identity);
    }
    void onTaskDetached(CCZanTask* child, const char* name, const char* identity) override {
        Note(std::string("Detached:") + this->GetTaskName() + "<-" + name + identity);
    }
    // The base part is still alive while this body runs, so the task name can still be read.
    ~ProbeOf() override { Note(std::string("Destroyed:") + this->GetTaskName()); }
    bool failInit = false;
};

class Probe : public ProbeOf<CCZanTask> {};
class SceneProbe : public ProbeOf<CCZanScene> {};
class KeptProbe : public ProbeOf<CCZanTask> {
public:
    // Set in the constructor, so the manager finds the flag in place from the first attach on.
    KeptProbe() { m_bKeepAlive = true; }
};
class FailingProbe : public ProbeOf<CCZanTask> {
public:
    FailingProbe() { failInit = true; }
};

// A creator in the form the manager registers. It names the task before handing it back, so the
// probe's later notes carry the right name.
template <class T>
CCZanTask* Create(const char* name, const char* identity) {
    T* t = new T();
    t->SetNameIdentity(name, identity);
    Note(std::string("Create:") + name + (identity ? identity : ""));
    return t;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Events().clear();
        engine::Device::reset();
        engine::FileUtils::destroyInstance();
        scratch = std::filesystem::temp_directory_path() /
                  ("frame_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(scratch);
        // The engine reads from DataDir(), which a derived test can override, and gets the scratch
        // folder as its second path.
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder(DataDir().string(), scratch.string()));
        // The sink captures this, so TearDown must put the old one back before the fixture is
        // destroyed.
        oldSink = engine::setLogSink([this](const std::string& l) { logLines.push_back(l); });
        engine::Director* d = engine::Director::getInstance();
        d->setOpenGLView(engine::GLView::createWithRect("test", engine::Rect(0, 0, 1280, 720)));
        manager = CCZanTaskManager::getInstance();
        d->runWithScene(manager);
        // Runs last because registering creators needs the manager.
        Register();
    }
    void TearDown() override {
        CommonFadeScene::SetDeveloperLayerFactories(nullptr, nullptr);
        // Destroying the director must also take the manager with it; the next line checks that,
        // since a survivor would carry its tasks into the next test.
        engine::Director::destroyInstance();
        EXPECT_EQ(CCZanTaskManager::m_pManager, nullptr);
        engine::FileUtils::destroyInstance();
        engine::setLogSink(oldSink);
        std::filesystem::remove_all(scratch);
    }
    virtual std::filesystem::path DataDir() { return SourceDir() / "data"; }
    virtual void Register() {
        manager->SetTaskNameCreator("Probe", Create<Probe>);
        manager->SetTaskNameCreator("Scene", Create<SceneProbe>);
        manager->SetTaskNameCreator("Kept", Create<KeptProbe>);
        manager->SetTaskNameCreator("Failing", Create<FailingProbe>);
        manager->SetTaskNameCreator("CommonFadeScene", create_CommonFadeScene);
    }
    void Frames(int n = 1) {
        // The fixed step makes durations countable whatever the machine's speed: 0.7 s is 42
        // frames.
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(1.f / 60.f);
    }
    // The fade cover in place, as at launch.
    CommonFadeScene* WithCover() {
        manager->SetFadeManager("CommonFadeScene");
        // The cover is attached in a frame, so it is asked for only after one has run.
        Frames();
        return manager->GetFadeCover();
    }

    CCZanTaskManager* manager = nullptr;
    std::filesystem::path scratch;
    std::vector<std::string> logLines;
    engine::LogSink oldSink;
};

}  // namespace frame_test
