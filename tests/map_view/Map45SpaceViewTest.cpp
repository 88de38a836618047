#include <cstring>

#include <gtest/gtest.h>

#include "GameRender/Map/Map45LayerDrawView.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "engine/Director.h"
#include "engine/MessageBox.h"
#include "engine/Ref.h"
#include "engine/Scene.h"

namespace {

// A map object as the view sees one: a node with a place, a touch zone around its position and
// the locks.
class FakeObj : public engine::Node, public Map45SpaceObject {
public:
    // The view is stored before place runs, since place converts through it. The object is
    // autoreleased, so it lasts only if a parent takes it.
    static FakeObj* create(Map45SpaceView* view, LocRf3 p, engine::Rect zone = {-20, 0, 40, 60}) {
        auto* o = new FakeObj();
        o->init();
        o->autorelease();
        o->view = view;
        o->zone = zone;
        o->place(p);
        return o;
    }
    // Sets map place and node position together. Sorting reads the first and picking the second,
    // so changing only one would let them disagree.
    void place(LocRf3 p) {
        loc = p;
        setPosition(view->convert_LocRf3_to_PosL(p));
    }
    const LocRf3& getLocRf3() const override { return loc; }
    int getZOrderOffset() const override { return offset; }
    int getLockEdit() const override { return lock; }
    bool getIsRedCircleState() const override { return redCircle; }
    // Returns false and leaves out untouched for a zone without area. Enlarging applies to areas
    // below 10000 and scales by 1.5 about the centre: a zone of 40 x 60 starting at (-20, 0) has
    // its centre at (0, 30) and becomes 60 x 90 starting at (-30, -15).
    bool calcTouchRect(bool enlarge, engine::Rect& out) const override {
        if (zone.size.width == 0.f || zone.size.height == 0.f) return false;
        out = engine::Rect(getPosition() + zone.origin, zone.size);
        if (enlarge && zone.size.width * zone.size.height < 10000.f) {
            engine::Vec2 c = out.origin + engine::Vec2(out.size.width, out.size.height) * 0.5f;
            out = engine::Rect(c + (out.origin - c) * 1.5f, out.size * 1.5f);
        }
        return true;
    }

    Map45SpaceView* view = nullptr;
    LocRf3 loc;
    engine::Rect zone;
    int offset = 0;
    int lock = 0;
    bool redCircle = false;
};

// Moves an object in the ordinary update pass (priority 0), before the view's depth sort.
class Mover : public engine::Node {
public:
    static Mover* create() {
        auto* m = new Mover();
        m->init();
        m->autorelease();
        return m;
    }
    void update(float) override {
        // Without a target this does nothing, so a test can schedule the mover first and choose
        // the object between frames.
        if (target) target->place(to);
    }
    FakeObj* target = nullptr;
    LocRf3 to;
};

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        // Counted after the old director is gone, so its objects do not enter this test's balance.
        live = engine::Ref::liveObjects();
        engine::clearMessageBoxes();
    }
    void TearDown() override {
        engine::Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
    }
    Map45SpaceView* makeView(int W = 20, int H = 20, float w = 64.f, float h = 32.f) {
        Map45SpaceView* v = Map45SpaceView::create();
        // EXPECT, because a function that returns a value cannot use ASSERT; a refused
        // configuration still returns the view.
        EXPECT_TRUE(v->init_with_config({W, H, w, h}));
        return v;
    }
    long live = 0;
};

}  // namespace

