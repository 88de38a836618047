/*
 * Moves a map object by running one tagged action at a time on its render node: straight, along a
 * searched path, along a curve or as a rang move. A start call breaks the old move, fills the
 * parameter record of its kind and hands it to startMove, which stops any leftover action and runs
 * the new one. The actions point into these records, so a record may change only once its action
 * has stopped. Action events come back through one callback, which keeps _moveType in step and
 * passes them on to the receiver.
 */
#include "GameRender/Map/MoveComponent.h"

#include <algorithm>
#include <cmath>

#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjBase.h"
#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "engine/Director.h"
#include "engine/Node.h"

namespace {
// Squared, so the distances compare in whole numbers without a root: (1, 2) to (4, 6) gives 9 + 16
// = 25.
int distanceSquared(const Loc& a, const Loc& b) {
    int dx = int(a.x) - int(b.x);
    int dy = int(a.y) - int(b.y);
    return dx * dx + dy * dy;
}
}  // namespace

// Goal test of a zone search, asked cell by cell. Cells outside the zone never end the search.
// Inside it, a cell nearer to the centre becomes the new nearest and an equally near one changes
// nothing; the first farther one ends the search with the nearest kept so far. Squared distances
// 5, 2, 2, 5 thus end at the fourth cell and return the first cell with 2.
const Loc* MoveComponent::TryCloseToLocEndData::approach(const MapGridData& grid, MapGridAStar& astar, const Loc& c) {
    if (!grid.checkIsMatchHas_loc_bit(c.x, c.y, MapGridData::kBit_LocEnd)) return nullptr;
    // Runs once per search, since the tracker is reset before each. From here on the walk
    // condition in find_path refuses cells outside the zone.
    if (!entered) {
        entered = true;
        astar.onEnter_LocEnd(c);
    }
    const int d = distanceSquared(c, center);
    if (d < nearestDistance) {
        setNearestPos(c.x, c.y);
        return nullptr;
    }
    if (d == nearestDistance) return nullptr;
    return &nearest;
}

// The records exist from the start, and startMove replaces one only by a non-null pointer, so the
// other methods use them without a null test.
MoveComponent::MoveComponent()
    : _searchParam(std::make_unique<MapGridAStar::SearchParam>()),
      _tracker(std::make_unique<TryCloseToLocEndData>()),
      _moveParam(std::make_unique<LocRf3MoveToParam>()),
      _pathParam(std::make_unique<LocRf3PathToParam>()),
      _bezierParam(std::make_unique<LocRf3BezierToParam>()),
      _rangParam(std::make_unique<LocRf3RangToParam>()) {}

MoveComponent::~MoveComponent() {
    // A running action points at the records freed here: stop it first.
    if (engine::Node* node = renderNode()) {
        // The cast limits the stop to a move action, leaving an action of another class under the
        // same tag alone. The owner is still used here, so it must not be destroyed before this
        // component.
        if (dynamic_cast<LocRf3MoveActionBase*>(node->getActionByTag(kActionTag))) node->stopActionByTag(kActionTag);
    }
}

engine::Node* MoveComponent::renderNode() const { return _owner ? _owner->getRender() : nullptr; }

LocRf3MoveActionBase* MoveComponent::runningAction() const {
    engine::Node* node = renderNode();
    if (!node || _moveType == kMove_None) return nullptr;
    return dynamic_cast<LocRf3MoveActionBase*>(node->getActionByTag(kActionTag));
}

void MoveComponent::report(eEventType type, engine::Node* node, int32_t id) {
    if (!_eventFn) return;
    EventFn fn = _eventFn;  // the receiver may replace the function
    fn(type, node, id);
}

// The function holds a bare this pointer, so it must not be called after the component is gone;
// the destructor stops the running action before that can happen.
MoveActionEventFn MoveComponent::boundEventFn() {
    return [this](eMoveActionEventType e, engine::Node* node, int32_t id) { onMoveActionEventCallback(e, node, id); };
}

// Returns an empty function when there is no map view. Otherwise it keeps the bare view pointer,
// so the view must outlive the move.
LocRf3ToPosLFn MoveComponent::boundScreenFn() const {
    Map45SpaceView* view = _owner ? _owner->getMapView() : nullptr;
    if (!view) return nullptr;
    return [view](const LocRf3& p) { return view->convert_LocRf3_to_PosL(p); };
}

