// The video task over the real file layer: the boot's video job makes the scrambled cache copy,
// the task restores its head before playing and scrambles it again when it goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BootFixture.h"
#include "Scene/SceneFlow.h"
#include "UI/UiCustomVideoPlayer.h"
#include "engine/Director.h"
#include "engine/GLView.h"
#include "engine/VideoPlayer.h"

using boot_test::VideoJobFixture;

namespace {

constexpr unsigned kHead = StartUpScene::kHeadBytes;

TEST_F(VideoJobFixture, TheVideoTaskRestoresTheHeadBeforePlayAndScramblesItWhenItGoes) {
    start();
    task->CombineVideos(false, 3);
    pump();
    const std::string packaged = original("game_field/video/opening.mp4");
    ASSERT_GT(packaged.size(), kHead);
    ASSERT_NE(cache("opening.bin").substr(0, 64), packaged.substr(0, 64));  // the job left it scrambled

    engine::Director* d = engine::Director::getInstance();
    d->setOpenGLView(engine::GLView::createWithRect("test", engine::Rect(0, 0, 1280, 720)));
    int ends = 0;
    VideoDada* dada = VideoDada::create("opening.", true, [&] { ++ends; });
    CCZanTask* video = StartUpScene::create_StartUpScene("StartUpScene", nullptr);
    video->setUserObject(dada);
    ASSERT_TRUE(video->init());
    EXPECT_EQ(dada->getReferenceCount(), 1u);   // only the task's node holds it now
    EXPECT_EQ(cache("opening.bin"), packaged);  // head restored, rest as copied
    auto* player = static_cast<StartUpScene*>(video)->GetVideoPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getFilePath(), std::string(fm->getWritePath()) + "opening.bin");
    EXPECT_TRUE(player->getPlayer()->isPlaying());  // the restored head names its duration
    EXPECT_EQ(ends, 0);

    video->release();
    const std::string after = cache("opening.bin");
    ASSERT_EQ(after.size(), packaged.size());
    EXPECT_NE(after.substr(0, kHead), packaged.substr(0, kHead));
    EXPECT_EQ(after.substr(kHead), packaged.substr(kHead));
    engine::Director::destroyInstance();
}

TEST_F(VideoJobFixture, AShortPackagedHeadWritesOnlyTheBytesRead) {
    put("game_field/video/opening.mp4", "duration=3\n");  // shorter than the head
    start();
    writeCache("opening.bin", std::string(40960, 'c'));
    engine::Director::getInstance()->setOpenGLView(
        engine::GLView::createWithRect("test", engine::Rect(0, 0, 1280, 720)));
    VideoDada* dada = VideoDada::create("opening.", false, nullptr);
    CCZanTask* video = StartUpScene::create_StartUpScene("StartUpScene", nullptr);
    video->setUserObject(dada);
    ASSERT_TRUE(video->init());
    EXPECT_EQ(cache("opening.bin"), "duration=3\n" + std::string(40960 - 11, 'c'));
    video->release();
    engine::Director::destroyInstance();
}

// A video name from a table that climbs out of the cache is never written: neither the restored
// head nor the scrambled one when the task goes.
TEST_F(VideoJobFixture, AVideoNameThatClimbsWritesNothing) {
    start();
    engine::Director::getInstance()->setOpenGLView(
        engine::GLView::createWithRect("test", engine::Rect(0, 0, 1280, 720)));
    const std::filesystem::path cacheDir = fm->getWritePath();
    VideoDada* dada = VideoDada::create("../x.", false, nullptr);
    CCZanTask* video = StartUpScene::create_StartUpScene("StartUpScene", nullptr);
    video->setUserObject(dada);
    ASSERT_TRUE(video->init());
    video->release();
    EXPECT_FALSE(std::filesystem::exists(cacheDir / ".x.bin"));
    EXPECT_FALSE(std::filesystem::exists(cacheDir.parent_path().parent_path() / "x.bin"));
    engine::Director::destroyInstance();
}

}  // namespace
