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
    _rowMagic = ((uint64_t(1) << kRowShift) + uint64_t(_width) - 1) / uint64_t(_width);  // rounded up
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
    path.reserve(path.size() + chain.size());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int i = *it;
        if (i == goalIndex && i == endIndex) {
            path.push_back(param.endPos);
        } else {
            const int y = rowOf(i);
            path.emplace_back(float(i - y * _width) + 0.5f, float(y) + 0.5f);
        }
    }
}

bool MapGridAStar::find(const SearchParam& param, std::vector<Locf>& path, int& cost) {
    if (!param.walkCondition || !param.goalCondition) {
        _lastExpansions = 0;
        return false;
    }
    return findWith(param, param.walkCondition, param.goalCondition, path, cost);
}
