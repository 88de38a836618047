/*
 * Implements the shared behaviour of UI widgets and the panel built on it. A touch enters through
 * the listener's callbacks, is tested against the ancestors, changes the highlight, goes up the
 * chain of widget parents and then reaches the widget's own callbacks. Renderers live in a list
 * apart from the children, so drawing, colour and opacity are passed on to them here by hand. Size
 * changes end in onSizeChanged, where the panel refits its background picture. Cloning creates an
 * instance of the right class, copies its state and then clones the widget children.
 */
#include "engine/ui/Widget.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace engine {
namespace ui {

// The frame or texture is looked up before the sprite is touched, so a failed load leaves the
// sprite showing what it had.
bool loadSpriteTexture(Sprite* sprite, const std::string& file, TextureResType type) {
    if (!sprite || file.empty()) return false;
    if (type == TextureResType::PLIST) {
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(file);
        if (!f) return false;
        sprite->setSpriteFrame(f);
        return true;
    }
    Texture2D* t = Director::getInstance()->getTextureCache()->addImage(file);
    if (!t) return false;
    sprite->setTexture(t);
    // Shows the whole picture, as the sprite may have had a frame or a picture of another size
    // before.
    sprite->setTextureRect(Rect(Vec2(), t->getContentSize()));
    return true;
}

// ---- Widget ----

Widget* Widget::create() {
    auto* w = new Widget();
    w->init();
    w->autorelease();
    return w;
}

bool Widget::init() {
    Node::init();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    _brightStyle = BrightStyle::NORMAL;
    return true;
}

// The listener's callbacks hold a plain pointer to this widget, so the listener must be removed
// before the widget is gone. The renderers lose their parent pointer too, in case something else
// still holds them.
Widget::~Widget() {
    if (_touchListener) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
    for (Node* r : _renderers) r->setParent(nullptr);
    _renderers.clear();
}

void Widget::setBright(bool bright) {
    _bright = bright;
    _brightStyle = bright ? BrightStyle::NORMAL : BrightStyle::NONE;
    applyPressState();
}

// Calls the look's hook directly, whatever _bright and _highlight say, and NONE just records the
// style. The next applyPressState() chooses the look from those two flags again.
void Widget::setBrightStyle(BrightStyle style) {
    _brightStyle = style;
    if (style == BrightStyle::HIGHLIGHT) onPressStateChangedToPressed();
    else if (style == BrightStyle::NORMAL) onPressStateChangedToNormal();
}

void Widget::setHighlighted(bool highlighted) {
    // Moves set the highlight repeatedly during a drag; this keeps the look hooks from running
    // when nothing changes.
    if (highlighted == _highlight) return;
    _highlight = highlighted;
    applyPressState();
}

// Not being bright wins over the highlight, so a dimmed widget keeps its disabled look while
// pressed.
void Widget::applyPressState() {
    if (!_bright) onPressStateChangedToDisabled();
    else if (_highlight) onPressStateChangedToPressed();
    else onPressStateChangedToNormal();
}

void Widget::setTouchEnabled(bool enabled) {
    // Without this check a second enable would replace the listener pointer and leave the first
    // listener registered.
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (enabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        _touchListener->retain();
        // setSwallowTouches() reaches just a listener that exists, so the recorded flag is handed
        // to the new one here.
        _touchListener->setSwallowTouches(_swallowTouches);
        _touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        _touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        _touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        _touchListener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else if (_touchListener) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
}

void Widget::setSwallowTouches(bool swallow) {
    _swallowTouches = swallow;
    if (_touchListener) _touchListener->setSwallowTouches(swallow);
}

// The point is brought into the widget's own space, so the plain rectangle test also holds for a
// rotated or scaled widget.
bool Widget::hitTest(const Vec2& worldPoint) const {
    Vec2 p = convertToNodeSpace(worldPoint);
    return Rect(0.f, 0.f, _contentSize.width, _contentSize.height).containsPoint(p);
}

// Starts at the parent, so the widget's own clipping does not count, and walks through plain nodes
// as well.
bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    for (Node* n = getParent(); n; n = n->getParent()) {
        auto* l = dynamic_cast<Layout*>(n);
        if (l && l->isClippingEnabled() && !l->hitTest(worldPoint)) return false;
    }
    return true;
}

// Null when the direct parent is a plain node, which also ends the passing up of touch phases
// there.
Widget* Widget::getWidgetParent() const { return dynamic_cast<Widget*>(getParent()); }

bool Widget::isAncestorsVisible() const {
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// Includes the widget itself. Plain nodes have no enabled flag and are stepped over, so a disabled
// panel further up still blocks the touch.
bool Widget::isAncestorsEnabled() const {
    for (const Node* n = this; n; n = n->getParent()) {
        auto* w = dynamic_cast<const Widget*>(n);
        if (w && !w->isEnabled()) return false;
    }
    return true;
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    _hitted = false;
    Vec2 p = touch->getLocation();
    if (isAncestorsVisible() && isAncestorsEnabled() && hitTest(p) && isClippingParentContainsPoint(p)) _hitted = true;
    if (!_hitted) return false;
    // A callback may remove the widget from its parent; this reference keeps it alive until the
    // method returns. The other touch handlers do the same.
    RefPtr<Widget> keep(this);
    _touchBeganPosition = p;
    setHighlighted(true);
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    report(TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    RefPtr<Widget> keep(this);
    _touchMovePosition = touch->getLocation();
    // Set before the parent hears of the move, so a parent that clears the highlight in
    // interceptTouchEvent has the last word for this move. Dragging out and back in highlights the
    // widget again.
    setHighlighted(hitTest(_touchMovePosition));
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::MOVED, this, touch);
    report(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    RefPtr<Widget> keep(this);
    _touchEndPosition = touch->getLocation();
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::ENDED, this, touch);
    // Read after the parent has had the phase and before the highlight is cleared. The highlight
    // decides, not the end position: a parent that cleared it while intercepting turns the click
    // into CANCELED.
    bool inside = _highlight;
    setHighlighted(false);
    if (inside) {
        report(TouchEventType::ENDED);
        if (_clickCallback) {
            // The copy keeps the running function alive if the callback sets another click
            // listener.
            auto cb = _clickCallback;
            cb(this);
        }
    } else {
        report(TouchEventType::CANCELED);
    }
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    RefPtr<Widget> keep(this);
    setHighlighted(false);
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::CANCELED, this, touch);
    report(TouchEventType::CANCELED);
}

void Widget::report(TouchEventType event) {
    if (!_touchCallback) return;
    auto cb = _touchCallback;  // the callback may replace itself
    cb(this, event);
}

void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    if (Widget* p = getWidgetParent()) p->interceptTouchEvent(event, sender, touch);
}

