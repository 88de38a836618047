/*
 * Walks an object from site to site and checks the route, the events, the end zones, re-planning
 * and the collision marks on the grid. A walk plans a list of sites and runs one path move, a leg,
 * towards each of them. The legs' move events are passed back to the site component, which then
 * begins the next leg or ends the walk. Site events are recorded as numbers: 200 for a start, 202
 * for a reached site, 203 for the end, 204 for a break and 205 for a failure. The temporary zone
 * marks live on the shared grid, so several tests check that none is left.
 */
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/MoveSiteComponent.h"
#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "GameRender/Map/Path/MapSiteLinkAStar.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "tests/map_move/MapObjFixture.h"

using namespace mapobj_test;

namespace {

// Sites 5 (block 1), hub 8 (block 0) and 9 (block 2) in a row across a 20 x 20 map, and hub 10
// of block 2 in a corner, linked 5 - 8 - 9 - 10; the walker starts on site 5.
class SiteMoveTest : public GridMoveFixture {
protected:
    // The order matters: the base set-up makes the view and the grid that the collision manager
    // takes, and the blocks are calculated once the sites and their links exist.
    void SetUp() override {
        GridMoveFixture::SetUp();
        collide.init(view, &grid);
        addSite(5, 7, 3, 10, 1);
        addSite(8, MapSiteNode::kTypeHub, 9, 10, 0);
        addSite(9, 7, 15, 10, 2);
        addSite(10, MapSiteNode::kTypeHub, 17, 16, 2);
        sites.attach_nodes_link(5, 8);
        sites.attach_nodes_link(8, 9);
        sites.attach_nodes_link(9, 10);
        sites.calcBlocks();
        ASSERT_TRUE(siteSearch.init({&sites}));
    }
    void addSite(int32_t id, int32_t type, int x, int y, int32_t block) {
        MapSiteNode* s = sites.create_node(id);
        ASSERT_NE(s, nullptr);
        s->type = type;
        s->locRf3 = centre(x, y);
        s->blockId = block;
    }
    Loc cell(TestObj* o) const { return o->getLoc(); }

    // Binds the grid, both searches, the collision manager and the site links to one object. The
    // current site is set to 5 whatever cell is passed in, so a test can start the object away
    // from that site's centre.
    TestObj* makeWalker(int x = 3, int y = 10) {
        TestObj* o = makeObj(centre(x, y));
        MoveComponent* mc = o->getMoveComponent();
        mc->setMapGridData(&grid);
        mc->setMapGridAStar(&astar);
        // With several end cells allowed, a leg may stop on a zone cell and not just on the goal
        // cell.
        mc->setIsEnableMultipleLocEnd(true);
        o->getMoveCollideComponent()->setMapGridCollideMgr(&collide);
        MoveSiteComponent* site = o->getMoveSiteComponent();
        site->setMapSiteLinkMgr(&sites);
        site->setMapSiteLinkAStar(&siteSearch);
        site->setCurrentSiteId(5);
        // The callback expects the value 1, which is the id of the actor attached at the end of
        // this function.
        site->setMoveSiteComponentCallback([this, o](MoveSiteComponent::eEventType e, engine::Node* n, int32_t v) {
            EXPECT_EQ(n, o);
            EXPECT_EQ(v, 1);
            siteEvents.push_back(int(e));
            if (e == MoveSiteComponent::kEvent_SiteReached) {
                // Site and cell are taken inside the event, because the next leg moves the object
                // on.
                reached.push_back(o->getCurrentSiteId());
                reachedCells.push_back(o->getLoc());
            }
        });
        // The play scene hands the legs' move events back to the walk.
        mc->setMoveComponentEventCallback([this, site](MoveComponent::eEventType e, engine::Node* n, int32_t id) {
            events.push_back({int(e), id});
            // This hand-over drives the walk: without it the site component would not learn that a
            // leg has ended. Moves with other ids are recorded but not passed on.
            if (id == MoveSiteComponent::kLegMoveId) site->onMoveComponentCallback(e, n, id);
        });
        actor = attachActor(o, 1, 1);
        return o;
    }
    void run(float seconds) {
        for (float t = 0.f; t < seconds; t += 0.05f) step(0.05f);
    }
    // Looks for both the end-zone bit and the specify-path bit, so it covers everything a walk or
    // a test may have marked for a time.
    bool noZoneBits() const {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (grid.findLoc(x, y) & (MapGridData::kBit_LocEnd | MapGridData::kBit_SpecifyPathObstruct))
                    return false;
        return true;
    }
    // The larger of the two offsets. A distance of at most 2 therefore means inside a 5 x 5
    // square, and at most 4 inside a 9 x 9 one.
    static int chebyshev(const Loc& a, const Loc& b) { return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)); }

    MapGridCollideMgr collide;
    MapSiteLinkMgr sites;
    MapSiteLinkAStar siteSearch;
    // Points to the actor of the latest makeWalker call; the object's node holds the reference.
    TestActor* actor = nullptr;
    std::vector<int> siteEvents;
    std::vector<int32_t> reached;
    std::vector<Loc> reachedCells;
};

}  // namespace

