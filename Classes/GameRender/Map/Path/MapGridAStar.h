#pragma once
// A* over the cell grid: straight steps cost 10, diagonal steps 14, heuristic
// 10 * (dx + dy + (m >> 4) - (m >> 1) - (m >> 2)) with m = min(dx, dy), open list ordered by
// cost + heuristic. What is walkable and where the search ends is decided by the request's
// conditions, so one search serves every kind of mover and end zone.
//
// Each cell taken from the open list is first given to the goal condition (a non-null answer ends
// the search on the cell it names), then its neighbours inside the bounds that pass the walk
// condition are opened: four directions, plus the four diagonals when allowed, a diagonal only
// when both cells beside it pass. A cell, once taken from the open list, is not opened again.
//
// The path is the exact start point, the centres (x + 0.5, y + 0.5) of the cells after the start
// cell, and, when the search ends on the goal cell, the exact end point in place of its centre.
#include <cstdint>
#include <functional>
#include <vector>

#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/Path/GridOpenList.h"

class MapGridAStar {
public:
    static constexpr int kStepCost = 10;
    static constexpr int kDiagonalCost = 14;
    static constexpr int kMaxSide = 4096;

    struct InitConfig {
        uint16_t width = 0;
        uint16_t height = 0;
    };

    struct SearchParam {
        uint8_t neighbourReserveHint = 1;  // a sizing hint; the search keeps its own capacity
        uint8_t allowDiagonal = 1;         // diagonal steps, never across a blocked corner
        uint8_t nearestOnFail = 0;         // on failure, the path to the explored cell nearest the goal
        uint8_t tryCloseToLocEnd = 0;      // read by callers' conditions only
        uint8_t dynamicLocEnd = 0;         // read by callers' conditions only
        Loc locEndMin;                     // end area, read by callers' conditions only
        Loc locEndMax;
        uint16_t minX = 0;  // search bounds, inclusive (clipped to the grid)
        uint16_t minY = 0;
        uint16_t maxX = 0;
        uint16_t maxY = 0;
        Loc start;
        Loc end;
        // Required: whether a cell may be entered.
        std::function<bool(const Loc&)> walkCondition;
        // Required: the cell the path ends on when this cell ends the search, else null.
        std::function<const Loc*(const Loc&)> goalCondition;
        // Optional: asked when the open list runs empty without an end; the cell to end on or null.
        std::function<const Loc*()> fallback;
        Locf startPos;
        Locf endPos;
    };

    // One search node per cell. False (and no search possible) for a zero side or one above 4096.
    bool init(const InitConfig& config);
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }

    // Appends the path to path (the caller empties it) and sets cost to the end cell's search cost.
    // False when a required condition is missing, the grid is not sized, or start or goal lie
    // outside the bounds; true with cost 0 and the path untouched when start and goal are one cell.
    // Without an end cell: false, and with nearestOnFail the path and cost of the explored cell with
    // the smallest heuristic.
    bool find(const SearchParam& param, std::vector<Locf>& path, int& cost);
    // The same search with the conditions given as callables of their own types, called as
    // find calls the request's (goal(cell) -> const Loc*, walk(cell) -> bool), so a caller whose
    // conditions are plain lambdas spares a call through std::function for every neighbour. The
    // request's own condition functions are not looked at.
    template <class Walk, class Goal>
    bool findWith(const SearchParam& param, Walk&& walk, Goal&& goal, std::vector<Locf>& path, int& cost);

    // Empties the running search's open list: the search goes on only from the cell being examined.
    void onEnter_LocEnd(const Loc& cell);

    static int heuristic(int dx, int dy) {
        int m = dx < dy ? dx : dy;
        return kStepCost * (dx + dy + (m >> 4) - (m >> 1) - (m >> 2));
    }

    // Cells taken from the open list by the last search.
    uint64_t getLastExpansions() const { return _lastExpansions; }

private:
    // 8 bytes a cell: the cost so far, and generation << 5 | taken << 4 | the step from the
    // parent (0..7; 8: none). A cell belongs to the running search when its generation is current.
    struct Node {
        uint32_t g;
        uint32_t mark;
    };
    static constexpr uint32_t kTaken = 16;
    static constexpr uint32_t kNoParent = 8;
    // index / _width for any cell index, by a multiplication (exact below 2^24 with a side of at
    // most 4096).
    int rowOf(int index) const { return int((uint64_t(uint32_t(index)) * _rowMagic) >> kRowShift); }
    static constexpr int kRowShift = 36;

    void buildPath(int endIndex, const SearchParam& param, std::vector<Locf>& path) const;

    int _width = 0;
    int _height = 0;
    uint64_t _rowMagic = 0;
    std::vector<Node> _nodes;
    GridOpenList _open;
    uint32_t _generation = 0;
    uint64_t _lastExpansions = 0;
};

