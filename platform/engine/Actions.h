#pragma once
// The actions the game uses. All are made with create(...), which hands out an autoreleased
// action; run one with Node::runAction. Timing is ActionInterval's (Action.h).
//
// Composites: Sequence runs its actions one after another (an action that ends is brought to its
// end state and stopped before the next one starts in the same step; instant actions take no
// time, so a call at the end of a sequence runs in the step in which the sequence ends); Spawn
// runs them side by side and lasts as long as the longest; Repeat runs one action n times;
// RepeatForever never ends and carries the time left over from one round into the next.
//
// Move, Bezier and their "By" forms add to the node's position what they add, so moves running
// side by side on one node add up. "To" forms read the node's value when they start.
#include <functional>
#include <vector>

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class Sequence : public ActionInterval {
public:
    static Sequence* create(const Vector<FiniteTimeAction*>& actions);
    // Null arguments are skipped, so the form with a null at the end works too.
    template <class... A>
    static Sequence* create(FiniteTimeAction* first, A... rest) {
        Vector<FiniteTimeAction*> v;
        v.pushBack(first);
        (v.pushBack(static_cast<FiniteTimeAction*>(rest)), ...);
        return create(v);
    }
    static Sequence* createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) { return create(a, b); }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Sequence* clone() const override;
    Sequence* reverse() const override;

private:
    Vector<FiniteTimeAction*> _actions;
    std::vector<float> _starts;  // start time of each action within the sequence
    size_t _current = 0;
    bool _currentStarted = false;
};

class Spawn : public ActionInterval {
public:
    static Spawn* create(const Vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Spawn* create(FiniteTimeAction* first, A... rest) {
        Vector<FiniteTimeAction*> v;
        v.pushBack(first);
        (v.pushBack(static_cast<FiniteTimeAction*>(rest)), ...);
        return create(v);
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Spawn* clone() const override;
    Spawn* reverse() const override;

private:
    Vector<FiniteTimeAction*> _actions;
    std::vector<bool> _finished;
};

class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Repeat* clone() const override;
    Repeat* reverse() const override;
    FiniteTimeAction* getInnerAction() const { return _inner; }

private:
    ~Repeat() override;
    FiniteTimeAction* _inner = nullptr;
    unsigned _times = 1;
    unsigned _total = 0;  // rounds completed
    bool _innerRunning = false;
};

class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    ActionInterval* getInnerAction() const { return _inner; }

private:
    ~RepeatForever() override;
    ActionInterval* _inner = nullptr;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float d);
    DelayTime* clone() const override { return create(_duration); }
    DelayTime* reverse() const override { return create(_duration); }
};

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float d, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override { return create(_duration, _delta); }
    MoveBy* reverse() const override { return create(_duration, -_delta); }

protected:
    Vec2 _delta, _start, _previous;
};

class MoveTo : public MoveBy {
public:
    static MoveTo* create(float d, const Vec2& position);
    void startWithTarget(Node* target) override;
    MoveTo* clone() const override { return create(_duration, _end); }
    MoveTo* reverse() const override { return nullptr; }

private:
    Vec2 _end;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float d, float s) { return create(d, s, s); }
    static ScaleTo* create(float d, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override { return create(_duration, _endX, _endY); }

protected:
    float _startX = 1, _startY = 1, _endX = 1, _endY = 1, _deltaX = 0, _deltaY = 0;
};

class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float d, float s) { return create(d, s, s); }
    static ScaleBy* create(float d, float sx, float sy);
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override { return create(_duration, _endX, _endY); }
    ScaleBy* reverse() const override;
};

class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float d, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override { return create(_duration, _dst); }

private:
    float _dst = 0, _start = 0, _diff = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float d, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override { return create(_duration, _delta); }
    RotateBy* reverse() const override { return create(_duration, -_delta); }

private:
    float _delta = 0, _start = 0;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float d, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override { return create(_duration, _to); }

protected:
    uint8_t _to = 255, _from = 255;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float d);
    FadeIn* clone() const override { return create(_duration); }
    FadeTo* reverse() const override;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float d);
    FadeOut* clone() const override { return create(_duration); }
    FadeTo* reverse() const override;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float d, uint8_t r, uint8_t g, uint8_t b);
    static TintTo* create(float d, const Color3B& c) { return create(d, c.r, c.g, c.b); }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintTo* clone() const override { return create(_duration, _to); }

private:
    Color3B _to, _from;
};

class TintBy : public ActionInterval {
public:
    static TintBy* create(float d, int16_t dr, int16_t dg, int16_t db);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintBy* clone() const override { return create(_duration, _dr, _dg, _db); }
    TintBy* reverse() const override { return create(_duration, -_dr, -_dg, -_db); }

private:
    int16_t _dr = 0, _dg = 0, _db = 0, _fr = 0, _fg = 0, _fb = 0;
};

class Blink : public ActionInterval {
public:
    static Blink* create(float d, int blinks);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Blink* clone() const override { return create(_duration, _times); }
    Blink* reverse() const override { return create(_duration, _times); }

private:
    int _times = 1;
    bool _originalVisible = true;
};

struct BezierConfig {
    Vec2 endPosition;
    Vec2 controlPoint_1;
    Vec2 controlPoint_2;
};

class BezierBy : public ActionInterval {
public:
    static BezierBy* create(float d, const BezierConfig& c);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    BezierBy* clone() const override { return create(_duration, _config); }
    BezierBy* reverse() const override;
    // The cubic point at t between a and d with control points b and c.
    static float bezierAt(float a, float b, float c, float d, float t);

protected:
    BezierConfig _config;
    Vec2 _start, _previous;
};

class BezierTo : public BezierBy {
public:
    static BezierTo* create(float d, const BezierConfig& c);
    void startWithTarget(Node* target) override;
    BezierTo* clone() const override { return create(_duration, _toConfig); }
    BezierTo* reverse() const override { return nullptr; }

private:
    BezierConfig _toConfig;
};

// ---- instant actions ----

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
    Show* clone() const override { return create(); }
    ActionInstant* reverse() const override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
    Hide* clone() const override { return create(); }
    ActionInstant* reverse() const override;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    void update(float t) override;
    ToggleVisibility* clone() const override { return create(); }
    ToggleVisibility* reverse() const override { return create(); }
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& pos);
    void update(float t) override;
    Place* clone() const override { return create(_pos); }

private:
    Vec2 _pos;
};

class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float t) override;
    RemoveSelf* clone() const override { return create(_cleanup); }

private:
    bool _cleanup = true;
};

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& fn);
    void update(float t) override;
    CallFunc* clone() const override { return create(_fn); }
    void execute();

private:
    std::function<void()> _fn;
};

class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(const std::function<void(Node*)>& fn);
    void update(float t) override;
    CallFuncN* clone() const override { return create(_fn); }
    void execute();

private:
    std::function<void(Node*)> _fn;
};

}  // namespace engine
