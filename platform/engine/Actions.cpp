/*
 * Implements the interval, composite and instant actions that change a node over time or at once.
 * Factories store the parameters and autorelease the action; interval actions capture the node's
 * values in startWithTarget, and update(t) computes from them with t from 0 to 1. Sequence, Spawn
 * and Repeat drive their children through startWithTarget, update and stop, while RepeatForever
 * steps its child so that it keeps its own clock. Since stop() clears the target, a null target
 * tells a composite that a child's callback stopped it. Clones and reversals are new, unstarted
 * actions.
 */
#include "engine/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"

namespace engine {
namespace {
// Hands the creating reference to the autorelease pool, so whoever keeps the action longer must
// retain it.
template <class T>
T* ready(T* a) {
    a->autorelease();
    return a;
}
}  // namespace

// ---- Sequence ----

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& actions) {
    auto* s = new Sequence();
    float total = 0.f;
    for (FiniteTimeAction* a : actions) {
        // Stored before adding the duration: durations 1, 0 and 2 give starts 0, 1, 1 and a total
        // of 3.
        s->_starts.push_back(total);
        s->_actions.pushBack(a);
        total += a->getDuration();
    }
    s->initWithDuration(total);
    return ready(s);
}

// No child starts here. Each one starts when its turn comes in update, so a "To" action reads the
// values its predecessors left.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

// Only the child in progress needs stopping: earlier ones were stopped as they finished and later
// ones have not started.
void Sequence::stop() {
    if (_currentStarted && _current < _actions.size()) _actions[_current]->stop();
    _currentStarted = false;
    ActionInterval::stop();
}

// Works forward only, so t must not decrease within a run. With durations 1, 0 and 2 and t = 0.5,
// now is 1.5: the first two children are brought to their end, then the third gets (1.5 - 1) / 2 =
// 0.25.
void Sequence::update(float t) {
    if (_actions.empty()) return;
    float now = t * _duration;
    // Finish every action whose time is over (all of them at t = 1), then advance the current one.
    while (_current < _actions.size()) {
        FiniteTimeAction* a = _actions[_current];
        float end = _starts[_current] + a->getDuration();
        // Testing t itself makes the last child finish even if rounding leaves now slightly below
        // its end.
        bool over = t >= 1.f || now >= end;
        if (!over) break;
        // A child whose whole time fell inside one step is still started first, because its end
        // state depends on what it captures at the start.
        if (!_currentStarted) {
            a->startWithTarget(_target);
            _currentStarted = true;
        }
        a->update(1.f);
        a->stop();
        _currentStarted = false;
        ++_current;
        if (!_target) return;  // stopped from inside the finished action
    }
    if (_current >= _actions.size()) return;
    FiniteTimeAction* a = _actions[_current];
    if (!_currentStarted) {
        a->startWithTarget(_target);
        _currentStarted = true;
    }
    float d = a->getDuration();
    float local = d > 0.f ? (now - _starts[_current]) / d : 1.f;
    a->update(std::max(0.f, std::min(1.f, local)));
}

Sequence* Sequence::clone() const {
    Vector<FiniteTimeAction*> v;
    for (FiniteTimeAction* a : _actions) v.pushBack(a->clone());
    return create(v);
}

// Reverses both the order and each child, so A, B becomes reversed B, reversed A. One child
// without a reverse makes the whole result null.
Sequence* Sequence::reverse() const {
    Vector<FiniteTimeAction*> v;
    for (size_t i = _actions.size(); i-- > 0;) {
        FiniteTimeAction* r = _actions[i]->reverse();
        if (!r) return nullptr;
        v.pushBack(r);
    }
    return create(v);
}

// ---- Spawn ----

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& actions) {
    auto* s = new Spawn();
    float d = 0.f;
    for (FiniteTimeAction* a : actions) {
        s->_actions.pushBack(a);
        // Shorter children end early; durations 1 and 4 give a spawn of 4.
        d = std::max(d, a->getDuration());
    }
    s->initWithDuration(d);
    return ready(s);
}

