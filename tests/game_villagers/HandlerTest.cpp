/*
 * Drives the villager manager's per-action handlers directly on actors already placed at a site
 * and checks what they leave behind. A test builds its sites, places an actor with its action set,
 * runs the handler, then moves time or reports the end of a move by hand to reach the next stage.
 * Results are read from state that handlers and callbacks share: the actor's section (mostly a
 * slot or point index), the site's occupants, the actor's deadlines, its do-action step and its
 * script phase counters. Sites have to be built before an actor's handler looks them up.
 */
#include <cmath>
#include <string>
#include <vector>

#include "GameRender/Map/MapActions.h"
#include "tests/game_villagers/VillagerFixture.h"

using namespace villager_test;

namespace {

// Handlers run at their site: the actor has walked there already (action step 3).
class HandlerTest : public VillagerFixture {
protected:
    void SetUp() override {
        VillagerFixture::SetUp();
        // The actors made by at() run this script, so a handler that ends its action has something
        // to ask for the next one.
        script("chooser", "s(\"linkSkillVar0\", 1)");
    }
    // Target and begin site are the same, and the step is set straight to kDo_Run, so a handler
    // runs its on-site part without a route to walk first. State bits 0x11 put the actor on the
    // map and start it.
    TestActor* at(int id, int action, int site, LocRf3 where) {
        TestActor* a = villager(id, where, "chooser");
        a->aoState(0x11, 0, 1);
        a->m_iAction = action;
        a->m_iTargetSite = site;
        a->m_iBeginSite = site;
        a->m_chCDoAction = VillagerMgr::kDo_Run;
        return a;
    }
    // Element 2 counts next-action phases, so 1 means that the action ended and the script was
    // asked exactly once.
    int nextActions(const VillagerBase* a) const { return a->m_linkSkillVar[2]; }
    // Where the running straight move goes.
    static LocRf3 moveTarget(const VillagerBase* a) {
        // With no straight move running this yields the default location, so a comparison with a
        // real target fails cleanly instead of dereferencing null.
        const LocRf3MoveToParam* p = a->getArma()->getMoveComponent()->getMoveToParam();
        return p ? p->to : LocRf3();
    }
};

}  // namespace

TEST_F(HandlerTest, OneSlotOneIdler) {
    MapSiteNode* bench = addSite(1, VillagerMgr::kAct_Idle, cell(10, 10), 1, {cell(10, 10)});
    buildSites();
    TestActor* first = at(1, VillagerMgr::kAct_Idle, 1, cell(10, 10));
    TestActor* second = at(2, VillagerMgr::kAct_Idle, 1, cell(10, 10));
    vm->playCurAct_Idle(first);
    vm->playCurAct_Idle(second);
    // Occupants hold one actor id per slot, with -1 for a free one. The second actor stands on the
    // same cell, yet the slot stays with whoever claimed it first.
    EXPECT_EQ(bench->occupants, (std::vector<int32_t>{1}));
    EXPECT_EQ(first->m_iSection, 0);
    EXPECT_EQ(first->getArma()->getCurrentActName(), "stand");
    EXPECT_EQ(nextActions(first), 0);
    EXPECT_EQ(nextActions(second), 1) << "the second gives up and asks its script";
    EXPECT_EQ(second->m_iSection, -1);
    // The reset frees the slot.
    vm->CleanVillager(first);
    EXPECT_EQ(bench->occupants, (std::vector<int32_t>{-1}));
}

