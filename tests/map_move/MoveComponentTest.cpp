/*
 * Checks the movement component on a 20 x 20 grid: which events and ids a broken move reports, how
 * a planned path is timed, which cells a search may enter, where a search with several end cells
 * stops, and which moves can be paused. Paths are searched on the grid and then run as timed
 * moves, so some tests step the clock while others look at the search result alone. The tests that
 * change cells inside a loop put them back, because the cases share one grid.
 */
#include <gtest/gtest.h>

#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "tests/map_move/MapObjFixture.h"

using namespace mapobj_test;

namespace {

class MoveComponentTest : public GridMoveFixture {
protected:
    // Both the grid and the search are bound because pathTo plans on them. A kind of 0 leaves the
    // object without an actor, a case the cell rules treat separately.
    TestObj* makeMover(LocRf3 at, int villType = 1) {
        TestObj* o = makeObj(at);
        o->getMoveComponent()->setMapGridData(&grid);
        o->getMoveComponent()->setMapGridAStar(&astar);
        if (villType) attachActor(o, 1, villType);
        return o;
    }
    Loc cellOf(const LocRf3& p) const { return view->convert_LocRf3_to_Loc(p); }
};

}  // namespace

// Follows which id a break reports when one move replaces another.
TEST_F(MoveComponentTest, BreakIds) {
    TestObj* o = makeMover(centre(10, 10));
    MoveComponent* mc = o->getMoveComponent();
    mc->moveBreak();
    EXPECT_TRUE(events.empty()) << "nothing runs: no event";

    ASSERT_TRUE(mc->pathTo(centre(14, 10), 7, false, false, -1.f, -1.f));
    EXPECT_EQ(events, (std::vector<Event>{{1, 7}}));
    step(0.f);
    step(0.1f);
    // The running path is broken first and reports its own id 7; the start of the new move comes
    // after that.
    mc->moveTo(centre(10, 14), 55, -1.f, 8.f, kMoveFace_Keep);
    EXPECT_EQ(events, (std::vector<Event>{{1, 7}, {3, 7}, {1, 55}}));

    events.clear();
    mc->dropTo(centre(12, 12), 66, 1.f, -1.f);
    mc->paraTo(centre(12, 12), 2.f, 67, 1.f, -1.f, 0);
    mc->rangTo(centre(16, 16), 68, 1.f, -1.f, kMoveFace_Keep);
    mc->moveBreak();
    // A broken straight or path move reports its own id, here 55. The drop, para and rang moves
    // report -1 instead, so a listener cannot match those breaks by id.
    EXPECT_EQ(events, (std::vector<Event>{{3, 55}, {1, 66}, {3, -1}, {1, 67}, {3, -1}, {1, 68}, {3, -1}}));
    EXPECT_EQ(o->getMoveType(), 0);
    EXPECT_EQ(o->getNumberOfRunningActionsByTag(10000), 0u);
}

