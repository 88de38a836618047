/*
 * Moves scroll views by code, by timed scrolling and by dragging, and checks the container's
 * position along with the events reported. The container's y is the measure throughout: with a 300
 * point view over 900 points it runs from -600, which shows the top and is 0 percent, to 0, which
 * shows the bottom and is 100 percent. The last test does the same for a list view, which also
 * places its items and reports the selected one.
 */
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/InputDriver.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

using namespace engine;
using namespace engine::ui;

namespace {
using SE = ScrollView::EventType;

class ScrollTest : public UiTest {
protected:
    // A 200 x 300 view at (100, 100) over a 200 x 900 container, showing the top.
    ScrollView* makeView() {
        ScrollView* v = ScrollView::create();
        v->setContentSize(Size(200, 300));
        v->setPosition(100, 100);
        v->setInnerContainerSize(Size(200, 900));
        // Events go to the fixture's list. A test that compares the whole list clears it first, so
        // that its own steps are all it holds.
        v->addEventListener([this](Ref*, SE t) { scrollEvents.push_back(t); });
        scene->addChild(v);
        return v;
    }
    std::vector<SE> scrollEvents;
};
}  // namespace

TEST_F(ScrollTest, ChildrenGoIntoTheContainer) {
    ScrollView* v = makeView();
    // 300 - 900 = -600 puts the container's upper edge level with the view's.
    EXPECT_EQ(v->getInnerContainerPosition(), Vec2(0, -600)) << "a new container shows its top";
    Layout* row = Layout::create();
    row->setName("row");
    v->addChild(row);
    // Adding, counting, finding and removing children all act on the inner container. The
    // container itself is not counted, and it stays in place when all children are removed.
    EXPECT_EQ(row->getParent(), v->getInnerContainer());
    EXPECT_EQ(v->getChildrenCount(), 1u);
    EXPECT_EQ(v->getChildByName("row"), row);
    v->removeAllChildren();
    EXPECT_EQ(v->getChildrenCount(), 0u);
    EXPECT_EQ(v->getInnerContainer()->getParent(), v);

    // The container is never smaller than the view.
    v->setInnerContainerSize(Size(100, 100));
    // Both sides are raised to the view's size, 100 to 200 and 100 to 300.
    EXPECT_EQ(v->getInnerContainerSize(), Size(200, 300));
    // With nothing left to scroll, the position counts as 100 percent.
    EXPECT_FLOAT_EQ(v->getScrolledPercentVertical(), 100);
}

TEST_F(ScrollTest, JumpsReportMovesAndEdges) {
    ScrollView* v = makeView();
    scrollEvents.clear();
    v->jumpToPercentVertical(50);
    // Half of the 600 point range is left: -600 + 300 = -300.
    EXPECT_EQ(v->getInnerContainerPosition(), Vec2(0, -300));
    EXPECT_EQ(scrollEvents, (std::vector<SE>{SE::CONTAINER_MOVED, SE::SCROLLING}));
    EXPECT_FLOAT_EQ(v->getScrolledPercentVertical(), 50);

    scrollEvents.clear();
    v->jumpToBottom();
    EXPECT_EQ(v->getInnerContainerPosition(), Vec2(0, 0));
    // The edge event comes last, after the move that reached the edge.
    EXPECT_EQ(scrollEvents, (std::vector<SE>{SE::CONTAINER_MOVED, SE::SCROLLING, SE::SCROLL_TO_BOTTOM}));
    scrollEvents.clear();
    v->jumpToBottom();
    EXPECT_TRUE(scrollEvents.empty()) << "no move, no event";
    v->jumpToPercentVertical(250);
    // 250 counts as 100 percent, which is where the view already stands.
    EXPECT_EQ(v->getInnerContainerPosition(), Vec2(0, 0)) << "percentages are clamped";
    v->jumpToTop();
    EXPECT_EQ(scrollEvents.back(), SE::SCROLL_TO_TOP);
    EXPECT_FLOAT_EQ(v->getScrolledPercentVertical(), 0);
}

TEST_F(ScrollTest, AutomaticScrollRunsOnTheFrames) {
    ScrollView* v = makeView();
    scrollEvents.clear();
    // The false asks for an even pace. 15 frames are 0.25 of the 0.5 seconds, so the container is
    // halfway, at -300.
    v->scrollToBottom(0.5f, false);
    EXPECT_TRUE(v->isAutoScrolling());
    for (int i = 0; i < 15; ++i) frame(1.f / 60.f);
    EXPECT_NEAR(v->getInnerContainerPosition().y, -300, 0.5f);
    // 35 frames in all make about 0.58 seconds, enough to pass the end. The container then stands
    // exactly on the edge instead of running beyond it.
    for (int i = 0; i < 20; ++i) frame(1.f / 60.f);
    EXPECT_EQ(v->getInnerContainerPosition(), Vec2(0, 0));
    EXPECT_FALSE(v->isAutoScrolling());
    EXPECT_EQ(scrollEvents.back(), SE::AUTOSCROLL_ENDED);
}

