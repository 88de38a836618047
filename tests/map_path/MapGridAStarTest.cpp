#include <gtest/gtest.h>

#include "GridArt.h"
#include "GridSearch.h"

namespace {

MapGridData art(const char* text) {
    MapGridData g;
    std::string err;
    EXPECT_TRUE(gridart::parse(text, 1, g, &err)) << err;
    return g;
}

MapGridAStar searchFor(const MapGridData& g) {
    MapGridAStar a;
    EXPECT_TRUE(a.init({uint16_t(g.getWidth()), uint16_t(g.getHeight())}));
    return a;
}

}  // namespace

TEST(MapGridAStar, FindsAValidPathWithExactEnds) {
    MapGridData g = art(
        ".....\n"
        ".###.\n"
        ".#...\n"
        ".#.#.\n"
        "...#.\n");
    MapGridAStar a = searchFor(g);
    MapGridAStar::SearchParam p;
    Loc goal;
    fillRequest(p, g, Loc(0, 0), Loc(2, 3), &goal);
    std::vector<Locf> path;
    int cost = -1;
    ASSERT_TRUE(a.find(p, path, cost));
    std::string why;
    EXPECT_EQ(checkPath(g, path, p.start, &why), cost) << why;
    EXPECT_EQ(path.front(), p.startPos);
    EXPECT_EQ(path.back(), p.endPos);
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        EXPECT_EQ(path[i].x - std::floor(path[i].x), 0.5f);
        EXPECT_EQ(path[i].y - std::floor(path[i].y), 0.5f);
    }
    // down the left side and in from below: the diagonals on the way would cut the wall's corners
    EXPECT_EQ(cost, 70);
}

TEST(MapGridAStar, NoCornerCutting) {
    MapGridData g = art(
        ".#\n"
        "#.\n");
    MapGridAStar a = searchFor(g);
    MapGridAStar::SearchParam p;
    Loc goal;
    fillRequest(p, g, Loc(0, 0), Loc(1, 1), &goal);
    std::vector<Locf> path;
    int cost = -1;
    EXPECT_FALSE(a.find(p, path, cost));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(cost, -1);
    // with the corner open the diagonal is taken
    g.setLoc(1, 0, 0x3);
    ASSERT_TRUE(a.find(p, path, cost));
    EXPECT_EQ(cost, 20) << "one corner open: around it";
    path.clear();
    g.setLoc(0, 1, 0x3);
    ASSERT_TRUE(a.find(p, path, cost));
    EXPECT_EQ(cost, 14);
    ASSERT_EQ(path.size(), 2u);
    // without diagonals the same trip is two straight steps
    path.clear();
    p.allowDiagonal = 0;
    ASSERT_TRUE(a.find(p, path, cost));
    EXPECT_EQ(cost, 20);
    EXPECT_EQ(path.size(), 3u);
}

TEST(MapGridAStar, RequestsThatCannotRun) {
    MapGridData g = art("....\n....\n");
    MapGridAStar a = searchFor(g);
    Loc goal;
    struct Case {
        const char* name;
        void (*change)(MapGridAStar::SearchParam&);
        bool ok;
        int cost;
    } cases[] = {
        {"no walk condition", [](MapGridAStar::SearchParam& p) { p.walkCondition = nullptr; }, false, -1},
        {"no goal condition", [](MapGridAStar::SearchParam& p) { p.goalCondition = nullptr; }, false, -1},
        {"start outside bounds", [](MapGridAStar::SearchParam& p) { p.minX = 1; }, false, -1},
        {"goal outside bounds",
         [](MapGridAStar::SearchParam& p) {
             p.end = Loc(3, 1);
             p.maxX = 2;
         },
         false, -1},
        {"goal off the grid",
         [](MapGridAStar::SearchParam& p) {
             p.end = Loc(4, 0);
             p.maxX = 500;
         },
         false, -1},
        {"negative goal", [](MapGridAStar::SearchParam& p) { p.end = Loc(-1, 0); }, false, -1},
        {"same cell", [](MapGridAStar::SearchParam& p) { p.end = p.start; }, true, 0},
        {"bounds beyond the grid are clipped", [](MapGridAStar::SearchParam& p) { p.maxX = p.maxY = 578; }, true, 30},
    };
    for (const Case& c : cases) {
        MapGridAStar::SearchParam p;
        fillRequest(p, g, Loc(0, 0), Loc(3, 0), &goal);
        c.change(p);
        std::vector<Locf> path;
        int cost = -1;
        EXPECT_EQ(a.find(p, path, cost), c.ok) << c.name;
        EXPECT_EQ(cost, c.cost) << c.name;
        if (c.cost <= 0) {
            EXPECT_TRUE(path.empty()) << c.name;
        }
    }
    MapGridAStar none;
    MapGridAStar::SearchParam p;
    fillRequest(p, g, Loc(0, 0), Loc(3, 0), &goal);
    std::vector<Locf> path;
    int cost = -1;
    EXPECT_FALSE(none.find(p, path, cost)) << "a search that was never sized";
    EXPECT_FALSE(none.init({0, 5}));
    EXPECT_FALSE(none.init({5000, 5}));
}

