/*
 * Darkens a canvas except for an elliptical hole, and animates the hole's centre, radii and
 * darkness. The shared base holds the state in node coordinates: startAt() sets it at once,
 * playTo() records start and end values, and update() blends them and redraws. The two views
 * convert the caller's coordinates, from world space in one and parent space in the other, and
 * pass the base's events to their callbacks. Callbacks run in the middle of these calls and may
 * change the state.
 */
#include "UI/UiMaskCircleView.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/DrawNode.h"

namespace {
constexpr unsigned kSegments = 48;
constexpr float kPi = 3.14159265358979f;

engine::Vec2 lerp(const engine::Vec2& a, const engine::Vec2& b, float t) {
    return engine::Vec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}
}  // namespace

// ------------------------------------------------------------------------------------ the base

bool UiMaskCircleBase::init() {
    if (!Node::init()) return false;
    _draw = engine::DrawNode::create();
    addChild(_draw);
    setVisible(false);
    return true;
}

void UiMaskCircleBase::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void UiMaskCircleBase::show() {
    // A repeated call raises no second event, so startAt() and playTo() can call this freely.
    if (_shown) return;
    _shown = true;
    setVisible(true);
    raise(EVENT_SHOWN);
}

void UiMaskCircleBase::close() {
    if (!_shown) return;
    // State is cleared before the event, so a callback that looks at the mask or shows it again
    // finds it closed.
    _playing = false;
    _shown = false;
    setVisible(false);
    raise(EVENT_CLOSED);
}

void UiMaskCircleBase::startAt(const engine::Vec2& center, const engine::Vec2& scale, float alpha) {
    _playing = false;
    _center = center;
    _scale = scale;
    // A negative alpha means keep the current one; values above 1 are cut to 1.
    if (alpha >= 0.f) _alpha = std::min(alpha, 1.f);
    redraw();
    show();
}

void UiMaskCircleBase::playTo(const engine::Vec2& center, const engine::Vec2& scale, float alpha, float seconds,
                              bool closeAtEnd, bool jump, engine::tweenfunc::TweenType tween) {
    show();
    // Start values are the current ones, so a play that interrupts another goes on from where the
    // hole is now. With jump, start and end centre are equal and only scale and alpha are
    // animated.
    _fromCenter = jump ? center : _center;
    _toCenter = center;
    _fromScale = _scale;
    _toScale = scale;
    _fromAlpha = _alpha;
    _toAlpha = alpha >= 0.f ? std::min(alpha, 1.f) : _alpha;
    // Negative seconds take the default length, while 0 is kept and means finish at once.
    _seconds = seconds < 0.f ? kDefaultSeconds : seconds;
    _elapsed = 0.f;
    _closeAtEnd = closeAtEnd;
    _tween = tween;
    _playing = true;
    if (jump) _center = center;
    raise(EVENT_PLAY_START);
    // A play of no length ends inside this call. The flag is tested again because the start
    // event's callback may have closed the mask or called startAt(), which cancels the play.
    if (_playing && _seconds <= 0.f) update(0.f);
}

void UiMaskCircleBase::update(float dt) {
    if (!_playing) return;
    _elapsed += dt;
    // Progress is capped at 1, and a zero length counts as finished instead of being divided by.
    float t = _seconds > 0.f ? std::min(_elapsed / _seconds, 1.f) : 1.f;
    float k = engine::tweenfunc::tweenTo(t, _tween);
    _center = lerp(_fromCenter, _toCenter, k);
    _scale = lerp(_fromScale, _toScale, k);
    _alpha = _fromAlpha + (_toAlpha - _fromAlpha) * k;
    redraw();
    if (t < 1.f) return;
    // Sets the exact end values, whatever the tween curve or rounding returned for the last step.
    _center = _toCenter;
    _scale = _toScale;
    _alpha = _toAlpha;
    // Cleared before the end event so that the callback can start the next play.
    _playing = false;
    retain();  // the callback may drop the mask
    raise(EVENT_PLAY_END);
    // If the callback started another play, the flag is set again and the mask stays open for it.
    if (_closeAtEnd && !_playing) close();
    release();
}

