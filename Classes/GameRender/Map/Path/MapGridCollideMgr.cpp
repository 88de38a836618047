/*
 * Keeps moving actors from overlapping on the cell grid. Each registered actor owns one box, held
 * by id, listed in coarse buckets for quick queries and mirrored as collide bits in the grid;
 * these three have to change together. An actor is registered first, then reports each movement: a
 * free new box is taken over and its place recorded, while a blocked one sends the actor back to
 * the last accepted place and makes it pause or plan again. A refusal also marks the cells around
 * the actor until its site leg ends or it is removed. Damage and effect areas use the same box
 * queries to find whom they touch.
 */
#include "GameRender/Map/Path/MapGridCollideMgr.h"

#include <algorithm>
#include <cmath>

#include "Common/PlatRandom.h"
#include "GameRender/Map/Path/MapGridData.h"

namespace {
// Saturates instead of wrapping, so a coordinate far off the map stays far off and does not come
// back as a cell on the other side.
int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }
}  // namespace

MapGridCollideMgr::~MapGridCollideMgr() = default;

void MapGridCollideMgr::init(Map45SpaceView* view, MapGridData* grid) {
    _view = view;
    _grid = grid;
    // Registrations are dropped without a call to the actors, and their records and grid bits are
    // left as they are.
    _actors.clear();
    _boxes.clear();
    _testBoxes.clear();
    _buckets.clear();
    _infectCells.clear();
    _infect.clear();
    _idByNode.clear();
    _nodeOf.clear();
}

// World position 0 lies at the middle of the grid, so half its size is added after the floor. With
// a width of 100, x = -0.5 floors to -1 and gives cell 49; a plain cast would give 50, the cell of
// +0.5. A position that is not finite gives -1, a cell outside the grid.
Loc MapGridCollideMgr::cellOf(const LocRf3& p) const {
    int cx = _grid ? _grid->getWidth() / 2 : 0;
    int cy = _grid ? _grid->getHeight() / 2 : 0;
    auto fl = [](float v, int c) -> int16_t {
        if (!std::isfinite(v)) return -1;
        return clamp16(int64_t(std::floor(double(v))) + c);
    };
    return Loc(fl(p.x, cx), fl(p.y, cy));
}

// Corners are inclusive, and an even size reaches one cell further to the low side. At cell 10,
// width 3 covers 9 to 11, width 2 covers 9 to 10, and a width below 1 counts as 1 and covers 10
// alone.
MapGridCollideMgr::Box MapGridCollideMgr::boxOf(int32_t id, const Loc& cell, int w, int h) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    int64_t x0 = int64_t(cell.x) - (w >> 1), y0 = int64_t(cell.y) - (h >> 1);
    int64_t x1 = int64_t(cell.x) + (w >> 1) + w % 2 - 1, y1 = int64_t(cell.y) + (h >> 1) + h % 2 - 1;
    return {id, clamp16(x0), clamp16(y0), clamp16(x1), clamp16(y1)};
}

void MapGridCollideMgr::find_locs_minP_maxP_byAp(int x, int y, int width, int height, Loc& minP, Loc& maxP) {
    MapGridData::find_locs_minP_maxP_byAp(x, y, width, height, minP, maxP);
}

// ---- index ----

void MapGridCollideMgr::indexInsert(const Box& b) {
    // The box is listed in each bucket it touches, so an id can turn up several times in one
    // query. The shift rounds down for negative cells too, which keeps boxes over the low edge in
    // buckets of their own.
    for (int by = b.y0 >> kBucketShift; by <= (b.y1 >> kBucketShift); ++by)
        for (int bx = b.x0 >> kBucketShift; bx <= (b.x1 >> kBucketShift); ++bx)
            _buckets[bucketKey(bx, by)].push_back(b.id);
}

