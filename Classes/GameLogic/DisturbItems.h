#pragma once
// The obstacle items of an actor: cell rectangles it puts on or takes off the grid, and site nodes
// and links it closes or opens. The stage's object loader makes them, the actor owns them, the
// scripts and the subclasses change their states, and the actor applies waiting ones once per
// update (VillagerBase::DistribBoardCast).
#include <cstdint>

#include "GameRender/Map/Map45Types.h"

struct DISTURB_GRID_ITEM {
    // 0xFE waiting to be put on the grid, 0xFF on it, 1 waiting to be taken off, 2 taken off;
    // any other value: nothing to do.
    static constexpr uint8_t kWaitPut = 0xFE;
    static constexpr uint8_t kPut = 0xFF;
    static constexpr uint8_t kWaitRemove = 1;
    static constexpr uint8_t kRemoved = 2;
    // Kind 4 is never put on the grid.
    static constexpr int32_t kKindNoGrid = 4;

    uint8_t state = kRemoved;
    // 1, 2 or 3: the grid bit 0x40, 0x100 or 0x200; 4: an item kept off the grid.
    int32_t kind = 0;
    // Corner and extent in cells (the loader converts it from centre form).
    LocRect rect;

    // The grid bit of the kind, 0 for a kind without one.
    uint16_t gridBit() const;
};

struct DISTURB_SITE_ITEM {
    // 0xFE waiting to be closed, 0xFF closed, 1 waiting to be opened, 2 opened.
    static constexpr uint8_t kWaitClose = 0xFE;
    static constexpr uint8_t kClosed = 0xFF;
    static constexpr uint8_t kWaitOpen = 1;
    static constexpr uint8_t kOpened = 2;

    uint8_t state = kOpened;
    // The first site of a link; 0 when the item is a single site.
    int32_t fromNode = 0;
    int32_t toNode = 0;
};
