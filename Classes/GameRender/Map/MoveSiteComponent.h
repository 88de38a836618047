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

    MoveSiteComponent() = default;
    void init(MapObjBase* owner) { _owner = owner; }

    // Ends the walk and stops the running move (204 when a leg was running).
    void siteBreak();
    // The walk's reset without a break.
    void reset();
    // The leg's move events (move id 1561564).
    void onMoveComponentCallback(int32_t event, engine::Node* node, int32_t moveId);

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
    int32_t getSiteIdByIndex(int i) const {
        return i >= 0 && size_t(i) < _siteList.size() ? _siteList[size_t(i)] : 0;
    }
    void setMoveSiteComponentCallback(const EventFn& fn) { _eventFn = fn; }
    // Called by the owner every frame; nothing to do.
    void update(float dt) {}

private:
    void raise(eEventType type);

    MapObjBase* _owner = nullptr;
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
};