void MoveComponent::onMoveActionEventCallback(eMoveActionEventType event, engine::Node* node, int32_t id) {
    // Cleared before the report, so a receiver that starts the next move from inside the event
    // does not have its new type wiped afterwards. Other events leave the type as it is.
    if (event == kMoveActionEvent_Finish) _moveType = kMove_None;
    report(eEventType(event), node, id);
}

// ---- breaking ----

void MoveComponent::stopRunning() {
    // The id is read while _moveType still tells which record is in use. Curve and rang moves
    // report -1.
    int32_t id = -1;
    if (_moveType == kMove_Path) id = _pathParam->pathId;
    else if (_moveType == kMove_Straight) id = _moveParam->moveId;
    engine::Node* node = renderNode();
    if (node) node->stopActionByTag(kActionTag);
    // Cleared before the event goes out, so the receiver sees an idle component and may start a
    // move at once.
    _moveType = kMove_None;
    report(kEvent_Break, node, id);
}

// Clears the way for a new move. A leg of the site walk stops just the action of the leg before it
// and leaves the walk itself going; a move with another id ends the whole walk through its owner,
// or stops the plain move if no walk is on.
void MoveComponent::breakFor(int32_t moveId) {
    if (moveId == kSiteLegMoveId) {
        if (_moveType != kMove_None) stopRunning();
        return;
    }
    if (_owner && _owner->getIsSiteToStart()) {
        _owner->siteBreak();
    } else if (_moveType != kMove_None) {
        stopRunning();
    }
}

// Stops the action alone and does not look at the site walk. With nothing running, no break event
// is sent.
void MoveComponent::moveBreak() {
    if (_moveType != kMove_None) stopRunning();
}

// ---- starting from a record ----

void MoveComponent::runOnRender(engine::Action* action) {
    engine::Node* node = renderNode();
    // beginMove has already set the type, so it is taken back here when no action could be made or
    // there is no node to run it.
    if (!action || !node) {
        _moveType = kMove_None;
        return;
    }
    action->setTag(kActionTag);
    node->runAction(action);  // starts at once: event 1 comes from inside
}

// Prepares the start shared by the four kinds of move. It stops a leftover action without a break
// event; that event belongs to breakFor, which the public moves call earlier. The type is set
// before the action runs, because the start event is sent from inside runAction and its receiver
// may ask for it.
bool MoveComponent::beginMove(int32_t moveType, bool refreshFacing) {
    if (!_owner) return false;
    _owner->resetCollidePathP();
    // The running move stops before its parameters may be replaced.
    if (engine::Node* node = renderNode()) node->stopActionByTag(kActionTag);
    _moveType = moveType;
    if (refreshFacing && _owner->getIdEnableUpdateAngle2D()) {
        _owner->setLocRf3(_owner->getLocRf3());
        _owner->update_angle2d(0.f);
    }
    return true;
}

// Starts a move from a record that is either the component's own or a new one from the caller. A
// new one must come from new, as the slot takes ownership and frees the old record. If param is
// null or there is no owner, nothing is taken over and the caller keeps it.
template <class Move, class Param>
void MoveComponent::startMove(int32_t moveType, bool refreshFacing, Param* param, std::unique_ptr<Param>& slot) {
    if (!param || !beginMove(moveType, refreshFacing)) return;
    // Resetting the slot to the pointer it already holds would delete the record about to be used.
    // The old action was stopped in beginMove, so nothing reads the record freed here.
    if (param != slot.get()) slot.reset(param);
    runOnRender(Move::create(0.f, slot.get()));
}

void MoveComponent::moveTo_new(LocRf3MoveToParam* param) {
    startMove<LocRf3MoveTo>(kMove_Straight, true, param, _moveParam);
}

void MoveComponent::pathTo_new(LocRf3PathToParam* param) {
    startMove<LocRf3PathTo>(kMove_Path, false, param, _pathParam);
}

// A list of fewer than two items cannot be walked: no move then.
void MoveComponent::bezierTo_new(LocRf3BezierToParam* param) {
    startMove<LocRf3BezierTo>(kMove_Bezier, true, param, _bezierParam);
}

