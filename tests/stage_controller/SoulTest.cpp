/*
 * Follows souls through DeadSoulMgr: a created soul enters the list, a push moves it to the blast
 * queue, and update releases it from there on a timer. With no effect player a flight lands within
 * the same call, so the landed ids show the order and moment of release. Pointer tests search only
 * the list, and a touched soul leaves it. The remaining tests cover the flight curve and the list
 * and queue helpers.
 */
#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <vector>

#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/TouchZone.h"
#include "engine/Director.h"
#include "tests/stage_controller/ControllerFixture.h"

using namespace controller_test;

namespace {

using Interrupt = TestActor::Interrupt;

class Souls : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        DeadSoulMgr::Param& p = souls.getParam();
        p.mapView = view;
        p.soulIconPosW = [](engine::Vec2& at) { at = engine::Vec2(1000.f, 600.f); };
        p.takeInEnd = [this](VillagerBase* soul) { landed.push_back(soul->m_mutualObjID); };
        souls.init(p);
    }
    TestActor* soul(int id) {
        TestActor* s = placed(id, {2.f, 2.f, 0.f});
        s->deliver = false;
        souls.onSoulCreate(s);
        return s;
    }
    // The world position of the soul's node.
    static engine::Vec2 worldOf(VillagerBase* s) {
        MapObjArmature* n = s->getArma();
        return n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition()) : n->getPosition();
    }
    DeadSoulMgr souls;
    std::vector<int> landed;
};

}  // namespace

TEST_F(Souls, QueueReleasesOneEveryHalfSecond) {
    TestActor* a = soul(1);
    TestActor* b = soul(2);
    TestActor* c = soul(3);
    for (TestActor* s : {a, b, c}) souls.push_soul(s, false);
    // A push takes the soul out of the list at once, so the pointer can no longer hit one that
    // waits for its flight.
    EXPECT_TRUE(souls.souls().empty());
    std::vector<std::vector<int>> after;
    // Two updates of 0.25 s make one interval, so the releases fall on the first, third and fifth
    // update, in the order of the pushes.
    for (int i = 0; i < 6; ++i) {
        souls.update(0.25f);
        after.push_back(landed);
    }
    // The first leaves on the first update (the timer starts at 0), then one every 0.5 s.
    EXPECT_EQ(after, (std::vector<std::vector<int>>{{1}, {1}, {1, 2}, {1, 2}, {1, 2, 3}, {1, 2, 3}}));
}

TEST_F(Souls, BlastAtOnceFliesOnlyOnce) {
    TestActor* a = soul(1);
    souls.push_soul(a, false);
    // The immediate push also removes the waiting entry; if that stayed, the 2 s of updates below
    // would fly the same soul a second time.
    souls.push_soul(a, true);
    EXPECT_EQ(landed, (std::vector<int>{1}));
    EXPECT_TRUE(souls.blastQueue().empty());
    for (int i = 0; i < 4; ++i) souls.update(0.5f);
    EXPECT_EQ(landed, (std::vector<int>{1}));
}

TEST_F(Souls, GoneSoulsAreDroppedNotFlown) {
    TestActor* a = soul(1);
    TestActor* b = soul(2);
    souls.push_soul(a, false);
    souls.push_soul(b, false);
    a->setArma(nullptr);  // its node went
    vm.actors.erase(2);   // it left the stage
    // Two full intervals give both entries their turn, even if dropping a soul uses up an interval
    // just as a flight does.
    souls.update(0.5f);
    souls.update(0.5f);
    EXPECT_TRUE(landed.empty());
    EXPECT_TRUE(souls.blastQueue().empty());
}

TEST_F(Souls, PointerTestsEverySecondMove) {
    TestActor* bare = soul(1);
    TestActor* zoned = soul(2);
    zoned->getArma()->setTouchZone(TouchZone(-40.f, -40.f, 40.f, 40.f));
    const engine::Vec2 at = worldOf(zoned);
    // 500 px to the side is well outside the zone of 40 px around the node. This call also sets
    // the rhythm: the tested calls are the first and third.
    souls.onMouseMove(engine::Vec2(at.x + 500.f, at.y));  // first call tests: a miss
    souls.onMouseMove(at);                                // second call is skipped
    EXPECT_TRUE(zoned->interrupts.empty());
    souls.onMouseMove(at);
    EXPECT_EQ(zoned->interrupts, (std::vector<Interrupt>{{17, 1, 0, 4}}));
    EXPECT_EQ(souls.souls(), (std::list<int32_t>{1})) << "the touched soul waits for its script";
    EXPECT_FALSE(souls.checkIsHitSoul(bare, worldOf(bare))) << "no touch zone, never hit";
}

