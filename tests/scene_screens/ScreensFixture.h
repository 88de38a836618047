#pragma once
// The front-end screens' common ground: the Java side reset and loaded, the engine stand-in over
// the sample data (test_support::SampleEngine), the sound engine, and the task manager with the
// start-up and scene tasks registered as the running scene. A suite adds its own tasks and runs
// the first frame in its SetUp, and releases what it built on top in releaseOwn().
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Frame/AppDelegate.h"
#include "Platform/Android/JniBridge.h"
#include "Record/AchieveMgr.h"
#include "Scene/SceneFlow.h"
#include "Sound/SoundEnvelope.h"
#include "Task/CCZanTaskManager.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/VideoPlayer.h"
#include "tests/support/SampleEngine.h"

namespace screens_test {

class ManagedScreens : public ::testing::Test, protected test_support::SampleEngine {
protected:
    // prefix names the scratch folder.
    explicit ManagedScreens(std::string prefix) : scratchPrefix(std::move(prefix)) {}

    void SetUp() override {
        android::JavaSide::get().reset();
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        up(scratchPrefix);
        SoundEnvelope::getInstance();
        manager = CCZanTaskManager::getInstance();
        RegisterStartupTasks(manager);
        RegisterSceneTasks(manager);
        engine::Director::getInstance()->runWithScene(manager);
    }
    void TearDown() override {
        engine::Renderer::getInstance()->detach();
        engine::Director::destroyInstance();
        engine::VideoPlayer::clearMediaDurations();
        releaseOwn();
        delete AchieveMgr::m_sSingleton;
        delete SoundEnvelope::m_sSingleton;
        down();
        JNI_OnUnload(GetJavaVM(), nullptr);
    }
    // What the suite built on top, released after the director and before the shared parts.
    virtual void releaseOwn() {}

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(1.f / 60.f);
    }

    CCZanTaskManager* manager = nullptr;

private:
    std::string scratchPrefix;
};

}  // namespace screens_test
