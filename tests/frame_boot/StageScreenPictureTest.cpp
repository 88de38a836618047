// The stage start screen and the stage map in the host's pictures, reached the way a player (and
// the developer console) reaches them: the title's new game and the console's stage jump for the
// start screen; the console's chapter progress, then a relaunch and the title's continue for the
// map.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/frame_boot/BootFixture.h"

namespace boot_test {
namespace {

// The two agreement documents and new game (the stage start screen's scene comes up with the
// opening video below it).
constexpr const char* kNewGame = "frame 1280 720\nat 10 tap 760 80\nat 20 tap 760 80\nat 35 tap 290 390\n";

bool Picture(const HostRun& run, const std::string& name, engine::Image& img) {
    return img.initWithImageFile(run.out + "/frames/" + name);
}

// The console's jump to stage 8 at frame 100: the start screen fades in over 1 s, then the
// click-to-start fades in over 1.5 s and out over 1.5 s, again and again.
TEST(StageScreenPicture, TheStartScreenShowsTheStagePictureAndTheBlinkingClickToStart) {
    HostRun run(std::string(kNewGame) + "frames 290\nat 100 gm 1 8\nat 170 picture\nat 190 picture\nat 280 picture\n");
    ASSERT_EQ(run.rc, 0);
    EXPECT_GE(FindLine(run.trace(), "input: gm 1 8"), 0);
    EXPECT_EQ(CountLines(run.trace(), "error"), 0);

    // The meadow's scene picture (green) fills the view once the layer has faded in.
    engine::Image in, shown, out;
    ASSERT_TRUE(Picture(run, "frame_00170.png", in));
    ASSERT_TRUE(Picture(run, "frame_00190.png", shown));
    ASSERT_TRUE(Picture(run, "frame_00280.png", out));
    for (const engine::Image* img : {&in, &shown, &out})
        EXPECT_TRUE(Near(At(*img, 300, 500), 90, 160, 80)) << Show(At(*img, 300, 500));
    // The click-to-start, a quarter up the view: fully shown 1.5 s after the jump, gone at 3 s.
    EXPECT_TRUE(Near(At(shown, 500, 180), 250, 240, 200)) << Show(At(shown, 500, 180));
    EXPECT_TRUE(Near(At(out, 500, 180), 90, 160, 80)) << Show(At(out, 500, 180));
}

// The console marks the tutorial done, then sets chapter progress 5 (stage 5 has no row: the
// start screen of stage 1 is shown instead) and the game saves; on the next
// launch the title's continue opens the stage map: the panels of stages 2 to 5 are drawn, those
// of stages 6 and 7 are not.
TEST(StageScreenPicture, TheMapAtProgress5ShowsPanels0To3) {
    const std::string name = "map_progress_5";
    {
        HostRun first(std::string(kNewGame) + "frames 160\nat 100 gm 6 0\nat 110 gm 1 5\n", nullptr, name,
                      {.relaunch = false, .keep = true, .wav = ""});
        ASSERT_EQ(first.rc, 0);
        EXPECT_GE(FindLine(first.trace(), "input: gm 1 5"), 0);
    }
    HostRun again("frame 1280 720\nframes 200\nat 40 tap 290 470\nat 190 picture\n", nullptr, name,
                  {.relaunch = true, .keep = false, .wav = ""});
    ASSERT_EQ(again.rc, 0);
    EXPECT_EQ(CountLines(again.trace(), "error"), 0);
    engine::Image img;
    ASSERT_TRUE(Picture(again, "relaunch_frame_00190.png", img));
    // The stage buttons' centres; a point of each left of its stars is in the stage's own colour.
    const int centres[6][2] = {{231, 285}, {200, 551}, {475, 575}, {545, 255}, {718, 530}, {929, 201}};
    for (int i = 0; i < 6; ++i) {
        const Rgb c = At(img, centres[i][0] - 30, centres[i][1] - 7 + 20);
        EXPECT_EQ(Near(c, 90 + 25 * (i + 1), 180, 120), i < 4) << "panel " << i << ": " << Show(c);
    }
}

}  // namespace
}  // namespace boot_test
