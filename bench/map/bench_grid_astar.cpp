// Grid A* on noise and maze grids, ours beside the Boost Graph Library's astar_search on the same
// grid, the same step costs (10 / 14, no corner cutting) and the same heuristic. The Boost graph is
// built once per grid outside the timed loop. "expansions" counts cells taken from the open list.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>

#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridData.h"

namespace {

constexpr uint16_t kWalk = 0x3;
constexpr uint16_t kWall = 0x43;

bool walkable(const MapGridData& g, int x, int y) {
    uint16_t b = g.findLoc(x, y);
    return (b & 0x3) != 0 && (b & 0x40) == 0;
}

// 30 % random obstacles; the corners kept open.
MapGridData makeNoise(int n) {
    MapGridData g;
    g.init(n, n, 1, nullptr);
    std::mt19937 rng(7);
    std::bernoulli_distribution wall(0.3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) g.setLoc(x, y, wall(rng) ? kWall : kWalk);
    g.setLoc(0, 0, kWalk);
    g.setLoc(n - 1, n - 1, kWalk);
    return g;
}

// A perfect maze of corridors one cell wide (depth-first carving on the even cells).
MapGridData makeMaze(int n) {
    MapGridData g;
    g.init(n, n, 1, nullptr);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) g.setLoc(x, y, kWall);
    std::mt19937 rng(11);
    const int m = (n + 1) / 2;
    std::vector<char> seen(size_t(m) * size_t(m), 0);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = 1;
    g.setLoc(0, 0, kWalk);
    const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        int order[4] = {0, 1, 2, 3};
        std::shuffle(order, order + 4, rng);
        bool moved = false;
        for (int k : order) {
            int nx = cx + dirs[k][0], ny = cy + dirs[k][1];
            if (nx < 0 || ny < 0 || nx >= m || ny >= m || seen[size_t(ny) * m + nx]) continue;
            seen[size_t(ny) * m + nx] = 1;
            g.setLoc(2 * cx + dirs[k][0], 2 * cy + dirs[k][1], kWalk);
            g.setLoc(2 * nx, 2 * ny, kWalk);
            stack.push_back({nx, ny});
            moved = true;
            break;
        }
        if (!moved) stack.pop_back();
    }
    // the far corner joins the maze
    int e = n - 1;
    g.setLoc(e, e, kWalk);
    if (!walkable(g, e - 1, e)) g.setLoc(e - 1, e, kWalk);
    return g;
}

MapGridData makeOpen(int n) {
    MapGridData g;
    g.init(n, n, 1, nullptr);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) g.setLoc(x, y, kWalk);
    return g;
}

const MapGridData& grid(int kind, int n) {
    static std::vector<std::pair<std::pair<int, int>, MapGridData*>> cache;
    for (auto& [key, g] : cache)
        if (key == std::pair{kind, n}) return *g;
    MapGridData* g = new MapGridData(kind == 0 ? makeNoise(n) : kind == 1 ? makeMaze(n) : makeOpen(n));
    cache.push_back({{kind, n}, g});
    return *g;
}

// ---- ours ----

// A search over the whole n x n grid from the corner at 0, 0 to the far one.
void cornerToCorner(MapGridAStar::SearchParam& p, int n) {
    p.maxX = p.maxY = uint16_t(n - 1);
    p.start = Loc(0, 0);
    p.end = Loc(int16_t(n - 1), int16_t(n - 1));
    p.startPos = Locf(0.5f, 0.5f);
    p.endPos = Locf(n - 0.5f, n - 0.5f);
}

void runOurs(benchmark::State& state, int kind, bool full) {
    const int n = int(state.range(0));
    const MapGridData& g = grid(kind, n);
    MapGridAStar a;
    a.init({uint16_t(n), uint16_t(n)});
    MapGridAStar::SearchParam p;
    cornerToCorner(p, n);
    p.walkCondition = [&g](const Loc& c) {
        uint16_t b = g.findLoc(c.x, c.y);
        return (b & 0x3) != 0 && (b & 0x40) == 0;
    };
    const Loc goal = p.end;
    if (full) p.goalCondition = [](const Loc&) -> const Loc* { return nullptr; };
    else p.goalCondition = [&goal](const Loc& c) -> const Loc* { return c == goal ? &goal : nullptr; };
    std::vector<Locf> path;
    uint64_t expansions = 0;
    int cost = 0;
    for (auto _ : state) {
        path.clear();
        bool ok = a.find(p, path, cost);
        benchmark::DoNotOptimize(ok);
        expansions += a.getLastExpansions();
    }
    state.counters["expansions"] = benchmark::Counter(double(expansions), benchmark::Counter::kIsRate);
    state.counters["per_search"] = double(a.getLastExpansions());
    state.counters["cost"] = cost;
}

