#pragma once
// The play camera: a node whose position is the map-view point shown at the screen anchor and
// whose scale is 1 / zoom. Each step it places its map world (the map view) so that this holds:
//     world position = anchor x visible size - position x zoom + shake offset, world scale = zoom.
// Zoom equals the gear; the gears are 0.5, 1, 2 and 3.
//
// In fix mode the position is kept inside the fix rectangle (once one is set). While the camera is tracing (driven
// by its tracer) pan and zoom are ignored.
//
// One-finger pan: start records the finger; the pan starts once the finger has gone more than 24
// pixels from where it went down (squared distance above 576), so a tap does not shake the map,
// and from there the map follows the finger (it does not jump by those 24 pixels); end answers 0
// when that finger was not panning (or the camera is tracing), 2 after a pan, 1 for a tap.
#include "engine/Node.h"

class MapCamera : public engine::Node {
public:
    static constexpr float kPanThresholdSq = 576.f;
    static constexpr float kMinGear = 0.5f;
    static constexpr float kMaxGear = 3.f;

    static MapCamera* create();
    bool init() override;

    void setMapWorld(engine::Node* world) { _world = world; }
    engine::Node* getMapWorld() const { return _world; }
    void setIsFixMode(bool fix) { _fixMode = fix; }
    bool getIsFixMode() const { return _fixMode; }
    void setFixRect(const engine::Rect& rect) {
        _fixRect = rect;
        _fixRectSet = true;
    }
    const engine::Rect& getFixRect() const { return _fixRect; }
    // The position clamped into the fix rectangle (unchanged outside fix mode).
    engine::Vec2 clampToFixRect(const engine::Vec2& p) const;

    const engine::Vec2& getPos() const { return getPosition(); }
    engine::Node* getCameraTarget() { return this; }
    engine::Node* getShakeNode() const { return _shake; }
    void setIsShaking(bool shaking) { _shaking = shaking; }
    bool getIsShaking() const { return _shaking; }
    void setIsTracing(bool tracing) { _tracing = tracing; }
    bool getIsTracing() const { return _tracing; }

    void touches_translate_Start(int touchId, const engine::Vec2& point);
    void touches_translate_Move(int touchId, const engine::Vec2& point);
    int touches_translate_End(int touchId);
    bool is_touches_translate_start() const { return _panning; }
    int get_touches_translate_touchId() const { return _panning ? _panTouchId : -1; }
    // Ends a two-finger zoom: any pan stops, and the zoom is brought into 0.5 .. maxZoom; with
    // snap, to the nearest gear below that limit. With keepPos the map point at the screen anchor
    // stays where it is; else the point between the two fingers (screen points) stays under them.
    void touches_zoom_End(const engine::Vec2& p1, const engine::Vec2& p2, bool keepPos, float maxZoom, bool snap);

    // Sets the camera scale, keeping the map point under the screen point where it is.
    void zoom(const engine::Vec2& screenPoint, float cameraScale, const engine::Vec2& offset);

    engine::Vec2 calcScreenAp(const engine::Vec2& screenPoint) const;
    void setScreenAp(const engine::Vec2& anchor) { _screenAp = anchor; }
    const engine::Vec2& getScreenAp() const { return _screenAp; }
    // The anchor moves to the screen point without the picture moving; the camera position that
    // keeps it so is returned (and set).
    engine::Vec2 setScreenApByPosW_immediately(const engine::Vec2& screenPoint);
    // The map-view point shown at a screen point.
    engine::Vec2 convertScreenToMap(const engine::Vec2& screenPoint) const;

    static float convert_GearScale_to_ZoomScale(float gear) { return gear; }
    // The gear of a zoom: with whole, a whole number (0.5 below 1); else the zoom itself.
    static float convert_ZoomScale_to_GearScale(float zoom, bool whole);
    float getZoomScale() const;
    float getGearScale() const { return convert_ZoomScale_to_GearScale(getZoomScale(), true); }
    void setGearScaleInit(float gear) { _gearInit = gear; }
    float getGearScaleInit() const { return _gearInit; }
    // The camera scale of a gear level.
    float calcCameraAdaptScale(float level) const;

    // Places the map world; the camera's own step.
    void update(float dt) override;
    void applyToWorld();

protected:
    MapCamera() = default;

private:
    engine::Vec2 anchorPoint() const;

    engine::Node* _world = nullptr;
    engine::Node* _shake = nullptr;
    bool _fixMode = false;
    engine::Rect _fixRect;
    bool _fixRectSet = false;
    bool _shaking = false;
    bool _tracing = false;
    engine::Vec2 _screenAp{0.5f, 0.5f};
    float _gearInit = 1.f;

    bool _panning = false;
    bool _panMoved = false;
    int _panTouchId = -1;
    engine::Vec2 _panStart;
    engine::Vec2 _panCameraStart;
};
