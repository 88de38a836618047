/*
 * Drives a hole-in-the-screen mask, a map variant of it, a pulsing light shape and a typewriter
 * text through fixed frame steps, and checks what they show part-way and at the end. Mask and text
 * callbacks append event numbers to a vector, compared whole, so an extra, absent or misplaced
 * event fails the test. For the masks 1 comes when a hidden one is shown, 3 when a play begins, 4
 * when it ends and 2 on closing. Each widget is added to the running scene, because the fixture's
 * main loop is what moves it on.
 */
#include <string>
#include <vector>

#include "UI/UiLightGrid.h"
#include "UI/UiMaskCircleView.h"
#include "UI/UiPlayableText.h"
#include "UiFixture.h"
#include "engine/DrawNode.h"

namespace {

using engine::Vec2;
using ui_test::UiTest;

class MaskTest : public UiTest {
protected:
    UiMaskCircleView* Mask() {
        auto* m = UiMaskCircleView::create();
        scene->addChild(m);
        m->setUiMaskCircleViewEventCallback([this](UiMaskCircleView*, int e) { events.push_back(e); });
        return m;
    }
    // A member, since the callback writes to it through the fixture, and the mask stays in the
    // scene after the test body returns.
    std::vector<int> events;
};

TEST_F(MaskTest, EventOrderOfStartPlayAndClose) {
    UiMaskCircleView* m = Mask();
    Vec2 centre = UiMaskCircleView::getScreenCenterPosW();
    EXPECT_EQ(centre.x, 640.f);
    EXPECT_EQ(centre.y, 360.f);

    // As the play scene sets it up: a wide hole, then hidden.
    m->start(centre, Vec2(1000, 1000), 0.72f);
    m->close();
    m->close();  // already hidden: nothing
    EXPECT_EQ(events, (std::vector<int>{1, 2}));
    EXPECT_FALSE(m->isVisible());

    // A play on a hidden mask shows it, glides, ends and closes.
    events.clear();
    m->play(Vec2(100, 200), Vec2(100, 50), 0.5f, true);
    EXPECT_EQ(events, (std::vector<int>{1, 3}));
    // The glide starts from the hole that start() left, which close() kept: the width goes from
    // 1000 to 100, so 550 half way, and the centre from 640 to 100, so 370.
    Frames(15);  // 0.25 s: half way
    EXPECT_NEAR(m->getHoleScale().x, 550.f, 1.f);
    EXPECT_NEAR(m->getHoleCenter().x, 370.f, 1.f);
    Frames(15);
    EXPECT_EQ(events, (std::vector<int>{1, 3, 4, 2}));
    EXPECT_EQ(m->getHoleScale().y, 50.f);
    EXPECT_FALSE(m->isVisible());

    // Without close at the end it stays; a negative time takes the default half second.
    events.clear();
    m->start(centre, Vec2(2000, 2000), 0.32f);
    m->play(centre, Vec2(300, 300), -1.f, false);
    // One frame short of the 30 that half a second takes, so the end event must not be there yet.
    Frames(29);
    EXPECT_EQ(events, (std::vector<int>{1, 3}));
    Frames(1);
    EXPECT_EQ(events, (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(m->isVisible());
    EXPECT_FLOAT_EQ(m->getMaskAlpha(), 0.32f);
    EXPECT_FALSE(m->getDrawNode()->getShapes().empty());

    // Closing during a play ends it without the end event.
    events.clear();
    // The mask is still visible, so no 1 comes before the 3. The 70 frames below outlast the
    // one-second play and would reveal a late 4.
    m->play(centre, Vec2(10, 10), 1.f, false);
    m->close();
    Frames(70);
    EXPECT_EQ(events, (std::vector<int>{3, 2}));
}

TEST_F(MaskTest, MapMaskKeepsAlphaAndUsesItsTweens) {
    auto* m = UiMaskCircle2View::create();
    scene->addChild(m);
    std::vector<int> ev;
    m->setUiMaskCircle2ViewEventCallback([&](UiMaskCircle2View*, int e) { ev.push_back(e); });
    // Hole centres are given in screen space and stored relative to the canvas: 640 - 640 + 200 =
    // 200, and later 740 - 640 + 200 = 300.
    m->setPosition(640, 360);
    m->setCanvasSize(engine::Size(400, 400));
    m->start(Vec2(640, 360), 2000.f, 0.5f);
    m->start(Vec2(640, 360), 2000.f, -1.f);  // keeps the alpha
    EXPECT_FLOAT_EQ(m->getMaskAlpha(), 0.5f);
    EXPECT_EQ(m->getHoleCenter().x, 200.f);  // the canvas centre in the mask's space

    UiMaskCircle2View::PlayParam* p = m->getPlayParam();
    p->center = Vec2(740, 360);
    p->scale = 100.f;
    p->closeAtEnd = true;
    p->jump = true;
    p->tweenShrink = 19;
    p->tweenGrow = 20;
    m->play(p);
    EXPECT_EQ(m->getHoleCenter().x, 300.f);  // jumped
    // Half of the play's 0.5 s. A circular ease-in has covered about 0.134 of the way by then, so
    // the hole is near 2000 - 1900 * 0.134 = 1745.
    Frames(15);
    // A circular ease-in is still slow at half time.
    EXPECT_GT(m->getHoleScale().x, 1000.f);
    Frames(15);
    EXPECT_EQ(ev, (std::vector<int>{1, 3, 4, 2}));
    EXPECT_FLOAT_EQ(m->getHoleScale().x, 100.f);
}

TEST_F(MaskTest, LightGridPulsesAndStops) {
    auto* g = new UiLightGrid();
    UiLightGrid::Param param;
    param.period = 1.f;
    ASSERT_TRUE(g->init(&param));
    g->autorelease();
    scene->addChild(g);
    UiLightGrid::Shape* s = g->getShape();
    s->points[0] = Vec2(0, 0);
    s->points[1] = Vec2(50, 25);
    s->points[2] = Vec2(0, 50);
    s->points[3] = Vec2(-50, 25);
    EXPECT_FALSE(g->getDrawNode()->isVisible());
    g->start();
    EXPECT_TRUE(g->getDrawNode()->isVisible());
    ASSERT_EQ(g->getDrawNode()->getShapes().size(), 1u);
    EXPECT_EQ(g->getDrawNode()->getShapes()[0].points[1].x, 50.f);
    EXPECT_FLOAT_EQ(g->getPulseAlpha(), param.alphaLow);
    // Half of the one-second period, where the pulse peaks.
    Frames(30);
    EXPECT_NEAR(g->getPulseAlpha(), param.alphaHigh, 1e-3);
    s->points[1] = Vec2(60, 25);
    // The alpha still at its peak afterwards shows that the pulse was not restarted.
    g->start();  // running: redraws only
    EXPECT_EQ(g->getDrawNode()->getShapes()[0].points[1].x, 60.f);
    EXPECT_NEAR(g->getPulseAlpha(), param.alphaHigh, 1e-3);
    g->stop();
    EXPECT_FALSE(g->getDrawNode()->isVisible());
    EXPECT_FALSE(g->isRunning());
}

class TypeWriterTest : public UiTest {};

TEST_F(TypeWriterTest, RevealHoldAndHideOnTime) {
    auto* t = UiPlayableText::create();
    scene->addChild(t);
    t->setContentDimensions(engine::Size(540, 320));
    std::vector<std::pair<int, int>> ev;  // frame, event
    int frame = 0;
    t->setUiPlayableTextCallback([&](engine::Node*, int e) { ev.push_back({frame, e}); });
    UiPlayableText::UiData* d = t->getUiData();
    d->reset();
    d->holdTime = 3.f;
    // The literal is split because a hex escape takes in every hex digit after it, and "c" would
    // be one.
    d->text =
        "ab\xE9\xAD\x82"
        "cdef";  // six characters, one of them three bytes long
    d->revealTime = 3.f;
    t->setVisible(false);
    t->playText(d);
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->getShownText(), "");
    std::vector<std::string> shown;
    // Six characters in 3 s make one per 4 frames of 0.125 s, so the reveal ends at frame 24 and
    // the 3 s hold at 48. The remaining frames would catch a repeated event.
    for (frame = 1; frame <= 400; ++frame) {
        Frames(1, 0.125f);
        if (frame % 4 == 0 && frame <= 24) shown.push_back(t->getShownText());
    }
    // Two characters a second.
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "ab", "ab\xE9\xAD\x82",
                                               "ab\xE9\xAD\x82"
                                               "c",
                                               "ab\xE9\xAD\x82"
                                               "cd",
                                               "ab\xE9\xAD\x82"
                                               "cdef"}));
    EXPECT_EQ(ev, (std::vector<std::pair<int, int>>{{0, 1}, {24, 2}, {48, 3}}));
    EXPECT_FALSE(t->isVisible());

    // A duration wins over the speed; a play starts over.
    ev.clear();
    frame = 0;
    d->reset();
    d->text = "abcd";
    d->speed = 100.f;
    d->duration = 1.f;
    d->holdTime = 0.5f;
    t->playText(d);
    // Four characters in 1 s give one per 0.25 s, hence "a"; a speed of 100 would have shown them
    // all.
    Frames(2, 0.125f);
    EXPECT_EQ(t->getShownText(), "a");
    d->reset();
    d->text = "xy";
    t->playText(d);  // no rate at all: everything at once
    EXPECT_EQ(t->getShownText(), "xy");
    EXPECT_EQ(UiPlayableText::remove_utf8_bom("\xEF\xBB\xBFtext"), "\xEF\xBB\xBFtext");
}

}  // namespace