TEST_F(MapViewTest, ConfigLayersAndGeometry) {
    Map45SpaceView* v = makeView(20, 10, 64.f, 32.f);
    // Both sides of the grid add to each extent: (20 + 10) x 64 / 2 = 960 and (20 + 10) x 32 / 2 =
    // 480.
    EXPECT_EQ(v->getContentSize(), engine::Size(960.f, 480.f));
    EXPECT_EQ(v->getOrigin(), PosL(0.f, 240.f));
    EXPECT_EQ(v->getGridW(), 20.f);
    EXPECT_EQ(v->getCenterX(), 10);
    // Index 0 stands for the view itself; 1 to 12 are child nodes, and anything outside that range
    // gives null.
    EXPECT_EQ(v->getLayer(0), v);
    for (int k = 1; k <= 12; ++k) {
        ASSERT_NE(v->getLayer(k), nullptr) << k;
        EXPECT_EQ(v->getLayer(k)->getTag(), 10000 + k);
        EXPECT_EQ(v->getLayer(k)->getParent(), v);
        EXPECT_EQ(v->getChildren().at(size_t(k - 1)), v->getLayer(k)) << "layers in the order of k";
    }
    EXPECT_EQ(v->getLayer(13), nullptr);
    auto* draw = dynamic_cast<Map45LayerDrawView*>(v->getLayer(12)->getChildren().at(0));
    ASSERT_NE(draw, nullptr);
    EXPECT_FALSE(draw->isVisible());
    draw->setLocRc(v->convert_Locs_to_PosRect(Loc(0, 0), Loc(1, 1)));
    // Entry 2 of the corner list comes from the second cell passed in.
    EXPECT_EQ(draw->getLocRc()[2], v->convert_Loc_to_PosL(Loc(1, 1)));
    draw->reset_locRc();
    EXPECT_EQ(draw->getLocRc()[2], PosL());
    EXPECT_EQ(v->getLayer(-1), nullptr);
    EXPECT_EQ(v->getPlayCanvasSize(), v->getContentSize());
    v->setPlayCanvasSize(engine::Size(1600.f, 900.f));
    EXPECT_EQ(v->getPlayCanvasSize(), engine::Size(1600.f, 900.f));
    EXPECT_EQ(v->getCenterPosL(), v->convert_LocRf_to_PosL(LocRf(0.5f, 0.5f)));
    engine::Rect fix = Map45SpaceView::calcFixRectWithCenter(100.f, 50.f, 40.f, 20.f);
    // The arguments are centre and size: 100 - 40 / 2 = 80 and 50 - 20 / 2 = 40 give the corner.
    EXPECT_EQ(fix, engine::Rect(80.f, 40.f, 40.f, 20.f));
}

// Covers grid sizes that are zero, negative or too large, and cell sizes that are zero, negative,
// not finite or huge. NaN needs its own case because every ordered comparison with it is false, so
// a plain "not above zero" test would let it through.
TEST_F(MapViewTest, RefusedConfigs) {
    struct Case {
        Map45SpaceView::Config c;
    } cases[] = {
        {{0, 10, 64, 32}},  {{10, -1, 64, 32}},  {{4097, 10, 64, 32}},     {{10, 10, 0, 32}},
        {{10, 10, 64, -3}}, {{10, 10, NAN, 32}}, {{10, 10, 64, INFINITY}}, {{10, 10, 1e9f, 32}},
    };
    for (const Case& c : cases) {
        Map45SpaceView* v = Map45SpaceView::create();
        EXPECT_FALSE(v->init_with_config(c.c));
        // A refused view stays empty, without layers or children, so callers must check the result
        // before using a layer.
        EXPECT_EQ(v->getLayer(4), nullptr);
        EXPECT_EQ(v->getChildrenCount(), 0u);
    }
    // One message box for each of the eight refusals.
    ASSERT_EQ(engine::messageBoxes().size(), 8u);
    EXPECT_EQ(engine::messageBoxes()[0].title, "error");
}