TEST_F(MoveComponentTest, PathMoveTiming) {
    TestObj* o = makeMover(centre(10, 10));
    MoveComponent* mc = o->getMoveComponent();
    // With neither duration nor speed given, the component's move speed applies. The goal is four
    // straight steps away, at a cost of 1 each.
    ASSERT_TRUE(mc->pathTo(centre(14, 10), 100, false, false, -1.f, -1.f));
    EXPECT_EQ(mc->getMoveType(), MoveComponent::kMove_Path);
    EXPECT_FLOAT_EQ(mc->get_last_path_cost(), 4.f);
    EXPECT_FLOAT_EQ(mc->getMoveDuration(), 0.5f) << "length 4 at the move speed 8";
    // Four steps with two points each and one more point make 4 * 2 + 1 = 9.
    EXPECT_EQ(mc->getPathToParam()->pointCount, 9) << "two points a straight step";
    step(0.f);
    step(0.25f);
    // Half of the 0.5 s has passed, so the object is two cells along, from 10 to 12.
    EXPECT_EQ(o->getLoc(), Loc(12, 10));
    EXPECT_EQ(o->getNextLoc(), Loc(12, 10));
    step(0.25f);
    expectNear(o->getLocRf3(), centre(14, 10));
    EXPECT_EQ(events.back(), (Event{2, 100}));

    // No way to the goal: false, and the running move goes on.
    mc->moveTo(centre(10, 10), 5, 1.f, -1.f, kMoveFace_Keep);
    // The wall fills column 3 from edge to edge, between the object and the goal in column 1, so
    // there is no way round it.
    for (int y = 0; y < 20; ++y) grid.setLoc(3, y, 0x3 | MapGridData::kBit_Obstacle);
    events.clear();
    EXPECT_FALSE(mc->pathTo(centre(1, 10), 100, false, false, -1.f, -1.f));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(mc->getMoveType(), MoveComponent::kMove_Straight);

    // The same start and goal cell: an empty path that ends on its second tick.
    mc->moveBreak();
    events.clear();
    // The object stands on a cell centre and a cell is one unit wide, so an offset of 0.1 stays in
    // the same cell.
    ASSERT_TRUE(mc->pathTo(o->getLocRf3() + LocRf3(0.1f, 0.1f, 0.f), 9, false, false, -1.f, -1.f));
    EXPECT_TRUE(mc->getPathToParam()->points.empty());
    LocRf3 here = o->getLocRf3();
    step(0.1f);
    EXPECT_EQ(events.size(), 1u);
    step(0.1f);
    EXPECT_EQ(events, (std::vector<Event>{{1, 9}, {2, 9}}));
    // Exact comparison: an empty path must leave the position untouched, not merely close.
    EXPECT_EQ(o->getLocRf3(), here);
}

