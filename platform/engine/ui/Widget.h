#pragma once
// The base of every UI widget, and the Layout panel.
//
// Touch: a widget with touch enabled owns a one-by-one touch listener at its node's scene-graph
// priority (so a child drawn on top of its parent hears a touch first). A touch begins on the
// widget when the widget, its ancestors and every widget ancestor's enabled flag allow it, the
// point lies inside its content rectangle (edges included) and inside every clipping ancestor.
// The widget then claims the touch (a swallowing widget keeps it from the listeners behind it;
// swallowing is on by default), is highlighted and reports BEGAN; every move reports MOVED and
// keeps the highlight while the finger stays inside; the end reports ENDED (and the click
// callback) when the finger is lifted inside, else CANCELED, as does a cancelled touch. Before
// its own callback a widget passes each phase to its widget parent's interceptTouchEvent (with
// propagation on, the default), which by default passes it further up: a scroll view uses this
// to scroll when a button inside it is dragged.
//
// Renderers: the pictures and labels a widget shows are its own nodes, kept apart from the
// children (getChildren() holds only what was added), positioned in the widget's space and drawn
// after the negative-z children and the widget itself, before the other children.
//
// Size: with "ignore content adapt with size" on (the default of pictures, buttons and texts) the
// content size follows the renderer's natural size and setContentSize only records a custom size;
// with it off (the default of panels) the content size is the one set and the renderer fits it.
//
// clone() copies the widget and its widget children (names, tags, custom tags, geometry, look,
// textures, texts and state) but not its listeners, callbacks, actions, user object or children
// that are plain nodes.
#include <functional>
#include <string>

#include "engine/Event.h"
#include "engine/Node.h"

namespace engine {
class EventListenerTouchOneByOne;
class Sprite;
class SpriteFrame;
namespace ui {

enum class TextureResType { LOCAL = 0, PLIST = 1 };

class Widget : public Node {
public:
    enum class TouchEventType { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3 };
    enum class BrightStyle { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };
    using ccWidgetTouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ccWidgetClickCallback = std::function<void(Ref*)>;

    static Widget* create();
    bool init() override;
    ~Widget() override;

    // A short name of the widget's kind ("Widget", "Button", ...), as the layout format names them.
    virtual std::string getDescription() const { return "Widget"; }

    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    virtual void setBright(bool bright);
    bool isBright() const { return _bright; }
    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return _brightStyle; }
    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlight; }

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return _swallowTouches; }
    void setPropagateTouchEvents(bool on) { _propagateTouchEvents = on; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }
    void addTouchEventListener(const ccWidgetTouchCallback& callback) { _touchCallback = callback; }
    void addClickEventListener(const ccWidgetClickCallback& callback) { _clickCallback = callback; }
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    // Point in world space inside the content rectangle.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // Inside every clipping ancestor (or there is none).
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;
    Widget* getWidgetParent() const;

    // Touch handling; public so that tests and containers can drive it.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // A descendant's touch phase, passed up before the descendant handles it.
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);

    // A copy of the widget and its widget children, autoreleased.
    Widget* clone() const;

    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    void setContentSize(const Size& size) override;
    const Size& getCustomSize() const { return _customSize; }
    // The natural size of what the widget shows (its picture or text).
    virtual Size getVirtualRendererSize() const { return _contentSize; }
    virtual Node* getVirtualRenderer() { return this; }

    virtual void setFlippedX(bool f) { _flippedX = f; }
    virtual void setFlippedY(bool f) { _flippedY = f; }
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    // The renderers drawn with the widget (see above).
    const Vector<Node*>& getProtectedChildren() const { return _renderers; }

    void visit(const std::function<void(Node*, const AffineTransform& world)>& fn,
               const AffineTransform& parentToWorld) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;

protected:
    Widget() = default;

    virtual Widget* createCloneInstance() const;
    virtual void copySpecialProperties(const Widget* model) {}
    virtual void copyClonedWidgetChildren(const Widget* model);
    void copyProperties(const Widget* model);

    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    // The content size changed: renderers follow.
    virtual void onSizeChanged() {}
    // The renderer's natural size changed: the content size follows when ignoring the custom size.
    void updateContentSizeWithRendererSize();
    void applyPressState();

    void addProtectedChild(Node* renderer, int z = 0);
    void removeProtectedChild(Node* renderer);
    void sortProtectedChildren();

    void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    void report(TouchEventType event);
    bool isAncestorsVisible() const;
    bool isAncestorsEnabled() const;

    bool _enabled = true;
    bool _bright = true;
    bool _highlight = false;
    BrightStyle _brightStyle = BrightStyle::NONE;
    bool _touchEnabled = false;
    bool _swallowTouches = true;
    bool _propagateTouchEvents = true;
    bool _ignoreSize = false;
    bool _flippedX = false, _flippedY = false;
    bool _hitted = false;
    Size _customSize;
    Vec2 _touchBeganPosition, _touchMovePosition, _touchEndPosition;
    EventListenerTouchOneByOne* _touchListener = nullptr;  // retained while touch is enabled
    ccWidgetTouchCallback _touchCallback;
    ccWidgetClickCallback _clickCallback;
    Vector<Node*> _renderers;
};