TEST_F(SiteMoveTest, WalkOverAHubIntoTheRing) {
    TestObj* o = makeWalker();
    ASSERT_TRUE(o->siteTo(9, nullptr, MoveSiteComponent::kSiteTo_Ring));
    MoveSiteComponent* site = o->getMoveSiteComponent();
    // The list leaves out the site the walk starts from.
    EXPECT_EQ(site->getSiteList(), (std::vector<int32_t>{8, 9}));
    EXPECT_EQ(siteEvents, (std::vector<int>{200}));
    EXPECT_TRUE(o->getIsSiteToStart());
    EXPECT_EQ(o->getNextSiteId(), 8);
    EXPECT_TRUE(noZoneBits()) << "the zone marks live only during the search";
    run(5.f);
    // One start, one reached event for the hub and one for the goal, then the end.
    EXPECT_EQ(siteEvents, (std::vector<int>{200, 202, 202, 203}));
    EXPECT_EQ(reached, (std::vector<int32_t>{8, 9}));
    ASSERT_EQ(reachedCells.size(), 2u);
    // The hub leg ends on the first cell of the hub's 5 x 5 zone that the search takes.
    EXPECT_EQ(reachedCells[0], Loc(7, 10));
    // The last leg ends in the ring: the 9 x 9 around site 9 without its middle 5 x 5.
    int d = chebyshev(reachedCells[1], Loc(15, 10));
    // Distance 4 is the border of the 9 x 9 square and distance 2 that of the middle 5 x 5, which
    // leaves 3 and 4 for the ring.
    EXPECT_TRUE(d == 3 || d == 4) << reachedCells[1].x << "," << reachedCells[1].y;
    EXPECT_FALSE(o->getIsSiteToStart());
    EXPECT_EQ(o->getCurrentSiteId(), 9);
    EXPECT_TRUE(noZoneBits());
    // Every leg is a site-walk move; none was broken.
    for (const Event& e : events) {
        EXPECT_EQ(e.id, MoveSiteComponent::kLegMoveId);
        EXPECT_NE(e.type, 3);
    }
}

