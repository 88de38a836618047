// Site A* on graphs of 1,000 and 10,000 sites, ours beside the Boost Graph Library's astar_search
// on the same graph: the same link costs (10 a straight, 14 a diagonal cell step), the same
// heuristic and the same start and end pairs. Every site has its own block, so no search is
// answered by the same-block shortcut. Graphs are built outside the timed loops. The ratio of the
// two is measured alternating in one benchmark.
//
// Sites sit on a jittered lattice ten cells apart; each links to its right and lower neighbour
// and, one time in three, to its lower-right one; one link in eight is left out.
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include "GameRender/Map/Path/MapSiteLinkAStar.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"

namespace {

struct Town {
    MapSiteLinkMgr mgr;
    std::vector<std::pair<int, int>> cells;
    std::vector<std::pair<int, int>> links;
    std::vector<std::pair<int, int>> queries;  // reachable start and end pairs
};

Town* makeTown(int n) {
    auto* t = new Town;
    int side = 1;
    while (side * side < n) ++side;
    std::mt19937 rng{uint32_t(n)};
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::uniform_int_distribution<int> pick(0, 23);
    for (int i = 0; i < n; ++i) {
        MapSiteNode* s = t->mgr.create_node(i);
        int cx = (i % side) * 10 + jitter(rng), cy = (i / side) * 10 + jitter(rng);
        s->locRf3 = LocRf3(float(cx) + 0.5f, float(cy) + 0.5f, 0.f);
        s->blockId = i;
        s->type = 5;
        t->cells.emplace_back(cx, cy);
    }
    auto link = [&](int a, int b) {
        if (b >= n || pick(rng) < 3) return;
        t->mgr.attach_nodes_link(a, b);
        t->links.emplace_back(a, b);
    };
    for (int i = 0; i < n; ++i) {
        if ((i % side) + 1 < side) link(i, i + 1);
        link(i, i + side);
        if ((i % side) + 1 < side && pick(rng) < 8) link(i, i + side + 1);
    }
    t->mgr.calcBlocks();
    // Query pairs whose end the search can reach.
    MapSiteLinkAStar probe;
    probe.init({&t->mgr});
    std::uniform_int_distribution<int> any(0, n - 1);
    while (t->queries.size() < 64) {
        int a = any(rng), b = any(rng);
        if (a == b) continue;
        MapSiteLinkAStar::SearchParam p;
        p.mode = 1;
        p.startId = a;
        p.endId = b;
        std::vector<int32_t> path;
        int cost = 0;
        if (probe.find(p, path, cost)) t->queries.emplace_back(a, b);
    }
    return t;
}

Town& town(int n) {
    static Town* small = makeTown(1000);
    static Town* large = makeTown(10000);
    return n == 1000 ? *small : *large;
}

// Our search from a to b, as the game asks it (any site may be reached).
bool searchOurs(MapSiteLinkAStar& astar, int a, int b, std::vector<int32_t>& path, int& cost) {
    MapSiteLinkAStar::SearchParam& p = astar.get_search_param();
    p.clear();
    p.mode = 1;
    p.startId = a;
    p.endId = b;
    p.reachCondition = [](const MapSiteNode*) { return true; };
    return astar.find(p, path, cost);
}

void BM_SiteAStar_Ours(benchmark::State& state) {
    Town& t = town(int(state.range(0)));
    MapSiteLinkAStar astar;
    astar.init({&t.mgr});
    std::vector<int32_t> path;
    int cost = 0;
    size_t q = 0;
    uint64_t expansions = 0;
    for (auto _ : state) {
        auto [a, b] = t.queries[q++ % t.queries.size()];
        bool ok = searchOurs(astar, a, b, path, cost);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(cost);
        expansions += astar.getLastExpansions();
    }
    state.counters["expansions"] = benchmark::Counter(double(expansions) / double(state.iterations()));
}

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, int>>;

struct FoundGoal {};

struct GoalVisitor : boost::default_astar_visitor {
    int goal;
    explicit GoalVisitor(int g) : goal(g) {}
    template <class G>
    void examine_vertex(int u, const G&) {
        if (u == goal) throw FoundGoal{};
    }
};

struct CellHeuristic : boost::astar_heuristic<BoostGraph, int> {
    const std::vector<std::pair<int, int>>* cells;
    int goal;
    CellHeuristic(const std::vector<std::pair<int, int>>* c, int g) : cells(c), goal(g) {}
    int operator()(int u) const {
        return MapSiteLinkAStar::heuristic((*cells)[size_t(u)].first - (*cells)[size_t(goal)].first,
                                           (*cells)[size_t(u)].second - (*cells)[size_t(goal)].second);
    }
};

// The town's graph for Boost, and its search from a to b with the predecessor and distance maps
// kept from one search to the next.
struct BoostTown {
    const Town& t;
    BoostGraph g;
    std::vector<size_t> pred;
    std::vector<int> dist;
    explicit BoostTown(const Town& town) : t(town), g(town.cells.size()), pred(g.m_vertices.size()), dist(pred.size()) {
        for (auto [a, b] : t.links) {
            int dx = t.cells[size_t(a)].first - t.cells[size_t(b)].first;
            int dy = t.cells[size_t(a)].second - t.cells[size_t(b)].second;
            boost::add_edge(size_t(a), size_t(b), MapSiteLinkAStar::linkCost(dx, dy), g);
        }
    }
    int search(int a, int b) {
        try {
            boost::astar_search(g, size_t(a), CellHeuristic(&t.cells, b),
                                boost::predecessor_map(pred.data()).distance_map(dist.data()).visitor(GoalVisitor(b)));
        } catch (const FoundGoal&) {
        }
        return dist[size_t(b)];
    }
};

void BM_SiteAStar_Boost(benchmark::State& state) {
    BoostTown bt(town(int(state.range(0))));
    size_t q = 0;
    for (auto _ : state) {
        auto [a, b] = bt.t.queries[q++ % bt.t.queries.size()];
        benchmark::DoNotOptimize(bt.search(a, b));
    }
}

// Ours over Boost on the same queries, alternating in the same run. The heuristic may
// overestimate, and Boost opens a site again where ours does not, so a path of ours may cost a
// little more: "extra_cost_pct" says by how much over all queries, "differing_share" how often.
void BM_SiteAStarVsBoost(benchmark::State& state) {
    Town& t = town(int(state.range(0)));
    MapSiteLinkAStar astar;
    astar.init({&t.mgr});
    BoostTown bt(t);
    std::vector<int32_t> path;
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, peer{};
    size_t q = 0;
    int64_t ourCost = 0, boostCostSum = 0, differing = 0;
    for (auto _ : state) {
        auto [a, b] = t.queries[q++ % t.queries.size()];
        auto t0 = Clock::now();
        path.clear();
        int cost = 0;
        const bool ok = searchOurs(astar, a, b, path, cost);
        benchmark::DoNotOptimize(ok);
        auto t1 = Clock::now();
        const int boostCost = bt.search(a, b);
        auto t2 = Clock::now();
        ours += t1 - t0;
        peer += t2 - t1;
        if (!ok) {
            state.SkipWithError(("no path from " + std::to_string(a) + " to " + std::to_string(b)).c_str());
            break;
        }
        ourCost += cost;
        boostCostSum += boostCost;
        differing += cost != boostCost;
    }
    state.counters["ratio"] = double(ours.count()) / double(peer.count());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / double(state.iterations());
    state.counters["boost_us"] = std::chrono::duration<double, std::micro>(peer).count() / double(state.iterations());
    state.counters["extra_cost_pct"] = boostCostSum ? 100.0 * double(ourCost - boostCostSum) / double(boostCostSum) : 0;
    state.counters["differing_share"] = double(differing) / double(state.iterations());
}

BENCHMARK(BM_SiteAStar_Ours)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SiteAStar_Boost)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SiteAStarVsBoost)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
