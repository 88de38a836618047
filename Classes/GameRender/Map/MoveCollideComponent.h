#pragma once
// The collision state of one moving map object: its record on the collision grid (where the grid
// last tested and accepted it, the cell its box is centred on and the box size, the facing and
// depth it had there, the running move's progress saved at that point, and whether the grid keeps
// its area marked after a blocked step) and the cell bits that its box and its site walk put on
// the grid. The collision grid, the site walk and the actor's snapshot read and write the record.
#include <cstdint>
#include <memory>
#include <vector>

#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/Path/MoveCollideData.h"

class MapObjBase;
class MapGridCollideMgr;

class MoveCollideComponent {
public:
    MoveCollideComponent();
    ~MoveCollideComponent();
    MoveCollideComponent(const MoveCollideComponent&) = delete;
    MoveCollideComponent& operator=(const MoveCollideComponent&) = delete;

    void init(MapObjBase* owner) { _owner = owner; }
    MapObjBase* getOwner() const { return _owner; }
    void setMapGridCollideMgr(MapGridCollideMgr* grid) { _grid = grid; }
    MapGridCollideMgr* getMapGridCollideMgr() const { return _grid; }
    MoveCollideData* getMoveCollideData() const { return _data.get(); }

    // ---- the record ----
    void setLocRf3_collide(const LocRf3& p) { _data->locRf3_collide = p; }
    const LocRf3& getLocRf3_collide() const { return _data->locRf3_collide; }
    void setLocRf3(const LocRf3& p) { _data->locRf3 = p; }
    const LocRf3& getLocRf3() const { return _data->locRf3; }
    void setLoc(const Loc& c) { _data->loc = c; }
    const Loc& getLoc() const { return _data->loc; }
    void setLocNext(const Loc& c) { _data->locNext = c; }
    const Loc& getLocNext() const { return _data->locNext; }
    void setBoxSize(int16_t w, int16_t h) {
        _data->boxSize[0] = w;
        _data->boxSize[1] = h;
    }
    Loc getBoxSize() const { return Loc(_data->boxSize[0], _data->boxSize[1]); }
    void setZOrder(int32_t z) { _data->zOrder = z; }
    int32_t getZOrder() const { return _data->zOrder; }
    void setFaceAngle(const FaceAngle& f) { _data->face = f; }
    const FaceAngle& getFaceAngle() const { return _data->face; }
    void setIsInfectObstructState(bool on) { _data->infectObstruct = on; }
    bool getIsInfectObstructState() const { return _data->infectObstruct; }
    void setPathP(uint32_t bits) { _data->savedPathP = bits; }
    uint32_t getPathP() const { return _data->savedPathP; }
    bool isOneBoxSize() const { return _data->isOneBoxSize(); }

    // ---- cell bits (nothing without a grid) ----
    // The box at the record's cell: 0x4 on the centre cell, 0x8 on the others.
    void addSelfCollideRect();
    void removeSelfCollideRect();
    // The end zone of a path search, bit 0x400 on every cell of the rectangle (anchor and size).
    void add_bits_FindPathLocEnd(const LocRect& rect);
    void remove_bits_FindPathLocEnd(const LocRect& rect);
    // Specify-path obstructions, bit 0x10 on every cell of each rectangle (anchor and size).
    void add_bits_SpecifyPathObstruct(const std::vector<LocRect>& rects);
    void remove_bits_SpecifyPathObstruct(const std::vector<LocRect>& rects);
    // False when the grid knows no actor for the owner or the object is not placed; otherwise
    // whether its cell carries bit 0x10.
    bool checkIsInSpecifyPathObstruct() const;
    // Whether the cell lies in the width x height rectangle anchored at (cx, cy).
    bool checkIsInLocsByAp(const Loc& cell, int cx, int cy, int width, int height) const;

    // Developer helpers of the grid: the cell's bits and the watched actor id.
    void dump_debugLocInfo(const Loc& cell, int a, int b) const;
    void setDebugCharId_for_mapGridData(int32_t id) { _debugCharId = id; }
    int32_t getDebugCharId() const { return _debugCharId; }

private:
    std::unique_ptr<MoveCollideData> _data;
    MapGridCollideMgr* _grid = nullptr;
    MapObjBase* _owner = nullptr;
    int32_t _debugCharId = -1;
};