TEST_F(SiteMoveTest, EndZones) {
    struct Case {
        const char* what;
        int32_t goal, type;
        bool custom;
        LocRf3 end;
        Loc centre;
        // A distance of 0 asks for the very cell, and 2 accepts the 5 x 5 square around it.
        int maxDistance;  // Chebyshev distance of the end cell from the zone's centre
    } cases[] = {
        {"site cell alone", 9, MoveSiteComponent::kSiteTo_Cell, false, {}, {15, 10}, 0},
        {"own 5 x 5 zone", 9, MoveSiteComponent::kSiteTo_Zone, false, {}, {15, 10}, 2},
        {"custom end point, 5 x 5 around its cell",
         9,
         MoveSiteComponent::kSiteTo_Zone,
         true,
         centre(14, 15),
         {14, 15},
         2},
        {"the hub nearest the end point", -1, MoveSiteComponent::kSiteTo_Cell, true, centre(10, 11), {10, 11}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        siteEvents.clear();
        TestObj* o = makeWalker();
        // The end point is passed by address, with null standing for none. The last row gives no
        // goal site, so the route has to be found from the end point.
        ASSERT_TRUE(o->siteTo(c.goal, c.custom ? &c.end : nullptr, c.type));
        run(5.f);
        EXPECT_EQ(siteEvents.back(), 203);
        EXPECT_LE(chebyshev(o->getLoc(), c.centre), c.maxDistance) << o->getLoc().x << "," << o->getLoc().y;
    }
}

// The object starts at (4, 11), one cell off the centre (3, 10) and so already inside the zone.
// The list then holds the site itself, and the walk still reports it as reached before it ends.
TEST_F(SiteMoveTest, WalkToTheSiteItStandsOn) {
    TestObj* o = makeWalker(4, 11);
    ASSERT_TRUE(o->siteTo(5, nullptr, MoveSiteComponent::kSiteTo_Zone));
    EXPECT_EQ(o->getMoveSiteComponent()->getSiteList(), (std::vector<int32_t>{5}));
    run(2.f);
    EXPECT_EQ(siteEvents, (std::vector<int>{200, 202, 203}));
    EXPECT_TRUE(o->getMoveSiteComponent()->checkIsInSiteLocEnd(5));
    EXPECT_FALSE(o->getMoveSiteComponent()->checkIsInSiteLocEnd(9));
    EXPECT_FALSE(o->getMoveSiteComponent()->checkIsInSiteLocEnd(77)) << "no such site";
}

// Tells apart the two ways to refuse: without a goal and an end point nothing is reported, while
// the other refusals raise 205 and no start event.
TEST_F(SiteMoveTest, RefusedWalks) {
    TestObj* o = makeWalker();
    EXPECT_FALSE(o->siteTo(-1, nullptr, MoveSiteComponent::kSiteTo_Zone)) << "no end point";
    EXPECT_TRUE(siteEvents.empty());
    EXPECT_FALSE(o->siteTo(77, nullptr, MoveSiteComponent::kSiteTo_Zone)) << "no such site";
    EXPECT_EQ(siteEvents, (std::vector<int>{205}));

    // No site search bound.
    siteEvents.clear();
    o->getMoveSiteComponent()->setMapSiteLinkAStar(nullptr);
    // The site links are still bound, but without the search neither a walk nor a lookup by type
    // can work.
    EXPECT_FALSE(o->siteTo(9, nullptr, MoveSiteComponent::kSiteTo_Zone));
    EXPECT_EQ(siteEvents, (std::vector<int>{205}));
    std::vector<MapSiteNode*> found;
    EXPECT_FALSE(o->findSitesByActionType(7, found, true));

    // The first leg cannot be planned: the walker is walled in.
    o->getMoveSiteComponent()->setMapSiteLinkAStar(&siteSearch);
    siteEvents.clear();
    // The wall in column 5 stands between the walker in column 3 and the hub in column 9.
    for (int y = 0; y < 20; ++y) grid.setLoc(5, y, 0x3 | MapGridData::kBit_Obstacle);
    EXPECT_FALSE(o->siteTo(8, nullptr, MoveSiteComponent::kSiteTo_Zone));
    EXPECT_EQ(siteEvents, (std::vector<int>{205}));
    // The failure event does not end the walk, so the started flag has to be cleared by a break.
    EXPECT_TRUE(o->getIsSiteToStart()) << "stays started until broken";
    EXPECT_TRUE(noZoneBits());
}

TEST_F(SiteMoveTest, BreakRaisesOnce) {
    TestObj* o = makeWalker();
    ASSERT_TRUE(o->siteTo(9, nullptr, MoveSiteComponent::kSiteTo_Zone));
    // At speed 8 this is under two cells, so the first leg is still running when the break comes.
    run(0.2f);
    o->siteBreak();
    EXPECT_EQ(siteEvents, (std::vector<int>{200, 204}));
    EXPECT_FALSE(o->getIsSiteToStart());
    EXPECT_EQ(o->getMoveType(), 0);
    o->siteBreak();
    EXPECT_EQ(siteEvents, (std::vector<int>{200, 204})) << "no walk: nothing more";

    // A move with another id ends the walk the same way, then starts.
    siteEvents.clear();
    events.clear();
    ASSERT_TRUE(o->siteTo(9, nullptr, MoveSiteComponent::kSiteTo_Zone));
    run(0.2f);
    events.clear();
    o->moveTo(centre(3, 3), -1.f, 8.f, kMoveFace_Keep);
    EXPECT_EQ(siteEvents, (std::vector<int>{200, 204}));
    // The leg's break is reported before the new move's start, with the leg's own id. The new move
    // gets id 100, which the call does not name.
    EXPECT_EQ(events, (std::vector<Event>{{3, MoveSiteComponent::kLegMoveId}, {1, 100}}));
    EXPECT_EQ(o->getMoveType(), MoveComponent::kMove_Straight);

    // A new walk replaces a running one without a report.
    siteEvents.clear();
    ASSERT_TRUE(o->siteTo(9, nullptr, MoveSiteComponent::kSiteTo_Zone));
    run(0.2f);
    ASSERT_TRUE(o->siteTo(8, nullptr, MoveSiteComponent::kSiteTo_Zone));
    // The second start follows the first directly, with no 204 between them.
    EXPECT_EQ(siteEvents, (std::vector<int>{200, 200}));
}

// Follows a blocked leg through three failed re-plans: the first two hold the leg for a growing
// time, the third ends the attempts. Both runs go the same way up to the third call.
TEST_F(SiteMoveTest, RetryLadder) {
    for (bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp ? "give up" : "start again");
        siteEvents.clear();
        events.clear();
        TestObj* o = makeWalker();
        MoveSiteComponent* site = o->getMoveSiteComponent();
        ASSERT_TRUE(o->siteTo(8, nullptr, MoveSiteComponent::kSiteTo_Zone));
        run(0.1f);
        // Re-plans avoid specify-path obstructions: a wall of them leaves no way.
        for (int y = 0; y < 20; ++y) grid.add_loc_bit(6, y, MapGridData::kBit_SpecifyPathObstruct);
        // The test sets the blocked state by hand; in the two-walker test below it comes from the
        // collision manager.
        site->setState(MoveSiteComponent::kState_Blocked);

        for (int attempt = 1; attempt <= 2; ++attempt) {
            events.clear();
            EXPECT_FALSE(site->reFindPath(giveUp));
            EXPECT_EQ(site->getRetryCount(), attempt);
            // The leg is paused and not broken, so the walk can go on from where it stands.
            ASSERT_EQ(events, (std::vector<Event>{{4, MoveSiteComponent::kLegMoveId}})) << attempt;
            // Paused 1.1 s, then 1.2 s.
            float held = 1.f + 0.1f * float(attempt);
            // A hold of 1.1 s is 22 steps of 0.05 s, and the loop makes 21 of them. For 1.2 s it
            // makes 23 of 24. The object must still be held after that.
            for (int i = 0; i < int(held * 20.f + 0.5f) - 1; ++i) step(0.05f);
            EXPECT_TRUE(o->getMoveComponent()->isPaused()) << attempt;
            // Three steps go past the end of the hold by 0.1 s, which leaves room for rounding in
            // the summed time.
            step(0.05f);
            step(0.05f);
            step(0.05f);
            EXPECT_FALSE(o->getMoveComponent()->isPaused()) << attempt;
        }
        siteEvents.clear();
        // The third call returns false in both runs; the difference lies in the events and in the
        // state it leaves.
        EXPECT_FALSE(site->reFindPath(giveUp));
        if (giveUp) {
            EXPECT_EQ(siteEvents, (std::vector<int>{205}));
            EXPECT_TRUE(site->getIsStart());
        } else {
            // The whole walk again from the current site, with the first leg not avoiding.
            EXPECT_EQ(siteEvents, (std::vector<int>{200}));
            // Starting again resets the count, so the new walk has its first two holds before it
            // again.
            EXPECT_EQ(site->getRetryCount(), 0);
            EXPECT_EQ(site->getGoalSiteId(), 8);
        }
        // The loop shares one grid, so the wall has to go before the next run plans its first leg.
        for (int y = 0; y < 20; ++y) grid.remove_loc_bit(6, y, MapGridData::kBit_SpecifyPathObstruct);
        o->siteBreak();
    }
}

