// The touch pool, the pinch, the zoom gears with the wind factor and the fling action.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Stage/TouchesPool2.h"
#include "clock/Clock.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Ref.h"

namespace {

using engine::Touch;
using engine::Vec2;

// Covers the way from raw touches to camera motion: the pool keeps finger samples, the pinch turns
// finger distance into steps, the gears turn steps into zoom levels and a wind factor, and the
// fling action moves a node after a lift. In the pool, list 0 holds the down samples, 1 to 3 the
// latest, previous and older ones, and 4 the lift; a move shifts 1 to 3, and the lift's exit step
// frees the finger in all of them. The fixture runs on a simulated clock, so sample ages are
// exact, and checks that the engine's reference counts balance.
class TouchesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::clock::useSimulated();
        engine::Director::destroyInstance();
        // The baseline is taken after the director is destroyed, so objects left from earlier
        // tests are not charged to this one.
        live = engine::Ref::liveObjects();
    }
    void TearDown() override {
        // Touches and actions made with `create` are held by this pool, so it has to be emptied
        // before the live objects are counted.
        engine::AutoreleasePool::getInstance()->clear();
        engine::Director::destroyInstance();
        platform::clock::useReal();
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
    }
    // The clock counts microseconds: 20 ms becomes 20000.
    static void wait(int ms) { platform::clock::advanceMicros(uint64_t(ms) * 1000); }
    static std::vector<Touch*> touch(int id, Vec2 at) { return {Touch::create(id, at)}; }
    static std::vector<Touch*> touches(std::initializer_list<std::pair<int, Vec2>> list) {
        std::vector<Touch*> out;
        for (const auto& [id, at] : list) out.push_back(Touch::create(id, at));
        return out;
    }
    std::vector<TouchesPool2::FingerData> fingers(int type, int count, bool* exact = nullptr) {
        std::vector<TouchesPool2::FingerData> out;
        // The result says whether the list holds exactly `count` fingers. What was found is still
        // returned when it does not: asking for 5 with one finger down yields that one.
        bool ok = pool.getFingers(type, count, out);
        if (exact) *exact = ok;
        return out;
    }

    TouchesPool2 pool;
    long live = 0;
};

TEST_F(TouchesTest, ANewPoolHoldsOnlyFreeSlots) {
    for (int type = 0; type < TouchesPool2::kType_Count; ++type)
        for (const TouchesPool2::FingerData& f : *pool.type_to_datas(type)) {
            EXPECT_EQ(f.id, TouchesPool2::kFreeId);
            EXPECT_EQ(f.time, 0);
            EXPECT_EQ(f.position, Vec2::ZERO);
        }
    // A list type out of range gives null rather than a neighbouring list.
    EXPECT_EQ(pool.type_to_datas(5), nullptr);
    EXPECT_EQ(pool.type_to_datas(-1), nullptr);
    EXPECT_EQ(pool.getTouchCount(), 0);
    bool exact = false;
    EXPECT_TRUE(fingers(0, 0, &exact).empty());
    EXPECT_TRUE(exact);
    fingers(0, 1, &exact);
    EXPECT_FALSE(exact);
    EXPECT_EQ(pool.findFinger(0, 0), nullptr);
    Vec2 dir;
    float speed = 0;
    EXPECT_FALSE(pool.checkIsFling(dir, speed));
}

