#pragma once
// A director with a view (1280 x 720 unless a test sets its own frame), the sample data folder
// as the engine's files, a scratch folder for tables of a test's own, and frames of 1/60 s.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Scene.h"

namespace ui_test {

inline std::filesystem::path SourceDir() {
    const char* s = std::getenv("GAME_SOURCE_DIR");
    return s ? std::filesystem::path(s) : std::filesystem::current_path();
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        engine::Device::reset();
        engine::FileUtils::destroyInstance();
        scratch = std::filesystem::temp_directory_path() /
                  ("ui_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(scratch);
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder((SourceDir() / "data").string(), scratch.string()));
        oldSink = engine::setLogSink([this](const std::string& l) { logLines.push_back(l); });
        live = engine::Ref::liveObjects();
        View(1280, 720);
    }
    void TearDown() override {
        engine::Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
        engine::FileUtils::destroyInstance();
        engine::setLogSink(oldSink);
        std::filesystem::remove_all(scratch);
    }
    // A fresh view with the frame, design 1280 x 720 with fixed width, and a running scene.
    void View(float w, float h) {
        engine::Director* d = engine::Director::getInstance();
        engine::GLView* v = engine::GLView::createWithRect("test", engine::Rect(0, 0, w, h));
        d->setOpenGLView(v);
        v->setDesignResolutionSize(1280, 720, engine::ResolutionPolicy::FIXED_WIDTH);
        if (!scene) {
            scene = engine::Scene::create();
            d->runWithScene(scene);
            Frames(1);
        }
    }
    void Frames(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::filesystem::path p = scratch / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    engine::Scene* scene = nullptr;
    std::filesystem::path scratch;
    std::vector<std::string> logLines;
    engine::LogSink oldSink;
    long live = 0;
};

}  // namespace ui_test
