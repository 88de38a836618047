#pragma once
// The animation of one armature: plays the movements of the armature's animation data.
//
// Timing: each update(dt) of a playing movement advances it by dt x 60 x speed scale x the
// movement's own speed frames (frames are 1/60 s at speed 1). A movement of N frames shows
// frames 0 .. N-1: a one-shot movement completes when N frames have passed (it then rests on
// frame N-1, isComplete() true, isPlaying() false); a looping one starts over, once per pass.
// When play asks for a blend (durationTo frames), those frames pass on frame 0 first.
//
// Events, raised from update (never from play or the goto calls), in this order within one
// update: START (the first update after play), the frame events of every frame entered (in frame
// order; frame 0 is entered at the start and at every new pass), LOOP_COMPLETE at the end of each
// pass of a loop, COMPLETE once when a one-shot movement ends. A callback may play another
// movement or remove the armature; the events already collected for that update are still
// delivered.
//
// getCurrentMovementID() is empty while no movement plays: before the first play, after stop()
// and once a one-shot movement has completed (getLastMovementID() keeps the name).
#include <functional>
#include <string>

#include "engine/ArmatureData.h"
#include "engine/Ref.h"

namespace engine {

class Armature;
class Bone;

enum class MovementEventType { START = 0, COMPLETE = 1, LOOP_COMPLETE = 2 };

class ArmatureAnimation : public Ref {
public:
    using MovementEventCallback = std::function<void(Armature*, MovementEventType, const std::string&)>;
    // (bone, event name, frame the event is set on, frame the animation is on)
    using FrameEventCallback = std::function<void(Bone*, const std::string&, int, int)>;

    static ArmatureAnimation* create(Armature* armature, const AnimationData* data);

    // durationTo and loop -1: the movement's own settings; loop 0 plays once, above 0 loops.
    // False (and a log line, nothing changes) for a movement the data does not have.
    bool play(const std::string& movementName, int durationTo = -1, int loop = -1);
    bool playWithIndex(int index, int durationTo = -1, int loop = -1);
    // Jump to a frame of the current movement (clamped into it) and play on, or hold there.
    void gotoAndPlay(int frameIndex);
    void gotoAndPause(int frameIndex);
    void pause();
    void resume();
    void stop();

    void setSpeedScale(float scale) { _speedScale = scale > 0.f ? scale : 0.f; }
    float getSpeedScale() const { return _speedScale; }

    const std::string& getCurrentMovementID() const;
    const std::string& getLastMovementID() const { return _movementName; }
    const MovementData* getCurrentMovementData() const { return _movement; }
    int getCurrentFrameIndex() const;
    // The exact position in frames (for tests and the renderer).
    float getCurrentFrame() const { return _frame; }
    bool isComplete() const { return _isComplete; }
    bool isPlaying() const { return _isPlaying; }
    bool isPause() const { return _isPause; }

    const AnimationData* getAnimationData() const { return _data; }
    void setAnimationData(const AnimationData* data) { _data = data; }
    size_t getMovementCount() const { return _data ? _data->getMovementCount() : 0; }

    void setMovementEventCallFunc(MovementEventCallback cb) { _movementCallback = std::move(cb); }
    void setFrameEventCallFunc(FrameEventCallback cb) { _frameCallback = std::move(cb); }

    void update(float dt);

private:
    ArmatureAnimation() = default;
    struct Event {
        bool isMovement;
        MovementEventType type;
        std::string name;  // movement or frame event name
        std::string bone;
        int frame;
    };
    void enterFrames(int fromExclusive, int toInclusive, std::vector<Event>* out) const;

    Armature* _armature = nullptr;  // the owner (not retained)
    const AnimationData* _data = nullptr;
    const MovementData* _movement = nullptr;
    std::string _movementName;
    float _frame = 0.f;
    float _blendLeft = 0.f;
    float _speedScale = 1.f;
    bool _loop = false;
    bool _startPending = false;
    bool _isPlaying = false;
    bool _isPause = false;
    bool _isComplete = true;
    MovementEventCallback _movementCallback;
    FrameEventCallback _frameCallback;
};

}  // namespace engine
