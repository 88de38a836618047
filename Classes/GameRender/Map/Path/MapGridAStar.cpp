#include "GameRender/Map/Path/MapGridAStar.h"

#include <algorithm>
#include <cstdlib>

bool MapGridAStar::init(const InitConfig& config) {
    _width = config.width;
    _height = config.height;
    _nodes.clear();
    _open.clear();
    _generation = 0;
    if (_width == 0 || _height == 0 || _width > kMaxSide || _height > kMaxSide) {
        _width = _height = 0;
        return false;
    }
    _nodes.assign(size_t(_width) * size_t(_height), Node{0, 0});
        return true;
}

void MapGridAStar::onEnter_LocEnd(const Loc& cell) { _open.clear(); }

namespace {
// Steps 0..3 straight (left, right, down, up), 4..7 diagonal (left-down, left-up, right-down, right-up).
constexpr int kStepDx[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int kStepDy[8] = {0, 0, -1, 1, -1, 1, -1, 1};
}  // namespace

int MapGridAStar::parentOf(int index) const {
    const uint32_t dir = _nodes[size_t(index)].mark & 15u;
    if (dir >= kNoParent) return -1;
    return index - (kStepDy[dir] * _width + kStepDx[dir]);
}

void MapGridAStar::buildPath(int endIndex, const SearchParam& param, std::vector<Locf>& path) const {
    // cells from the end back to (not including) the start
    std::vector<int32_t>& chain = _scratch;
    chain.clear();
    const int startIndex = int(param.start.y) * _width + int(param.start.x);
    for (int i = endIndex; i != startIndex && i >= 0; i = parentOf(i)) chain.push_back(i);
    path.push_back(param.startPos);
    const int goalIndex = int(param.end.y) * _width + int(param.end.x);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int i = *it;
        if (i == goalIndex && i == endIndex)
            path.push_back(param.endPos);
        else
            path.emplace_back(float(i % _width) + 0.5f, float(i / _width) + 0.5f);
    }
}

bool MapGridAStar::find(const SearchParam& param, std::vector<Locf>& path, int& cost) {
    _lastExpansions = 0;
    if (!param.walkCondition || !param.goalCondition || _nodes.empty()) return false;
    // bounds, clipped to the grid
    const int minX = param.minX, minY = param.minY;
    const int maxX = std::min<int>(param.maxX, _width - 1);
    const int maxY = std::min<int>(param.maxY, _height - 1);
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
    auto hOf = [&](int x, int y) { return uint32_t(heuristic(std::abs(x - ex), std::abs(y - ey))); };
    const int startIndex = sy * W + sx;
    _nodes[size_t(startIndex)] = Node{0, (gen << 5) | kNoParent};
    _open.push(hOf(sx, sy), uint32_t(startIndex));

    int endIndex = -1;
    int nearestIndex = startIndex;
    uint32_t nearestH = hOf(sx, sy);
    const bool diagonal = param.allowDiagonal != 0;
    uint64_t expansions = 0;
    auto reached = [&](const Loc* c) -> int {
        if (!c || c->x < 0 || c->y < 0 || c->x >= _width || c->y >= _height) return -1;
        const int i = int(c->y) * W + int(c->x);
        return (_nodes[size_t(i)].mark >> 5) == gen ? i : -1;
    };

    while (!_open.empty()) {
        const uint64_t key = _open.pop();
        const int index = int(uint32_t(key));
        Node& node = _nodes[size_t(index)];
        if ((node.mark >> 4) == takenKey) continue;
        node.mark |= kTaken;
        ++expansions;
        const int x = index % W;
        const int y = index / W;
        const Loc cell{int16_t(x), int16_t(y)};
        const uint32_t h = uint32_t(key >> 32) - node.g;
        if (h < nearestH) {
            nearestH = h;
            nearestIndex = index;
        }
        if (const Loc* goal = param.goalCondition(cell)) {
            endIndex = reached(goal);
            break;
        }
        const uint32_t g = node.g;
        auto open = [&](int nx, int ny, uint32_t step, uint32_t dir) {
            const int ni = ny * W + nx;
            Node& n = _nodes[size_t(ni)];
            const uint32_t ng = g + step;
            if ((n.mark >> 4) == takenKey) return;
            if ((n.mark >> 5) != gen || ng < n.g) {
                n.g = ng;
                n.mark = (gen << 5) | dir;
                _open.push(ng + hOf(nx, ny), uint32_t(ni));
            }
        };
        // straight neighbours: left, right, down, up
        bool pass[4] = {false, false, false, false};
        for (int k = 0; k < 4; ++k) {
            const int nx = x + kStepDx[k], ny = y + kStepDy[k];
            if (!inBounds(nx, ny)) continue;
            if (!param.walkCondition(Loc(int16_t(nx), int16_t(ny)))) continue;
            pass[k] = true;
            open(nx, ny, kStepCost, uint32_t(k));
        }
        if (diagonal) {
            for (int a = 0; a < 2; ++a) {      // left / right
                for (int b = 2; b < 4; ++b) {  // down / up
                    if (!pass[a] || !pass[b]) continue;
                    const uint32_t dir = 4u + uint32_t(a) * 2u + uint32_t(b - 2);
                    const int nx = x + kStepDx[dir], ny = y + kStepDy[dir];
                    const int ni = ny * W + nx;
                    if ((_nodes[size_t(ni)].mark >> 4) == takenKey) continue;
                    if (!param.walkCondition(Loc(int16_t(nx), int16_t(ny)))) continue;
                    open(nx, ny, kDiagonalCost, dir);
                }
            }
        }
    }
    _lastExpansions = expansions;

    if (endIndex < 0 && param.fallback) endIndex = reached(param.fallback());
    if (endIndex >= 0) {
        buildPath(endIndex, param, path);
        cost = int(_nodes[size_t(endIndex)].g);
        return true;
    }
    if (param.nearestOnFail) {
        buildPath(nearestIndex, param, path);
        cost = int(_nodes[size_t(nearestIndex)].g);
    }
    return false;
}