TEST_F(ScrollTest, DraggingScrollsAndCancelsTheClickUnderTheFinger) {
    ScrollView* v = makeView();
    Button* b = Button::create("game_field/ui/sample/btn_normal.png");
    b->setPosition(100, 750);  // in the part shown at first (container y 600..900)
    v->addChild(b);
    std::vector<Widget::TouchEventType> phases;
    b->addTouchEventListener([&](Ref*, Widget::TouchEventType t) { phases.push_back(t); });
    InputDriver input;

    // A drag of 100 points up, starting on the button.
    Vec2 start = b->convertToWorldSpace(Vec2(60, 24));
    input.drag(start, start + Vec2(0, 100), 4);
    // The drag is handed out step by step by beginFrame, so the loop has to run until the release
    // has been delivered.
    for (int i = 0; i < 4; ++i) {
        frame();
        input.beginFrame();
    }
    // The container follows the finger one to one: -600 + 100 = -500.
    EXPECT_FLOAT_EQ(v->getInnerContainerPosition().y, -500);
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), Widget::TouchEventType::BEGAN);
    // The button sees the press first and loses the touch once the drag turns into a scroll, so it
    // never gets the ENDED that would be a click.
    EXPECT_EQ(phases.back(), Widget::TouchEventType::CANCELED);
    EXPECT_NE(std::find(scrollEvents.begin(), scrollEvents.end(), SE::SCROLLING_BEGAN), scrollEvents.end());
    EXPECT_EQ(scrollEvents.back(), SE::SCROLLING_ENDED);

    // A small wobble keeps the click.
    phases.clear();
    // The button moved up with the container, so the old point is out of date.
    start = b->convertToWorldSpace(Vec2(60, 24));
    input.touchDown(0, start);
    input.touchMove(0, start + Vec2(0, 4));
    input.touchUp(0, start + Vec2(0, 4));
    // 4 points are too few to start a scroll, so the button keeps the touch to the end.
    EXPECT_EQ(phases.back(), Widget::TouchEventType::ENDED);

    // Without bounce a drag stops at the edge; with bounce it overshoots at half pace and springs back.
    input.touchDown(0, {200, 200});
    // 700 points is more than the whole range of 600, so the edge is reached from any position.
    input.touchMove(0, {200, 900});
    input.touchUp(0, {200, 900});
    EXPECT_FLOAT_EQ(v->getInnerContainerPosition().y, 0);
    v->setBounceEnabled(true);
    scrollEvents.clear();
    input.touchDown(0, {200, 200});
    input.touchMove(0, {200, 300});
    // The view is already at the bottom, so all 100 points are overshoot and count half.
    EXPECT_FLOAT_EQ(v->getInnerContainerPosition().y, 50);
    input.touchUp(0, {200, 300});
    EXPECT_EQ(scrollEvents.back(), SE::BOUNCE_BOTTOM);
    // The way back runs on the frames as an automatic scroll, hence the AUTOSCROLL_ENDED at its
    // end.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_FLOAT_EQ(v->getInnerContainerPosition().y, 0);
    EXPECT_EQ(scrollEvents.back(), SE::AUTOSCROLL_ENDED);
}

TEST_F(ScrollTest, ListViewLinesItemsUpAndReportsTheSelection) {
    ListView* list = ListView::create();
    list->setContentSize(Size(200, 100));
    list->setItemsMargin(10);
    Layout* model = Layout::create();
    model->setContentSize(Size(200, 40));
    // The items are made from the model, so touch is enabled here once for all of them.
    model->setTouchEnabled(true);
    list->setItemModel(model);
    for (int i = 0; i < 3; ++i) list->pushBackDefaultItem();
    scene->addChild(list);
    // Three items of 40 and two margins of 10 make 140.
    EXPECT_EQ(list->getInnerContainerSize(), Size(200, 140));
    // Item 0 is at the top, at 140 - 40 = 100, and each further item sits 50 lower, down to 0 for
    // the last.
    EXPECT_EQ(list->getItem(0)->getPosition(), Vec2(0, 100));
    EXPECT_EQ(list->getItem(2)->getPosition(), Vec2(0, 0));
    std::vector<ListView::EventType> ev;
    list->addEventListener([&](Ref*, ListView::EventType t) { ev.push_back(t); });
    // At the top the container is at 100 - 140 = -40, so item 1, at y 50, is fully in view for the
    // tap.
    list->jumpToTop();
    InputDriver input;
    input.tap(list->getItem(1)->convertToWorldSpace(Vec2(100, 20)));
    EXPECT_EQ(list->getCurSelectedIndex(), 1);
    EXPECT_EQ(ev, (std::vector<ListView::EventType>{ListView::EventType::ON_SELECTED_ITEM_START,
                                                    ListView::EventType::ON_SELECTED_ITEM_END}));
    list->removeItem(0);
    EXPECT_EQ(list->getItems().size(), 2u);
    // The two items left need just 40 + 10 + 40 = 90, so the container is held at the view's
    // height of 100.
    EXPECT_EQ(list->getInnerContainerSize(), Size(200, 100));
}