// Needs the very box that was inserted, because just the buckets under it are visited; with a
// changed box, ids would stay behind in the old buckets.
void MapGridCollideMgr::indexRemove(const Box& b) {
    for (int by = b.y0 >> kBucketShift; by <= (b.y1 >> kBucketShift); ++by)
        for (int bx = b.x0 >> kBucketShift; bx <= (b.x1 >> kBucketShift); ++bx) {
            auto it = _buckets.find(bucketKey(bx, by));
            if (it == _buckets.end()) continue;
            auto& v = it->second;
            auto pos = std::find(v.begin(), v.end(), b.id);
            if (pos != v.end()) v.erase(pos);
            // Erasing the bucket ends the life of the list v refers to, so this comes last.
            if (v.empty()) _buckets.erase(it);
        }
}

// Appends the ids of the boxes that meet the area, in ascending order and without repeats among
// themselves; what the caller already has in out is kept. Test boxes are in no bucket, so they are
// looked through one by one on either route.
void MapGridCollideMgr::query(const Box& area, bool useIndex, std::vector<int32_t>& out) const {
    std::vector<int32_t> found;
    // An area wider than the boxes are many is quicker to answer by looking at every box.
    const int64_t buckets = (int64_t((area.x1 >> kBucketShift) - (area.x0 >> kBucketShift)) + 1) *
                            (int64_t((area.y1 >> kBucketShift) - (area.y0 >> kBucketShift)) + 1);
    // With 4 boxes, an area over 21 buckets or more is answered from the box list.
    if (buckets > int64_t(_boxes.size()) + 16) useIndex = false;
    if (useIndex) {
        for (int by = area.y0 >> kBucketShift; by <= (area.y1 >> kBucketShift); ++by)
            for (int bx = area.x0 >> kBucketShift; bx <= (area.x1 >> kBucketShift); ++bx) {
                auto it = _buckets.find(bucketKey(bx, by));
                if (it == _buckets.end()) continue;
                for (int32_t id : it->second) {
                    auto b = _boxes.find(id);
                    // Sharing a bucket only means being near, so the real box is compared as well.
                    if (b != _boxes.end() && meets(b->second, area)) found.push_back(id);
                }
            }
    } else {
        for (auto& [id, b] : _boxes)
            if (meets(b, area)) found.push_back(id);
    }
    for (const Box& b : _testBoxes)
        if (meets(b, area)) found.push_back(b.id);
    // unique removes neighbouring repeats only, hence the sort. Repeats come from boxes in several
    // buckets and from test boxes that carry a registered actor's id.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out.insert(out.end(), found.begin(), found.end());
}

void MapGridCollideMgr::findMapObjIsIntersectRect(int x, int y, int w, int h, std::vector<int32_t>& out) const {
    query(boxOf(-1, Loc(clamp16(x), clamp16(y)), w, h), true, out);
}
void MapGridCollideMgr::findMapObjIsIntersectRect_arrays(int x, int y, int w, int h, std::vector<int32_t>& out) const {
    query(boxOf(-1, Loc(clamp16(x), clamp16(y)), w, h), true, out);
}
void MapGridCollideMgr::findMapObjIsIntersectRect_arrays_fast(int x, int y, int w, int h,
                                                              std::vector<int32_t>& out) const {
    query(boxOf(-1, Loc(clamp16(x), clamp16(y)), w, h), true, out);
}
// Goes through the whole box list instead of the buckets; the ids found are the same as in the
// indexed forms.
void MapGridCollideMgr::findMapObjIsIntersectRect_fast_nohash(int x, int y, int w, int h,
                                                              std::vector<int32_t>& out) const {
    query(boxOf(-1, Loc(clamp16(x), clamp16(y)), w, h), false, out);
}

void MapGridCollideMgr::clean_test_loc_to_vill() { _testBoxes.clear(); }

// A test box sets no grid bits and belongs to no actor, but it blocks registration and movement
// like a real one until the list is emptied. An actor with the same id passes through it, unless
// that id is -1.
void MapGridCollideMgr::add_test_loc_to_vill(const Loc& cell, const Loc& boxSize, int32_t id) {
    _testBoxes.push_back(boxOf(id, cell, boxSize.x, boxSize.y));
}