void MoveComponent::rangTo_new(LocRf3RangToParam* param) {
    startMove<LocRf3RangTo>(kMove_Rang, false, param, _rangParam);
}

// ---- moves ----

void MoveComponent::moveTo(const LocRf3& target, int32_t moveId, float duration, float speed, int32_t faceType) {
    if (!_owner) return;
    // The break comes before reset because stopRunning reads the old move's id from this record.
    // The start position is read after it, as the break receiver may have moved the object.
    breakFor(moveId);
    LocRf3MoveToParam& r = *_moveParam;
    r.reset();
    r.from = _owner->getLocRf3();
    r.to = target;
    r.duration = duration;
    r.speed = speed;
    r.faceType = faceType;
    r.moveId = moveId;
    r.eventFn = boundEventFn();
    r.screenFn = boundScreenFn();
    moveTo_new(&r);
}

// Searches first and breaks the current move only once a path is found, so a failed search returns
// false and leaves that move running. A negative speed means the owner's own. The zone flag
// matters only while _multipleLocEnd is set.
bool MoveComponent::pathTo(const LocRf3& target, int32_t moveId, bool avoid, bool zone, float duration, float speed) {
    if (!_owner || !_owner->getMapView()) return false;
    if (speed < 0.f) speed = _owner->getMoveV();
    LocRf3 from = _owner->getLocRf3();
    // The search writes straight into _lastPath and _lastPathCost, so these can change even when
    // it fails.
    if (!find_path(from, target, avoid, _lastPath, _lastPathCost, _multipleLocEnd, zone)) return false;
    std::vector<engine::Vec2> points;
    _owner->getMapView()->convert_Locs_to_movepath(_lastPath, false, true, points);
    breakFor(moveId);
    LocRf3PathToParam& r = *_pathParam;
    r.reset();
    r.from = from;
    r.to = target;
    r.duration = duration;
    r.speed = speed;
    r.points = std::move(points);
    r.pointCount = int32_t(r.points.size());
    r.pathId = moveId;
    r.startProgress = 0.f;
    r.length = _lastPathCost;
    r.eventFn = boundEventFn();
    pathTo_new(&r);
    return true;
}

// Appends the start as one item and the bend and end as a second, without clearing the list first.
// The bend lies above the target at the start's height: from (0, 0, 10) to (4, 2, 0) it is (4, 2,
// 10), so the object moves across before it comes down.
void MoveComponent::calcBezierDropCurve(const LocRf3& from, const LocRf3& to, std::vector<BezierCurveItem3d>& items) {
    items.push_back({from, from, from});
    items.push_back({LocRf3(to.x, to.y, from.z), to, to});
}

// Appends like the drop curve, with the bend above the midpoint. The height counts from the mean
// of both ends: from (0, 0, 2) to (4, 2, 4) with height 3 the bend is (2, 1, 6).
void MoveComponent::calcBezierParaCurve(const LocRf3& from, const LocRf3& to, float height,
                                        std::vector<BezierCurveItem3d>& items) {
    LocRf3 m = (from + to) * 0.5f;
    m.z += height;
    items.push_back({from, from, from});
    items.push_back({m, m, to});
}

void MoveComponent::bezierTo(const std::vector<BezierCurveItem3d>& items, int32_t moveId, float duration, float speed,
                             int32_t faceType, int32_t tweenType) {
    if (!_owner) return;
    // Copied before the break: a receiver of the break may rewrite the caller's list.
    std::vector<BezierCurveItem3d> copy;
    // dropTo and paraTo pass the record's own list, which is then used in place and not assigned
    // again below. This relies on the record's reset leaving items alone.
    bool own = &items == &_bezierParam->items;
    if (!own) copy = items;
    breakFor(moveId);
    LocRf3BezierToParam& r = *_bezierParam;
    r.reset();
    r.moveId = moveId;
    r.duration = duration;
    r.speed = speed;
    r.faceType = faceType;
    r.tweenType = tweenType;
    r.screenFn = boundScreenFn();
    if (!own) r.items = std::move(copy);
    r.eventFn = boundEventFn();
    bezierTo_new(&r);
}