// All children start before any is updated, so they capture the same initial state of the node.
void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    for (FiniteTimeAction* a : _actions) a->startWithTarget(target);
}

// Children that finished were already stopped in update. The size check covers a stop before the
// first start, when the flags are still empty.
void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i)
        if (i < _finished.size() && !_finished[i]) _actions[i]->stop();
    ActionInterval::stop();
}

// Turns the shared time into each child's own fraction. With durations 1 and 4 and t = 0.5, now is
// 2: the first child gets 1 and is stopped, the second gets 0.5. A child without duration gets 1
// on the first update, and t = 1 finishes all that remain. The loop ends if a child's callback
// stops the spawn.
void Spawn::update(float t) {
    float now = t * _duration;
    for (size_t i = 0; i < _actions.size() && _target; ++i) {
        if (_finished[i]) continue;
        FiniteTimeAction* a = _actions[i];
        float d = a->getDuration();
        float local = (d > 0.f && t < 1.f) ? std::min(1.f, now / d) : 1.f;
        a->update(local);
        if (local >= 1.f) {
            _finished[i] = true;
            a->stop();
        }
    }
}

Spawn* Spawn::clone() const {
    Vector<FiniteTimeAction*> v;
    for (FiniteTimeAction* a : _actions) v.pushBack(a->clone());
    return create(v);
}

Spawn* Spawn::reverse() const {
    Vector<FiniteTimeAction*> v;
    for (FiniteTimeAction* a : _actions) {
        FiniteTimeAction* r = a->reverse();
        if (!r) return nullptr;
        v.pushBack(r);
    }
    return create(v);
}

// ---- Repeat ----

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action) return nullptr;
    auto* r = new Repeat();
    r->_inner = action;
    action->retain();
    // Zero rounds count as one, so the total duration covers at least one run of the inner action.
    r->_times = times == 0 ? 1 : times;
    r->initWithDuration(action->getDuration() * static_cast<float>(r->_times));
    return ready(r);
}

Repeat::~Repeat() {
    if (_inner) _inner->release();
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _total = 0;
    _inner->startWithTarget(target);
    _innerRunning = true;
}

void Repeat::stop() {
    if (_innerRunning) _inner->stop();
    _innerRunning = false;
    ActionInterval::stop();
}

// With 3 rounds and t = 0.5, rounds is 1.5: one round is completed and the next one is set to 0.5.
// A large jump in t plays each missed round to its end, so no callback or relative move is lost.
void Repeat::update(float t) {
    float rounds = t * static_cast<float>(_times);
    // At the end the count is taken directly, since the cast truncates and rounding could
    // otherwise cost a round.
    unsigned whole = t >= 1.f ? _times : std::min(_times, static_cast<unsigned>(rounds));
    while (_total < whole && _target) {
        if (!_innerRunning) {
            // Starting again makes the inner action capture the node's present values, so a MoveBy
            // continues from where the last round ended.
            _inner->startWithTarget(_target);
            _innerRunning = true;
        }
        _inner->update(1.f);
        _inner->stop();
        _innerRunning = false;
        ++_total;
    }
    if (_total >= _times || !_target) return;
    if (_inner->getDuration() <= 0.f) return;  // an instant action only runs whole rounds
    if (!_innerRunning) {
        _inner->startWithTarget(_target);
        _innerRunning = true;
    }
    _inner->update(rounds - static_cast<float>(_total));
}

Repeat* Repeat::clone() const { return create(_inner->clone(), _times); }

Repeat* Repeat::reverse() const {
    FiniteTimeAction* r = _inner->reverse();
    return r ? create(r, _times) : nullptr;
}

// ---- RepeatForever ----

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    auto* r = new RepeatForever();
    r->_inner = action;
    action->retain();
    // This is the length of one round; isDone() stays false, so it does not end the action.
    r->initWithDuration(action->getDuration());
    return ready(r);
}

RepeatForever::~RepeatForever() {
    if (_inner) _inner->release();
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    _inner->stop();
    ActionInterval::stop();
}

