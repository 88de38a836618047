/*
 * Checks the post-processing node and the noise effect against a real scene, using uniform values,
 * sprite properties and pixels rather than mocks. The node draws a target into a render texture,
 * and a display sprite shows that texture through a shader program whose uniforms the setters
 * feed. Files a test loads must be in the scratch folder before the node asks for them, so copying
 * and writing come first. State that changes over time is stepped either by calling update
 * directly or by running whole frames of the director.
 */
#include <gtest/gtest.h>

#include "GameRender/Effect/UiEffectNoise1.h"
#include "GameRender/Map/PostProcessNode.h"
#include "engine/GLProgramState.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "tests/map_style/StyleFixture.h"

using namespace style_test;

using PostProcessTest = StyleFixture;

namespace {
// The helpers use EXPECT because gtest's ASSERT macros only compile in functions returning void. A
// failed read is reported with the uniform's name and the test goes on.
engine::Vec4 vec4Of(engine::GLProgramState* st, const char* name) {
    engine::Vec4 v;
    EXPECT_TRUE(st->getUniformVec4(name, &v)) << name;
    return v;
}
float floatOf(engine::GLProgramState* st, const char* name) {
    // A start value that no test expects, so a failed read cannot pass for a uniform that is
    // really 0.
    float v = -99.f;
    EXPECT_TRUE(st->getUniformFloat(name, &v)) << name;
    return v;
}
engine::Vec2 vec2Of(engine::GLProgramState* st, const char* name) {
    engine::Vec2 v(-99.f, -99.f);
    EXPECT_TRUE(st->getUniformVec2(name, &v)) << name;
    return v;
}
}  // namespace

TEST_F(PostProcessTest, ShaderFilesGiveTheUniforms) {
    copyData(PostProcessNode2::kVertexFile);
    copyData(PostProcessNode2::kFragmentFile);
    // Gives u_texture1 a picture to hold. The focus test loads the same shaders without it, and
    // there setShaderFile is still expected to succeed.
    writePicture(PostProcessNode2::kSampleTexture, 4, 4, 10, 20, 30);
    auto* pp = PostProcessNode2::create();
    scene->addChild(pp);
    ASSERT_NE(pp->getRenderTexture(), nullptr);
    EXPECT_EQ(pp->getRenderTexture()->getPixelsWide(), 1280);
    EXPECT_EQ(pp->getContentSize().width, 1280.f);
    ASSERT_NE(pp->getDisplaySprite(), nullptr);
    // Rows of an OpenGL texture start at the bottom, so without the flip the scene would appear
    // upside down.
    EXPECT_TRUE(pp->getDisplaySprite()->isFlippedY());

    ASSERT_TRUE(pp->setShaderFile(PostProcessNode2::kVertexFile, PostProcessNode2::kFragmentFile));
    engine::GLProgramState* st = pp->getGLProgramState();
    ASSERT_NE(st, nullptr);
    // Sprite and node share one state object, which is why a value set on the node reaches what is
    // drawn.
    EXPECT_EQ(pp->getDisplaySprite()->getGLProgramState(), st);
    for (const char* u : {"u_io_factor", "u_center", "u_resolution", "u_texture1", "u_weatherColor1",
                          "u_weatherColor1Mix", "u_noiseInMix"})
        EXPECT_TRUE(st->getGLProgram()->hasUniform(u)) << u;
    // Centre of the fixture's 1280 x 720 view: 1280 / 2 = 640 and 720 / 2 = 360.
    EXPECT_EQ(vec2Of(st, "u_center"), engine::Vec2(640, 360));
    EXPECT_EQ(vec2Of(st, "u_resolution"), engine::Vec2(1280, 720));
    EXPECT_EQ(vec2Of(st, "u_io_factor"), engine::Vec2(1, 1));
    EXPECT_EQ(vec4Of(st, "u_weatherColor1"), engine::Vec4(1, 1, 1, 1));
    EXPECT_EQ(floatOf(st, "u_weatherColor1Mix"), 0.f);
    EXPECT_NE(st->getUniformTexture("u_texture1"), nullptr);
    EXPECT_EQ(pp->getRefTextureCount(), 1u);

    // The rain view's tint goes into the weather uniforms.
    WeatherTintTarget* tint = pp;
    tint->setWeatherColor1({0.2f, 0.3f, 0.6f, 1.f});
    tint->setWeatherColor1Mix(0.35f);
    EXPECT_EQ(vec4Of(st, "u_weatherColor1"), engine::Vec4(0.2f, 0.3f, 0.6f, 1.f));
    // Exact comparison of floats is fine here, since the value is stored and read back without
    // arithmetic.
    EXPECT_EQ(floatOf(st, "u_weatherColor1Mix"), 0.35f);

    pp->setNoiseIn1Mix(0.2f);
    EXPECT_EQ(pp->getNoiseInMix(), 0.2f);
    EXPECT_EQ(floatOf(st, "u_noiseInMix"), 0.2f);

    // Masks: circle 0 is x, circle 2 is y, anything else changes nothing.
    pp->setIsEnablemaskCircleEffect(1, false);
    EXPECT_EQ(pp->getMaskFactors(), engine::Vec2(1, 1));
    pp->setIsEnablemaskCircleEffect(PostProcessNode2::kCircle_Outer, false);
    // The factors build up: outer off gives (1, 0), and inner off then gives (0, 0) because y
    // stays cleared.
    EXPECT_EQ(vec2Of(st, "u_io_factor"), engine::Vec2(1, 0));
    pp->setIsEnablemaskCircleEffect(PostProcessNode2::kCircle_Inner, false);
    EXPECT_EQ(vec2Of(st, "u_io_factor"), engine::Vec2(0, 0));

    // Opacity alone: the picture is not tinted.
    pp->setRenderOpacity(128);
    EXPECT_EQ(pp->getDisplaySprite()->getOpacity(), 128);
    EXPECT_EQ(pp->getDisplaySprite()->getColor(), engine::Color3B::WHITE);
}

