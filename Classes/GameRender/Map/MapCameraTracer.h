#pragma once
// Drives the camera after a target node, or to a point.
//
// A trace: event 1 when it starts; each step the camera moves toward the target (the whole way
// at once without the transition flag, else a share of the distance per step) and its scale
// toward 1 / the trace's gear; event 2 the first time it is within a pixel of the target at
// that scale. stopTrace: event 3, the camera's scale goes back to what it was before the trace
// (over 0.3 s when restoreLevel is not 0), then event 4 and the custom engine event
// "MSG_EVENT_CAMERA_TRACE_STOP".
//
// A focus (startFocusTo) moves the camera to a point with the action player, reason 1212107.
// While it traces (with the swallow flag) or focuses, the tracer swallows touches: its touch
// listener takes every touch that begins then, so nodes drawn below it get none.
#include <functional>

#include "engine/Node.h"

class MapCamera;

class MapCameraTracer : public engine::Node {
public:
    enum eCameraTracerEventType {
        kEvent_TraceStart = 1,
        kEvent_TargetReached = 2,
        kEvent_StopBegin = 3,
        kEvent_Stopped = 4,
    };
    static constexpr int kFocusReason = 1212107;
    static constexpr float kFollowShare = 0.15f;  // of the remaining way, per 1/60 s
    static constexpr float kFocusDuration = 0.5f;
    static constexpr float kRestoreDuration = 0.3f;
    static constexpr const char* kStopEventName = "MSG_EVENT_CAMERA_TRACE_STOP";

    struct StartTraceParam {
        engine::Node* target = nullptr;
        bool swallowTouches = true;
        float gearScale = 1.f;
        bool slideMovieBars = false;
        bool transition = false;
        bool movieBars = false;
        bool soulCloseUp = false;
        bool flag = false;
    };

    static MapCameraTracer* create();
    bool init() override;
    ~MapCameraTracer() override;

    // Retained.
    void setMapCamera(MapCamera* camera);
    MapCamera* getMapCamera() const { return _camera; }
    void setIsEnabled(bool enabled) { _enabled = enabled; }
    bool getIsEnabled() const { return _enabled; }
    void setUserTarget(engine::Node* node) { _userTarget = node; }
    engine::Node* getUserTarget() const { return _userTarget; }
    void setCameraTracerEventCallback(std::function<void(MapCameraTracer*, eCameraTracerEventType)> cb) {
        _callback = std::move(cb);
    }

    bool getIsTracing() const { return _tracing; }
    bool getIsFocusing() const { return _focusing; }
    bool isSwallowingTouches() const { return (_tracing && _param.swallowTouches) || _focusing; }
    const StartTraceParam& getStartTraceParam() const { return _param; }

    // False without a camera or a target, or while disabled.
    bool startTrace(const StartTraceParam& param);
    bool startTrace(engine::Node* node, bool ignored, float gear, bool slide, bool transition, bool bars);
    void stopTrace(int restoreLevel, bool a, bool b);
    // False while a trace runs (or without a camera).
    bool startFocusTo(bool move, bool zoom, const engine::Vec2& point, float gear, bool flag,
                      std::function<void(engine::Node*, int)> callback);

    void update(float dt) override;

protected:
    MapCameraTracer() = default;

private:
    engine::Vec2 targetPoint() const;
    void emit(eCameraTracerEventType e);
    void finishStop();

    MapCamera* _camera = nullptr;
    bool _enabled = true;
    engine::Node* _userTarget = nullptr;
    std::function<void(MapCameraTracer*, eCameraTracerEventType)> _callback;
    StartTraceParam _param;
    engine::Node* _target = nullptr;  // retained while tracing
    bool _tracing = false;
    bool _reached = false;
    bool _focusing = false;
    float _scaleBefore = 1.f;
};
