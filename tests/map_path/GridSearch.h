#pragma once
// Helpers for the grid search tests: a request over a whole grid, and a path checker.
#include <cmath>
#include <string>
#include <vector>

#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridData.h"

struct GridRequest {
    MapGridAStar::SearchParam param;
    Loc goalCell;
};

// Walkable: any of the movable bits and not an obstacle; the goal cell ends the search.
inline void fillRequest(MapGridAStar::SearchParam& p, const MapGridData& g, Loc start, Loc end, Loc* goalStore) {
    p.minX = 0;
    p.minY = 0;
    p.maxX = uint16_t(g.getWidth() - 1);
    p.maxY = uint16_t(g.getHeight() - 1);
    p.start = start;
    p.end = end;
    p.startPos = Locf(start.x + 0.25f, start.y + 0.75f);
    p.endPos = Locf(end.x + 0.6f, end.y + 0.1f);
    p.walkCondition = [&g](const Loc& c) {
        uint16_t b = g.findLoc(c.x, c.y);
        return (b & 0x3) != 0 && (b & 0x40) == 0;
    };
    *goalStore = end;
    p.goalCondition = [goalStore](const Loc& c) -> const Loc* { return c == *goalStore ? goalStore : nullptr; };
}

// Checks that a found path is made of adjacent walkable steps that cut no corner, and returns its
// cost in search units (10 straight, 14 diagonal); -1 and a message when it is not.
inline int checkPath(const MapGridData& g, const std::vector<Locf>& path, Loc start, std::string* why) {
    auto walk = [&](int x, int y) {
        uint16_t b = g.findLoc(x, y);
        return (b & 0x3) != 0 && (b & 0x40) == 0;
    };
    int cost = 0;
    int px = start.x, py = start.y;
    for (size_t i = 1; i < path.size(); ++i) {
        int x = int(std::floor(path[i].x)), y = int(std::floor(path[i].y));
        int dx = x - px, dy = y - py;
        if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0)) {
            *why = "step " + std::to_string(i) + " is not to a neighbour";
            return -1;
        }
        if (!walk(x, y)) {
            *why = "step " + std::to_string(i) + " enters a blocked cell";
            return -1;
        }
        if (dx != 0 && dy != 0) {
            if (!walk(px + dx, py) || !walk(px, py + dy)) {
                *why = "step " + std::to_string(i) + " cuts a corner";
                return -1;
            }
            cost += 14;
        } else {
            cost += 10;
        }
        px = x;
        py = y;
    }
    return cost;
}
