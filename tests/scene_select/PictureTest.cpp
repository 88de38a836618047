// What the stage map and the start screen draw: the renderer's picture of a frame.
#include <cstdint>
#include <cstdlib>

#include "Scene/StageSelect.h"
#include "SelectFixture.h"
#include "engine/Image.h"

namespace {

class Pictures : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        engine::Renderer::getInstance()->attach(engine::Director::getInstance());
    }
    // The colour at a design point (y up) of the frame just drawn.
    struct Rgb {
        int r, g, b;
    };
    Rgb At(int x, int y) {
        engine::Image* img = engine::Renderer::getInstance()->renderFrame();
        const int row = img->getHeight() - 1 - y;
        const uint8_t* px = &img->data()[size_t(row * img->getWidth() + x) * 4];
        return {px[0], px[1], px[2]};
    }
    static bool Near(Rgb a, int r, int g, int b) {
        return std::abs(a.r - r) <= 8 && std::abs(a.g - g) <= 8 && std::abs(a.b - b) <= 8;
    }
};

}  // namespace

// Chapter progress 5: the panels of stages 2 to 5 are drawn, those of 6 and 7 are not.
TEST_F(Pictures, TheMapAtProgress5ShowsPanels0To3) {
    Player(5, 4, sys_flags::guideDone.mask() | sys_flags::bonus1Open.mask());
    manager->Add("StageSelect");
    Frames(2);
    const int centres[6][2] = {{231, 285}, {200, 551}, {475, 575}, {545, 255}, {718, 530}, {929, 201}};
    for (int i = 0; i < 6; ++i) {
        // A point of the stage button left of its stars, in the stage page's place 7 below.
        const Rgb c = At(centres[i][0] - 30, centres[i][1] - 7 + 20);
        EXPECT_EQ(Near(c, 90 + 25 * (i + 1), 180, 120), i < 4)
            << "panel " << i << ": " << c.r << "," << c.g << "," << c.b;
    }
}

// The start screen: the stage's scene picture, and the click-to-start that fades in and out.
TEST_F(Pictures, TheStartScreenShowsTheStagePictureAndTheBlinkingClickToStart) {
    Player(5, 8, sys_flags::guideDone.mask());
    record->stageViewReturn = true;
    manager->Add("StageSelect");
    Frames(1);
    Frames(60);  // the layer has faded in, the click-to-start is a third in
    EXPECT_TRUE(Near(At(300, 500), 90, 160, 80));
    Frames(30);  // 1.5 s: the click-to-start is fully shown
    EXPECT_TRUE(Near(At(500, 180), 250, 240, 200));
    Frames(90);  // 3.0 s: faded out again
    EXPECT_TRUE(Near(At(500, 180), 90, 160, 80));
}
