#pragma once
// Scroll views and list views.
//
// A scroll view is a clipping panel that shows a part of its inner container. Children added to
// the scroll view go into the inner container (getChildren and the other child calls of the
// ScrollView type reach the container's children). The container is at least as large as the
// view; its bottom-left corner sits at a position between (view - container) and (0, 0) on each
// axis: vertically the top of the content shows at y = view height - container height and the
// bottom at y = 0. Percentages run from the top (0) to the bottom (100) and from the left (0) to
// the right (100).
//
// Every move of the container, by a drag, a jump or an automatic scroll, reports
// CONTAINER_MOVED and then SCROLLING; a move that ends on an edge it was not on reports that
// edge (SCROLL_TO_TOP, ...). Dragging follows the finger along the view's direction; without
// bounce the container stays inside its range, with bounce it follows beyond an edge at half
// the finger's pace and springs back over 0.3 s after the finger lifts (BOUNCE_TOP, ...). A drag
// that starts on a widget inside the view scrolls too, and once the finger has moved more than
// 10 points that widget loses its highlight, so lifting the finger cancels its click. Automatic
// scrolls (scrollTo...) run on the scheduler and report AUTOSCROLL_ENDED at their end. Inertia
// and the scroll bar are kept as settings only.
#include <functional>

#include "engine/ui/Widget.h"

namespace engine {
namespace ui {

class ScrollView : public Layout {
public:
    enum class Direction { NONE = 0, VERTICAL = 1, HORIZONTAL = 2, BOTH = 3 };
    enum class EventType {
        SCROLL_TO_TOP = 0,
        SCROLL_TO_BOTTOM = 1,
        SCROLL_TO_LEFT = 2,
        SCROLL_TO_RIGHT = 3,
        SCROLLING = 4,
        BOUNCE_TOP = 5,
        BOUNCE_BOTTOM = 6,
        BOUNCE_LEFT = 7,
        BOUNCE_RIGHT = 8,
        CONTAINER_MOVED = 9,
        SCROLLING_BEGAN = 10,
        SCROLLING_ENDED = 11,
        AUTOSCROLL_ENDED = 12,
    };
    using ccScrollViewCallback = std::function<void(Ref*, EventType)>;
    static constexpr float CHILD_FOCUS_CANCEL_OFFSET = 10.f;
    static constexpr float BOUNCE_BACK_DURATION = 0.3f;

    static ScrollView* create();
    bool init() override;
    ~ScrollView() override;
    std::string getDescription() const override { return "ScrollView"; }

    // ---- the inner container ----
    Layout* getInnerContainer() const { return _inner; }
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    // Moves the container as given (no clamping) and reports the move.
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;
    void setContentSize(const Size& size) override;

