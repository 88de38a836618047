// The HUD in the host's picture on the main-line sample stage: before the first kill the kill bar
// is empty and the score reads 0; after the road of one kill (the wanted farmer's soul collected)
// the bar is filled to kills / full of its width and the score shows the stage model's score.
// The buttons of the task panel and the eye panel lie inside the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/NewFileReadSLK.h"
#include "engine/Font.h"
#include "tests/frame_boot/BootFixture.h"

namespace boot_test {
namespace {

// The way in to stage 8 (the agreement, new game, the console's jump, the start click; the play
// scene is up at about frame 174), a picture at 250, the tap pair on rake 2001 at 260 and 275
// (the wanted farmer walks into it), his soul collected at about frame 717, a picture at 780.
constexpr const char* kScript =
    "frame 1280 720\nframes 790\nat 10 tap 760 80\nat 20 tap 760 80\nat 35 tap 290 390\nat 100 gm 1 8\n"
    "at 130 tap 640 360\nat 250 picture\nat 260 tap 610 350\nat 275 tap 610 350\nat 780 picture\n";

// Where the task panel's widgets are drawn at 1280 x 720 (panel scale 1), design points, y up:
// the panel's top-right corner at (1280 + 78, 720 - 11), the panel 394 x 165, so its origin is at
// (964, 544). The kill bar's back (200 x 32, left-aligned at (10, 70) of the panel) spans x 974 to
// 1174; the bar (its lower half) rows 598 to 614. The score text is centred at (250, 135) of the
// panel.
constexpr int kBarLeft = 974, kBarWidth = 200, kBarRow = 606;
// Its back (160 x 40, centred at (200, 135)) spans x 1084 to 1244, y 659 to 699, inside a frame
// 3 points wide.
constexpr int kScoreX = 1214, kScoreY = 679;
constexpr float kScoreSize = 28.f;
constexpr struct { int x0, x1, y0, y1; } kScoreInner = {1087, 1241, 662, 696};

// The bar's red (220, 60, 60) and its back's dark blue-grey (30, 30, 40).
bool IsBar(Rgb c) { return c.r > 150 && c.g < 110 && c.b < 110; }
bool IsBack(Rgb c) { return std::abs(c.r - 30) <= 6 && std::abs(c.g - 30) <= 6 && std::abs(c.b - 40) <= 6; }

// The run of bar pixels from the bar's left along its middle row, and the width of bar and back
// together (the whole bar's width).
struct BarRun {
    int filled = 0, whole = 0;
};
BarRun MeasureBar(const engine::Image& img) {
    BarRun run;
    int x = kBarLeft;
    while (x < 1280 && IsBar(At(img, x, kBarRow))) ++x;
    run.filled = x - kBarLeft;
    while (x < 1280 && IsBack(At(img, x, kBarRow))) ++x;
    run.whole = x - kBarLeft;
    return run;
}

// How well a line of text in the engine's font is drawn light on the score's dark back with its
// box's centre near (cx, cy) (within 6 points either way): the best share, over those places, of
// the line's clearly covered pixels that are light and of its clearly empty pixels that are not,
// counting only pixels inside the back's frame.
double TextMatch(const engine::Image& img, const std::string& text, int cx, int cy) {
    const auto mask = engine::font::lineMask(text, kScoreSize, 0);
    if (!mask) return 0.0;
    auto alpha = [&](int x, int y) {
        return x < 0 || y < 0 || x >= mask->width || y >= mask->height ? 0
                                                                       : int(mask->alpha[size_t(y * mask->width + x)]);
    };
    double best = 0.0;
    for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
            const int left = cx + dx - mask->width / 2, top = cy + dy + mask->height / 2;  // y up
            int agree = 0, counted = 0;
            for (int y = 0; y < mask->height; ++y) {
                for (int x = 0; x < mask->width; ++x) {
                    const int a = alpha(x, y);
                    const bool covered = a >= 200;
                    const bool empty = a == 0 && alpha(x - 1, y) == 0 && alpha(x + 1, y) == 0 && alpha(x, y - 1) == 0 &&
                                       alpha(x, y + 1) == 0;
                    const int px = left + x, py = top - y;
                    if ((!covered && !empty) || px < kScoreInner.x0 || px >= kScoreInner.x1 || py < kScoreInner.y0 ||
                        py >= kScoreInner.y1)
                        continue;
                    const Rgb c = At(img, px, py);
                    ++counted;
                    agree += ((c.r + c.g + c.b) / 3 > 140) == covered;
                }
            }
            if (counted) best = std::max(best, double(agree) / counted);
        }
    }
    return best;
}

