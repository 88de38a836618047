/*
 * Checks how a villager's action goes from new, through walking or waiting, to its end, where the
 * script is asked for the next action. Tests set a walker's action fields by hand, then either run
 * whole steps or call one manager method and move the clock themselves. Results are read from the
 * actor's action state and timers, the movement its armature plays, the recorded site events and
 * the counters in m_linkSkillVar. The four common sites form a chain, so closing one link cuts off
 * all that lies behind it. Sites and links must be in place before buildSites, and a test that
 * adds a site has to build again. A few tests only look up movement names and need no actor.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "tests/game_villagers/VillagerFixture.h"

using namespace villager_test;

namespace {

// Site 5 (block 1), hub 8 (block 0), site 9 (block 2) in a row across the map and hub 10 of
// block 2 in a corner, linked 5 - 8 - 9 - 10.
class CycleTest : public VillagerFixture {
protected:
    void SetUp() override {
        VillagerFixture::SetUp();
        addSite(5, 7, cell(3, 10), 1);
        addSite(8, MapSiteNode::kTypeHub, cell(9, 10), 0);
        addSite(9, 7, cell(15, 10), 2);
        addSite(10, MapSiteNode::kTypeHub, cell(17, 16), 2);
        link(5, 8);
        link(8, 9);
        link(9, 10);
        buildSites();
        // The next-action phase stops the actor (writing only Action leaves no target site).
        script("walker", "s(\"Action\", 0)");
    }
    // A started walker standing on site 5 whose action is new.
    TestActor* walker(int id, int action, int target, LocRf3 at = cell(3, 10)) {
        TestActor* a = villager(id, at, "walker");
        a->SetCustomBorn(false);
        a->aoState(0x11, 0, 1);
        a->m_iAction = action;
        a->m_iTargetSite = target;
        // The begin site is 5 whatever position is passed in, so an actor placed elsewhere still
        // counts as having started from there.
        a->m_iBeginSite = 5;
        a->m_chCDoAction = VillagerMgr::kDo_New;
        return a;
    }
    // Slot 2 goes up once for each next-action phase of the script; slot 3 does the same for
    // interrupt phases.
    int nextActions(const VillagerBase* a) const { return a->m_linkSkillVar[2]; }
};

}  // namespace

TEST_F(CycleTest, ASiteRouteIsWalkedLegByLegAndThenTheScriptIsAsked) {
    TestActor* a = walker(1, VillagerMgr::kAct_Move, 9);
    a->m_midRoutePoint = {8};  // a route point before the target
    steps(1);
    EXPECT_EQ(a->m_chCDoAction, VillagerMgr::kDo_Walking);
    // The target 9 is appended behind the given point 8, and 8 stays in the list while the actor
    // is still walking to it.
    EXPECT_EQ(a->m_midRoutePoint, (std::list<int32_t>{8, 9}));
    EXPECT_EQ(a->getArma()->getCurrentActName(), "walk");
    // The script's next-action phase sets the action to 0, which ends the loop. The limit of 900
    // steps turns a walk that never arrives into a failed check instead of a hang.
    for (int i = 0; i < 900 && a->m_iAction != 0; ++i) steps(1);
    // Each leg is a walk of its own: started, its one site reached, arrived.
    EXPECT_EQ(siteEvents, (std::vector<int>{200, 202, 203, 200, 202, 203}));
    EXPECT_EQ(nextActions(a), 1);
    EXPECT_EQ(a->m_iAction, 0);
    EXPECT_TRUE(a->m_midRoutePoint.empty());
    EXPECT_EQ(a->getArma()->getCurrentSiteId(), 9);
}

TEST_F(CycleTest, ARouteAlreadyWalkedEndsAtOnceAndTheTargetIsNotAddedTwice) {
    TestActor* a = walker(1, VillagerMgr::kAct_Move, 5);
    // The route already ends with the target, so nothing is appended. With the actor standing at
    // site 5, that single entry is used up in the first step without a walk being started.
    a->m_midRoutePoint = {5};
    steps(1);
    EXPECT_EQ(a->m_chCDoAction, VillagerMgr::kDo_Run) << "standing in site 5's zone already";
    EXPECT_TRUE(a->m_midRoutePoint.empty());
    EXPECT_TRUE(siteEvents.empty());
    EXPECT_EQ(nextActions(a), 0);
    steps(1);
    EXPECT_EQ(nextActions(a), 1) << "the handler runs in the next step";
}

TEST_F(CycleTest, ARouteEntryThatNamesNoSiteEndsTheWalk) {
    TestActor* a = walker(1, VillagerMgr::kAct_Move, 9);
    // No site has id 77. The whole route is dropped with it, so the actor does not go on to the
    // valid target 9 either.
    a->m_midRoutePoint = {77};
    steps(1);
    EXPECT_EQ(a->m_chCDoAction, VillagerMgr::kDo_Run);
    EXPECT_TRUE(a->m_midRoutePoint.empty());
    EXPECT_TRUE(siteEvents.empty());
}

TEST_F(CycleTest, APausedWalkStandsAndResumesWithTheWalkOfItsItem) {
    TestActor* a = walker(1, VillagerMgr::kAct_Move, 9);
    a->m_iCarryItem = 2;
    steps(3);
    MapObjArmature* node = a->getArma();
    ASSERT_EQ(node->getCurrentActName(), "walk_oil");
    node->getMoveComponent()->pause(1.f);
    // Pausing stores the movement that was playing before "stand" replaces it, and resuming brings
    // that one back. Item 2 makes it "walk_oil", so a resume that fell back to the plain walk
    // would show here.
    EXPECT_EQ(a->m_strLastActName, "walk_oil");
    EXPECT_EQ(node->getCurrentActName(), "stand");
    node->getMoveComponent()->resume();
    EXPECT_EQ(node->getCurrentActName(), "walk_oil");
}

TEST_F(CycleTest, ASiteWalkWithNoPathInterruptsTheActorWithAMoveFail) {
    TestActor* a = walker(1, VillagerMgr::kAct_Move, 9);
    a->deliver = false;
    // Site 9 can be reached only over 8, so closing this link leaves no path from 5, although the
    // link 5 - 8 is still open.
    sites.close_nodes_link(8, 9);
    steps(1);
    EXPECT_EQ(a->interrupts.size(), 0u) << "an interrupt of the move fail comes through the phase";
    ASSERT_FALSE(siteEvents.empty());
    EXPECT_EQ(siteEvents.back(), 205);
    // The recorded interrupt list stays empty, so the script's own counter is what shows that the
    // move fail reached it.
    EXPECT_EQ(a->m_linkSkillVar[3], 1) << "one interrupt phase";
    EXPECT_EQ(a->m_iAction, VillagerMgr::kAct_Stop) << "a move fail nobody accepted stops the actor";
}

TEST_F(CycleTest, AStopOfNinetyFramesLastsFifteenHundredMilliseconds) {
    TestActor* a = walker(1, VillagerMgr::kAct_Stop, 9);
    // For a stop this field is a length in frames: 90 frames at 60 a second are 1500 ms. Other
    // actions read the same field differently, for example as the id of the villager to follow.
    a->m_iStrategicChoice = 90;
    vm->VillAction(a);
    EXPECT_EQ(a->m_chCDoAction, VillagerMgr::kDo_Waiting);
    EXPECT_EQ(a->m_iTargetSite, 5) << "stays where it began";
    // m_dwActionTime holds the tick at which the timer is due, not a duration, so the current tick
    // is subtracted.
    EXPECT_EQ(a->m_dwActionTime - tick(), 1500u);
    // This brings the tick exactly to the due time, which is not yet past it; the one millisecond
    // added below makes the difference.
    advance(1500);
    vm->VillAction(a);
    EXPECT_EQ(nextActions(a), 0) << "a timer fires only once the tick is past it";
    advance(1);
    vm->VillAction(a);
    EXPECT_EQ(nextActions(a), 1);
    EXPECT_EQ(a->m_dwActionTime, 0u);
}

TEST_F(CycleTest, FollowRepathsInTheLeadersBlockAndWaitsWhileItStaysInAnother) {
    struct Case {
        const char* what;
        int leaderSite;
        std::vector<uint32_t> delays;
    } cases[] = {
        {"leader in block 2", 9, {500, 2000, 2000}},
        {"leader in the follower's block", 5, {500, 500, 500}},
    };
    int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestActor* leader = villager(id, cell(15, 10));
        leader->aoState(0x1, 0, 1);
        // Both leaders stand at cell (15, 10), so the begin site alone decides which block counts
        // as the leader's. Site 9 is in block 2 and site 5 in block 1, where the follower began.
        leader->m_iBeginSite = c.leaderSite;
        TestActor* a = walker(id + 1, VillagerMgr::kAct_Follow, -1);
        a->m_iStrategicChoice = id;
        std::vector<uint32_t> delays;
        vm->VillAction(a);
        // Each round reads the wait that was just set, moves the clock one millisecond past it and
        // lets the action set the next. The first wait is 500 ms in both cases; only the later
        // ones depend on the leader's block.
        for (int i = 0; i < 3; ++i) {
            delays.push_back(a->m_dwActionTime - tick());
            advance(delays.back() + 1);
            vm->VillAction(a);
        }
        EXPECT_EQ(delays, c.delays);
        // Leader and follower take ids 10 and 11, then 20 and 21, so the cases never share an
        // actor.
        id += 10;
    }
    // A leader that is gone interrupts the follower (type 12, parameter 1).
    TestActor* a = walker(99, VillagerMgr::kAct_Follow, -1);
    a->deliver = false;
    a->m_iStrategicChoice = 4242;
    vm->VillAction(a);
    ASSERT_EQ(a->interrupts.size(), 1u);
    // The fields are the interrupt's type, its delay, the id it is about and its parameter.
    EXPECT_EQ(a->interrupts[0], (TestActor::Interrupt{12, 0, 4242, 1}));
}

TEST_F(CycleTest, AHockeyPlayerChangesItsSkatingMovementEveryTwoSeconds) {
    TestActor* puck = villager(20, cell(15, 10));
    puck->m_iBeginSite = 9;
    TestActor* a = walker(21, VillagerMgr::kAct_HockeyMan, 9);
    a->m_iStrategicChoice = 20;
    vm->VillAction(a);
    EXPECT_EQ(a->m_dwActionTime - tick(), 1500u);
    // Two timers run side by side: the action timer at 1500 ms and the stay timer, which changes
    // the movement. The first change is due after only 10 ms, the later ones after 2000.
    EXPECT_EQ(a->m_dwStayTime - tick(), 10u);
    for (int i = 0; i < 3; ++i) {
        advance(a->m_dwStayTime - tick() + 1);
        vm->CheckDelayTrigger(a);
        const std::string name = a->getArma()->getCurrentActName();
        EXPECT_TRUE(name == "walk_1" || name == "walk_2" || name == "walk_3") << name;
        EXPECT_EQ(a->m_dwStayTime - tick(), 2000u);
    }
}

TEST_F(CycleTest, ArrivingAtAPatrolPointStaysForTheSecondStayOrGoesOnAtOnce) {
    MapSiteNode* site = addSite(30, 10, cell(10, 4), 1, {cell(9, 4), cell(11, 4)});
    buildSites();
    struct Case {
        int secondStay;
        uint8_t step;
        const char* movement;
    } cases[] = {{0, VillagerMgr::kDo_Run, "walk"}, {500, VillagerMgr::kDo_Waiting, "stand"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondStay);
        site->arg1[2] = c.secondStay;
        TestActor* a = walker(40 + c.secondStay, VillagerMgr::kAct_Patrol, 30);
        // The action is put straight into its waiting state and the finish event is sent by hand,
        // so the arrival is tested without walking there.
        a->m_chCDoAction = VillagerMgr::kDo_Waiting;
        a->m_iSection = 1;
        a->getArma()->playActMov("walk", 1, -1, -1);
        vm->onMapObjEventMoveSiteCallback(a->getArma(), MoveSiteComponent::kEvent_Finish);
        EXPECT_EQ(a->m_chCDoAction, c.step);
        EXPECT_EQ(a->getArma()->getCurrentActName(), c.movement);
        // A stay of 0 must leave the timer at 0. That case is tested apart because subtracting the
        // tick from an unsigned 0 would wrap to a huge number.
        EXPECT_EQ(a->m_dwStayTime ? a->m_dwStayTime - tick() : 0u, uint32_t(c.secondStay));
    }
}

TEST_F(CycleTest, ACompletedMovementReplaysUnlessItPlaysOnce) {
    TestActor* a = villager(1);
    MapObjArmature* node = a->getArma();
    struct Case {
        const char* act;
        bool replayed;
    } cases[] = {{"wave", true}, {"rozuz", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.act);
        node->playActMov(c.act, 1, -1, 0);
        engine::ArmatureAnimation* anim = node->getAnimation();
        int completions = 0;
        // A replayed movement has already started over when isComplete is read, so it is never
        // counted. One that plays once stays complete and ends the loop.
        for (int i = 0; i < 10 && completions == 0; ++i) {
            node->update(1.f / 60.f);
            if (anim->isComplete()) ++completions;
        }
        EXPECT_EQ(completions == 0, c.replayed) << "a replay starts the movement over";
        EXPECT_EQ(anim->isPlaying(), c.replayed);
    }
}

TEST_F(CycleTest, OneShotMovementsAreKnownByTheirPrefix) {
    EXPECT_TRUE(VillagerMgr::isOneShotMovement("rozuz#0#1"));
    EXPECT_TRUE(VillagerMgr::isOneShotMovement("venom_x"));
    EXPECT_TRUE(VillagerMgr::isOneShotMovement("disappear#0#1"));
    EXPECT_FALSE(VillagerMgr::isOneShotMovement("disappear#0#2")) << "that prefix is a whole name";
    EXPECT_FALSE(VillagerMgr::isOneShotMovement("walk#0#1"));
    // The prefix has to stand at the start of the name; finding it further in is not enough.
    EXPECT_FALSE(VillagerMgr::isOneShotMovement("xrozuz#"));
}

// Walk, stand and surprise names are chosen independently, so an item may change just one of them:
// item 2 changes the walk, while item 9 changes the other two. Items without a name of their own,
// such as 59 or -1, get the plain movements.
TEST_F(CycleTest, MovementNamesByCarriedItem) {
    struct Case {
        int item;
        const char *walk, *stand, *surprise;
    } cases[] = {
        {0, "walk", "stand", "surprise"},
        {2, "walk_oil", "stand", "surprise"},
        {9, "walk", "stand_water", "surprise_water"},
        {52, "walk_signal", "signal", "surprise"},
        {58, "carry_flag", "carry_flag", "surprise"},
        {59, "walk", "stand", "surprise"},
        {-1, "walk", "stand", "surprise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(VillagerMgr::GetWalkStrByCarryItem(c.item), c.walk);
        EXPECT_EQ(VillagerMgr::GetStandStrByCarryItem(c.item), c.stand);
        EXPECT_EQ(VillagerMgr::GetSurpriseStrByCarryItem(c.item), c.surprise);
    }
}

TEST_F(CycleTest, WaterZonesSwitchBetweenSwimmingAndTheWalk) {
    MapSiteNode* pool = addSite(50, 13, cell(10, 4), 1, {cell(10, 4)});
    pool->arg2 = "-2,-7,0,2,-5,0";
    buildSites();
    TestActor* a = walker(1, VillagerMgr::kAct_Swim, 50, cell(10, 4));
    a->m_bOriginCheck = true;
    vm->CheckOrigin(a);
    EXPECT_EQ(a->getArma()->getCurrentActName(), "swimming");
    a->getArma()->setLocRf3(cell(3, 10));
    vm->CheckOrigin(a);
    EXPECT_EQ(a->getArma()->getCurrentActName(), "walk");
    // A zone with fewer than six numbers is no zone.
    pool->arg2 = "1,2,3";
    // This is the spot where the full zone made the actor swim, so only the shortened text can
    // explain the walk. The sites are not built again, which means the zone is read from arg2 at
    // the check.
    a->getArma()->setLocRf3(cell(10, 4));
    vm->CheckOrigin(a);
    EXPECT_EQ(a->getArma()->getCurrentActName(), "walk");
}

TEST_F(CycleTest, ARunawayFleesToTheFarthestNearHubAndThenAsksItsScript) {
    // Hubs 8 (6 cells away) and 10 (about 15 away) are both near: the farther one is taken.
    TestActor* a = walker(1, VillagerMgr::kAct_Runaway, -1);
    for (int i = 0; i < 1200 && a->m_iAction != 0; ++i) steps(1);
    EXPECT_EQ(nextActions(a), 1);
    EXPECT_EQ(a->getArma()->getCurrentSiteId(), 10);
    // Event 203 marks an arrival. A route given as points arrives once per leg, but the flight is
    // a single walk whose path leads through 8 and 9, so it arrives once.
    EXPECT_EQ(std::count(siteEvents.begin(), siteEvents.end(), 203), 1) << "one walk over 8 and 9";
}