TEST_F(TouchesTest, DownFingersAreSortedByIdAndASixthIsIgnoredUntilASlotFrees) {
    // The ids arrive as 4, 1, 3 and then 0, 2, so the ascending order below comes from sorting and
    // not from arrival.
    pool.onTouchesBegan(touches({{4, {40, 0}}, {1, {10, 0}}, {3, {30, 0}}}));
    pool.onTouchesBegan(touches({{0, {0, 0}}, {2, {20, 0}}}));
    EXPECT_EQ(pool.getTouchCount(), 5);
    std::vector<int> ids;
    for (const auto& f : fingers(0, 5)) ids.push_back(f.id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4}));
    // `findFinger` falls back to the first finger for an unknown id, while `find_fdatas` gives
    // null. On an empty pool `findFinger` gives null as well.
    EXPECT_EQ(pool.findFinger(0, 99)->id, 0);

    pool.onTouchesBegan(touch(5, {50, 0}));
    EXPECT_EQ(pool.getTouchCount(), 5);
    EXPECT_EQ(pool.find_fdatas(0, 5), nullptr);
    EXPECT_EQ(pool.find_fdatas(1, 5), nullptr);

    auto lift = touch(2, {20, 5});
    // The enter step records the lift position in list 4 while the finger still counts as down;
    // the exit step then frees it. A fling has to be checked between the two.
    pool.onTouchesEnded_Enter(lift);
    EXPECT_EQ(pool.find_fdatas(4, 2)->position, Vec2(20, 5));
    pool.onTouchesEnded_Exit(lift);
    for (int type = 0; type < TouchesPool2::kType_Count; ++type) EXPECT_EQ(pool.find_fdatas(type, 2), nullptr);
    // The ignored touch is not queued: it enters with a new began call, once finger 2 has left a
    // slot.
    pool.onTouchesBegan(touch(5, {50, 0}));
    EXPECT_EQ(pool.getTouchCount(), 5);
    EXPECT_EQ(pool.find_fdatas(0, 5)->position, Vec2(50, 0));
}

TEST_F(TouchesTest, TouchIdsFromOneHundredUpAreNotKept) {
    pool.onTouchesBegan(touches({{100, {1, 1}}, {250, {2, 2}}}));
    EXPECT_EQ(pool.getTouchCount(), 0);
    pool.onTouchesBegan(touch(7, {3, 3}));
    pool.onTouchesMoved(touch(100, {9, 9}));
    EXPECT_EQ(pool.getTouchCount(), 1);
    EXPECT_EQ(fingers(1, 5).size(), 1u);
    // Lifting such a touch frees nothing (the free slots are not "its" slots).
    pool.onTouchesEnded_Exit(touch(100, {9, 9}));
    EXPECT_EQ(pool.getTouchCount(), 1);
    // The free id is refused as a finger id, since a slot holding it would count as empty.
    EXPECT_FALSE(pool.insert_fdatas(1, TouchesPool2::kFreeId, {1, 1}, 5));
}

TEST_F(TouchesTest, AMoveShiftsTheHistoryAndStampsEveryFinger) {
    pool.onTouchesBegan(touches({{0, {0, 0}}, {1, {100, 0}}}));
    wait(10);
    pool.onTouchesMoved(touch(0, {5, 0}));
    wait(10);
    pool.onTouchesMoved(touch(0, {9, 0}));
    const int64_t now = TouchesPool2::tick();
    EXPECT_EQ(pool.find_fdatas(1, 0)->position, Vec2(9, 0));
    EXPECT_EQ(pool.find_fdatas(2, 0)->position, Vec2(5, 0));
    // Two moves shift the down position to the third place: 0, then 5, then 9 read from oldest to
    // latest.
    EXPECT_EQ(pool.find_fdatas(3, 0)->position, Vec2(0, 0));
    // The finger that did not move keeps its place and position, with the new time.
    EXPECT_EQ(pool.find_fdatas(1, 1)->position, Vec2(100, 0));
    // The resting finger gets the new time too, so samples in one list share an instant.
    EXPECT_EQ(pool.find_fdatas(1, 1)->time, now);
    EXPECT_EQ(&(*pool.type_to_datas(1))[1], pool.find_fdatas(1, 1));
    // The down at 0 ms and the first move at 10 ms are 0.01 s apart; the result is in seconds
    // although the stamps are milliseconds.
    EXPECT_DOUBLE_EQ(TouchesPool2::getDeltaTime(*pool.find_fdatas(3, 0), *pool.find_fdatas(2, 0)), 0.01);
}

