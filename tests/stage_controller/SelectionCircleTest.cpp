/*
 * Checks the selection ring and the light grid that previews where a selected object will end its
 * move. setCircleVisible sets the ring's centre and colour and starts its pulse, which advances
 * only when a test steps the action manager. updatePrejudge reads the selected object's type, end
 * point and mode, and from these decides whether the grid runs. The ring keeps a plain pointer to
 * the selected object, so tear-down has to follow a fixed order.
 */
#include <gtest/gtest.h>

#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualObj.h"
#include "Stage/RedCircle.h"
#include "UI/UiLightGrid.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/Ref.h"
#include "engine/ui/Widgets.h"
#include "tests/stage_controller/ControllerFixture.h"

using namespace controller_test;

namespace {

class SelectionCircle : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        circle = RedCircle::create();
        ASSERT_NE(circle, nullptr);
        circle->retain();
        circle->onEnter();  // on the map view's running scene
        ASSERT_NE(circle->m_circle, nullptr);
        // A ring image 100 px wide.
        circle->m_circle->ignoreContentAdaptWithSize(false);
        // Takes effect only with the adaptation to the image switched off; otherwise the widget
        // would keep the size of its own image. The fixed 100 px make the scales predictable.
        circle->m_circle->setContentSize(engine::Size(100.f, 100.f));
        grid = UiLightGrid::create();
        grid->retain();
        circle->setMapView(view);
        circle->setUiLightGrid(grid);
    }
    void TearDown() override {
        // Points the ring away from the test's object before objects.clear() frees it, so that
        // leaving the scene cannot meet a dangling selection.
        circle->m_selected = circle->m_placeholder.get();
        circle->m_circle->stopAllActions();  // running actions hold their nodes
        circle->onExit();
        circle->release();
        grid->release();
        engine::AutoreleasePool::getInstance()->clear();
        objects.clear();
        ControllerFixture::TearDown();
    }
    // An interactive object with a node, a type and a move end point, selected.
    MutualObj* select(int interact, const LocRf3& end, int mode = 0) {
        types.push_back(std::make_unique<ArmaData>());
        ArmaData* t = types.back().get();
        t->interact = interact;
        t->collideLocRect = LocRect(-1, -1, 3, 2);
        objects.push_back(std::make_unique<MutualObj>(70 + int(objects.size()), VillagerBase::kVill_Prop));
        MutualObj* o = objects.back().get();
        o->m_pArmaData = t;
        o->m_stEndxPos = end;
        o->m_iSelectCircle = mode;
        nodeFor(o, {1.f, 1.f, 0.f});
        circle->m_selected = o;
        return o;
    }
    // An interval action uses its first step only to start its clock, whatever time is passed. A
    // test therefore calls this with 0 before it passes real time.
    static void pulse(float seconds) {
        engine::Director::getInstance()->getActionManager()->update(seconds);
    }
    RedCircle* circle = nullptr;
    UiLightGrid* grid = nullptr;
    // Objects hold plain pointers to these types. TearDown clears the objects, while the types
    // last until the fixture itself is destroyed.
    std::vector<std::unique_ptr<ArmaData>> types;
    std::vector<std::unique_ptr<MutualObj>> objects;
};

}  // namespace

TEST_F(SelectionCircle, ScaleLimitsAndPulseRadius) {
    struct Case {
        float radius, scale;
    } cases[] = {{5.f, 0.1f}, {2.f, 0.1f}, {25.f, 0.5f}, {80.f, 1.f}, {50.f, 1.f}};
    // The scale is the diameter over the image width, held between 0.1 and 1: radius 25 gives 50 /
    // 100 = 0.5, radius 2 would give 0.04 and is raised, and radius 80 would give 1.6 and is cut.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(RedCircle::ringScale(c.radius, 100.f), c.scale);

    circle->setCircleVisible(true, 25.f, engine::Vec2(30.f, 40.f), 0);
    EXPECT_TRUE(circle->m_circle->isVisible());
    EXPECT_EQ(circle->m_centre, engine::Vec2(30.f, 40.f));
    // The pulse starts at 15, reaches 22.5 after 0.4 s and the full 25 after 0.8 s.
    EXPECT_FLOAT_EQ(circle->getCurCircleR(), 0.6f * 25.f);
    pulse(0.f);  // the actions' first step
    pulse(0.4f);
    EXPECT_FLOAT_EQ(circle->getCurCircleR(), 0.9f * 25.f);
    pulse(0.4f);
    EXPECT_FLOAT_EQ(circle->getCurCircleR(), 25.f);
    EXPECT_EQ(circle->m_circle->getOpacity(), 180);
}

