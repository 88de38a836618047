#include "GameRender/Map/MoveSiteComponent.h"

#include "GameRender/Map/MapObjBase.h"

void MoveSiteComponent::raise(eEventType type) {
    if (!_eventFn) return;
    EventFn fn = _eventFn;  // the receiver may replace the function
    fn(type, _owner ? _owner->getRender() : nullptr, 1);
}

void MoveSiteComponent::reset() {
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

void MoveSiteComponent::siteBreak() {
    if (!_owner) return;
    if (_isStart) {
        reset();
        _isBreaking = true;
        _owner->moveBreak();
        _isBreaking = false;
    } else {
        _owner->moveBreak();
    }
}

void MoveSiteComponent::onMoveComponentCallback(int32_t event, engine::Node* node, int32_t moveId) {
    if (moveId != kLegMoveId || event == 1) return;
    if (event == 3 && _isBreaking) raise(kEvent_Break);
}
