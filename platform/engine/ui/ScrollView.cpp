/*
 * Slides a clipped inner container under a fixed view, and builds a list of stacked items on top
 * of that. Drags, jumps, timed scrolls and resizes work out a target position and hand it to
 * moveTo(), which places the container and tells the listener. Touches arrive either on the view
 * itself or through interceptTouchEvent() when they began on a child widget, and both routes end
 * in the same press, move and release handlers. ListView keeps its items in _items beside the
 * container's own child list, so the two have to change together, with doLayout() run afterwards.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>

#include "engine/Event.h"

namespace engine {
namespace ui {

ScrollView* ScrollView::create() {
    auto* s = new ScrollView();
    s->init();
    s->autorelease();
    return s;
}

bool ScrollView::init() {
    Layout::init();
    _clipping = true;
    _inner = Layout::create();
    _inner->setName("");
    // Goes to the Node version directly, because this class's own addChild() would try to put the
    // container inside itself.
    Node::addChild(_inner, 1, std::string());
    setTouchEnabled(true);
    return true;
}

ScrollView::~ScrollView() = default;

// ---- container geometry ----

float ScrollView::minX() const { return std::min(0.f, _contentSize.width - _inner->getContentSize().width); }
// The lowest allowed y. A view 100 high over a container 300 high gives -200; a container no
// higher than the view gives 0, which leaves it no room to move.
float ScrollView::minY() const { return std::min(0.f, _contentSize.height - _inner->getContentSize().height); }

Vec2 ScrollView::clampPosition(const Vec2& p) const {
    return Vec2(std::clamp(p.x, minX(), 0.f), std::clamp(p.y, minY(), 0.f));
}

// Raises the size to at least the view's, then moves the container so that its top edge stays put.
// With a view 100 high and a container 300 high at y -200, the top is at 100; growing to 400 gives
// y = 100 - 400 = -300, so the same content stays in sight.
void ScrollView::setInnerContainerSize(const Size& size) {
    Size s(std::max(size.width, _contentSize.width), std::max(size.height, _contentSize.height));
    const Vec2& old = _inner->getPosition();
    float top = old.y + _inner->getContentSize().height;  // keep the top edge where it was
    _inner->setContentSize(s);
    // The clamp must come after the new size is set, because minX() and minY() read the
    // container's current size.
    Vec2 p = clampPosition(Vec2(old.x, top - s.height));
    if (p != old) moveTo(p);
}

const Size& ScrollView::getInnerContainerSize() const { return _inner->getContentSize(); }
void ScrollView::setInnerContainerPosition(const Vec2& position) { moveTo(position); }
const Vec2& ScrollView::getInnerContainerPosition() const { return _inner->getPosition(); }

void ScrollView::setContentSize(const Size& size) {
    Layout::setContentSize(size);
    // The container does not exist until init() has created it. Passing its own size back in
    // enlarges it if the view has outgrown it and brings its position back into range.
    if (_inner) setInnerContainerSize(_inner->getContentSize());
}

void ScrollView::fire(EventType t) {
    if (!_callback) return;
    // Calls a copy, so a listener that replaces or clears the callback does not destroy the
    // function while it is running.
    auto cb = _callback;
    cb(this, t);
}

// Does not clamp: callers that need a position in range must clamp it first, and a bouncing drag
// relies on going beyond. A move to the current position reports nothing.
void ScrollView::moveTo(const Vec2& p) {
    Vec2 old = _inner->getPosition();
    if (p == old) return;
    // A listener may drop the last reference to the view, and the members are still needed after
    // each event.
    RefPtr<ScrollView> keep(this);
    _inner->setPosition(p);
    fire(EventType::CONTAINER_MOVED);
    fire(EventType::SCROLLING);
    float mx = minX(), my = minY();
    if (p.y != old.y) {
        // Compares old and new positions so that an edge is reported on arrival, not while resting
        // on it or beyond it. With a lowest y of -200, going from -150 to -200 reports the top,
        // while going on to -210 does not.
        if (p.y <= my && old.y > my) fire(EventType::SCROLL_TO_TOP);
        if (p.y >= 0.f && old.y < 0.f) fire(EventType::SCROLL_TO_BOTTOM);
    }
    if (p.x != old.x) {
        if (p.x >= 0.f && old.x < 0.f) fire(EventType::SCROLL_TO_LEFT);
        if (p.x <= mx && old.x > mx) fire(EventType::SCROLL_TO_RIGHT);
    }
}

// ---- children ----

void ScrollView::addChild(Node* child) {
    // The shorter overloads end in the virtual overload that takes a name, so a subclass has to
    // override just that one to see the children added through them.
    addChild(child, child ? child->getLocalZOrder() : 0, child ? child->getName() : "");
}
void ScrollView::addChild(Node* child, int z) { addChild(child, z, child ? child->getName() : ""); }
void ScrollView::addChild(Node* child, int z, int tag) {
    if (!child) return;
    child->setTag(tag);
    addChild(child, z, child->getName());
}
void ScrollView::addChild(Node* child, int z, const std::string& name) {
    if (_inner) _inner->addChild(child, z, name);
}
void ScrollView::removeChild(Node* child, bool cleanup) { _inner->removeChild(child, cleanup); }
void ScrollView::removeChildByTag(int tag, bool cleanup) { _inner->removeChildByTag(tag, cleanup); }
void ScrollView::removeChildByName(const std::string& name, bool cleanup) { _inner->removeChildByName(name, cleanup); }
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) { _inner->removeAllChildrenWithCleanup(cleanup); }
const Vector<Node*>& ScrollView::getChildren() const { return _inner->getChildren(); }
size_t ScrollView::getChildrenCount() const { return _inner->getChildrenCount(); }
Node* ScrollView::getChildByName(const std::string& name) const { return _inner->getChildByName(name); }
Node* ScrollView::getChildByTag(int tag) const { return _inner->getChildByTag(tag); }

// ---- jumps ----

Vec2 ScrollView::percentPosition(float v, float h) const {
    v = std::clamp(v, 0.f, 100.f);
    h = std::clamp(h, 0.f, 100.f);
    // Vertical percentages run against y, because 0 is the top, where y is lowest. With a lowest y
    // of -200, 25 percent gives -200 x 0.75 = -150, and getScrolledPercentVertical() turns that
    // back into 25.
    return Vec2(minX() * h / 100.f, minY() * (1.f - v / 100.f));
}

void ScrollView::jumpToTop() {
    stopAutoScroll();
    moveTo(Vec2(_inner->getPositionX(), minY()));
}
void ScrollView::jumpToBottom() {
    stopAutoScroll();
    moveTo(Vec2(_inner->getPositionX(), 0.f));
}
void ScrollView::jumpToLeft() {
    stopAutoScroll();
    moveTo(Vec2(0.f, _inner->getPositionY()));
}
void ScrollView::jumpToRight() {
    stopAutoScroll();
    moveTo(Vec2(minX(), _inner->getPositionY()));
}
void ScrollView::jumpToTopLeft() {
    stopAutoScroll();
    moveTo(Vec2(0.f, minY()));
}
void ScrollView::jumpToBottomRight() {
    stopAutoScroll();
    moveTo(Vec2(minX(), 0.f));
}

void ScrollView::jumpToPercentVertical(float percent) {
    stopAutoScroll();
    moveTo(Vec2(_inner->getPositionX(), percentPosition(percent, 0.f).y));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    stopAutoScroll();
    moveTo(Vec2(percentPosition(0.f, percent).x, _inner->getPositionY()));
}

void ScrollView::jumpToPercentBothDirection(const Vec2& percent) {
    stopAutoScroll();
    // The vector holds the horizontal percentage in x and the vertical one in y, while
    // percentPosition() takes the vertical one first.
    moveTo(percentPosition(percent.y, percent.x));
}

float ScrollView::getScrolledPercentVertical() const {
    float my = minY();
    // Tests for zero first, since a container without room to move would otherwise cause a
    // division by zero.
    return my == 0.f ? 100.f : 100.f * (1.f - _inner->getPositionY() / my);
}

float ScrollView::getScrolledPercentHorizontal() const {
    float mx = minX();
    return mx == 0.f ? 0.f : 100.f * _inner->getPositionX() / mx;
}

// ---- automatic scrolls ----

void ScrollView::startAutoScroll(const Vec2& target, float time, bool attenuated) {
    // Handling times of zero or less here also guarantees that update() never divides by a zero
    // _autoTime.
    if (time <= 0.f) {
        stopAutoScroll();
        moveTo(target);
        fire(EventType::AUTOSCROLL_ENDED);
        return;
    }
    _autoScrolling = true;
    // Starts from where the container is now, so a scroll begun during another one carries on from
    // there without a jump.
    _autoStart = _inner->getPosition();
    _autoTarget = target;
    _autoTime = time;
    _autoElapsed = 0.f;
    _autoAttenuated = attenuated;
    scheduleUpdate();
}

void ScrollView::stopAutoScroll() {
    // Ends the scroll where it stands, without AUTOSCROLL_ENDED; that event is for scrolls that
    // reach their target.
    if (!_autoScrolling) return;
    _autoScrolling = false;
    _bouncingBack = false;
    unscheduleUpdate();
}

void ScrollView::update(float dt) {
    if (!_autoScrolling) return;
    RefPtr<ScrollView> keep(this);
    _autoElapsed += dt;
    float t = std::min(1.f, _autoElapsed / _autoTime);
    // Decided on the linear time, before easing changes t.
    bool done = t >= 1.f;
    // Cubic ease-out, fast at first and slow at the end: at half the time, t becomes 1 - 0.5 x 0.5
    // x 0.5 = 0.875.
    if (_autoAttenuated) t = 1.f - (1.f - t) * (1.f - t) * (1.f - t);
    // The last step uses the target itself rather than the interpolated value, so rounding cannot
    // leave the container just short of an edge and lose the edge event.
    moveTo(done ? _autoTarget : _autoStart + (_autoTarget - _autoStart) * t);
    if (!done) return;
    _autoScrolling = false;
    _bouncingBack = false;
    unscheduleUpdate();
    fire(EventType::AUTOSCROLL_ENDED);
}

void ScrollView::scrollToTop(float time, bool a) { startAutoScroll(Vec2(_inner->getPositionX(), minY()), time, a); }
void ScrollView::scrollToBottom(float time, bool a) { startAutoScroll(Vec2(_inner->getPositionX(), 0.f), time, a); }
void ScrollView::scrollToLeft(float time, bool a) { startAutoScroll(Vec2(0.f, _inner->getPositionY()), time, a); }
void ScrollView::scrollToRight(float time, bool a) { startAutoScroll(Vec2(minX(), _inner->getPositionY()), time, a); }
void ScrollView::scrollToPercentVertical(float percent, float time, bool a) {
    startAutoScroll(Vec2(_inner->getPositionX(), percentPosition(percent, 0.f).y), time, a);
}
void ScrollView::scrollToPercentHorizontal(float percent, float time, bool a) {
    startAutoScroll(Vec2(percentPosition(0.f, percent).x, _inner->getPositionY()), time, a);
}

// ---- dragging ----

void ScrollView::handlePress(Touch*) {
    stopAutoScroll();
    _scrolling = false;
}

void ScrollView::handleMove(Touch* touch) {
    // Both points are converted before subtracting, so the movement is in the view's own
    // coordinates even when the view is scaled or rotated.
    Vec2 delta = convertToNodeSpace(touch->getLocation()) - convertToNodeSpace(touch->getPreviousLocation());
    if (!vertical()) delta.y = 0.f;
    if (!horizontal()) delta.x = 0.f;
    // Movement across the scroll direction is zeroed above, so a purely sideways drag on a
    // vertical view does not begin scrolling.
    if (delta.isZero()) return;
    RefPtr<ScrollView> keep(this);
    if (!_scrolling) {
        _scrolling = true;
        fire(EventType::SCROLLING_BEGAN);
    }
    Vec2 p = _inner->getPosition() + delta;
    // The halving applies to the whole step as soon as the full step would land outside. From y -4
    // with a movement of 10, the full step gives 6, beyond 0, so the container goes to -4 + 5 = 1.
    // Each axis is judged separately.
    if (_bounce) {
        Vec2 inside = clampPosition(p);
        // Beyond an edge the container follows at half the finger's pace.
        if (inside.x != p.x) p.x = _inner->getPositionX() + delta.x * 0.5f;
        if (inside.y != p.y) p.y = _inner->getPositionY() + delta.y * 0.5f;
    } else {
        p = clampPosition(p);
    }
    moveTo(p);
}

void ScrollView::handleRelease(Touch*) {
    RefPtr<ScrollView> keep(this);
    if (_scrolling) {
        _scrolling = false;
        fire(EventType::SCROLLING_ENDED);
    }
    // Read after SCROLLING_ENDED, whose listener may have moved the container. This also runs when
    // no drag took place: a press during the spring-back stops it, and the release starts it
    // again.
    Vec2 p = _inner->getPosition(), inside = clampPosition(p);
    if (inside == p) return;
    if (p.y < inside.y) fire(EventType::BOUNCE_TOP);
    if (p.y > inside.y) fire(EventType::BOUNCE_BOTTOM);
    if (p.x > inside.x) fire(EventType::BOUNCE_LEFT);
    if (p.x < inside.x) fire(EventType::BOUNCE_RIGHT);
    _bouncingBack = true;
    startAutoScroll(inside, BOUNCE_BACK_DURATION, true);
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    RefPtr<ScrollView> keep(this);
    bool claimed = Layout::onTouchBegan(touch, event);
    // The base handler runs first, and a touch counts as a press here just when _hitted is set.
    if (_hitted && _direction != Direction::NONE) handlePress(touch);
    return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    RefPtr<ScrollView> keep(this);
    Layout::onTouchMoved(touch, event);
    if (_direction != Direction::NONE) handleMove(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    RefPtr<ScrollView> keep(this);
    Layout::onTouchEnded(touch, event);
    if (_direction != Direction::NONE) handleRelease(touch);
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    RefPtr<ScrollView> keep(this);
    Layout::onTouchCancelled(touch, event);
    if (_direction != Direction::NONE) handleRelease(touch);
}

void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    // A view that takes no touches or has no direction leaves the event to the base class;
    // otherwise it is used up here and the base version is not called.
    if (!_touchEnabled || _direction == Direction::NONE) {
        Layout::interceptTouchEvent(event, sender, touch);
        return;
    }
    switch (event) {
        case TouchEventType::BEGAN: handlePress(touch); break;
        case TouchEventType::MOVED:
            // Measured in a straight line from where the touch began, in any direction, so moving
            // 11 points sideways in a vertical view also takes the highlight away.
            if (sender != this &&
                (touch->getLocation() - touch->getStartLocation()).length() > CHILD_FOCUS_CANCEL_OFFSET)
                sender->setHighlighted(false);
            handleMove(touch);
            break;
        case TouchEventType::ENDED:
        case TouchEventType::CANCELED: handleRelease(touch); break;
    }
}

// ---- clone ----

Widget* ScrollView::createCloneInstance() const { return create(); }

// Copies the settings but not the listener, so a clone starts without one.
void ScrollView::copySpecialProperties(const Widget* model) {
    Layout::copySpecialProperties(model);
    auto* m = dynamic_cast<const ScrollView*>(model);
    if (!m) return;
    _direction = m->_direction;
    _bounce = m->_bounce;
    _inertia = m->_inertia;
    _scrollBar = m->_scrollBar;
    _scrollBarAutoHide = m->_scrollBarAutoHide;
}

void ScrollView::copyClonedWidgetChildren(const Widget* model) {
    auto* m = dynamic_cast<const ScrollView*>(model);
    if (!m) return;
    for (Node* c : m->getChildren()) {
        auto* cw = dynamic_cast<Widget*>(c);
        // Children that are not widgets are left out of the clone.
        if (cw) addChild(cw->clone(), cw->getLocalZOrder());
    }
    setInnerContainerSize(m->getInnerContainerSize());
    // Must come last, because setInnerContainerSize() may shift and clamp the position.
    moveTo(m->getInnerContainerPosition());
}

// ---- ListView ----

ListView* ListView::create() {
    auto* l = new ListView();
    l->init();
    l->autorelease();
    return l;
}

bool ListView::init() {
    ScrollView::init();
    return true;
}

ListView::~ListView() {
    if (_model) _model->release();
}

void ListView::setItemModel(Widget* model) {
    // Retains the new model before releasing the old one, so setting the same model again cannot
    // destroy it in between.
    if (model) model->retain();
    if (_model) _model->release();
    _model = model;
}

void ListView::pushBackDefaultItem() {
    if (_model) pushBackCustomItem(_model->clone());
}

void ListView::insertDefaultItem(size_t index) {
    if (_model) insertCustomItem(_model->clone(), index);
}

void ListView::pushBackCustomItem(Widget* item) { insertCustomItem(item, _items.size()); }

void ListView::insertCustomItem(Widget* item, size_t index) {
    // An item that already has a parent is ignored; take it out of there first.
    if (!item || item->getParent()) return;
    _items.insert(index, item);
    // Names the base version on purpose: the list's own addChild() is meant for children not yet
    // recorded and would append at the end instead of keeping the index.
    ScrollView::addChild(item, item->getLocalZOrder(), item->getName());
    doLayout();
}

void ListView::addChild(Node* child, int z, const std::string& name) {
    auto* w = dynamic_cast<Widget*>(child);
    // A parentless widget becomes the last item. Anything else goes straight to the container and
    // takes no part in the layout.
    if (w && !w->getParent() && !_items.contains(w)) {
        _items.pushBack(w);
        ScrollView::addChild(child, z, name);
        doLayout();
        return;
    }
    ScrollView::addChild(child, z, name);
}

void ListView::removeChild(Node* child, bool cleanup) {
    // Keeps the child alive until both the item list and the container have let go of it.
    RefPtr<Node> keep(child);
    if (auto* w = dynamic_cast<Widget*>(child)) _items.eraseObject(w);
    ScrollView::removeChild(child, cleanup);
    doLayout();
}

void ListView::removeAllChildrenWithCleanup(bool cleanup) {
    _items.clear();
    ScrollView::removeAllChildrenWithCleanup(cleanup);
    _curSelected = -1;
    doLayout();
}

void ListView::removeLastItem() {
    if (!_items.empty()) removeChild(_items.back(), true);
}

void ListView::removeItem(size_t index) {
    if (Widget* w = _items.at(index)) removeChild(w, true);
}

void ListView::removeAllItems() { removeAllChildrenWithCleanup(true); }
Widget* ListView::getItem(size_t index) const { return _items.at(index); }
long ListView::getIndex(Widget* item) const { return _items.getIndex(item); }

void ListView::setGravity(Gravity g) {
    _gravity = g;
    doLayout();
}

void ListView::setItemsMargin(float margin) {
    _margin = margin;
    doLayout();
}

// Sums item lengths plus the margins between them, resizes the container, then places the items
// along it. The resize can move the container and so call the scroll listener.
void ListView::doLayout() {
    if (!_inner) return;
    bool horizontalList = _direction == Direction::HORIZONTAL;
    float total = 0.f;
    for (size_t i = 0; i < _items.size(); ++i) {
        const Size& s = _items[i]->getContentSize();
        total += (horizontalList ? s.width : s.height) + (i > 0 ? _margin : 0.f);
    }
    if (horizontalList) setInnerContainerSize(Size(total, _contentSize.height));
    else setInnerContainerSize(Size(_contentSize.width, total));
    // Read after the resize, since the container may be larger than the total. Items 50 and 30
    // high with margin 10 need 90; in a view 100 high they start from 100, so with centre anchors
    // they sit at y 75 and 25, leaving 10 free at the bottom.
    const Size& in = _inner->getContentSize();
    float cursor = horizontalList ? 0.f : in.height;
    for (Widget* w : _items) {
        const Size& s = w->getContentSize();
        const Vec2& a = w->getAnchorPoint();
        if (horizontalList) {
            // Positions refer to the anchor point, hence the anchor terms. In a horizontal list,
            // any gravity other than TOP or BOTTOM centres the item.
            float y = _gravity == Gravity::TOP      ? in.height - (1.f - a.y) * s.height
                      : _gravity == Gravity::BOTTOM ? a.y * s.height
                                                    : in.height / 2.f - (0.5f - a.y) * s.height;
            w->setPosition(cursor + a.x * s.width, y);
            cursor += s.width + _margin;
        } else {
            cursor -= s.height;
            // For width 200 and an item 50 wide with a centre anchor, RIGHT gives 200 - 25 = 175.
            // Gravities meant for horizontal lists, including the default, fall through to the
            // left edge.
            float x = _gravity == Gravity::RIGHT               ? in.width - (1.f - a.x) * s.width
                      : _gravity == Gravity::CENTER_HORIZONTAL ? in.width / 2.f - (0.5f - a.x) * s.width
                                                               : a.x * s.width;
            w->setPosition(x, cursor + a.y * s.height);
            cursor -= _margin;
        }
    }
}

// Climbs from the touched widget to the direct child of the container, so a touch on a button
// inside an item finds that item. Gives -1 when the climb never meets the container, as for the
// list itself.
long ListView::itemOf(Widget* sender) const {
    for (Node* n = sender; n; n = n->getParent())
        if (n->getParent() == _inner) return _items.getIndex(dynamic_cast<Widget*>(n));
    return -1;
}

void ListView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    RefPtr<ListView> keep(this);
    // Scrolling comes first, so the highlight has already been dropped on long drags by the time
    // the release is examined below.
    ScrollView::interceptTouchEvent(event, sender, touch);
    if (event == TouchEventType::MOVED) return;
    long index = itemOf(sender);
    if (index < 0) return;
    if (event == TouchEventType::BEGAN) {
        _curSelected = index;
        if (_listCallback) {
            auto cb = _listCallback;
            cb(this, EventType::ON_SELECTED_ITEM_START);
        }
    } else if (event == TouchEventType::ENDED && sender->isHighlighted()) {
        _curSelected = index;
        if (_listCallback) {
            auto cb = _listCallback;
            cb(this, EventType::ON_SELECTED_ITEM_END);
        }
    }
}

Widget* ListView::createCloneInstance() const { return create(); }

void ListView::copySpecialProperties(const Widget* model) {
    ScrollView::copySpecialProperties(model);
    auto* m = dynamic_cast<const ListView*>(model);
    if (!m) return;
    _gravity = m->_gravity;
    _margin = m->_margin;
    // The clone gets its own copy of the model, so later changes to one list's model do not reach
    // the other.
    if (m->_model) setItemModel(m->_model->clone());
}

void ListView::copyClonedWidgetChildren(const Widget* model) {
    auto* m = dynamic_cast<const ListView*>(model);
    if (!m) return;
    // Going through pushBackCustomItem() records each copy in _items and lays the list out, which
    // also sets the container size, so just the position remains to be restored.
    for (Widget* item : m->_items) pushBackCustomItem(item->clone());
    moveTo(m->getInnerContainerPosition());
}

}  // namespace ui
}  // namespace engine