TEST_F(HandlerTest, AnIdlerKeepsItsSlotAndWalksToItsPoint) {
    // Slot 1 lies on the site's own place, while the actor will hold slot 2 at (12, 10). A handler
    // that used the site's place instead of the slot's point would therefore be noticed.
    MapSiteNode* bench = addSite(1, VillagerMgr::kAct_Idle, cell(10, 10), 1, {cell(8, 10), cell(10, 10), cell(12, 10)});
    bench->angles = {0, 90, 180};
    bench->arg1[0] = 2000;
    buildSites();
    TestActor* a = at(1, VillagerMgr::kAct_Idle, 1, cell(2, 2));
    // The claim is set up from both sides, section 2 on the actor and its id in occupants[2].
    // Slots 0 and 1 are free, so a handler that searched afresh on each run would show up as a
    // changed section.
    a->m_iSection = 2;
    bench->occupants[2] = 1;
    for (int run = 0; run < 3; ++run) {
        a->m_chCDoAction = VillagerMgr::kDo_Run;
        vm->playCurAct_Idle(a);
        EXPECT_EQ(a->m_iSection, 2);
    }
    EXPECT_EQ(bench->occupants, (std::vector<int32_t>{-1, -1, 1}));
    EXPECT_EQ(moveTarget(a), cell(12, 10)) << "a straight move to the slot's point";
    EXPECT_EQ(a->getArma()->getCurrentActName(), "walk");
    EXPECT_EQ(a->m_dwActionTime, 0u) << "the stay starts at the point";
    // At the point: the slot's facing, the site stay and the stand.
    a->getArma()->setLocRf3(cell(12, 10));
    a->m_chCDoAction = VillagerMgr::kDo_Run;
    vm->playCurAct_Idle(a);
    EXPECT_EQ(a->getArma()->getFaceAngleFix(), 180);
    // Action time is an absolute deadline, not a duration, hence the subtraction of the current
    // tick. The 2000 comes from the site's arg1[0].
    EXPECT_EQ(a->m_dwActionTime - tick(), 2000u);
    EXPECT_EQ(a->getArma()->getCurrentActName(), "stand");
    // The stay ends the action.
    advance(2001);
    vm->CheckDelayTrigger(a);
    EXPECT_EQ(nextActions(a), 1);
    EXPECT_EQ(bench->occupants[2], -1);
}

TEST_F(HandlerTest, TheLineMovesUpAndItsHeadWaits) {
    MapSiteNode* line = addSite(1, VillagerMgr::kAct_Lineup, cell(10, 10), 1,
                                {cell(10, 10), cell(11, 10), cell(12, 10)});
    buildSites();
    // Id 9 belongs to no actor here; the line looks at the occupant entries, so a bare id is
    // enough to hold the head.
    line->occupants = {9, -1, -1};
    TestActor* a = at(1, VillagerMgr::kAct_Lineup, 1, cell(11, 10));
    vm->playCurAct_Lineup(a);
    EXPECT_EQ(a->m_iSection, 1) << "the front of the free tail, not the last slot";
    EXPECT_EQ(line->occupants, (std::vector<int32_t>{9, 1, -1}));
    EXPECT_EQ(a->m_dwActionTime - tick(), 1000u);
    // The head never leaves: the newcomer rechecks every second.
    advance(1001);
    vm->CheckDelayTrigger(a);
    EXPECT_EQ(a->m_dwActionTime - tick(), 1000u);
    // The head leaves: the next check moves it up.
    line->occupants[0] = -1;
    advance(1001);
    // The check itself moves nobody: finding slot 0 free, it sets the step back to kDo_Run. The
    // handler's next run then does the swap, taking slot 0 and clearing slot 1.
    vm->CheckDelayTrigger(a);
    EXPECT_EQ(a->m_chCDoAction, VillagerMgr::kDo_Run);
    vm->playCurAct_Lineup(a);
    EXPECT_EQ(a->m_iSection, 0);
    EXPECT_EQ(line->occupants, (std::vector<int32_t>{1, -1, -1}));
    EXPECT_EQ(moveTarget(a), cell(10, 10));
    // A full line: the newcomer gives up.
    line->occupants = {7, 8, 9};
    TestActor* late = at(2, VillagerMgr::kAct_Lineup, 1, cell(11, 10));
    vm->playCurAct_Lineup(late);
    EXPECT_EQ(nextActions(late), 1);
    EXPECT_EQ(line->occupants, (std::vector<int32_t>{7, 8, 9}));
}

