#pragma once
// A skeletal armature that is a map object: the picture of every villager, interactive object and
// angel. It plays the game's acts in the object's facing (movements are named "act#angle#index";
// an object facing 90 or -90 shows its 0 or 180 picture mirrored, and an act that exists only at
// angle 0 plays that one), forwards the armature's events to its owner, restores saved play
// states and applies its shader values to itself and to every skin of its bones.
#include <cstdint>
#include <functional>
#include <string>

#include "GameRender/Map/MapObjBase.h"
#include "engine/Armature.h"

class Map45SpaceView;

class MapObjArmature : public engine::Armature, public MapObjBase {
public:
    static constexpr int kCustomTag = 0;
    static constexpr const char* kMissingMovement = "error: can't find armature movement: %s (armature name: %s)";

    using MovementEventFn = std::function<void(MapObjArmature*, engine::MovementEventType, const std::string&)>;
    using FrameEventFn = std::function<void(engine::Bone*, const std::string&, int, int)>;

    // Null when the armature cannot be made from the name.
    static MapObjArmature* create(const std::string& armatureName, Map45SpaceView* view);
    bool init(const std::string& armatureName, Map45SpaceView* view);
    using engine::Armature::init;

    // Plays the act ("act" or a full "act#angle#index" name, whose index wins) in the object's
    // facing; the same act, index and facing again plays nothing until the movement has completed.
    void playActMov(const std::string& name, int index, int durationTo = -1, int loop = -1);
    // Restores a saved state: the facing from the fixed angle, the act at the saved frame (the
    // last frame when it had completed).
    void playActMov_deSerialize(const std::string& name, int faceAngleFix, int index, int frame, bool complete);
    void getCurrentPlayState(std::string& name, int& faceAngleFix, int& index, int& frame, bool& complete) const;
    // 3: the movement at the drawn angle exists, 2: at the raw angle, 1: at angle 0, 0: none.
    int checkIsActMovExsit(const std::string& act, int index) const;

    void playActMov() override;
    void stopActMov() override;
    void moveTo(const LocRf3& target, float duration, float speed, int faceType) override {
        MapObjBase::moveTo(target, duration, speed, faceType);
    }
    void setStauration(float v) override;
    void setValue(float v) override;
    void setEdgeFactor(float v) override { MapObjBase::setEdgeFactor(v); }
    void setEdgeAlphaLimit(float v) override { MapObjBase::setEdgeAlphaLimit(v); }
    void tweakGLShader();

    void setIsReplayDirty() { _replayDirty = true; }
    bool getIsReplayDirty() const { return _replayDirty; }
    void setIsEnableArmatureEvent(bool on) { _eventsEnabled = on; }
    bool getIsEnableArmatureEvent() const { return _eventsEnabled; }
    const std::string& getCurrentActName() const { return _curAct; }
    int getCurrentActId() const { return _curIndex; }
    const FaceAngle& getCurrentActFaceAngle() const { return _facePlayed; }
    void setMovementEventCallback(MovementEventFn fn) { _movementFn = std::move(fn); }
    void setFrameEventCallback(FrameEventFn fn) { _frameFn = std::move(fn); }
    void setUiMark(engine::Node* mark) { _uiMark = mark; }
    engine::Node* getUiMark() const { return _uiMark; }
    void updateUiMark();

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    void removeFromParentAndCleanup(bool cleanup) override;

protected:
    MapObjArmature() = default;

private:
    void innerPlay(const std::string& act, int index, int frame, bool restoring, bool complete, int durationTo,
                   int loop);
    std::string movementName(const std::string& act, int angle, int index) const;
    bool hasMovement(const std::string& name) const;
    void onMovementEvent(engine::MovementEventType type, const std::string& name);
    void onFrameEvent(engine::Bone* bone, const std::string& event, int frame, int current);

    bool _replayDirty = false;
    bool _eventsEnabled = true;
    std::string _curAct;
    int _curIndex = -1;
    FaceAngle _facePlayed;
    FaceAngle _faceAsked;  // the object's facing when the act was last played
    MovementEventFn _movementFn;
    FrameEventFn _frameFn;
    engine::Node* _uiMark = nullptr;
};
