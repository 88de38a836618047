/*
 * Steers a MapCamera in two ways: a trace, where update moves it after a retained target each
 * frame, and a focus, where the action player takes it to a fixed point. A trace runs from
 * startTrace through update to stopTrace and ends in finishStop, either at once or when the action
 * that restores the scale is done. A focus is refused while a trace runs.
 */
#include "GameRender/Map/MapCameraTracer.h"

#include <cmath>

#include "GameRender/Map/ActionPlayer.h"
#include "GameRender/Map/MapCamera.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"

MapCameraTracer* MapCameraTracer::create() {
    auto* t = new MapCameraTracer;
    if (!t->init()) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

bool MapCameraTracer::init() {
    if (!Node::init()) return false;
    scheduleUpdate();
    // While it traces (with the swallow flag) or focuses, the touches stop here.
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch*, engine::Event*) { return isSwallowingTouches(); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

MapCameraTracer::~MapCameraTracer() {
    // The camera's actions of this tracer must not call back into it.
    if (_camera && ActionPlayer::hasInstance()) {
        ActionPlayer* player = ActionPlayer::getInstance();
        // Reason kFocusReason + 1 is the scale restore begun by stopTrace; the other two belong to
        // a focus. The stops need the camera, so it is released only afterwards.
        player->stopPAction_Scale(_camera, kFocusReason + 1);
        player->stopPAction_Move(_camera, kFocusReason);
        player->stopPAction_Scale(_camera, kFocusReason);
    }
    if (_target) _target->release();
    if (_camera) _camera->release();
}

void MapCameraTracer::setMapCamera(MapCamera* camera) {
    // Retaining first keeps the camera alive when the same one is set again.
    if (camera) camera->retain();
    if (_camera) _camera->release();
    _camera = camera;
}

void MapCameraTracer::emit(eCameraTracerEventType e) {
    if (_callback) _callback(this, e);
}

bool MapCameraTracer::startTrace(engine::Node* node, bool, float gear, bool slide, bool transition, bool bars) {
    StartTraceParam p;
    p.target = node;
    p.swallowTouches = true;
    p.gearScale = gear;
    p.slideMovieBars = slide;
    p.transition = transition;
    p.movieBars = bars;
    return startTrace(p);
}

bool MapCameraTracer::startTrace(const StartTraceParam& param) {
    if (!_enabled || !_camera || !param.target) return false;
    if (_target) _target->release();
    _param = param;
    _target = param.target;
    _target->retain();
    // A trace started during another keeps the scale saved by the first, so stopping returns to
    // the scale from before both.
    if (!_tracing) _scaleBefore = _camera->getScale();
    _tracing = true;
    _reached = false;
    _camera->setIsTracing(true);
    emit(kEvent_TraceStart);
    return true;
}

engine::Vec2 MapCameraTracer::targetPoint() const {
    // The target's place in the camera's parent space (the map view).
    engine::Node* world = _camera->getParent();
    engine::Node* parent = _target->getParent();
    if (!parent || !world || parent == world) return _target->getPosition();
    return world->convertToNodeSpace(parent->convertToWorldSpace(_target->getPosition()));
}

void MapCameraTracer::update(float dt) {
    if (!_tracing || !_camera || !_target) return;
    engine::Vec2 goal = targetPoint();
    // A gear of 0 or less keeps the present scale, so the trace follows only the position.
    float goalScale = _param.gearScale > 0.f ? 1.f / MapCamera::convert_GearScale_to_ZoomScale(_param.gearScale)
                                             : _camera->getScale();
    engine::Vec2 p = _camera->getPosition();
    float s = _camera->getScale();
    if (_param.transition) {
        // Compounds the share over the frame time, so the speed does not depend on the frame rate:
        // 1/60 s covers 0.15 of the way and 1/30 s covers 1 - 0.85 x 0.85 = 0.2775.
        float share = 1.f - std::pow(1.f - kFollowShare, dt * 60.f);
        if (!(share > 0.f)) share = 0.f;
        p = {p.x + (goal.x - p.x) * share, p.y + (goal.y - p.y) * share};
        s = s + (goalScale - s) * share;
    } else {
        p = goal;
        s = goalScale;
    }
    float dx = goal.x - p.x, dy = goal.y - p.y;
    // An easing step covers only part of the way, so close values are snapped to the goal; the
    // equality test below, which leads to the reached event, relies on this.
    if (dx * dx + dy * dy <= 1.f && std::fabs(goalScale - s) < 1e-3f) {
        p = goal;
        s = goalScale;
    }
    _camera->setPosition(p);
    _camera->setScale(s);
    _camera->applyToWorld();
    if (!_reached && p == goal && s == goalScale) {
        _reached = true;
        emit(kEvent_TargetReached);
    }
}

void MapCameraTracer::stopTrace(int restoreLevel, bool a, bool b) {
    if (!_tracing) return;
    // Cleared first so that update no longer writes the scale while the restore changes it. The
    // camera's own tracing flag stays set until finishStop, so pan and zoom are still ignored
    // meanwhile.
    _tracing = false;
    if (_target) {
        _target->release();
        _target = nullptr;
    }
    emit(kEvent_StopBegin);
    if (restoreLevel != 0 && _camera) {
        ActionPlayer* player = ActionPlayer::getInstance();
        ActionPlayer::ActionParam* p = player->createActionParam();
        p->node = _camera;
        p->duration = kRestoreDuration;
        // A separate reason keeps a new focus, which stops the actions under kFocusReason, from
        // cutting off the restore.
        p->reason = kFocusReason + 1;
        p->callback = [this](engine::Node*, int event, ActionPlayer::ActionParam*) {
            if (event == ActionPlayer::kEvent_Done) finishStop();
        };
        player->playPAction_Scale(p, _scaleBefore);
        return;
    }
    if (_camera) _camera->setScale(_scaleBefore);
    finishStop();
}

void MapCameraTracer::finishStop() {
    if (_camera) {
        // The camera accepts pan and zoom again before the callback and the custom event go out,
        // so listeners can already use it.
        _camera->setIsTracing(false);
        _camera->applyToWorld();
    }
    emit(kEvent_Stopped);
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(kStopEventName, this);
}

bool MapCameraTracer::startFocusTo(bool move, bool zoom, const engine::Vec2& point, float gear, bool flag,
                                   std::function<void(engine::Node*, int)> callback) {
    if (_tracing || !_camera) return false;
    ActionPlayer* player = ActionPlayer::getInstance();
    player->stopPAction_Move(_camera, kFocusReason);
    player->stopPAction_Scale(_camera, kFocusReason);
    // Set after the stops, because the callback of an earlier move clears the flag on any event.
    _focusing = true;
    if (zoom && gear > 0.f) {
        ActionPlayer::ActionParam* s = player->createActionParam();
        s->node = _camera;
        s->duration = kFocusDuration;
        s->reason = kFocusReason;
        player->playPAction_Scale(s, 1.f / MapCamera::convert_GearScale_to_ZoomScale(gear));
    }
    // The move is played even when the move flag is false, then with duration 0, because its
    // callback is what ends the focus; the scale action has none.
    ActionPlayer::ActionParam* m = player->createActionParam();
    m->node = _camera;
    m->duration = move ? kFocusDuration : 0.f;
    m->reason = kFocusReason;
    m->callback = [this, callback](engine::Node* node, int event, ActionPlayer::ActionParam*) {
        _focusing = false;
        if (callback) callback(node, event);
    };
    player->playPAction_Move(m, point);
    return true;
}
