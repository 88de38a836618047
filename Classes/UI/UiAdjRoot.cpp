/*
 * Places child nodes on a screen root that covers the visible area, so a layout follows the
 * screen's shape and its safe area. setRelativePosition takes a point from getLayerAnchor, which
 * uses getSafeRect for the safe layers, then moves the node and records where it went. The two
 * removal methods drop those records, which are keyed by node address.
 */
#include "UI/UiAdjRoot.h"

#include <algorithm>

#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/GLView.h"

const engine::Vec2 UiAdjRoot::AP_AS_DEFAULT(-10000.f, -10000.f);

UiAdjRoot* UiAdjRoot::create() {
    auto* r = new UiAdjRoot();
    if (r->init()) {
        r->autorelease();
        return r;
    }
    delete r;
    return nullptr;
}

UiAdjRoot::UiAdjRoot() = default;
UiAdjRoot::~UiAdjRoot() = default;

bool UiAdjRoot::init() {
    if (!Layout::init()) return false;
    engine::Director* d = engine::Director::getInstance();
    // With anchor (0, 0) at the visible origin, this node's own (0, 0) is the lower left corner of
    // the visible area. getSafeRect relies on that when it subtracts the origin.
    setAnchorPoint(engine::Vec2(0, 0));
    setContentSize(d->getVisibleSize());
    setPosition(d->getVisibleOrigin());
    return true;
}

engine::Rect UiAdjRoot::getSafeRect() const {
    engine::Director* d = engine::Director::getInstance();
    engine::Vec2 origin = d->getVisibleOrigin();
    engine::Size vs = d->getVisibleSize();
    engine::Rect safe = engine::Device::getSafeAreaRect();
    if (safe.size.width <= 0.f || safe.size.height <= 0.f) return engine::Rect(0, 0, vs.width, vs.height);
    // Shift into the root's space and clip each edge. With origin (0, 0), a visible width of 1560
    // and a safe area starting at x 60 with width 1440, x0 is 60 and x1 is 1500.
    float x0 = std::max(safe.origin.x - origin.x, 0.f);
    float y0 = std::max(safe.origin.y - origin.y, 0.f);
    float x1 = std::min(safe.origin.x + safe.size.width - origin.x, vs.width);
    float y1 = std::min(safe.origin.y + safe.size.height - origin.y, vs.height);
    if (x1 <= x0 || y1 <= y0) return engine::Rect(0, 0, vs.width, vs.height);
    return engine::Rect(x0, y0, x1 - x0, y1 - y0);
}

engine::Vec2 UiAdjRoot::getLayerAnchor(int layer) const {
    engine::Size vs = getContentSize();
    engine::Rect r(0, 0, vs.width, vs.height);
    if (layer >= LAYER_SAFE_TOP_LEFT && layer <= LAYER_SAFE_CENTER) {
        r = getSafeRect();
        // The safe layers repeat the visible ones 8 higher: 10 becomes 2, 17 becomes 9. The centre
        // breaks the pattern (18 to 1) and is mapped apart, so both enum ranges must keep the same
        // order.
        layer = layer == LAYER_SAFE_CENTER ? LAYER_CENTER : layer - 8;
    }
    float l = r.origin.x, b = r.origin.y, w = r.size.width, h = r.size.height;
    switch (layer) {
        case LAYER_CENTER: return engine::Vec2(l + w / 2, b + h / 2);
        case LAYER_TOP_LEFT: return engine::Vec2(l, b + h);
        case LAYER_TOP_MIDDLE: return engine::Vec2(l + w / 2, b + h);
        case LAYER_BOTTOM_LEFT: return engine::Vec2(l, b);
        case LAYER_BOTTOM_MIDDLE: return engine::Vec2(l + w / 2, b);
        case LAYER_BOTTOM_RIGHT: return engine::Vec2(l + w, b);
        case LAYER_RIGHT_MIDDLE: return engine::Vec2(l + w, b + h / 2);
        case LAYER_TOP_RIGHT: return engine::Vec2(l + w, b + h);
        case LAYER_LEFT_MIDDLE: return engine::Vec2(l, b + h / 2);
        default: return engine::Vec2(0, 0);
    }
}

void UiAdjRoot::setRelativePosition(engine::Node* node, int zOrder, const engine::Vec2& offset, int layer,
                                    const engine::Vec2& alignment) {
    if (!node) return;
    if (node->getParent() != this) {
        // The old parent may hold the last reference, so keep one across the move or the node
        // could be freed before addChild.
        node->retain();
        if (node->getParent()) node->removeFromParentAndCleanup(false);
        addChild(node, zOrder);
        node->release();
    } else {
        reorderChild(node, zOrder);
    }
    engine::Vec2 target = getLayerAnchor(layer) + offset;
    if (!(alignment.x == AP_AS_DEFAULT.x && alignment.y == AP_AS_DEFAULT.y)) {
        const engine::Size& s = node->getContentSize();
        const engine::Vec2& ap = node->getAnchorPoint();
        // setPosition places the anchor point, so step back by the distance from it to the
        // alignment point. For alignment (1, 1), anchor (0.5, 0.5), size 100 x 40 and scale 1, the
        // target moves by (-50, -20).
        target.x -= (alignment.x - ap.x) * s.width * node->getScaleX();
        target.y -= (alignment.y - ap.y) * s.height * node->getScaleY();
    }
    node->setPosition(target);
    _positions[node] = target;
}

bool UiAdjRoot::findPosInit(engine::Node* node, engine::Vec2& position) const {
    auto it = _positions.find(node);
    if (it == _positions.end()) return false;
    position = it->second;
    return true;
}

void UiAdjRoot::removeChild(engine::Node* child, bool cleanup) {
    // An address can be reused after a node is freed, so a stale record could be returned for a
    // different node.
    _positions.erase(child);
    Layout::removeChild(child, cleanup);
}

void UiAdjRoot::removeAllChildrenWithCleanup(bool cleanup) {
    _positions.clear();
    Layout::removeAllChildrenWithCleanup(cleanup);
}

float UiAdjRoot::getUiPanelScale() {
    engine::Director* d = engine::Director::getInstance();
    engine::GLView* view = d->getOpenGLView();
    if (!view) return 1.f;
    const engine::Size& f = view->getFrameSize();
    if (f.height <= 0.f) return 1.f;
    // A 1920 x 1080 frame has ratio 1.777 and keeps scale 1; 2340 x 1080 has 2.17 and gets the
    // scale from the visible height.
    if (f.width / f.height > 1.78f) return d->getVisibleSize().height / 720.f;
    return 1.f;
}
