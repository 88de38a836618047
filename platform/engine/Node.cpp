/*
 * Implements the tree element that scenes are built from, with its transform, colour, opacity,
 * ordered children and running state. Geometry setters mark the cached matrix dirty and the next
 * read rebuilds it, while colour and opacity are pushed down the tree when they change. A child
 * added to a running node enters and a removed one exits, which resumes or pauses its timers,
 * actions and listeners. Those are held by the scheduler, action manager and event dispatcher with
 * the node as their target, so the destructor has to withdraw them.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace engine {
namespace {
unsigned long long g_arrival = 0;
constexpr float kDegToRad = 3.14159265358979323846f / 180.f;
}  // namespace

// The three managers are retained so that the destructor can still withdraw this node's entries,
// even if the director has let go of them by then.
Node::Node() {
    Director* d = Director::getInstance();
    _scheduler = d->getScheduler();
    _scheduler->retain();
    _actionManager = d->getActionManager();
    _actionManager->retain();
    _eventDispatcher = d->getEventDispatcher();
    _eventDispatcher->retain();
}

Node::~Node() {
    // A node never outlives its entries: nothing may call back into a destroyed node.
    for (Node* c : _children) c->_parent = nullptr;
    _children.clear();
    if (_actionManager) {
        _actionManager->removeAllActionsFromTarget(this);
        _actionManager->release();
    }
    if (_scheduler) {
        _scheduler->unscheduleAllForTarget(this);
        _scheduler->release();
    }
    if (_eventDispatcher) {
        _eventDispatcher->removeEventListenersForTarget(this);
        _eventDispatcher->release();
    }
    if (_userObject) _userObject->release();
}

// The node is returned autoreleased, so a caller that wants to keep it must retain it. When init
// fails the node is deleted and the result is null.
Node* Node::create() {
    Node* n = new Node();
    if (n->init()) {
        n->autorelease();
        return n;
    }
    delete n;
    return nullptr;
}

bool Node::init() { return true; }

// ---- geometry ----

void Node::setPosition(const Vec2& p) {
    _position = p;
    _transformDirty = true;
}

// Worked out once from the parent's size at this moment: (0.5, 0.5) in a 480 x 320 parent becomes
// (240, 160). The fraction is not stored, so a later resize or change of parent does not move the
// node.
void Node::setNormalizedPosition(const Vec2& p) {
    Size s = _parent ? _parent->getContentSize() : Size();
    setPosition(Vec2(p.x * s.width, p.y * s.height));
}

void Node::setAnchorPoint(const Vec2& p) {
    _anchorPoint = p;
    _anchorPointInPoints = Vec2(_contentSize.width * p.x, _contentSize.height * p.y);
    _transformDirty = true;
}

void Node::setContentSize(const Size& s) {
    _contentSize = s;
    _anchorPointInPoints = Vec2(s.width * _anchorPoint.x, s.height * _anchorPoint.y);
    _transformDirty = true;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    _ignoreAnchorPointForPosition = ignore;
    _transformDirty = true;
}

const AffineTransform& Node::getNodeToParentTransform() const {
    // Whatever changes an input of the matrix has to set _transformDirty, or the old matrix is
    // returned here.
    if (!_transformDirty) return _transform;
    float r = -_rotation * kDegToRad;
    float cr = std::cos(r), sr = std::sin(r);
    // rotation · skew · scale
    AffineTransform rot{cr, sr, -sr, cr, 0.f, 0.f};
    AffineTransform skew{1.f, std::tan(_skewY * kDegToRad), std::tan(_skewX * kDegToRad), 1.f, 0.f, 0.f};
    AffineTransform scale{_scaleX, 0.f, 0.f, _scaleY, 0.f, 0.f};
    AffineTransform m = rot * skew * scale;
    Vec2 ap = _anchorPointInPoints;
    Vec2 pos = _position;
    // Adding the anchor cancels the offset below when there is no scaling, rotation or skew, so
    // the position then places the content's origin; turning and scaling still pivot on the
    // anchor.
    if (_ignoreAnchorPointForPosition) pos += ap;
    // Moves the matrix so that the anchor lands on the position. With scale 2, anchor (50, 20) and
    // position (100, 100) the offset is (-100, -40), so tx = 0 and ty = 60, and the anchor maps to
    // 2 * 50 + 0 = 100 and 2 * 20 + 60 = 100.
    Vec2 off = m.applyVector(-ap);
    m.tx = pos.x + off.x;
    m.ty = pos.y + off.y;
    _transform = m;
    _transformDirty = false;
    return _transform;
}

// Each parent's matrix goes on the left, since the child's applies to a point first. The
// ancestor's own matrix is left out; null, or a node that is not above this one, carries the walk
// to the root.
AffineTransform Node::getNodeToParentTransform(const Node* ancestor) const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = _parent; p && p != ancestor; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const { return getNodeToParentTransform(nullptr); }

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const { return getWorldToNodeTransform().apply(worldPoint); }
Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const { return getNodeToWorldTransform().apply(nodePoint); }
// Measured from the anchor: with the anchor at (50, 20) the node-space point (60, 25) becomes (10,
// 5). convertToWorldSpaceAR adds the anchor back before transforming.
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}
Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
    return touch ? convertToNodeSpaceAR(touch->getLocation()) : Vec2();
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyRect(Rect(0.f, 0.f, _contentSize.width, _contentSize.height));
}

// ---- colour and opacity ----

void Node::setOpacity(uint8_t opacity) {
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The product is formed as an int, so it does not wrap: 128 under a parent of 128 gives 16384
    // / 255 = 64, with the fraction dropped.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    updateColor();
    if (_cascadeOpacityEnabled)
        for (Node* c : _children) c->updateDisplayedOpacity(_displayedOpacity);
}

void Node::updateCascadeOpacity() {
    uint8_t parentOpacity = 255;
    // A parent that does not cascade counts as 255, which leaves the node's own opacity unchanged.
    if (_parent && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::setCascadeOpacityEnabled(bool on) {
    if (_cascadeOpacityEnabled == on) return;
    _cascadeOpacityEnabled = on;
    if (on) {
        updateCascadeOpacity();
    } else {
        // Children fall back to their own opacity.
        for (Node* c : _children) c->updateDisplayedOpacity(255);
    }
}

void Node::setColor(const Color3B& color) {
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parent) {
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parent.r / 255);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parent.g / 255);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parent.b / 255);
    updateColor();
    if (_cascadeColorEnabled)
        for (Node* c : _children) c->updateDisplayedColor(_displayedColor);
}

void Node::updateCascadeColor() {
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::setCascadeColorEnabled(bool on) {
    if (_cascadeColorEnabled == on) return;
    _cascadeColorEnabled = on;
    if (on) {
        updateCascadeColor();
    } else {
        for (Node* c : _children) c->updateDisplayedColor(Color3B::WHITE);
    }
}

void Node::setUserObject(Ref* object) {
    // Retain comes before release so that setting the object already held cannot destroy it in
    // between.
    if (object) object->retain();
    if (_userObject) _userObject->release();
    _userObject = object;
}

// ---- hierarchy ----

void Node::insertChild(Node* child, int z) {
    // Keeps _children sorted by z-order, which visit relies on. For orders -1, 0, 0, 2 a new 0
    // passes only the 2 and goes in at index 3.
    child->_localZOrder = z;
    child->_orderOfArrival = ++g_arrival;
    // After every child of the same or lower z-order: ties keep arrival order.
    size_t pos = _children.size();
    while (pos > 0 && _children[pos - 1]->_localZOrder > z) --pos;
    _children.insert(pos, child);
}

void Node::addChild(Node* child) { addChild(child, child ? child->_localZOrder : 0, child ? child->_name : ""); }

void Node::addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child ? child->_name : ""); }

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    child->setTag(tag);
    addChild(child, localZOrder, child->_name);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child || child == this) return;
    if (child->_parent) {
        log("engine: addChild of a node that already has a parent is ignored");
        return;
    }
    for (const Node* p = this; p; p = p->_parent)
        if (p == child) {
            log("engine: addChild would make a cycle; ignored");
            return;
        }
    // Name, place in the list and parent are set before onEnter, so code run by the child's entry
    // can use them.
    child->setName(name);
    insertChild(child, localZOrder);
    child->setParent(this);
    if (_running) {
        child->onEnter();
        // A child added while a transition is under way waits: this node's own
        // onEnterTransitionDidFinish passes the call on later.
        if (_transitionFinished) child->onEnterTransitionDidFinish();
    }
    if (_cascadeColorEnabled) updateCascadeColor();
    if (_cascadeOpacityEnabled) updateCascadeOpacity();
}

void Node::detachChild(Node* child, size_t index, bool cleanup) {
    child->retain();  // the node stays alive through its exit
    // The exit runs while the child still has its parent and its place in the list. Under a node
    // that is not running there are no exit calls.
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Without cleanup the child's timers and actions stay registered, paused by onExit, and resume
    // if the node enters again.
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    long i = _children.getIndex(child);  // exit callbacks may have reordered the children
    if (i >= 0) _children.erase(static_cast<size_t>(i));
    (void)index;
    child->release();
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    long i = _children.getIndex(child);
    if (i < 0) return;
    detachChild(child, static_cast<size_t>(i), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (tag == INVALID_TAG) return;
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    Vector<Node*> kids = _children;  // exit callbacks may touch the list
    for (Node* c : kids) {
        if (_running) {
            c->onExitTransitionDidStart();
            c->onExit();
        }
        if (cleanup) c->cleanup();
        c->setParent(nullptr);
    }
    // Erased one by one rather than cleared, so that children added by a callback stay.
    for (Node* c : kids) _children.eraseObject(c);
}

// The child gets a new arrival number, so even with an unchanged z-order it moves after siblings
// of the same order. The retain keeps it alive while it is out of the list.
void Node::reorderChild(Node* child, int localZOrder) {
    long i = _children.getIndex(child);
    if (i < 0) return;
    child->retain();
    _children.erase(static_cast<size_t>(i));
    insertChild(child, localZOrder);
    child->release();
}

// A node with a parent goes through it, since the parent's list has to stay sorted; without one
// the value waits for addChild(child).
void Node::setLocalZOrder(int z) {
    if (_parent) {
        _parent->reorderChild(this, z);
    } else {
        _localZOrder = z;
    }
}

Node* Node::getChildByTag(int tag) const {
    if (tag == INVALID_TAG) return nullptr;
    for (Node* c : _children)
        if (c->_tag == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* c : _children)
        if (c->_name == name) return c;
    return nullptr;
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent) n = n->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// ---- life cycle ----

void Node::onEnter() {
    // Makes addChild hold back the finish call until the transition has ended.
    _transitionFinished = false;
    // Walks a copy, since a child's onEnter may add or remove children and disturb the loop; the
    // other life-cycle methods do the same.
    Vector<Node*> kids = _children;
    for (Node* c : kids) c->onEnter();
    resume();
    _running = true;
}

void Node::onEnterTransitionDidFinish() {
    _transitionFinished = true;
    Vector<Node*> kids = _children;
    for (Node* c : kids) c->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    Vector<Node*> kids = _children;
    for (Node* c : kids) c->onExitTransitionDidStart();
}

void Node::onExit() {
    pause();
    _running = false;
    Vector<Node*> kids = _children;
    for (Node* c : kids) c->onExit();
}

void Node::cleanup() {
    // Event listeners are not touched here; they go when the node is destroyed or changes its
    // dispatcher.
    stopAllActions();
    unscheduleAllCallbacks();
    Vector<Node*> kids = _children;
    for (Node* c : kids) c->cleanup();
}

// ---- scheduling ----

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == _scheduler || !scheduler) return;
    // Timers are removed from the old scheduler, not moved to the new one. Null was refused above,
    // so the methods below can use _scheduler unchecked.
    unscheduleAllCallbacks();
    scheduler->retain();
    _scheduler->release();
    _scheduler = scheduler;
}

// !_running is passed as the paused state, here and in the calls below: something scheduled before
// the node enters waits until onEnter resumes it.
void Node::scheduleUpdateWithPriority(int priority) { _scheduler->scheduleUpdate(this, priority, !_running); }

void Node::unscheduleUpdate() { _scheduler->unscheduleUpdate(this); }

void Node::schedule(const std::function<void(float)>& callback, const std::string& key) {
    _scheduler->schedule(callback, this, 0.f, !_running, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key) {
    _scheduler->schedule(callback, this, interval, !_running, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    _scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key) {
    _scheduler->schedule(callback, this, 0.f, 0, delay, !_running, key);
}

void Node::unschedule(const std::string& key) { _scheduler->unschedule(key, this); }

bool Node::isScheduled(const std::string& key) const { return _scheduler->isScheduled(key, this); }

void Node::scheduleSelector(SEL_SCHEDULE selector, float interval, unsigned repeat, float delay) {
    _scheduler->schedule(selector, this, interval, repeat, delay, !_running);
}

void Node::unscheduleSelector(SEL_SCHEDULE selector) { _scheduler->unschedule(selector, this); }

void Node::unscheduleAllCallbacks() { _scheduler->unscheduleAllForTarget(this); }

void Node::pause() {
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    _eventDispatcher->pauseEventListenersForTarget(this);
}

void Node::resume() {
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    _eventDispatcher->resumeEventListenersForTarget(this);
}

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
    if (!dispatcher || dispatcher == _eventDispatcher) return;
    // As with the scheduler, registrations are dropped, not carried over, and must be made again.
    _eventDispatcher->removeEventListenersForTarget(this);
    dispatcher->retain();
    _eventDispatcher->release();
    _eventDispatcher = dispatcher;
}

// ---- actions ----

void Node::setActionManager(ActionManager* manager) {
    if (manager == _actionManager || !manager) return;
    stopAllActions();
    manager->retain();
    _actionManager->release();
    _actionManager = manager;
}

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() { _actionManager->removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { _actionManager->removeAction(action); }
void Node::stopActionByTag(int tag) { _actionManager->removeActionByTag(tag, this); }
void Node::stopAllActionsByTag(int tag) { _actionManager->removeAllActionsByTag(tag, this); }
void Node::stopActionsByFlags(unsigned flags) { _actionManager->removeActionsByFlags(flags, this); }
Action* Node::getActionByTag(int tag) const { return _actionManager->getActionByTag(tag, this); }
size_t Node::getNumberOfRunningActions() const { return _actionManager->getNumberOfRunningActionsInTarget(this); }
size_t Node::getNumberOfRunningActionsByTag(int tag) const {
    return _actionManager->getNumberOfRunningActionsInTargetByTag(this, tag);
}

// ---- drawing ----

void Node::visit(const std::function<void(Node*, const AffineTransform&)>& fn, const AffineTransform& parentToWorld) {
    if (!_visible) return;
    AffineTransform world = parentToWorld * getNodeToParentTransform();
    // Children below zero first, then the node, then the rest: the engine's draw order.
    size_t i = 0;
    // Relies on insertChild's sorting: with orders -2, -1, 0, 3 this loop stops at i = 2, fn gets
    // the node itself, and the last loop goes on from there. The list is walked live, not as a
    // copy, so fn must not add, remove or reorder children on the way.
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i) _children[i]->visit(fn, world);
    fn(this, world);
    for (; i < _children.size(); ++i) _children[i]->visit(fn, world);
}

}  // namespace engine
