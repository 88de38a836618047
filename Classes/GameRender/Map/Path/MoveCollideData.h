#pragma once
// The collision record of one moving map object: where the collision grid last tested and
// accepted it, the cells of its box, and what a refused step puts back.
#include <cstdint>

#include "GameRender/Map/Map45Types.h"

struct MoveCollideData {
    LocRf3 locRf3_collide;  // the position tested last
    LocRf3 locRf3;          // the position accepted last
    Loc loc{-1, -1};        // centre cell of the box at the accepted position; (-1, -1) not placed
    Loc locNext{-1, -1};    // the cell a refused step wanted to enter
    int16_t boxSize[2] = {-1, -1};
    FaceAngle face;
    int32_t zOrder = 0;
    uint32_t savedPathP = 0;      // the move's progress at the accepted position, bit for bit
    bool infectObstruct = false;  // the grid keeps the actor's area marked with bit 0x80

    bool isPlaced() const { return loc.x != -1 || loc.y != -1; }
    bool isOneBoxSize() const { return boxSize[0] == 1 && boxSize[1] == 1; }
};