TEST_F(MapViewTest, LayerIndexRoutesChildren) {
    Map45SpaceView* v = makeView();
    engine::Node* a = engine::Node::create();
    engine::Node* b = engine::Node::create();
    engine::Node* c = engine::Node::create();
    Map45SpaceView::setLayerIndex(a, 11);
    Map45SpaceView::setLayerIndex(b, 0);
    EXPECT_EQ(Map45SpaceView::getLayerIndex(a), 11);
    // Order and tag are given along with the child and must survive the detour into layer 11.
    v->addChild(a, 3, 77);
    v->addChild(b);
    v->addChild(c);
    EXPECT_EQ(a->getParent(), v->getLayer(11));
    EXPECT_EQ(a->getTag(), 77);
    EXPECT_EQ(a->getLocalZOrder(), 3);
    EXPECT_EQ(b->getParent(), v);
    // A child that never had an index goes to the view itself, the same place as index 0.
    EXPECT_EQ(c->getParent(), v);
    EXPECT_EQ(Map45SpaceView::getLayerIndex(a), 11);
    EXPECT_EQ(Map45SpaceView::getLayerIndex(b), 0);
    EXPECT_EQ(Map45SpaceView::getLayerIndex(engine::Node::create()), -1);
    EXPECT_EQ(v->getLayer(11)->getChildByTag(77), a);
}

TEST_F(MapViewTest, ConversionsFromWorldSpace) {
    engine::Scene* scene = engine::Scene::create();
    Map45SpaceView* v = makeView(30, 30, 128.f, 64.f);
    scene->addChild(v);
    // Shifted and shrunk, so that mixing up world and local coordinates cannot give the right
    // answer by chance.
    v->setPosition(-300.f, 120.f);
    v->setScale(0.5f);
    for (LocRf p : {LocRf(0, 0), LocRf(3.25f, -7.5f), LocRf(-14.f, 14.9f)}) {
        PosW w = v->convertToWorldSpace(v->convert_LocRf_to_PosL(p));
        LocRf back = v->convert_posW_to_LocRf(w);
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
        // the raised point whose picture is drawn at w
        LocRf3 r = v->convert_posW_to_LocRf3(w, 2.f);
        EXPECT_EQ(r.z, 2.f);
        PosL drawn = v->convert_LocRf3_to_PosL(r);
        EXPECT_NEAR(drawn.x, v->convert_LocRf_to_PosL(p).x, 1e-2);
        EXPECT_NEAR(drawn.y, v->convert_LocRf_to_PosL(p).y, 1e-2);
    }
    // a world distance of s / 2 pixels is one unit of height at scale 0.5
    EXPECT_NEAR(v->convert_PosWy_to_LocRf3z(v->getHeightScale() * 0.5f), 1.f, 1e-4);
}

// Checks that order follows screen depth, that height and offset raise an object, and that a move
// is sorted in the frame in which it happens. Only map objects in layer 4 are expected to change;
// a plain node and an object in layer 7 keep their order.
TEST_F(MapViewTest, DepthSortRunsAfterTheStepAndRaisesObjectsInFront) {
    engine::Director* d = engine::Director::getInstance();
    engine::Scene* scene = engine::Scene::create();
    Map45SpaceView* v = makeView();
    scene->addChild(v);
    FakeObj* low = FakeObj::create(v, {2, -2, 0});  // lower on screen than far
    FakeObj* far = FakeObj::create(v, {-2, -2, 0});
    FakeObj* raised = FakeObj::create(v, {-2, -2, 1.5f});  // same ground point as far, raised
    FakeObj* offset = FakeObj::create(v, {-2, -2, 0});
    offset->offset = 3;
    engine::Node* plain = engine::Node::create();  // not a map object: left alone
    // A value other than the default, so an accidental rewrite by the sort would show.
    plain->setLocalZOrder(5);
    for (engine::Node* n : std::initializer_list<engine::Node*>{far, low, raised, offset, plain}) {
        Map45SpaceView::setLayerIndex(n, 4);
        v->addChild(n);
    }
    FakeObj* angel = FakeObj::create(v, {5, 5, 0});  // another layer: not sorted
    Map45SpaceView::setLayerIndex(angel, 7);
    v->addChild(angel);
    Mover* mover = Mover::create();
    scene->addChild(mover);
    mover->scheduleUpdate();
    d->runWithScene(scene);
    d->mainLoop(1.f / 60);

    EXPECT_EQ(low->getLocalZOrder(), v->calcZOrder(low->loc, 0));
    EXPECT_GT(low->getLocalZOrder(), far->getLocalZOrder());
    EXPECT_GT(raised->getLocalZOrder(), far->getLocalZOrder());
    // The offset counts like height: offset 3 on the ground sorts as a place raised by 3, and so
    // above the object raised by 1.5.
    EXPECT_EQ(offset->getLocalZOrder(), v->calcZOrder({-2, -2, 3}, 0));
    EXPECT_GT(offset->getLocalZOrder(), raised->getLocalZOrder());
    EXPECT_EQ(plain->getLocalZOrder(), 5);
    EXPECT_EQ(angel->getLocalZOrder(), 0);
    const PosL ground = v->convert_LocRf_to_PosL(LocRf(2, -2));
    // Ten orders per pixel, negated: a ground point one pixel lower on screen sorts 10 higher and
    // is drawn later.
    EXPECT_EQ(low->getLocalZOrder(), int(-10.f * ground.y));

    // a move made in this frame's step is sorted in the same frame
    mover->target = far;
    mover->to = LocRf3(4, -4, 0);
    d->mainLoop(1.f / 60);
    EXPECT_EQ(far->getLocalZOrder(), v->calcZOrder({4, -4, 0}, 0));
    EXPECT_GT(far->getLocalZOrder(), low->getLocalZOrder());
    const auto& kids = v->getLayer(4)->getChildren();
    // The child list itself must be rearranged too, not just the order numbers, since children are
    // drawn in list order.
    for (size_t i = 1; i < kids.size(); ++i) EXPECT_LE(kids.at(i - 1)->getLocalZOrder(), kids.at(i)->getLocalZOrder());
    d->end();
    d->mainLoop(1.f / 60);
}