// The cover: quads between the hole's outline and a circle around the whole canvas.
void UiMaskCircleBase::redraw() {
    _draw->clear();
    const engine::Size& s = getContentSize();
    float outer = 0.f;
    const engine::Vec2 corners[4] = {{0, 0}, {s.width, 0}, {0, s.height}, {s.width, s.height}};
    // The outer circle must reach the corner farthest from the hole. On a 1000 x 600 canvas with
    // the hole at (500, 300) that is about 583, plus 1.
    for (const engine::Vec2& c : corners) outer = std::max(outer, std::hypot(c.x - _center.x, c.y - _center.y));
    outer += 1.f;
    engine::Color4F colour(0.f, 0.f, 0.f, _alpha);
    // A negative radius counts as 0, which closes the hole.
    float rx = std::max(_scale.x, 0.f), ry = std::max(_scale.y, 0.f);
    for (unsigned i = 0; i < kSegments; ++i) {
        // Each of the 48 segments spans 7.5 degrees.
        float a0 = 2 * kPi * float(i) / kSegments, a1 = 2 * kPi * float(i + 1) / kSegments;
        auto holeAt = [&](float a) {
            engine::Vec2 d(std::cos(a) * rx, std::sin(a) * ry);
            float len = std::hypot(d.x, d.y);
            // A hole point beyond the outer circle is pulled back onto it. The quad then has no
            // area, so a very large hole leaves nothing covered instead of turning the quads
            // inside out.
            if (len > outer) d = engine::Vec2(d.x * outer / len, d.y * outer / len);
            return _center + d;
        };
        // The corners go hole, outer, outer, hole, so the outline does not cross itself.
        engine::Vec2 q[4] = {holeAt(a0), _center + engine::Vec2(std::cos(a0) * outer, std::sin(a0) * outer),
                             _center + engine::Vec2(std::cos(a1) * outer, std::sin(a1) * outer), holeAt(a1)};
        _draw->drawSolidPoly(q, 4, colour);
    }
}

// ------------------------------------------------------------------------------- screen mask

UiMaskCircleView* UiMaskCircleView::create() {
    auto* v = new UiMaskCircleView();
    if (v->init()) {
        v->autorelease();
        return v;
    }
    delete v;
    return nullptr;
}

bool UiMaskCircleView::init() {
    if (!UiMaskCircleBase::init()) return false;
    // redraw() takes the content size as the canvas to cover.
    setContentSize(engine::Director::getInstance()->getVisibleSize());
    return true;
}

engine::Vec2 UiMaskCircleView::getScreenCenterPosW() {
    engine::Director* d = engine::Director::getInstance();
    engine::Size vs = d->getVisibleSize();
    // The visible area need not start at (0, 0), so its origin is added to the half size.
    return d->getVisibleOrigin() + engine::Vec2(vs.width / 2, vs.height / 2);
}

void UiMaskCircleView::start(const engine::Vec2& centerW, const engine::Vec2& scale, float alpha) {
    startAt(convertToNodeSpace(centerW), scale, alpha);
}

void UiMaskCircleView::play(const engine::Vec2& centerW, const engine::Vec2& scale, float seconds, bool closeAtEnd) {
    // The -1 keeps the present alpha; only the centre and the radii change.
    playTo(convertToNodeSpace(centerW), scale, -1.f, seconds, closeAtEnd, false, engine::tweenfunc::Linear);
}

void UiMaskCircleView::raise(int event) {
    if (_callback) _callback(this, event);
}

// ---------------------------------------------------------------------------------- map mask

UiMaskCircle2View* UiMaskCircle2View::create() {
    auto* v = new UiMaskCircle2View();
    if (v->init()) {
        v->autorelease();
        return v;
    }
    delete v;
    return nullptr;
}

bool UiMaskCircle2View::init() {
    if (!UiMaskCircleBase::init()) return false;
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    setContentSize(engine::Director::getInstance()->getVisibleSize());
    return true;
}

void UiMaskCircle2View::setCanvasSize(const engine::Size& size) {
    // The anchor is the middle, so the position (the centre) stays where it is.
    setContentSize(size);
    // The cover was built for the old size and has to be rebuilt after the change.
    redraw();
}

void UiMaskCircle2View::start(const engine::Vec2& center, float scale, float alpha) {
    // The centre comes in the parent's space, unlike the world position the screen mask takes; the
    // single scale serves as both radii.
    startAt(getParentToNodeTransform().apply(center), engine::Vec2(scale, scale), alpha);
}

void UiMaskCircle2View::play(const PlayParam* param) {
    if (!param) return;
    if (param != &_param) _param = *param;
    // The curve depends on the direction: going from 300 to 100 uses tweenShrink, while a larger
    // or equal scale uses tweenGrow.
    int tween = _param.scale < _scale.x ? _param.tweenShrink : _param.tweenGrow;
    // The curve is a plain int, so a number outside the enum's range becomes linear before the
    // cast.
    if (tween < 0 || tween > engine::tweenfunc::Bounce_EaseInOut) tween = engine::tweenfunc::Linear;
    playTo(getParentToNodeTransform().apply(_param.center), engine::Vec2(_param.scale, _param.scale), _param.alpha,
           _param.seconds, _param.closeAtEnd, _param.jump, engine::tweenfunc::TweenType(tween));
}

void UiMaskCircle2View::raise(int event) {
    if (_callback) _callback(this, event);
}