TEST(MapGridAStar, NearestCellOnFailure) {
    MapGridData g = art(
        "...#..\n"
        "...#..\n"
        "...#..\n");
    MapGridAStar a = searchFor(g);
    MapGridAStar::SearchParam p;
    Loc goal;
    fillRequest(p, g, Loc(0, 0), Loc(5, 1), &goal);
    std::vector<Locf> path;
    int cost = -1;
    EXPECT_FALSE(a.find(p, path, cost));
    EXPECT_TRUE(path.empty()) << "no path without the nearest-cell flag";
    p.nearestOnFail = 1;
    EXPECT_FALSE(a.find(p, path, cost));
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), p.startPos);
    EXPECT_EQ(path.back(), Locf(2.5f, 1.5f)) << "the reached cell with the smallest heuristic, at its centre";
    std::string why;
    EXPECT_EQ(checkPath(g, path, p.start, &why), cost) << why;
    EXPECT_EQ(cost, 24);
}

TEST(MapGridAStar, GoalConditionFallbackAndEndZone) {
    MapGridData g = art(
        "......\n"
        "......\n"
        "....ee\n"
        "....ee\n");
    MapGridAStar a = searchFor(g);
    MapGridAStar::SearchParam p;
    Loc goal;
    fillRequest(p, g, Loc(0, 0), Loc(5, 3), &goal);
    // the first zone cell taken ends the search, on that cell's centre
    Loc hit;
    p.goalCondition = [&](const Loc& c) -> const Loc* {
        if (!(g.findLoc(c.x, c.y) & 0x400)) return nullptr;
        hit = c;
        return &hit;
    };
    std::vector<Locf> path;
    int cost = -1;
    ASSERT_TRUE(a.find(p, path, cost));
    EXPECT_TRUE(g.findLoc(hit.x, hit.y) & 0x400);
    EXPECT_EQ(path.back(), Locf(hit.x + 0.5f, hit.y + 0.5f));
    std::string why;
    EXPECT_EQ(checkPath(g, path, p.start, &why), cost) << why;

    // the goal condition may name an earlier cell to end on
    Loc back(1, 1);
    p.goalCondition = [&](const Loc& c) -> const Loc* { return c == Loc(3, 3) ? &back : nullptr; };
    path.clear();
    ASSERT_TRUE(a.find(p, path, cost));
    EXPECT_EQ(cost, 14);
    EXPECT_EQ(path.size(), 2u);

    // nothing ends the search: the fallback picks the end, or the search fails
    p.goalCondition = [](const Loc&) -> const Loc* { return nullptr; };
    Loc pick(2, 0);
    p.fallback = [&]() -> const Loc* { return &pick; };
    path.clear();
    ASSERT_TRUE(a.find(p, path, cost));
    EXPECT_EQ(cost, 20);
    Loc offGrid(40, 40);
    p.fallback = [&]() -> const Loc* { return &offGrid; };
    path.clear();
    EXPECT_FALSE(a.find(p, path, cost)) << "a fallback cell that was never reached is no end";
    EXPECT_TRUE(path.empty());

    // entering the end zone empties the open list: the search goes on only from zone cells
    int entered = 0;
    p.fallback = nullptr;
    p.walkCondition = [&](const Loc& c) {
        uint16_t b = g.findLoc(c.x, c.y);
        return b != 0 && (entered == 0 || (b & 0x400));
    };
    p.goalCondition = [&](const Loc& c) -> const Loc* {
        if ((g.findLoc(c.x, c.y) & 0x400) && entered++ == 0) a.onEnter_LocEnd(c);
        return c == goal ? &goal : nullptr;
    };
    path.clear();
    ASSERT_TRUE(a.find(p, path, cost));
    EXPECT_EQ(path.back(), p.endPos);
    EXPECT_LE(a.getLastExpansions(), 20u);
}

