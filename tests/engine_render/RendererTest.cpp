/*
 * Draws small scenes on a 40 x 40 screen and checks the pixels, along with the recorded state of
 * programs, shapes and particles. A test puts nodes under the scene and runs frames of the
 * director, which fill the renderer's command list; renderFrame then paints that list into an
 * image. One point is one pixel, but points count y from the bottom and image rows count from the
 * top, so row r shows the points from 39 - r to 40 - r. Nodes visited between a render texture's
 * begin and end go into that texture instead of the screen list.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/DrawNode.h"
#include "engine/GLProgramState.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/ParticleSystem.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/TextPicture.h"
#include "engine/Texture2D.h"
#include "tests/support/TextSizes.h"

using namespace engine;

namespace {

class RendererTest : public RenderTest {
protected:
    void SetUp() override {
        // The base must run first: it destroys the old director, and the view and scene below
        // belong to the new one.
        RenderTest::SetUp();
        GLView* view = GLView::createWithRect("test", Rect(0, 0, 40, 40));
        view->setDesignResolutionSize(40, 40, ResolutionPolicy::EXACT_FIT);
        Director::getInstance()->setOpenGLView(view);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    // A texture of w x h pixels from a list of RGBA colours, row by row from the top.
    Texture2D* texture(int w, int h, const std::vector<Color4B>& px, bool nearest = true) {
        Image* img = new Image();
        img->initWithSize(w, h);
        for (size_t i = 0; i < px.size(); ++i) {
            img->data()[i * 4] = px[i].r;
            img->data()[i * 4 + 1] = px[i].g;
            img->data()[i * 4 + 2] = px[i].b;
            img->data()[i * 4 + 3] = px[i].a;
        }
        // The serial gives each texture a new cache key, t1, t2 and so on, so two textures of one
        // test cannot be taken for the same cached picture.
        Texture2D* t = Director::getInstance()->getTextureCache()->addImage(img, "t" + std::to_string(++serial));
        // Gives back the reference that came with new; otherwise the count of live objects would
        // be off in TearDown.
        img->release();
        if (nearest) t->setAliasTexParameters();
        return t;
    }
    // The last frame's pixel at column x, row y (rows from the top).
    Color4B pixel(int x, int y) {
        // Paints the command list of the last frame again on each call. A moved or recoloured node
        // therefore needs another call of frames before it shows here, while a changed texture
        // filter shows at once.
        Image* img = Renderer::getInstance()->renderFrame();
        const uint8_t* p = img->getData().data() + (static_cast<size_t>(y) * img->getWidth() + x) * 4;
        return Color4B(p[0], p[1], p[2], p[3]);
    }
    Scene* scene = nullptr;
    int serial = 0;
};

const Color4B kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kWhite(255, 255, 255, 255);

}  // namespace

TEST_F(RendererTest, KnownSceneRendersToTheExpectedPixels) {
    scene->addChild(LayerColor::create(kBlue, 40, 40));
    // A 2 x 1 picture (red | green) shown 20 x 10 and turned 90 degrees clockwise: red on top.
    Sprite* turned = Sprite::createWithTexture(texture(2, 1, {kRed, kGreen}));
    turned->setScale(10.f);
    turned->setRotation(90.f);
    // Turned, the sprite is 10 wide and 20 high around (10, 30): columns 5 to 14 and rows 0 to 19,
    // ten rows for each texel.
    turned->setPosition(10.f, 30.f);
    scene->addChild(turned);
    // White at half opacity over the blue.
    Sprite* half = Sprite::createWithTexture(texture(1, 1, {kWhite}));
    half->setScale(10.f);
    // Covers columns 25 to 34 and rows 25 to 34.
    half->setPosition(30.f, 10.f);
    half->setOpacity(128);
    scene->addChild(half);
    frames(1);

    // One command for each node that draws: the layer and the two sprites. The scene itself adds
    // none.
    EXPECT_EQ(Renderer::getInstance()->getFrameCommands().size(), 3u);
    EXPECT_EQ(pixel(0, 39), kBlue);
    EXPECT_EQ(pixel(39, 0), kBlue);
    for (int x : {5, 14}) {
        EXPECT_EQ(pixel(x, 0), kRed) << x;
        EXPECT_EQ(pixel(x, 9), kRed) << x;
        EXPECT_EQ(pixel(x, 10), kGreen) << x;
        EXPECT_EQ(pixel(x, 19), kGreen) << x;
    }
    EXPECT_EQ(pixel(4, 5), kBlue);
    EXPECT_EQ(pixel(15, 15), kBlue);
    EXPECT_EQ(pixel(10, 20), kBlue);
    // (30, 30) lies on one diagonal of the square, and the next two pixels are the ends of the
    // other, so a seam painted twice would show whichever way the square is split. Covered once,
    // red is 255 x 128 / 255 = 128; covered twice it would be about 192.
    EXPECT_EQ(pixel(30, 30), Color4B(128, 128, 255, 255));  // covered once, also along the diagonal
    EXPECT_EQ(pixel(25, 34), Color4B(128, 128, 255, 255));
    EXPECT_EQ(pixel(34, 25), Color4B(128, 128, 255, 255));
    EXPECT_EQ(pixel(24, 30), kBlue);

    // Hidden nodes and their children draw nothing; the colour of a parent cascades when asked.
    half->setVisible(false);
    frames(1);
    EXPECT_EQ(pixel(30, 30), kBlue);
    EXPECT_EQ(Renderer::getInstance()->getFrameCommands().size(), 2u);
}

TEST_F(RendererTest, NearestAndLinearSampling) {
    Texture2D* t = texture(2, 1, {kRed, kGreen}, false);
    Sprite* s = Sprite::createWithTexture(t);
    // Each texel becomes 20 pixels wide, with the texel centres at x = 10 and x = 30.
    s->setScale(20.f, 40.f);
    s->setPosition(20.f, 20.f);
    scene->addChild(s);
    frames(1);
    EXPECT_EQ(pixel(0, 20), kRed);  // clamped at the edge
    EXPECT_EQ(pixel(39, 20), kGreen);
    Color4B mid = pixel(20, 20);  // halfway between the two texel centres
    // Pixel 20 has its centre at 20.5, which is (20.5 - 10) / 20 = 0.525 of the way from red to
    // green: 255 x 0.475 = 121 red and 255 x 0.525 = 134 green.
    EXPECT_NEAR(mid.r, 121, 8);
    EXPECT_NEAR(mid.g, 134, 8);
    // No new frame is run: the next read paints the same commands with the nearest filter. The
    // seam at 20 then falls between the pixel centres 19.5 and 20.5.
    t->setAliasTexParameters();
    EXPECT_EQ(pixel(19, 20), kRed);
    EXPECT_EQ(pixel(20, 20), kGreen);
}

// A linearly filtered sprite blended over a colour, plain, faded and tinted, against the filter
// and the blend worked out here in floats: within two steps everywhere, the clamped rim included.
TEST_F(RendererTest, LinearSamplingBlendsLikeTheFloatFilter) {
    // Red, green and blue differ from texel to texel, so a mixed-up channel, row or column shows
    // as a large error. Alpha is 255 on every fifth texel and between 34 and 216 on the others.
    std::vector<Color4B> texels;
    for (int i = 0; i < 16; ++i)
        texels.emplace_back(static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 13),
                            static_cast<uint8_t>((i * 71) % 256), static_cast<uint8_t>(i % 5 == 0 ? 255 : 20 + i * 14));
    const Color4B ground(30, 90, 200, 255);
    struct Case {
        uint8_t opacity;
        Color3B tint;
    };
    for (const Case& c :
         {Case{255, Color3B(255, 255, 255)}, Case{128, Color3B(255, 255, 255)}, Case{200, Color3B(255, 128, 64)}}) {
        // Each case starts from an empty scene; a sprite left from the case before would show
        // through the new one.
        scene->removeAllChildren();
        scene->addChild(LayerColor::create(ground, 40, 40));
        Sprite* s = Sprite::createWithTexture(texture(4, 4, texels, false));
        s->setScale(8.f);  // 32 x 32 pixels from (4, 4) on
        s->setPosition(20.f, 20.f);
        s->setOpacity(c.opacity);
        s->setColor(c.tint);
        scene->addChild(s);
        frames(1);
        Image* img = Renderer::getInstance()->renderFrame();
        auto at = [&](int x, int y, int ch) {
            // A neighbour outside the texture repeats the edge texel, which gives the clamped rim
            // its expected colour.
            const Color4B& t = texels[static_cast<size_t>(std::clamp(y, 0, 3) * 4 + std::clamp(x, 0, 3))];
            const uint8_t v[4] = {t.r, t.g, t.b, t.a};
            return v[ch] / 255.f;
        };
        int worst = 0;
        for (int y = 4; y < 36; ++y)
            for (int x = 4; x < 36; ++x) {
                // The pixel centre in texels, less half a texel, as the filter weighs texel
                // centres. For x = 4 this is 0.5 / 8 - 0.5 = -0.4375, so x0 is -1 and fx is
                // 0.5625; columns -1 and 0 both clamp to 0. For x = 12 it is 0.5625, between
                // columns 0 and 1.
                const float tx = (static_cast<float>(x) + 0.5f - 4.f) / 8.f - 0.5f;
                // No flip is needed: image rows and texel rows both run from the top, and the
                // sprite lies 4 pixels from either edge.
                const float ty = (static_cast<float>(y) + 0.5f - 4.f) / 8.f - 0.5f;
                // floor and not a plain cast, which would round -0.4375 to 0 and make the fraction
                // negative.
                const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
                const float fx = tx - static_cast<float>(x0), fy = ty - static_cast<float>(y0);
                float f[4];
                for (int ch = 0; ch < 4; ++ch)
                    f[ch] = (at(x0, y0, ch) * (1 - fx) + at(x0 + 1, y0, ch) * fx) * (1 - fy) +
                            (at(x0, y0 + 1, ch) * (1 - fx) + at(x0 + 1, y0 + 1, ch) * fx) * fy;
                const float tint[3] = {c.tint.r / 255.f, c.tint.g / 255.f, c.tint.b / 255.f};
                // The colours are filtered as they are, not multiplied by alpha first. The
                // filtered alpha times the opacity weighs the blend, and the tint changes the
                // colour alone.
                const float alpha = f[3] * c.opacity / 255.f;
                const uint8_t under[3] = {ground.r, ground.g, ground.b};
                const uint8_t* p = img->getData().data() + (static_cast<size_t>(y) * 40 + x) * 4;
                for (int ch = 0; ch < 3; ++ch) {
                    const float want = (f[ch] * tint[ch] * alpha + under[ch] / 255.f * (1 - alpha)) * 255.f;
                    // Keeping only the worst difference gives one message for a failed case
                    // instead of up to 32 x 32 x 3 = 3072.
                    worst = std::max(worst, static_cast<int>(std::lround(std::fabs(want - p[ch]))));
                }
            }
        EXPECT_LE(worst, 2) << "opacity " << int(c.opacity) << ", tint " << int(c.tint.g);
    }
}

// A nearest-sampled sprite, plain, faded, tinted, added, turned a quarter and at its own size,
// against the blend worked out here in floats: within two steps on every pixel, the runs' clamped
// ends included.
TEST_F(RendererTest, NearestSamplingBlendsLikeTheFloatBlend) {
    // With an odd width and an even height the sprite's centre falls inside a texel column but
    // between two texel rows.
    constexpr int kW = 13, kH = 4;
    std::vector<Color4B> texels;  // runs of opaque and of clear texels, and partly covering ones
    for (int i = 0; i < kW * kH; ++i) {
        const int column = i % kW, row = i / kW;
        // The first six columns hold an opaque run in row 0 and a clear run in row 1. The other
        // texels get 10 + 4i, from 34 at i = 6 to 214 at i = 51.
        const uint8_t alpha = column < 6 && row < 2 ? (row == 0 ? 255 : 0) : static_cast<uint8_t>(10 + i * 4);
        // Red wraps in the cast from i = 20 on, where 260 becomes 4, so neighbouring texels still
        // differ clearly.
        texels.emplace_back(static_cast<uint8_t>(i * 13), static_cast<uint8_t>(250 - i * 4),
                            static_cast<uint8_t>((i * 71) % 256), alpha);
    }
    const Color4B ground(30, 90, 200, 255);
    struct Case {
        uint8_t opacity;
        Color3B tint;
        bool additive, turned;
        int scale;
    };
    // Scale 3 spreads a texel over 3 x 3 pixels and scale 1 gives it a single one. A quarter turn
    // makes a screen row run along a texture column.
    for (const Case& c :
         {Case{255, Color3B(255, 255, 255), false, false, 3}, Case{128, Color3B(255, 255, 255), false, true, 3},
          Case{200, Color3B(255, 128, 64), false, false, 3}, Case{255, Color3B(255, 255, 255), true, true, 3},
          Case{90, Color3B(40, 255, 160), true, false, 3}, Case{255, Color3B(255, 255, 255), false, false, 1},
          Case{128, Color3B(255, 255, 255), false, false, 1}}) {
        // Placed so that the sprite's edges fall between pixels.
        const int wide = (c.turned ? kH : kW) * c.scale, high = (c.turned ? kW : kH) * c.scale;
        // A 39 x 12 sprite gets its centre at (20.5, 20), so its sides are at x = 1 and 40 and at
        // y = 14 and 26. Centred on 20 instead, the left side would be at 0.5, right on a pixel
        // centre, where rounding would decide whether the pixel is covered.
        const float cx = 20.f + 0.5f * static_cast<float>(wide % 2), cy = 20.f + 0.5f * static_cast<float>(high % 2);
        scene->removeAllChildren();
        scene->addChild(LayerColor::create(ground, 40, 40));
        Sprite* s = Sprite::createWithTexture(texture(kW, kH, texels));
        s->setScale(static_cast<float>(c.scale));
        s->setPosition(cx, cy);
        if (c.turned) s->setRotation(90.f);
        s->setOpacity(c.opacity);
        s->setColor(c.tint);
        if (c.additive) s->setBlendFunc(BlendFunc::ADDITIVE);
        scene->addChild(s);
        frames(1);
        Image* img = Renderer::getInstance()->renderFrame();
        int worst = 0, covered = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // The pixel centre in the sprite's own units (y up from its centre), then in texels.
                float lx = static_cast<float>(x) + 0.5f - cx, ly = 40.f - cy - (static_cast<float>(y) + 0.5f);
                // A clockwise quarter turn takes the sprite's (a, b) to (b, -a) on the screen. The
                // way back sets lx to minus the screen's y and ly to the screen's x; the comma
                // keeps both steps under the if.
                if (c.turned) std::swap(lx, ly), lx = -lx;
                const float scale = static_cast<float>(c.scale);
                // For column 1 of the 39 wide sprite, lx is 1.5 - 20.5 = -19, and -19 / 3 + 6.5 =
                // 0.17 lies in texel 0. ty is subtracted because texel rows count downwards.
                const float tx = lx / scale + kW / 2.f, ty = kH / 2.f - ly / scale;
                const bool in = tx >= 0.f && tx < kW && ty >= 0.f && ty < kH;
                // Outside the sprite the index is held at 0 to stay in range, and the alpha of 0
                // below makes the plain ground the expected colour. Paint that spills over the
                // sprite's sides thus counts as an error too.
                const Color4B& t =
                    texels[in ? static_cast<size_t>(static_cast<int>(ty) * kW + static_cast<int>(tx)) : 0];
                const float alpha = in ? t.a / 255.f * c.opacity / 255.f : 0.f;
                const float src[3] = {t.r / 255.f * c.tint.r / 255.f, t.g / 255.f * c.tint.g / 255.f,
                                      t.b / 255.f * c.tint.b / 255.f};
                const uint8_t under[3] = {ground.r, ground.g, ground.b};
                const uint8_t* p = img->getData().data() + (static_cast<size_t>(y) * 40 + x) * 4;
                for (int ch = 0; ch < 3; ++ch) {
                    const float below = under[ch] / 255.f;
                    // Adding keeps the ground at full weight, so the sum can pass 1 and is cut
                    // there, as a colour byte ends at 255.
                    const float want = std::min(1.f, src[ch] * alpha + below * (c.additive ? 1.f : 1.f - alpha)) *
                                       255.f;
                    worst = std::max(worst, static_cast<int>(std::lround(std::fabs(want - p[ch]))));
                }
                covered += in;
            }
        // Tests the reference itself: it must find as many covered pixels as the sprite has, 39 x
        // 12 = 468 at scale 3 and 13 x 4 = 52 at scale 1.
        EXPECT_EQ(covered, wide * high);
        EXPECT_LE(worst, 2) << "opacity " << int(c.opacity) << ", tint " << int(c.tint.g) << ", additive " << c.additive
                            << ", turned " << c.turned << ", scale " << c.scale;
    }
}

TEST_F(RendererTest, BlendFunctionsColourAndHsvRecord) {
    scene->addChild(LayerColor::create(kBlue, 40, 40));
    Texture2D* red = texture(1, 1, {kRed});
    // Puts a 10 x 10 red square around (x, y). The order of the calls is the order of the
    // commands, which the look at index 4 below relies on.
    auto place = [&](float x, float y) {
        Sprite* s = Sprite::createWithTexture(red);
        s->setScale(10.f);
        s->setPosition(x, y);
        scene->addChild(s);
        return s;
    };
    Sprite* eraser = place(5, 5);
    // The zero drops the sprite's own colour, and what lies beneath is multiplied by 1 minus the
    // sprite's alpha, here 0.
    eraser->setBlendFunc(BlendFunc{gl::ZERO, gl::ONE_MINUS_SRC_ALPHA});
    Sprite* additive = place(15, 5);
    additive->setBlendFunc(BlendFunc::ADDITIVE);
    Sprite* tinted = place(25, 5);
    tinted->setColor(Color3B(0, 255, 0));  // red x green = black
    Sprite* grey = place(35, 5);
    SpriteHsvEdge e;
    // Takes all the colour out, leaving three equal channels. The value stays unset, and the
    // recorded command must say so.
    e.saturation = -1.f;
    grey->setHsvEdge(e);
    Sprite* edged = place(15, 35);  // an edge value on the plain program changes nothing
    SpriteHsvEdge edge;
    edge.edge = 1.f;
    edged->setHsvEdge(edge);
    edged->setOpacity(128);
    Sprite* darker = place(5, 35);
    // Here the change comes from uniforms of a program state and not from the sprite's own record.
    // The value of -0.5 brings 255 down to 128.
    GLProgramState* st = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_SATURATION_NO_MVP, red);
    st->setUniformFloat("u_saturation", 0.f);
    st->setUniformFloat("u_value", -0.5f);
    darker->setGLProgramState(st);
    // A half-transparent texel, over the blue and added to it.
    Texture2D* half = texture(1, 1, {Color4B(200, 100, 50, 128)});
    Sprite* over = Sprite::createWithTexture(half);
    over->setScale(10.f);
    over->setPosition(25, 35);
    scene->addChild(over);
    Sprite* added = Sprite::createWithTexture(half);
    added->setScale(10.f);
    added->setPosition(35, 35);
    added->setBlendFunc(BlendFunc::ADDITIVE);
    scene->addChild(added);
    frames(1);
    EXPECT_EQ(pixel(25, 5), Color4B(100, 50, 152, 255));  // 200 x 128 / 255, ..., 50 x 128 / 255 + 255 x 127 / 255
    // The same texel added: the blue beneath keeps its full weight, and 25 + 255 is cut at 255.
    EXPECT_EQ(pixel(35, 5), Color4B(100, 50, 255, 255));
    EXPECT_EQ(pixel(5, 35), Color4B(0, 0, 0, 255));       // erased down to nothing (black screen)
    EXPECT_EQ(pixel(15, 35), Color4B(255, 0, 255, 255));  // added
    EXPECT_EQ(pixel(25, 35), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixel(35, 35), Color4B(76, 76, 76, 255));  // fully grey
    EXPECT_EQ(pixel(5, 5), Color4B(128, 0, 0, 255));     // value -0.5 from its program state
    // Only the opacity shows: 128 of the red over 255 x 127 / 255 = 127 of the blue.
    EXPECT_EQ(pixel(15, 5), Color4B(128, 0, 127, 255));
    // Index 4 is the grey sprite: the layer is 0, and the eraser, the additive and the tinted
    // sprite come before it.
    const RenderCommand& cmd = Renderer::getInstance()->getFrameCommands()[4];
    EXPECT_EQ(cmd.hsv.saturation, -1.f);
    EXPECT_EQ(cmd.hsv.value, HSVEdgeRecord::UNSET);
}

TEST_F(RendererTest, ProgramsAndTheirUniforms) {
    EXPECT_EQ(GLProgram::createWithByteArrays("", "void main() {}"), nullptr);
    // The name mainly must not pass for main. The source after it lacks its closing brace.
    EXPECT_EQ(GLProgram::createWithByteArrays("void main() {}", "void mainly() {}"), nullptr);
    EXPECT_EQ(GLProgram::createWithByteArrays("void main() {", "void main() {}"), nullptr);
    EXPECT_EQ(GLProgram::createWithByteArrays(nullptr, "void main() {}"), nullptr);
    EXPECT_EQ(GLProgram::createWithFilenames("missing.vert", "missing.frag"), nullptr);
    // A precision word, two names in one declaration and an array: the list must hold one entry
    // per name, those of the vertex shader first, without the precision and the array size.
    GLProgram* p = GLProgram::createWithByteArrays(
        "uniform mat4 u_mvp;\nvoid main() { }",
        "uniform lowp vec2 u_center, u_resolution;\nuniform sampler2D u_texture1;\nuniform float u_k[4];\n"
        "void main() { }");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> names;
    for (const auto& u : p->getUniforms()) names.push_back(u.type + " " + u.name);
    EXPECT_EQ(names, (std::vector<std::string>{"mat4 u_mvp", "vec2 u_center", "vec2 u_resolution",
                                               "sampler2D u_texture1", "float u_k"}));

    GLProgramCache* cache = GLProgramCache::getInstance();
    EXPECT_EQ(cache->getGLProgram("nothing"), nullptr);
    GLProgram* sat = cache->getGLProgram(GLProgram::SHADER_NAME_SATURATION);
    ASSERT_NE(sat, nullptr);
    EXPECT_EQ(sat->getEffect(), GLProgram::Effect::Saturation);
    EXPECT_TRUE(sat->usesModelView());
    EXPECT_FALSE(cache->getGLProgram(GLProgram::SHADER_NAME_EDGE_NO_MVP)->usesModelView());
    EXPECT_TRUE(sat->hasUniform("u_saturation"));
    cache->addGLProgram(p, "mine");
    EXPECT_EQ(cache->getGLProgram("mine"), p);

    // Two states of one program keep their own values.
    GLProgramState* a = GLProgramState::getOrCreateWithGLProgram(sat);
    // A second call for the same program gives a new state, so values set for one node do not
    // reach another that uses the same program.
    GLProgramState* b = GLProgramState::getOrCreateWithGLProgram(sat);
    ASSERT_NE(a, b);
    a->setUniformFloat("u_saturation", 0.25f);
    a->setUniformVec2("u_center", Vec2(1, 2));
    a->setUniformVec4("u_weatherColor1", Vec4(1, 0.5f, 0.25f, 1));
    Texture2D* tex = Director::getInstance()->getTextureCache()->addImage("missing.png");
    EXPECT_EQ(tex, nullptr);
    a->setUniformFloat("u_saturation", 0.5f);  // replaced
    float f = 0;
    EXPECT_TRUE(a->getUniformFloat("u_saturation", &f));
    EXPECT_EQ(f, 0.5f);
    // Nothing was set on b, so the read reports false although a has a value for this name.
    EXPECT_FALSE(b->getUniformFloat("u_saturation", &f));
    Vec2 v;
    EXPECT_FALSE(a->getUniformVec2("u_saturation", &v));  // another type
    EXPECT_TRUE(a->getUniformVec2("u_center", &v));
    EXPECT_EQ(v, Vec2(1, 2));
    Vec4 w;
    EXPECT_TRUE(a->getUniformVec4("u_weatherColor1", &w));
    EXPECT_EQ(w, Vec4(1, 0.5f, 0.25f, 1));
    // Counts names and not calls: u_saturation was set twice.
    EXPECT_EQ(a->getUniformCount(), 3u);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("nothing"), nullptr);

    Node* n = Node::create();
    // Giving a node a program also gives it a state for that program; the state set afterwards
    // takes its place.
    n->setGLProgram(sat);
    ASSERT_NE(n->getGLProgramState(), nullptr);
    EXPECT_EQ(n->getGLProgram(), sat);
    n->setGLProgramState(a);
    EXPECT_EQ(n->getGLProgramState(), a);
}

TEST_F(RendererTest, DrawNodeRecordsAndDrawsShapes) {
    DrawNode* d = DrawNode::create(2);
    scene->addChild(d);
    // Comes before the shapes: the line's record below carries this width.
    d->setLineWidth(1);
    d->drawSolidRect(Vec2(0, 0), Vec2(10, 10), Color4F(1, 0, 0, 1));
    // One point wide around y = 20.5, the line covers exactly the points 20 to 21, which is row
    // 19.
    d->drawLine(Vec2(0, 20.5f), Vec2(40, 20.5f), Color4F(0, 1, 0, 1));
    // The 32 segments become 32 recorded points. Blue at half alpha over black gives 128.
    d->drawSolidCircle(Vec2(30, 30), 5, 0, 32, Color4F(0, 0, 1, 0.5f));
    d->drawRect(Vec2(20, 0), Vec2(30, 10), Color4F(1, 1, 1, 1));
    // The slanted side runs from (0, 30) to (10, 40). Pixel (2, 2) has its centre at (2.5, 37.5),
    // above that side, which is at 32.5 there.
    Vec2 tri[3] = {{0, 30}, {10, 40}, {0, 40}};
    d->drawPolygon(tri, 3, Color4F(1, 1, 0, 1), 0, Color4F());
    ASSERT_EQ(d->getShapes().size(), 5u);
    EXPECT_EQ(d->getShapes()[0].kind, DrawNode::Shape::Kind::SolidPolygon);
    EXPECT_EQ(d->getShapes()[1].width, 1.f);
    EXPECT_EQ(d->getShapes()[2].points.size(), 32u);
    frames(1);
    EXPECT_EQ(pixel(5, 35), Color4B(255, 0, 0, 255));
    EXPECT_EQ(pixel(20, 19), Color4B(0, 255, 0, 255));
    EXPECT_EQ(pixel(20, 17), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixel(30, 10), Color4B(0, 0, 128, 255));
    EXPECT_EQ(pixel(25, 35), Color4B(0, 0, 0, 255));  // inside the outline
    EXPECT_EQ(pixel(2, 2), Color4B(255, 255, 0, 255));
    d->setOpacity(0);
    d->clear();
    EXPECT_TRUE(d->getShapes().empty());
}

TEST_F(RendererTest, ParticleSystemsKeepTheirSettings) {
    // The settings are JSON in spite of the file's ending. The texture they name does not exist,
    // which leaves the system without a texture but does not stop it from loading.
    write("game_field/par/spark.plist", R"({"format": "isogame-particle", "version": 1, "duration": 0.5,
        "life": 0.25, "emissionRate": 10, "startColor": [1, 0, 0, 1], "positionType": "relative",
        "blendSource": 770, "blendDestination": 771, "texture": "none.png"})");
    write("game_field/par/foreign.plist", R"(<plist><dict></dict></plist>)");
    // A file in a foreign format and a missing one both give null and one message box each.
    EXPECT_EQ(ParticleSystemQuad::create("game_field/par/foreign.plist"), nullptr);
    EXPECT_EQ(ParticleSystemQuad::create("game_field/par/missing.plist"), nullptr);
    ASSERT_EQ(messageBoxes().size(), 2u);
    EXPECT_EQ(messageBoxes()[0].title, "error");
    // Blend factors outside the renderer's set (and values no integer can hold) are refused.
    for (const char* blend : {R"("blendSource": -1)", R"("blendDestination": 1e30)", R"("blendSource": 770.5)",
                              R"("blendDestination": 776)", R"("blendSource": "770")"}) {
        // The same file is written anew for each case: a negative factor, one far too large, a
        // fraction, a number outside the set and a number given as a string.
        write("game_field/par/bad.plist",
              std::string(R"({"format": "isogame-particle", "version": 1, )") + blend + "}");
        EXPECT_EQ(ParticleSystemQuad::create("game_field/par/bad.plist"), nullptr) << blend;
    }
    // Two messages from before and one for each of the five refused files.
    ASSERT_EQ(messageBoxes().size(), 7u);
    EXPECT_EQ(messageBoxes()[6].title, "error");

    ParticleSystem* p = ParticleSystemQuad::create("game_field/par/spark.plist");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getPositionType(), ParticleSystem::PositionType::RELATIVE);
    EXPECT_FALSE(p->isBlendAdditive());
    p->setBlendAdditive(true);
    EXPECT_TRUE(p->isBlendAdditive());
    EXPECT_EQ(p->getStartColor().g, 0.f);
    EXPECT_EQ(p->getTexture(), nullptr);
    // The system leaves the scene by itself when it is done, so the last check asks the scene for
    // its child count and no longer touches p.
    p->setAutoRemoveOnFinish(true);
    scene->addChild(p);
    // 29 frames are 0.483 s, just short of the duration of 0.5 s; the two after them make it 0.517
    // s.
    frames(29);
    EXPECT_TRUE(p->isActive());
    frames(2);  // 0.5 s: emitting stops; what is alive lives on for 0.25 s
    EXPECT_FALSE(p->isActive());
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    // 47 frames in all are 0.783 s. The last particle is gone by 0.75 s, the 0.5 s of emitting
    // plus 0.25 s of life.
    frames(16);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

// A system at (x, y) of the scene with the given settings and a white 1 x 1 texture.
ParticleSystem* MakeSystem(Scene* scene, Texture2D* white, const ParticleSettings& s, Vec2 at,
                           ParticleSystem::PositionType type = ParticleSystem::PositionType::RELATIVE) {
    ParticleSystem* p = ParticleSystemQuad::createWithTotalParticles(s.maxParticles);
    p->setLife(s.life);
    p->setLifeVar(s.lifeVariance);
    p->setEmissionRate(s.emissionRate);
    p->setSpeed(s.speed);
    p->setAngle(s.angle);
    p->setGravity(s.gravity);
    p->setRadialAccel(s.radialAccel);
    p->setTangentialAccel(s.tangentialAccel);
    p->setStartSize(s.startSize);
    p->setEndSize(s.endSize);
    p->setStartColor(s.startColor);
    p->setEndColor(s.endColor);
    p->setBlendFunc(s.blend);
    p->setPositionType(type);
    p->setTexture(white);
    p->setPosition(at);
    // From here the scene keeps the system, so the returned pointer is good for as long as the
    // system stays a child.
    scene->addChild(p);
    return p;
}

// Still white particles of size 4 that live 10 s.
ParticleSettings StillParticles(int most, float rate) {
    ParticleSettings s;
    s.maxParticles = most;
    // Outlasts the tests that keep this life, so their particle counts depend on the rate and the
    // cap alone.
    s.life = 10.f;
    s.emissionRate = rate;
    s.speed = 0.f;
    s.startSize = 4.f;
    // With this end size the particles keep their start size of 4.
    s.endSize = -1.f;
    s.startColor = s.endColor = Color4F{1, 1, 1, 1};
    return s;
}

TEST_F(RendererTest, ParticlesMoveGrowAndFadeByTheirSettings) {
    Texture2D* white = texture(1, 1, {kWhite});
    const ParticleSettings base = StillParticles(1000, 30.f);

    // Emission at its rate, capped by the most alive.
    ParticleSystem* rate = MakeSystem(scene, white, base, Vec2(20, 20));
    ParticleSettings capped = base;
    capped.maxParticles = 5;
    ParticleSystem* cap = MakeSystem(scene, white, capped, Vec2(20, 20));
    // Gravity pulls; a radial push drives out along the start direction, a tangential one turns.
    ParticleSettings falling = base;
    falling.maxParticles = 1;
    // At 1000 a second the single allowed particle is born in the first frame, so its age is
    // nearly the whole time run.
    falling.emissionRate = 1000.f;
    falling.gravity = Vec2(0, -100);
    ParticleSystem* fall = MakeSystem(scene, white, falling, Vec2(20, 20));
    ParticleSettings pushed = falling;
    pushed.gravity = Vec2();
    // The start speed along x carries the particle off the emitter's centre, where a radial push
    // would have no direction to act in.
    pushed.speed = 10.f;
    pushed.angle = 0.f;
    pushed.radialAccel = 100.f;
    ParticleSystem* push = MakeSystem(scene, white, pushed, Vec2(20, 20));
    pushed.radialAccel = 0.f;
    pushed.tangentialAccel = 100.f;
    // Still starts with speed 10 along x; the sideways push then lifts the particle in y.
    ParticleSystem* turn = MakeSystem(scene, white, pushed, Vec2(20, 20));
    // Colour and size go from start to end over the life.
    ParticleSettings fading = falling;
    fading.gravity = Vec2();
    fading.life = 1.f;
    fading.startColor = Color4F{1, 0, 0, 1};
    fading.endColor = Color4F{0, 0, 1, 0};
    fading.startSize = 10.f;
    fading.endSize = 2.f;
    ParticleSystem* fade = MakeSystem(scene, white, fading, Vec2(20, 20));

    frames(30);  // half a second
    ASSERT_EQ(fade->getParticleCount(), 1);
    // The reference points into the system's own particles, so it is used only before the next
    // call of frames. Halfway through life red has gone from 1 to 0.5, blue from 0 to 0.5 and the
    // size from 10 to (10 + 2) / 2 = 6.
    const ParticleSystem::Particle& half = fade->getParticles()[0];
    EXPECT_NEAR(half.color.r, 0.5f, 0.05f);
    EXPECT_NEAR(half.color.b, 0.5f, 0.05f);
    EXPECT_NEAR(half.color.a, 0.5f, 0.05f);
    EXPECT_NEAR(half.size, 6.f, 0.3f);
    // The fading system is not looked at after this, as its particle's life of one second ends
    // about here.
    frames(30);  // one second
    // 30 a second for one second, give or take one for rounding in the summed frame times.
    EXPECT_NEAR(rate->getParticleCount(), 30, 1);
    EXPECT_EQ(cap->getParticleCount(), 5);
    ASSERT_EQ(fall->getParticleCount(), 1);
    EXPECT_NEAR(fall->getParticles()[0].pos.y, -50.f, 2.f);  // half of g t squared
    EXPECT_NEAR(fall->getParticles()[0].pos.x, 0.f, 1e-3f);
    ASSERT_EQ(push->getParticleCount(), 1);
    // One second at speed 10 gives 10 and the push adds about half of 100, so some 60 in all; the
    // bound leaves room for the frame steps.
    EXPECT_GT(push->getParticles()[0].pos.x, 10.f + 40.f);
    EXPECT_NEAR(push->getParticles()[0].pos.y, 0.f, 1e-3f);
    ASSERT_EQ(turn->getParticleCount(), 1);
    EXPECT_GT(turn->getParticles()[0].pos.y, 5.f);
}

TEST_F(RendererTest, ParticlesDrawAdditivelyWhereTheyLive) {
    Texture2D* white = texture(1, 1, {kWhite});
    // At 1000 a second both particles are born in the first frame, before the node is moved.
    ParticleSettings s = StillParticles(2, 1000.f);
    s.startColor = s.endColor = Color4F{0.4f, 0, 0, 1};
    s.blend = BlendFunc::ADDITIVE;
    // Two particles on one spot add up; a free system's particles stay where they were born when
    // the node moves, a relative system's go with it.
    ParticleSystem* still = MakeSystem(scene, white, s, Vec2(10, 10), ParticleSystem::PositionType::FREE);
    s.maxParticles = 1;
    s.startColor = s.endColor = Color4F{0, 1, 0, 1};
    ParticleSystem* follows = MakeSystem(scene, white, s, Vec2(10, 30), ParticleSystem::PositionType::RELATIVE);
    frames(2);
    ASSERT_EQ(still->getParticleCount(), 2);
    still->setPosition(30, 10);
    follows->setPosition(30, 30);
    // The moved nodes show only after another frame. Particles of size 4 around y = 10 cover the
    // rows 28 to 31, and those around y = 30 the rows 8 to 11.
    frames(1);
    EXPECT_EQ(pixel(10, 29), Color4B(204, 0, 0, 255));  // two of 102 added on black
    EXPECT_EQ(pixel(30, 29), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixel(30, 9), kGreen);
    // The relative system's particle has left its old place and leaves nothing behind there.
    EXPECT_EQ(pixel(10, 9), Color4B(0, 0, 0, 255));
}

TEST_F(RendererTest, ParticleVariancesComeFromTheirOwnSeededGenerator) {
    Texture2D* white = texture(1, 1, {kWhite});
    ParticleSettings s;
    s.maxParticles = 50;
    s.life = 2.f;
    s.lifeVariance = 1.f;
    s.emissionRate = 100.f;
    s.angleVariance = 180.f;
    s.speedVariance = 50.f;
    s.startSizeVariance = 3.f;
    // Seeds the generator, runs one system for 20 frames and flattens its particles into one list,
    // four numbers each, so that whole runs compare with a single equality. Removing the system
    // lets the next run start without it.
    auto run = [&](uint32_t seed) {
        ParticleSystem::seedRandom(seed);
        ParticleSystem* p = MakeSystem(scene, white, s, Vec2(20, 20));
        frames(20);
        std::vector<float> out;
        for (const auto& q : p->getParticles()) out.insert(out.end(), {q.pos.x, q.pos.y, q.size, q.timeToLive});
        p->removeFromParent();
        return out;
    };
    // Notes the first number of this sequence and seeds again. The draw after the runs must give
    // that number once more; a single call of rand by the engine in between would shift it.
    std::srand(5);
    const int before = std::rand();
    std::srand(5);
    // The three runs go from left to right. Each seeds anew, so the second run with 7 must repeat
    // the first, while 8 must give something else.
    const auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(std::rand(), before) << "the C library's sequence is not touched";
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(RendererTest, RenderTextureDrawsAtOnceAndShowsThroughItsSprite) {
    RenderTexture* rt = RenderTexture::create(4, 4);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(RenderTexture::create(0, 4), nullptr);
    Texture2D* red = texture(1, 1, {kRed});
    Sprite* paint = Sprite::createWithTexture(red);
    // Anchored at its corner and scaled by 2, paint covers the 2 x 2 pixels at the bottom left;
    // the eraser takes away just the one at (1, 1).
    paint->setAnchorPoint(Vec2());
    paint->setScale(2.f);
    Sprite* eraser = Sprite::createWithTexture(red);
    eraser->setAnchorPoint(Vec2());
    eraser->setPosition(1.f, 1.f);
    eraser->setBlendFunc(BlendFunc{gl::ZERO, gl::ONE_MINUS_SRC_ALPHA});
    rt->beginWithClear(0.5f, 0.5f, 0.5f, 0.5f);
    Renderer::getInstance()->visitNode(paint);
    Renderer::getInstance()->visitNode(eraser);
    rt->end();
    EXPECT_TRUE(Renderer::getInstance()->getFrameCommands().empty());  // nothing reached the screen list

    // The image counts its rows from the top, so the point (0, 0) is pixel (0, 3) and the erased
    // point (1, 1) is pixel (1, 2).
    Image* img = rt->newImage();
    auto at = [&](Image* im, int x, int y) {
        const uint8_t* p = im->getData().data() + (static_cast<size_t>(y) * im->getWidth() + x) * 4;
        return Color4B(p[0], p[1], p[2], p[3]);
    };
    // Over the half-grey clear, red at full alpha: (1 x 1 + 0.5 x 0) and alpha 1 x 1 + 0.5 x 0.
    EXPECT_EQ(at(img, 0, 3), Color4B(255, 0, 0, 255));
    EXPECT_EQ(at(img, 1, 2), Color4B(0, 0, 0, 0));          // erased
    EXPECT_EQ(at(img, 0, 0), Color4B(128, 128, 128, 128));  // the clear colour
    // The texture keeps the bottom row first.
    const std::vector<uint8_t>& tex = rt->getTexture()->getPixels();
    EXPECT_EQ(Color4B(tex[0], tex[1], tex[2], tex[3]), Color4B(255, 0, 0, 255));

    // Its own sprite shows it the right way up; a plain sprite of its texture upside down.
    rt->clear(0, 0, 0, 0);
    rt->begin();
    Renderer::getInstance()->visitNode(paint);
    rt->end();
    rt->setPosition(20.f, 20.f);
    // The 4 x 4 texture now covers the points 10 to 30 on both axes, and its painted quarter the
    // points 10 to 20.
    rt->setScale(5.f);
    scene->addChild(rt);
    Sprite* plain = Sprite::createWithTexture(rt->getTexture());
    plain->setAnchorPoint(Vec2());
    // The texture's red rows come first in memory and so on top: points 4 to 8 in y, which are the
    // rows 32 to 35, and 0 to 4 in x.
    plain->setScale(2.f);
    scene->addChild(plain);
    frames(1);
    EXPECT_EQ(pixel(12, 27), kRed);  // bottom-left quarter of the texture's sprite
    EXPECT_EQ(pixel(12, 12), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixel(1, 33), kRed);  // the plain sprite (points 0..8): red on top
    EXPECT_EQ(pixel(1, 37), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixel(5, 33), Color4B(0, 0, 0, 255));
}

TEST_F(RendererTest, RenderTextureSavesAndCallsBackNextFrame) {
    RenderTexture* rt = RenderTexture::create(2, 2);
    rt->clear(0, 1, 0, 1);
    std::string saved;
    // The callback is kept until the next frame and writes to saved by reference, so saved has to
    // live until then. The relative name ends up in the fixture's scratch folder.
    EXPECT_TRUE(rt->saveToFile("canvas.png", true, [&](RenderTexture* r, const std::string& path) {
        EXPECT_EQ(r, rt);
        saved = path;
    }));
    EXPECT_EQ(saved, "");
    frames(1);
    EXPECT_EQ(saved, dir + "/canvas.png");
    Image* back = new Image();
    ASSERT_TRUE(back->initWithImageFile(saved));
    // The green byte of the first pixel, from the clear colour.
    EXPECT_EQ(back->getData()[1], 255);
    back->release();
}

TEST_F(RendererTest, CaptureCompletesOnTheNextFrameAndCanFail) {
    LayerColor* layer = LayerColor::create(kGreen, 40, 40);
    scene->addChild(layer);
    frames(1);
    std::vector<std::string> done;
    // As a button handler does it: change the picture, then ask for it, in one update.
    scene->scheduleOnce(
        [&](float) {
            layer->setColor(Color3B(255, 0, 0));
            utils::captureScreen(
                [&](bool ok, const std::string& path) { done.push_back((ok ? "ok " : "failed ") + path); }, "shot.png");
            // The folder of this second request does not exist: it must end in a failed callback
            // with its path unchanged, and must not stop the first request.
            utils::captureScreen(
                [&](bool ok, const std::string& path) { done.push_back((ok ? "ok " : "failed ") + path); },
                "/nonexistent-folder/shot.png");
        },
        0.f, "capture");
    // Runs the update above and then draws the layer, already red. The requests are pending now,
    // and their callbacks wait for the frame after.
    frames(1);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(Renderer::getInstance()->pendingCaptures(), 2u);
    layer->setColor(Color3B(0, 0, 255));  // too late for the picture
    frames(1);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0], "ok " + dir + "/shot.png");
    EXPECT_EQ(done[1], "failed /nonexistent-folder/shot.png");
    Image* shot = new Image();
    ASSERT_TRUE(shot->initWithImageFile(dir + "/shot.png"));
    EXPECT_EQ(shot->getWidth(), 40);
    // Red without blue: the picture shows the frame in which it was asked for, neither the green
    // one before nor the blue one after.
    EXPECT_EQ(shot->getData()[0], 255);
    EXPECT_EQ(shot->getData()[2], 0);
    shot->release();
    // More frames must not call back again: each request is answered once.
    frames(3);
    EXPECT_EQ(done.size(), 2u);
}

TEST_F(RendererTest, ClipsGlobalZAndRotatedFrames) {
    // A clipping node as a panel does it: push in its visit, pop after its children.
    class Clipper : public Node {
    public:
        void visit(const std::function<void(Node*, const AffineTransform&)>& fn,
                   const AffineTransform& parent) override {
            // Whatever is visited until the pop is cut to the points 10 to 20 on both axes.
            // Without the pop, the siblings visited later would be cut as well.
            Renderer::getInstance()->pushClip(Rect(10, 10, 10, 10));
            Node::visit(fn, parent);
            Renderer::getInstance()->popClip();
        }
    };
    auto* clipper = new Clipper();
    clipper->init();
    // Hands over the reference that came with new, so that in the end the scene alone keeps the
    // node.
    clipper->autorelease();
    scene->addChild(clipper);
    clipper->addChild(LayerColor::create(kRed, 40, 40));
    LayerColor* top = LayerColor::create(kGreen, 5, 5);
    top->setGlobalZOrder(1.f);  // drawn after the blue layer queued later
    scene->addChild(top);
    scene->addChild(LayerColor::create(kBlue, 3, 3));
    // A 2 x 1 frame stored turned a quarter clockwise (1 x 2 in the sheet: red over green).
    Sprite* turned = Sprite::createWithSpriteFrame(
        SpriteFrame::createWithTexture(texture(1, 2, {kRed, kGreen}), Rect(0, 0, 2, 1), true, Vec2(), Size(2, 1)));
    turned->setAnchorPoint(Vec2());
    turned->setPosition(30, 30);
    // The frame rectangle gives the upright size, 2 x 1, so the sprite covers the points 30 to 38
    // by 30 to 34: rows 6 to 9, with the seam at column 34.
    turned->setScale(4.f);
    scene->addChild(turned);
    frames(1);
    // The clip covers columns 10 to 19 and rows 20 to 29. These two pixels are opposite corners of
    // it, and the three black ones lie one step outside, to the left, to the right and below.
    EXPECT_EQ(pixel(10, 29), kRed);
    EXPECT_EQ(pixel(19, 20), kRed);
    EXPECT_EQ(pixel(9, 25), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixel(20, 25), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixel(15, 30), Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixel(1, 38), kGreen);  // over the blue square although queued before it
    // Turned back: the sheet's top row is the frame's left column.
    EXPECT_EQ(pixel(31, 8), kRed);
    EXPECT_EQ(pixel(36, 8), kGreen);
    EXPECT_EQ(pixel(36, 4), Color4B(0, 0, 0, 255));
    // Each push was matched by its pop, so no clip is left over for the next frame.
    EXPECT_FALSE(Renderer::getInstance()->isClipping());
}

TEST_F(RendererTest, TextPicturesAreTheFontsGlyphsWithTheirOutline) {
    using test_support::LH;
    using test_support::W;
    EXPECT_EQ(text_picture::measure("ab", 10), Size(W("ab", 10), LH(10)));
    // The width is that of the wider line, two characters of 10 each, and the height is two lines.
    // The text is UTF-8 with three bytes for each of these characters, so counting bytes would
    // come out wrong.
    EXPECT_EQ(text_picture::measure("a\n\xE4\xB8\xAD\xE6\x96\x87", 10), Size(20, 2 * LH(10)));  // two wide characters
    EXPECT_EQ(text_picture::measure("", 10), Size(0, LH(10)));

    // "I" at size 32, top-left at (0, 40): a red stem standing on the baseline, in a blue outline.
    struct Case {
        int outline;
    } cases[] = {{0}, {2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outline);
        // A class defined inside a function cannot use the function's local variables, so the
        // outline width is handed over as a member.
        class Label : public Node {
        public:
            int outline = 0;
            void draw(Renderer* r, const AffineTransform& t, uint32_t) override {
                text_picture::addText(r, this, t, "I", 32, kRed, Vec2(0, 40), outline, kBlue);
            }
        };
        auto* label = new Label();
        label->init();
        label->autorelease();
        label->outline = c.outline;
        scene->removeAllChildren();
        scene->addChild(label);
        frames(1);
        Image* img = Renderer::getInstance()->renderFrame();
        // This is 40 - 37.12 = 2.88 points, so the baseline falls into row 37.
        const float baseline = 40.f - 32.f * 1.16f;  // above the bottom: the font's ascender is 1.16 em
        // The start values lie outside the 40 columns and rows, so the first painted pixel
        // replaces them.
        int red = 0, blue = 0, minX = 99, maxX = -1, minY = 99, maxY = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint8_t* p = img->getData().data() + (static_cast<size_t>(y) * 40 + x) * 4;
                // Black is the empty screen. Blended pixels at the glyph's edge count for its
                // extent but for neither of the two pure colours.
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
                red += p[0] == 255 && p[2] == 0;
                blue += p[2] == 255 && p[0] == 0;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        EXPECT_GT(red, 20) << "a stem of whole pixels";
        EXPECT_EQ(blue > 0, c.outline > 0);
        // Inside the glyph's advance (grown by the outline), from the cap height to the baseline.
        EXPECT_GE(minX, 0);
        EXPECT_LE(maxX, int(W("I", 32)) + c.outline);
        EXPECT_LE(maxY, int(40 - baseline) + c.outline);
        // 32 x 0.8 = 25.6 points above the baseline is row 11, the highest the letter may reach
        // without its outline.
        EXPECT_GE(minY, int(40 - baseline - 32 * 0.8f) - c.outline);
        EXPECT_GT(maxY - minY, 32 * 0.6f);
    }
}

TEST_F(RendererTest, WildGeometryDrawsNothingHarmful) {
    Texture2D* t = texture(1, 1, {kRed});
    for (float scale :
         {1e12f, -1e30f, 1e-30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Sprite* s = Sprite::createWithTexture(t);
        // The turn below mixes this scale into both coordinates of each corner, so the huge,
        // infinite and undefined values reach x and y alike.
        s->setScale(scale);
        s->setPosition(20, 20);
        s->setRotation(33.f);
        scene->addChild(s);
    }
    Sprite* far = Sprite::createWithTexture(t);
    // Beyond the range of a 32-bit integer, which ends near 2.1e9, so such a place cannot simply
    // be turned into a pixel number.
    far->setPosition(3e9f, -3e9f);
    scene->addChild(far);
    frames(1);
    // No pixel is compared: it is enough that the drawing comes to an end.
    Renderer::getInstance()->renderFrame();

    // Without the director's frames a capture fails at once.
    Renderer::getInstance()->detach();
    // result starts as true, so that false can only come from the callback, which has to run
    // inside captureScreen itself.
    bool called = false, result = true;
    utils::captureScreen(
        [&](bool ok, const std::string&) {
            called = true;
            result = ok;
        },
        "x.png");
    EXPECT_TRUE(called);
    EXPECT_FALSE(result);
}

TEST_F(RendererTest, KeepMatrixMapsTheDesignAreaOntoTheTexture) {
    RenderTexture* rt = RenderTexture::create(80, 80);  // twice the 40 x 40 design
    // One point is now two pixels of the texture, so the 20 x 20 layer fills 40 x 40 pixels:
    // columns 0 to 39 and, from the top, rows 40 to 79.
    rt->setKeepMatrix(true);
    LayerColor* quarter = LayerColor::create(kRed, 20, 20);
    rt->beginWithClear(0, 0, 0, 0);
    Renderer::getInstance()->visitNode(quarter);
    rt->end();
    Image* img = rt->newImage();
    // The clear leaves alpha at 0 and the layer is opaque, so the fourth byte alone tells painted
    // pixels from empty ones.
    auto alpha = [&](int x, int y) { return img->getData()[(static_cast<size_t>(y) * 80 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(39, 79), 255);  // the bottom-left 40 x 40 pixels
    EXPECT_EQ(alpha(39, 40), 255);
    EXPECT_EQ(alpha(40, 79), 0);
    EXPECT_EQ(alpha(39, 39), 0);
}