// All five objects stand on the same point, so only visibility, lock, zone, custom tag and the
// number of skipped hits decide what is found.
TEST_F(MapViewTest, PickingByTouchRectangle) {
    Map45SpaceView* v = makeView();
    FakeObj* a = FakeObj::create(v, {0, 0, 0});
    FakeObj* b = FakeObj::create(v, {0, 0, 0});
    FakeObj* hidden = FakeObj::create(v, {0, 0, 0});
    hidden->setVisible(false);
    FakeObj* locked = FakeObj::create(v, {0, 0, 0});
    locked->lock = 2;
    FakeObj* empty = FakeObj::create(v, {0, 0, 0}, engine::Rect(0, 0, 0, 50));
    // Matches the later searches that pass 1 as the wanted tag. The others keep 0, and 1000
    // accepts any tag.
    b->setCustomTag(1);
    for (engine::Node* n : std::initializer_list<engine::Node*>{a, hidden, b, locked, empty}) {
        Map45SpaceView::setLayerIndex(n, 4);
        v->addChild(n);
    }
    const PosL at = a->getPosition() + engine::Vec2(0, 30);
    std::vector<engine::Node*> out;
    // The last hit wins, being the one drawn on top, while the list keeps the hits in child order.
    // The locked object and the one without a zone are no hits, which leaves a and b.
    EXPECT_EQ(v->findNodeByTouchRect(at, true, out, 0, 1000, 4), b);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], a);
    out.clear();
    EXPECT_EQ(v->findNodeByTouchRect(at, false, out, 0, 1000, 4), b);
    EXPECT_EQ(out.size(), 3u) << "hidden counts when visibility is not asked";
    out.clear();
    EXPECT_EQ(v->findNodeByTouchRect(at, true, out, 1, 1000, 4), b);
    EXPECT_EQ(out.size(), 1u) << "the first hit skipped";
    out.clear();
    // Asking for tag 0 rules out b, so a is the last hit left.
    EXPECT_EQ(v->findNodeByTouchRect(at, true, out, 0, 0, 4), a);
    out.clear();
    // Skipping more hits than there are gives null and adds nothing to the list.
    EXPECT_EQ(v->findNodeByTouchRect(at, true, out, 5, 1000, 4), nullptr);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(v->findNodeByTouchRect(at, true, out, 0, 1000, 99), nullptr);

    // outside the zone, unless the red circle enlarges it (40 x 60 -> 60 x 90 about its centre)
    const PosL beside = a->getPosition() + engine::Vec2(25, 30);
    out.clear();
    // The point is 25 to the right, past the zone's half width of 20 but within the enlarged 30.
    EXPECT_EQ(v->findNodeByTouchRect(beside, true, out, 0, 0, 4), nullptr);
    a->redCircle = true;
    EXPECT_EQ(v->findNodeByTouchRect(beside, true, out, 0, 0, 4), a);

    // the other finds
    EXPECT_EQ(v->findNodeByCustom([&](engine::Node* n) { return n->getCustomTag() == 1; }, 4), b);
    EXPECT_EQ(v->findNodeByCustom([](engine::Node*) { return false; }, 4), nullptr);
    std::vector<engine::Node*> all;
    v->getChildrenNodes(all, 1000, 4);
    EXPECT_EQ(all.size(), 5u);
    std::vector<engine::Node*> tagged;
    v->getChildrenNodes(tagged, 1, 4);
    EXPECT_EQ(tagged.size(), 1u);
    EXPECT_EQ(v->findNodeAp(a->getPosition() + engine::Vec2(3, 0), 0, 1000, 4), a);
    // This search returns the first hit after the skipped ones and does not ask for visibility: a
    // and the hidden object are passed over, leaving b.
    EXPECT_EQ(v->findNodeAp(a->getPosition() + engine::Vec2(3, 0), 2, 1000, 4), b) << "locked one not counted";
    // Together with the calls above this brackets the reach: 3 pixels away is found, 4 is not.
    EXPECT_EQ(v->findNodeAp(a->getPosition() + engine::Vec2(4, 0), 0, 1000, 4), nullptr);
    std::vector<engine::Node*> inRect;
    // Positions are tested here, not touch zones, so the object with an empty zone counts along
    // with a and b.
    EXPECT_EQ(v->findNode_byRect(engine::Rect(a->getPosition() - engine::Vec2(1, 1), engine::Size(2, 2)), true, inRect,
                                 1000, 4),
              3u);
    // Only a gets a content size, so it is the single hit and skipping one leaves nothing.
    a->setContentSize(engine::Size(10, 10));
    EXPECT_EQ(v->findNode(a->getPosition() + engine::Vec2(5, 5), true, 0, 1000, 4), a);
    EXPECT_EQ(v->findNode(a->getPosition() + engine::Vec2(5, 5), true, 1, 1000, 4), nullptr);
}

