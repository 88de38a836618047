/*
 * Puts a map object's box, the end zone of its path search and its path obstructions on the
 * collision grid as cell bits, takes them off again, and answers questions about single cells. The
 * box calls read cell and size from the shared record at the moment of the call, while the other
 * marks use rectangles passed by the caller. An add is undone only by a remove with the same
 * values. Without a grid the marking calls do nothing.
 */
#include "GameRender/Map/MoveCollideComponent.h"

#include "GameRender/Map/MapObjBase.h"
#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/Path/MapGridCollideActor.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "engine/Log.h"
#include "engine/Node.h"

MoveCollideComponent::MoveCollideComponent() : _data(std::make_unique<MoveCollideData>()) {}

MoveCollideComponent::~MoveCollideComponent() = default;

void MoveCollideComponent::addSelfCollideRect() {
    if (!_grid) return;
    _grid->addBitsRect(MapGridData::kBit_CollideCenter, MapGridData::kBit_CollideOther,
                       LocRect(_data->loc.x, _data->loc.y, _data->boxSize[0], _data->boxSize[1]));
}

// Clears the area the record describes now, not the one marked earlier: call it before setLoc or
// setBoxSize, or the old cells keep their bits.
void MoveCollideComponent::removeSelfCollideRect() {
    if (!_grid) return;
    _grid->removeBitsRect(MapGridData::kBit_CollideCenter, MapGridData::kBit_CollideOther,
                          LocRect(_data->loc.x, _data->loc.y, _data->boxSize[0], _data->boxSize[1]));
}

void MoveCollideComponent::add_bits_FindPathLocEnd(const LocRect& rect) {
    if (_grid) _grid->addBitsRect(MapGridData::kBit_LocEnd, MapGridData::kBit_LocEnd, rect);
}

void MoveCollideComponent::remove_bits_FindPathLocEnd(const LocRect& rect) {
    if (_grid) _grid->removeBitsRect(MapGridData::kBit_LocEnd, MapGridData::kBit_LocEnd, rect);
}

void MoveCollideComponent::add_bits_SpecifyPathObstruct(const std::vector<LocRect>& rects) {
    if (!_grid) return;
    for (const LocRect& r : rects)
        _grid->addBitsRect(MapGridData::kBit_SpecifyPathObstruct, MapGridData::kBit_SpecifyPathObstruct, r);
}

void MoveCollideComponent::remove_bits_SpecifyPathObstruct(const std::vector<LocRect>& rects) {
    if (!_grid) return;
    for (const LocRect& r : rects)
        _grid->removeBitsRect(MapGridData::kBit_SpecifyPathObstruct, MapGridData::kBit_SpecifyPathObstruct, r);
}

bool MoveCollideComponent::checkIsInSpecifyPathObstruct() const {
    if (!_grid || !_owner || !_owner->getRender()) return false;
    MapGridCollideActor* actor = MapObjCollideActor::collideActorOf(_owner->getRender());
    if (!actor || !_grid->findActor(actor->getCollideActorId())) return false;
    // One coordinate at -1 is enough to count as not placed, and the grid is then not asked about
    // that cell.
    if (_data->loc.x == -1 || _data->loc.y == -1) return false;
    return _grid->checkIsInSpecifyPathObstruct(_data->loc.x, _data->loc.y, actor->getCollideVillType());
}

// The test is half-open: with the lowest cell at (3, 4) and a width of 2, x = 3 and x = 4 are
// inside and x = 5 is not. A width or height of zero holds no cell.
bool MoveCollideComponent::checkIsInLocsByAp(const Loc& cell, int cx, int cy, int width, int height) const {
    Loc minP, maxP;
    MapGridCollideMgr::find_locs_minP_maxP_byAp(cx, cy, width, height, minP, maxP);
    return minP.x <= cell.x && cell.x < minP.x + width && minP.y <= cell.y && cell.y < minP.y + height;
}

void MoveCollideComponent::dump_debugLocInfo(const Loc& cell, int a, int b) const {
    MapGridData* grid = _grid ? _grid->getGrid() : nullptr;
    unsigned bits = grid ? grid->findLoc(cell.x, cell.y) : 0u;
    engine::log("collide cell (%d, %d) bits 0x%x [%d %d]", cell.x, cell.y, bits, a, b);
}