bool MapGridCollideMgr::boxIsFree(const Box& b, int32_t selfId) const {
    std::vector<int32_t> hits;
    query(b, true, hits);
    for (int32_t id : hits)
        if (id != selfId || id == -1) return false;
    return true;
}

// ---- bits ----

void MapGridCollideMgr::setBitsRect(uint16_t centreBit, uint16_t otherBit, const LocRect& rect, bool set) {
    if (!_grid) return;
    // The rectangle is in centre form: x and y name the anchor cell, not a corner. Only the loop
    // limits are clipped, so a box hanging over the edge still gives the centre bit to its true
    // anchor, or to no cell when the anchor is outside.
    Box b = boxOf(-1, Loc(rect.x, rect.y), rect.w, rect.h);
    const int x0 = std::max<int>(b.x0, 0), x1 = std::min<int>(b.x1, _grid->getWidth() - 1);
    const int y0 = std::max<int>(b.y0, 0), y1 = std::min<int>(b.y1, _grid->getHeight() - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            uint16_t bit = (x == rect.x && y == rect.y) ? centreBit : otherBit;
            if (set) _grid->add_loc_bit(x, y, bit);
            else _grid->remove_loc_bit(x, y, bit);
        }
}

void MapGridCollideMgr::addBitsRect(uint16_t centreBit, uint16_t otherBit, const LocRect& rect) {
    setBitsRect(centreBit, otherBit, rect, true);
}

void MapGridCollideMgr::removeBitsRect(uint16_t centreBit, uint16_t otherBit, const LocRect& rect) {
    setBitsRect(centreBit, otherBit, rect, false);
}

bool MapGridCollideMgr::checkIsInSpecifyPathObstruct(int x, int y, int villType) const {
    return _grid && _grid->checkIsMatchHas_loc_bit(x, y, MapGridData::kBit_SpecifyPathObstruct);
}

void MapGridCollideMgr::onObstructCreate(uint16_t bit, bool cornerForm, const LocRect& rect) {
    // An empty size has to be turned away here, because boxOf would widen it to one cell.
    if (!_grid || rect.w <= 0 || rect.h <= 0) return;
    if (cornerForm) _grid->add_locs_bit_ab_fast(rect.x, rect.y, rect.w - 1, rect.h - 1, bit, false);
    else setBitsRect(bit, bit, rect, true);
}

void MapGridCollideMgr::onObstructRemove(uint16_t bit, bool cornerForm, const LocRect& rect) {
    // Bit, form and rectangle must be those given at creation, or other cells are cleared than
    // were set.
    if (!_grid || rect.w <= 0 || rect.h <= 0) return;
    if (cornerForm) _grid->remove_locs_bit_ab_fast(rect.x, rect.y, rect.w - 1, rect.h - 1, bit, false);
    else setBitsRect(bit, bit, rect, false);
}

// ---- movers ----

MapGridCollideActor* MapGridCollideMgr::findActor(int32_t id) const {
    auto it = _actors.find(id);
    return it == _actors.end() ? nullptr : it->second;
}

// Compares the pointer as well as the id, so a different actor that carries a registered id does
// not pass.
bool MapGridCollideMgr::isRegistered(const MapGridCollideActor* actor) const {
    return actor && findActor(actor->getCollideActorId()) == actor;
}

