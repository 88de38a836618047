/*
 * Gives every test its own set of engine singletons and a temporary resource folder, then removes
 * both. A test puts its files in place with the writing helpers, builds nodes under the scene or
 * the ready map view, and advances time with frames. The object count taken during set-up is
 * compared after everything has been destroyed, so a leaked or over-released reference fails the
 * test that caused it.
 */
#pragma once
// A fresh director with a 1280 x 720 view and a running scene over a scratch folder, the renderer
// attached, a configured map view in the scene, and balanced reference counts at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjBase.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLProgram.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "tests/support/TestMapObj.h"

namespace style_test {

using TestObj = test_support::TestMapObj;

class StyleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A director left by an earlier test would hold objects that distort the count taken
        // below.
        engine::Director::destroyInstance();
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/map_style_XXXXXX";
        dir = mkdtemp(tmpl);
        delete engine::FileUtils::getInstance();
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder(dir, dir + "/"));
        engine::clearMessageBoxes();
        // Read before the new director exists, so all that the test creates has to be gone again
        // at the end.
        live = engine::Ref::liveObjects();
        auto* d = engine::Director::getInstance();
        d->setOpenGLView(engine::GLView::createWithRect("test", engine::Rect(0, 0, 1280, 720)));
        engine::Renderer::getInstance()->attach(d);
        scene = engine::Scene::create();
        d->runWithScene(scene);
        // The scene becomes the running one inside the loop; a step of zero time does this without
        // advancing any animation.
        d->mainLoop(0.f);
        view = Map45SpaceView::create();
        ASSERT_TRUE(view->init_with_config({20, 20, 64.f, 32.f}));
        scene->addChild(view);
    }
    void TearDown() override {
        // The renderer, the caches and the director can all hold references, so they go before the
        // count is compared.
        engine::Renderer::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::GLProgramCache::destroyInstance();
        engine::Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
        engine::clearMessageBoxes();
        engine::FileUtils::destroyInstance();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    void write(const std::string& name, const std::string& content) {
        std::string path = dir + "/" + name;
        // For a plain name such as "noise.png" the last slash is the one after the scratch folder,
        // so mkdir -p gets a folder that already exists, which it accepts.
        std::string mk = "mkdir -p '" + path.substr(0, path.find_last_of('/')) + "'";
        ASSERT_EQ(std::system(mk.c_str()), 0);
        std::ofstream(path, std::ios::binary) << content;
    }
    // Copies a file of the repository's data folder into the scratch folder.
    void copyData(const std::string& name) {
        const char* src = std::getenv("GAME_SOURCE_DIR");
        // A failed ASSERT leaves only this helper, and the calling test runs on.
        ASSERT_NE(src, nullptr);
        std::ifstream in(std::string(src) + "/data/" + name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name;
        std::stringstream ss;
        ss << in.rdbuf();
        write(name, ss.str());
    }
    // A plain picture of one colour.
    void writePicture(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        std::string path = dir + "/" + name;
        std::string mk = "mkdir -p '" + path.substr(0, path.find_last_of('/')) + "'";
        ASSERT_EQ(std::system(mk.c_str()), 0);
        // Four bytes a pixel; the cast comes first so that the product is computed in size_t and
        // not in int.
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = r;
            px[i + 1] = g;
            px[i + 2] = b;
            px[i + 3] = 255;
        }
        engine::Image img;
        ASSERT_TRUE(img.initWithRawData(px.data(), w, h));
        ASSERT_TRUE(img.saveToFile(path));
    }
    void frames(int n, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(dt);
    }

    std::string dir;
    long live = 0;
    // Plain pointers, kept alive by the director and the scene, so they are not valid after
    // TearDown.
    engine::Scene* scene = nullptr;
    Map45SpaceView* view = nullptr;
};

}  // namespace style_test