// With an inner duration of 1, an elapsed 0.9 and dt 0.3, the round ends with 0.2 left over, and
// the new round starts at 0.2. This keeps the rhythm independent of the frame rate.
void RepeatForever::step(float dt) {
    _inner->step(dt);
    if (_inner->isDone() && _target) {
        float over = _inner->getElapsed() - _inner->getDuration();
        float d = std::max(_inner->getDuration(), FLT_EPSILON);
        // A leftover longer than a round is cut to its remainder: 2.5 rounds become 0.5, and the
        // whole rounds between are skipped, not played.
        if (over > d) over = std::fmod(over, d);
        _inner->startWithTarget(_target);
        // An interval action ignores dt on its first step, so without this call the leftover would
        // be lost.
        _inner->step(0.f);  // the first step of the new round
        _inner->step(over);
    }
}

RepeatForever* RepeatForever::clone() const { return create(_inner->clone()); }

RepeatForever* RepeatForever::reverse() const {
    ActionInterval* r = _inner->reverse();
    return r ? create(r) : nullptr;
}

// ---- simple interval actions ----

DelayTime* DelayTime::create(float d) {
    auto* a = new DelayTime();
    a->initWithDuration(d);
    return ready(a);
}

MoveBy* MoveBy::create(float d, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(d);
    a->_delta = delta;
    return ready(a);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // _previous holds the position this action last wrote; update compares the node with it to
    // detect outside moves.
    _start = _previous = target->getPosition();
}

void MoveBy::update(float t) {
    if (!_target) return;
    // Whatever else moved the node since the last step is kept (moves add up).
    Vec2 cur = _target->getPosition();
    // For a delta of 10 from 0, t = 0.5 writes 5. If something else then moves the node to 8, the
    // start shifts by 3 and t = 0.6 writes 3 + 6 = 9.
    _start += cur - _previous;
    Vec2 p = _start + _delta * t;
    _target->setPosition(p);
    _previous = p;
}

MoveTo* MoveTo::create(float d, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(d);
    a->_end = position;
    return ready(a);
}

// The delta is worked out at each start, so a repeated or reused action aims at the same end from
// wherever the node is. Outside moves during the run shift the final position too.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    _delta = _end - target->getPosition();
}

ScaleTo* ScaleTo::create(float d, float sx, float sy) {
    auto* a = new ScaleTo();
    a->initWithDuration(d);
    a->_endX = sx;
    a->_endY = sy;
    return ready(a);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    _deltaX = _endX - _startX;
    _deltaY = _endY - _startY;
}

void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(_startX + _deltaX * t);
    _target->setScaleY(_startY + _deltaY * t);
}

ScaleBy* ScaleBy::create(float d, float sx, float sy) {
    auto* a = new ScaleBy();
    a->initWithDuration(d);
    a->_endX = sx;
    a->_endY = sy;
    return ready(a);
}

// Here the end values are factors. The base call captures the start scale, and its deltas are then
// replaced: scale 2 with factor 3 gives a delta of 4 and ends at 6.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    _deltaX = _startX * _endX - _startX;
    _deltaY = _startY * _endY - _startY;
}

// The inverse uses reciprocals, so a factor of 2 becomes 0.5. A zero factor cannot be undone and
// yields null.
ScaleBy* ScaleBy::reverse() const {
    if (_endX == 0.f || _endY == 0.f) return nullptr;
    return create(_duration, 1.f / _endX, 1.f / _endY);
}

RotateTo* RotateTo::create(float d, float degrees) {
    auto* a = new RotateTo();
    a->initWithDuration(d);
    a->_dst = degrees;
    return ready(a);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The shorter way round.
    _start = std::fmod(target->getRotation(), 360.f);
    // From 350 to 10 the difference is -340, which becomes +20, so the node ends at 370 rather
    // than 10. A difference of exactly 180 either way is left as it is.
    _diff = _dst - _start;
    if (_diff > 180.f) _diff -= 360.f;
    if (_diff < -180.f) _diff += 360.f;
}