void MoveComponent::dropTo(const LocRf3& target, int32_t moveId, float duration, float speed) {
    if (!_owner) return;
    auto& items = _bezierParam->items;
    items.clear();
    calcBezierDropCurve(_owner->getLocRf3(), target, items);
    // Quad-in starts slowly and gains speed, as a fall does; paraTo uses quad-out, which slows
    // toward the end.
    bezierTo(items, moveId, duration, speed, LocRf3BezierToParam::kFace_Keep, LocRf3BezierToParam::kTweenQuadIn);
}

void MoveComponent::paraTo(const LocRf3& target, float height, int32_t moveId, float duration, float speed,
                           int32_t faceType) {
    if (!_owner) return;
    auto& items = _bezierParam->items;
    items.clear();
    calcBezierParaCurve(_owner->getLocRf3(), target, height, items);
    bezierTo(items, moveId, duration, speed, faceType, LocRf3BezierToParam::kTweenQuadOut);
}

// Keeps the length of the loop, measured on screen, between kRangMinDistance and kRangMaxDistance
// by moving the target along its direction. Without a map view it returns before the break, so a
// running move goes on.
void MoveComponent::rangTo(const LocRf3& target, int32_t moveId, float duration, float speed, int32_t faceType) {
    if (!_owner) return;
    Map45SpaceView* view = _owner->getMapView();
    if (!view) return;
    breakFor(moveId);
    PosL a = _owner->getPosL();
    PosL b = view->convert_LocRf3_to_PosL(target);
    engine::Vec2 diff = b - a;
    float dist = diff.length();
    LocRf3 to = target;
    float clamped = std::clamp(dist, kRangMinDistance, kRangMaxDistance);
    // A target already within the limits is used as given, height included. A moved one is
    // converted back from a screen point, so its height comes from that conversion and not from
    // the target.
    if (clamped != dist) {
        engine::Vec2 dir;
        if (dist > 0.f) {
            dir = diff / dist;
        } else {
            // A target drawn on the object's own point has no direction: the loop goes out along
            // the object's facing on screen, or to the right.
            LocRf3 here = _owner->getLocRf3();
            engine::Vec2 f = _owner->getFaceAngleFixVec2();
            dir = (view->convert_LocRf3_to_PosL(here + LocRf3(f, 0.f)) - a).getNormalized();
            if (dir == engine::Vec2()) dir = engine::Vec2(1.f, 0.f);
        }
        to = view->convert_PosL_to_LocRf3(a + dir * clamped);
    }
    LocRf3RangToParam& r = *_rangParam;
    r.reset();
    r.spinRate = kRangSpinRate;
    r.from = _owner->getLocRf3();
    r.to = to;
    r.duration = duration;
    r.speed = speed;
    r.faceType = faceType;
    r.moveId = moveId;
    r.eventFn = boundEventFn();
    r.screenFn = boundScreenFn();
    r.groundFn = [view](const PosL& p) { return view->convert_PosL_to_LocRf3(p); };
    rangTo_new(&r);
}

// ---- path search ----

