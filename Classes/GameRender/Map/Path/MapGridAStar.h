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
        uint16_t minX = 0;                 // search bounds, inclusive (clipped to the grid)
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
    int parentOf(int index) const;

    void buildPath(int endIndex, const SearchParam& param, std::vector<Locf>& path) const;

    int _width = 0;
    int _height = 0;
    std::vector<Node> _nodes;
    GridOpenList _open;
    mutable std::vector<int32_t> _scratch;
    uint32_t _generation = 0;
    uint64_t _lastExpansions = 0;
};
