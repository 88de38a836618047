/*
 * Checks the geometry behind a fan-shaped hit test and the debug layer that shows it. The geometry
 * tests call static functions for points in sectors and triangles and for circles against segments
 * and fans, with cases placed close to each boundary. The layer tests then place a tagged object
 * on the map, send mouse events and step the drawing by hand. A left click in world coordinates is
 * turned into a hit result, a tip label and a marker that expires after some drawing time. The
 * layer needs its map view, and the tagged object in place, before it looks that object up.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "GameRender/Map/MapLayerAngelView.h"
#include "UI/UiTipLabel.h"
#include "engine/DrawNode.h"
#include "engine/Event.h"
#include "engine/ui/Widgets.h"
#include "tests/map_style/StyleFixture.h"

using namespace style_test;
using A = MapLayerAngelView;

namespace {
constexpr float kRad = 3.14159265358979f / 180.f;
// Angles here are in degrees and counterclockwise from +x, the opposite turn to the headings that
// fanDirection takes.
engine::Vec2 polar(float len, float deg) { return {len * std::cos(deg * kRad), len * std::sin(deg * kRad)}; }
}  // namespace

TEST(AngelGeometry, SectorAsTriangleWithStrictRadius) {
    struct Case {
        float len, deg;
        bool in;
    } cases[] = {
        {100, 0, true},  {120, 0, false},  {119.9f, 0, true}, {100, 31, false}, {100, -31, false},
        {100, 29, true}, {100, -29, true}, {50, 180, false},  {0, 0, true},
    };
    // The opening is 60 degrees in total, so 29 is inside and 31 is outside on either side of the
    // axis. The radius itself is excluded. A point at 119.9 straight ahead is inside although the
    // chord between the arc's ends lies at 120 * cos 30, about 103.9, so that chord is not the
    // limit.
    for (const Case& c : cases) {
        engine::Vec2 p = engine::Vec2(10, 20) + polar(c.len, c.deg);
        EXPECT_EQ(A::isPointInCircularSector_ravel(10, 20, 1, 0, 120, 60, p.x, p.y), c.in) << c.len << " @ " << c.deg;
    }
    // A turned axis: the sector follows it.
    engine::Vec2 axis = polar(1, 135);
    // The axis at 135 degrees with 30 to each side covers 105 to 165, so 150 is inside and 100 is
    // not.
    engine::Vec2 p = polar(100, 150);
    EXPECT_TRUE(A::isPointInCircularSector_ravel(0, 0, axis.x, axis.y, 120, 60, p.x, p.y));
    p = polar(100, 100);
    EXPECT_FALSE(A::isPointInCircularSector_ravel(0, 0, axis.x, axis.y, 120, 60, p.x, p.y));
}

TEST(AngelGeometry, ThreeSectorFormsAgree) {
    // Openings below and above 180 degrees (negative cosine), points all around.
    for (float openingDeg : {60.f, 120.f, 240.f, 300.f}) {
        // For an opening of 240 degrees the half angle is 120 and its cosine is -0.5. A form that
        // compares squares has to keep track of that sign, or it would mix up the front and the
        // back.
        float cosHalf = std::cos(openingDeg * 0.5f * kRad);
        for (float deg = -180; deg < 180; deg += 7.5f) {
            for (float len : {10.f, 90.f, 130.f}) {
                engine::Vec2 p = polar(len, deg);
                bool truth = len * len <= 100 * 100 && std::fabs(deg) < openingDeg * 0.5f;
                bool s1 = A::isPointInCircularSector1(0, 0, 1, 0, 100 * 100, cosHalf, p.x, p.y);
                bool s2 = A::isPointInCircularSector2(0, 0, 1, 0, 100 * 100, cosHalf, p.x, p.y);
                bool s3 = A::isPointInCircularSector3(0, 0, 1, 0, 100 * 100, cosHalf, p.x, p.y);
                // The 7.5 degree steps land exactly on every half opening used here, such as 30 or
                // 120, where rounding alone decides the answer.
                if (std::fabs(std::fabs(deg) - openingDeg * 0.5f) < 0.01f) continue;  // on an edge: rounding
                EXPECT_EQ(s1, truth) << openingDeg << " " << deg << " " << len;
                EXPECT_EQ(s2, s1) << openingDeg << " " << deg << " " << len;
                EXPECT_EQ(s3, s2) << openingDeg << " " << deg << " " << len;
            }
        }
    }
}

TEST(AngelGeometry, TriangleEdgesCountAsInside) {
    engine::Vec2 a(0, 0), b(10, 0), c(0, 10);
    EXPECT_TRUE(A::isPointInTriangle4(a, b, c, {2, 2}));
    EXPECT_TRUE(A::isPointInTriangle4(a, b, c, {5, 0}));  // on an edge
    EXPECT_TRUE(A::isPointInTriangle4(a, b, c, {5, 5}));  // on the long edge
    EXPECT_TRUE(A::isPointInTriangle4(a, b, c, {0, 0}));  // a corner
    EXPECT_TRUE(A::isPointInTriangle4(a, c, b, {2, 2}));  // either winding
    EXPECT_FALSE(A::isPointInTriangle4(a, b, c, {6, 6}));
    EXPECT_FALSE(A::isPointInTriangle4(a, b, c, {-1, 2}));
}

TEST(AngelGeometry, CircleAgainstSegmentAndFan) {
    EXPECT_GT(A::EvaluatePointToLine(0, 1, 0, 0, 1, 0), -1e9f);
    // The two points lie on opposite sides of the line, so their values must differ in sign and
    // the product is negative.
    EXPECT_LT(A::EvaluatePointToLine(0, 1, 0, 0, 1, 0) * A::EvaluatePointToLine(0, -1, 0, 0, 1, 0), 0.f);
    EXPECT_TRUE(A::isCircleIntersectLineSeg(5, 3, 3, 0, 0, 10, 0));  // touches the middle
    EXPECT_FALSE(A::isCircleIntersectLineSeg(5, 3.1f, 3, 0, 0, 10, 0));
    EXPECT_TRUE(A::isCircleIntersectLineSeg(-2, 0, 2, 0, 0, 10, 0));   // past the first end
    // The centre is 3 past the end at x = 10, more than the radius of 2, although the endless line
    // runs straight through the circle.
    EXPECT_FALSE(A::isCircleIntersectLineSeg(13, 0, 2, 0, 0, 10, 0));  // past the second end
    EXPECT_TRUE(A::isCircleIntersectLineSeg(1, 1, 2, 0, 0, 0, 0));     // a point segment

    const float opening = 60 * kRad;
    // Inside the opening.
    EXPECT_TRUE(A::isCircleIntersectFan(50, 0, 5, 0, 0, 120, 0, opening));
    // Centre behind the apex, the circle reaching an edge segment.
    engine::Vec2 edgeDir = polar(1, 30);
    engine::Vec2 behind = engine::Vec2(-edgeDir.y, edgeDir.x) * 8.f + edgeDir * 2.f;  // 8 off the upper edge
    // A negative value means left of the edge's direction, which for the upper edge is outside the
    // fan. The nearest edge point is 2 along from the apex at distance 8, so radius 10 reaches it
    // and 7 does not.
    EXPECT_LT(A::EvaluatePointToLine(behind.x, behind.y, 0, 0, edgeDir.x * 120, edgeDir.y * 120), 0.f);
    EXPECT_TRUE(A::isCircleIntersectFan(behind.x, behind.y, 10, 0, 0, 120, 0, opening));
    EXPECT_FALSE(A::isCircleIntersectFan(behind.x, behind.y, 7, 0, 0, 120, 0, opening));
    EXPECT_TRUE(A::isCircleIntersectFan(-5, 0, 6, 0, 0, 120, 0, opening));  // over the apex from behind
    // Too far away.
    EXPECT_FALSE(A::isCircleIntersectFan(200, 0, 10, 0, 0, 120, 0, opening));
    // Beside the fan, off both edges.
    EXPECT_FALSE(A::isCircleIntersectFan(0, 60, 10, 0, 0, 120, 0, opening));
}

TEST(AngelGeometry, FanDirectionsTurnClockwise) {
    engine::Vec2 d = A::fanDirection(90, 120);
    EXPECT_NEAR(d.x, 0, 1e-3);
    EXPECT_NEAR(d.y, -120, 1e-3);
}

using AngelViewTest = StyleFixture;

TEST_F(AngelViewTest, ClickWithoutTestObjectDoesNothing) {
    auto* layer = A::create();
    view->addChild(layer);
    layer->setMapView(view);
    layer->init_obj();
    EXPECT_EQ(layer->getTestObj(), nullptr);
    engine::EventMouse e(engine::EventMouse::MouseEventType::MOUSE_DOWN);
    e.setMouseButton(engine::EventMouse::MouseButton::BUTTON_LEFT);
    layer->onMouseDown(&e);
    EXPECT_FALSE(layer->isMarkerShown());
    EXPECT_EQ(layer->getMarkerRadius(), 1.f);
    layer->update_draw(0.1f);
    EXPECT_TRUE(layer->getDrawNode()->getShapes().empty());
}

TEST_F(AngelViewTest, ClickReportsTheHitAndTheMarkerFades) {
    TestObj* obj = TestObj::create(view);
    // The tag is how init_obj finds the object, so it is set before that call.
    obj->setTag(A::kTestObjTag);
    view->getLayer(Map45SpaceView::kLayer_MapObj)->addChild(obj);
    obj->setPosition({300, 200});
    obj->setIsEnableUpdateAngle2D(true);
    auto* layer = A::create();
    view->addChild(layer);
    layer->setMapView(view);
    layer->init_obj();
    ASSERT_EQ(layer->getTestObj(), obj);

    // Heading 0 points right along +x of the view.
    engine::Vec2 inside = view->convertToWorldSpace({380, 210});
    engine::Vec2 outside = view->convertToWorldSpace({300, 290});
    EXPECT_TRUE(layer->checkHitInFan_2d(obj, inside));
    EXPECT_FALSE(layer->checkHitInFan_2d(obj, outside));
    // The centre is outside the opening, but the upper edge is only 30 * sin 60, about 26, away
    // from it, less than the radius of 30.
    EXPECT_TRUE(layer->checkCircleIntersectFan_2d(obj, view->convertToWorldSpace({300, 230}), 30));

    engine::EventMouse right(engine::EventMouse::MouseEventType::MOUSE_DOWN);
    right.setMouseButton(engine::EventMouse::MouseButton::BUTTON_RIGHT);
    right.setCursorPosition(inside.x, inside.y);
    layer->onMouseDown(&right);
    EXPECT_FALSE(layer->isMarkerShown());

    engine::EventMouse e(engine::EventMouse::MouseEventType::MOUSE_DOWN);
    e.setMouseButton(engine::EventMouse::MouseButton::BUTTON_LEFT);
    e.setCursorPosition(inside.x, inside.y);
    layer->onMouseDown(&e);
    EXPECT_TRUE(layer->isMarkerShown());
    EXPECT_EQ(layer->getMarkerRadius(), 30.f);
    // The marker is kept in the view's space, so the world position of the click is converted back
    // to x = 380.
    EXPECT_NEAR(layer->getMarkerCentre().x, 380, 1e-3);
    EXPECT_EQ(layer->getTipLabel()->getLabel()->getString(), "1");
    EXPECT_EQ(layer->getTipLabel()->getScale(), 2.f);
    EXPECT_NEAR(layer->getTipLabel()->getPosition().x, 380, 1e-3);

    // Drawn every step: the fan (polyline and two radius lines) and the marker circle.
    layer->update_draw(1.f);
    ASSERT_EQ(layer->getDrawNode()->getShapes().size(), 4u);
    const auto& fan = layer->getDrawNode()->getShapes()[0];
    ASSERT_EQ(fan.points.size(), 12u);  // the two ends and ten arc points from -30 in steps of 6
    // Headings turn clockwise, so the first point, at -30, appears 30 degrees above the +x axis,
    // at about (403.9, 260).
    EXPECT_NEAR(fan.points.front().x, 300 + 120 * std::cos(30 * kRad), 1e-3);
    EXPECT_NEAR(fan.points.front().y, 200 + 120 * std::sin(30 * kRad), 1e-3);
    layer->update_draw(1.f);
    layer->update_draw(0.9f);
    // After 2.9 of drawing time the marker is still there; the next 0.2 brings the total to 3.1
    // and ends it.
    EXPECT_TRUE(layer->isMarkerShown());
    layer->update_draw(0.2f);
    EXPECT_FALSE(layer->isMarkerShown());
    layer->update_draw(0.1f);
    // Only the three fan shapes remain, which also shows that the node is cleared before each
    // redraw.
    EXPECT_EQ(layer->getDrawNode()->getShapes().size(), 3u);

    e.setCursorPosition(outside.x, outside.y);
    layer->onMouseDown(&e);
    EXPECT_EQ(layer->getTipLabel()->getLabel()->getString(), "0");

    // The same test in cell space, by the fixed facing: facing 0 looks along +x of LocRf.
    obj->setLocRf3({0.f, 0.f, 0.f});
    engine::Vec2 ahead = view->convertToWorldSpace(view->convert_LocRf_to_PosL({50.f, 5.f}));
    engine::Vec2 aside = view->convertToWorldSpace(view->convert_LocRf_to_PosL({5.f, 50.f}));
    // The point (50, 5) is about 6 degrees off the x axis and (5, 50) about 84, so turning the
    // object by a quarter swaps which of them is ahead.
    EXPECT_TRUE(layer->checkHitInFan_map45(obj, ahead));
    EXPECT_FALSE(layer->checkHitInFan_map45(obj, aside));
    obj->setFaceAngle(-90);  // (0, 1) in LocRf
    EXPECT_TRUE(layer->checkHitInFan_map45(obj, aside));
    layer->drawAngelFan_mapView(obj, false, 0.f);
    EXPECT_FALSE(layer->getDrawNode()->getShapes().empty());
}