void RotateTo::update(float t) {
    if (_target) _target->setRotation(_start + _diff * t);
}

RotateBy* RotateBy::create(float d, float degrees) {
    auto* a = new RotateBy();
    a->initWithDuration(d);
    a->_delta = degrees;
    return ready(a);
}

// Unlike RotateTo, nothing is reduced to one turn, so a delta of 720 really turns the node twice.
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}

void RotateBy::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}

FadeTo* FadeTo::create(float d, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(d);
    a->_to = opacity;
    return ready(a);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}

void FadeTo::update(float t) {
    // The result is truncated: from 255 to 0, t = 0.5 gives 127.
    if (_target) _target->setOpacity(static_cast<uint8_t>(_from + (static_cast<float>(_to) - _from) * t));
}

FadeIn* FadeIn::create(float d) {
    auto* a = new FadeIn();
    a->initWithDuration(d);
    // Only the end is fixed; the fade starts from the opacity the node has at the start, not from
    // 0.
    a->_to = 255;
    return ready(a);
}
FadeTo* FadeIn::reverse() const { return FadeOut::create(_duration); }

FadeOut* FadeOut::create(float d) {
    auto* a = new FadeOut();
    a->initWithDuration(d);
    a->_to = 0;
    return ready(a);
}
FadeTo* FadeOut::reverse() const { return FadeIn::create(_duration); }

TintTo* TintTo::create(float d, uint8_t r, uint8_t g, uint8_t b) {
    auto* a = new TintTo();
    a->initWithDuration(d);
    a->_to = Color3B(r, g, b);
    return ready(a);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

// Each channel moves on its own in a straight line from the captured colour to the target colour.
void TintTo::update(float t) {
    if (!_target) return;
    auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (static_cast<float>(b) - a) * t); };
    _target->setColor(Color3B(mix(_from.r, _to.r), mix(_from.g, _to.g), mix(_from.b, _to.b)));
}

TintBy* TintBy::create(float d, int16_t dr, int16_t dg, int16_t db) {
    auto* a = new TintBy();
    a->initWithDuration(d);
    a->_dr = dr;
    a->_dg = dg;
    a->_db = db;
    return ready(a);
}

void TintBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    Color3B c = target->getColor();
    _fr = c.r;
    _fg = c.g;
    _fb = c.b;
}

// Start and offset are signed 16-bit, so their sum may leave the byte range and is clamped only on
// output. From 200 with +100, t = 0.5 gives 250 and t = 1 gives 255.
void TintBy::update(float t) {
    if (!_target) return;
    auto ch = [t](int16_t from, int16_t d) {
        return static_cast<uint8_t>(std::clamp(static_cast<int>(from + d * t), 0, 255));
    };
    _target->setColor(Color3B(ch(_fr, _dr), ch(_fg, _dg), ch(_fb, _db)));
}

Blink* Blink::create(float d, int blinks) {
    auto* a = new Blink();
    a->initWithDuration(d);
    // At least one blink, because update divides by this count.
    a->_times = blinks < 1 ? 1 : blinks;
    return ready(a);
}

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _originalVisible = target->isVisible();
}

// The visibility from before the blinking must be restored while the target is still set; the base
// call clears it.
void Blink::stop() {
    if (_target) _target->setVisible(_originalVisible);
    ActionInterval::stop();
}

// Each slice is hidden in its first half and visible in its second. With 2 blinks a slice is 0.5,
// so t = 0.1 hides the node and t = 0.3 shows it. The end is left to stop(), which restores the
// original state.
void Blink::update(float t) {
    if (!_target || t >= 1.f) return;
    float slice = 1.f / static_cast<float>(_times);
    float m = std::fmod(t, slice);
    _target->setVisible(m > slice / 2.f);
}

// The four weights add up to 1, so t = 0 gives a and t = 1 gives d; at t = 0.5 they are 1/8, 3/8,
// 3/8 and 1/8.
float BezierBy::bezierAt(float a, float b, float c, float d, float t) {
    float u = 1.f - t;
    return u * u * u * a + 3.f * t * u * u * b + 3.f * t * t * u * c + t * t * t * d;
}