TEST_F(SiteMoveTest, ReplanAroundABox) {
    TestObj* o = makeWalker();
    ASSERT_TRUE(o->siteTo(8, nullptr, MoveSiteComponent::kSiteTo_Cell));
    run(0.1f);
    // Another object's box right ahead: the re-planned leg goes around it.
    collide.addBitsRect(MapGridData::kBit_CollideCenter, MapGridData::kBit_CollideOther, LocRect(6, 10, 3, 3));
    events.clear();
    EXPECT_TRUE(o->getMoveSiteComponent()->reFindPath(false));
    // A successful re-plan breaks the old leg and starts a new one under the same id. The walk
    // itself reports nothing, as the site events below show.
    EXPECT_EQ(events, (std::vector<Event>{{3, MoveSiteComponent::kLegMoveId}, {1, MoveSiteComponent::kLegMoveId}}));
    // The box covers cells 5 to 7 across and 9 to 11 down, and the points of the new path are
    // tested against its two bits, 0x4 and 0x8.
    for (const LocRf& p : o->getPathToParam()->points) {
        Loc c = view->convert_LocRf3_to_Loc(LocRf3(p, 0.f));
        EXPECT_FALSE(grid.checkIsMatchHas_loc_bit(c.x, c.y, 0xC)) << c.x << "," << c.y;
    }
    run(5.f);
    EXPECT_EQ(siteEvents, (std::vector<int>{200, 202, 203}));
    EXPECT_EQ(o->getLoc(), Loc(9, 10));
}

