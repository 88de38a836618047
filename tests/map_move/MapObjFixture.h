#pragma once
// A map view and map objects for the movement tests: an engine node that is a map object and
// counts its animation replays, an actor behind a node, and a fixture that steps the action core.
#include <vector>

#include <gtest/gtest.h>

#include "GameRender/Map/ActionCoreMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapObjBase.h"
#include "GameRender/Map/MapObjCollideActor.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/Path/MapGridAStar.h"
#include "GameRender/Map/Path/MapGridData.h"
#include "engine/Director.h"
#include "engine/MessageBox.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "tests/support/TestMapObj.h"

namespace mapobj_test {

using TestObj = test_support::TestMapObj;

// An actor as the movement sees one: an id, a kind of mover and its obstacles.
class TestActor : public engine::Ref, public MapObjCollideActor {
public:
    TestActor(int32_t actorId, int vt) : id(actorId), villType(vt) {}
    int32_t getCollideActorId() const override { return id; }
    int getCollideVillType() const override { return villType; }
    int getCollideRespMoveFail() const override { return respMoveFail; }
    LocRect getCollideDamageRect() const override { return LocRect::INVALID; }
    LocRect getCollideEffectRect() const override { return LocRect::INVALID; }
    void findInterruptRepeat(MapGridCollideActor*, int) override {}
    void getMapObjObstructRects(std::vector<LocRect>& out) const override { out = obstructs; }
    int32_t id;
    int villType;
    int respMoveFail = 0;
    std::vector<LocRect> obstructs;
};

// Links a new actor to the object's render node (the node keeps it).
inline TestActor* attachActor(TestObj* o, int32_t id, int villType) {
    auto* a = new TestActor(id, villType);
    a->setCollideMapObj(o);
    o->setUserObject(a);
    a->release();
    return a;
}

struct Event {
    int type;
    int id;
    bool operator==(const Event& o) const { return type == o.type && id == o.id; }
};

inline std::ostream& operator<<(std::ostream& os, const Event& e) { return os << "{" << e.type << ", " << e.id << "}"; }

class MapObjFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        live = engine::Ref::liveObjects();
        engine::clearMessageBoxes();
        ActionCoreMgr::destoryInstance();
        ActionCoreMgr::getInstance()->init();
        view = Map45SpaceView::create();
        view->retain();
        ASSERT_TRUE(view->init_with_config({20, 20, 64.f, 32.f}));
    }
    void TearDown() override {
        view->release();
        ActionCoreMgr::destoryInstance();
        engine::Director::destroyInstance();
        EXPECT_EQ(engine::Ref::liveObjects(), live) << "reference counts are not balanced";
    }
    // A running object on the action core whose move events are recorded.
    TestObj* makeObj(LocRf3 at = {}) {
        TestObj* o = TestObj::create(view);
        o->setActionManager(ActionCoreMgr::getInstance()->getActionManager());
        o->onEnter();
        o->setLocRf3(at);
        o->getMoveComponent()->setMoveComponentEventCallback(
            [this](MoveComponent::eEventType e, engine::Node*, int32_t id) {
                events.push_back({int(e), id});
            });
        return o;
    }
    // Steps the action core n times by dt.
    void step(float dt, int n = 1) {
        for (int i = 0; i < n; ++i) ActionCoreMgr::getInstance()->update(dt);
    }

    long live = 0;
    Map45SpaceView* view = nullptr;
    std::vector<Event> events;
};

// The fixture over a 20 x 20 grid whose cells are all walkable (value 3), with its A*.
class GridMoveFixture : public MapObjFixture {
protected:
    void SetUp() override {
        MapObjFixture::SetUp();
        ASSERT_TRUE(grid.init(20, 20, 1, view));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) grid.setLoc(x, y, 0x3);
        ASSERT_TRUE(astar.init({20, 20}));
    }
    // The cell's centre in LocRf (the grid centre is cell (10, 10)).
    static LocRf3 centre(int x, int y) { return {float(x - 10) + 0.5f, float(y - 10) + 0.5f, 0.f}; }

    MapGridData grid;
    MapGridAStar astar;
};

inline void expectNear(const LocRf3& a, const LocRf3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace mapobj_test