// The sender stays the widget that was touched, however far up the phase goes. The propagation
// flag is checked on the sender alone, not again at the parents on the way.
void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    if (Widget* p = getWidgetParent()) p->interceptTouchEvent(event, sender, touch);
}

// ---- size ----

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreSize = ignore;
    // Calls the Node version because the widget's own setContentSize would overwrite _customSize
    // with the renderer's size.
    Node::setContentSize(ignore ? getVirtualRendererSize() : _customSize);
    onSizeChanged();
}

void Widget::setContentSize(const Size& size) {
    _customSize = size;
    // With ignoring on and a 64 by 64 renderer, setting 100 by 50 leaves the content size at 64 by
    // 64; the 100 by 50 takes effect once ignoring is turned off.
    Node::setContentSize(_ignoreSize ? getVirtualRendererSize() : size);
    onSizeChanged();
}

void Widget::updateContentSizeWithRendererSize() {
    if (_ignoreSize) Node::setContentSize(getVirtualRendererSize());
    // Also called when the content size stays as set, since a renderer of a new natural size has
    // to be fitted to it again.
    onSizeChanged();
}

// ---- renderers ----

void Widget::addProtectedChild(Node* renderer, int z) {
    if (!renderer || _renderers.contains(renderer)) return;
    renderer->setLocalZOrder(z);
    _renderers.pushBack(renderer);
    // Setting the parent directly, without addChild, gives the renderer the widget's space but
    // keeps it out of getChildren().
    renderer->setParent(this);
    sortProtectedChildren();
    // The displayed values are pushed down once here; otherwise a renderer added late would keep
    // its own until the next change.
    renderer->updateDisplayedColor(_displayedColor);
    renderer->updateDisplayedOpacity(_displayedOpacity);
}

void Widget::removeProtectedChild(Node* renderer) {
    if (!renderer || !_renderers.contains(renderer)) return;
    // Done while the list still holds the renderer, as erasing it may release it.
    renderer->setParent(nullptr);
    _renderers.eraseObject(renderer);
}

