/*
 * Drives a MapCamera, its MapCameraTracer and the ActionPlayer with frames that the test runs by
 * hand, and compares map points, scales and event numbers with computed values. The fixture builds
 * a scene with a world node and puts the camera inside that world; a test changes the camera, runs
 * frames and reads where a map point lands through the world's transform. Camera scale is the
 * reciprocal of zoom, so scale 0.5 means zoom 2. Each fixture test ends with a check that the
 * number of live engine objects is back at its starting value.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameRender/Map/ActionPlayer.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapCameraTracer.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/GLView.h"
#include "engine/InputDriver.h"
#include "engine/Ref.h"
#include "engine/Scene.h"

namespace {

// One simulated frame in seconds, so frames(30) advances the clock by half a second whatever the
// real speed of the machine.
constexpr float kDt = 1.f / 60.f;

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        // Counted after the old Director is gone and before a new one exists, so the baseline
        // holds nothing that TearDown will destroy.
        live = engine::Ref::liveObjects();
        auto* d = engine::Director::getInstance();
        d->setOpenGLView(engine::GLView::createWithRect("test", engine::Rect(0, 0, 1280, 720)));
        scene = engine::Scene::create();
        d->runWithScene(scene);
        d->mainLoop(0.f);
        world = engine::Node::create();
        scene->addChild(world);
        camera = MapCamera::create();
        world->addChild(camera);
        camera->setMapWorld(world);
        // The tests start from this point at scale 1; with the 1280 x 720 view its picture lies at
        // the screen centre, (640, 360).
        camera->setPosition({1000, 600});
    }
    void TearDown() override {
        // The player goes before the count is compared, because a running action holds a reference
        // to its node and would keep it alive.
        ActionPlayer::destroyInstance();
        engine::Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(kDt);
    }
    // Where a map point is drawn on the screen.
    engine::Vec2 onScreen(const engine::Vec2& m) const { return world->convertToWorldSpace(m); }

    long live = 0;
    engine::Scene* scene = nullptr;
    engine::Node* world = nullptr;
    MapCamera* camera = nullptr;
};

// Compares each axis on its own. Checks that go from screen to map and back pass a wider eps,
// since float error adds up on the way.
void expectNear(const engine::Vec2& a, const engine::Vec2& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

TEST_F(CameraTest, CameraPointIsShownAtTheScreenAnchor) {
    // onScreen reads the world node's transform, so a frame runs after a camera change before the
    // picture is measured.
    frames(1);
    expectNear(onScreen({1000, 600}), {640, 360});
    // The anchor is a fraction of the view: 0.25 * 1280 = 320 and 0.5 * 720 = 360. At zoom 2, ten
    // map units to the right of the camera point then land 20 pixels further, at 340.
    camera->setScreenAp({0.25f, 0.5f});
    camera->setScale(0.5f);  // zoom 2
    frames(1);
    expectNear(onScreen({1000, 600}), {320, 360});
    expectNear(onScreen({1010, 600}), {340, 360});
}

TEST_F(CameraTest, ZoomKeepsThePinchPointFixed) {
    frames(1);
    const engine::Vec2 pinch(200, 100);
    // Taken once and kept for all four zooms, so drift from one step to the next would show. Here
    // it is (560, 340): the pinch lies 440 left of and 260 below the centre. At scale 0.5 those
    // offsets cover 220 and 130 map units, which puts the camera at (780, 470).
    const engine::Vec2 under = camera->convertScreenToMap(pinch);
    for (float scale : {0.5f, 1.f / 3.f, 2.f, 1.f}) {
        camera->zoom(pinch, scale, {0, 0});
        frames(1);
        EXPECT_FLOAT_EQ(camera->getScale(), scale);
        expectNear(onScreen(under), pinch, 1e-2f);
    }
    // While a trace owns the camera, a pinch is ignored: the scale stays at 1, the last value of
    // the loop.
    camera->setIsTracing(true);
    camera->zoom(pinch, 0.5f, {0, 0});
    EXPECT_FLOAT_EQ(camera->getScale(), 1.f);
}

TEST_F(CameraTest, ScreenAnchorMovesWithoutMovingThePicture) {
    frames(1);
    const engine::Vec2 p(900, 200);
    // Read before the anchor moves. The offset from the centre is (260, -160), so at scale 1 this
    // is map point (1260, 440), and the call below must return the same point as the new camera
    // position.
    const engine::Vec2 under = camera->convertScreenToMap(p);
    engine::Vec2 pos = camera->setScreenApByPosW_immediately(p);
    expectNear(pos, under);
    expectNear(camera->getScreenAp(), {900.f / 1280.f, 200.f / 720.f});
    frames(1);
    expectNear(onScreen(under), p, 1e-2f);
}

// The limit works on squared distance: 24 * 24 = 576 lies between the 512 that is still a tap and
// the 625 that pans. touches_translate_End answers 0 when the touch has no pan of its own, 1 for a
// tap and 2 for a finished pan.
TEST_F(CameraTest, PanStartsAfterTwentyFourPixels) {
    frames(1);
    EXPECT_EQ(camera->touches_translate_End(3), 0);  // no pan
    camera->touches_translate_Start(3, {100, 100});
    EXPECT_TRUE(camera->is_touches_translate_start());
    EXPECT_EQ(camera->get_touches_translate_touchId(), 3);
    camera->touches_translate_Move(3, {116, 116});  // 512: not yet
    expectNear(camera->getPos(), {1000, 600});
    camera->touches_translate_Move(4, {200, 100});  // another finger
    expectNear(camera->getPos(), {1000, 600});
    // Ending a foreign finger must leave touch 3 in progress; the next line still gets its tap.
    EXPECT_EQ(camera->touches_translate_End(4), 0);
    EXPECT_EQ(camera->touches_translate_End(3), 1);  // a tap

    camera->setScale(0.5f);
    camera->touches_translate_Start(3, {100, 100});
    camera->touches_translate_Move(3, {125, 100});  // 625: a pan starts here, without a jump
    expectNear(camera->getPos(), {1000, 600});
    // The pan counts from (125, 100), where it started, and the camera moves against the finger,
    // scaled by 0.5. Fifteen pixels left give +7.5, so 1007.5. The next move, to (130, 90), is 5
    // right and 10 down of that start, so x is 1000 - 2.5 and y is 600 + 5.
    camera->touches_translate_Move(3, {110, 100});  // from there it follows the finger
    expectNear(camera->getPos(), {1007.5f, 600});
    camera->touches_translate_Move(3, {130, 90});
    expectNear(camera->getPos(), {997.5f, 605});
    EXPECT_EQ(camera->touches_translate_End(3), 2);
    EXPECT_EQ(camera->get_touches_translate_touchId(), -1);

    // A touch that begins during a trace is not taken up at all, so its end reports 0 and not a
    // tap.
    camera->setIsTracing(true);
    camera->touches_translate_Start(5, {0, 0});
    EXPECT_FALSE(camera->is_touches_translate_start());
    EXPECT_EQ(camera->touches_translate_End(5), 0);
}

TEST_F(CameraTest, ZoomEndClampsSnapsAndKeepsThePlace) {
    frames(1);
    struct Case {
        float zoom;
        bool snap;
        float maxZoom;
        float expected;
    } cases[] = {
        {1.6f, true, 3.f, 2.f},   {1.4f, true, 3.f, 1.f},   {0.7f, true, 3.f, 0.5f},
        {0.8f, true, 3.f, 1.f},   {5.f, true, 3.f, 3.f},    {2.6f, true, 2.5f, 2.f},
        {1.6f, false, 3.f, 1.6f}, {0.2f, false, 3.f, 0.5f}, {4.f, false, 3.f, 3.f},
    };
    // With snap the zoom goes to the nearest of 0.5, 1, 2 and 3 after the clamp: 0.7 falls to 0.5
    // and 0.8 rises to 1, either side of 0.75. For 2.6 with a maximum of 2.5, gear 3 would pass
    // the maximum, so 2 is expected. Without snap only the limits act: 0.2 becomes 0.5 and 4
    // becomes 3.
    for (const Case& c : cases) {
        camera->setPosition({1000, 600});
        camera->setScale(1.f / c.zoom);
        camera->touches_zoom_End({0, 0}, {0, 0}, true, c.maxZoom, c.snap);
        EXPECT_NEAR(camera->getZoomScale(), c.expected, 1e-4f) << c.zoom << " snap " << c.snap;
        expectNear(camera->getPos(), {1000, 600});  // kept: the anchor's map point stays
    }
    // Without keepPos the map point between the fingers stays under them.
    camera->setPosition({1000, 600});
    camera->setScale(1.f / 1.6f);
    frames(1);
    const engine::Vec2 a(200, 100), b(400, 300), mid(300, 200);
    const engine::Vec2 under = camera->convertScreenToMap(mid);
    // A one-finger pan may still be open when a pinch ends. The zoom end must drop it, or the
    // remaining finger would go on dragging the camera.
    camera->touches_translate_Start(1, a);
    camera->touches_zoom_End(a, b, false, 3.f, true);
    EXPECT_FALSE(camera->is_touches_translate_start());
    EXPECT_NEAR(camera->getZoomScale(), 2.f, 1e-4f);
    frames(1);
    expectNear(onScreen(under), mid, 1e-2f);
}

TEST_F(CameraTest, ATracerSwallowsTouchesWhileItTraces) {
    auto* tracer = MapCameraTracer::create();
    scene->addChild(tracer);
    tracer->setMapCamera(camera);
    auto* target = engine::Node::create();
    world->addChild(target);
    int below = 0;  // touches that reach the map below the tracer
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        ++below;
        return true;
    };
    // The listener hangs on the world, which joined the scene before the tracer, so it counts only
    // the taps that the tracer lets pass.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, world);
    engine::InputDriver input;
    input.tap({100, 100});
    EXPECT_EQ(below, 1);
    MapCameraTracer::StartTraceParam param;
    param.target = target;
    param.swallowTouches = false;  // a third-person trace lets touches through
    ASSERT_TRUE(tracer->startTrace(param));
    input.tap({100, 100});
    EXPECT_EQ(below, 2);
    tracer->stopTrace(0, false, false);
    frames(1);
    // This form of startTrace is given no swallow setting, and the trace it starts does swallow:
    // the tap leaves the count at 2.
    ASSERT_TRUE(tracer->startTrace(target, false, 1.f, false, false, false));
    input.tap({100, 100});
    EXPECT_EQ(below, 2);
    tracer->stopTrace(0, false, false);
    frames(2);
    EXPECT_FALSE(tracer->getIsTracing());
    input.tap({100, 100});
    EXPECT_EQ(below, 3);
}

TEST_F(CameraTest, FixRectangleClampsThePosition) {
    // Fix mode without a rectangle must not clamp, otherwise an unset rectangle would pull the
    // camera away from (1000, 600).
    camera->setIsFixMode(true);
    frames(1);
    expectNear(camera->getPos(), {1000, 600});  // no rectangle yet
    camera->setFixRect(engine::Rect(0, 0, 800, 500));
    frames(1);
    expectNear(camera->getPos(), {800, 500});
    camera->touches_translate_Start(1, {0, 0});
    camera->touches_translate_Move(1, {0, 30});  // the pan starts
    // Measured from the pan's start at (0, 30), the finger moves by (-2000, 2970). The unclamped
    // camera would be at (2800, -2470); the rectangle holds it at (800, 0) within the move itself,
    // with no frame run.
    camera->touches_translate_Move(1, {-2000, 3000});
    expectNear(camera->getPos(), {800, 0});
    camera->touches_translate_End(1);
    camera->setIsFixMode(false);
    camera->setPosition({-50, 900});
    frames(1);
    expectNear(camera->getPos(), {-50, 900});
}

// This conversion takes the gear at or below the zoom, unlike the snap in touches_zoom_End, which
// takes the nearest: 0.9 gives 0.5 here. A small tolerance lets 0.99995 count as 1, and zoom 0
// still gives the lowest gear, 0.5. With false the zoom passes through unchanged.
TEST(CameraGears, ZoomAndGearConversions) {
    struct Case {
        float zoom;
        float gear;
    };
    for (Case c : {Case{0.5f, 0.5f},
                   {0.9f, 0.5f},
                   {1.f, 1.f},
                   {0.99995f, 1.f},
                   {1.7f, 1.f},
                   {2.f, 2.f},
                   {3.f, 3.f},
                   {0.f, 0.5f}})
        EXPECT_FLOAT_EQ(MapCamera::convert_ZoomScale_to_GearScale(c.zoom, true), c.gear) << c.zoom;
    EXPECT_FLOAT_EQ(MapCamera::convert_ZoomScale_to_GearScale(1.7f, false), 1.7f);
    for (float g : {0.5f, 1.f, 2.f, 3.f}) EXPECT_FLOAT_EQ(MapCamera::convert_GearScale_to_ZoomScale(g), g);
}

TEST_F(CameraTest, GearFollowsTheCameraScale) {
    camera->setScale(1.f / 3.f);
    EXPECT_FLOAT_EQ(camera->getGearScale(), 3.f);
    camera->setScale(2.f);
    EXPECT_FLOAT_EQ(camera->getGearScale(), 0.5f);
    camera->setGearScaleInit(camera->getGearScale());
    EXPECT_FLOAT_EQ(camera->getGearScaleInit(), 0.5f);
    EXPECT_FLOAT_EQ(camera->calcCameraAdaptScale(2.f), 0.5f);
    // Scale 2 is zoom 0.5, already a gear and the lower limit, so the zoom end leaves it alone.
    // Zoom 5 below is cut to 3, which is scale 1/3.
    camera->touches_zoom_End({0, 0}, {0, 0}, true, 3.f, true);
    EXPECT_FLOAT_EQ(camera->getScale(), 2.f);
    camera->setScale(0.2f);  // zoom 5
    camera->touches_zoom_End({0, 0}, {0, 0}, true, 3.f, true);
    EXPECT_FLOAT_EQ(camera->getScale(), 1.f / 3.f);
}

// Events run 1 at the start, 2 once the camera has reached the target, 3 when a stop is asked for
// and 4 when the restore is over. The listener's check on events.back() also fixes that the
// callback gets 4 before the stop message is posted.
TEST_F(CameraTest, TracerEventsComeInOrder) {
    auto* tracer = MapCameraTracer::create();
    scene->addChild(tracer);
    tracer->setMapCamera(camera);
    auto* target = engine::Node::create();
    target->setPosition({1300, 700});
    world->addChild(target);

    std::vector<int> events;
    tracer->setCameraTracerEventCallback([&](MapCameraTracer* t, MapCameraTracer::eCameraTracerEventType e) {
        EXPECT_EQ(t, tracer);
        events.push_back(e);
    });
    int stopPosts = 0;
    auto* listener = engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        "MSG_EVENT_CAMERA_TRACE_STOP", [&](engine::EventCustom*) {
            ++stopPosts;
            EXPECT_EQ(events.back(), 4);
        });

    // A refused start must send no event; the list checked after the real start holds a single 1.
    tracer->setIsEnabled(false);
    EXPECT_FALSE(tracer->startTrace(target, false, 2.f, true, true, true));
    tracer->setIsEnabled(true);
    ASSERT_TRUE(tracer->startTrace(target, false, 2.f, true, true, true));
    EXPECT_TRUE(tracer->getIsTracing());
    EXPECT_TRUE(camera->getIsTracing());
    EXPECT_TRUE(tracer->isSwallowingTouches());
    EXPECT_EQ(events, (std::vector<int>{1}));
    EXPECT_FALSE(tracer->startFocusTo(true, true, {0, 0}, 2.f, true, nullptr));

    frames(240);
    EXPECT_EQ(events, (std::vector<int>{1, 2}));
    expectNear(camera->getPos(), {1300, 700});
    EXPECT_FLOAT_EQ(camera->getScale(), 0.5f);

    tracer->stopTrace(1, true, true);
    EXPECT_EQ(events, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(stopPosts, 0);
    frames(30);
    EXPECT_EQ(events, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(stopPosts, 1);
    EXPECT_FLOAT_EQ(camera->getScale(), 1.f);
    EXPECT_FALSE(camera->getIsTracing());
    tracer->stopTrace(1, true, true);  // not tracing: nothing
    EXPECT_EQ(events.size(), 4u);
    // The listener's lambda refers to locals of this test, while the dispatcher lives on until
    // TearDown, so it is taken off here.
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(CameraTest, FocusMovesWithTheActionPlayer) {
    auto* tracer = MapCameraTracer::create();
    scene->addChild(tracer);
    tracer->setMapCamera(camera);
    std::vector<int> got;
    ASSERT_TRUE(
        tracer->startFocusTo(true, true, {400, 300}, 2.f, true, [&](engine::Node* n, int e) { got.push_back(e); }));
    EXPECT_TRUE(tracer->isSwallowingTouches());
    // Ten frames are a sixth of a second, too short for the first focus to end, so the second one
    // has something to interrupt.
    frames(10);
    // A second focus stops the first (event 2) and runs its own.
    ASSERT_TRUE(tracer->startFocusTo(true, false, {500, 300}, 2.f, true,
                                     [&](engine::Node* n, int e) { got.push_back(10 + e); }));
    EXPECT_EQ(got, (std::vector<int>{2}));
    frames(40);
    EXPECT_EQ(got, (std::vector<int>{2, 13}));
    expectNear(camera->getPos(), {500, 300});
    EXPECT_FALSE(tracer->isSwallowingTouches());
}

TEST_F(CameraTest, ActionPlayerEvents) {
    ActionPlayer* player = ActionPlayer::getInstance();
    auto* node = engine::Node::create();
    scene->addChild(node);
    std::vector<std::pair<int, int>> got;  // (reason, event)
    // Starts a move to (x, 0) that lasts 0.1 + 0.25 = 0.35 seconds with its delay, about 21
    // frames; the 30 frames below outlast it. The reason is the key that tells apart moves on one
    // node, and stopPAction_Move uses it to end only one of them.
    auto play = [&](int reason, float x) {
        ActionPlayer::ActionParam* p = player->createActionParam();
        p->node = node;
        p->duration = 0.25f;
        p->delay = 0.1f;
        p->easing = 6;
        p->reason = reason;
        p->callback = [&got](engine::Node*, int e, ActionPlayer::ActionParam* pp) { got.emplace_back(pp->reason, e); };
        return player->playPAction_Move(p, {x, 0});
    };
    ASSERT_TRUE(play(1, 100));
    ASSERT_TRUE(play(2, 50));  // another reason runs beside it
    player->stopPAction_Move(node, 2);
    // Event 2 means stopped and comes inside the stop call, before any frame; event 3 means the
    // move ran to its end.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2, 2}}));
    frames(30);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2, 2}, {1, 3}}));
    EXPECT_FLOAT_EQ(node->getPositionX(), 100.f);
    player->stopPAction_Move(node, 1);  // over already: nothing
    EXPECT_EQ(got.size(), 2u);

    ActionPlayer::ActionParam* bad = player->createActionParam();
    EXPECT_FALSE(player->playPAction_Scale(bad, 2.f));  // no node
    // A block never played is freed with the player; a running action is stopped with it.
    player->createActionParam();
    ASSERT_TRUE(play(3, 10));
}

}  // namespace

namespace {

TEST_F(CameraTest, TracerGoneBeforeItsRestoreEnds) {
    auto* tracer = MapCameraTracer::create();
    scene->addChild(tracer);
    tracer->setMapCamera(camera);
    int events = 0;
    tracer->setCameraTracerEventCallback([&](MapCameraTracer*, MapCameraTracer::eCameraTracerEventType) { ++events; });
    auto* target = engine::Node::create();
    world->addChild(target);
    ASSERT_TRUE(tracer->startTrace(target, false, 2.f, false, false, false));
    frames(2);
    tracer->stopTrace(1, true, true);
    // The start, the arrival and the stop make three. The fourth, which the end of the restore
    // would bring, must not come once the tracer has left the scene.
    EXPECT_EQ(events, 3);
    tracer->removeFromParent();  // its restore must not call back into it
    frames(30);
    EXPECT_EQ(events, 3);
    EXPECT_FALSE(ActionPlayer::getInstance()->isPlaying(camera, MapCameraTracer::kFocusReason + 1));
}

TEST_F(CameraTest, NodeOfARunningActionStaysAlive) {
    auto* node = engine::Node::create();
    scene->addChild(node);
    frames(1);
    // Both counts are read after a frame of their own, so they compare the node in the same
    // settled state.
    const unsigned before = node->getReferenceCount();
    ActionPlayer::ActionParam* p = ActionPlayer::getInstance()->createActionParam();
    p->node = node;
    p->duration = 0.5f;
    bool done = false;
    p->callback = [&](engine::Node* n, int e, ActionPlayer::ActionParam*) { done = e == ActionPlayer::kEvent_Done; };
    ASSERT_TRUE(ActionPlayer::getInstance()->playPAction_Move(p, {10, 10}));
    EXPECT_GT(node->getReferenceCount(), before);  // held while it moves
    frames(40);
    EXPECT_TRUE(done);
    frames(1);
    EXPECT_EQ(node->getReferenceCount(), before);
}

}  // namespace