// The kill count of a full bar on stage 8: entry 0 of its kill milestone list.
int FullBarOfStage8() {
    std::ifstream f(SourceDir() / "data/game_field/config/stageInfo.slk", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    NewFileReadSLK table;
    table.setCharsetConvert(false);
    table.setKeyColumnName("stageID");
    if (!table.GetInfoFromMemory(bytes.data(), unsigned(bytes.size())) || table.GetIndexRow(8) < 0) return 0;
    int full = 0;
    return std::sscanf(table.GetString("killCount"), "%d", &full) == 1 ? full : 0;
}

TEST(HudPicture, AfterOneKillTheBarIsFilledToKillsOverFullAndTheScoreShowsTheModelsScore) {
    HostRun run(kScript);
    ASSERT_EQ(run.rc, 0);
    const auto& t = run.trace();
    ASSERT_EQ(CountLines(t, "error"), 0);
    // The model's score after the kill: the worth of the one collected soul.
    const long soul = FindLine(t, "stage model: soul worth ");
    ASSERT_GE(soul, 0) << "the soul was not collected";
    ASSERT_LT(HostRun::FrameOf(t[size_t(soul)]), 780);
    ASSERT_EQ(CountLines(t, "stage model: soul worth "), 1);
    int worth = 0;
    ASSERT_EQ(std::sscanf(t[size_t(soul)].c_str() + t[size_t(soul)].find("worth ") + 6, "%d", &worth), 1);
    const int full = FullBarOfStage8();
    ASSERT_GT(full, 1);
    ASSERT_TRUE(engine::font::available()) << engine::font::fontFile();

    engine::Image before, after;
    ASSERT_TRUE(before.initWithImageFile(run.out + "/frames/frame_00250.png"));
    ASSERT_TRUE(after.initWithImageFile(run.out + "/frames/frame_00780.png"));

    // The whole bar lies inside the view at its own width; empty before, 1 / full of it after.
    const BarRun empty = MeasureBar(before), one = MeasureBar(after);
    EXPECT_EQ(empty.filled, 0);
    EXPECT_NEAR(empty.whole, kBarWidth, 2);
    EXPECT_NEAR(one.whole, kBarWidth, 2);
    EXPECT_NEAR(one.filled, double(kBarWidth) / full, 2.0) << "full bar at " << full << " kills";

    // The buttons at the right edge lie inside the view: the task panel's pause (200, 200, 210) and
    // replay (90, 170, 240) buttons, the eye button (160, 120, 240) of the eye panel; the win
    // button, placed at the right edge for the stage's end, is a clear touch area while the stage
    // plays (its sign is the win armature's, shown with it).
    for (const engine::Image* img : {&before, &after}) {
        EXPECT_TRUE(Near(At(*img, 1239, 634), 200, 200, 210));
        EXPECT_TRUE(Near(At(*img, 1189, 634), 90, 170, 240));
        EXPECT_TRUE(Near(At(*img, 1214, 94), 160, 120, 240));
        EXPECT_TRUE(Near(At(*img, 1250, 470), 0, 0, 0));
    }

    // The score: "0" before, the model's digits after. The renderer draws the font's own line
    // picture, so the right text matches to the pixel, and a text one digit off does not.
    const std::string digits = std::to_string(worth);
    EXPECT_GT(TextMatch(before, "0", kScoreX, kScoreY), 0.999);
    EXPECT_LT(TextMatch(before, digits, kScoreX, kScoreY), 0.9);
    EXPECT_GT(TextMatch(after, digits, kScoreX, kScoreY), 0.999);
    EXPECT_LT(TextMatch(after, "0", kScoreX, kScoreY), 0.99);
    for (size_t i = 0; i < digits.size(); ++i) {
        std::string other = digits;
        other[i] = char('0' + (other[i] - '0' + 5) % 10);
        EXPECT_LT(TextMatch(after, other, kScoreX, kScoreY), 0.99) << other;
    }
}

}  // namespace
}  // namespace boot_test