TEST_F(PostProcessTest, FocusEasesATenthOfTheWayToTheTouch) {
    copyData(PostProcessNode2::kVertexFile);
    copyData(PostProcessNode2::kFragmentFile);
    auto* pp = PostProcessNode2::create();
    scene->addChild(pp);
    ASSERT_TRUE(pp->setShaderFile(PostProcessNode2::kVertexFile, PostProcessNode2::kFragmentFile));
    // A touch on the centre has no offset to take a tenth of, so the target equals the centre and
    // three frames must not move the focus.
    pp->setFocusPos({640, 360});
    EXPECT_EQ(pp->getFocusTarget(), engine::Vec2(640, 360));
    frames(3);
    EXPECT_EQ(pp->getFocus(), engine::Vec2(640, 360));

    pp->setFocusPos({1140, 360});
    // The touch is 500 to the right of the centre at 640, and a tenth of that is 50, hence 690.
    EXPECT_EQ(pp->getFocusTarget(), engine::Vec2(690, 360));
    pp->update(0.1f);  // 8 x 50 x 0.1 = 40 of the 50 pixels
    EXPECT_NEAR(pp->getFocus().x, 680, 1e-3);
    float last = pp->getFocus().x;
    // The rate of 8 moves 8/60, about 13 percent, of the remaining way per step. The last 10
    // pixels shrink below 1 after some 17 steps, so 200 leave ample room.
    for (int i = 0; i < 200; ++i) pp->update(1.f / 60.f);
    EXPECT_GT(pp->getFocus().x, last);
    EXPECT_LE(690 - pp->getFocus().x, 1.f);
    engine::Vec2 settled = pp->getFocus();
    // One second at rate 8 would ask for eight times the remaining way and overshoot 690, so a
    // long step shows clearly that the last pixel is left alone.
    pp->update(1.f);
    EXPECT_EQ(pp->getFocus(), settled);  // within a pixel nothing moves
    engine::Vec2 c;
    ASSERT_TRUE(pp->getGLProgramState()->getUniformVec2("u_center", &c));
    EXPECT_EQ(c, settled);
}

TEST_F(PostProcessTest, MissingShaderFilesLeaveNoProgram) {
    auto* pp = PostProcessNode2::create();
    scene->addChild(pp);
    EXPECT_FALSE(pp->setShaderFile("common/shaders/none.vert", "common/shaders/none.frag"));
    EXPECT_EQ(pp->getGLProgramState(), nullptr);
    // Both files exist this time, and only the vertex source lacks its closing brace. The refusal
    // must therefore come from building the program, not from reading files.
    write("common/shaders/bad.vert", "void main() {");
    write("common/shaders/bad.frag", "void main() { }");
    EXPECT_FALSE(pp->setShaderFile("common/shaders/bad.vert", "common/shaders/bad.frag"));
    EXPECT_EQ(pp->getGLProgramState(), nullptr);
    pp->setNoiseIn1Mix(0.5f);  // without a program only the value is kept
    EXPECT_EQ(pp->getNoiseInMix(), 0.5f);
}

