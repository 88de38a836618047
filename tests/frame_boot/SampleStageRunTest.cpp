// The road of one kill through the host on the sample package, the way a player goes: the title's
// new game, the console's jump to the main-line sample stage, the start screen's click, then a tap
// pair on the rake that the wanted farmer walks into, and his soul collected. The picture shows
// the stage's objects in the middle of the view; the same script gives the same trace twice.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/frame_boot/BootFixture.h"
#include "tests/support/SampleStagePlay.h"

namespace boot_test {
namespace {

// The two agreement documents, new game, the jump to stage 8 once the stage start screen exists,
// the click that starts it (its play scene is up at about frame 174). Rake 2001 then stands at
// (610, 350) of the 1280 x 720 view (y up), with the map centred in the view. Between the two taps
// (frame 270) the rake is selected and its red circle lies on the ground around it. The farmer's
// body stands by the rake until it is taken away (frame 627); his soul then waits there, a pale
// wisp, until it fades there and flies to the soul icon (frames 655 to 717).
constexpr const char* kKillScript =
    "frame 1280 720\nframes 900\nat 10 tap 760 80\nat 20 tap 760 80\nat 35 tap 290 390\nat 100 gm 1 8\n"
    "at 130 tap 640 360\nat 260 tap 610 350\nat 270 picture\nat 275 tap 610 350\nat 300 picture\nat 600 picture\n"
    "at 640 picture\nat 680 picture\n";

TEST(SampleStageRun, ATapPairOnTheRakeKillsTheWantedFarmerAndHisSoulIsCollected) {
    HostRun run(kKillScript);
    ASSERT_EQ(run.rc, 0);
    const auto& t = run.trace();
    std::vector<std::string> road = {"input: gm 1 8"};
    road.insert(road.end(), sample_stage::roadOfOneKill().begin(), sample_stage::roadOfOneKill().end());
    long at = -1;
    for (const std::string& step : road) {
        const long found = FindLine(t, step, size_t(at + 1));
        EXPECT_GT(found, at) << step;
        if (found >= 0) at = found;
    }
    EXPECT_EQ(CountLines(t, "error"), 0);

    // The map (its grass ground, the walkers, rakes, the well, the hidden props) is drawn in the
    // middle of the view, where neither the HUD nor the dark edge of the view covers it.
    engine::Image img;
    ASSERT_TRUE(img.initWithImageFile(run.out + "/frames/frame_00300.png"));
    EXPECT_GT(Brightness(img, 300, 230, 660, 320), 2.0);
    auto grass = [](int r, int g, int b) { return g > r + 20 && g > b + 20; };
    EXPECT_GT(CountPixels(img, 430, 350, 40, 40, grass), 1500) << "no ground at (430..470, 350..390)";
    // The rake 2001 itself, its wood (red above green) on the grass.
    auto wood = [](int r, int g, int) { return r > g + 20; };
    EXPECT_GT(CountPixels(img, 590, 340, 40, 30, wood), 40);

    // The selection circle: a red ring around the rake's foot (588..628 x 345..364) while it is
    // selected, gone once the second tap activated it; no walker's red stands in that box then.
    auto ring = [](int r, int g, int b) { return r > 150 && g < 90 && b < 90; };
    EXPECT_EQ(CountPixels(img, 585, 343, 48, 24, ring), 0);
    engine::Image selected;
    ASSERT_TRUE(selected.initWithImageFile(run.out + "/frames/frame_00270.png"));
    EXPECT_GT(CountPixels(selected, 585, 343, 48, 24, ring), 100);
    for (auto [x, y] : {std::pair{588, 355}, std::pair{628, 355}, std::pair{608, 364}, std::pair{608, 345}}) {
        EXPECT_TRUE(Near(At(selected, x, y), 198, 4, 4)) << x << "," << y << ": " << Show(At(selected, x, y));
        EXPECT_FALSE(Near(At(img, x, y), 198, 4, 4)) << x << "," << y << ": " << Show(At(img, x, y));
    }

    // The soul: the wisp's pale blue (170, 230, 255, over the grass) above the rake where the body
    // stood, with its two dark eyes; before the body went, the body's red stands there instead.
    auto wisp = [](int r, int g, int b) { return b > 200 && g > 180 && r > 110 && r < 200; };
    auto shirt = [](int r, int g, int b) { return r > 150 && g < 90 && b < 90; };
    engine::Image body, soul;
    ASSERT_TRUE(body.initWithImageFile(run.out + "/frames/frame_00600.png"));
    ASSERT_TRUE(soul.initWithImageFile(run.out + "/frames/frame_00640.png"));
    EXPECT_EQ(CountPixels(body, 570, 355, 34, 50, wisp), 0);
    EXPECT_GT(CountPixels(body, 570, 355, 34, 50, shirt), 150);
    EXPECT_GT(CountPixels(soul, 570, 355, 34, 50, wisp), 200);
    EXPECT_EQ(CountPixels(soul, 570, 355, 34, 50, shirt), 0);
    auto eye = [](int r, int g, int b) { return r < 60 && g < 70 && b > 50 && b < 120; };
    EXPECT_GT(CountPixels(soul, 570, 355, 34, 50, eye), 20);
    // In flight: gone from where it stood, a smaller wisp on its way up to the icon (top right).
    engine::Image flight;
    ASSERT_TRUE(flight.initWithImageFile(run.out + "/frames/frame_00680.png"));
    EXPECT_EQ(CountPixels(flight, 570, 355, 34, 50, wisp), 0);
    EXPECT_GT(CountPixels(flight, 620, 380, 530, 210, wisp), 40);
    EXPECT_EQ(CountPixels(soul, 620, 380, 530, 210, wisp), 0);
}

TEST(SampleStageRun, TheSameScriptGivesTheSameTrace) {
    std::vector<std::string> first;
    {
        HostRun run(kKillScript, nullptr, "first");
        ASSERT_EQ(run.rc, 0);
        first = run.trace();
    }
    HostRun again(kKillScript, nullptr, "again");
    ASSERT_EQ(again.rc, 0);
    EXPECT_EQ(again.trace(), first);
}

}  // namespace
}  // namespace boot_test