TEST_F(HandlerTest, CutGlassWalksBackAndForthOverItsPoints) {
    addSite(1, VillagerMgr::kAct_Cutglass, cell(10, 10), 1, {cell(8, 10), cell(9, 10), cell(10, 10), cell(11, 10)});
    addSite(2, VillagerMgr::kAct_Cutglass, cell(10, 12), 1, {cell(10, 12)});
    buildSites();
    TestActor* a = at(1, VillagerMgr::kAct_Cutglass, 1, cell(5, 5));
    std::vector<int> visited;
    for (int i = 0; i < 8; ++i) {
        vm->playCurAct_Cutglass(a);
        visited.push_back(a->m_iSection);
        // The points sit at x = 8 to 11, so the section maps directly to the target: section 3
        // gives cell (11, 10).
        EXPECT_EQ(moveTarget(a), cell(8 + a->m_iSection, 10));
        // The finish is reported by hand without the actor having walked. The callback re-arms
        // kDo_Run, which lets the next pass pick the following point.
        vm->onMapObjEventMoveEndCallback(a->getArma(), MoveComponent::kEvent_Finish);
        EXPECT_EQ(a->m_chCDoAction, VillagerMgr::kDo_Run);
    }
    // The direction flips at each end without repeating the end point: after 3 comes 2, and after
    // 0 comes 1.
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1}));

    // One point: nothing happens.
    TestActor* b = at(2, VillagerMgr::kAct_Cutglass, 2, cell(5, 5));
    vm->playCurAct_Cutglass(b);
    EXPECT_EQ(b->m_iSection, -1);
    EXPECT_EQ(b->getArma()->getMoveType(), 0);
}