// Kind 1 needs bit 0x1 and kind 2 needs bit 0x2, while 0x40 blocks. Bits 0x4, 0x8 and 0x10 block
// when avoiding is on. Starting on a 0x40 cell lifts the block of that bit, but avoiding still
// applies to the other three, mask 0x1C.
TEST_F(MoveComponentTest, BlockedBits) {
    struct Case {
        const char* what;
        int villType;
        bool avoid;
        uint16_t startBits;
        uint16_t cellBits;
        bool walkable;
    } cases[] = {
        {"own kind", 1, false, 0x3, 0x1, true},
        {"other kind only", 1, false, 0x3, 0x2, false},
        {"obstacle", 1, false, 0x3, 0x41, false},
        {"a box, not avoided", 1, false, 0x3, 0x05, true},
        {"a box centre, avoided", 1, true, 0x3, 0x05, false},
        {"a box cell, avoided", 1, true, 0x3, 0x09, false},
        {"specify-path obstruct, avoided", 1, true, 0x3, 0x11, false},
        {"specify-path obstruct, not avoided", 1, false, 0x3, 0x11, true},
        {"kind 2", 2, false, 0x3, 0x2, true},
        {"kind 2 on kind 1 cell", 2, false, 0x3, 0x1, false},
        {"no actor walks both", 0, false, 0x3, 0x2, true},
        {"standing on an obstacle may leave it", 1, true, 0x43, 0x41, true},
        {"... but boxes still block (0x1C)", 1, true, 0x43, 0x45, false},
        {"... and obstructs too", 1, true, 0x43, 0x51, false},
        {"... not avoiding: nothing blocks", 1, false, 0x43, 0x45, true},
        {"end-zone bit alone is not movable", 1, false, 0x3, 0x400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestObj* o = makeMover(centre(10, 10), c.villType);
        grid.setLoc(10, 10, c.startBits);
        grid.setLoc(11, 10, c.cellBits);
        std::vector<Locf> path;
        float cost = 0.f;
        // The result of the search is not looked at. The call is made because it fills the search
        // parameters, whose walk condition is then asked about one cell.
        o->getMoveComponent()->find_path(centre(10, 10), centre(14, 10), c.avoid, path, cost, false, false);
        const auto& sp = o->getMoveComponent()->getSearchParam();
        ASSERT_TRUE(sp.walkCondition);
        EXPECT_EQ(sp.walkCondition(Loc(11, 10)), c.walkable);
        EXPECT_EQ(sp.start, Loc(10, 10));
        EXPECT_EQ(sp.end, Loc(14, 10));
        EXPECT_EQ(sp.maxX, 19);
        // The cells go back to plain walkable for the next row.
        grid.setLoc(10, 10, 0x3);
        grid.setLoc(11, 10, 0x3);
    }
}

TEST_F(MoveComponentTest, NearestZoneCellStop) {
    // Sets or clears the mark on a square around a cell. Side 5 gives side / 2 = 2, so the square
    // reaches two cells each way; clearing needs the same arguments as setting.
    auto markZone = [&](int cx, int cy, int side, bool on) {
        for (int y = cy - side / 2; y <= cy + side / 2; ++y)
            for (int x = cx - side / 2; x <= cx + side / 2; ++x)
                on ? grid.add_loc_bit(x, y, MapGridData::kBit_LocEnd)
                   : grid.remove_loc_bit(x, y, MapGridData::kBit_LocEnd);
    };
    struct Case {
        const char* what;
        bool multiple, zone, goalBlocked;
        // A border cell of the 5 x 5 zone has at least one offset of 2, so its squared distance
        // lies between 4, straight across, and 8, at a corner. This is the range for the row that
        // takes the first zone cell.
        int maxDistance;  // squared cell distance of the end from the goal
        int minDistance;
    } cases[] = {
        {"open zone: the goal itself", true, true, false, 0, 0},
        {"goal blocked: the best zone cell", true, true, true, 1, 1},
        {"first zone cell taken", true, false, false, 8, 4},
        {"single goal", false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestObj* o = makeMover(centre(2, 10));
        MoveComponent* mc = o->getMoveComponent();
        mc->setIsEnableMultipleLocEnd(c.multiple);
        markZone(12, 10, 5, true);
        // setLoc writes the whole cell, so the zone mark has to be given again beside the obstacle
        // bit.
        if (c.goalBlocked) grid.setLoc(12, 10, 0x3 | MapGridData::kBit_Obstacle | MapGridData::kBit_LocEnd);
        std::vector<Locf> path;
        float cost = 0.f;
        ASSERT_TRUE(mc->find_path(centre(2, 10), centre(12, 10), false, path, cost, c.multiple, c.zone));
        ASSERT_FALSE(path.empty());
        // The casts drop the fraction of the path point and leave its cell.
        Loc end(int16_t(path.back().x), int16_t(path.back().y));
        int d = (end.x - 12) * (end.x - 12) + (end.y - 10) * (end.y - 10);
        EXPECT_LE(d, c.maxDistance) << end.x << "," << end.y;
        EXPECT_GE(d, c.minDistance) << end.x << "," << end.y;
        if (c.zone) {
            // Once in the zone the path keeps to it.
            bool entered = false;
            for (const Locf& p : path) {
                bool in = grid.checkIsMatchHas_loc_bit(int(p.x), int(p.y), MapGridData::kBit_LocEnd);
                if (entered) {
                    EXPECT_TRUE(in) << p.x << "," << p.y;
                }
                // The flag is updated after the check, so the first zone cell is not tested
                // against itself and the cells after it are.
                entered = entered || in;
            }
            EXPECT_TRUE(mc->getTryCloseToLocEndData().entered);
        }
        markZone(12, 10, 5, false);
        grid.setLoc(12, 10, 0x3);
    }
}

TEST_F(MoveComponentTest, PauseHoldsOnlyStraightAndPath) {
    TestObj* o = makeMover(centre(10, 10));
    MoveComponent* mc = o->getMoveComponent();
    ASSERT_TRUE(mc->pathTo(centre(14, 10), 3, false, false, -1.f, -1.f));
    step(0.f);
    mc->pause(0.2f);
    EXPECT_TRUE(mc->isPaused());
    EXPECT_EQ(events.back(), (Event{4, 3}));
    step(0.1f);
    step(0.1f);
    // Two ticks of 0.1 s bring the remaining time to about zero, which still holds; the third
    // takes it below and the move goes on.
    EXPECT_TRUE(mc->isPaused()) << "0.2 s not yet below zero";
    step(0.1f);
    EXPECT_FALSE(mc->isPaused());
    EXPECT_EQ(events.back(), (Event{5, 3}));
    mc->rangTo(centre(16, 10), 4, 1.f, -1.f, kMoveFace_Keep);
    mc->pause(1.f);
    mc->resume();
    // The last event is still the start of the rang move, so neither the pause nor the resume
    // reported anything for it.
    EXPECT_EQ(events.back(), (Event{1, 4}));
}