// A panel: a widget with a background (none, a solid colour or a gradient, with its own opacity;
// optionally a picture) that may clip its children to its content rectangle. Touches outside
// a clipping panel do not reach the widgets inside it.
class Layout : public Widget {
public:
    enum class BackGroundColorType { NONE = 0, SOLID = 1, GRADIENT = 2 };
    enum class ClippingType { STENCIL = 0, SCISSOR = 1 };
    enum class Type { ABSOLUTE = 0, VERTICAL = 1, HORIZONTAL = 2 };

    static Layout* create();
    bool init() override;
    std::string getDescription() const override { return "Layout"; }

    virtual void setClippingEnabled(bool on) { _clipping = on; }
    bool isClippingEnabled() const { return _clipping; }
    void setClippingType(ClippingType t) { _clippingType = t; }
    ClippingType getClippingType() const { return _clippingType; }
    // The clipping rectangle in world space (the content rectangle's bounding box).
    Rect getClippingRect() const;

    void setBackGroundColorType(BackGroundColorType t) { _colorType = t; }
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color) { _bgColor = color; }
    void setBackGroundColor(const Color3B& start, const Color3B& end) {
        _gradientStart = start;
        _gradientEnd = end;
    }
    const Color3B& getBackGroundColor() const { return _bgColor; }
    const Color3B& getBackGroundStartColor() const { return _gradientStart; }
    const Color3B& getBackGroundEndColor() const { return _gradientEnd; }
    void setBackGroundColorOpacity(uint8_t opacity) { _bgOpacity = opacity; }
    uint8_t getBackGroundColorOpacity() const { return _bgOpacity; }
    void setBackGroundColorVector(const Vec2& v) { _bgVector = v; }
    const Vec2& getBackGroundColorVector() const { return _bgVector; }

    // A picture stretched over the panel; empty removes it. False when it cannot be loaded.
    bool setBackGroundImage(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void removeBackGroundImage();
    const std::string& getBackGroundImageFile() const { return _bgImageFile; }
    TextureResType getBackGroundImageResType() const { return _bgImageType; }
    void setBackGroundImageScale9Enabled(bool on) { _bgScale9 = on; }
    bool isBackGroundImageScale9Enabled() const { return _bgScale9; }
    Sprite* getBackGroundImageRenderer() const { return _bgImage; }

    // Vertical and horizontal panels line their widget children up (top-down or left to right)
    // whenever requestDoLayout() or doLayout() is called; absolute panels leave them alone.
    void setLayoutType(Type t) { _layoutType = t; }
    Type getLayoutType() const { return _layoutType; }
    virtual void doLayout();
    void requestDoLayout() { doLayout(); }

    // The background colour's picture; a clipping panel clips what it and its children draw
    // to its clipping rectangle while the renderer is attached.
    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;
    void visit(const std::function<void(Node*, const AffineTransform& world)>& fn,
               const AffineTransform& parentToWorld) override;

protected:
    Layout() = default;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void onSizeChanged() override;

    bool _clipping = false;
    ClippingType _clippingType = ClippingType::STENCIL;
    BackGroundColorType _colorType = BackGroundColorType::NONE;
    Color3B _bgColor = Color3B::WHITE;
    Color3B _gradientStart = Color3B::WHITE, _gradientEnd = Color3B::WHITE;
    uint8_t _bgOpacity = 255;
    Vec2 _bgVector = Vec2(0.f, -1.f);
    std::string _bgImageFile;
    TextureResType _bgImageType = TextureResType::LOCAL;
    bool _bgScale9 = false;
    Sprite* _bgImage = nullptr;  // a renderer when set
    Type _layoutType = Type::ABSOLUTE;
};

// Loads a picture or a sprite frame into a sprite renderer; false (renderer unchanged, a log
// line) when it cannot be found. Shared by the picture widgets.
bool loadSpriteTexture(Sprite* sprite, const std::string& file, TextureResType type);

}  // namespace ui
}  // namespace engine
