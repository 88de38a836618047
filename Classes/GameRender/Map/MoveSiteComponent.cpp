/*
 * Walks an object along a list of site ids, one grid path per leg. siteTo fills the list and
 * goNextPos plans the leg at _legIndex: it marks the end zone in the collision grid, has the move
 * component search a path, then takes the marks off. A finished leg comes back through
 * onMoveComponentCallback, which calls goNextPos again until the list runs out. reFindPath plans
 * the same leg anew without advancing the index. Event receivers may start another walk from
 * inside an event, so code that goes on after one compares _walkSerial first.
 */
#include "GameRender/Map/MoveSiteComponent.h"

#include <algorithm>

#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjBase.h"
#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/Path/MapSiteLinkAStar.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "engine/Node.h"

void MoveSiteComponent::raise(eEventType type) {
    if (!_eventFn) return;
    EventFn fn = _eventFn;  // the receiver may replace the function
    fn(type, _owner ? _owner->getRender() : nullptr, 1);
}

// Keeps the site list, the goal and the current site; siteTo fills in the first two itself.
// Raising the serial tells a caller further up the stack that its walk is over.
void MoveSiteComponent::reset() {
    ++_walkSerial;
    _isStart = false;
    _state = kState_Walking;
    _retryCount = 0;
    _legIndex = 0;
    _useCustomEnd = false;
    _lastIndex = -1;
    _endType = kSiteTo_Zone;
    _nextSiteId = 0;
    _customEnd = LocRf3();
}

bool MoveSiteComponent::siteTo(int32_t goal, int32_t type, bool useCustomEnd, const LocRf3& customEnd) {
    // Resolved before reset, so a negative goal that finds no hub leaves a running walk as it was.
    if (goal < 0) {
        if (!useCustomEnd || !_siteMgr) return false;
        MapSiteNode* hub = _siteMgr->find_node_hub_nearest(-1, customEnd);
        if (!hub) return false;
        goal = hub->id;
    }
    reset();
    uint32_t serial = _walkSerial;
    _goalSiteId = goal;
    _siteList.clear();
    // Already at the goal: the list holds that one site, so a leg to its point or to the custom
    // end still runs.
    if (_currentSiteId == goal) {
        _siteList.push_back(goal);
    } else {
        int cost = 0;
        if (!find_path(_currentSiteId, goal, _siteList, cost)) {
            raise(kEvent_Fail);
            return false;
        }
    }
    // These have to follow reset, which clears them. A list of three sites gives a last index of
    // 2.
    _useCustomEnd = useCustomEnd;
    if (useCustomEnd) _customEnd = customEnd;
    _lastIndex = int32_t(_siteList.size()) - 1;
    _endType = type;
    _isStart = true;
    if (goNextPos(true, false)) {
        if (serial == _walkSerial) raise(kEvent_Start);
        return true;
    }
    if (serial == _walkSerial) raise(kEvent_Fail);
    return false;
}

bool MoveSiteComponent::find_path(int32_t from, int32_t to, std::vector<int32_t>& list, int& cost) {
    if (!_siteAStar) return false;
    MapSiteLinkAStar::SearchParam& sp = _siteAStar->get_search_param();
    sp.clear();
    sp.mode = 1;
    sp.partialPath = true;
    sp.startId = from;
    sp.endId = to;
    sp.reachCondition = [](const MapSiteNode*) { return true; };
    int searchCost = 0;
    bool ok = _siteAStar->find(sp, list, searchCost);
    // Integer division drops the remainder: a search cost of 47 is handed back as 4.
    cost = searchCost / 10;
    return ok;
}

