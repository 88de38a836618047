#pragma once
// Walks a map object from site to site over the stage's site-link graph: the site search gives the
// list of sites to visit, and each leg is a grid path move of the object's move component toward
// the next site's point, ending anywhere in a zone of cells around it. The walk reports 200
// started, 202 site reached, 203 finished, 204 broken and 205 failed with the owner's render node
// and the value 1. Every leg is a path move with move id 1561564.
#include <cstdint>
#include <functional>
#include <vector>

#include "GameRender/Map/Map45Types.h"

namespace engine {
class Node;
}
class MapObjBase;
class MapSiteLinkMgr;
class MapSiteLinkAStar;
class MapGridCollideActor;
struct MapSiteNode;

class MoveSiteComponent {
public:
    enum eEventType : int32_t {
        kEvent_Start = 200,
        kEvent_SiteReached = 202,
        kEvent_Finish = 203,
        kEvent_Break = 204,
        kEvent_Fail = 205,
    };
    // The end zone of the walk's last leg.
    enum eSiteToType : int32_t {
        kSiteTo_Cell = 1,  // the site's cell alone
        kSiteTo_Zone = 2,  // the site's own zone (locSizeEnd, centred on its cell)
        kSiteTo_Ring = 3,  // the 9 x 9 cells around the site's cell without their middle 5 x 5
    };
    enum eState : int32_t {
        kState_Walking = 0,
        kState_Blocked = 1,  // set by the collision grid while it re-plans
    };
    static constexpr int32_t kLegMoveId = 1561564;

    using EventFn = std::function<void(eEventType, engine::Node*, int32_t)>;

    static constexpr int kZoneSide = 5;  // a custom end point's zone, and the ring's hole
    static constexpr int kRingSide = 9;
    static constexpr int kRetryPauses = 2;  // failed re-plans that pause before the walk restarts

    MoveSiteComponent() = default;
    void init(MapObjBase* owner) { _owner = owner; }
    void setMapSiteLinkMgr(MapSiteLinkMgr* mgr) { _siteMgr = mgr; }
    MapSiteLinkMgr* getMapSiteLinkMgr() const { return _siteMgr; }
    void setMapSiteLinkAStar(MapSiteLinkAStar* astar) { _siteAStar = astar; }
    MapSiteLinkAStar* getMapSiteLinkAStar() const { return _siteAStar; }

    // Starts a walk to the goal site (a negative goal: the hub nearest the end point). False without
    // an event when a negative goal finds no hub or has no end point; false with 205 when there is
    // no site path or the first leg cannot start; true with 200 otherwise.
    bool siteTo(int32_t goal, int32_t type, bool useCustomEnd, const LocRf3& customEnd);
    bool siteTo(int32_t goal) { return siteTo(goal, kSiteTo_Zone, false, LocRf3()); }
    // Ends the walk and stops the running move (204 when a leg was running).
    void siteBreak();
    // Re-plans the running leg around other objects; after two failed re-plans that pause the
    // move, the third gives up (205) or starts the whole walk again.
    bool reFindPath(bool giveUp);
    // Plans and starts the leg at the leg index; with neither flag a leg has just ended.
    bool goNextPos(bool firstLeg, bool replan);
    bool find_path(int32_t from, int32_t to, std::vector<int32_t>& list, int& cost);
    // The sites of the type reachable from the start site (-1: the current one), by cost.
    bool findSitesByActionType(int32_t type, std::vector<MapSiteNode*>& out, bool excludeBlock0, int32_t start);
    // Whether the object stands in the site's end zone.
    bool checkIsInSiteLocEnd(int32_t siteId) const;
    // The walk's reset without a break.
    void reset();
    // The leg's move events (move id 1561564).
    void onMoveComponentCallback(int32_t event, engine::Node* node, int32_t moveId);

    // Members kept for the editor and older callers.
    void siteSeqTo(const std::vector<int32_t>& list) {}
    int32_t goNextSite() { return -1; }
    void onMoveSiteComponentCallback(eEventType type, engine::Node* node, int32_t value) {}
    bool siteToNext(int32_t siteId, bool avoid, bool zone);
    bool siteToNextLocRf3(const LocRf3& point, bool avoid, bool zone);
    LocRf3 getNextLocRf3ByIndex(int i, const MapSiteNode* site) const;
    MapGridCollideActor* getData() const;

    // State 0 also clears the retry count.
    void setState(int32_t state) {
        _state = state;
        if (state == kState_Walking) _retryCount = 0;
    }
    int32_t getState() const { return _state; }
    bool getIsStart() const { return _isStart; }
    void setCurrentSiteId(int32_t id) { _currentSiteId = id; }
    int32_t getCurrentSiteId() const { return _currentSiteId; }
    int32_t getNextSiteId() const { return _nextSiteId; }
    int32_t getGoalSiteId() const { return _goalSiteId; }
    int32_t getRetryCount() const { return _retryCount; }
    int32_t getEndType() const { return _endType; }
    int32_t getLastIndex() const { return _lastIndex; }
    const std::vector<int32_t>& getSiteList() const { return _siteList; }
    // The list's id at i; 0 outside the list.
    int32_t getSiteIdByIndex(int i) const { return i >= 0 && size_t(i) < _siteList.size() ? _siteList[size_t(i)] : 0; }
    void setMoveSiteComponentCallback(const EventFn& fn) { _eventFn = fn; }
    // Called by the owner every frame; nothing to do.
    void update(float dt) {}

    bool getUseCustomEnd() const { return _useCustomEnd; }
    const LocRf3& getCustomEnd() const { return _customEnd; }
    int32_t getLegIndex() const { return _legIndex; }

private:
    void raise(eEventType type);

    MapObjBase* _owner = nullptr;
    MapSiteLinkMgr* _siteMgr = nullptr;
    MapSiteLinkAStar* _siteAStar = nullptr;
    bool _isStart = false;
    bool _isBreaking = false;
    int32_t _state = kState_Walking;
    int32_t _currentSiteId = 0;
    int32_t _nextSiteId = 0;
    int32_t _goalSiteId = 0;
    int32_t _lastIndex = -1;
    int32_t _endType = kSiteTo_Zone;
    bool _useCustomEnd = false;
    LocRf3 _customEnd;
    std::vector<int32_t> _siteList;
    int32_t _legIndex = 0;
    int32_t _retryCount = 0;
    EventFn _eventFn;
    // Counts the walks' resets, so a receiver that starts a new walk from inside an event is seen.
    uint32_t _walkSerial = 0;
};