// ---- Boost ----

using Csr = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, int>;

struct BoostGrid {
    Csr graph;
    int n = 0;
};

const BoostGrid& boostGrid(int kind, int n) {
    static std::vector<std::pair<std::pair<int, int>, BoostGrid*>> cache;
    for (auto& [key, b] : cache)
        if (key == std::pair{kind, n}) return *b;
    const MapGridData& g = grid(kind, n);
    std::vector<std::pair<size_t, size_t>> edges;
    std::vector<int> weights;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (!walkable(g, x, y)) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || !walkable(g, x + dx, y + dy)) continue;
                    if (dx && dy && (!walkable(g, x + dx, y) || !walkable(g, x, y + dy))) continue;
                    edges.push_back({size_t(y * n + x), size_t((y + dy) * n + x + dx)});
                    weights.push_back(dx && dy ? 14 : 10);
                }
        }
    auto* b = new BoostGrid{Csr(boost::edges_are_sorted, edges.begin(), edges.end(), weights.begin(), size_t(n) * n),
                            n};
    cache.push_back({{kind, n}, b});
    return *b;
}

struct Heuristic : boost::astar_heuristic<Csr, int> {
    int n, gx, gy;
    Heuristic(int pn, int x, int y) : n(pn), gx(x), gy(y) {}
    int operator()(size_t v) const {
        return MapGridAStar::heuristic(std::abs(int(v % n) - gx), std::abs(int(v / n) - gy));
    }
};

struct Found {};
struct Visitor : boost::default_astar_visitor {
    size_t goal;
    uint64_t* examined;
    Visitor(size_t g, uint64_t* e) : goal(g), examined(e) {}
    void examine_vertex(size_t v, const Csr&) {
        ++*examined;
        if (v == goal) throw Found();
    }
};

// Boost's search from vertex 0 toward the far corner, stopped at `goal` (none: every vertex).
struct BoostSearch {
    std::vector<size_t> pred;
    std::vector<int> dist, rank;
    std::vector<boost::default_color_type> color;
    uint64_t examined = 0;
    explicit BoostSearch(size_t V) : pred(V), dist(V), rank(V), color(V) {}
    void run(const BoostGrid& b, size_t goal) {
        try {
            boost::astar_search(b.graph, size_t(0), Heuristic(b.n, b.n - 1, b.n - 1),
                                boost::weight_map(boost::get(boost::edge_bundle, b.graph))
                                    .predecessor_map(pred.data())
                                    .distance_map(dist.data())
                                    .rank_map(rank.data())
                                    .color_map(color.data())
                                    .visitor(Visitor(goal, &examined)));
        } catch (const Found&) {
        }
        benchmark::DoNotOptimize(dist.data());
    }
};

void runBoost(benchmark::State& state, int kind, bool full) {
    const int n = int(state.range(0));
    const BoostGrid& b = boostGrid(kind, n);
    const size_t V = size_t(n) * n;
    BoostSearch search(V);
    const size_t goal = full ? size_t(-1) : V - 1;
    for (auto _ : state) search.run(b, goal);
    const uint64_t examined = search.examined;
    const std::vector<int>& dist = search.dist;
    state.counters["expansions"] = benchmark::Counter(double(examined), benchmark::Counter::kIsRate);
    state.counters["per_search"] = double(examined) / double(state.iterations());
    state.counters["cost"] = full ? 0 : dist[V - 1];
}

void BM_Ours_Noise(benchmark::State& s) { runOurs(s, 0, false); }
void BM_Boost_Noise(benchmark::State& s) { runBoost(s, 0, false); }
void BM_Ours_Maze(benchmark::State& s) { runOurs(s, 1, false); }
void BM_Boost_Maze(benchmark::State& s) { runBoost(s, 1, false); }
void BM_Ours_FullExpansion(benchmark::State& s) { runOurs(s, 2, true); }
void BM_Boost_FullExpansion(benchmark::State& s) { runBoost(s, 2, true); }

// ---- side by side ----

// The cost of a path by the search's rules (10 straight, 14 diagonal, adjacent walkable cells, no
// cut corner), or -1 when it breaks one.
int pathCost(const MapGridData& g, const std::vector<Locf>& path, Loc start) {
    int cost = 0, px = start.x, py = start.y;
    for (size_t i = 1; i < path.size(); ++i) {
        int x = int(std::floor(path[i].x)), y = int(std::floor(path[i].y));
        int dx = x - px, dy = y - py;
        if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0) || !walkable(g, x, y)) return -1;
        if (dx && dy && (!walkable(g, px + dx, py) || !walkable(g, px, py + dy))) return -1;
        cost += dx && dy ? 14 : 10;
        px = x;
        py = y;
    }
    return cost;
}

