/*
 * Sets up map objects through their public setters and checks what the move components, the view
 * and the shader table make of them. Positions enter in one coordinate form and are read back in
 * others, so most checks compare two routes to the same point. Move tests start a move, advance it
 * with step() and read the live move parameters or the recorded events. Picking and draw order go
 * through the view, so those objects get a layer index and are added to it first. Several setters
 * take effect only at the next update_after() or the next position change, which makes the call
 * order part of the tests.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "GameRender/Map/MapObjShader.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/MoveSiteComponent.h"
#include "tests/map_move/MapObjFixture.h"

using namespace mapobj_test;

namespace {

// Records what the shader setters were given.
class ShaderObj : public TestObj {
public:
    static ShaderObj* create(Map45SpaceView* view) { return TestObj::create<ShaderObj>(view); }
    // The overrides store through the base class first and then append one letter, so a test can
    // check both the stored values and the order in which the object called its own virtual
    // setters.
    void setStauration(float v) override {
        MapObjBase::setStauration(v);
        calls.push_back('s');
    }
    void setValue(float v) override {
        MapObjBase::setValue(v);
        calls.push_back('v');
    }
    void setEdgeFactor(float v) override {
        MapObjBase::setEdgeFactor(v);
        calls.push_back('f');
    }
    void setEdgeAlphaLimit(float v) override {
        MapObjBase::setEdgeAlphaLimit(v);
        calls.push_back('a');
    }
    std::string calls;
};

using MapObjBaseTest = MapObjFixture;

}  // namespace

TEST_F(MapObjBaseTest, FreshObject) {
    TestObj* o = TestObj::create(view);
    EXPECT_EQ(o->getMoveV(), 8.f);
    EXPECT_TRUE(o->getIsLockFace());
    EXPECT_EQ(o->getFaceAngle(), FaceAngle());
    EXPECT_EQ(o->getStauration(), 1024.f);
    EXPECT_EQ(o->getEdgeAlphaLimit(), 1024.f);
    ASSERT_NE(o->getMoveComponent(), nullptr);
    ASSERT_NE(o->getMoveSiteComponent(), nullptr);
    ASSERT_NE(o->getMoveCollideComponent(), nullptr);
    EXPECT_EQ(o->getMoveComponent()->getOwner(), o);
    EXPECT_EQ(o->getMoveCollideComponent()->getOwner(), o);
    EXPECT_EQ(o->getCurrentSiteId(), 0);
    EXPECT_FALSE(o->getIsSiteToStart());

    // The record of a fresh collide component.
    EXPECT_EQ(o->getCollide_Loc(), Loc(-1, -1));
    EXPECT_EQ(o->getCollide_BoxSize(), Loc(-1, -1));
    EXPECT_EQ(o->getCollide_LocNext(), Loc(-1, -1));
    // The unset size (-1, -1) does not count as one box; only after (1, 1) is stored does the
    // answer turn true.
    EXPECT_FALSE(o->getMoveCollideComponent()->isOneBoxSize());
    o->setCollide_BoxSize(Loc(1, 1));
    EXPECT_TRUE(o->getMoveCollideComponent()->isOneBoxSize());
}

// The raw angle is -atan2(y, x) in degrees, so (1, 1) gives -45 and (0, -1) gives 90. It then
// snaps to one of four directions, and the table fixes where the ties go: -45 to -90, 45 to 0 and
// 135 to 180. Flip and drawn angle depend on the snapped direction alone: 90 and -90 are mirrored,
// -90 and 180 are drawn turned by 180.
TEST_F(MapObjBaseTest, FacingTable) {
    struct Case {
        engine::Vec2 dir;
        int raw, fix, flip, drawn;
    } dirs[] = {
        {{1, 0}, 0, 0, 1, 0},   {{1, 1}, -45, -90, -1, 180}, {{0, -1}, 90, 90, -1, 0},     {{-1, 0}, -180, 180, 1, 180},
        {{1, -1}, 45, 0, 1, 0}, {{0, 1}, -90, -90, -1, 180}, {{-1, -1}, 135, 180, 1, 180},
    };
    for (const Case& c : dirs) {
        FaceAngle f = MapObjBase::calcFaceAngle(c.dir);
        EXPECT_EQ(f.angleRaw, c.raw) << c.dir.x << "," << c.dir.y;
        EXPECT_EQ(f.angleFix, c.fix) << c.dir.x << "," << c.dir.y;
        EXPECT_EQ(f.flip, c.flip) << c.dir.x << "," << c.dir.y;
        EXPECT_EQ(f.angle, c.drawn) << c.dir.x << "," << c.dir.y;
    }

    TestObj* o = TestObj::create(view);
    struct Fixed {
        int fixed, flip, drawn;
        engine::Vec2 vec;
    } fixed[] = {
        {90, -1, 0, {0, -1}}, {-90, -1, 180, {0, 1}}, {180, 1, 180, {-1, 0}}, {0, 1, 0, {1, 0}}, {45, 1, 45, {0, 0}},
    };
    // An integer angle is taken as already fixed and is not snapped: 45 stays 45 in the raw, fixed
    // and drawn fields. As it matches none of the four directions, its direction vector is (0, 0).
    for (const Fixed& c : fixed) {
        o->setFaceAngle(c.fixed);
        EXPECT_EQ(o->getFaceAngle(), (FaceAngle{c.flip, c.drawn, c.fixed, c.fixed})) << c.fixed;
        EXPECT_EQ(o->getFaceAngleFixVec2(), c.vec) << c.fixed;
    }
    // The raw angle is held in the int range (INT32_MAX as a float lies just past it).
    const struct {
        float raw;
        int32_t kept;
    } edges[] = {{float(INT32_MAX), INT32_MAX}, {float(INT32_MIN), INT32_MIN}, {3e9f, INT32_MAX}, {-1e30f, INT32_MIN}};
    // Converting a float outside the int range is undefined in C++, so the value has to be limited
    // before the cast: 3e9 becomes INT32_MAX and -1e30 becomes INT32_MIN.
    for (const auto& e : edges) EXPECT_EQ(MapObjBase::calcFaceAngle(0, e.raw).angleRaw, e.kept) << e.raw;
    o->setFaceAngle(INT32_MAX);
    EXPECT_EQ(o->getFaceAngle().angleRaw, INT32_MAX);
    // A float argument takes the snapping route, unlike an integer: 37.9 is cut to 37, not rounded
    // to 38, and the fixed direction becomes 0.
    o->setFaceAngle(37.9f);
    EXPECT_EQ(o->getFaceAngle().angleRaw, 37);
    EXPECT_EQ(o->getFaceAngleRaw(), 37.f);
    EXPECT_EQ(o->getFaceAngleFix(), 0);
    // A vector argument is read as a direction from its x and y; the height 5 has no influence, so
    // (0, -2) faces 90.
    o->setFaceAngle(LocRf3(0.f, -2.f, 5.f));
    EXPECT_EQ(o->getFaceAngleFix(), 90);
}

TEST_F(MapObjBaseTest, PositionFamilies) {
    TestObj* o = TestObj::create(view);
    o->setLocRf3(LocRf3(1.f, 2.f, 0.5f));
    EXPECT_EQ(o->getPosition(), view->convert_LocRf3_to_PosL(LocRf3(1.f, 2.f, 0.5f)));
    EXPECT_EQ(o->getPosL(), o->getPosition());
    EXPECT_EQ(o->getLocRf(), LocRf(1.f, 2.f));
    o->setLocRf3_z(0.f);
    EXPECT_EQ(o->getLocRf3(), LocRf3(1.f, 2.f, 0.f));

    // A height given to setLocRf keeps the picture over the ground point.
    o->setLocRf(LocRf(1.f, 2.f), 1.f);
    EXPECT_EQ(o->getLocRf3().z, 1.f);
    EXPECT_NEAR(o->getPosition().x, view->convert_LocRf_to_PosL(LocRf(1.f, 2.f)).x, 1e-2f);
    EXPECT_NEAR(o->getPosition().y, view->convert_LocRf_to_PosL(LocRf(1.f, 2.f)).y, 1e-2f);
    // LocRf is relative to an origin that lies at Locf (10, 10) in this view, so (1, 2) reads as
    // (11, 12). The height of 1 does not shift the result, because the drawn point still covers
    // the ground point.
    Locf l = o->getLocf();
    EXPECT_NEAR(l.x, 11.f, 1e-3f);
    EXPECT_NEAR(l.y, 12.f, 1e-3f);
    Locf fast;
    o->getLocf_fast(fast);
    EXPECT_NEAR(fast.x, l.x, 1e-3f);
    EXPECT_NEAR(fast.y, l.y, 1e-3f);

    // The drawn point at Locf (-0.5, 2.0) lies in cell (-1, 2).
    o->setLocf(Locf(-0.5f, 2.f), 0.f);
    Loc c;
    // The cell comes from rounding down, not toward zero: -0.5 belongs to cell -1, where a plain
    // cast would give 0. A whole coordinate such as 2.0 belongs to the cell it starts.
    o->getLoc_fast(c);
    EXPECT_EQ(c, Loc(-1, 2));
    EXPECT_EQ(o->getLoc(), Loc(-1, 2));
    EXPECT_EQ(o->getNextLoc(), Loc(-1, 2)) << "no move: the cell it stands on";
}

TEST_F(MapObjBaseTest, Angle2DFollowsTheScreen) {
    TestObj* o = TestObj::create(view);
    // The angle is derived from the step between two positions, so updating must be switched on
    // before the positions are set, and the first position only supplies the starting point.
    o->setIsEnableUpdateAngle2D(true);
    o->setLocRf3(LocRf3(0.f, 0.f, 0.f));
    o->setLocRf3(LocRf3(1.f, 1.f, 0.f));  // straight to the right on screen
    EXPECT_NEAR(o->getAngle2D(), 0.f, 1e-4f);
    o->setLocRf3(LocRf3(1.f, 0.f, 0.f));  // down-left on screen
    float a = o->getAngle2D();
    // Going from (1, 1) to (1, 0) moves the drawn point by (-32, -16). The sign of atan2 is turned
    // round and 57.29578 converts radians to degrees, which gives about 153.4.
    EXPECT_NEAR(a, -std::atan2(-16.f, -32.f) * 57.29578f, 1e-3f);
    o->setLocRf3(LocRf3(1.f, 0.f, 0.f));
    EXPECT_EQ(o->getAngle2D(), a) << "the same position twice changes nothing";
}

TEST_F(MapObjBaseTest, SpeedAndMoveToForwarding) {
    TestObj* o = makeObj();
    // A negative speed is refused and the old one stays, while 0 is a valid speed and is stored.
    o->setMoveV(-1.f);
    EXPECT_EQ(o->getMoveV(), 8.f);
    o->setMoveV(0.f);
    EXPECT_EQ(o->getMoveV(), 0.f);
    o->setMoveV(8.f);
    o->moveTo(LocRf3(4.f, 0.f, 0.f), -1.f, -3.f, 1);
    EXPECT_EQ(o->getMoveV(), 8.f) << "a negative speed is not stored";
    EXPECT_EQ(o->getMoveComponent()->getMoveToParam()->speed, -3.f) << "and is handed on";
    EXPECT_EQ(o->getMoveType(), MoveComponent::kMove_Straight);
    // Calling back() on an empty vector is undefined, so the test stops here if the move raised no
    // event.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (Event{1, 100}));
    o->moveTo(LocRf3(4.f, 0.f, 0.f), -1.f, 2.f, 1);
    EXPECT_EQ(o->getMoveV(), 2.f);
    o->siteBreak();  // no walk: the move is broken
    EXPECT_EQ(events.back(), (Event{3, 100}));
    EXPECT_FALSE(o->getIsPathMoving());
}

// The table registers itself as the current one when constructed, so it must exist before the
// object asks for a column. It is allocated with new so that it can be deleted halfway while the
// object lives on.
TEST_F(MapObjBaseTest, ShaderColumns) {
    auto* table = new MapObjShader();
    ShaderObj* o = ShaderObj::create(view);
    o->changeStauration(-1);  // no presets: (0, 0) on column 0
    // Saturation is set before value, and both go through the virtual setters even when the pair
    // is (0, 0).
    EXPECT_EQ(o->calls, "sv");
    EXPECT_EQ(o->getStauration(), 0.f);
    EXPECT_EQ(o->getValue(), 0.f);
    EXPECT_EQ(o->getShaderColumn(), 0);
    o->changeStauration(5);
    EXPECT_EQ(o->getShaderColumn(), 5);
    o->changeStauration(-1);
    EXPECT_EQ(o->getShaderColumn(), 5) << "-1 re-applies the stored column";
    o->calls.clear();
    o->changeEdgeParam(1024.f, 1024.f);
    EXPECT_EQ(o->calls, "fa");
    EXPECT_EQ(o->getEdgeFactor(), 1024.f);
    delete table;
    // A non-zero saturation is stored first so that the next call has something to overwrite;
    // otherwise the final 0 would prove nothing.
    o->setStauration(0.4f);
    o->changeStauration(-1);
    EXPECT_EQ(o->getStauration(), 0.f) << "between stages the pair is (0, 0)";
}

TEST_F(MapObjBaseTest, RenderScale) {
    TestObj* o = TestObj::create(view);
    o->setScale(0.5f);
    // The object serves as its own render node, so the render scale reads back the 0.5 just set on
    // it.
    o->setRender(o);
    EXPECT_EQ(o->getRenderScale(), 0.5f);
    struct Case {
        float data, scale;
    } cases[] = {{2.f, 0.5f}, {1.f, 1.f}, {0.f, 1.f}, {-3.f, 1.f}, {NAN, 1.f}};
    // A positive data scale gives its reciprocal, so 2 becomes 0.5. Zero, negative values and NaN
    // fall back to 1, which keeps infinities and mirrored sizes out of the render scale.
    for (const Case& c : cases) EXPECT_EQ(MapObjBase::renderScaleOfDataScale(c.data), c.scale) << c.data;
}

TEST_F(MapObjBaseTest, RemoveLevels) {
    engine::Node* parent = engine::Node::create();
    TestObj* o = TestObj::create(view);
    parent->addChild(o);
    // Removal by the render side leaves the node attached to its parent; only the normal level
    // detaches it.
    o->removeObj(MapObjBase::kRemove_ByRender);
    EXPECT_EQ(o->getParent(), parent);
    o->removeObj(MapObjBase::kRemove_Normal);
    EXPECT_EQ(o->getParent(), nullptr);
}

TEST_F(MapObjBaseTest, TouchZoneAndPicking) {
    TestObj* o = TestObj::create(view);
    engine::Rect r;
    EXPECT_FALSE(o->calcTouchRect(false, r)) << "empty zone";
    o->setTouchZone(TouchZone(-40.f, 0.f, 40.f, 100.f));
    o->setPosition(engine::Vec2(100.f, 50.f));
    ASSERT_TRUE(o->calcTouchRect(false, r));
    EXPECT_EQ(r, engine::Rect(60.f, 50.f, 80.f, 100.f));
    // The zone is 80 wide and 100 high, an area of 8000, which is under the limit for growing. It
    // grows around its centre (100, 100) to 120 x 150, so the origin moves from (60, 50) to (40,
    // 25).
    ASSERT_TRUE(o->calcTouchRect(true, r));
    EXPECT_EQ(r, engine::Rect(40.f, 25.f, 120.f, 150.f)) << "80 x 100 grows 1.5 times";
    o->setScale(-1.f, 1.f);
    o->getTouchZone().calcRect(o, false, r);
    EXPECT_EQ(r.size.width, 80.f) << "a mirrored node keeps its width";
    EXPECT_EQ(r.origin.x, 60.f);
    o->setTouchZone(TouchZone(0.f, 0.f, 100.f, 100.f));
    o->setScale(1.f, 1.f);
    o->getTouchZone().calcRect(o, true, r);
    EXPECT_EQ(r.size, engine::Size(100.f, 100.f)) << "an area of 10000 is not grown";

    // The view picks the object through the map object interface.
    Map45SpaceView::setLayerIndex(o, Map45SpaceView::kLayer_MapObj);
    view->addChild(o);
    o->setLocRf3(LocRf3());
    std::vector<engine::Node*> hits;
    // The touch point lies in the middle of the 100 x 100 zone, which starts at the object's
    // position.
    engine::Node* hit = view->findNodeByTouchRect(o->getPosition() + engine::Vec2(50.f, 50.f), true, hits, 0,
                                                  Map45SpaceView::kCustomTagAny, Map45SpaceView::kLayer_MapObj);
    EXPECT_EQ(hit, o);
    // An edit lock takes the object out of picking although its zone and position are unchanged.
    o->setLockEdit(1);
    hits.clear();
    EXPECT_EQ(view->findNodeByTouchRect(o->getPosition() + engine::Vec2(50.f, 50.f), true, hits, 0,
                                        Map45SpaceView::kCustomTagAny, Map45SpaceView::kLayer_MapObj),
              nullptr);
}

TEST_F(MapObjBaseTest, SavedProgressRoundTrip) {
    TestObj* o = makeObj();
    o->moveTo(LocRf3(4.f, 0.f, 0.f), -1.f, 8.f, 1);
    step(0.f);
    // Four units at speed 8 take 0.5 s, so 0.25 s is half the way and the progress is 0.5.
    step(0.25f);
    LocRf3MoveToParam* p = o->getMoveComponent()->getMoveToParam();
    EXPECT_NEAR(p->progress, 0.5f, 1e-5f);
    o->saveCollidePathP();
    step(0.1f);
    EXPECT_GT(p->progress, 0.5f);
    // Loading writes the saved progress back into the running move, so p, which points at the live
    // parameters, shows it at once.
    o->loadCollidePathP();
    EXPECT_NEAR(p->progress, 0.5f, 1e-5f);
    o->resetCollidePathP();
    EXPECT_EQ(o->getMoveCollideComponent()->getPathP(), 0u);
}

TEST_F(MapObjBaseTest, DepthSortInTheObjectLayer) {
    TestObj* low = TestObj::create(view);
    TestObj* high = TestObj::create(view);
    TestObj* raised = TestObj::create(view);
    for (TestObj* o : {low, high, raised}) {
        Map45SpaceView::setLayerIndex(o, Map45SpaceView::kLayer_MapObj);
        view->addChild(o);
    }
    low->setLocRf3(LocRf3(0.f, -2.f, 0.f));  // lower on the screen
    high->setLocRf3(LocRf3(0.f, 2.f, 0.f));
    raised->setLocRf3(LocRf3(0.f, 2.f, 1.f));  // the same ground point, lifted
    // The draw order is recomputed in update_after(), not in the position setters, so it has to
    // run before the orders are compared, and again after the offset changes.
    view->update_after(0.f);
    EXPECT_GT(low->getLocalZOrder(), high->getLocalZOrder());
    EXPECT_GT(raised->getLocalZOrder(), high->getLocalZOrder());
    EXPECT_EQ(high->getLocalZOrder(), view->calcZOrder(high->getLocRf3(), 0));
    high->setZOrderOffset(2);
    view->update_after(0.f);
    EXPECT_EQ(high->getLocalZOrder(), view->calcZOrder(high->getLocRf3(), 2));
}
