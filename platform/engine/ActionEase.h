#pragma once
// Eases: wrap an interval action and hand it an eased progress. Made with create(inner[, param]);
// the reverse of an ease is the mirrored ease of the reversed inner action (null when the inner
// action has none).
#include "engine/Action.h"
#include "engine/Tween.h"

namespace engine {

class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return _inner; }
    ActionEase* clone() const override = 0;
    ActionEase* reverse() const override = 0;

protected:
    ~ActionEase() override;
    bool initWithAction(ActionInterval* inner);
    virtual float ease(float t) const = 0;
    ActionInterval* _inner = nullptr;
};

// One ease class per curve; P is a parameter (rate or period) where the curve has one.
#define ENGINE_DECLARE_EASE(Name)                   \
    class Name : public ActionEase {                \
    public:                                         \
        static Name* create(ActionInterval* inner); \
        Name* clone() const override;               \
        ActionEase* reverse() const override;       \
                                                    \
    protected:                                      \
        float ease(float t) const override;         \
    };
#define ENGINE_DECLARE_EASE_P(Name, Default)                           \
    class Name : public ActionEase {                                   \
    public:                                                            \
        static Name* create(ActionInterval* inner, float p = Default); \
        Name* clone() const override;                                  \
        ActionEase* reverse() const override;                          \
        float getParam() const { return _p; }                          \
                                                                       \
    protected:                                                         \
        float ease(float t) const override;                            \
        float _p = Default;                                            \
    };

ENGINE_DECLARE_EASE_P(EaseIn, 2.f)
ENGINE_DECLARE_EASE_P(EaseOut, 2.f)
ENGINE_DECLARE_EASE_P(EaseInOut, 2.f)
ENGINE_DECLARE_EASE(EaseSineIn)
ENGINE_DECLARE_EASE(EaseSineOut)
ENGINE_DECLARE_EASE(EaseSineInOut)
ENGINE_DECLARE_EASE(EaseExponentialIn)
ENGINE_DECLARE_EASE(EaseExponentialOut)
ENGINE_DECLARE_EASE(EaseExponentialInOut)
ENGINE_DECLARE_EASE(EaseQuadraticActionIn)
ENGINE_DECLARE_EASE(EaseQuadraticActionOut)
ENGINE_DECLARE_EASE(EaseQuadraticActionInOut)
ENGINE_DECLARE_EASE_P(EaseElasticIn, 0.3f)
ENGINE_DECLARE_EASE_P(EaseElasticOut, 0.3f)
ENGINE_DECLARE_EASE_P(EaseElasticInOut, 0.3f)
ENGINE_DECLARE_EASE(EaseBounceIn)
ENGINE_DECLARE_EASE(EaseBounceOut)
ENGINE_DECLARE_EASE(EaseBounceInOut)
ENGINE_DECLARE_EASE(EaseBackIn)
ENGINE_DECLARE_EASE(EaseBackOut)
ENGINE_DECLARE_EASE(EaseBackInOut)

#undef ENGINE_DECLARE_EASE
#undef ENGINE_DECLARE_EASE_P

// An ease by tween-type number (Tween.h), for types stored in data.
class EaseTween : public ActionEase {
public:
    static EaseTween* create(ActionInterval* inner, tweenfunc::TweenType type, float param = 0.3f);
    EaseTween* clone() const override;
    ActionEase* reverse() const override;

protected:
    float ease(float t) const override;
    tweenfunc::TweenType _type = tweenfunc::Linear;
    float _param = 0.3f;
};

}  // namespace engine
