/*
 * Prepares the node grid for the cell search, turns a finished search back into points, and offers
 * the search with the request's stored conditions. A search leaves in each cell it opens the step
 * that led there, so buildPath can walk from the end cell to the start. init must succeed before a
 * search can run, and it discards the marks of earlier ones.
 */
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
    // Rounding up keeps exact multiples right: with width 100, index 200 gives row 2, where a
    // magic rounded down would give 1.
    _rowMagic = ((uint64_t(1) << kRowShift) + uint64_t(_width) - 1) / uint64_t(_width);  // rounded up
    return true;
}

void MapGridAStar::onEnter_LocEnd(const Loc& cell) { _open.clear(); }

namespace {
// Steps 0..3 straight (left, right, down, up), 4..7 diagonal (left-down, left-up, right-down, right-up).
constexpr int kStepDx[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int kStepDy[8] = {0, 0, -1, 1, -1, 1, -1, 1};
}  // namespace

void MapGridAStar::buildPath(int endIndex, const SearchParam& param, std::vector<Locf>& path) const {
    // The cells from the end back to (not including) the start: counted first, then written from
    // the back.
    const int startIndex = int(param.start.y) * _width + int(param.start.x);
    int back[8];
    for (int d = 0; d < 8; ++d) back[d] = kStepDy[d] * _width + kStepDx[d];
    const Node* const nodes = _nodes.data();
    auto parent = [&](int i) {
        // The mask drops the taken flag and the generation; 8, the start's mark, ends the walk.
        const uint32_t dir = nodes[i].mark & 15u;
        return dir < kNoParent ? i - back[dir] : -1;
    };
    size_t cells = 0;
    for (int i = endIndex; i != startIndex && i >= 0; i = parent(i)) ++cells;
    path.push_back(param.startPos);
    size_t at = path.size() + cells;
    // Points already in the path stay in front, since only the new tail is filled, last cell
    // first.
    path.resize(at);
    const int goalIndex = int(param.end.y) * _width + int(param.end.x);
    for (int i = endIndex; i != startIndex && i >= 0; i = parent(i)) {
        const int y = rowOf(i);
        path[--at] = i == goalIndex && i == endIndex ? param.endPos
                                                     : Locf(float(i - y * _width) + 0.5f, float(y) + 0.5f);
    }
}

bool MapGridAStar::find(const SearchParam& param, std::vector<Locf>& path, int& cost) {
    if (!param.walkCondition || !param.goalCondition) {
        _lastExpansions = 0;
        return false;
    }
    return findWith(param, param.walkCondition, param.goalCondition, path, cost);
}
