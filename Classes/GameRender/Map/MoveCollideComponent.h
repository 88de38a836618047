#pragma once
// The collision state of one moving map object: where the collision grid last tested and accepted
// it, the cell its box is centred on and the box size, the facing and depth it had there, the
// running move's progress saved at that point (so a refused step can be undone), and whether the
// grid keeps its area marked after a blocked step. The collision grid, the site walk and the
// actor's snapshot read and write the record.
#include <cstdint>
#include <memory>
#include <vector>

#include "GameRender/Map/Map45Types.h"

class MapObjBase;
class MapGridCollideMgr;

struct MoveCollideData {
    LocRf3 locRf3_collide;  // the position the grid tested last
    LocRf3 locRf3;          // the last position the grid accepted
    Loc loc{-1, -1};        // centre cell of the box there; (-1, -1) not placed
    Loc locNext{-1, -1};    // the cell a refused step wanted to enter
    Loc boxSize{-1, -1};    // width, height in cells
    FaceAngle faceAngle;
    int32_t zOrder = 0;
    uint32_t pathP = 0;     // the move's progress, a float copied bit for bit
    bool infectObstruct = false;
};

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

    void setLocRf3_collide(const LocRf3& p) { _data->locRf3_collide = p; }
    const LocRf3& getLocRf3_collide() const { return _data->locRf3_collide; }
    void setLocRf3(const LocRf3& p) { _data->locRf3 = p; }
    const LocRf3& getLocRf3() const { return _data->locRf3; }
    void setLoc(const Loc& c) { _data->loc = c; }
    const Loc& getLoc() const { return _data->loc; }
    void setLocNext(const Loc& c) { _data->locNext = c; }
    const Loc& getLocNext() const { return _data->locNext; }
    void setBoxSize(int16_t w, int16_t h) { _data->boxSize = Loc(w, h); }
    const Loc& getBoxSize() const { return _data->boxSize; }
    void setZOrder(int32_t z) { _data->zOrder = z; }
    int32_t getZOrder() const { return _data->zOrder; }
    void setFaceAngle(const FaceAngle& f) { _data->faceAngle = f; }
    const FaceAngle& getFaceAngle() const { return _data->faceAngle; }
    void setIsInfectObstructState(bool on) { _data->infectObstruct = on; }
    bool getIsInfectObstructState() const { return _data->infectObstruct; }
    void setPathP(uint32_t bits) { _data->pathP = bits; }
    uint32_t getPathP() const { return _data->pathP; }
    bool isOneBoxSize() const { return _data->boxSize.x == 1 && _data->boxSize.y == 1; }

private:
    std::unique_ptr<MoveCollideData> _data;
    MapGridCollideMgr* _grid = nullptr;
    MapObjBase* _owner = nullptr;
};