TEST_F(SiteMoveTest, SitesByActionType) {
    TestObj* o = makeWalker();
    std::vector<MapSiteNode*> found;
    ASSERT_TRUE(o->findSitesByActionType(7, found, false));
    bool has9 = false;
    for (MapSiteNode* s : found) {
        EXPECT_EQ(s->type, 7);
        has9 = has9 || s->id == 9;
    }
    // Site 5 has type 7 as well, so the test asks for site 9 among the results and not for an
    // exact list.
    EXPECT_TRUE(has9);
    found.clear();
    EXPECT_FALSE(o->findSitesByActionType(33, found, false));
    ASSERT_TRUE(o->findSitesByActionType(MapSiteNode::kTypeHub, found, false));
    EXPECT_EQ(found.front()->id, 8) << "the nearer hub first";
}

TEST_F(SiteMoveTest, CollisionComponent) {
    TestObj* o = makeWalker();
    MoveCollideComponent* cc = o->getMoveCollideComponent();
    EXPECT_FALSE(cc->checkIsInSpecifyPathObstruct()) << "not placed and not registered";
    // The size is set before the object is registered, because registering marks the box on the
    // grid.
    o->setCollide_BoxSize(Loc(3, 3));
    ASSERT_TRUE(collide.onMapObjStateInit_Move(actor));
    EXPECT_TRUE(o->getIsActiveCollide());
    EXPECT_EQ(o->getCollide_Loc(), Loc(3, 10));
    // The middle cell carries 0x4 and the cells around it carry 0x8; the two are not set together
    // on one cell.
    EXPECT_EQ(grid.findLoc(3, 10) & 0xC, 0x4);
    EXPECT_EQ(grid.findLoc(2, 9) & 0xC, 0x8);
    cc->removeSelfCollideRect();
    EXPECT_EQ(grid.findLoc(3, 10) & 0xC, 0);
    cc->addSelfCollideRect();
    EXPECT_EQ(grid.findLoc(4, 11) & 0xC, 0x8);

    EXPECT_FALSE(cc->checkIsInSpecifyPathObstruct());
    // The first rectangle is the object's own cell, which makes the check true. The second is
    // three cells wide around (10, 10), so it reaches (11, 10).
    cc->add_bits_SpecifyPathObstruct({LocRect(3, 10, 1, 1), LocRect(10, 10, 3, 1)});
    EXPECT_TRUE(cc->checkIsInSpecifyPathObstruct());
    EXPECT_TRUE(grid.checkIsMatchHas_loc_bit(11, 10, 0x10));
    // The same rectangles are passed again, which takes the marks off once more.
    cc->remove_bits_SpecifyPathObstruct({LocRect(3, 10, 1, 1), LocRect(10, 10, 3, 1)});
    EXPECT_TRUE(noZoneBits());

    // A size of 5 around 10 covers 8 to 12, so (12, 12) is the last corner inside and (13, 12) is
    // outside.
    cc->add_bits_FindPathLocEnd(LocRect(10, 10, 5, 5));
    EXPECT_TRUE(grid.checkIsMatchHas_loc_bit(8, 8, 0x400));
    EXPECT_TRUE(grid.checkIsMatchHas_loc_bit(12, 12, 0x400));
    EXPECT_FALSE(grid.checkIsMatchHas_loc_bit(13, 12, 0x400));
    cc->remove_bits_FindPathLocEnd(LocRect(10, 10, 5, 5));
    EXPECT_TRUE(noZoneBits());

    // The rectangle anchored at (10, 10) of 4 x 3 starts at (8, 9).
    EXPECT_TRUE(cc->checkIsInLocsByAp(Loc(8, 9), 10, 10, 4, 3));
    // With a start of 8 and a width of 4 the columns are 8 to 11, and with a start of 9 and a
    // height of 3 the rows are 9 to 11; column 12 and row 12 are the first ones outside.
    EXPECT_FALSE(cc->checkIsInLocsByAp(Loc(12, 9), 10, 10, 4, 3));
    EXPECT_TRUE(cc->checkIsInLocsByAp(Loc(11, 11), 10, 10, 4, 3));
    EXPECT_FALSE(cc->checkIsInLocsByAp(Loc(11, 12), 10, 10, 4, 3));

    collide.onMapObjStateRemove_Move(actor);
    EXPECT_FALSE(o->getIsActiveCollide());
}

