#pragma once
// An integer map cell, counted from the grid corner (0..W-1, 0..H-1). The common layer reads and
// writes cells (JSON fields, bracket texts); the map's other coordinate families build on it in
// GameRender/Map/Map45Types.h.
#include <cstdint>

struct Loc {
    int16_t x = 0;
    int16_t y = 0;
    constexpr Loc() = default;
    constexpr Loc(int16_t px, int16_t py) : x(px), y(py) {}
    constexpr bool operator==(const Loc& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Loc& o) const { return !(*this == o); }
};
