/*
 * Shared set-up and tear-down for the UI tests, with helpers to step a frame and to count error
 * boxes. SetUp notes how many counted objects are alive, and TearDown compares against that number
 * after the singletons are gone, so an object that a test leaks fails that test. Log lines are
 * collected in the fixture until the old sink is put back.
 */
#pragma once
// Every UI test starts with a fresh director and a running scene, reads files from the sample
// data folder, and ends with every object released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/LayoutReader.h"
#include "tests/support/TextSizes.h"

using test_support::LH;
using test_support::W;

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        // Taken after the old director is gone, so what it held does not count towards the
        // baseline.
        _live = engine::Ref::liveObjects();
        const char* src = std::getenv("GAME_SOURCE_DIR");
        std::string root = std::string(src ? src : ".") + "/data";
        delete engine::FileUtils::getInstance();
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder(root, "/tmp"));
        _oldSink = engine::setLogSink([this](const std::string& l) { logs.push_back(l); });
        engine::clearMessageBoxes();
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        engine::Director::getInstance()->mainLoop(0.f);
    }
    void TearDown() override {
        scene = nullptr;
        engine::ui::GUIReader::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::Director::destroyInstance();
        // The singletons must go first: objects they still hold would count as leaks here.
        EXPECT_EQ(engine::Ref::liveObjects(), _live) << "reference counts are not balanced";
        engine::setLogSink(_oldSink);
        engine::clearMessageBoxes();
        engine::FileUtils::destroyInstance();
    }
    // One frame of the director.
    void frame(float dt = 1.f / 60.f) { engine::Director::getInstance()->mainLoop(dt); }
    size_t errorBoxes() const {
        size_t n = 0;
        for (const auto& b : engine::messageBoxes()) n += b.title == "error";
        return n;
    }

    // Borrowed pointer; TearDown clears it before the director goes.
    engine::Scene* scene = nullptr;
    std::vector<std::string> logs;
    long _live = 0;
    engine::LogSink _oldSink;
};