TEST_F(PostProcessTest, TargetIsDrawnOnlyIntoTheTexture) {
    // The map view (a NodePP) holds a red square; its own drawing stays off.
    auto* red = engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), 100, 100);
    // Covers 200 to 300 on both axes, so (250, 250) from the bottom left is its middle.
    red->setPosition({200, 200});
    view->setPosition({0, 0});
    // Added straight to the layer, so no layer index is needed to route it.
    view->getLayer(Map45SpaceView::kLayer_1)->addChild(red);
    ASSERT_FALSE(view->getIsEnableVisit());

    frames(1);
    // Taken while the view's drawing is off and before the node exists, so the later difference is
    // what the node adds to the screen.
    size_t before = engine::Renderer::getInstance()->getFrameCommands().size();
    auto* pp = PostProcessNodeBase::create();
    pp->setTargetNode(view);
    scene->addChild(pp);
    frames(1);
    // The square reaches the texture although the view's own flag reads off again after the frame.
    // Left on, the view would also draw itself to the screen.
    EXPECT_FALSE(view->getIsEnableVisit());
    engine::Image* img = pp->getRenderTexture()->newImage();
    ASSERT_NE(img, nullptr);
    // Picture rows from the top: the square sits 200 points up from the bottom.
    auto px = [&](int x, int y) { return &img->getData()[(size_t(y) * img->getWidth() + x) * 4]; };
    const uint8_t* inside = px(250, 720 - 250);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    const uint8_t* clear = px(20, 20);
    // 0.3 x 255 = 76.5 and 0.74 x 255 = 188.7, rounded to 77 and 189.
    EXPECT_EQ(clear[0], 77);  // the clear colour 0.3, 0, 0.74
    EXPECT_EQ(clear[2], 189);
    // The screen shows the texture through the display sprite only.
    EXPECT_EQ(engine::Renderer::getInstance()->getFrameCommands().size(), before + 1);
    // Also proves the picture is upright on screen: upside down, the square would fill rows 200 to
    // 300 from the top and miss row 470.
    engine::Image* frame = engine::Renderer::getInstance()->renderFrame();
    const uint8_t* shown = &frame->getData()[(size_t(720 - 250) * frame->getWidth() + 250) * 4];
    EXPECT_EQ(shown[0], 255);
    EXPECT_EQ(shown[1], 0);

    pp->setTargetNode(nullptr);
    frames(1);  // nothing to render: the texture keeps its last picture
}

using NoiseTest = StyleFixture;

TEST_F(NoiseTest, MixClampsAndHides) {
    writePicture("game_field/img/ui/stage/effect_noise_0.png", 64, 32, 128, 128, 128);
    auto* noise = UiEffectNoise1::create();
    scene->addChild(noise);
    EXPECT_EQ(noise->getNoiseSprite(), nullptr);
    UiEffectNoise1::InitConfig cfg = noise->getInitConfig();
    cfg.scale = 1.25f;
    cfg.mix = 0.2f;
    cfg.alias = 0;
    cfg.texture = "game_field/img/ui/stage/effect_noise_0.png";
    ASSERT_TRUE(noise->setInitConfig(cfg));
    ASSERT_NE(noise->getNoiseSprite(), nullptr);
    // The size is the picture's times the scale: 64 x 1.25 = 80 and 32 x 1.25 = 40. The sprite
    // sits in the middle, at (40, 20), and the mix becomes opacity 0.2 x 255 = 51.
    EXPECT_EQ(noise->getContentSize().width, 80.f);
    EXPECT_EQ(noise->getContentSize().height, 40.f);
    EXPECT_EQ(noise->getNoiseSprite()->getPosition(), engine::Vec2(40, 20));
    EXPECT_EQ(noise->getNoiseSprite()->getOpacity(), 51);
    EXPECT_TRUE(noise->isVisible());

    noise->setMix(1.7f);
    EXPECT_EQ(noise->getMix(), 1.f);
    EXPECT_EQ(noise->getNoiseSprite()->getOpacity(), 255);
    noise->setMix(0.f);
    EXPECT_FALSE(noise->isVisible());
    // Unclamped, -0.5 x 255 is about -127, which an 8-bit opacity would turn into 129, a
    // half-visible sprite.
    noise->setMix(-0.5f);  // no wrap-around of the opacity
    EXPECT_EQ(noise->getNoiseSprite()->getOpacity(), 0);

    // A second configuration keeps the sprite.
    engine::Sprite* sprite = noise->getNoiseSprite();
    cfg.alias = 1;
    noise->setInitConfig(cfg);
    // The same pointer means the sprite is reused, so a second configuration does not stack
    // another one on top.
    EXPECT_EQ(noise->getNoiseSprite(), sprite);
}

TEST_F(NoiseTest, PlayTurnsThroughTheEightAngles) {
    writePicture("noise.png", 8, 8, 128, 128, 128);
    auto* noise = UiEffectNoise1::create();
    scene->addChild(noise);
    UiEffectNoise1::InitConfig cfg;
    cfg.mix = 0.24f;
    cfg.texture = "noise.png";
    ASSERT_TRUE(noise->setInitConfig(cfg));
    noise->play();
    EXPECT_EQ(noise->getNoiseSprite()->getTag(), 1);
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) {
        // Each frame of 0.01 s shows the next angle, and the first frame shows the first one.
        frames(1, 0.01f);
        seen.push_back(int(noise->getNoiseSprite()->getRotation()));
    }
    // Ten frames for eight angles, so the last two entries show the wrap back to 0 and 180.
    EXPECT_EQ(seen, (std::vector<int>{0, 180, 90, 270, 45, 225, 135, 315, 0, 180}));
    noise->stop();
    frames(3, 0.01f);
    EXPECT_EQ(int(noise->getNoiseSprite()->getRotation()), 180);
    // Playing again starts over at 0.
    noise->play();
    frames(1, 0.01f);
    // Resuming where it stopped would give 90, the angle after 180.
    EXPECT_EQ(int(noise->getNoiseSprite()->getRotation()), 0);
}