TEST_F(HandlerTest, APuckHeadsForTheBorderAndReflectsThere) {
    // The two points are opposite corners of the rink, here the square from (0, 0) to (10, 10).
    addSite(1, VillagerMgr::kAct_Hockey, cell(10, 10), 1, {{10.f, 10.f, 0.f}, {0.f, 0.f, 0.f}});
    buildSites();
    TestActor* puck = at(1, VillagerMgr::kAct_Hockey, 1, {5.f, 5.f, 0.f});
    // For a puck the section holds its direction in degrees, not a slot. The target is where that
    // ray first meets a border: at 30 degrees from (5, 5) the right side is 5 away and the rise is
    // tan(30) * 5, about 2.89, giving (10, 7.89). At 300 degrees the bottom is met first, at x = 5
    // + 5 / tan(60), about 7.89.
    struct Aim {
        int angle;
        LocRf3 target;
    } aims[] = {
        {30, {10.f, 5.f + std::tan(30.f * 3.14159265f / 180.f) * 5.f, 0.f}},
        {90, {5.f, 10.f, 0.f}},
        {135, {0.f, 10.f, 0.f}},
        {200, {0.f, 5.f - std::tan(20.f * 3.14159265f / 180.f) * 5.f, 0.f}},
        {300, {5.f + 5.f / std::tan(60.f * 3.14159265f / 180.f), 0.f, 0.f}},
    };
    for (const Aim& aim : aims) {
        SCOPED_TRACE(aim.angle);
        puck->m_iSection = aim.angle;
        vm->playCurAct_Hockey(puck);
        const LocRf3 t = moveTarget(puck);
        EXPECT_NEAR(t.x, aim.target.x, 1e-3f);
        EXPECT_NEAR(t.y, aim.target.y, 1e-3f);
        EXPECT_EQ(puck->m_dwActionTime - tick(), 1000u);
    }
    // Top and bottom mirror the angle as 360 - in (60 becomes 300, 250 becomes 110). The left and
    // right sides mirror it as 180 - in (150 becomes 30).
    struct Bounce {
        LocRf3 at;
        int in, out;
    } bounces[] = {
        {{4.f, 10.f, 0.f}, 60, 300},  // top
        {{0.f, 3.f, 0.f}, 150, 30},   // left
        {{10.f, 3.f, 0.f}, 30, 150},  // right
        {{4.f, 0.f, 0.f}, 250, 110},  // bottom
    };
    for (const Bounce& b : bounces) {
        SCOPED_TRACE(b.in);
        puck->getArma()->setLocRf3(b.at);
        puck->m_iSection = b.in;
        // Starting from kDo_Waiting shows that the switch to kDo_Run comes from the bounce and is
        // not left over from an earlier run.
        puck->m_chCDoAction = VillagerMgr::kDo_Waiting;
        vm->onMapObjEventMoveEndCallback(puck->getArma(), MoveComponent::kEvent_Finish);
        EXPECT_EQ(puck->m_iSection, b.out);
        EXPECT_EQ(puck->m_chCDoAction, VillagerMgr::kDo_Run);
    }
    // On no border: the direction stays and so does the puck.
    puck->getArma()->setLocRf3({5.f, 5.f, 0.f});
    puck->m_iSection = 45;
    puck->m_chCDoAction = VillagerMgr::kDo_Waiting;
    vm->CheckHockyBallOut(puck);
    EXPECT_EQ(puck->m_iSection, 45);
    EXPECT_EQ(puck->m_chCDoAction, VillagerMgr::kDo_Waiting);
    // Slowing down: half a unit of speed a second, then a crawl.
    puck->m_fSpeedCoeff = 1.f;
    // A deadline one tick ahead, passed by advancing two, fires the slowdown at once. It re-arms
    // itself for another second, which the later advance of 1001 passes.
    puck->m_dwActionTime = tick() + 1;
    advance(2);
    vm->CheckDelayTrigger(puck);
    EXPECT_FLOAT_EQ(puck->m_fSpeedCoeff, 0.5f);
    EXPECT_FLOAT_EQ(puck->getArma()->getMoveV(), 4.f);
    advance(1001);
    vm->CheckDelayTrigger(puck);
    // A second cut of 0.5 would reach 0, so the coefficient stops at 0.1 and the timer is cleared.
    // The move speed follows as 8 times the coefficient: 4 at 0.5 and 0.8 at 0.1.
    EXPECT_FLOAT_EQ(puck->m_fSpeedCoeff, 0.1f);
    EXPECT_FLOAT_EQ(puck->getArma()->getMoveV(), 0.8f);
    EXPECT_EQ(puck->m_dwActionTime, 0u);
}

TEST_F(HandlerTest, AVoyeurPeepsFromPointToPointOnItsStays) {
    MapSiteNode* window = addSite(1, VillagerMgr::kAct_Voyeur, cell(10, 10), 1, {cell(9, 10), cell(11, 10)});
    // The peeping stay is read from arg1[2] and kept in the stay time, a separate deadline from
    // the action time used by the other handlers.
    window->arg1[2] = 700;
    addSite(2, VillagerMgr::kAct_Voyeur, cell(4, 4), 1);
    buildSites();
    TestActor* a = at(1, VillagerMgr::kAct_Voyeur, 1, cell(2, 2));
    std::vector<int> places;
    for (int i = 0; i < 4; ++i) {
        vm->playCurAct_Voyeur(a);
        places.push_back(a->m_iSection);
        // The position matches right after the handler, with no steps run in between: the actor is
        // put on the point instead of walking there.
        EXPECT_EQ(a->getArma()->getLocRf3(), window->points[size_t(a->m_iSection)]);
        EXPECT_EQ(a->m_dwStayTime - tick(), 700u);
        advance(701);
        vm->CheckDelayTrigger(a);
    }
    EXPECT_EQ(places, (std::vector<int>{0, 1, 0, 1}));
    // A site without points: its own place.
    TestActor* b = at(2, VillagerMgr::kAct_Voyeur, 2, cell(2, 2));
    vm->playCurAct_Voyeur(b);
    EXPECT_EQ(b->m_iSection, 0);
    EXPECT_EQ(b->getArma()->getLocRf3(), cell(4, 4));
}

