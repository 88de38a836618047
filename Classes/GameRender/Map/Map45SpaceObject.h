#pragma once
// What the map view needs of a map object: its place for the depth sort and its touch rectangle
// and locks for picking. The map object base implements it; the view finds it on a child node by
// dynamic_cast, so nodes that are not map objects are simply not sorted or picked.
#include "GameRender/Map/Map45Types.h"

class Map45SpaceObject {
public:
    virtual ~Map45SpaceObject() = default;
    virtual const LocRf3& getLocRf3() const = 0;
    // Added to the height when the view sorts by depth.
    virtual int getZOrderOffset() const = 0;
    // Non-zero: locked by the editor, kept out of picking.
    virtual int getLockEdit() const = 0;
    virtual bool getIsRedCircleState() const = 0;
    // The touch zone's rectangle in the space of the node's parent, enlarged when asked; false
    // when the zone is empty (zero width or height).
    virtual bool calcTouchRect(bool enlarge, engine::Rect& out) const = 0;
};
