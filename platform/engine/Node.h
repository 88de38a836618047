#pragma once
// The scene-graph node.
//
// Geometry: the node's transform to its parent is
//     translate(position) · rotate(-rotation) · skew · scale · translate(-anchorInPoints)
// where anchorInPoints = anchorPoint × contentSize, rotation is in degrees clockwise, skew x/y in
// degrees, and a negative scale mirrors. With ignoreAnchorPointForPosition the position names the
// node's bottom-left corner instead of its anchor. World space is the product up to the root.
//
// Children are kept ordered by local z-order, then by arrival (the order they were added or last
// reordered); getChildren() returns them in that order, which is also the draw order.
//
// Life cycle, in the engine's order:
//   added to a running parent: child.onEnter() (children first, then the node is resumed and
//   marked running), then child.onEnterTransitionDidFinish() when the parent has finished its own;
//   removed from a running parent: child.onExitTransitionDidStart(), child.onExit() (the node is
//   paused and marked not running, then its children exit), then child.cleanup() when asked
//   (actions stopped, every scheduled callback removed, recursively).
//
// Colour and opacity: each node has its own ("real") colour and opacity and a displayed one; with
// cascading switched on a node passes its displayed values down, so a child shows
// real × parent's displayed / 255.
#include <functional>
#include <string>

#include "engine/Ref.h"
#include "engine/Scheduler.h"
#include "engine/Types.h"

namespace engine {

class Action;
class ActionManager;
class GLProgram;
class GLProgramState;
class Renderer;
class EventDispatcher;
class Scene;
class Touch;

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init();
    ~Node() override;

    // ---- geometry ----
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void getPosition(float* x, float* y) const {
        *x = _position.x;
        *y = _position.y;
    }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    // Position as a fraction of the parent's content size (applied when set).
    void setNormalizedPosition(const Vec2& p);