TEST_F(SiteMoveTest, RefusedStepRestoresTheLeg) {
    // Two walkers meet: the grid refuses the one whose next cell is taken and puts it back at its
    // accepted point with the progress saved there.
    TestObj* a = makeWalker(3, 10);
    a->setCollide_BoxSize(Loc(1, 1));
    ASSERT_TRUE(collide.onMapObjStateInit_Move(actor));
    // The second object is made without the action manager, so it stays on (5, 10), in the way of
    // the walk to (9, 10).
    TestObj* b = TestObj::create(view);
    b->setLocRf3(centre(5, 10));
    TestActor* other = attachActor(b, 2, 1);
    b->setCollide_BoxSize(Loc(1, 1));
    ASSERT_TRUE(collide.onMapObjStateInit_Move(other));

    ASSERT_TRUE(a->siteTo(8, nullptr, MoveSiteComponent::kSiteTo_Cell));
    bool refused = false;
    // A step of 0.02 s at speed 8 moves 0.16 of a cell, so no cell is skipped. The collision
    // manager is asked after each step, and the loop stops at the first refusal.
    for (int i = 0; i < 40 && !refused; ++i) {
        step(0.02f);
        refused = !collide.onMapObjStateChange(actor);
    }
    ASSERT_TRUE(refused);
    // The refused cell stays on record as the next one while the object itself is back on the cell
    // before it.
    EXPECT_EQ(a->getCollide_LocNext(), Loc(5, 10));
    EXPECT_EQ(a->getLoc(), Loc(4, 10)) << "put back at its accepted point";
    EXPECT_EQ(a->getMoveSiteComponent()->getState(), MoveSiteComponent::kState_Blocked);
    collide.onMapObjStateRemove_Move(other);
    collide.onMapObjStateRemove_Move(actor);
}