    // ---- children go to the container ----
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeChildByTag(int tag, bool cleanup = true) override;
    void removeChildByName(const std::string& name, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void removeAllChildren() override { removeAllChildrenWithCleanup(true); }
    const Vector<Node*>& getChildren() const;
    size_t getChildrenCount() const;
    Node* getChildByName(const std::string& name) const;
    Node* getChildByTag(int tag) const;

    // ---- settings ----
    void setDirection(Direction d) { _direction = d; }
    Direction getDirection() const { return _direction; }
    void setBounceEnabled(bool on) { _bounce = on; }
    bool isBounceEnabled() const { return _bounce; }
    void setInertiaScrollEnabled(bool on) { _inertia = on; }
    bool isInertiaScrollEnabled() const { return _inertia; }
    void setScrollBarEnabled(bool on) { _scrollBar = on; }
    bool isScrollBarEnabled() const { return _scrollBar; }
    void setScrollBarAutoHideEnabled(bool on) { _scrollBarAutoHide = on; }
    bool isScrollBarAutoHideEnabled() const { return _scrollBarAutoHide; }
    void addEventListener(const ccScrollViewCallback& callback) { _callback = callback; }

    // ---- jumps (at once) ----
    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    void jumpToTopLeft();
    void jumpToBottomRight();
    void jumpToPercentVertical(float percent);
    void jumpToPercentHorizontal(float percent);
    void jumpToPercentBothDirection(const Vec2& percent);
    // The container's place as percentages (0 top / left, 100 bottom / right); 100 vertically
    // and 0 horizontally when the container is no larger than the view.
    float getScrolledPercentVertical() const;
    float getScrolledPercentHorizontal() const;

    // ---- automatic scrolls (over time; time <= 0 jumps) ----
    void scrollToTop(float time, bool attenuated);
    void scrollToBottom(float time, bool attenuated);
    void scrollToLeft(float time, bool attenuated);
    void scrollToRight(float time, bool attenuated);
    void scrollToPercentVertical(float percent, float time, bool attenuated);
    void scrollToPercentHorizontal(float percent, float time, bool attenuated);
    void stopAutoScroll();
    bool isAutoScrolling() const { return _autoScrolling; }
    bool isScrolling() const { return _scrolling; }
    void update(float dt) override;

    // ---- touch ----
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

protected:
    ScrollView() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void copyClonedWidgetChildren(const Widget* model) override;

    float minX() const;
    float minY() const;
    Vec2 clampPosition(const Vec2& p) const;
    void moveTo(const Vec2& p);
    void fire(EventType t);
    void handlePress(Touch* touch);
    void handleMove(Touch* touch);
    void handleRelease(Touch* touch);
    void startAutoScroll(const Vec2& target, float time, bool attenuated);
    Vec2 percentPosition(float vertical, float horizontal) const;
    // Vertical and horizontal parts of a position, for the directions the view scrolls in.
    bool vertical() const { return _direction == Direction::VERTICAL || _direction == Direction::BOTH; }
    bool horizontal() const { return _direction == Direction::HORIZONTAL || _direction == Direction::BOTH; }

    Layout* _inner = nullptr;
    Direction _direction = Direction::VERTICAL;
    bool _bounce = false, _inertia = true, _scrollBar = true, _scrollBarAutoHide = true;
    bool _scrolling = false;
    bool _autoScrolling = false;
    Vec2 _autoStart, _autoTarget;
    float _autoTime = 0.f, _autoElapsed = 0.f;
    bool _autoAttenuated = false;
    bool _bouncingBack = false;
    ccScrollViewCallback _callback;
};

// A scroll view whose widget children are items lined up top-down (vertical) or left to right
// (horizontal) with a margin between them; the container grows to hold them. A touch released
// on an item selects it and reports ON_SELECTED_ITEM_END (ON_SELECTED_ITEM_START when it began).
class ListView : public ScrollView {
public:
    enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL, TOP, BOTTOM, CENTER_VERTICAL };
    enum class EventType { ON_SELECTED_ITEM_START = 0, ON_SELECTED_ITEM_END = 1 };
    using ccListViewCallback = std::function<void(Ref*, EventType)>;

    static ListView* create();
    bool init() override;
    ~ListView() override;
    std::string getDescription() const override { return "ListView"; }

    // The model that pushBackDefaultItem clones.
    void setItemModel(Widget* model);
    void pushBackDefaultItem();
    void insertDefaultItem(size_t index);
    void pushBackCustomItem(Widget* item);
    void insertCustomItem(Widget* item, size_t index);
    void removeLastItem();
    void removeItem(size_t index);
    void removeAllItems();
    Widget* getItem(size_t index) const;
    const Vector<Widget*>& getItems() const { return _items; }
    long getIndex(Widget* item) const;
    void setGravity(Gravity g);
    Gravity getGravity() const { return _gravity; }
    void setItemsMargin(float margin);
    float getItemsMargin() const { return _margin; }
    long getCurSelectedIndex() const { return _curSelected; }
    void doLayout() override;
    void refreshView() { doLayout(); }

    using ScrollView::addEventListener;
    void addEventListener(const ccListViewCallback& callback) { _listCallback = callback; }

    void addChild(Node* child, int localZOrder, const std::string& name) override;
    using ScrollView::addChild;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

protected:
    ListView() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void copyClonedWidgetChildren(const Widget* model) override;
    long itemOf(Widget* sender) const;

    Vector<Widget*> _items;
    Widget* _model = nullptr;  // retained
    Gravity _gravity = Gravity::CENTER_VERTICAL;
    float _margin = 0.f;
    long _curSelected = -1;
    ccListViewCallback _listCallback;
};

}  // namespace ui
}  // namespace engine