// The walk condition may change while the search runs (as the end zone's does once entered). Each
// cell taken steps by the condition as it then stands, its parent's side too: here the corner at
// 0, 0 opens only with the zone, and the diagonal to it would pass the start, which by then is
// outside the zone.
TEST(MapGridAStar, StepsFollowTheWalkConditionAsItStands) {
    MapGridData g = art(
        "...\n"
        "...\n");
    MapGridAStar a = searchFor(g);
    MapGridAStar::SearchParam p;
    Loc goal;
    fillRequest(p, g, Loc(0, 1), Loc(0, 0), &goal);
    bool entered = false;
    auto inZone = [](const Loc& c) { return c == Loc(1, 1) || c == Loc(1, 0) || c == Loc(0, 0); };
    p.walkCondition = [&](const Loc& c) { return entered ? inZone(c) : !(c == Loc(0, 0)); };
    p.goalCondition = [&](const Loc& c) -> const Loc* {
        if (c == Loc(1, 1) && !entered) {
            entered = true;
            a.onEnter_LocEnd(c);
        }
        return entered && c == goal ? &goal : nullptr;
    };
    std::vector<Locf> path;
    int cost = -1;
    ASSERT_TRUE(a.find(p, path, cost));
    EXPECT_EQ(cost, 30);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[1], Locf(1.5f, 1.5f));
    EXPECT_EQ(path[2], Locf(1.5f, 0.5f));
    EXPECT_EQ(path[3], p.endPos);
}

TEST(MapGridAStar, HeuristicValues) {
    EXPECT_EQ(MapGridAStar::heuristic(0, 0), 0);
    EXPECT_EQ(MapGridAStar::heuristic(5, 0), 50);
    EXPECT_EQ(MapGridAStar::heuristic(1, 1), 20);  // above the true 14: not admissible for short diagonals
    EXPECT_EQ(MapGridAStar::heuristic(4, 4), 50);
    EXPECT_EQ(MapGridAStar::heuristic(16, 20), 10 * (36 + 1 - 8 - 4));
}

// Cells are numbered row by row; the search turns a number back into its column and row for
// every cell it takes, on grids of any width up to the largest side.
TEST(MapGridAStar, PathsOnNarrowAndWideGrids) {
    for (int width : {1, 3, 7, 255, 1000, 4095, 4096}) {
        MapGridData g;
        g.init(width, 3, 1, nullptr);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) g.setLoc(x, y, (y == 1 && x > 0 && x + 1 < width) ? 0x43 : 0x3);
        MapGridAStar a = searchFor(g);
        MapGridAStar::SearchParam p;
        Loc goal;
        // Around the wall in the middle row: along row 0, down at the far end, back along row 2.
        fillRequest(p, g, Loc(int16_t(width > 1 ? 1 : 0), 0), Loc(int16_t(width > 2 ? width - 2 : 0), 2), &goal);
        std::vector<Locf> path;
        int cost = -1;
        ASSERT_TRUE(a.find(p, path, cost)) << width;
        std::string why;
        EXPECT_EQ(checkPath(g, path, p.start, &why), cost) << width << ": " << why;
        EXPECT_EQ(path.back(), p.endPos) << width;
    }
}
