// Our grid search against Dijkstra from the Boost Graph Library on random grids: the same cells
// must be reachable, every path must be valid, and no path may be cheaper than the optimum. The
// heuristic over-estimates short diagonals, so a path may cost more than the optimum; how often
// and by how much is recorded, not asserted.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "GridSearch.h"

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, int>>;

// A cell is open when at least one of the two low bits is set and 0x40 is clear, so 0x3 is open
// and 0x43 is blocked. Neighbours beyond the border are asked for as well, so this relies on
// findLoc() giving a blocked value there.
bool walkable(const MapGridData& g, int x, int y) {
    uint16_t b = g.findLoc(x, y);
    return (b & 0x3) != 0 && (b & 0x40) == 0;
}

// Cell (x, y) becomes vertex y * W + x. Blocked cells keep outgoing edges but never get incoming
// ones, so they cannot be reached from an open start.
Graph buildGraph(const MapGridData& g) {
    const int W = g.getWidth(), H = g.getHeight();
    Graph graph(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    int nx = x + dx, ny = y + dy;
                    if (!walkable(g, nx, ny)) continue;
                    // A diagonal step needs both cells beside it open, so paths cannot cut
                    // corners.
                    if (dx != 0 && dy != 0 && (!walkable(g, x + dx, y) || !walkable(g, x, y + dy))) continue;
                    // Costs are whole numbers, 10 straight and 14 diagonal, close to 1 and the
                    // square root of 2 times ten.
                    boost::add_edge(size_t(y * W + x), size_t(ny * W + nx), (dx && dy) ? 14 : 10, graph);
                }
        }
    return graph;
}

}  // namespace

TEST(MapGridAStarCrossCheck, FiveHundredRandomGridsAgainstDijkstra) {
    constexpr int N = 64;
    // The fixed seed repeats the same grids on every run with the same standard library, so a
    // failing round number can be reproduced.
    std::mt19937 rng(20261227);
    int searches = 0, reachable = 0, exact = 0;
    double excessSum = 0.0, excessMax = 0.0;
    int histogram[5] = {0, 0, 0, 0, 0};  // excess: 0, (0,1%], (1,3%], (3,10%], above 10%
    for (int round = 0; round < 500; ++round) {
        MapGridData g;
        ASSERT_TRUE(g.init(N, N, 1, nullptr));
        // The share of blocked cells cycles from 0.10 to 0.37 in steps of 0.03 over ten rounds.
        const double density = 0.1 + 0.3 * double(round % 10) / 10.0;
        std::bernoulli_distribution blocked(density);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) g.setLoc(x, y, blocked(rng) ? 0x43 : 0x3);
        std::uniform_int_distribution<int> cell(0, N - 1);
        Loc start(int16_t(cell(rng)), int16_t(cell(rng)));
        Loc end(int16_t(cell(rng)), int16_t(cell(rng)));
        // Both ends are opened after the random fill; otherwise a blocked end could decide the
        // result before any search.
        g.setLoc(start.x, start.y, 0x3);
        g.setLoc(end.x, end.y, 0x3);

        Graph graph = buildGraph(g);
        std::vector<int> dist(boost::num_vertices(graph));
        boost::dijkstra_shortest_paths(graph, size_t(start.y * N + start.x), boost::distance_map(dist.data()));
        const int optimum = dist[size_t(end.y * N + end.x)];
        // Boost leaves the largest int as the distance of vertices it never reached.
        const bool canReach = optimum != std::numeric_limits<int>::max();

        MapGridAStar a;
        ASSERT_TRUE(a.init({N, N}));
        MapGridAStar::SearchParam p;
        Loc goal;
        fillRequest(p, g, start, end, &goal);
        std::vector<Locf> path;
        int cost = -1;
        const bool found = a.find(p, path, cost);
        ++searches;
        ASSERT_EQ(found, canReach) << "round " << round;
        if (!found) continue;
        ++reachable;
        // With equal ends only the zero cost is checked. These rounds count as reachable but not
        // as optimal, so the histogram can add up to less than the reachable count.
        if (start == end) {
            EXPECT_EQ(cost, 0);
            continue;
        }
        std::string why;
        // The cost is recomputed from the path itself, so the comparison with the optimum below
        // rests on a confirmed number.
        ASSERT_EQ(checkPath(g, path, start, &why), cost) << "round " << round << ": " << why;
        ASSERT_GE(cost, optimum) << "round " << round;
        const double excess = optimum > 0 ? double(cost - optimum) / double(optimum) : 0.0;
        excessSum += excess;
        excessMax = std::max(excessMax, excess);
        if (cost == optimum) ++exact;
        // A cost of 104 against an optimum of 100 is an excess of 0.04 and lands in slot 3.
        histogram[cost == optimum ? 0 : excess <= 0.01 ? 1 : excess <= 0.03 ? 2 : excess <= 0.10 ? 3 : 4]++;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "searches %d, reachable %d, optimal %d; excess mean %.3f%% max %.2f%%; "
                  "histogram 0:%d <=1%%:%d <=3%%:%d <=10%%:%d >10%%:%d",
                  searches, reachable, exact, reachable ? 100.0 * excessSum / reachable : 0.0, 100.0 * excessMax,
                  histogram[0], histogram[1], histogram[2], histogram[3], histogram[4]);
    std::printf("[cost excess] %s\n", line);
    RecordProperty("cost_excess", line);
    // Guards against an empty success, where hardly any round had a path to compare.
    EXPECT_GT(reachable, 100);
}