// Down, one move 20 ms later, lift after the given wait: the older compared sample is the down
// sample when there are only two, else the previous one.
TEST_F(TouchesTest, AFlingNeedsItsOlderSampleAtMostATenthOfASecondOld) {
    struct Case {
        int moves;
        int liftWait;
        bool fling;
    };
    // With one move the older sample is the down at 0 ms, and a wait of 60 lifts at 80 ms. With
    // two moves it is the one at 20 ms, and the lift comes at 100 ms, again 80 ms later. Without a
    // move there is a single sample and nothing to compare.
    const Case cases[] = {{1, 60, true}, {1, 100, false}, {2, 60, true}, {2, 100, false}, {0, 10, false}};
    for (const Case& c : cases) {
        TouchesPool2 p;
        p.onTouchesBegan(touch(3, {0, 0}));
        for (int i = 1; i <= c.moves; ++i) {
            wait(20);
            p.onTouchesMoved(touch(3, {30.f * float(i), 40.f * float(i)}));
        }
        wait(c.liftWait);
        // The older sample's age at lift time: 80 ms in the true cases, 120 ms in the false ones.
        auto lift = touch(3, {1000, 1000});
        p.onTouchesEnded_Enter(lift);
        Vec2 dir;
        float speed = 0;
        EXPECT_EQ(p.checkIsFling(dir, speed), c.fling) << c.moves << " moves, lift after " << c.liftWait;
        if (c.fling) {
            // The far lift position (1000, 1000) plays no part: direction is the difference of the
            // last two samples, for example (60, 80) - (30, 40). Its length of 50 over 20 ms gives
            // 2500 pixels per second.
            EXPECT_EQ(dir, Vec2(30, 40));
            EXPECT_FLOAT_EQ(speed, 50.f / 0.02f);
        }
        p.onTouchesEnded_Exit(lift);
    }
}

TEST_F(TouchesTest, TwoFingersFlingOnlyWhenTheFirstSlotsMatch) {
    pool.onTouchesBegan(touches({{0, {0, 0}}, {1, {50, 0}}}));
    wait(10);
    pool.onTouchesMoved(touches({{0, {10, 0}}, {1, {60, 0}}}));
    Vec2 dir;
    float speed = 0;
    // Both fingers moved by (10, 0), so the first slots agree on the finger and on the direction.
    EXPECT_TRUE(pool.checkIsFling(dir, speed));
    EXPECT_EQ(dir, Vec2(10, 0));
    // The first finger lifts: the latest list now starts with finger 1, the previous with finger 0.
    pool.remove_fdatas(1, 0);
    EXPECT_FALSE(pool.checkIsFling(dir, speed));
}

TEST_F(TouchesTest, SamplesOfOneInstantAreNoFling) {
    pool.onTouchesBegan(touch(0, {0, 0}));
    pool.onTouchesMoved(touch(0, {10, 0}));  // same millisecond as the down
    Vec2 dir;
    float speed = 0;
    // With no time between the samples a speed would mean dividing by zero.
    EXPECT_FALSE(pool.checkIsFling(dir, speed));
}

// A lift while touches are disabled: a handler that stops before the exit step leaves the finger
// in the pool, and the next one-finger tap counts two fingers (a pinch). The end scope frees the
// slot on the early way out as well.
TEST_F(TouchesTest, ALiftWhileDisabledStillFreesTheFingerThroughTheEndScope) {
    auto handler = [](TouchesPool2& p, const std::vector<Touch*>& t, bool disabled, bool scoped) {
        if (scoped) {
            // The scope must be a named local: its destructor does the exit step when the handler
            // returns, by whichever return. An unnamed temporary would end before the disabled
            // check.
            TouchesEndedScope scope(p, t);
            if (disabled) return;
        } else {
            p.onTouchesEnded_Enter(t);
            if (disabled) return;
            p.onTouchesEnded_Exit(t);
        }
    };
    for (bool scoped : {false, true}) {
        TouchesPool2 p;
        p.onTouchesBegan(touch(0, {5, 5}));
        handler(p, touch(0, {5, 5}), true, scoped);
        p.onTouchesBegan(touch(1, {8, 8}));
        // Unscoped, finger 0 stays behind and is counted along with finger 1; scoped, just finger
        // 1 is left.
        EXPECT_EQ(p.getTouchCount(), scoped ? 1 : 2) << (scoped ? "scoped" : "unscoped");
    }
}