bool MoveSiteComponent::goNextPos(bool firstLeg, bool replan) {
    if (!_owner) return false;
    // A leg has just ended. The reached site becomes the current one before the event, so the
    // receiver already sees the new position.
    if (!firstLeg && !replan) {
        uint32_t serial = _walkSerial;
        ++_legIndex;
        _currentSiteId = _nextSiteId;
        raise(kEvent_SiteReached);
        if (serial != _walkSerial || !_isStart) return false;  // the receiver moved the object on
    }
    // Both the end of the list and an id of 0 finish the walk. With three sites the third arrival
    // raises 202, moves the index to 3 and raises 203 here.
    if (_legIndex < 0 || size_t(_legIndex) >= _siteList.size() || _siteList[size_t(_legIndex)] == 0) {
        _isStart = false;
        _state = kState_Walking;
        raise(kEvent_Finish);
        return false;
    }
    MapSiteNode* site = _siteMgr ? _siteMgr->find_node(_siteList[size_t(_legIndex)]) : nullptr;
    Map45SpaceView* view = _owner->getMapView();
    MoveComponent* move = _owner->getMoveComponent();
    MoveCollideComponent* collide = _owner->getMoveCollideComponent();
    if (!site || !view || !move || !collide) {
        // A site that left the graph (or an object without its parts) cannot be walked to.
        if (!firstLeg && !replan) {
            _isStart = false;
            _state = kState_Walking;
            raise(kEvent_Fail);
        }
        return false;
    }
    _nextSiteId = site->id;

    // Only the last leg uses the requested end type and the custom end; earlier legs aim at the
    // site's own zone.
    const bool last = _legIndex == _lastIndex;
    const int32_t legType = last ? _endType : kSiteTo_Zone;
    LocRf3 endPoint;
    int w, h;
    bool zoneSearch = true;
    if (last && _useCustomEnd) {
        endPoint = _customEnd;
        w = h = kZoneSide;
    } else {
        endPoint = site->locRf3;
        w = site->locSizeEnd[0];
        h = site->locSizeEnd[1];
        // For a hub the path may stop at whichever zone cell it meets; otherwise the search goes
        // on inside the zone toward the centre.
        zoneSearch = !(legType == kSiteTo_Zone && site->isHub());
    }
    if (legType == kSiteTo_Cell) {
        w = h = 1;
        zoneSearch = true;
    } else if (legType == kSiteTo_Ring) {
        w = h = kRingSide;
        zoneSearch = true;
    }
    const Loc centre = view->convert_LocRf3_to_Loc(endPoint);
    const LocRect zone(centre.x, centre.y, int16_t(w), int16_t(h));
    collide->add_bits_FindPathLocEnd(zone);
    // Clearing the middle after marking the whole square leaves the ring: 81 cells less 25 is 56.
    if (legType == kSiteTo_Ring) collide->remove_bits_FindPathLocEnd(LocRect(centre.x, centre.y, kZoneSide, kZoneSide));

    std::vector<LocRect> obstructs;
    if (MapObjCollideActor* actor = MapObjCollideActor::fromNode(_owner->getRender())) {
        if (!collide->checkIsInSpecifyPathObstruct()) {
            actor->getMapObjObstructRects(obstructs);
            collide->add_bits_SpecifyPathObstruct(obstructs);
        }
    }
    // The search runs inside this call, so the zone and obstruct bits are needed only until it
    // returns. They come off on failure too, or later searches would see them.
    bool ok = move->pathTo(endPoint, kLegMoveId, replan, zoneSearch, -1.f, -1.f);
    collide->remove_bits_SpecifyPathObstruct(obstructs);
    collide->remove_bits_FindPathLocEnd(zone);
    return ok;
}

void MoveSiteComponent::onMoveComponentCallback(int32_t event, engine::Node* node, int32_t moveId) {
    if (moveId != kLegMoveId || event == MoveComponent::kEvent_Start) return;
    if (event == MoveComponent::kEvent_Finish) {
        if (_isStart) goNextPos(false, false);
    } else if (event == MoveComponent::kEvent_Break) {
        // Planning a new path also breaks the running leg, and that must not look like the end of
        // the walk. Only a break made by siteBreak is passed on.
        if (_isBreaking) raise(kEvent_Break);
    }
}

void MoveSiteComponent::siteBreak() {
    if (!_owner) return;
    if (_isStart) {
        // Resetting first means _isStart is already false when the break event reaches its
        // receiver.
        reset();
        _isBreaking = true;
        _owner->moveBreak();
        _isBreaking = false;
    } else {
        _owner->moveBreak();
    }
}