TEST_F(SelectionCircle, ModeColours) {
    circle->setCircleVisible(true, 25.f, {}, 1);
    EXPECT_EQ(circle->m_circle->getColor(), engine::Color3B(0, 195, 55));
    // Has to follow the mode 1 call, since mode 3 sets no colour and shows what was there before.
    circle->setCircleVisible(true, 25.f, {}, 3);
    EXPECT_EQ(circle->m_circle->getColor(), engine::Color3B(0, 195, 55)) << "mode 3 keeps it";
    circle->setCircleVisible(true, 25.f, {}, 0);
    EXPECT_EQ(circle->m_circle->getColor(), engine::Color3B(219, 26, 26));
    circle->setCircleVisible(false, 25.f, {}, 2);
    EXPECT_FALSE(circle->m_circle->isVisible());
}

TEST_F(SelectionCircle, PrejudgeConditions) {
    struct Case {
        const char* what;
        int interact;
        LocRf3 end;
        int mode;
        bool shown;
    } cases[] = {
        {"previewing type, end point, mode 0", eInteract_PreviewCells, {4.f, 2.f, 0.f}, 0, true},
        {"type without the preview", eInteract_SelectCircle, {4.f, 2.f, 0.f}, 0, false},
        {"no end point", eInteract_PreviewCells, {0.f, 0.f, 0.f}, 0, false},
        {"selection mode 1", eInteract_PreviewCells, {4.f, 2.f, 0.f}, 1, false},
    };
    for (const Case& c : cases) {
        // Stops what the case before left running, so that isRunning() tells of this case alone.
        grid->stop();
        select(c.interact, c.end, c.mode);
        circle->updatePrejudge(true);
        EXPECT_EQ(circle->m_prejudgeOn, c.shown) << c.what;
        EXPECT_EQ(grid->isRunning(), c.shown) << c.what;
    }
    // Relative to the object's place: the point is the end minus where it stands.
    select(eInteract_PreviewCells, {4.f, 2.f, 0.f});
    circle->updatePrejudge(true);
    // (4, 2, 0) minus the node's place (1, 1, 0); the rectangle is taken over unshifted.
    EXPECT_EQ(circle->m_prejudgePoint, (LocRf3{3.f, 1.f, 0.f}));
    EXPECT_EQ(circle->m_prejudgeRect, LocRect(-1, -1, 3, 2));
    circle->setCircleVisible(false, 0.f, {}, 0);
    EXPECT_FALSE(grid->isRunning());
}

TEST_F(SelectionCircle, NothingSelectedAndNoCallback) {
    circle->setCircleVisible(true, 25.f, engine::Vec2(5.f, 6.f), 0);
    circle->freshPosition();
    EXPECT_EQ(circle->m_centre, engine::Vec2(5.f, 6.f));

    circle->cancelSelect();
    EXPECT_TRUE(circle->m_circle->isVisible()) << "without a callback nothing changes";
    int calls = 0;
    // Starts as something other than null, so that the last check proves the callback was handed
    // null and did not merely leave the variable alone.
    VillagerBase* told = circle->m_placeholder.get();
    circle->setCallback([&](VillagerBase* v) {
        ++calls;
        told = v;
    });
    circle->cancelSelect();
    EXPECT_FALSE(circle->m_circle->isVisible());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(told, nullptr);
}