bool MoveComponent::find_path(const LocRf3& from, const LocRf3& to, bool avoid, std::vector<Locf>& path, float& cost,
                              bool multiple, bool zone) {
    Map45SpaceView* view = _owner ? _owner->getMapView() : nullptr;
    // Returning here leaves path and cost as the caller passed them; past this point both are
    // overwritten, also when no path is found.
    if (!_astar || !_grid || !view || !_grid->isLoaded()) return false;
    _tracker->reset();

    // An owner without an actor walks the cells of both kinds.
    MapGridCollideActor* actor = MapObjCollideActor::collideActorOf(renderNode());
    int32_t villType = actor ? actor->getCollideVillType() : 0;
    uint16_t movable = uint16_t(MapGridData::kBit_Movable1 | MapGridData::kBit_Movable2);
    if (villType == 1) movable = MapGridData::kBit_Movable1;
    if (villType == 2) movable = MapGridData::kBit_Movable2;
    // Without avoid only obstacles block, so a movable cell under another object's box (0x8) can
    // be walked; with avoid it is refused.
    uint16_t blocked = avoid ? uint16_t(MapGridData::kBit_Obstacle | MapGridData::kBit_SpecifyPathObstruct |
                                        MapGridData::kBit_CollideOther | MapGridData::kBit_CollideCenter)
                             : uint16_t(MapGridData::kBit_Obstacle);
    Loc start = view->convert_LocRf3_to_Loc(from);
    Loc goal = view->convert_LocRf3_to_Loc(to);
    // An object standing on an obstacle may leave it.
    if (_grid->checkIsMatchHas_loc_bit(start.x, start.y, MapGridData::kBit_Obstacle))
        blocked = uint16_t(blocked & ~MapGridData::kBit_Obstacle);

    MapGridAStar::SearchParam& sp = *_searchParam;
    // Starts from a fresh record, or the goal test and fallback of an earlier search would stay in
    // force for this one.
    sp = MapGridAStar::SearchParam();
    sp.neighbourReserveHint = 1;
    sp.allowDiagonal = 1;
    sp.nearestOnFail = 1;
    sp.minX = 0;
    sp.minY = 0;
    // The limits are inclusive: a width of 40 gives 39. The floor at 0 keeps an empty grid from
    // turning -1 into 65535 in the unsigned field.
    sp.maxX = uint16_t(std::max(0, _grid->getWidth() - 1));
    sp.maxY = uint16_t(std::max(0, _grid->getHeight() - 1));
    sp.start = start;
    sp.end = goal;
    sp.startPos = view->convert_LocRf3_to_Locf(from);
    sp.endPos = view->convert_LocRf3_to_Locf(to);

    MapGridData* grid = _grid;
    TryCloseToLocEndData* tracker = _tracker.get();
    // A cell needs at least one accepted movable bit and no blocked bit. In a zone search it must
    // also lie in the zone once the zone has been entered, so the path cannot leave it again.
    auto walk = [grid, movable, blocked, zone, tracker](const Loc& c) {
        uint16_t b = grid->findLoc(c.x, c.y);
        if (!(b & movable) || (b & blocked)) return false;
        if (zone && tracker->entered && !(b & MapGridData::kBit_LocEnd)) return false;
        return true;
    };
    sp.walkCondition = walk;
    // Kept in a member because the goal test returns a pointer to it and stays stored in the
    // search record after this method returns; a local would be gone by then. _endCell is a member
    // for the same reason.
    _goalCell = goal;
    const Loc* goalCell = &_goalCell;
    auto atGoal = [goalCell](const Loc& c) -> const Loc* { return c == *goalCell ? goalCell : nullptr; };
    // Three ways to end: exactly the goal cell, the first cell found with the end bit, or the zone
    // cell nearest to the goal as chosen by approach.
    if (!multiple) {
        sp.goalCondition = atGoal;
    } else if (!zone) {
        Loc* e = &_endCell;
        sp.goalCondition = [grid, e](const Loc& c) -> const Loc* {
            if (!grid->checkIsMatchHas_loc_bit(c.x, c.y, MapGridData::kBit_LocEnd)) return nullptr;
            *e = c;
            return e;
        };
    } else {
        tracker->setLocEndCenter(goal.x, goal.y);
        tracker->setNearestPos(start.x, start.y);
        MapGridAStar* astar = _astar;
        sp.goalCondition = [grid, tracker, astar](const Loc& c) { return tracker->approach(*grid, *astar, c); };
        // Covers a zone where no farther cell turns up: after squared distances 5, 2, 1 approach
        // has returned nothing, and the cell with 1 is given here. If the zone was never entered
        // there is no such cell.
        sp.fallback = [tracker]() -> const Loc* { return tracker->entered ? &tracker->nearest : nullptr; };
    }

    path.clear();
    int searchCost = 0;
    // The walk condition (and the single goal's) called directly: the search asks it for every
    // neighbour.
    bool ok = multiple ? _astar->findWith(sp, walk, sp.goalCondition, path, searchCost)
                       : _astar->findWith(sp, walk, atGoal, path, searchCost);
    // The search counts cost in tenths: 34 becomes 3.4. pathTo uses the result as the path's
    // length.
    cost = float(searchCost) / 10.f;
    return ok;
}

// ---- control and queries ----

