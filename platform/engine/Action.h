#pragma once
// Base classes of the actions. An action is started on a target node (startWithTarget), stepped
// by its action manager every frame (step(dt)), told its progress (update(t), t in [0, 1]) and
// stopped when done or removed (stop). Actions are reference counted; the manager retains the
// actions it runs and the nodes they run on.
//
// Interval timing: a duration of 0 is taken as FLT_EPSILON; the first step after the start sets
// the elapsed time to 0 (it does not add dt); later steps add dt; the progress elapsed / duration
// is clamped to [0, 1]; the action is done once elapsed >= duration. So an action of duration d
// started before frame k reaches its end in frame k + ceil(d / dt), and a zero-duration action
// ends in its second step.
#include <cfloat>

#include "engine/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual Action* clone() const = 0;
    // May return null for actions that cannot be reversed.
    virtual Action* reverse() const { return nullptr; }
    virtual bool isDone() const { return true; }
    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual void step(float dt) {}
    virtual void update(float t) {}

    Node* getTarget() const { return _target; }
    void setTarget(Node* t) { _target = t; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* t) { _originalTarget = t; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned getFlags() const { return _flags; }
    void setFlags(unsigned f) { _flags = f; }

protected:
    Action() = default;
    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;
    unsigned _flags = 0;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    void setDuration(float d) { _duration = d; }
    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    float _duration = 0.f;
};

class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float d);
    bool isDone() const override { return _done; }
    void step(float dt) override;
    void startWithTarget(Node* target) override;
    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override { return nullptr; }

    float getElapsed() const { return _elapsed; }
    void setElapsed(float e) { _elapsed = e; }
    bool isFirstTick() const { return _firstTick; }
    void setFirstTick(bool f) { _firstTick = f; }
    // Used by eases that scale an inner action's amplitude.
    virtual void setAmplitudeRate(float) {}
    virtual float getAmplitudeRate() { return 0.f; }

protected:
    float _elapsed = 0.f;
    bool _firstTick = true;
    bool _done = false;
};

// An action that happens at once: done after its first step.
class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return _done; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override {}
    ActionInstant* clone() const override = 0;
    ActionInstant* reverse() const override { return nullptr; }

protected:
    bool _done = false;
};

}  // namespace engine