// Flattened: the conditions and the open list's steps are inlined into the loop.
template <class Walk, class Goal>
[[gnu::flatten]] bool MapGridAStar::findWith(const SearchParam& param, Walk&& walk, Goal&& goal,
                                             std::vector<Locf>& path, int& cost) {
    _lastExpansions = 0;
    if (_nodes.empty()) return false;
    // bounds, clipped to the grid
    const int minX = param.minX, minY = param.minY;
    const int maxX = param.maxX < _width - 1 ? int(param.maxX) : _width - 1;
    const int maxY = param.maxY < _height - 1 ? int(param.maxY) : _height - 1;
    auto inBounds = [&](int x, int y) { return x >= minX && x <= maxX && y >= minY && y <= maxY; };
    const int sx = param.start.x, sy = param.start.y, ex = param.end.x, ey = param.end.y;
    if (!inBounds(sx, sy) || !inBounds(ex, ey)) return false;
    if (sx == ex && sy == ey) {
        cost = 0;
        return true;
    }

    if (++_generation >= (1u << 27)) {
        for (Node& n : _nodes) n.mark = 0;
        _generation = 1;
    }
    const uint32_t gen = _generation;
    const uint32_t takenKey = (gen << 1) | 1u;  // mark >> 4 of a taken cell
    _open.clear();

    const int W = _width;
    Node* const nodes = _nodes.data();
    auto absDiff = [](int a, int b) { return a - b < 0 ? b - a : a - b; };
    auto hOf = [&](int x, int y) { return uint32_t(heuristic(absDiff(x, ex), absDiff(y, ey))); };
    const int startIndex = sy * W + sx;
    nodes[startIndex] = Node{0, (gen << 5) | kNoParent};
    _open.push(hOf(sx, sy), uint32_t(startIndex));

    int endIndex = -1;
    int nearestIndex = startIndex;
    uint32_t nearestH = hOf(sx, sy);
    const bool diagonal = param.allowDiagonal != 0;
    uint64_t expansions = 0;
    auto reached = [&](const Loc* c) -> int {
        if (!c || c->x < 0 || c->y < 0 || c->x >= _width || c->y >= _height) return -1;
        const int i = int(c->y) * W + int(c->x);
        return (nodes[i].mark >> 5) == gen ? i : -1;
    };

    while (!_open.empty()) {
        const uint64_t key = _open.pop();
        const int index = int(uint32_t(key));
        Node& node = nodes[index];
        if ((node.mark >> 4) == takenKey) continue;
        node.mark |= kTaken;
        ++expansions;
        const int y = rowOf(index);
        const int x = index - y * W;
        const Loc cell{int16_t(x), int16_t(y)};
        const uint32_t h = uint32_t(key >> 32) - node.g;
        if (h < nearestH) {
            nearestH = h;
            nearestIndex = index;
        }
        if (const Loc* reachedGoal = goal(cell)) {
            endIndex = reached(reachedGoal);
            break;
        }
        const uint32_t g = node.g;
        // Opens a cell not yet taken.
        auto open = [&](int nx, int ny, int ni, uint32_t step, uint32_t dir) __attribute__((always_inline)) {
            Node& n = nodes[ni];
            const uint32_t ng = g + step;
            if ((n.mark >> 5) != gen || ng < n.g) {
                n.g = ng;
                n.mark = (gen << 5) | dir;
                _open.push(ng + hOf(nx, ny), uint32_t(ni));
            }
        };
        auto taken = [&](int ni) __attribute__((always_inline)) { return (nodes[ni].mark >> 4) == takenKey; };
        // Straight neighbours (left, right, down, up), then diagonals. A side is 1 when it may be
        // entered, 0 when not (or outside the bounds), -1 for the parent when the step from it was
        // straight: the parent is taken and not opened again, so whether it may be entered is
        // asked only when a diagonal beside it needs to know.
        const uint32_t step = node.mark & 15u;
        const int parentSide = step < 4 ? int(step ^ 1u) : -1;
        const int16_t cx = int16_t(x), cy = int16_t(y);
        auto at = [&](int dx, int dy) __attribute__((always_inline)) {
            return Loc(int16_t(cx + dx), int16_t(cy + dy));
        };
        int passL = parentSide == 0 ? -1 : int(x > minX && walk(at(-1, 0)));
        int passR = parentSide == 1 ? -1 : int(x < maxX && walk(at(1, 0)));
        int passD = parentSide == 2 ? -1 : int(y > minY && walk(at(0, -1)));
        int passU = parentSide == 3 ? -1 : int(y < maxY && walk(at(0, 1)));
        if (passL > 0 && !taken(index - 1)) open(x - 1, y, index - 1, kStepCost, 0u);
        if (passR > 0 && !taken(index + 1)) open(x + 1, y, index + 1, kStepCost, 1u);
        if (passD > 0 && !taken(index - W)) open(x, y - 1, index - W, kStepCost, 2u);
        if (passU > 0 && !taken(index + W)) open(x, y + 1, index + W, kStepCost, 3u);
        if (diagonal) {
            auto passes = [&](int& pass, int dx, int dy) __attribute__((always_inline)) {
                if (pass < 0) pass = int(walk(at(dx, dy)));
                return pass != 0;
            };
            // left-down, left-up, right-down, right-up: a diagonal only between two sides that may
            // be entered
            auto tryDiagonal = [&](int& passX, int& passY, int dx, int dy, uint32_t dir)
                __attribute__((always_inline)) {
                if (!passX || !passY) return;
                const int ni = index + dy * W + dx;
                if (taken(ni) || !passes(passX, dx, 0) || !passes(passY, 0, dy)) return;
                if (!walk(at(dx, dy))) return;
                open(x + dx, y + dy, ni, kDiagonalCost, dir);
            };
            tryDiagonal(passL, passD, -1, -1, 4u);
            tryDiagonal(passL, passU, -1, 1, 5u);
            tryDiagonal(passR, passD, 1, -1, 6u);
            tryDiagonal(passR, passU, 1, 1, 7u);
        }
    }
    _lastExpansions = expansions;

    if (endIndex < 0 && param.fallback) endIndex = reached(param.fallback());
    if (endIndex >= 0) {
        buildPath(endIndex, param, path);
        cost = int(nodes[endIndex].g);
        return true;
    }
    if (param.nearestOnFail) {
        buildPath(nearestIndex, param, path);
        cost = int(nodes[nearestIndex].g);
    }
    return false;
}
