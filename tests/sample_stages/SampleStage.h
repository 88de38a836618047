#pragma once
// One sample stage of data/ in play through the stage hub (SampleStagePlay), over the engine on
// the sample data; the file layer behind the Java stand-ins reads the scripts from data/ too.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameLogic/LuaExecuteMgr.h"
#include "Platform/Android/JniBridge.h"
#include "Stream/FileManagerSkein.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/LuaEngine.h"
#include "tests/support/SampleEngine.h"
#include "tests/support/SampleStagePlay.h"

namespace sample_stage {

class SampleStage : public ::testing::Test, protected SampleStagePlay {
protected:
    void SetUp() override {
        // One folder a test, also for the parameterised ones (whose names hold a '/').
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        eng.up("sample_stage", name);
        eng.record.reset();  // the stage play makes the player record
        android::JavaSide::get().reset();
        android::JavaSide::get().with([&](android::JavaState& s) {
            s.packageDir = (test_support::sourceDir() / "data").string();
            s.filesDir = (eng.scratch / "files").string();
        });
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        CFileManagerSkein::CreateInstance();
        CFileManagerSkein::Instance()->OpenGlobalDark(false);
        CFileManagerSkein::Instance()->InitDefFileSystem();
        engine::LuaEngine::destroyInstance();
        lua = std::make_unique<LuaExecuteMgr>();
    }
    void TearDown() override {
        dropCircle();
        down();
        engine::AutoreleasePool::getInstance()->clear();
        lua.reset();
        engine::LuaEngine::destroyInstance();
        engine::ScriptEngineManager::destroyInstance();
        CFileManagerSkein::DestoryInstance();
        JNI_OnUnload(GetJavaVM(), nullptr);
        eng.down();
    }
    // The "error" boxes shown so far, as "title: message" lines.
    static std::vector<std::string> errorBoxes() {
        std::vector<std::string> out;
        for (const auto& b : engine::messageBoxes())
            if (b.title == "error") out.push_back(b.title + ": " + b.message);
        return out;
    }

    test_support::SampleEngine eng;
    std::unique_ptr<LuaExecuteMgr> lua;
};

}  // namespace sample_stage
