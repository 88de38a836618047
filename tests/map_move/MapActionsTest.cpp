/*
 * Drives straight, path, bezier, rang and rotate moves on map objects by hand-fed time steps and
 * checks position, facing, events and records after chosen ticks. A move starts inside the
 * component call, which raises event 1 at once; later calls to step() advance it until it raises
 * event 2. Pausing adds events 4 and 5. Most tests spend the first tick on a zero step, so that
 * the following steps count in full as elapsed time. The last test works on the action core itself
 * and its manager instead of on one kind of move.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "GameRender/Map/MapActions.h"
#include "tests/map_move/MapObjFixture.h"

using namespace mapobj_test;

namespace {
using MapActionsTest = MapObjFixture;

// The movement component runs its moves under action tag 10000. The cast gives null when nothing
// runs under that tag or when the running action is of another kind.
LocRf3MoveTo* runningMove(TestObj* o) { return dynamic_cast<LocRf3MoveTo*>(o->getActionByTag(10000)); }
}  // namespace

// Straight moves on a stepped clock: the first tick evaluates t = 0, each later tick adds dt.
TEST_F(MapActionsTest, StraightMoveTiming) {
    struct Case {
        const char* what;
        LocRf3 target;
        float duration, speed, dt;
        // The first tick uses up no time, so the count is duration / dt + 1: 0.5 s at 0.125 s
        // gives 4 + 1 = 5, and 1 s gives 8 + 1 = 9.
        int finishTick;     // the tick (1-based) that raises event 2
        // A given duration overrides the speed, and the record takes the derived value: 4 units in
        // 1 s gives 4. Without extent there is nothing to derive from, and the 8 passed in stays.
        float recordSpeed;  // the record's speed afterwards
        LocRf3 end;
    } cases[] = {
        {"length 4 at speed 8 lasts 0.5 s", {4, 0, 0}, -1.f, 8.f, 0.125f, 5, 8.f, {4, 0, 0}},
        {"length 4 in 1 s: speed becomes 4", {4, 0, 0}, 1.f, 8.f, 0.125f, 9, 4.f, {4, 0, 0}},
        {"no extent, 2 s", {0, 0, 0}, 2.f, 8.f, 0.5f, 5, 8.f, {0, 0, 0}},
        {"no extent, speed 8: second tick", {0, 0, 0}, -1.f, 8.f, 0.5f, 2, 8.f, {0, 0, 0}},
        {"no speed and no duration: first tick, in place", {4, 0, 0}, -1.f, 0.f, 0.5f, 1, 0.f, {0, 0, 0}},
        {"negative speed and no duration: first tick", {4, 0, 0}, -1.f, -2.f, 0.5f, 1, -2.f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The event list belongs to the fixture and is shared by the cases, while the object is
        // new for each case.
        events.clear();
        TestObj* o = makeObj();
        o->getMoveComponent()->moveTo(c.target, 100, c.duration, c.speed, kMoveFace_Keep);
        ASSERT_EQ(events, (std::vector<Event>{{1, 100}})) << "started inside the call";
        int finished = 0;
        // The cap of 20 ticks keeps a move that does not end from looping forever; finished then
        // stays 0 and the comparison with finishTick fails.
        for (int tick = 1; tick <= 20 && !finished; ++tick) {
            step(c.dt);
            // The start event is already in the list, so a second entry marks the tick on which
            // the move ended.
            if (events.size() > 1) finished = tick;
        }
        EXPECT_EQ(finished, c.finishTick);
        EXPECT_EQ(events, (std::vector<Event>{{1, 100}, {2, 100}}));
        EXPECT_EQ(o->getMoveComponent()->getMoveToParam()->speed, c.recordSpeed);
        expectNear(o->getLocRf3(), c.end);
        EXPECT_EQ(o->getMoveType(), 0);
        EXPECT_EQ(o->getNumberOfRunningActions(), 0u);
    }
}

// Checks a move in mid-flight, both where it stands and where it says it will stand a little
// later.
TEST_F(MapActionsTest, StraightMoveMidwayAndPrediction) {
    TestObj* o = makeObj();
    o->getMoveComponent()->moveTo({4, 2, 0}, 100, -1.f, 8.f, kMoveFace_Along);
    EXPECT_EQ(o->plays, 1) << "face type 0 replays the animation";
    EXPECT_EQ(o->getFaceAngleFix(), 0);
    // Without this zero step the 0.25 s below would be taken as the first tick, and the object
    // would still be at its start.
    step(0.f);
    step(0.25f);
    LocRf3MoveToParam* p = o->getMoveComponent()->getMoveToParam();
    float len = std::sqrt(20.f);
    EXPECT_NEAR(p->totalDuration, len / 8.f, 1e-5f);
    EXPECT_NEAR(o->getMoveComponent()->getMoveDuration(), len / 8.f, 1e-5f);
    // The move lasts sqrt(20) / 8, about 0.559 s, so 0.25 s is a share of about 0.447 and the
    // point is near (1.79, 0.89, 0).
    expectNear(o->getLocRf3(), LocRf3(4, 2, 0) * (0.25f / (len / 8.f)));
    // The prediction adds 0.1 s to the 0.25 s already run, a share of about 0.626. The move must
    // still be running here, because the lookup by tag returns its action.
    LocRf3 next = runningMove(o)->getNextLocRf3(0.1f);
    expectNear(next, LocRf3(4, 2, 0) * (0.35f / (len / 8.f)));
}

TEST_F(MapActionsTest, TangentFacingLocksAndRestores) {
    TestObj* o = makeObj({1, 1, 0});
    // The lock gets a known value first: the move sets it to true, and the last check expects this
    // false to be back.
    o->setIsLockFace(false);
    o->setFaceAngle(90);
    o->getMoveComponent()->moveTo({-1, -1, 0}, 100, 0.5f, -1.f, kMoveFace_Tangent);  // to the left on screen
    EXPECT_EQ(o->getFaceAngleFix(), 0);
    EXPECT_TRUE(o->getIsLockFace());
    EXPECT_LT(o->getScaleX(), 0.f) << "mirrored when the motion goes left";
    EXPECT_NEAR(o->getRotation(), 0.f, 1e-3f) << "level on screen: -180 turned by 180";
    step(0.f);
    // This step covers the whole duration of 0.5 s, so the move ends in it and gives the lock
    // back.
    step(0.5f);
    EXPECT_FALSE(o->getIsLockFace()) << "restored before the finished event";
}

// Asks the path action directly for positions and directions, without stepping the clock. Five
// points make four segments, each a quarter of the progress whatever its real length.
TEST_F(MapActionsTest, PathEvaluation) {
    TestObj* o = makeObj();
    // The record is handed to the component and not released here; the pointer check further down
    // confirms that the component keeps this very object.
    auto* p = new LocRf3PathToParam();
    for (int i = 0; i < 5; ++i) p->points.push_back(LocRf(float(i), float(i * i)));
    p->length = 4.f;
    // A negative duration leaves the time to length and speed: 4 / 8 = 0.5 s.
    p->duration = -1.f;
    p->speed = 8.f;
    o->getMoveComponent()->pathTo_new(p);
    auto* a = dynamic_cast<LocRf3PathTo*>(o->getActionByTag(10000));
    ASSERT_NE(a, nullptr);
    // Progress 0.375 is 1.5 segments: half way from (1, 1) to (2, 4) is (1.5, 2.5), with direction
    // (1, 3). At 0.5 the point is (2, 4) and the direction is that of the segment ahead, (3, 9) -
    // (2, 4) = (1, 5). At 1 no segment lies ahead, so the direction is zero. The progress also
    // goes backwards between rows, so a result must not depend on the previous call.
    struct Case {
        float progress;
        LocRf pos;
        engine::Vec2 dir;
    } cases[] = {
        {0.5f, {2, 4}, {1, 5}},
        {1.f, {4, 16}, {0, 0}},
        {0.f, {0, 0}, {1, 1}},
        {0.375f, {1.5f, 2.5f}, {1, 3}},
    };
    for (const Case& c : cases) {
        engine::Vec2 dir;
        LocRf pos = a->calcNextPosAndFace(c.progress, &dir);
        EXPECT_NEAR(pos.x, c.pos.x, 1e-5f) << c.progress;
        EXPECT_NEAR(pos.y, c.pos.y, 1e-5f) << c.progress;
        // Exact comparison works because the points are small whole numbers and their differences
        // carry no rounding.
        EXPECT_EQ(dir, c.dir) << c.progress;
    }
    EXPECT_EQ(o->getMoveComponent()->getPathToParam(), p) << "the record was adopted";
    EXPECT_NEAR(o->getMoveComponent()->getMoveDuration(), 0.5f, 1e-6f) << "length 4 at speed 8";
    // No tick has run yet, so nothing later than a start event may have been raised.
    EXPECT_TRUE(events.empty() || events.back().type == 1);
}

TEST_F(MapActionsTest, PathTurnsFaceOnlyAtRightAngles) {
    struct Case {
        const char* what;
        std::vector<LocRf> points;
        // The object faces 0, which matches a segment along +x. A second segment along +y gives
        // -90 and one straight back gives 180, while a diagonal leaves the facing as it was.
        int fixAfter;
    } cases[] = {
        {"turn of 90 degrees", {{0, 0}, {1, 0}, {1, 1}}, -90},
        {"turn of 45 degrees", {{0, 0}, {1, 0}, {2, 1}}, 0},
        {"straight back", {{0, 0}, {1, 0}, {0, 0}}, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestObj* o = makeObj();
        o->setFaceAngle(0);
        // Here the component's own record is filled in and passed back to it, in contrast to the
        // path test above, which brings a new one.
        LocRf3PathToParam* p = o->getMoveComponent()->getPathToParam();
        p->reset();
        p->points = c.points;
        p->length = 2.f;
        p->duration = 1.f;
        // This test reads no events, so the record gets a callback that does nothing.
        p->eventFn = [](eMoveActionEventType, engine::Node*, int32_t) {};
        o->getMoveComponent()->pathTo_new(p);
        step(0.f);
        // Two segments share a duration of 1 s, so the turn comes at 0.5 s and progress 0.25 is
        // the middle of the first one.
        step(0.25f);
        EXPECT_EQ(o->getFaceAngleFix(), 0) << "first segment runs along the facing";
        int plays = o->plays;
        step(0.5f);  // progress 0.75: the second segment
        EXPECT_EQ(o->getFaceAngleFix(), c.fixAfter);
        // A turn of the face restarts the animation once; when the facing stays, the count must
        // stay too.
        EXPECT_EQ(o->plays, c.fixAfter == 0 ? plays : plays + 1);
        // The clock now stands at 1.25 s of 1 s. The surplus must not carry the object past the
        // last point.
        step(0.5f);
        expectNear(o->getLocRf3(), LocRf3(c.points.back(), 0.f));
    }
}

TEST_F(MapActionsTest, RangShapeAndLoop) {
    // The rows show three ranges: half equals d up to 320, stays at 320 up to 640, and is d / 2 at
    // 700. In all five rows the marker equals d / (4 * half), for example 480 / 1280 = 0.375.
    struct Shape {
        float d, half, marker;
    } shapes[] = {
        {200, 200, 0.25f}, {320, 320, 0.25f}, {480, 320, 0.375f}, {640, 320, 0.5f}, {700, 350, 0.5f},
    };
    for (const Shape& s : shapes) {
        float half = 0, marker = 0;
        LocRf3RangTo::calcRangShape(s.d, half, marker);
        EXPECT_EQ(half, s.half) << s.d;
        EXPECT_NEAR(marker, s.marker, 1e-6f) << s.d;
    }
    PosL a(100, 50);
    for (float d : {200.f, 480.f, 700.f}) {
        // The vector (0.6, 0.8) has length 1, so b lies at distance d from a.
        PosL b = a + engine::Vec2(0.6f, 0.8f) * d;
        float m[16];
        // Progress 0 and progress 1 must both give the start point, as the curve is a closed loop.
        PosL s0 = LocRf3RangTo::calcRang_Pos_2(0.f, a, b, m, 100.f);
        PosL s1 = LocRf3RangTo::calcRang_Pos_2(1.f, a, b, m, 100.f);
        EXPECT_NEAR(s0.distance(a), 0.f, 1e-3f) << d;
        EXPECT_NEAR(s1.distance(a), 0.f, 1e-3f) << d;
        PosL half = LocRf3RangTo::calcRang_Pos_2(0.5f, a, b, m, 100.f);
        // At 700 twice the half size is just d, so the far end of the loop meets b. At 200 and 480
        // the far end is 400 and 640 away, beyond b.
        if (d == 700.f) {
            EXPECT_NEAR(half.distance(b), 0.f, 1e-2f) << "reaches B half way";
        }
        float shapeHalf = 0, marker = 0;
        LocRf3RangTo::calcRangShape(d, shapeHalf, marker);
        EXPECT_NEAR(half.distance(a), 2.f * shapeHalf, 1e-2f) << d;
    }
    float theta = 0.f;
    // With a distance of 200 and a width of 100 the result is sqrt(200 * 200 - 100 * 100) =
    // 173.205, and the angle has the sine 100 / 200.
    EXPECT_NEAR(LocRf3RangTo::calcRang_A_Theta(PosL(0, 0), PosL(200, 0), theta, 100.f), 173.205f, 1e-2f);
    EXPECT_NEAR(theta, std::asin(0.5f), 1e-5f);
    // Equal points give a distance of 0, where a plain division by it would not be finite.
    EXPECT_TRUE(std::isfinite(LocRf3RangTo::calcRang_A_Theta(PosL(0, 0), PosL(0, 0), theta, 100.f)));
}

// The thrown distance is held between 160 and 1280 in PosL units: 50 becomes 160, 2000 becomes
// 1280, and 500 stays.
TEST_F(MapActionsTest, RangMoveTargetsAndReturn) {
    struct Case {
        float drawn, expected;
    } cases[] = {{50, 160}, {2000, 1280}, {500, 500}, {0, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        events.clear();
        TestObj* o = makeObj({0, 0, 0});
        PosL a = o->getPosL();
        LocRf3 target = view->convert_PosL_to_LocRf3(a + engine::Vec2(0.f, c.drawn));
        o->getMoveComponent()->rangTo(target, 100, 1.f, -1.f, kMoveFace_Spin);
        LocRf3RangToParam* r = o->getMoveComponent()->getRangToParam();
        PosL to = view->convert_LocRf3_to_PosL(r->to);
        EXPECT_NEAR(to.distance(a), c.expected, 0.05f);
        // A drawn distance of 0 has no direction to keep, so for that row just the distance is
        // checked.
        if (c.drawn > 0) {
            EXPECT_NEAR(to.x, a.x, 0.05f) << "the same direction";
        }
        EXPECT_EQ(r->to.z, 0.f);
        EXPECT_GT(r->length, 0.f);
        EXPECT_TRUE(std::isfinite(r->length));
        EXPECT_EQ(o->getMoveType(), MoveComponent::kMove_Rang);
        step(0.f);
        // After the zero step, four steps of 0.25 s fill the duration of 1 s, which also makes the
        // spin 720 degrees.
        for (int i = 0; i < 4; ++i) step(0.25f);
        EXPECT_EQ(events.back(), (Event{2, 100}));
        EXPECT_NEAR(o->getPosL().distance(a), 0.f, 0.05f) << "back at the start";
        EXPECT_NEAR(o->getRotation(), 720.f, 1e-2f) << "spun at 720 degrees a second";
        o->setRotation(0.f);
    }
}

TEST_F(MapActionsTest, PauseAndResume) {
    TestObj* o = makeObj();
    MoveComponent* mc = o->getMoveComponent();
    // Four units in 1 s make progress equal to the seconds moved, which keeps the numbers below
    // easy to follow.
    mc->moveTo({4, 0, 0}, 100, 1.f, -1.f, kMoveFace_Keep);
    step(0.f);
    step(0.25f);
    mc->pause(0.2f);
    EXPECT_EQ(events.back(), (Event{4, 100}));
    EXPECT_TRUE(mc->isPaused());
    LocRf3 held = o->getLocRf3();
    step(0.1f);
    expectNear(o->getLocRf3(), held);
    // The two events are the start and the pause; the held tick adds none.
    EXPECT_EQ(events.size(), 2u);
    step(0.15f);  // 0.25 s have passed: resumes
    EXPECT_EQ(events.back(), (Event{5, 100}));
    EXPECT_FALSE(mc->isPaused());
    // The tick that ends the hold is 0.05 s longer than needed, and that surplus is not spent on
    // movement.
    EXPECT_NEAR(mc->getMoveToParam()->progress, 0.25f, 1e-5f) << "the held progress is put back";
    step(0.25f);
    EXPECT_NEAR(mc->getMoveToParam()->progress, 0.5f, 1e-5f);

    mc->pause(-1.f);
    // This is 2.5 s, far longer than the timed hold above, to show that no timer is running.
    for (int i = 0; i < 10; ++i) step(0.25f);
    EXPECT_TRUE(mc->isPaused()) << "a negative time holds until resume";
    mc->resume();
    EXPECT_EQ(events.back(), (Event{5, 100}));
    size_t n = events.size();
    mc->resume();
    EXPECT_EQ(events.size(), n) << "resume when not paused does nothing";
    // Half of the move was left when it was held, so two steps of 0.25 s finish it.
    step(0.25f);
    step(0.25f);
    EXPECT_EQ(events.back(), (Event{2, 100}));

    // Bezier and rang moves are not paused by the component.
    mc->dropTo({2, 0, 0}, 100, 1.f, -1.f);
    mc->pause(1.f);
    EXPECT_FALSE(mc->isPaused());
}

TEST_F(MapActionsTest, DropAndJumpCurves) {
    std::vector<BezierCurveItem3d> items;
    // The first item holds the start three times. The second puts one control point above the
    // landing point at the starting height and the other on the landing point, so the curve leaves
    // level and comes down steeply.
    MoveComponent::calcBezierDropCurve({0, 0, 3}, {4, 0, 0}, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (BezierCurveItem3d{{0, 0, 3}, {0, 0, 3}, {0, 0, 3}}));
    EXPECT_EQ(items[1], (BezierCurveItem3d{{4, 0, 3}, {4, 0, 0}, {4, 0, 0}}));
    items.clear();
    MoveComponent::calcBezierParaCurve({0, 0, 0}, {4, 0, 0}, 2.f, items);
    EXPECT_EQ(items[1], (BezierCurveItem3d{{2, 0, 2}, {2, 0, 2}, {4, 0, 0}}));
    LocRf3 mid;
    LocRf3BezierTo::calcBezierCurvePoint(0.5f, items[0].end, items[1], mid);
    // At parameter 0.5 the two control points weigh 3/8 each, so a height of 2 gives 0.75 * 2 =
    // 1.5.
    expectNear(mid, LocRf3(2, 0, 1.5f));  // 0.75 h over the middle of the chord

    // A drop at half time stands at the curve point of p = 0.25.
    TestObj* o = makeObj({0, 0, 3});
    o->getMoveComponent()->dropTo({4, 0, 0}, 100, 1.f, -1.f);
    LocRf3BezierToParam* p = o->getMoveComponent()->getBezierToParam();
    // The length is an estimate from the chord: (0, 0, 3) to (4, 0, 0) measures 5, taken 1.2 times
    // to give 6.
    EXPECT_NEAR(p->length, 1.2f * 5.f, 1e-5f);
    step(0.f);
    // Half the time uses a quarter of the curve parameter, so the other three quarters fall into
    // the second half.
    step(0.5f);
    LocRf3 expect;
    LocRf3BezierTo::calcBezierCurvePoint(0.25f, p->items[0].end, p->items[1], expect);
    expectNear(o->getLocRf3(), expect);
    step(0.5f);
    expectNear(o->getLocRf3(), LocRf3(4, 0, 0));
    EXPECT_EQ(events.back(), (Event{2, 100}));

    // A list of one item cannot be walked: no move starts.
    events.clear();
    // The first item supplies the starting point and a segment needs the item after it.
    o->getMoveComponent()->bezierTo({{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}, 100, 1.f, -1.f, 0, 0);
    EXPECT_EQ(o->getMoveType(), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(MapActionsTest, NextMoveFromInsideTheEndEvent) {
    TestObj* o = makeObj();
    MoveComponent* mc = o->getMoveComponent();
    int chained = 0;
    // This replaces the fixture's recording callback, so it has to store the events itself.
    mc->setMoveComponentEventCallback([&](MoveComponent::eEventType e, engine::Node*, int32_t id) {
        events.push_back({int(e), id});
        if (e == MoveComponent::kEvent_Finish && chained < 3) {
            // The counter goes up before the call because moveTo raises its start event at once,
            // back into this callback, and because target and id are built from it: x = 2, 4, 6
            // with ids 101 to 103.
            ++chained;
            mc->moveTo(LocRf3(float(chained * 2), 0, 0), 100 + chained, -1.f, 8.f, kMoveFace_Keep);
        }
    });
    mc->moveTo({0, 0, 0}, 100, -1.f, 8.f, kMoveFace_Keep);  // zero length: ends on the second tick
    for (int i = 0; i < 20; ++i) step(0.125f);
    std::vector<Event> want = {{1, 100}, {2, 100}, {1, 101}, {2, 101}, {1, 102}, {2, 102}, {1, 103}, {2, 103}};
    EXPECT_EQ(events, want) << "no break is reported for a move that already finished";
    expectNear(o->getLocRf3(), LocRf3(6, 0, 0));
    EXPECT_EQ(o->getMoveType(), 0);
}

TEST_F(MapActionsTest, RotateByTurnsBySectors) {
    TestObj* o = makeObj();
    o->setFaceAngle(0);
    auto* turn = LocRf3RotateBy::create(1.f, 180.f);
    o->runAction(turn);
    step(0.f);
    std::vector<int> seen;
    // Each step turns 22.5 degrees. The list takes a facing just when it differs from the last
    // one, so it shows the order of the sectors and not the ticks.
    for (int i = 0; i < 8; ++i) {
        step(0.125f);
        if (seen.empty() || seen.back() != o->getFaceAngleFix()) seen.push_back(o->getFaceAngleFix());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 90, 180}));
    // There is one replay for each change of sector, 0 to 90 and 90 to 180, and none for the ticks
    // between.
    EXPECT_EQ(o->plays, 2);
    // A node that is no map object is left alone.
    engine::Node* plain = engine::Node::create();
    plain->setActionManager(ActionCoreMgr::getInstance()->getActionManager());
    plain->onEnter();
    plain->runAction(LocRf3RotateBy::create(1.f, 90.f));
    // Nothing is compared afterwards; the point is that the action runs to its end on such a node.
    step(0.5f);
    step(0.5f);
}

TEST_F(MapActionsTest, ActionCoreLifecycle) {
    // The fixture has already made an instance, so this call removes it and the next one finds
    // none.
    ActionCoreMgr::destoryInstance();
    ActionCoreMgr::destoryInstance();  // nothing without an instance
    ActionCoreMgr* core = ActionCoreMgr::getInstance();
    EXPECT_EQ(core->getActionManager(), nullptr);
    // Before init there is no manager, and both calls must cope with that.
    core->update(1.f);
    core->clean();
    ASSERT_TRUE(core->init());
    engine::ActionManager* m = core->getActionManager();
    ASSERT_NE(m, nullptr);

    // A node given the manager keeps it alive after the core lets go of it.
    TestObj* o = TestObj::create(view);
    // This reference keeps the object alive while the core drops its manager; the release at the
    // end balances it, as the fixture compares the number of live objects.
    o->retain();
    o->setActionManager(m);
    o->onEnter();
    o->getMoveComponent()->moveTo({4, 0, 0}, 100, 1.f, -1.f, 1);
    core->release();
    EXPECT_EQ(core->getActionManager(), nullptr);
    EXPECT_EQ(o->getActionManager(), m);
    EXPECT_EQ(o->getNumberOfRunningActions(), 0u) << "the actions stop with the release";
    // The core has no manager again at this point, so the update has nothing to step.
    core->update(0.5f);
    ASSERT_TRUE(core->init());
    core->clean();
    o->release();
}