void MoveComponent::pause(float seconds) {
    // Curve and rang moves cannot be paused; the call does nothing for them, and isPaused answers
    // false.
    if (_moveType != kMove_Straight && _moveType != kMove_Path) return;
    if (LocRf3MoveActionBase* a = runningAction()) a->pause(seconds);
}

void MoveComponent::resume() {
    if (_moveType != kMove_Straight && _moveType != kMove_Path) return;
    if (LocRf3MoveActionBase* a = runningAction()) a->resume();
}

bool MoveComponent::isPaused() const {
    if (_moveType != kMove_Straight && _moveType != kMove_Path) return false;
    LocRf3MoveActionBase* a = runningAction();
    return a && a->isPaused();
}

// Gives the time left as the running move's record holds it, not the full duration, and 0 when
// idle.
float MoveComponent::getMoveDuration() const {
    switch (_moveType) {
        case kMove_Straight: return _moveParam->remainingDuration;
        case kMove_Path: return _pathParam->remainingDuration;
        case kMove_Bezier: return _bezierParam->remainingDuration;
        case kMove_Rang: return _rangParam->remainingDuration;
        default: return 0.f;
    }
}

Loc MoveComponent::getLoc() const { return _owner ? _owner->getLoc() : Loc(); }

// Predicts the cell one frame ahead, taking the director's frame interval as the step. Without a
// path or straight move under way it answers the current cell.
Loc MoveComponent::getNextLoc() const {
    if (!_owner) return Loc();
    Map45SpaceView* view = _owner->getMapView();
    float dt = float(engine::Director::getInstance()->getAnimationInterval());
    LocRf3MoveActionBase* a = runningAction();
    if (view && _moveType == kMove_Path) {
        if (auto* p = dynamic_cast<LocRf3PathTo*>(a)) {
            LocRf n = p->getNextLocRf(dt);
            // Path positions count from the middle of the grid, so half its size is added: on a
            // grid 41 wide, x = -3.5 becomes 16.5 and gives cell 16. Rounding goes down, so -0.5
            // is cell -1 and not 0.
            int cx = int(view->getGridW()) / 2;
            int cy = int(view->getGridH()) / 2;
            return Loc(Map45Space::floorToInt16(n.x + float(cx)), Map45Space::floorToInt16(n.y + float(cy)));
        }
    } else if (view && _moveType == kMove_Straight) {
        if (auto* m = dynamic_cast<LocRf3MoveTo*>(a)) return view->convert_LocRf3_to_Loc(m->getNextLocRf3(dt));
    }
    return _owner->getLoc();
}

uint16_t MoveComponent::findLoc(int x, int y) const { return _grid ? _grid->findLoc(x, y) : uint16_t(0); }

// A face is the step from its cell to the next, not normalized. The first is given by the caller,
// and the last has no next cell and repeats the one before. Cells (0,0), (1,0), (1,1), (1,2) give
// firstFace, (0,1), (0,1), (0,1); a path of two cells gets firstFace twice.
void MoveComponent::convert_path_loc_to_path_face(const std::vector<Loc>& cells, std::vector<engine::Vec2>& faces,
                                                  const engine::Vec2& firstFace) {
    size_t n = cells.size();
    faces.assign(n, engine::Vec2());
    if (n == 0) return;
    faces[0] = firstFace;
    for (size_t i = 1; i + 1 < n; ++i)
        faces[i] = engine::Vec2(float(cells[i + 1].x - cells[i].x), float(cells[i + 1].y - cells[i].y));
    if (n >= 2) faces[n - 1] = faces[n - 2];
}

// Keeps the first face of a run of equal ones and zeroes the rest: A, A, A, B becomes A, 0, 0, B.
// Returns true if a repeat was found.
bool MoveComponent::fix_path_face_dither(std::vector<engine::Vec2>& faces) {
    bool changed = false;
    engine::Vec2 runValue;
    for (size_t i = 0; i < faces.size(); ++i) {
        engine::Vec2 v = faces[i];
        if (i > 0 && v == runValue) {
            faces[i] = engine::Vec2();
            changed = true;
        }
        // Remembers the value read before it was zeroed; comparing with the stored face would miss
        // the third A of a run.
        runValue = v;
    }
    return changed;
}
