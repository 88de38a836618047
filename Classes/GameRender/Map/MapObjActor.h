#pragma once
// What the movement of a map object reads of the actor behind its render node (the node's user
// object): the actor's kind of mover and the rectangles of its active obstacles. The actors
// implement this; the map engine never sees the actor classes themselves.
#include <cstdint>
#include <vector>

#include "GameRender/Map/Map45Types.h"
#include "engine/Node.h"

class MapObjActor {
public:
    virtual ~MapObjActor() = default;
    // 1 and 2 walk the cells with grid bit 0x1 and 0x2; any other kind walks both.
    virtual int32_t getMapObjVillType() const = 0;
    // The cell rectangles (corner form) of the actor's active obstacles.
    virtual void getMapObjObstructRects(std::vector<LocRect>& out) const {}

    // The actor linked to the node, or null.
    static MapObjActor* fromNode(const engine::Node* node) {
        return node ? dynamic_cast<MapObjActor*>(node->getUserObject()) : nullptr;
    }
};