// All refusals come before the first change, so false leaves the manager, the grid and the record
// as they were. An actor without a usable box size, with id -1, with an id already in use or
// standing on a taken place is turned away.
bool MapGridCollideMgr::onMapObjStateInit_Move(MapGridCollideActor* actor) {
    if (!actor || !_grid) return false;
    MoveCollideData* rec = actor->getCollideData();
    int32_t id = actor->getCollideActorId();
    if (!rec || rec->boxSize[0] < 1 || rec->boxSize[1] < 1 || id == -1 || _actors.count(id)) return false;
    LocRf3 p = actor->getCollidePosition();
    Loc cell = cellOf(p);
    Box b = boxOf(id, cell, rec->boxSize[0], rec->boxSize[1]);
    if (!boxIsFree(b, id)) return false;
    _actors.emplace(id, actor);
    if (const engine::Node* node = actor->getCollideNode()) {
        auto [byNode, fresh] = _idByNode.emplace(node, id);
        // No actor can register as -1, so the lookup of this id fails and the move callback falls
        // through to its full scan.
        if (!fresh) byNode->second = -1;  // shared: looked up the slow way from now on
        _nodeOf.emplace(id, node);
    }
    _boxes.emplace(id, b);
    indexInsert(b);
    addBitsRect(MapGridData::kBit_CollideCenter, MapGridData::kBit_CollideOther,
                LocRect(cell.x, cell.y, rec->boxSize[0], rec->boxSize[1]));
    // locRf3_collide is the place last seen, locRf3 the place last accepted, to which a refused
    // step returns. They are equal here because the start place has just been found free.
    rec->locRf3_collide = p;
    rec->locRf3 = p;
    rec->loc = cell;
    rec->locNext = Loc(-1, -1);
    rec->zOrder = actor->getCollideZOrder();
    rec->face = actor->getCollideFace();
    actor->saveCollidePathP();
    actor->setIsActiveCollide(true);
    return true;
}

void MapGridCollideMgr::onMapObjStateRemove_Move(MapGridCollideActor* actor) {
    if (!isRegistered(actor)) return;
    int32_t id = actor->getCollideActorId();
    // Done while the actor is still registered and its record still in place; the marked cells are
    // found by its id.
    clearInfectObstruct(actor);
    auto b = _boxes.find(id);
    if (b != _boxes.end()) {
        indexRemove(b->second);
        _boxes.erase(b);
    }
    if (MoveCollideData* rec = actor->getCollideData()) {
        // The bits were set around rec->loc, so they are removed before loc is reset.
        removeBitsRect(MapGridData::kBit_CollideCenter, MapGridData::kBit_CollideOther,
                       LocRect(rec->loc.x, rec->loc.y, rec->boxSize[0], rec->boxSize[1]));
        rec->loc = Loc(-1, -1);
    }
    if (auto n = _nodeOf.find(id); n != _nodeOf.end()) {
        auto byNode = _idByNode.find(n->second);
        // An entry shared by several actors holds -1 and is left alone, since others may still use
        // the node.
        if (byNode != _idByNode.end() && byNode->second == id) _idByNode.erase(byNode);
        _nodeOf.erase(n);
    }
    _actors.erase(id);
    actor->setIsActiveCollide(false);
}