TEST_F(TouchesTest, TheSlotHelpersCopySwapAndStamp) {
    EXPECT_TRUE(pool.insert_fdatas(1, 4, {1, 2}, 1000));
    EXPECT_TRUE(pool.insert_fdatas(1, 4, {3, 4}, 1001));  // its own slot again
    EXPECT_EQ(fingers(1, 5).size(), 1u);
    // The target list comes first: list 1 is copied into list 2 and keeps its own content, as the
    // last check confirms.
    pool.set_fdatas(2, 1);
    EXPECT_EQ(pool.find_fdatas(2, 4)->position, Vec2(3, 4));
    pool.swap_fdatas(2, 3);
    EXPECT_EQ(pool.find_fdatas(2, 4), nullptr);
    EXPECT_EQ(pool.find_fdatas(3, 4)->time, 1001);
    pool.update_tick_fdatas(3, 2000);
    EXPECT_EQ(pool.find_fdatas(3, 4)->time, 2000);
    // Id 9 has no slot yet, so the first free one is offered; slot 0 is taken by finger 4.
    EXPECT_EQ(pool.get_fdatas_new(3, 9), &(*pool.type_to_datas(3))[1]);
    EXPECT_DOUBLE_EQ(TouchesPool2::getDeltaTime(int64_t(1000), int64_t(1250)), 0.25);
    // One invalid list type, as either argument, must leave the valid list unchanged.
    pool.set_fdatas(9, 1);  // out of range: nothing
    pool.swap_fdatas(1, -2);
    EXPECT_EQ(pool.find_fdatas(1, 4)->position, Vec2(3, 4));
}

TEST_F(TouchesTest, TheClockIsTheWallClockInMilliseconds) {
    // The last 456 microseconds are cut off, not rounded.
    platform::clock::setWallMicros(1767225600123456LL);
    EXPECT_EQ(TouchesPool2::tick(), 1767225600123LL);
}

// ---- the pinch ----

TEST(TouchesKeyZoomTest, TheFirstStepNeedsTwentyPixelsAndEveryFurtherOneFortyEight) {
    struct Case {
        float from, to;
        bool step;
        int direction;
    };
    // The change has to exceed the threshold: from 100, a distance of 120 is exactly 20 away and
    // gives no step, 121 does. Without a step the direction keeps the caller's value.
    const Case firstSteps[] = {
        {100, 119, false, 0}, {100, 120, false, 0}, {100, 121, true, 1}, {100, 79, true, -1}, {100, 81, false, 0}};
    for (const Case& c : firstSteps) {
        TouchesKeyZoom zoom;
        zoom.begin({0, 0}, {c.from, 0});
        int dir = 0;
        EXPECT_EQ(zoom.move({0, 0}, {c.to, 0}, dir), c.step) << c.to;
        EXPECT_EQ(dir, c.direction);
    }
    TouchesKeyZoom zoom;
    zoom.begin({0, 0}, {0, 100});
    EXPECT_EQ(zoom.getPosWC(), Vec2(0, 50));
    int dir = 0;
    ASSERT_TRUE(zoom.move({0, 0}, {0, 121}, dir));
    // The centre follows the fingers: halfway between 0 and 121.
    EXPECT_EQ(zoom.getPosWC(), Vec2(0, 60.5f));
    EXPECT_FLOAT_EQ(zoom.getThreshold(), 48.f);
    // 169 and 73 both lie exactly 48 from the new base of 121, so neither is enough.
    EXPECT_FALSE(zoom.move({0, 0}, {0, 169}, dir));
    EXPECT_FALSE(zoom.move({0, 0}, {0, 73}, dir));
    // Refused moves leave the base at 121. Slow movement therefore adds up until it passes the
    // threshold instead of being lost a little at a time.
    EXPECT_EQ(zoom.getDistance(), 121.f);
    // A copy taken before the next step, so opening to 170 and closing to 72 are both measured
    // from 121, a change of 49 each.
    TouchesKeyZoom closing = zoom;
    EXPECT_TRUE(zoom.move({0, 0}, {0, 170}, dir));
    EXPECT_EQ(dir, 1);
    EXPECT_TRUE(closing.move({0, 0}, {0, 72}, dir));
    EXPECT_EQ(dir, -1);
}

