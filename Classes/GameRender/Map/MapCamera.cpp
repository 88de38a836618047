/*
 * Turns pans, pinch ends and anchor changes into the position and scale of the camera node and
 * writes them to the map world. Screen points become map points through convertScreenToMap, which
 * reads the present position, scale and anchor, so the map point is taken first and the state
 * changed afterwards. The fix rectangle is applied by the pan and again in each update.
 */
#include "GameRender/Map/MapCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"

MapCamera* MapCamera::create() {
    auto* c = new MapCamera;
    if (!c->init()) {
        delete c;
        return nullptr;
    }
    c->autorelease();
    return c;
}

bool MapCamera::init() {
    if (!Node::init()) return false;
    _shake = engine::Node::create();
    addChild(_shake);
    scheduleUpdate();
    return true;
}

engine::Vec2 MapCamera::clampToFixRect(const engine::Vec2& p) const {
    // A negative width or height would give std::clamp a low bound above its high bound, which is
    // undefined, so such a rectangle leaves the point alone.
    if (!_fixMode || !_fixRectSet || _fixRect.size.width < 0 || _fixRect.size.height < 0) return p;
    float x = std::clamp(p.x, _fixRect.origin.x, _fixRect.origin.x + _fixRect.size.width);
    float y = std::clamp(p.y, _fixRect.origin.y, _fixRect.origin.y + _fixRect.size.height);
    return {x, y};
}

float MapCamera::getZoomScale() const {
    float s = getScale();
    // A zero, negative or non-finite scale answers 1, so a zero scale does not become a division
    // by zero.
    return s > 0.f && std::isfinite(s) ? 1.f / s : 1.f;
}

float MapCamera::convert_ZoomScale_to_GearScale(float zoom, bool whole) {
    if (!whole) return zoom;
    // The 0.001 tolerance absorbs rounding from 1 / scale: 0.9995 counts as 1 and 2.9995 as 3.
    // Written negated, the test also sends NaN to the lowest gear.
    if (!(zoom >= 1.f - 1e-3f)) return kMinGear;
    return std::floor(zoom + 1e-3f);
}

float MapCamera::calcCameraAdaptScale(float level) const {
    float zoomScale = convert_GearScale_to_ZoomScale(std::clamp(level, kMinGear, kMaxGear));
    return 1.f / zoomScale;
}

engine::Vec2 MapCamera::anchorPoint() const {
    engine::Size v = engine::Director::getInstance()->getVisibleSize();
    return {_screenAp.x * v.width, _screenAp.y * v.height};
}

engine::Vec2 MapCamera::calcScreenAp(const engine::Vec2& p) const {
    engine::Size v = engine::Director::getInstance()->getVisibleSize();
    return {v.width > 0 ? p.x / v.width : 0.f, v.height > 0 ? p.y / v.height : 0.f};
}

engine::Vec2 MapCamera::convertScreenToMap(const engine::Vec2& s) const {
    float z = getZoomScale();
    engine::Vec2 a = anchorPoint();
    return {getPositionX() + (s.x - a.x) / z, getPositionY() + (s.y - a.y) / z};
}

engine::Vec2 MapCamera::setScreenApByPosW_immediately(const engine::Vec2& screenPoint) {
    // Must be read before the anchor changes, because the conversion measures from the old anchor.
    engine::Vec2 m = convertScreenToMap(screenPoint);
    _screenAp = calcScreenAp(screenPoint);
    setPosition(m);
    return m;
}

void MapCamera::zoom(const engine::Vec2& screenPoint, float cameraScale, const engine::Vec2& offset) {
    if (_tracing || !(cameraScale > 0.f) || !std::isfinite(cameraScale)) return;
    // Taken at the old scale. With anchor x 500, camera x 100 and zoom 1, screen x 700 shows map x
    // 300; at zoom 2 the camera goes to 300 - 200 / 2 = 200, which still shows 300 there.
    engine::Vec2 m = convertScreenToMap(screenPoint);
    engine::Vec2 a = anchorPoint();
    float z = 1.f / cameraScale;
    setScale(cameraScale);
    setPosition({m.x - (screenPoint.x - a.x) / z + offset.x, m.y - (screenPoint.y - a.y) / z + offset.y});
    applyToWorld();
}

void MapCamera::touches_translate_Start(int touchId, const engine::Vec2& point) {
    if (_tracing) return;
    _panning = true;
    _panMoved = false;
    _panTouchId = touchId;
    _panStart = point;
    _panCameraStart = getPosition();
}

void MapCamera::touches_translate_Move(int touchId, const engine::Vec2& point) {
    if (!_panning || touchId != _panTouchId || _tracing) return;
    float dx = point.x - _panStart.x, dy = point.y - _panStart.y;
    if (!_panMoved) {
        if (dx * dx + dy * dy <= kPanThresholdSq) return;
        // The pan starts here: the map follows the finger from this point on, without a jump by
        // the distance that was needed to tell a pan from a tap.
        _panMoved = true;
        _panStart = point;
        _panCameraStart = getPosition();
        return;
    }
    // Finger travel is in screen pixels and the scale is map units per pixel: at zoom 2 a 100
    // pixel drag moves the camera 50 units, opposite to the finger.
    float s = getScale();
    setPosition(clampToFixRect({_panCameraStart.x - dx * s, _panCameraStart.y - dy * s}));
    applyToWorld();
}

int MapCamera::touches_translate_End(int touchId) {
    if (!_panning || touchId != _panTouchId || _tracing) return 0;
    _panning = false;
    _panTouchId = -1;
    return _panMoved ? 2 : 1;
}

void MapCamera::touches_zoom_End(const engine::Vec2& p1, const engine::Vec2& p2, bool keepPos, float maxZoom,
                                 bool snap) {
    _panning = false;
    _panTouchId = -1;
    if (_tracing) return;
    const float top = std::max(kMinGear, maxZoom);
    float z = std::clamp(getZoomScale(), kMinGear, top);
    if (snap) {
        // The nearest gear that the limit allows: 0.5 or a whole number.
        float best = kMinGear;
        // The strict comparison lets the lower gear win a tie: a zoom of 1.5 snaps to 1.
        for (float g = 1.f; g <= top + 1e-3f; g += 1.f)
            if (std::fabs(g - z) < std::fabs(best - z)) best = g;
        z = best;
    }
    if (keepPos) {
        setScale(1.f / z);  // the map point at the screen anchor stays
        applyToWorld();
    } else {
        zoom({(p1.x + p2.x) / 2.f, (p1.y + p2.y) / 2.f}, 1.f / z, {0.f, 0.f});  // the point between the fingers stays
    }
}

void MapCamera::update(float dt) {
    setPosition(clampToFixRect(getPosition()));
    applyToWorld();
}

void MapCamera::applyToWorld() {
    if (!_world) return;
    float z = getZoomScale();
    engine::Vec2 a = anchorPoint();
    // Added after the zoom, so the shake offset counts in screen pixels at any zoom.
    engine::Vec2 shake = _shaking && _shake ? _shake->getPosition() : engine::Vec2();
    _world->setScale(z);
    _world->setPosition({a.x - getPositionX() * z + shake.x, a.y - getPositionY() * z + shake.y});
}