// Returns true when the place is accepted and recorded, false when the step is refused, the move
// is paused or the actor is not registered. The caller has already moved the map object; this
// decides whether it may stay there.
bool MapGridCollideMgr::onMapObjStateChange(MapGridCollideActor* actor) {
    if (!isRegistered(actor)) return false;
    MoveCollideData* rec = actor->getCollideData();
    if (!rec) return false;
    const int32_t id = actor->getCollideActorId();
    const LocRf3 p = actor->getCollidePosition();
    rec->locRf3_collide = p;
    if (actor->isCollideMovePaused()) return false;

    const Loc cell = cellOf(p);
    auto accept = [&] {
        rec->locRf3 = p;
        rec->zOrder = actor->getCollideZOrder();
        rec->face = actor->getCollideFace();
        actor->saveCollidePathP();
        return true;
    };
    // Movement inside one cell leaves the box unchanged, so no test is needed.
    if (cell == rec->loc) return accept();

    Box nb = boxOf(id, cell, rec->boxSize[0], rec->boxSize[1]);
    if (boxIsFree(nb, id)) {
        auto old = _boxes.find(id);
        if (old != _boxes.end()) {
            // The old box must leave the index before it is overwritten, as its corners tell which
            // buckets hold the id.
            indexRemove(old->second);
            old->second = nb;
        }
        indexInsert(nb);
        // Remove first, then add, because the two places overlap. A 3 by 3 box going from x 10 to
        // 11 keeps x 10 and 11 of its outer rows; in the other order those cells would lose the
        // bit just set.
        removeBitsRect(MapGridData::kBit_CollideCenter, MapGridData::kBit_CollideOther,
                       LocRect(rec->loc.x, rec->loc.y, rec->boxSize[0], rec->boxSize[1]));
        addBitsRect(MapGridData::kBit_CollideCenter, MapGridData::kBit_CollideOther,
                    LocRect(cell.x, cell.y, rec->boxSize[0], rec->boxSize[1]));
        rec->loc = cell;
        rec->locNext = Loc(-1, -1);
        return accept();
    }

    // Refused: back to the accepted place and progress.
    rec->locNext = cell;
    actor->restoreCollidePosition(rec->locRf3, rec->zOrder, rec->face);
    actor->loadCollidePathP();
    markInfect(actor, *rec);
    if (actor->hasCollideSiteWalk()) {
        // Type 2 just waits and tries the same path again. For others the first refusal sets state
        // 1 and plans anew if a side step is open, else waits for 50 plus a random number of
        // hundredths of a second, so a draw of 20 gives 0.7. A refusal while the state is still 1
        // plans anew without that test.
        if (actor->getCollideVillType() == 2) {
            actor->setCollideSiteState(0);
            actor->pauseCollideMove(kPauseRefused);
        } else if (actor->getCollideSiteState() == 1) {
            actor->reFindCollideSitePath(actor->getCollideRespMoveFail());
        } else {
            actor->setCollideSiteState(1);
            if (wayAroundPossible(actor, *rec)) actor->reFindCollideSitePath(actor->getCollideRespMoveFail());
            else actor->pauseCollideMove(float(50 + PlatRangeRand(50)) / 100.f);
        }
    } else {
        bool straightOne = rec->isOneBoxSize() && actor->isCollideMoveStraight();
        actor->pauseCollideMove(straightOne ? kPauseRefusedStraight : kPauseRefused);
    }
    return false;
}

bool MapGridCollideMgr::wayAroundPossible(MapGridCollideActor* actor, const MoveCollideData& rec) const {
    const uint16_t movable = actor->getCollideVillType() == 2 ? MapGridData::kBit_Movable2 : MapGridData::kBit_Movable1;
    const int32_t id = actor->getCollideActorId();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (!dx && !dy) continue;
            Loc c(clamp16(rec.loc.x + dx), clamp16(rec.loc.y + dy));
            // A side step: a cell beside both the actor's cell and the refused one.
            if (c == rec.locNext || std::abs(c.x - rec.locNext.x) > 1 || std::abs(c.y - rec.locNext.y) > 1) continue;
            uint16_t bits = _grid->findLoc(c.x, c.y);
            if (!(bits & movable)) continue;
            Box nb = boxOf(id, c, rec.boxSize[0], rec.boxSize[1]);
            // Its own box does not count; another box does.
            if ((bits & MapGridData::kBit_Obstacle) || !boxIsFree(nb, id)) continue;
            return true;
        }
    return false;
}

void MapGridCollideMgr::markInfect(MapGridCollideActor* actor, MoveCollideData& rec) {
    // One marking per actor until it is cleared; repeated refusals would otherwise raise the
    // counts more than once.
    if (rec.infectObstruct || !_grid) return;
    // A one-cell actor marks the 3 by 3 block around it, a larger one the cells of its own box.
    const int w = rec.isOneBoxSize() ? 3 : rec.boxSize[0];
    const int h = rec.isOneBoxSize() ? 3 : rec.boxSize[1];
    Box b = boxOf(-1, rec.loc, w, h);
    std::vector<int32_t>& cells = _infectCells[actor->getCollideActorId()];
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) {
            if (!_grid->isInside(x, y)) continue;
            int32_t index = y * _grid->getWidth() + x;
            auto [it, fresh] = _infect.emplace(index, InfectCell{0, false});
            // Asked before the bit is added, so a bit that was there already survives the
            // clearing.
            if (fresh) it->second.had = _grid->checkIsMatchHas_loc_bit(x, y, MapGridData::kBit_InfectObstruct);
            ++it->second.count;
            _grid->add_loc_bit(x, y, MapGridData::kBit_InfectObstruct);
            cells.push_back(index);
        }
    rec.infectObstruct = true;
}

