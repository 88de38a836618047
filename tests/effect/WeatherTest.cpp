/*
 * Checks the weather views by stepping the director with fixed time steps and then reading back
 * their lines, splashes, leaves and drawn shapes. Rain, tint, thunder and acid share one view and
 * one set of option bits: starting sets bits, stopping clears them at once, and what is already on
 * screen fades or falls over the following frames. A small tint target stands in for the
 * post-process node. The last test covers the list of textures whose filtering is switched
 * together.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EffectFixture.h"
#include "GameRender/Effect/TexturesSetting.h"
#include "GameRender/Effect/WeatherRainView.h"
#include "GameRender/Effect/WeatherWindView.h"
#include "engine/DrawNode.h"
#include "engine/Texture2D.h"

namespace {

using WeatherTest = EffectEngineTest;

// Keeps only the last mix it was given; -1 means none has arrived yet.
struct Tint : WeatherTintTarget {
    float mix = -1.f;
    void setWeatherColor1(const engine::Color4F&) override {}
    void setWeatherColor1Mix(float m) override { mix = m; }
};

// Adds a rain view to the scene, which steps it from then on. The mask path names no existing
// file, and init must succeed all the same.
WeatherRainView* makeRain(engine::Scene* scene, float w, float h) {
    auto* v = WeatherRainView::create();
    WeatherRainView::Param p;
    p.canvasSize = engine::Size(w, h);
    p.maskPath = "game_field/img/weather/rain/missing_mask.png";
    p.maskScale = 0.125f;
    EXPECT_TRUE(v->init(p));
    scene->addChild(v);
    return v;
}

TEST_F(WeatherTest, RainBatchesFollowTheCanvasSize) {
    EXPECT_EQ(makeRain(scene, 1280, 720)->linesPerBatch(), 4);
    // 1000 x 900 is 900,000 pixels, just under the 921,600 of 1280 x 720, and gets no lines at
    // all. Four times that area, 2560 x 1440, gets four times the 4 lines.
    EXPECT_EQ(makeRain(scene, 1000, 900)->linesPerBatch(), 0);
    auto* v = makeRain(scene, 2560, 1440);
    EXPECT_EQ(v->linesPerBatch(), 16);
    v->start_rain();
    EXPECT_EQ(v->getOptions(), WeatherRainView::kOpt_Rain | WeatherRainView::kOpt_RainTint);
    frames(6, 0.02f);
    // Each 0.02 s step adds one batch, so six steps give 6 x 16 lines. Later the count levels off
    // at 0.4 / 0.02 = 20 batches.
    EXPECT_EQ(v->getLines().size(), 6u * 16u);
    frames(30, 0.02f);
    EXPECT_GT(v->getSplashCount(), 0u);
    EXPECT_EQ(v->getLines().size(), 20u * 16u);  // lines live 0.4 s
}

TEST_F(WeatherTest, RainDrawsItsLinesAndSplashesTheSameEveryRun) {
    using Kind = engine::DrawNode::Shape::Kind;
    auto count = [](const engine::DrawNode* d, Kind k) {
        size_t n = 0;
        for (const auto& sh : d->getShapes()) n += sh.kind == k;
        return n;
    };
    auto* a = makeRain(scene, 1280, 720);
    auto* b = makeRain(scene, 1280, 720);
    a->setRainLineAngle(20.f);
    b->setRainLineAngle(20.f);
    a->start_rain();
    b->start_rain();
    frames(30, 0.02f);
    ASSERT_FALSE(a->getLines().empty());
    ASSERT_FALSE(a->getSplashes().empty());
    const engine::DrawNode* d = a->getDrawNode();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(count(d, Kind::Line), a->getLines().size());
    EXPECT_EQ(count(d, Kind::Circle), a->getSplashes().size());
    // A streak runs from the line's head back up along its fall.
    const auto& streak = d->getShapes()[0];
    ASSERT_EQ(streak.points.size(), 2u);
    // The streak is tilted by 20 degrees from the vertical, so its height is its length times the
    // cosine of that angle.
    EXPECT_NEAR(streak.points[1].y - streak.points[0].y,
                WeatherRainView::kStreakLength * std::cos(20.f * 3.14159265f / 180.f), 1e-3f);
    // At a positive angle the rain falls to the right, so the upper end lies left of the head.
    EXPECT_LT(streak.points[1].x, streak.points[0].x);
    // Seeded: a second view given the same steps draws the same frame.
    ASSERT_EQ(b->getDrawNode()->getShapes().size(), d->getShapes().size());
    for (size_t i = 0; i < d->getShapes().size(); ++i)
        EXPECT_EQ(b->getDrawNode()->getShapes()[i].points, d->getShapes()[i].points);
    // Stopped, the last lines fall, splash and fade; then nothing is drawn.
    a->stop_rain();
    // 40 steps make 0.8 s, twice the life of a line, which leaves time for the last splashes as
    // well.
    frames(40, 0.02f);
    EXPECT_TRUE(d->getShapes().empty());
}

TEST_F(WeatherTest, TintFadesInAndOut) {
    auto* v = makeRain(scene, 1280, 720);
    v->start_ambient(WeatherRainView::kOpt_NightTint);
    EXPECT_FLOAT_EQ(v->getTintMix(), WeatherRainView::kNightMix);  // night alone at once
    v->stop_ambient();
    frames(6, 0.02f);  // 0.12 s of a 0.2 s fade
    EXPECT_GT(v->getTintMix(), 0.f);
    // Eleven steps in all make 0.22 s, just past the end of the fade.
    frames(5, 0.02f);
    EXPECT_FLOAT_EQ(v->getTintMix(), 0.f);

    Tint target;
    v->setPostProcessNode(&target);
    v->start_rain();
    EXPECT_FLOAT_EQ(v->getTintMix(), 0.f);  // rain tint fades in
    frames(25, 0.02f);
    // 25 steps are 0.5 s, half of a 1 s fade, hence half the mix. The next 30 carry it past the
    // end, where it must stop exactly at the full value.
    EXPECT_NEAR(target.mix, WeatherRainView::kRainMix * 0.5f, 0.02f);
    frames(30, 0.02f);
    EXPECT_FLOAT_EQ(target.mix, WeatherRainView::kRainMix);
    v->stop_rain();
    // The option bits drop at once, although the tint still needs its second to fade.
    EXPECT_EQ(v->getOptions(), 0);
    frames(25, 0.02f);  // over 1 s
    EXPECT_GT(target.mix, 0.f);
    frames(30, 0.02f);
    EXPECT_FLOAT_EQ(target.mix, 0.f);
}

TEST_F(WeatherTest, ThunderFlashesAndAcidZones) {
    auto* v = makeRain(scene, 1280, 720);
    v->start_thunder();
    EXPECT_TRUE(v->getOptions() & WeatherRainView::kOpt_Thunder);
    EXPECT_GE(v->getNextFlashIn(), 2.f);
    EXPECT_LT(v->getNextFlashIn(), 8.f);
    // The wait before a flash is under 8 s, so 481 steps of 1/60 s reach at least one whatever the
    // wait was.
    frames(8 * 60 + 1);
    EXPECT_GE(v->getFlashCount(), 1u);
    v->stop_thunder();
    EXPECT_EQ(v->getOptions(), 0);

    // The zone covers the whole canvas, so the first line is acid wherever it falls.
    v->add_acid({0, 0}, {1280, 720});
    EXPECT_TRUE(v->getAcidSplashes());
    v->start_rain();
    frames(1, 0.02f);
    ASSERT_FALSE(v->getLines().empty());
    EXPECT_TRUE(v->getLines()[0].acid);
    v->clean_acid();
    EXPECT_FALSE(v->getAcidSplashes());
    EXPECT_TRUE(v->getAcidZones().empty());
}

TEST_F(WeatherTest, WindStartsAndStops) {
    auto* w = WeatherWindView::create();
    ASSERT_TRUE(w->init(WeatherWindView::Param{engine::Size(1280, 720)}));
    scene->addChild(w);
    EXPECT_FALSE(w->isActive());
    w->start(180.f);
    EXPECT_TRUE(w->isActive());
    frames(60);
    EXPECT_FALSE(w->getLeaves().empty());
    EXPECT_GT(w->getLeaves()[0].pos.x, 1000.f);  // a wind to the left brings leaves in on the right
    ASSERT_NE(w->getDrawNode(), nullptr);
    const auto& shapes = w->getDrawNode()->getShapes();
    ASSERT_EQ(shapes.size(), w->getLeaves().size());
    EXPECT_EQ(shapes[0].kind, engine::DrawNode::Shape::Kind::SolidPolygon);
    ASSERT_EQ(shapes[0].points.size(), 4u);
    // The blade lies around its leaf.
    EXPECT_NEAR((shapes[0].points[0].x + shapes[0].points[2].x) / 2.f, w->getLeaves()[0].pos.x, 1e-3f);
    w->stop();
    EXPECT_FALSE(w->isActive());
    frames(600);  // the leaves blow off the screen
    EXPECT_TRUE(w->getLeaves().empty());
    EXPECT_TRUE(w->getDrawNode()->getShapes().empty());
}

TEST_F(WeatherTest, TextureFilteringSwitchesEveryListedTexture) {
    auto* a = new engine::Texture2D;
    auto* b = new engine::Texture2D;
    {
        TexturesSetting s;
        s.insertTexture(0, a);
        s.insertTexture(1, b);
        // A texture already in the group is not added twice, and the null below is ignored.
        s.insertTexture(1, b);
        s.insertTexture(2, a);
        s.insertTexture(0, nullptr);
        EXPECT_EQ(s.count(0), 1u);
        EXPECT_EQ(s.count(1), 1u);
        // One reference is the test's own. The texture was offered to groups 0 and 2, yet the
        // registry holds just one more.
        EXPECT_EQ(a->getReferenceCount(), 2u);
        s.setIsEnableAntialias(false);
        EXPECT_FALSE(a->isAntialias());
        EXPECT_FALSE(b->isAntialias());
        s.setIsEnableAntialias(true);
        EXPECT_TRUE(b->isAntialias());
        s.removeTextures_all();
        EXPECT_EQ(a->getReferenceCount(), 1u);
        // Put back so that the destructor at the end of this block has something to release.
        s.insertTexture(0, a);
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);  // released with the registry
    a->release();
    b->release();
}

}  // namespace