BezierBy* BezierBy::create(float d, const BezierConfig& c) {
    auto* a = new BezierBy();
    a->initWithDuration(d);
    a->_config = c;
    return ready(a);
}

void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = _previous = target->getPosition();
}

// The curve begins at the origin and is added to the start position, which takes in outside moves
// as MoveBy does.
void BezierBy::update(float t) {
    if (!_target) return;
    const BezierConfig& c = _config;
    float x = bezierAt(0.f, c.controlPoint_1.x, c.controlPoint_2.x, c.endPosition.x, t);
    float y = bezierAt(0.f, c.controlPoint_1.y, c.controlPoint_2.y, c.endPosition.y, t);
    Vec2 cur = _target->getPosition();
    _start += cur - _previous;
    Vec2 p = _start + Vec2(x, y);
    _target->setPosition(p);
    _previous = p;
}

// The way back starts at the old end, so the points are taken relative to it and the control
// points swap. On one axis, controls 2 and 7 with end 10 become -3 and -8 with end -10.
BezierBy* BezierBy::reverse() const {
    BezierConfig r;
    r.endPosition = -_config.endPosition;
    r.controlPoint_1 = _config.controlPoint_2 - _config.endPosition;
    r.controlPoint_2 = _config.controlPoint_1 - _config.endPosition;
    return create(_duration, r);
}

BezierTo* BezierTo::create(float d, const BezierConfig& c) {
    auto* a = new BezierTo();
    a->initWithDuration(d);
    a->_toConfig = c;
    return ready(a);
}

// _toConfig keeps the absolute points untouched, so each start can derive fresh offsets and
// clone() can pass the originals on.
void BezierTo::startWithTarget(Node* target) {
    BezierBy::startWithTarget(target);
    Vec2 p = target->getPosition();
    _config.controlPoint_1 = _toConfig.controlPoint_1 - p;
    _config.controlPoint_2 = _toConfig.controlPoint_2 - p;
    _config.endPosition = _toConfig.endPosition - p;
}

// ---- instant actions ----

Show* Show::create() { return ready(new Show()); }
void Show::update(float) {
    if (_target) _target->setVisible(true);
}
ActionInstant* Show::reverse() const { return Hide::create(); }

Hide* Hide::create() { return ready(new Hide()); }
void Hide::update(float) {
    if (_target) _target->setVisible(false);
}
ActionInstant* Hide::reverse() const { return Show::create(); }

ToggleVisibility* ToggleVisibility::create() { return ready(new ToggleVisibility()); }
// Flips on every call, so it relies on getting one update per start, which the composites here
// give an instant action.
void ToggleVisibility::update(float) {
    if (_target) _target->setVisible(!_target->isVisible());
}

Place* Place::create(const Vec2& pos) {
    auto* a = new Place();
    a->_pos = pos;
    return ready(a);
}
void Place::update(float) {
    if (_target) _target->setPosition(_pos);
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->_cleanup = cleanup;
    return ready(a);
}
// A stopped action has no target and removes nothing.
void RemoveSelf::update(float) {
    if (_target) _target->removeFromParentAndCleanup(_cleanup);
}

CallFunc* CallFunc::create(const std::function<void()>& fn) {
    auto* a = new CallFunc();
    a->_fn = fn;
    return ready(a);
}
void CallFunc::update(float) { execute(); }
// Needs no target, so calling it directly works on an action that was never started.
void CallFunc::execute() {
    if (_fn) {
        auto fn = _fn;  // the callback may drop this action
        fn();
    }
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& fn) {
    auto* a = new CallFuncN();
    a->_fn = fn;
    return ready(a);
}
void CallFuncN::update(float) { execute(); }
// Runs only with a target, since that node is the callback's argument. The function is copied
// first for the same reason as in CallFunc.
void CallFuncN::execute() {
    if (_fn && _target) {
        auto fn = _fn;
        fn(_target);
    }
}

}  // namespace engine