// ---- the gears and the wind ----

TEST(TouchesZoomGearsTest, AStepGoesToTheNextGearWithinTheRange) {
    struct Case {
        float gear, deltaY, largest, target;
    };
    // A positive or zero `deltaY` goes to the next smaller gear, a negative one to the next
    // larger. A target of 0 means there is no such gear: below 0.5, or above `largest`, as from 3
    // with a largest of 3.
    const Case cases[] = {
        {1, 1, 3, 0.5f}, {0.5f, 1, 3, 0}, {2, 0, 3, 1},  {3, 1, 3, 2},    {0.5f, -1, 3, 1},
        {1, -1, 3, 2},   {2, -1, 3, 3},   {3, -1, 3, 0}, {3, -1, 100, 4}, {0.5f, -1, 0.5f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TouchesZoomGears::stepTarget(c.gear, c.deltaY, c.largest), c.target)
            << c.gear << " " << c.deltaY << " " << c.largest;
    EXPECT_EQ(TouchesZoomGears::gearBit(0.5f), 0);
    EXPECT_EQ(TouchesZoomGears::gearBit(3.f), 3);
    // A gear is the inverse of the camera scale: scale 0.5 is gear 2.
    EXPECT_EQ(TouchesZoomGears::gearOfCameraScale(0.5f), 2.f);
    EXPECT_EQ(TouchesZoomGears::gearOfCameraScale(2.f), 0.5f);
    EXPECT_EQ(TouchesZoomGears::gearOfCameraScale(0.f), 0.f);  // no division by a scale of 0
    EXPECT_EQ(TouchesZoomGears::gearOfCameraScale(-1.f), 0.f);
}

TEST(TouchesZoomGearsTest, TheWindQuietsWithEveryNewGearBelowAndRisesOnTheWayOut) {
    struct Step {
        float gear;
        int direction;
        bool changed;
        float wind;
    };
    // A stage starting at gear 1: out to 0.5 (no gear below it), in to 1, 2, 3, out to 2.
    const Step steps[] = {{0.5f, -1, false, 1.f}, {1, 1, true, 0.5f},  {2, 1, true, 0.3f},
                          {3, 1, true, 0.15f},    {2, -1, true, 0.3f}, {2, 1, false, 0.3f}};
    // One object for the whole walk, because the factor depends on which gears were visited
    // before.
    TouchesZoomGears gears;
    for (const Step& s : steps) {
        EXPECT_EQ(gears.onZoomEnd(1.f, s.gear, s.direction), s.changed) << s.gear;
        // The expected factors follow the number of visited gears below the current one: 1 for
        // none, then 0.5, 0.3 and 0.15. Going out from 3 to 2 leaves two below, hence 0.3 again;
        // repeating gear 2 changes nothing and reports false.
        EXPECT_FLOAT_EQ(gears.getWindFactor(), s.wind) << s.gear;
    }
    // Bits 0 to 3 stand for the gears 0.5, 1, 2 and 3.
    EXPECT_EQ(gears.getVisited(), 0b1111u);
    EXPECT_EQ(gears.windVolume(), 60);
}

TEST(TouchesZoomGearsTest, TheFirstStepFromGearTwoToThreeHalvesTheWind) {
    TouchesZoomGears gears;
    EXPECT_TRUE(gears.onZoomEnd(2.f, 3.f, 1));
    // The start gear counts as visited too: bits 2 and 3 are set. Gear 3 then has one visited gear
    // below it, which gives 0.5 and not the 0.15 of the longer walk.
    EXPECT_EQ(gears.getVisited(), 0b1100u);
    EXPECT_FLOAT_EQ(gears.getWindFactor(), 0.5f);
    EXPECT_EQ(gears.windVolume(), 100);
    EXPECT_TRUE(TouchesZoomGears::zoomedPastInitial(2.f, 3.f));
    // Staying at the initial gear is not past it.
    EXPECT_FALSE(TouchesZoomGears::zoomedPastInitial(2.f, 2.f));
    // A change against the step's direction is not taken: zooming out never lowers the factor.
    TouchesZoomGears other;
    EXPECT_FALSE(other.onZoomEnd(2.f, 3.f, -1));
    EXPECT_FLOAT_EQ(other.getWindFactor(), 1.f);
    gears.reset();
    EXPECT_EQ(gears.getVisited(), 0u);
    EXPECT_FLOAT_EQ(gears.getWindFactor(), 1.f);
}

// ---- the fling ----

class FlingTest : public TouchesTest {
protected:
    // Steps the action as its manager would, at 1/60 s, until it is done.
    static int run(TouchFlingAction* a, engine::Node* node) {
        a->startWithTarget(node);
        int frames = 0;
        // The frame limit ends the loop even if the action never reports that it is done.
        while (!a->isDone() && frames < 1000) {
            a->step(1.f / 60.f);
            ++frames;
        }
        a->stop();
        return frames;
    }
    // Shared parameters outlive the actions that run on them (the pool frees them at tear-down).
    TouchFlingAction::Param param;
};

TEST_F(FlingTest, ASixHundredPixelFlingLastsHalfASecondAndGoesAboutOneHundredFifty) {
    engine::Node* node = engine::Node::create();
    node->setPosition({10, 20});
    param.speed = 600;
    param.deceleration = -1200;
    param.direction = Vec2(1, 0);
    // The last argument makes the action run on the caller's `param` itself, and a duration of -1
    // takes the length from the fling: 600 / 1200 = 0.5 s.
    TouchFlingAction* fling = TouchFlingAction::create(-1, &param, true);
    ASSERT_NE(fling, nullptr);
    EXPECT_FLOAT_EQ(param.duration, 0.5f);
    EXPECT_FLOAT_EQ(fling->getDuration(), 0.5f);
    fling->startWithTarget(node);
    EXPECT_TRUE(param.active);
    EXPECT_EQ(param.owner, fling);
    EXPECT_EQ(param.startPosition, Vec2(10, 20));
    fling->stop();
    EXPECT_FALSE(param.active);
    // The parameters are shared with the action, so the second run is given its starting speed
    // again.
    param.speed = 600;
    run(fling, node);
    // Slowing evenly from 600 to 0 in 0.5 s covers 600 * 0.5 / 2 = 150 pixels. The first frame
    // alone is worth up to 10 pixels, so summing frame by frame needs the tolerance.
    EXPECT_NEAR(node->getPosition().x - 10.f, 150.f, 6.f);
    EXPECT_EQ(node->getPosition().y, 20.f);
    EXPECT_FALSE(param.active);
    EXPECT_FLOAT_EQ(param.frameTime, 1.f / 60.f);
}

TEST_F(FlingTest, AFlingWithoutDecelerationEndsAtOnce) {
    engine::Node* node = engine::Node::create();
    param.speed = 800;
    param.direction = Vec2(0, 1);
    // No deceleration was set, so speed divided by it has no meaning; the length becomes 0 and the
    // fling ends in its first step without moving the node.
    TouchFlingAction* fling = TouchFlingAction::create(0, &param, true);
    ASSERT_NE(fling, nullptr);
    EXPECT_EQ(param.duration, 0.f);
    fling->startWithTarget(node);
    fling->step(1.f / 60.f);
    EXPECT_FALSE(param.active);
    EXPECT_EQ(node->getPosition(), Vec2::ZERO);
    EXPECT_LE(run(fling, node), 2);
    EXPECT_EQ(node->getPosition(), Vec2::ZERO);
}

TEST_F(FlingTest, AnOwnCopyLeavesTheCallersParamAlone) {
    engine::Node* node = engine::Node::create();
    param.speed = 300;
    param.deceleration = -3000;
    param.direction = Vec2(-1, 0);
    TouchFlingAction* fling = TouchFlingAction::create(2.f, &param, false);
    EXPECT_FLOAT_EQ(fling->getDuration(), 2.f);
    EXPECT_FALSE(fling->isShared());
    EXPECT_EQ(param.duration, 0.f);
    // The private copy gets the computed length, 300 / 3000 = 0.1 s, while the action keeps the 2
    // s it was asked for and the caller's duration stays 0.
    EXPECT_FLOAT_EQ(fling->getParam()->duration, 0.1f);
    run(fling, node);
    EXPECT_LT(node->getPosition().x, 0.f);
    EXPECT_FALSE(param.active);
    EXPECT_EQ(param.owner, nullptr);
    EXPECT_EQ(param.speed, 300.f);
    // Without parameters there is nothing to run on, so no action is made.
    EXPECT_EQ(TouchFlingAction::create(1.f, nullptr, true), nullptr);
    EXPECT_EQ(fling->reverse(), nullptr);
}

TEST_F(FlingTest, ACloneSharesTheParamWhenSharedAndTakesTheFlingsLength) {
    param.speed = 1000;
    param.deceleration = -2000;
    TouchFlingAction* shared = TouchFlingAction::create(3.f, &param, true);
    TouchFlingAction* copy = shared->clone();
    EXPECT_EQ(copy->getParam(), &param);
    // The clone does not repeat the requested 3 s; it takes 1000 / 2000 = 0.5 s from the
    // parameters.
    EXPECT_FLOAT_EQ(copy->getDuration(), 0.5f);
    TouchFlingAction* own = TouchFlingAction::create(3.f, &param, false);
    TouchFlingAction* ownCopy = own->clone();
    EXPECT_NE(ownCopy->getParam(), &param);
    // An action with its own copy hands on another copy, so the two can run without changing each
    // other's state.
    EXPECT_NE(ownCopy->getParam(), own->getParam());
    EXPECT_FLOAT_EQ(ownCopy->getDuration(), 0.5f);
}

// The engine frees a stopped action later, when the next fling may already run on the same
// parameters: freeing the old one must not end the new one.
TEST_F(FlingTest, FreeingTheStoppedFlingKeepsTheNextOneRunning) {
    engine::Node* node = engine::Node::create();
    param.speed = 600;
    param.deceleration = -1200;
    // Clearing the autorelease pool below would otherwise free the node.
    node->retain();
    TouchFlingAction* first = TouchFlingAction::create(-1, &param, true);
    first->retain();
    // This drops the reference held since `create`. The test's own one is then the last, so
    // `release` destroys the action at a known moment.
    engine::AutoreleasePool::getInstance()->clear();
    first->startWithTarget(node);
    first->stop();
    TouchFlingAction* second = TouchFlingAction::create(-1, &param, true);
    second->retain();
    engine::AutoreleasePool::getInstance()->clear();
    second->startWithTarget(node);
    // By now `second` owns the parameters. Destroying `first` may clear them just if it is still
    // the owner, which it is not.
    first->release();  // gone
    EXPECT_TRUE(param.active);
    EXPECT_EQ(param.owner, second);
    // Destroyed while running and without a `stop`: as the current owner it has to clear both the
    // flag and the owner, or `param` would keep a dangling pointer.
    second->release();  // gone: the holder sees the fling over
    node->release();
    EXPECT_FALSE(param.active);
    EXPECT_EQ(param.owner, nullptr);
}

}  // namespace