    virtual void setAnchorPoint(const Vec2& p);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return _contentSize; }
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    virtual void setScale(float s) {
        _scaleX = _scaleY = s;
        _transformDirty = true;
    }
    void setScale(float sx, float sy) {
        _scaleX = sx;
        _scaleY = sy;
        _transformDirty = true;
    }
    virtual void setScaleX(float s) {
        _scaleX = s;
        _transformDirty = true;
    }
    virtual void setScaleY(float s) {
        _scaleY = s;
        _transformDirty = true;
    }
    // The uniform scale; meaningful when both axes agree (else the x scale).
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    virtual void setRotation(float degrees) {
        _rotation = degrees;
        _transformDirty = true;
    }
    float getRotation() const { return _rotation; }
    virtual void setSkewX(float degrees) {
        _skewX = degrees;
        _transformDirty = true;
    }
    virtual void setSkewY(float degrees) {
        _skewY = degrees;
        _transformDirty = true;
    }
    float getSkewX() const { return _skewX; }
    float getSkewY() const { return _skewY; }

    const AffineTransform& getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const { return getNodeToParentTransform().inverse(); }
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    // Up to (not including) the given ancestor; null means the world.
    AffineTransform getNodeToParentTransform(const Node* ancestor) const;

    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor point: node points are measured from anchorInPoints.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;
    // The content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // ---- look ----
    virtual void setVisible(bool v) { _visible = v; }
    bool isVisible() const { return _visible; }
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _realOpacity; }
    uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _realColor; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setCascadeOpacityEnabled(bool on);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeColorEnabled(bool on);
    bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    // Whether the opacity scales the colour (sprites with premultiplied alpha); kept as a flag.
    virtual void setOpacityModifyRGB(bool v) { _opacityModifyRGB = v; }
    virtual bool isOpacityModifyRGB() const { return _opacityModifyRGB; }

    // ---- identity ----
    virtual void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    // A second tag, free for the game's own marks (searches by bit masks).
    void setCustomTag(int tag) { _customTag = tag; }
    int getCustomTag() const { return _customTag; }
    virtual void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    // Retained until replaced or the node is destroyed.
    void setUserObject(Ref* object);
    Ref* getUserObject() const { return _userObject; }
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

    // ---- z-order ----
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    void setGlobalZOrder(float z) { _globalZOrder = z; }
    float getGlobalZOrder() const { return _globalZOrder; }
    unsigned long long getOrderOfArrival() const { return _orderOfArrival; }

    // ---- hierarchy ----
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int localZOrder);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    template <class T>
    T getChildByName(const std::string& name) const {
        return dynamic_cast<T>(getChildByName(name));
    }
    template <class T>
    T getChildByTag(int tag) const {
        return dynamic_cast<T>(getChildByTag(tag));
    }
    const Vector<Node*>& getChildren() const { return _children; }
    size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    virtual void setParent(Node* parent) {
        _parent = parent;
        _transformDirty = true;
    }
    // The scene this node is in, or null.
    Scene* getScene() const;

    // ---- life cycle ----
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    virtual void cleanup();
    bool isRunning() const { return _running; }

    // ---- scheduling ----
    virtual void update(float dt) {}
    void setScheduler(Scheduler* scheduler);
    Scheduler* getScheduler() const { return _scheduler; }
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    // Keyed callbacks (see Scheduler for the timing).
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    // Member-function callbacks of the node's own class.
    template <class T>
    void schedule(void (T::*selector)(float), float interval = 0.f, unsigned repeat = Scheduler::REPEAT_FOREVER,
                  float delay = 0.f) {
        scheduleSelector(static_cast<SEL_SCHEDULE>(selector), interval, repeat, delay);
    }
    template <class T>
    void scheduleOnce(void (T::*selector)(float), float delay) {
        scheduleSelector(static_cast<SEL_SCHEDULE>(selector), 0.f, 0, delay);
    }
    template <class T>
    void unschedule(void (T::*selector)(float)) {
        unscheduleSelector(static_cast<SEL_SCHEDULE>(selector));
    }
    template <class T>
    bool isScheduled(void (T::*selector)(float)) const {
        return _scheduler->isScheduled(static_cast<SEL_SCHEDULE>(selector), this);
    }
    void scheduleSelector(SEL_SCHEDULE selector, float interval, unsigned repeat, float delay);
    void unscheduleSelector(SEL_SCHEDULE selector);
    void unscheduleAllCallbacks();
    // Pauses or resumes this node's scheduled callbacks, actions and event listeners.
    virtual void pause();
    virtual void resume();

    // ---- actions ----
    void setActionManager(ActionManager* manager);
    ActionManager* getActionManager() const { return _actionManager; }
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    // The most recently started action with the tag.
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    void stopActionsByFlags(unsigned flags);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;
    size_t getNumberOfRunningActionsByTag(int tag) const;

    // ---- events ----
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    void setEventDispatcher(EventDispatcher* dispatcher);

    // ---- drawing ----
    // Walks the visible subtree in draw order; the renderer that comes later hooks in here.
    virtual void visit(const std::function<void(Node*, const AffineTransform& world)>& fn,
                       const AffineTransform& parentToWorld);
    // Queues the node's own picture with the renderer (the renderer's visitor calls it for every
    // visited node; a plain node queues nothing). Defined with the renderer.
    virtual void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags);
    // The program state the node draws with (retained; null: the renderer's default). Defined
    // with the program states.
    virtual void setGLProgramState(GLProgramState* state);
    GLProgramState* getGLProgramState() const;
    // Gives the node a fresh state of the program.
    virtual void setGLProgram(GLProgram* program);
    GLProgram* getGLProgram() const;

protected:
    Node();
    virtual void updateColor() {}
    void updateCascadeOpacity();
    void updateCascadeColor();
    void insertChild(Node* child, int z);
    void detachChild(Node* child, size_t index, bool cleanup);

    Vec2 _position;
    Vec2 _anchorPoint;
    Vec2 _anchorPointInPoints;
    Size _contentSize;
    float _scaleX = 1.f, _scaleY = 1.f, _rotation = 0.f, _skewX = 0.f, _skewY = 0.f;
    bool _ignoreAnchorPointForPosition = false;
    mutable AffineTransform _transform;
    mutable bool _transformDirty = true;

    bool _visible = true;
    uint8_t _realOpacity = 255, _displayedOpacity = 255;
    Color3B _realColor = Color3B::WHITE, _displayedColor = Color3B::WHITE;
    bool _cascadeOpacityEnabled = false, _cascadeColorEnabled = false;
    bool _opacityModifyRGB = false;

    int _tag = INVALID_TAG;
    int _customTag = 0;
    std::string _name;
    Ref* _userObject = nullptr;
    void* _userData = nullptr;

    int _localZOrder = 0;
    float _globalZOrder = 0.f;
    unsigned long long _orderOfArrival = 0;

    Vector<Node*> _children;
    Node* _parent = nullptr;
    bool _running = false;
    bool _transitionFinished = false;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    RefPtr<Ref> _glProgramState;
    EventDispatcher* _eventDispatcher = nullptr;
};

}  // namespace engine