TEST_F(HandlerTest, ATargetSiteThatNamesNoSiteEndsTheAction) {
    buildSites();
    const int kinds[] = {VillagerMgr::kAct_Idle,     VillagerMgr::kAct_SitonCouch, VillagerMgr::kAct_Patrol,
                         VillagerMgr::kAct_Cutglass, VillagerMgr::kAct_Dance,      VillagerMgr::kAct_Barbecue,
                         VillagerMgr::kAct_Voyeur,   VillagerMgr::kAct_Lineup,     VillagerMgr::kAct_Hockey,
                         VillagerMgr::kAct_InitCar};
    int id = 1;
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        // Site 55 was never added. A fresh actor per kind keeps the phase counter from adding up
        // across the loop, so each kind must ask its script exactly once.
        TestActor* a = at(id++, kind, 55, cell(2, 2));
        a->m_iTargetSite = 55;
        vm->playCurAct(a);
        EXPECT_EQ(nextActions(a), 1);
    }
}

TEST_F(HandlerTest, GatheringWalksToTheOtherActorAndFacesItOnArrival) {
    addSite(1, MapSiteNode::kTypeHub, cell(4, 10), 1);
    addSite(2, MapSiteNode::kTypeHub, cell(14, 10), 1);
    link(1, 2);
    buildSites();
    TestActor* other = villager(5, cell(15, 11));
    other->aoState(0x1, 0, 1);
    TestActor* a = at(1, VillagerMgr::kAct_Gather, 1, cell(4, 10));
    // For gathering, the strategic choice carries the partner's id.
    a->m_iStrategicChoice = 5;
    vm->playCurAct_Gather(a);
    // The partner at (15, 11) is nearest to hub 2 at (14, 10), so that hub becomes the route's
    // target even though the walk starts at hub 1.
    EXPECT_EQ(other->m_iBeginSite, 2) << "the hub nearest the other actor";
    EXPECT_EQ(a->m_iTargetSite, 2);
    EXPECT_EQ(siteEvents, (std::vector<int>{200}));
    // The step limit makes an actor that never arrives fail the next check instead of hanging the
    // test.
    for (int i = 0; i < 600 && nextActions(a) == 0; ++i) steps(1);
    EXPECT_EQ(nextActions(a), 1);
    // Where the walker stops is not fixed in advance, so the expected facing is worked out from
    // both final positions.
    const LocRf3 toOther = other->getArma()->getLocRf3() - a->getArma()->getLocRf3();
    EXPECT_EQ(a->getArma()->getFaceAngleFix(), MapObjBase::calcFaceAngle(toOther.xy()).angleFix);

    // A missing partner interrupts with a move fail from its id.
    TestActor* b = at(2, VillagerMgr::kAct_Gather, 1, cell(4, 10));
    b->deliver = false;
    b->m_iStrategicChoice = 4242;
    vm->playCurAct_Gather(b);
    EXPECT_EQ(b->m_linkSkillVar[3], 1) << "one interrupt phase";
}

