#pragma once
// A developer layer of the map view for trying out an angel's view fan: it draws the fan in front
// of one test object (the object layer's child tagged 100100) and, on a left click, tells whether
// the clicked point lies in the fan and marks the point for 3 seconds. It also holds the plane
// tests for points and circles in a circular sector. Play never creates one.
#include <cstdint>

#include "engine/Node.h"
#include "engine/Types.h"

namespace engine {
class DrawNode;
class EventMouse;
class EventListenerMouse;
}  // namespace engine
class Map45SpaceView;
class MapObjBase;
class UiTipLabel;

class MapLayerAngelView : public engine::Node {
public:
    static constexpr int kTestObjTag = 100100;
    static constexpr float kFanRadius = 120.f;
    static constexpr float kFanOpening = 60.f;  // degrees, half on each side of the heading
    static constexpr float kFanArcStep = 6.f;
    static constexpr float kMarkerRadius = 30.f;
    static constexpr float kMarkerTime = 3.f;
    static constexpr int kDrawNodeZ = 1000;
    static constexpr int kTipLabelZ = 10000;

    static MapLayerAngelView* create();
    bool init() override;
    ~MapLayerAngelView() override;

    void setMapView(Map45SpaceView* view);
    Map45SpaceView* getMapView() const { return _mapView; }
    // Takes the object layer's child tagged 100100 as the test object (none when there is none).
    void init_obj();
    MapObjBase* getTestObj() const { return _testObj; }

    void update_draw(float dt);
    void onMouseDown(engine::EventMouse* event);

    void drawAngelFan(MapObjBase* obj, bool useAngle, float angle);
    void drawAngelFan_mapView(MapObjBase* obj, bool useAngle, float angle);
    void drawCircle(const engine::Vec2& centre, float radius);

    bool checkHitInFan_2d(MapObjBase* obj, const engine::Vec2& worldPoint) const;
    bool checkHitInFan_map45(MapObjBase* obj, const engine::Vec2& worldPoint) const;
    bool checkCircleIntersectFan_2d(MapObjBase* obj, const engine::Vec2& worldPoint, float radius) const;

    engine::DrawNode* getDrawNode() const { return _drawNode; }
    UiTipLabel* getTipLabel() const { return _tipLabel; }
    const engine::Vec2& getMarkerCentre() const { return _markerCentre; }
    float getMarkerRadius() const { return _markerRadius; }
    float getMarkerTime() const { return _markerTime; }
    bool isMarkerShown() const { return _markerShown; }

    // ---- plane tests ----
    // d = p - c: |d|^2 <= r2 and d . u > |d| cosHalf (u a unit vector).
    static bool isPointInCircularSector1(float cx, float cy, float ux, float uy, float r2, float cosHalf, float px,
                                         float py);
    // The same without a square root.
    static bool isPointInCircularSector2(float cx, float cy, float ux, float uy, float r2, float cosHalf, float px,
                                         float py);
    // The second form through the sign bits.
    static bool isPointInCircularSector3(float cx, float cy, float ux, float uy, float r2, float cosHalf, float px,
                                         float py);
    // The sector taken as the triangle of its two radius ends (at radius / cos) and the strict radius.
    static bool isPointInCircularSector_ravel(float cx, float cy, float ux, float uy, float radius,
                                              float openingDegrees, float px, float py);
    // Edges count as inside.
    static bool isPointInTriangle4(const engine::Vec2& a, const engine::Vec2& b, const engine::Vec2& c,
                                   const engine::Vec2& p);
    // The sign tells the side of the line through (x1, y1) and (x2, y2).
    static float EvaluatePointToLine(float x, float y, float x1, float y1, float x2, float y2);
    static bool isCircleIntersectLineSeg(float cx, float cy, float r, float x1, float y1, float x2, float y2);
    // Fan with apex o, axis end e (radius |e - o|) and full opening in radians.
    static bool isCircleIntersectFan(float cx, float cy, float r, float ox, float oy, float ex, float ey,
                                     float opening);
    // (length, 0) turned by -degrees (the map's raw angles run clockwise).
    static engine::Vec2 fanDirection(float headingDegrees, float length);

protected:
    MapLayerAngelView() = default;

private:
    engine::Vec2 renderPos(MapObjBase* obj) const;

    Map45SpaceView* _mapView = nullptr;
    engine::Node* _objLayer = nullptr;
    engine::DrawNode* _drawNode = nullptr;
    MapObjBase* _testObj = nullptr;
    engine::Node* _testNode = nullptr;  // retained while it is the test object
    UiTipLabel* _tipLabel = nullptr;
    engine::EventListenerMouse* _mouse = nullptr;
    engine::Vec2 _markerCentre;
    float _markerRadius = 1.f;
    float _markerTime = 0.f;
    bool _markerShown = false;
};
