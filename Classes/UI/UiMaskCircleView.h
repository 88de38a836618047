#pragma once
// Spotlight masks: a dark cover with an oval hole that can jump to or glide to a place and size.
//
// UiMaskCircleView covers the visible area; its centre is in world (screen) space and its scale
// is the hole's two half-axes in points. UiMaskCircle2View lies on the map: its centre is in its
// parent's space, its scale one radius, and its canvas size can be set.
//
// Events (one callback, (view, event)): 1 shown, 2 closed, 3 play started, 4 play finished. A
// play on a hidden mask shows it first (1, 3, ...). A play whose close-at-end flag is set hides
// the mask after its end (4, then 2). start() stops a running play without event 4; close()
// on a shown mask stops any play and gives 2; on a hidden mask it does nothing.
//
// Main thread only.
#include <functional>

#include "engine/Node.h"
#include "engine/Tween.h"

namespace engine {
class DrawNode;
}

// What the two masks share: the hole, the cover and the glide.
class UiMaskCircleBase : public engine::Node {
public:
    enum eEvent { EVENT_SHOWN = 1, EVENT_CLOSED = 2, EVENT_PLAY_START = 3, EVENT_PLAY_END = 4 };
    static constexpr float kDefaultSeconds = 0.5f;

    bool init() override;
    void onEnter() override;
    void update(float dt) override;
    void close();
    bool isShown() const { return _shown; }
    bool isPlaying() const { return _playing; }
    // The hole, in the mask's own space.
    const engine::Vec2& getHoleCenter() const { return _center; }
    const engine::Vec2& getHoleScale() const { return _scale; }
    float getMaskAlpha() const { return _alpha; }
    engine::DrawNode* getDrawNode() const { return _draw; }

protected:
    UiMaskCircleBase() = default;
    void startAt(const engine::Vec2& center, const engine::Vec2& scale, float alpha);
    void playTo(const engine::Vec2& center, const engine::Vec2& scale, float alpha, float seconds, bool closeAtEnd,
                bool jump, engine::tweenfunc::TweenType tween);
    void show();
    void redraw();
    virtual void raise(int event) = 0;

    engine::DrawNode* _draw = nullptr;
    engine::Vec2 _center, _scale{1000.f, 1000.f};
    float _alpha = 0.72f;
    bool _shown = false;
    // The glide.
    bool _playing = false;
    bool _closeAtEnd = false;
    engine::tweenfunc::TweenType _tween = engine::tweenfunc::Linear;
    float _elapsed = 0.f, _seconds = 0.f;
    engine::Vec2 _fromCenter, _toCenter, _fromScale, _toScale;
    float _fromAlpha = 0.f, _toAlpha = 0.f;
};

class UiMaskCircleView : public UiMaskCircleBase {
public:
    using Callback = std::function<void(UiMaskCircleView* view, int event)>;
    static UiMaskCircleView* create();
    bool init() override;

    void setUiMaskCircleViewEventCallback(const Callback& cb) { _callback = cb; }
    // The visible origin plus half the visible size.
    static engine::Vec2 getScreenCenterPosW();
    void start(const engine::Vec2& centerW, const engine::Vec2& scale, float alpha);
    // A negative time takes the default.
    void play(const engine::Vec2& centerW, const engine::Vec2& scale, float seconds, bool closeAtEnd);

private:
    UiMaskCircleView() = default;
    void raise(int event) override;
    Callback _callback;
};

class UiMaskCircle2View : public UiMaskCircleBase {
public:
    using Callback = std::function<void(UiMaskCircle2View* view, int event)>;
    struct PlayParam {
        engine::Vec2 center;
        float scale = 0.f;
        float alpha = -1.f;  // negative: keep the current alpha
        bool closeAtEnd = false;
        bool jump = false;  // the centre jumps at once; only the size glides
        int tweenShrink = engine::tweenfunc::Linear;
        int tweenGrow = engine::tweenfunc::Linear;
        float seconds = -1.f;  // negative: the default
    };
    static UiMaskCircle2View* create();
    bool init() override;

    void setUiMaskCircle2ViewEventCallback(const Callback& cb) { _callback = cb; }
    // The mask's size, kept at its centre.
    void setCanvasSize(const engine::Size& size);
    // A negative alpha leaves the current alpha.
    void start(const engine::Vec2& center, float scale, float alpha);
    PlayParam* getPlayParam() { return &_param; }
    void play(const PlayParam* param);

private:
    UiMaskCircle2View() = default;
    void raise(int event) override;
    Callback _callback;
    PlayParam _param;
};