TEST_F(HandlerTest, AtTheSlotEachKindPlaysItsMovementAndStays) {
    struct Case {
        const char* what;
        int action, carry;
        const char* movement;
        uint32_t stay, secondStay;
    } cases[] = {
        {"idle", VillagerMgr::kAct_Idle, 0, "stand", 3000, 0},
        {"water idle", VillagerMgr::kAct_WaterIdle, 0, "stand_water", 3000, 0},
        {"cry", 31, 0, "cry", 3000, 0},
        {"skill", 49, 0, "skill", 3000, 0},
        {"sit without a lie", VillagerMgr::kAct_SitonCouch, 0, "sit", 3000, 0},
        {"sit with a bra", VillagerMgr::kAct_SitonCouch, 22, "sit_bra", 3000, 0},
        {"dance", VillagerMgr::kAct_Dance, 0, "dance", 3000, 0},
        {"barbecue", VillagerMgr::kAct_Barbecue, 0, "stand_cook", 3000, 400},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A site without points: its own place is the slot's point, so a barbecue never steps
        // aside.
        MapSiteNode* site = addSite(id, c.action, cell(10, 10), 1);
        site->arg1[0] = 3000;
        site->arg1[2] = 400;
        buildSites();
        TestActor* a = at(id, c.action, id, cell(10, 10));
        a->m_iCarryItem = c.carry;
        vm->playCurAct(a);
        EXPECT_EQ(site->occupants, (std::vector<int32_t>{id}));
        EXPECT_EQ(a->getArma()->getCurrentActName(), c.movement);
        EXPECT_EQ(a->m_dwActionTime - tick(), c.stay);
        // Zero means that no stay is set. Subtracting the tick from it would wrap around in
        // unsigned arithmetic, so that case is mapped to 0 first.
        EXPECT_EQ(a->m_dwStayTime ? a->m_dwStayTime - tick() : 0u, c.secondStay);
        ++id;
    }
}

TEST_F(HandlerTest, ADancerWithChoiceOneSkipsTheRouteAndStepsToItsPointInThreeQuartersOfASecond) {
    addSite(1, VillagerMgr::kAct_Dance, cell(10, 10), 1, {cell(12, 10)});
    buildSites();
    TestActor* a = at(1, VillagerMgr::kAct_Dance, 1, cell(2, 2));
    // Overrides the kDo_Run from at(): the action begins at its first step, where a route would be
    // planned. Empty route points and no site events show that choice 1 bypasses it.
    a->m_chCDoAction = VillagerMgr::kDo_New;
    a->m_iStrategicChoice = 1;
    vm->playCurAct(a);
    EXPECT_TRUE(a->m_midRoutePoint.empty());
    EXPECT_TRUE(siteEvents.empty());
    const LocRf3MoveToParam* move = a->getArma()->getMoveComponent()->getMoveToParam();
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->to, cell(12, 10));
    EXPECT_FLOAT_EQ(move->duration, 0.75f);
}

TEST_F(HandlerTest, APatrolWalksToARandomPointAndACarIsPutOnItsOnePoint) {
    addSite(1, VillagerMgr::kAct_Patrol, cell(10, 10), 1, {cell(12, 10), cell(12, 12)});
    addSite(2, VillagerMgr::kAct_InitCar, cell(4, 4), 1, {cell(5, 4)});
    link(1, 2);
    buildSites();
    TestActor* a = at(1, VillagerMgr::kAct_Patrol, 1, cell(10, 10));
    vm->playCurAct(a);
    // The point is random, so either index passes. This must stop the test on failure, because the
    // end check below treats every section other than 0 as the second point.
    ASSERT_TRUE(a->m_iSection == 0 || a->m_iSection == 1) << a->m_iSection;
    EXPECT_EQ(siteEvents, (std::vector<int>{200}));
    // The route runs between sites, so the chosen point is handed over as a custom end for its
    // last stretch.
    EXPECT_TRUE(a->getArma()->getMoveSiteComponent()->getUseCustomEnd());
    EXPECT_EQ(a->getArma()->getMoveSiteComponent()->getCustomEnd(), (a->m_iSection == 0 ? cell(12, 10) : cell(12, 12)));

    TestActor* car = at(2, VillagerMgr::kAct_InitCar, 2, cell(4, 4));
    vm->playCurAct(car);
    // The car is set down on the point (5, 4), not on the site's own place (4, 4), and its action
    // ends within the same call.
    EXPECT_EQ(car->getArma()->getLocRf3(), cell(5, 4));
    EXPECT_EQ(nextActions(car), 1);
}
