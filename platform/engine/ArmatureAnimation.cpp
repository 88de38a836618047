/*
 * Moves a fractional frame position through a movement and turns the frames it crosses into
 * events. play selects the movement and poses frame 0, but leaves START to the next update through
 * _startPending. update spends the time on any remaining blend, then on the movement, collecting
 * events as it goes; it poses the armature and calls the callbacks last. Because of that order, a
 * callback can start another movement without this update overwriting the new pose.
 */
#include "engine/ArmatureAnimation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Armature.h"
#include "engine/Log.h"

namespace engine {

namespace {
// Float steps of 1/60 s times 60 come out a hair under or over 1; a frame counts as reached
// within this much.
constexpr float kFrameEpsilon = 1e-3f;
// Bounds the events a huge time step can produce; passes beyond this are folded away without
// events.
constexpr int kMaxPassesPerUpdate = 1000;
// getCurrentMovementID returns a reference, so the empty name needs an object that outlives the
// call.
const std::string kEmpty;
}  // namespace

ArmatureAnimation* ArmatureAnimation::create(Armature* armature, const AnimationData* data) {
    auto* a = new ArmatureAnimation();
    // Not retained, because the armature retains its animation and a reference back would keep
    // both alive forever.
    a->_armature = armature;
    a->_data = data;
    a->autorelease();
    return a;
}

bool ArmatureAnimation::play(const std::string& name, int durationTo, int loop) {
    const MovementData* m = _data ? _data->getMovement(name) : nullptr;
    if (!m) {
        log("armature '%s': no movement '%s'", _armature ? _armature->getName().c_str() : "?", name.c_str());
        return false;
    }
    _movement = m;
    _movementName = name;
    _blendLeft = static_cast<float>(durationTo < 0 ? m->durationTo : durationTo);
    _loop = loop < 0 ? m->loop : loop > 0;
    _frame = 0.f;
    _startPending = true;
    _isPlaying = true;
    _isPause = false;
    _isComplete = false;
    // Posed at once, so that a frame drawn before the next update already shows the new movement.
    if (_armature) _armature->applyPose(_movement, 0.f);
    return true;
}

bool ArmatureAnimation::playWithIndex(int index, int durationTo, int loop) {
    if (!_data || index < 0 || static_cast<size_t>(index) >= _data->movementNames.size()) {
        log("armature '%s': no movement at index %d", _armature ? _armature->getName().c_str() : "?", index);
        return false;
    }
    return play(_data->movementNames[static_cast<size_t>(index)], durationTo, loop);
}

void ArmatureAnimation::gotoAndPlay(int frameIndex) {
    if (!_movement) return;
    // The clamp needs a duration of at least 1. _startPending is left alone, so play followed by a
    // goto still raises START.
    _frame = static_cast<float>(std::clamp(frameIndex, 0, _movement->duration - 1));
    _blendLeft = 0.f;
    _isPlaying = true;
    _isPause = false;
    _isComplete = false;
    if (_armature) _armature->applyPose(_movement, _frame);
}

void ArmatureAnimation::gotoAndPause(int frameIndex) {
    gotoAndPlay(frameIndex);
    pause();
}

void ArmatureAnimation::pause() {
    _isPause = true;
    _isPlaying = false;
}

void ArmatureAnimation::resume() {
    _isPause = false;
    // A completed or stopped movement stays at rest; it takes play or gotoAndPlay to run it again.
    _isPlaying = _movement != nullptr && !_isComplete;
}

void ArmatureAnimation::stop() {
    _isComplete = true;
    _isPlaying = false;
    // A stop before the first update also cancels the pending START.
    _startPending = false;
}

const std::string& ArmatureAnimation::getCurrentMovementID() const { return _isComplete ? kEmpty : _movementName; }

int ArmatureAnimation::getCurrentFrameIndex() const {
    if (!_movement) return 0;
    int i = static_cast<int>(std::floor(_frame + kFrameEpsilon));
    return std::clamp(i, 0, _movement->duration - 1);
}

// The lower bound is excluded so that successive updates don't report a frame twice: from 3 to 5
// covers frames 4 and 5, and -1 to 0 covers frame 0.
void ArmatureAnimation::enterFrames(int fromExclusive, int toInclusive, std::vector<Event>* out) const {
    for (const FrameEventData& e : _movement->events)
        if (e.frame > fromExclusive && e.frame <= toInclusive)
            out->push_back({false, MovementEventType::START, e.name, e.bone, e.frame});
}

void ArmatureAnimation::update(float dt) {
    // Written as a negated comparison so that a NaN step is rejected too.
    if (!_movement || !_isPlaying || _isPause || _isComplete || !(dt > 0.f)) return;
    const MovementData* m = _movement;
    const std::string name = _movementName;
    std::vector<Event> events;
    float adv = dt * 60.f * _speedScale * m->scale;

    int prev = static_cast<int>(std::floor(_frame + kFrameEpsilon));
    if (_startPending) {
        _startPending = false;
        events.push_back({true, MovementEventType::START, name, "", 0});
        prev = -1;  // frame 0 is entered now (or where a goto put the animation)
        // After play and gotoAndPlay(5), prev becomes 4, so events on frame 5 itself are still
        // raised.
        if (_frame > 0.f) prev = static_cast<int>(std::floor(_frame + kFrameEpsilon)) - 1;
    }
    if (_blendLeft > 0.f) {
        _blendLeft -= adv;
        if (_blendLeft > kFrameEpsilon) {
            enterFrames(prev, 0, &events);
            adv = 0.f;
        } else {
            // Time left over from the blend goes to the movement: with 3 blend frames left and a
            // step of 5, it advances by 2.
            adv = std::max(0.f, -_blendLeft);
            _blendLeft = 0.f;
        }
    }
    const float duration = static_cast<float>(m->duration);
    _frame += adv;
    if (!_loop) {
        if (_frame + kFrameEpsilon >= duration) {
            enterFrames(prev, m->duration - 1, &events);
            // Overshoot is dropped: with 10 frames, a position of 12 reports events up to frame 9
            // and rests there.
            _frame = duration - 1.f;
            _isComplete = true;
            _isPlaying = false;
            events.push_back({true, MovementEventType::COMPLETE, name, "", 0});
        } else {
            enterFrames(prev, static_cast<int>(std::floor(_frame + kFrameEpsilon)), &events);
        }
    } else {
        int passes = 0;
        // With 10 frames, a step from 8 to 13 reports frame 9, then LOOP_COMPLETE, then frames 0
        // to 3 of the next pass.
        while (_frame + kFrameEpsilon >= duration && passes < kMaxPassesPerUpdate) {
            enterFrames(prev, m->duration - 1, &events);
            events.push_back({true, MovementEventType::LOOP_COMPLETE, name, "", 0});
            // The epsilon can end a pass slightly early, which would make the remainder negative
            // without the max.
            _frame = std::max(0.f, _frame - duration);
            prev = -1;
            ++passes;
        }
        if (_frame + kFrameEpsilon >= duration) _frame = std::fmod(_frame, duration);
        enterFrames(prev, static_cast<int>(std::floor(_frame + kFrameEpsilon)), &events);
    }
    if (_armature) _armature->applyPose(m, _frame);

    if (events.empty()) return;
    // The callbacks may drop the last reference to the armature; keep it (and so this animation)
    // alive until every event is out.
    Armature* owner = _armature;
    if (owner) owner->retain();
    retain();
    for (const Event& e : events) {
        if (e.isMovement) {
            if (_movementCallback) {
                // Called through a copy, since the callback may replace the stored function while
                // it is running.
                MovementEventCallback cb = _movementCallback;
                cb(owner, e.type, e.name);
            }
        } else if (_frameCallback) {
            FrameEventCallback cb = _frameCallback;
            Bone* bone = owner ? owner->getBone(e.bone) : nullptr;
            // The last argument is read at delivery, so it reflects a play or goto made by an
            // earlier callback.
            cb(bone, e.name, e.frame, getCurrentFrameIndex());
        }
    }
    // The owner's extra reference still protects this object here; after the next release both may
    // be gone, so no member may be used.
    release();
    if (owner) owner->release();
}

}  // namespace engine