TEST_F(Souls, FlightCurveAndDefaultIcon) {
    engine::Vec2 c1, c2;
    // The curve is S-shaped. On this path of 300 the first control point lies a third of the way
    // along and 100 to one side, the second at five sixths and 50 to the other side. A side of -1
    // mirrors both offsets and leaves the positions along the path unchanged.
    DeadSoulMgr::flightControls({0.f, 0.f}, {300.f, 0.f}, 1.f, c1, c2);
    EXPECT_EQ(c1, engine::Vec2(100.f, 100.f));
    EXPECT_EQ(c2, engine::Vec2(250.f, -50.f));
    DeadSoulMgr::flightControls({0.f, 0.f}, {300.f, 0.f}, -1.f, c1, c2);
    EXPECT_EQ(c1, engine::Vec2(100.f, -100.f));
    EXPECT_EQ(c2, engine::Vec2(250.f, 50.f));

    engine::Director* d = engine::Director::getInstance();
    const engine::Vec2 o = d->getVisibleOrigin();
    const engine::Size s = d->getVisibleSize();
    const engine::Vec2 icon = DeadSoulMgr::getSoulIconPosW_forTest();
    // The visible origin is added because the visible area need not begin at 0; the fractions
    // alone would then miss the icon.
    EXPECT_FLOAT_EQ(icon.x, o.x + s.width * 0.57f);
    EXPECT_FLOAT_EQ(icon.y, o.y + s.height * 0.94f);
}

TEST_F(Souls, ListHelpersAddRemoveTakeOutAndClear) {
    struct Case {
        std::list<int32_t> list;
        std::optional<int32_t> entry;
        std::optional<int32_t> taken;
        std::list<int32_t> after;
    };
    const std::vector<Case> pops = {
        {{4, 5, 4}, std::nullopt, 4, {5, 4}},  // the first one
        {{4, 5, 4}, 5, 5, {4, 4}},             // the given one
        {{4, 5, 4}, 4, 4, {5, 4}},             // its first occurrence
        {{4, 5}, 7, std::nullopt, {4, 5}},     // absent
        {{}, std::nullopt, std::nullopt, {}},  // empty
    };
    // Taken by copy, since list_pop changes the list it is given and the table is const.
    for (Case c : pops) {
        EXPECT_EQ(DeadSoulMgr::list_pop(c.list, c.entry), c.taken);
        EXPECT_EQ(c.list, c.after);
    }
    std::list<int32_t> l;
    DeadSoulMgr::list_push(l, 3);
    DeadSoulMgr::list_push(l, 8);
    DeadSoulMgr::list_push(l, 3);
    // Removes the first match only: 3, 8, 3 becomes 8, 3.
    DeadSoulMgr::list_remove(l, 3);
    EXPECT_EQ(l, (std::list<int32_t>{8, 3}));
    DeadSoulMgr::list_remove(l, 9);
    EXPECT_EQ(l, (std::list<int32_t>{8, 3}));
    DeadSoulMgr::list_remove_all(l);
    EXPECT_TRUE(l.empty());
}

TEST_F(Souls, QueueIsLookedAtTakenFromAndEmptied) {
    TestActor* a = soul(1);
    TestActor* b = soul(2);
    TestActor* c = soul(3);
    for (TestActor* s : {a, b, c}) souls.push_soul(s, false);
    EXPECT_TRUE(souls.find_soul_in_blast_queue(b));
    souls.remove_soul_in_blast_queue(b);
    EXPECT_FALSE(souls.find_soul_in_blast_queue(b));
    EXPECT_EQ(souls.pop_soul(), a);
    vm.actors.erase(3);  // it left the stage
    // The entry of a soul that left is used up and still gives null, just as an empty queue does.
    // A caller that must tell the two apart has to look at the queue.
    EXPECT_EQ(souls.pop_soul(), nullptr);
    EXPECT_EQ(souls.pop_soul(), nullptr) << "empty";
    EXPECT_TRUE(souls.blastQueue().empty());
    EXPECT_TRUE(landed.empty()) << "taking a soul out does not fly it";
}

TEST_F(Souls, HitTestOnEveryCallAndBlastsOfTheirOwn) {
    TestActor* a = soul(1);
    a->getArma()->setTouchZone(TouchZone(-40.f, -40.f, 40.f, 40.f));
    const engine::Vec2 at = worldOf(a);
    EXPECT_FALSE(souls.checkIsHitSouls(engine::Vec2(at.x + 500.f, at.y)));
    // Unlike onMouseMove, this function skips no calls.
    EXPECT_TRUE(souls.checkIsHitSouls(at)) << "the call right after a miss tests too";
    EXPECT_EQ(a->interrupts, (std::vector<Interrupt>{{17, 1, 0, 4}}));
    EXPECT_TRUE(souls.souls().empty());
    EXPECT_FALSE(souls.checkIsHitSouls(at)) << "the hit soul left the list";

    // The blast at the soul's place flies it (without an effect player it lands at once); one
    // without node is not flown; the developer test's flight carries no soul.
    souls.soul_blast_start(a);
    EXPECT_EQ(landed, (std::vector<int>{1}));
    TestActor* bare = soul(2);
    bare->setArma(nullptr);
    souls.soul_blast_start(bare);
    souls.test_soul_blast_and_takein_1(LocRf3{1.f, 1.f, 0.f}, engine::Vec2(20.f, 20.f));
    EXPECT_EQ(landed, (std::vector<int>{1}));
    // The direct call needs no node: it reports soul 2, which could not be flown above.
    souls.soul_takeIn_end(bare);
    EXPECT_EQ(landed, (std::vector<int>{1, 2})) << "the take-in end function is called";
}
