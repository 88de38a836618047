/*
 * Points the engine's file lookups at a folder made by mkdtemp, writes a sheet and an armature
 * export into it, and registers the export so that a derived test can create "duo" at once. The
 * count of live engine objects is taken before the first picture is made and compared after the
 * singletons are destroyed, so a test that leaves a node behind fails in TearDown. Test bodies may
 * call the write helpers too, to add files under the same folder.
 */
#pragma once
// Tests over armatures and pictures: a fresh director over a scratch package folder holding one
// armature export ("game_field/arma/obj/duo.ExportJson", two bones on one 8 x 8 sheet), and
// every engine object released at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"

class ArmatureFixture : public ::testing::Test {
protected:
    static constexpr const char* kExport = "game_field/arma/obj/duo.ExportJson";

    void SetUp() override {
        engine::Director::destroyInstance();
        // mkdtemp replaces the six X in place, so the template has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/common_util_XXXXXX";
        dir = mkdtemp(tmpl);
        delete engine::FileUtils::getInstance();
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder(dir, dir + "/"));
        oldSink = engine::setLogSink([](const std::string&) {});
        engine::clearMessageBoxes();
        // The baseline comes after the old director is gone and before the first Image exists, so
        // whatever is created from here on must be released again.
        live = engine::Ref::liveObjects();
        writePicture("game_field/arma/obj/duo0.png", 8, 8);
        write(kExport, R"({
          "format": "isogame-armature", "version": 1, "contentScale": 2.0,
          "armatures": [
            { "name": "duo",
              "bones": [
                { "name": "body", "displays": [ { "type": "sprite", "name": "body", "rect": [0, 0, 4, 8] },
                                                { "type": "sprite", "name": "alt", "rect": [4, 0, 4, 8] } ] },
                { "name": "head", "parent": "body", "y": 8,
                  "displays": [ { "type": "sprite", "name": "head", "rect": [0, 0, 2, 2] } ] } ] } ],
          "animations": [
            { "name": "duo",
              "movements": [ { "name": "idle", "frames": 10, "loop": true },
                             { "name": "face#3 card#2 story#4", "frames": 4 } ] } ]
        })");
        ASSERT_TRUE(engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(kExport));
    }
    void TearDown() override {
        // The caches and the director go before the count, because objects they still hold would
        // otherwise show up as a surplus.
        engine::ArmatureDataManager::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
        engine::setLogSink(oldSink);
        engine::clearMessageBoxes();
        engine::FileUtils::destroyInstance();
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& name, const std::string& content) {
        std::filesystem::path path = std::filesystem::path(dir) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void writePicture(const std::string& name, int w, int h) {
        std::filesystem::path path = std::filesystem::path(dir) / name;
        std::filesystem::create_directories(path.parent_path());
        engine::Image* image = new engine::Image();
        image->initWithSize(w, h);
        // Sets every fourth byte from index 3: with four bytes a pixel, an 8 x 8 picture gets 64
        // alpha bytes of 255 and is opaque.
        for (size_t i = 3; i < image->data().size(); i += 4) image->data()[i] = 255;
        ASSERT_TRUE(image->saveToFile(path.string()));
        image->release();
    }

    std::string dir;
    engine::LogSink oldSink;
    long live = 0;
};