TEST_F(MapViewTest, DrawingStartsOffAndScratchIsBounded) {
    Map45SpaceView* v = makeView();
    int drawn = 0;
    auto count = [&](engine::Node*, const engine::AffineTransform&) { ++drawn; };
    // With drawing off even the view's own callback is not called, so whoever wants the map on
    // screen must switch it on.
    v->visit(count, engine::AffineTransform::IDENTITY);
    EXPECT_EQ(drawn, 0);
    v->setIsEnableVisit(true);
    v->visit(count, engine::AffineTransform::IDENTITY);
    EXPECT_EQ(drawn, 13) << "the view and its twelve layers; the hidden debug layer draws nothing";

    std::string longName(1000, 'x');
    const char* s = v->formatScratch("move %s failed", longName.c_str());
    // Long text is cut, not refused: "move " takes 5 characters and 250 of the 1000 follow, so the
    // word "failed" is lost.
    EXPECT_EQ(std::strlen(s), 255u);
    EXPECT_EQ(std::strncmp(s, "move xxx", 8), 0);
    v->select_locRf(LocRf(-0.5f, 1.25f));
    // Cells are found by rounding down and adding the centre cell 10: -0.5 gives -1 + 10 = 9, and
    // 1.25 gives 1 + 10 = 11. Rounding toward zero would put the first at 10.
    EXPECT_STREQ(v->getDebugInfo(), "LocRf(-0.50, 1.25) Loc(9, 11)");
}