bool MoveSiteComponent::reFindPath(bool giveUp) {
    if (!_owner) return false;
    MoveCollideComponent* collide = _owner->getMoveCollideComponent();
    const bool oneBox = !collide || collide->isOneBoxSize();
    // An object larger than one box takes its own cells out of the grid for the search, so it does
    // not block itself, and puts them back whatever the result.
    if (!oneBox) collide->removeSelfCollideRect();
    bool ok = goNextPos(false, true);
    if (!oneBox) collide->addSelfCollideRect();
    if (ok) return true;
    ++_retryCount;
    // The first failure pauses for 1.1 seconds and the second for 1.2; the third falls through to
    // the branches below. A successful re-plan leaves the count as it is.
    if (_retryCount <= kRetryPauses) {
        if (MoveComponent* move = _owner->getMoveComponent())
            move->pause(std::min(1.f + 0.1f * float(_retryCount), 2.f));
    } else if (giveUp) {
        raise(kEvent_Fail);
    } else {
        const int32_t goal = _goalSiteId, type = _endType;
        const bool custom = _useCustomEnd;
        // siteTo takes the end point by reference and resets the walk before reading it, so
        // passing _customEnd itself would hand over a cleared point.
        const LocRf3 end = _customEnd;
        siteTo(goal, type, custom, end);
    }
    return false;
}

bool MoveSiteComponent::findSitesByActionType(int32_t type, std::vector<MapSiteNode*>& out, bool excludeBlock0,
                                              int32_t start) {
    if (!_siteAStar) return false;
    MapSiteLinkAStar::SearchParam& sp = _siteAStar->get_search_param();
    sp.clear();
    sp.mode = 2;
    sp.startId = start == -1 ? _currentSiteId : start;
    sp.reachCondition = [](const MapSiteNode*) { return true; };
    // The type is captured by value because the parameters belong to the search object and outlive
    // this call.
    sp.predicate = [type](const MapSiteNode* n) { return n && n->type == type; };
    return _siteAStar->find_nodes(sp, out, type == MapSiteNode::kTypeHub, excludeBlock0);
}

// Tests against the site's own zone, whatever end type or custom end the walk uses.
bool MoveSiteComponent::checkIsInSiteLocEnd(int32_t siteId) const {
    if (!_owner || !_siteMgr || !_owner->getMapView() || !_owner->getMoveCollideComponent()) return false;
    const MapSiteNode* site = _siteMgr->find_node(siteId);
    if (!site) return false;
    MoveCollideComponent* collide = _owner->getMoveCollideComponent();
    Loc cell = _owner->getIsActiveCollide() ? collide->getLoc() : _owner->getLoc();
    Loc c = _owner->getMapView()->convert_LocRf3_to_Loc(site->locRf3);
    return collide->checkIsInLocsByAp(cell, c.x, c.y, site->locSizeEnd[0], site->locSizeEnd[1]);
}

// Starts a single leg without touching the site list. It carries the leg move id, so if a walk is
// running, its finish advances that walk.
bool MoveSiteComponent::siteToNext(int32_t siteId, bool avoid, bool zone) {
    const MapSiteNode* site = _siteMgr ? _siteMgr->find_node(siteId) : nullptr;
    if (!site || !_owner || !_owner->getMoveComponent()) return false;
    return _owner->getMoveComponent()->pathTo(site->locRf3, kLegMoveId, avoid, zone, -1.f, -1.f);
}

bool MoveSiteComponent::siteToNextLocRf3(const LocRf3& point, bool avoid, bool zone) {
    if (!_owner || !_owner->getMoveComponent()) return false;
    return _owner->getMoveComponent()->pathTo(point, kLegMoveId, avoid, zone, -1.f, -1.f);
}

LocRf3 MoveSiteComponent::getNextLocRf3ByIndex(int i, const MapSiteNode* site) const {
    if (_useCustomEnd && i == _lastIndex) return _customEnd;
    return site ? site->locRf3 : LocRf3();
}

MapGridCollideActor* MoveSiteComponent::getData() const {
    return _owner ? MapObjCollideActor::collideActorOf(_owner->getRender()) : nullptr;
}
