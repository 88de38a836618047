/*
 * Gives a drawing test its own engine state and takes it down again. SetUp drops the old director,
 * points file access at the scratch folder, collects log lines in logs and notes the count of live
 * engine objects before the renderer is attached. TearDown destroys the singletons first and only
 * then compares that count, so a reference kept or dropped once too often fails the test.
 */
#pragma once
// Engine tests of the drawing side: a fresh director over a scratch folder, the renderer
// attached, and every engine object released at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLProgram.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        char tmpl[] = "/tmp/engine_render_XXXXXX";
        dir = mkdtemp(tmpl);
        delete engine::FileUtils::getInstance();
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder(dir, dir + "/"));
        // The sink captures this, so TearDown must put the old one back before the fixture is
        // gone.
        oldSink = engine::setLogSink([this](const std::string& l) { logs.push_back(l); });
        engine::clearMessageBoxes();
        live = engine::Ref::liveObjects();
        engine::Renderer::getInstance()->attach(engine::Director::getInstance());
    }
    void TearDown() override {
        engine::Renderer::destroyInstance();
        engine::ArmatureDataManager::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::GLProgramCache::destroyInstance();
        engine::Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
        engine::setLogSink(oldSink);
        engine::clearMessageBoxes();
        engine::FileUtils::destroyInstance();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    void write(const std::string& name, const std::string& content) {
        std::string path = dir + "/" + name;
        size_t slash = path.find_last_of('/');
        std::string mk = "mkdir -p '" + path.substr(0, slash) + "'";
        // A failed ASSERT leaves only this function; the calling test goes on without the file.
        ASSERT_EQ(std::system(mk.c_str()), 0);
        std::ofstream(path, std::ios::binary) << content;
    }
    // Runs n frames of the director at 60 per second.
    void frames(int n) {
        // The step is fixed, so 30 calls are half a second of engine time however long they take.
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(1.f / 60.f);
    }

    std::string dir;
    std::vector<std::string> logs;
    engine::LogSink oldSink;
    long live = 0;
};
