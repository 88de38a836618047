// The title screen in a host run: a new player accepts the agreement, the picture shows the
// title, and the back key with nothing open ends the run.
#include <gtest/gtest.h>

#include <string>

#include "BootFixture.h"
#include "Frame/AppDelegate.h"
#include "engine/Image.h"

using boot_test::Brightness;
using boot_test::CountLines;
using boot_test::HostRun;

namespace {

// Pixels brighter than 200 in every channel (white text) in a rectangle, design points, y up.
int WhitePixels(const engine::Image& img, int x0, int y0, int w, int h) {
    return boot_test::CountPixels(img, x0, y0, w, h, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; });
}

TEST(TitleRun, ANewPlayersTitleAfterTheAgreementAndTheBackKeyEndsTheRun) {
    // Agree to document 10, then 11 (the dialog's agree button); then a picture; then the back key.
    HostRun run("frame 1280 720\nframes 120\nat 10 tap 760 80\nat 20 tap 760 80\nat 30 picture\nat 40 key 6\n",
                [] { return new AppDelegate(); });
    ASSERT_EQ(run.rc, 0);
    const auto& t = run.trace();
    EXPECT_EQ(CountLines(t, "GameStartScene: the title starts (new player)"), 1);
    EXPECT_EQ(CountLines(t, "GameService: consent stored"), 1);
    EXPECT_EQ(CountLines(t, "GameStartScene: back key with nothing open, the application stops"), 1);
    EXPECT_EQ(CountLines(t, "the Java side was asked to stop the application"), 1);
    EXPECT_LT(HostRun::FrameOf(t.back()), 50) << t.back();

    engine::Image img;
    ASSERT_TRUE(img.initWithImageFile(run.out + "/frames/frame_00030.png"));
    ASSERT_EQ(img.getWidth(), 1280);
    ASSERT_EQ(img.getHeight(), 720);
    // Continue (greyed out, at 290, 470) is darker than new game (at 290, 390); both 260 x 70.
    const double cont = Brightness(img, 160, 435, 260, 70);
    const double fresh = Brightness(img, 160, 355, 260, 70);
    EXPECT_LT(cont + 20, fresh) << cont << " " << fresh;
    // The version label at the top left and the white tip line at the bottom middle.
    EXPECT_GT(WhitePixels(img, 20, 675, 120, 30), 20);
    EXPECT_GT(WhitePixels(img, 440, 2, 400, 28), 20);
    // Nothing white where neither is.
    EXPECT_EQ(WhitePixels(img, 560, 560, 100, 60), 0);
}

}  // namespace