void MapGridCollideMgr::clearInfectObstruct(MapGridCollideActor* actor) {
    if (!actor) return;
    auto it = _infectCells.find(actor->getCollideActorId());
    if (it != _infectCells.end()) {
        for (int32_t index : it->second) {
            auto c = _infect.find(index);
            if (c == _infect.end()) continue;
            // Marks of several actors can overlap. With a count of 2 the first clearing leaves the
            // bit in place, and the second removes it unless it was there beforehand.
            if (--c->second.count == 0) {
                if (_grid && !c->second.had)
                    _grid->remove_loc_bit(index % _grid->getWidth(), index / _grid->getWidth(),
                                          MapGridData::kBit_InfectObstruct);
                _infect.erase(c);
            }
        }
        _infectCells.erase(it);
    }
    if (MoveCollideData* rec = actor->getCollideData()) rec->infectObstruct = false;
}

void MapGridCollideMgr::onMoveComponentCallback(int event, engine::Node* node, int moveId) {
    if (moveId != kMoveIdSiteLeg || !node) return;
    if (event != 2 && event != 3 && event != 5) return;
    // The actor registered with the node, while it still has it; else (a node given later, or one
    // that two actors were registered with) every registered actor is looked at.
    if (auto byNode = _idByNode.find(node); byNode != _idByNode.end()) {
        MapGridCollideActor* actor = findActor(byNode->second);
        // The actor may have changed its render node since it registered, so the entry counts only
        // if the actor still names this node.
        if (actor && actor->getCollideNode() == node) {
            if (actor->getCollideData()) clearInfectObstruct(actor);
            return;
        }
    }
    for (auto& [id, actor] : _actors)
        if (actor->getCollideNode() == node) {
            if (actor->getCollideData()) clearInfectObstruct(actor);
            return;
        }
}

// ---- areas ----

void MapGridCollideMgr::areaCheck(MapGridCollideActor* actor, const LocRect& rect, int hitType) {
    if (!actor || rect == LocRect::INVALID || rect.w <= 0 || rect.h <= 0) return;
    const int32_t ownerId = actor->getCollideActorId();
    // The ids are gathered before anyone is called, since an interrupt may remove actors; each id
    // is therefore looked up afresh in the loop.
    std::vector<int32_t> ids;
    findMapObjIsIntersectRect(rect.x, rect.y, rect.w, rect.h, ids);
    // An owner that moves on the grid must still be registered before each call; one that does
    // not (a fixed object's area) is the caller's own object.
    const bool ownerRegistered = isRegistered(actor);
    for (int32_t id : ids) {
        if (id == ownerId || id == -1) continue;
        if (ownerRegistered && findActor(ownerId) != actor) return;
        MapGridCollideActor* other = findActor(id);
        // Ids of test boxes may have no actor behind them, and an actor may be gone by now.
        if (!other) continue;
        actor->findInterruptRepeat(other, hitType);
    }
}

void MapGridCollideMgr::onMapObjStateUpdate_Damage(MapGridCollideActor* actor) {
    if (actor) areaCheck(actor, actor->getCollideDamageRect(), kHitDamage);
}

void MapGridCollideMgr::onMapObjStateUpdate_Effect(MapGridCollideActor* actor) {
    if (actor) areaCheck(actor, actor->getCollideEffectRect(), kHitEffect);
}