void Widget::sortProtectedChildren() {
    // A stable sort keeps renderers of equal z in the order they were added.
    _renderers.stableSort([](Node* a, Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
}

void Widget::visit(const std::function<void(Node*, const AffineTransform&)>& fn, const AffineTransform& parentToWorld) {
    if (!_visible) return;
    AffineTransform world = parentToWorld * getNodeToParentTransform();
    size_t i = 0;
    // Relies on the children being sorted by z: the loop stops at the first one that is not
    // negative, and the last loop goes on from the same index.
    for (; i < _children.size() && _children[i]->getLocalZOrder() < 0; ++i) _children[i]->visit(fn, world);
    fn(this, world);
    // Walking a copy lets the renderer list change during the visit without upsetting this loop.
    Vector<Node*> renderers = _renderers;
    for (Node* r : renderers) r->visit(fn, world);
    for (; i < _children.size(); ++i) _children[i]->visit(fn, world);
}

// The Node version does not know the renderers, so they are updated here, after it has worked out
// the new displayed value.
void Widget::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    for (Node* r : _renderers) r->updateDisplayedOpacity(_displayedOpacity);
}

void Widget::updateDisplayedColor(const Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    for (Node* r : _renderers) r->updateDisplayedColor(_displayedColor);
}

// ---- clone ----

Widget* Widget::createCloneInstance() const { return Widget::create(); }

Widget* Widget::clone() const {
    Widget* w = createCloneInstance();
    w->copyProperties(this);
    w->copyClonedWidgetChildren(this);
    return w;
}

// Each child's clone() brings its own subtree. Renderers are not among the children; the copy
// makes its own in copySpecialProperties.
void Widget::copyClonedWidgetChildren(const Widget* model) {
    for (Node* c : model->getChildren()) {
        auto* cw = dynamic_cast<Widget*>(c);
        if (!cw) continue;
        addChild(cw->clone(), cw->getLocalZOrder());
    }
}

void Widget::copyProperties(const Widget* model) {
    setVisible(model->isVisible());
    setName(model->getName());
    setTag(model->getTag());
    setCustomTag(model->getCustomTag());
    setLocalZOrder(model->getLocalZOrder());
    setGlobalZOrder(model->getGlobalZOrder());
    setAnchorPoint(model->getAnchorPoint());
    setIgnoreAnchorPointForPosition(model->isIgnoreAnchorPointForPosition());
    setPosition(model->getPosition());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setSkewX(model->getSkewX());
    setSkewY(model->getSkewY());
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setCascadeColorEnabled(model->isCascadeColorEnabled());
    setCascadeOpacityEnabled(model->isCascadeOpacityEnabled());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    setUserData(model->getUserData());
    setTouchEnabled(model->isTouchEnabled());
    setSwallowTouches(model->isSwallowTouches());
    setPropagateTouchEvents(model->isPropagateTouchEvents());
    // The state fields are written directly, so that no look hook runs before the class's own
    // properties have been copied.
    _enabled = model->_enabled;
    _bright = model->_bright;
    _brightStyle = model->_brightStyle;
    _highlight = model->_highlight;
    copySpecialProperties(model);
    _ignoreSize = model->_ignoreSize;
    _customSize = model->_customSize;
    // Comes after copySpecialProperties because the natural size may depend on the renderers
    // created there. The look is applied last, when both pictures and state are in place.
    Node::setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
    onSizeChanged();
    applyPressState();
}

// ---- Layout ----

Layout* Layout::create() {
    auto* l = new Layout();
    l->init();
    l->autorelease();
    return l;
}

bool Layout::init() {
    Widget::init();
    setAnchorPoint(Vec2::ZERO);
    _ignoreSize = false;
    return true;
}

Rect Layout::getClippingRect() const {
    return getNodeToWorldTransform().applyRect(Rect(0.f, 0.f, _contentSize.width, _contentSize.height));
}

bool Layout::setBackGroundImage(const std::string& file, TextureResType type) {
    if (file.empty()) {
        removeBackGroundImage();
        return true;
    }
    if (!_bgImage) {
        _bgImage = Sprite::create();
        // The -1 orders the picture among the renderers alone; visit() draws them after the panel
        // itself, so the picture covers the background colour.
        addProtectedChild(_bgImage, -1);
    }
    // On failure the recorded file and type stay as they were, so a clone still copies the last
    // picture that loaded.
    if (!loadSpriteTexture(_bgImage, file, type)) {
        log("ui: panel '%s': background picture '%s' cannot be loaded", _name.c_str(), file.c_str());
        return false;
    }
    _bgImageFile = file;
    _bgImageType = type;
    onSizeChanged();
    return true;
}

void Layout::removeBackGroundImage() {
    if (_bgImage) removeProtectedChild(_bgImage);
    _bgImage = nullptr;
    _bgImageFile.clear();
}

void Layout::onSizeChanged() {
    if (!_bgImage) return;
    _bgImage->setPosition(_contentSize.width / 2.f, _contentSize.height / 2.f);
    Size t = _bgImage->getContentSize();
    // Each axis is scaled on its own, so the proportions may change: a 50 by 50 picture in a 200
    // by 100 panel gets 4 and 2. An empty picture keeps scale 1, which avoids dividing by zero.
    _bgImage->setScale(t.width > 0.f ? _contentSize.width / t.width : 1.f,
                       t.height > 0.f ? _contentSize.height / t.height : 1.f);
}

// Places widgets edge to edge in child order, from the top left corner, allowing for their
// anchors. In a vertical panel 100 high, a first child of 40 by 30 with a centred anchor goes to
// (20, 85), and the next one starts below y = 70. Content sizes are used, so a child's scale does
// not count, and a hidden widget still takes its place.
void Layout::doLayout() {
    if (_layoutType == Type::ABSOLUTE) return;
    float x = 0.f, y = _contentSize.height;
    for (Node* c : _children) {
        auto* w = dynamic_cast<Widget*>(c);
        if (!w) continue;
        const Size& s = w->getContentSize();
        const Vec2& a = w->getAnchorPoint();
        if (_layoutType == Type::VERTICAL) {
            y -= s.height;
            w->setPosition(a.x * s.width, y + a.y * s.height);
        } else {
            w->setPosition(x + a.x * s.width, y - (1.f - a.y) * s.height);
            x += s.width;
        }
    }
}

void Layout::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
    if (!renderer || _colorType == BackGroundColorType::NONE) return;
    const float w = _contentSize.width, h = _contentSize.height;
    // The two opacities multiply: 128 and 128 give 64. The product is computed as int, so it does
    // not overflow a byte.
    const uint8_t alpha = static_cast<uint8_t>(_bgOpacity * _displayedOpacity / 255);
    auto tint = [&](const Color3B& c) {
        return Color4B(static_cast<uint8_t>(c.r * _displayedColor.r / 255),
                       static_cast<uint8_t>(c.g * _displayedColor.g / 255),
                       static_cast<uint8_t>(c.b * _displayedColor.b / 255), alpha);
    };
    const Vec2 corners[4] = {{0.f, 0.f}, {w, 0.f}, {0.f, h}, {w, h}};
    const Vec2 unit[4] = {{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}};
    V2F_C4B_T2F q[4];
    Vec2 v = _bgVector.getNormalized();
    // The furthest a corner of the unit square lies from its centre along the vector. Dividing by
    // it maps the corners to -1..1, and then to 0..1. For the vector (0, -1) it is 0.5, so the top
    // corners get 0, the start colour, and the bottom ones 1, the end colour. If it is 0, the
    // whole panel takes the start colour.
    float reach = 0.5f * (std::fabs(v.x) + std::fabs(v.y));
    for (int i = 0; i < 4; ++i) {
        Color4B c = tint(_bgColor);
        if (_colorType == BackGroundColorType::GRADIENT) {
            // Along the vector from the start colour to the end colour.
            float t = reach > 0.f ? std::clamp((unit[i] - Vec2(0.5f, 0.5f)).dot(v) / reach * 0.5f + 0.5f, 0.f, 1.f)
                                  : 0.f;
            Color4B a = tint(_gradientStart), b = tint(_gradientEnd);
            c = Color4B(static_cast<uint8_t>(a.r + (b.r - a.r) * t), static_cast<uint8_t>(a.g + (b.g - a.g) * t),
                        static_cast<uint8_t>(a.b + (b.b - a.b) * t), alpha);
        }
        q[i] = {transform.apply(corners[i]), c, Vec2()};
    }
    // The colours were not multiplied by alpha above, which is what this blend mode expects.
    renderer->addQuad(this, q, nullptr, BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

void Layout::visit(const std::function<void(Node*, const AffineTransform&)>& fn, const AffineTransform& parentToWorld) {
    if (!_visible) return;
    Renderer* r = _clipping ? Renderer::getInstance() : nullptr;
    // Remembered for the whole visit, so that the pop below matches the push even if the
    // renderer's state changes in between.
    bool clip = r && r->isAttached();
    if (clip)
        r->pushClip((parentToWorld * getNodeToParentTransform())
                        .applyRect(Rect(0.f, 0.f, _contentSize.width, _contentSize.height)));
    Widget::visit(fn, parentToWorld);
    if (clip) r->popClip();
}

Widget* Layout::createCloneInstance() const { return Layout::create(); }

void Layout::copySpecialProperties(const Widget* model) {
    auto* m = dynamic_cast<const Layout*>(model);
    if (!m) return;
    _clipping = m->_clipping;
    _clippingType = m->_clippingType;
    _colorType = m->_colorType;
    _bgColor = m->_bgColor;
    _gradientStart = m->_gradientStart;
    _gradientEnd = m->_gradientEnd;
    _bgOpacity = m->_bgOpacity;
    _bgVector = m->_bgVector;
    _bgScale9 = m->_bgScale9;
    _layoutType = m->_layoutType;
    // Loads the picture through the setter so that the copy gets a sprite of its own. It is fitted
    // to the old size here and again when copyProperties sets the final size.
    if (!m->_bgImageFile.empty()) setBackGroundImage(m->_bgImageFile, m->_bgImageType);
}

}  // namespace ui
}  // namespace engine
