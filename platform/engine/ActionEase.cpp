/*
 * Wraps an interval action so that its progress follows a curve. The ease is timed by the step
 * inherited from ActionInterval; each resulting update bends the progress through the virtual
 * ease() and passes it to the inner action. The inner action is started, updated and stopped from
 * here but never stepped, so its own elapsed time plays no part. Two macros generate the classes
 * with a fixed curve, while EaseTween picks its curve by a stored type.
 */
#include "engine/ActionEase.h"

namespace engine {

// Gives back the reference taken in initWithAction; _inner is still null if that never succeeded.
ActionEase::~ActionEase() {
    if (_inner) _inner->release();
}

// Takes the inner action's duration once, so changing that duration later does not alter the ease.
// Retaining inner keeps it alive as long as the ease. Call it once per object, since a second call
// would overwrite _inner without releasing it.
bool ActionEase::initWithAction(ActionInterval* inner) {
    if (!inner) return false;
    initWithDuration(inner->getDuration());
    _inner = inner;
    inner->retain();
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The inner action needs its own start, because its update works on the target it was given
    // here.
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

// The curve's result is passed on without clamping, so the inner action receives whatever value
// ease() returns, even outside [0, 1].
void ActionEase::update(float t) { _inner->update(ease(t)); }

// Each ease: create, clone, reverse (to its mirror) and its curve.
#define ENGINE_DEFINE_EASE(Name, Mirror, Curve)                           \
    Name* Name::create(ActionInterval* inner) {                           \
        if (!inner) return nullptr;                                       \
        auto* e = new Name();                                             \
        e->initWithAction(inner);                                         \
        e->autorelease();                                                 \
        return e;                                                         \
    }                                                                     \
    Name* Name::clone() const { return create(_inner->clone()); }         \
    ActionEase* Name::reverse() const {                                   \
        ActionInterval* r = _inner->reverse();                            \
        return r ? static_cast<ActionEase*>(Mirror::create(r)) : nullptr; \
    }                                                                     \
    float Name::ease(float t) const { return Curve; }

// The same for curves with a parameter, which clone copies and reverse converts. Mirror##Param
// pastes the mirror's name into a function name: reversing EaseIn calls EaseOutParam, so each
// mirror named in the list below needs such a function.
#define ENGINE_DEFINE_EASE_P(Name, Mirror, Curve)                                            \
    Name* Name::create(ActionInterval* inner, float p) {                                     \
        if (!inner) return nullptr;                                                          \
        auto* e = new Name();                                                                \
        e->initWithAction(inner);                                                            \
        e->_p = p;                                                                           \
        e->autorelease();                                                                    \
        return e;                                                                            \
    }                                                                                        \
    Name* Name::clone() const { return create(_inner->clone(), _p); }                        \
    ActionEase* Name::reverse() const {                                                      \
        ActionInterval* r = _inner->reverse();                                               \
        return r ? static_cast<ActionEase*>(Mirror::create(r, Mirror##Param(_p))) : nullptr; \
    }                                                                                        \
    float Name::ease(float t) const { return Curve; }

namespace {
// The rate of a reversed rate ease is the reciprocal for in/out, the same for in-out.
float EaseOutParam(float p) { return p == 0.f ? p : 1.f / p; }
// A rate of 4 becomes 0.25, and reversing again restores 4. Zero is passed through to avoid
// dividing by it.
float EaseInParam(float p) { return p == 0.f ? p : 1.f / p; }
float EaseInOutParam(float p) { return p; }
// The elastic eases hand their parameter to the mirror unchanged.
float EaseElasticOutParam(float p) { return p; }
float EaseElasticInParam(float p) { return p; }
float EaseElasticInOutParam(float p) { return p; }
}  // namespace

// Arguments are the class, the class its reverse creates, and the curve, an expression that may
// use t and, in the _P form, _p. In-out eases name themselves as their mirror. Each class must
// also be declared in the header with the matching macro form.
ENGINE_DEFINE_EASE_P(EaseIn, EaseOut, tweenfunc::easeIn(t, _p))
ENGINE_DEFINE_EASE_P(EaseOut, EaseIn, tweenfunc::easeOut(t, _p))
ENGINE_DEFINE_EASE_P(EaseInOut, EaseInOut, tweenfunc::easeInOut(t, _p))
ENGINE_DEFINE_EASE(EaseSineIn, EaseSineOut, tweenfunc::sineEaseIn(t))
ENGINE_DEFINE_EASE(EaseSineOut, EaseSineIn, tweenfunc::sineEaseOut(t))
ENGINE_DEFINE_EASE(EaseSineInOut, EaseSineInOut, tweenfunc::sineEaseInOut(t))
ENGINE_DEFINE_EASE(EaseExponentialIn, EaseExponentialOut, tweenfunc::expoEaseIn(t))
ENGINE_DEFINE_EASE(EaseExponentialOut, EaseExponentialIn, tweenfunc::expoEaseOut(t))
ENGINE_DEFINE_EASE(EaseExponentialInOut, EaseExponentialInOut, tweenfunc::expoEaseInOut(t))
ENGINE_DEFINE_EASE(EaseQuadraticActionIn, EaseQuadraticActionOut, tweenfunc::quadEaseIn(t))
ENGINE_DEFINE_EASE(EaseQuadraticActionOut, EaseQuadraticActionIn, tweenfunc::quadEaseOut(t))
ENGINE_DEFINE_EASE(EaseQuadraticActionInOut, EaseQuadraticActionInOut, tweenfunc::quadEaseInOut(t))
ENGINE_DEFINE_EASE_P(EaseElasticIn, EaseElasticOut, tweenfunc::elasticEaseIn(t, _p))
ENGINE_DEFINE_EASE_P(EaseElasticOut, EaseElasticIn, tweenfunc::elasticEaseOut(t, _p))
ENGINE_DEFINE_EASE_P(EaseElasticInOut, EaseElasticInOut, tweenfunc::elasticEaseInOut(t, _p))
ENGINE_DEFINE_EASE(EaseBounceIn, EaseBounceOut, tweenfunc::bounceEaseIn(t))
ENGINE_DEFINE_EASE(EaseBounceOut, EaseBounceIn, tweenfunc::bounceEaseOut(t))
ENGINE_DEFINE_EASE(EaseBounceInOut, EaseBounceInOut, tweenfunc::bounceEaseInOut(t))
ENGINE_DEFINE_EASE(EaseBackIn, EaseBackOut, tweenfunc::backEaseIn(t))
ENGINE_DEFINE_EASE(EaseBackOut, EaseBackIn, tweenfunc::backEaseOut(t))
ENGINE_DEFINE_EASE(EaseBackInOut, EaseBackInOut, tweenfunc::backEaseInOut(t))

EaseTween* EaseTween::create(ActionInterval* inner, tweenfunc::TweenType type, float param) {
    if (!inner) return nullptr;
    auto* e = new EaseTween();
    // The result can be ignored: a null inner is the only thing initWithAction refuses, and it was
    // ruled out above.
    e->initWithAction(inner);
    e->_type = type;
    e->_param = param;
    e->autorelease();
    return e;
}

// Clones the inner action too, so the copy and the original can run at the same time without
// sharing progress or target.
EaseTween* EaseTween::clone() const { return create(_inner->clone(), _type, _param); }

ActionEase* EaseTween::reverse() const {
    ActionInterval* r = _inner->reverse();
    return r ? create(r, _type, _param) : nullptr;
}

// The type is looked up on every update, and the parameter goes by address, as tweenTo takes a
// pointer.
float EaseTween::ease(float t) const { return tweenfunc::tweenTo(t, _type, &_param); }

}  // namespace engine
