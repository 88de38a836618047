/*
 * Draws a red fan at a test object's position along its heading and tests left clicks against it,
 * showing 1 or 0 in a label and a circle at the click for a while. setMapView has to come before
 * init_obj, which looks the object up in the layer cached there; with no test object, drawing and
 * clicks do nothing. The click checks bring the fan and the point into one space and pass them to
 * the plane tests at the end, which work on their arguments alone.
 */
#include "GameRender/Map/MapLayerAngelView.h"

#include <cmath>
#include <cstdio>

#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjBase.h"
#include "UI/UiTipLabel.h"
#include "engine/DrawNode.h"
#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.f;
const engine::Color4F kFanColour(1.f, 0.f, 0.f, 1.f);
const engine::Color4F kMarkerColour(1.f, 0.5f, 0.f, 1.f);

// Positive angles turn counterclockwise with y pointing up: (1, 0) turned by a quarter circle
// becomes (0, 1).
engine::Vec2 rotated(const engine::Vec2& v, float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

MapLayerAngelView* MapLayerAngelView::create() {
    auto* v = new MapLayerAngelView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool MapLayerAngelView::init() {
    if (!engine::Node::init()) return false;
    _mouse = engine::EventListenerMouse::create();
    _mouse->retain();
    _mouse->onMouseDown = [this](engine::EventMouse* e) { onMouseDown(e); };
    _mouse->onMouseUp = [](engine::EventMouse*) {};
    _mouse->onMouseMove = [](engine::EventMouse*) {};
    _mouse->onMouseScroll = [](engine::EventMouse*) {};
    if (getEventDispatcher()) getEventDispatcher()->addEventListenerWithSceneGraphPriority(_mouse, this);

    _drawNode = engine::DrawNode::create(1);
    _drawNode->setLineWidth(1);
    addChild(_drawNode, kDrawNodeZ);
    _tipLabel = UiTipLabel::create();
    addChild(_tipLabel, kTipLabelZ);
    schedule([this](float dt) { update_draw(dt); }, "angel_view_draw");
    return true;
}

MapLayerAngelView::~MapLayerAngelView() {
    if (_mouse) {
        // The mouse handler captures this view, so the listener has to leave the dispatcher before
        // the view is gone.
        if (getEventDispatcher()) getEventDispatcher()->removeEventListener(_mouse);
        _mouse->release();
    }
    if (_testNode) _testNode->release();
}

void MapLayerAngelView::setMapView(Map45SpaceView* view) {
    _mapView = view;
    _objLayer = view ? view->getLayer(Map45SpaceView::kLayer_MapObj) : nullptr;
}

void MapLayerAngelView::init_obj() {
    // Both pointers are cleared first, so a failed lookup leaves no test object. They refer to the
    // same object: _testNode carries the reference that keeps it alive, _testObj gives access to
    // the map object methods.
    if (_testNode) _testNode->release();
    _testNode = nullptr;
    _testObj = nullptr;
    if (!_objLayer) return;
    engine::Node* n = _objLayer->getChildByTag(kTestObjTag);
    auto* obj = dynamic_cast<MapObjBase*>(n);
    if (!obj) return;
    _testNode = n;
    _testNode->retain();
    _testObj = obj;
}

engine::Vec2 MapLayerAngelView::renderPos(MapObjBase* obj) const {
    return obj && obj->getRender() ? obj->getRender()->getPosition() : engine::Vec2();
}

engine::Vec2 MapLayerAngelView::fanDirection(float headingDegrees, float length) {
    // The minus sign makes headings grow clockwise with y pointing up: heading 0 points along +x,
    // and heading 90 with length 100 gives (0, -100).
    return rotated({length, 0.f}, -headingDegrees * kDegToRad);
}

void MapLayerAngelView::update_draw(float dt) {
    if (!_testObj) return;
    // The draw node keeps its shapes until cleared, so the fan and the marker are drawn anew each
    // step.
    _drawNode->clear();
    drawAngelFan(_testObj, true, _testObj->getAngle2D());
    if (_markerShown) {
        _markerTime += dt;
        drawCircle(_markerCentre, _markerRadius);
        // Checked after drawing, so the marker is still drawn in the step in which its time runs
        // out. A new click sets the time back to 0.
        if (_markerTime > kMarkerTime) _markerShown = false;
    }
}

void MapLayerAngelView::onMouseDown(engine::EventMouse* event) {
    if (!_testObj || !event || event->getMouseButton() != engine::EventMouse::MouseButton::BUTTON_LEFT) return;
    engine::Vec2 p = event->getLocation();
    bool hit = checkHitInFan_2d(_testObj, p);
    (void)checkCircleIntersectFan_2d(_testObj, p, kMarkerRadius);
    engine::Vec2 local = _mapView ? _mapView->convertToNodeSpace(p) : p;
    _markerCentre = local;
    _markerRadius = kMarkerRadius;
    _markerTime = 0.f;
    _markerShown = true;
    char text[16];
    std::snprintf(text, sizeof text, "%d", hit ? 1 : 0);
    _tipLabel->bindInfo(text, local);
    _tipLabel->setScale(2.f);
}

void MapLayerAngelView::drawAngelFan(MapObjBase* obj, bool useAngle, float angle) {
    if (!obj) return;
    float heading = useAngle ? angle : float(obj->getFaceAngleFix());
    engine::Vec2 pos = renderPos(obj);
    std::vector<engine::Vec2> pts;
    float half = kFanOpening * 0.5f;
    pts.push_back(pos + fanDirection(heading - half, kFanRadius));
    // The steps need not land on the far edge, which is why it is added after the loop. With an
    // opening of 60 and a step of 25, k takes -30, -5 and 20, and the edge at +30 follows.
    for (float k = -half; k < half; k += kFanArcStep) pts.push_back(pos + fanDirection(heading + k, kFanRadius));
    pts.push_back(pos + fanDirection(heading + half, kFanRadius));
    // The polygon is left open, so it gives only the arc; the two lines below join its ends to the
    // centre.
    _drawNode->drawPoly(pts.data(), unsigned(pts.size()), false, kFanColour);
    _drawNode->drawLine(pos, pts.front(), kFanColour);
    _drawNode->drawLine(pos, pts.back(), kFanColour);
}

void MapLayerAngelView::drawAngelFan_mapView(MapObjBase* obj, bool useAngle, float angle) {
    if (!obj || !_mapView) return;
    float heading = useAngle ? angle : float(obj->getFaceAngleFix());
    LocRf c = obj->getLocRf();
    // Each fan point is placed in LocRf coordinates and only then converted, so the fan takes the
    // shape the map's projection gives it, and kFanRadius counts in LocRf units here, not in
    // drawing units.
    auto toPosL = [&](const engine::Vec2& v) { return _mapView->convert_LocRf_to_PosL(v); };
    std::vector<engine::Vec2> pts;
    float half = kFanOpening * 0.5f;
    pts.push_back(toPosL(c + fanDirection(heading - half, kFanRadius)));
    for (float k = -half; k < half; k += kFanArcStep) pts.push_back(toPosL(c + fanDirection(heading + k, kFanRadius)));
    pts.push_back(toPosL(c + fanDirection(heading + half, kFanRadius)));
    engine::Vec2 pos = toPosL(c);
    _drawNode->drawPoly(pts.data(), unsigned(pts.size()), false, kFanColour);
    _drawNode->drawLine(pos, pts.front(), kFanColour);
    _drawNode->drawLine(pos, pts.back(), kFanColour);
}

void MapLayerAngelView::drawCircle(const engine::Vec2& centre, float radius) {
    _drawNode->drawCircle(centre, radius, 0.f, 16, true, kMarkerColour);
}

bool MapLayerAngelView::checkHitInFan_2d(MapObjBase* obj, const engine::Vec2& worldPoint) const {
    if (!obj) return false;
    engine::Vec2 c = renderPos(obj);
    engine::Vec2 axis = fanDirection(obj->getAngle2D(), kFanRadius);
    // The render position is compared with the click in the map view's space, so the world point
    // is converted first.
    engine::Vec2 p = _mapView ? _mapView->convertToNodeSpace(worldPoint) : worldPoint;
    return isPointInCircularSector_ravel(c.x, c.y, axis.x, axis.y, kFanRadius, kFanOpening, p.x, p.y);
}

bool MapLayerAngelView::checkHitInFan_map45(MapObjBase* obj, const engine::Vec2& worldPoint) const {
    if (!obj || !_mapView) return false;
    engine::Vec2 c = obj->getLocRf();
    engine::Vec2 axis = fanDirection(float(obj->getFaceAngleFix()), kFanRadius);
    // Here centre, axis and click are all LocRf values, and the heading is getFaceAngleFix instead
    // of getAngle2D.
    engine::Vec2 p = _mapView->convert_posW_to_LocRf(worldPoint);
    return isPointInCircularSector_ravel(c.x, c.y, axis.x, axis.y, kFanRadius, kFanOpening, p.x, p.y);
}

bool MapLayerAngelView::checkCircleIntersectFan_2d(MapObjBase* obj, const engine::Vec2& worldPoint,
                                                   float radius) const {
    if (!obj) return false;
    engine::Vec2 c = renderPos(obj);
    engine::Vec2 axis = fanDirection(obj->getAngle2D(), kFanRadius);
    engine::Vec2 p = _mapView ? _mapView->convertToNodeSpace(worldPoint) : worldPoint;
    // The end point of the fan's middle line carries both direction and radius to
    // isCircleIntersectFan, which takes the opening in radians, unlike the sector test above.
    engine::Vec2 e = c + axis;
    return isCircleIntersectFan(p.x, p.y, radius, c.x, c.y, e.x, e.y, kFanOpening * kDegToRad);
}

// ---- plane tests ----

bool MapLayerAngelView::isPointInCircularSector1(float cx, float cy, float ux, float uy, float r2, float cosHalf,
                                                 float px, float py) {
    // Here (ux, uy) must have length 1, r2 is the squared radius and cosHalf the cosine of half
    // the opening. A point is inside when its projection on the axis exceeds distance x cosHalf:
    // for axis (1, 0), cosHalf 0.5 and offset (3, 4), 3 > 5 x 0.5 holds.
    float dx = px - cx, dy = py - cy;
    float sq = dx * dx + dy * dy;
    if (sq > r2) return false;
    return dx * ux + dy * uy > std::sqrt(sq) * cosHalf;
}

bool MapLayerAngelView::isPointInCircularSector2(float cx, float cy, float ux, float uy, float r2, float cosHalf,
                                                 float px, float py) {
    // Same inputs as the first variant, but squares are compared to avoid the square root.
    // Squaring keeps the order of two non-negative values and reverses it for two negative ones,
    // hence the two comparisons. With cosHalf -0.5 and offset (-3, 4), 9 < 25 x 0.25 fails, so the
    // point is outside. With mixed signs the sign of t decides.
    float dx = px - cx, dy = py - cy;
    float sq = dx * dx + dy * dy;
    if (sq > r2) return false;
    float t = dx * ux + dy * uy;
    if (cosHalf >= 0.f && t >= 0.f) return t * t > sq * cosHalf * cosHalf;
    if (cosHalf < 0.f && t < 0.f) return t * t < sq * cosHalf * cosHalf;
    return t >= 0.f;
}

bool MapLayerAngelView::isPointInCircularSector3(float cx, float cy, float ux, float uy, float r2, float cosHalf,
                                                 float px, float py) {
    float dx = px - cx, dy = py - cy;
    float sq = dx * dx + dy * dy;
    if (sq > r2) return false;
    float t = dx * ux + dy * uy;
    // Negative zero has its sign bit set, so the extra test makes it count as non-negative.
    bool tNeg = std::signbit(t) && t != 0.f;
    bool cNeg = std::signbit(cosHalf) && cosHalf != 0.f;
    if (tNeg != cNeg) return !tNeg;
    // Same sign: compare t|t| with cosHalf|cosHalf| |d|^2.
    float lhs = tNeg ? -(t * t) : t * t;
    float rhs = cNeg ? -(sq * cosHalf * cosHalf) : sq * cosHalf * cosHalf;
    return lhs > rhs;
}

bool MapLayerAngelView::isPointInCircularSector_ravel(float cx, float cy, float ux, float uy, float radius,
                                                      float openingDegrees, float px, float py) {
    float a = std::atan2(uy, ux);
    // The triangle has its tip at the centre and its base across the axis at the fan's radius, and
    // the distance test cuts it down to the arc. Radius 100 and opening 90 give base corners 100
    // to either side. The tangent limits this to openings below 180 degrees. Only the direction of
    // (ux, uy) is used, so its length is free, and a point exactly on the arc is outside.
    float side = radius * std::tan(openingDegrees * 0.5f * kDegToRad);
    engine::Vec2 c(cx, cy), p(px, py);
    engine::Vec2 b1 = c + rotated({radius, side}, a);
    engine::Vec2 b2 = c + rotated({radius, -side}, a);
    return isPointInTriangle4(c, b1, b2, p) && c.distanceSquared(p) < radius * radius;
}

bool MapLayerAngelView::isPointInTriangle4(const engine::Vec2& a, const engine::Vec2& b, const engine::Vec2& c,
                                           const engine::Vec2& p) {
    engine::Vec2 pa = a - p, pb = b - p, pc = c - p;
    float m = pa.cross(pb);
    // Multiplying cross products compares their signs without fixing which sign is meant, so the
    // corners may run clockwise or counterclockwise.
    return m * pb.cross(pc) >= 0.f && m * pc.cross(pa) >= 0.f;
}

float MapLayerAngelView::EvaluatePointToLine(float x, float y, float x1, float y1, float x2, float y2) {
    // The result is positive to the right of the direction from the first point to the second,
    // with y pointing up, and 0 on the line. It grows with the segment's length, so only its sign
    // is a plain answer: for (0, 0) to (0, 1), the point (2, 5) gives 2.
    return (y2 - y1) * x + (x1 - x2) * y + (x2 * y1 - x1 * y2);
}

bool MapLayerAngelView::isCircleIntersectLineSeg(float cx, float cy, float r, float x1, float y1, float x2, float y2) {
    engine::Vec2 c(cx, cy), p1(x1, y1), p2(x2, y2);
    engine::Vec2 d = p2 - p1;
    float len = d.length();
    engine::Vec2 nearest = p1;
    // A segment of zero length has no direction to divide out, so its first point stays the
    // nearest one.
    if (len > 0.f) {
        engine::Vec2 u = d / len;
        // The distance along the segment, held to its two ends. For (0, 0) to (10, 0) and a circle
        // at (4, 3), t is 4 and the nearest point (4, 0); a radius of 3 just touches, which
        // counts.
        float t = (c - p1).dot(u);
        if (t <= 0.f) nearest = p1;
        else if (t >= len) nearest = p2;
        else nearest = p1 + u * t;
    }
    return nearest.distanceSquared(c) <= r * r;
}

bool MapLayerAngelView::isCircleIntersectFan(float cx, float cy, float r, float ox, float oy, float ex, float ey,
                                             float opening) {
    engine::Vec2 c(cx, cy), o(ox, oy), e(ex, ey);
    float fanRadius = (e - o).length();
    // Beyond this distance the circle cannot reach the fan: with fan radius 100 and circle radius
    // 10, a centre 111 away is rejected.
    if ((c - o).length() > fanRadius + r) return false;
    engine::Vec2 u = o + rotated(e - o, opening * 0.5f);
    engine::Vec2 w = o + rotated(e - o, -opening * 0.5f);
    // Right of the line from the tip to u and right of the line from w to the tip means between
    // the two edges, which holds for openings up to half a turn. With the distance already
    // checked, such a circle meets the fan; one centred outside the edges can only meet it by
    // touching an edge.
    if (EvaluatePointToLine(cx, cy, ox, oy, u.x, u.y) >= 0.f && EvaluatePointToLine(cx, cy, w.x, w.y, ox, oy) >= 0.f)
        return true;
    return isCircleIntersectLineSeg(cx, cy, r, ox, oy, u.x, u.y) ||
           isCircleIntersectLineSeg(cx, cy, r, ox, oy, w.x, w.y);
}