// Boost's predecessor chain from the goal back to the start as a path of cell centres from the
// start, as ours gives it; false when the chain breaks.
bool boostPath(const std::vector<size_t>& pred, size_t start, size_t goal, int n, std::vector<Locf>& path) {
    path.clear();
    for (size_t v = goal;; v = pred[v]) {
        path.emplace_back(float(v % size_t(n)) + 0.5f, float(v / size_t(n)) + 0.5f);
        if (v == start) break;
        if (pred[v] == v || path.size() > size_t(n) * size_t(n)) return false;
    }
    std::reverse(path.begin(), path.end());
    return true;
}

// Ours over Boost's astar_search on the same grid and request, alternating in the same run; each
// side's timed part ends with its path built (ours by the search, Boost's from its predecessor
// map), and each keeps its working memory from one call to the next. Both paths are checked
// against the step rules and their lengths in cells printed; "cost" is ours, "bgl_cost" Boost's (the heuristic may
// overestimate, so ours may be longer: "extra_cost_pct" says by how much).
void BM_GridAStarVsBgl(benchmark::State& state, int kind, int n) {
    const bool full = kind == 2;
    const MapGridData& g = grid(kind, n);
    const BoostGrid& b = boostGrid(kind, n);

    MapGridAStar a;
    a.init({uint16_t(n), uint16_t(n)});
    MapGridAStar::SearchParam p;
    cornerToCorner(p, n);
    // As the move component asks: its conditions as lambdas, handed to the search directly.
    auto walk = [&g](const Loc& c) {
        uint16_t bits = g.findLoc(c.x, c.y);
        return (bits & 0x3) != 0 && (bits & 0x40) == 0;
    };
    const Loc goal = p.end;
    auto atGoal = [&goal, full](const Loc& c) -> const Loc* { return !full && c == goal ? &goal : nullptr; };
    p.walkCondition = walk;
    p.goalCondition = atGoal;

    const size_t V = size_t(n) * n;
    BoostSearch search(V);
    const size_t goalVertex = full ? size_t(-1) : V - 1;

    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, peer{};
    std::vector<Locf> path, bglPath;
    int cost = 0;
    bool bglOk = true;
    for (auto _ : state) {
        path.clear();
        auto t0 = Clock::now();
        bool ok = a.findWith(p, walk, atGoal, path, cost);
        benchmark::DoNotOptimize(ok);
        auto t1 = Clock::now();
        search.run(b, goalVertex);
        if (!full) bglOk = boostPath(search.pred, 0, goalVertex, n, bglPath);
        benchmark::DoNotOptimize(bglPath.data());
        auto t2 = Clock::now();
        ours += t1 - t0;
        peer += t2 - t1;
        if (!full && !ok) {
            state.SkipWithError("no path found");
            break;
        }
    }
    state.counters["ratio"] = double(ours.count()) / double(peer.count());
    state.counters["target"] = 0.6;
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / double(state.iterations());
    state.counters["bgl_ms"] = std::chrono::duration<double, std::milli>(peer).count() / double(state.iterations());
    if (!full) {
        const int walked = pathCost(g, path, p.start);
        const int bglCost = search.dist[V - 1];
        const int bglWalked = bglOk ? pathCost(g, bglPath, p.start) : -1;
        if (walked != cost) state.SkipWithError(("our path costs " + std::to_string(walked)).c_str());
        if (bglWalked != bglCost) state.SkipWithError("Boost's path does not cost its distance");
        state.counters["path_cells"] = double(path.size());
        state.counters["bgl_path_cells"] = double(bglPath.size());
        state.counters["cost"] = cost;
        state.counters["bgl_cost"] = bglCost;
        state.counters["extra_cost_pct"] = 100.0 * double(cost - bglCost) / double(bglCost);
    }
    state.counters["expansions"] = double(a.getLastExpansions());
}

}  // namespace

BENCHMARK(BM_Ours_Noise)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boost_Noise)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Maze)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boost_Maze)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_FullExpansion)->Arg(480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boost_FullExpansion)->Arg(480)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridAStarVsBgl, noise256, 0, 256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridAStarVsBgl, noise512, 0, 512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridAStarVsBgl, noise1024, 0, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridAStarVsBgl, maze256, 1, 256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridAStarVsBgl, maze512, 1, 512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridAStarVsBgl, maze1024, 1, 1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridAStarVsBgl, open480_full, 2, 480)->Unit(benchmark::kMillisecond);
