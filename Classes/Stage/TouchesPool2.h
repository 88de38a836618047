#pragma once
// Touch helpers of the play scene.
//
// TouchesPool2 keeps, for up to five fingers, where each went down, its last three positions with
// their times and where it was lifted, and tells from the last samples whether a lifted finger
// flung. A sixth finger finds no slot and is ignored until one is freed. Slots keep their places:
// a finger stays in the same place of the latest, previous and older lists. Free slots carry the
// id 100; a touch whose id is 100 or more is ignored. Times are wall-clock milliseconds of the
// clock seam.
//
// TouchesKeyZoom turns a two-finger pinch into whole zoom steps; TouchesZoomGears holds the
// arithmetic of the camera's zoom gears (0.5, 1, 2, 3) and the wind factor that follows them.
//
// TouchFlingAction is an interval action that carries a node on after a fling and slows it down.
//
// The scene owns one pool and one zoom for its lifetime and creates a fling action for each fling.
// Main thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {
class Node;
class Touch;
}  // namespace engine

class TouchesPool2 {
public:
    static constexpr int kSlots = 5;
    static constexpr int32_t kFreeId = 100;

    struct FingerData {
        int32_t id = kFreeId;
        int64_t time = 0;  // wall-clock milliseconds when the slot was written
        engine::Vec2 position;
        bool isFree() const { return id == kFreeId; }
    };
    using Fingers = std::array<FingerData, kSlots>;

    enum eTouchType : int32_t {
        kType_Began = 0,     // where each finger went down
        kType_Latest = 1,    // each finger's latest position
        kType_Previous = 2,  // the position before the latest
        kType_Older = 3,     // the position before that
        kType_Ended = 4,     // where each finger was lifted
        kType_Count = 5,
    };
    // The oldest compared sample may be at most this old at lift time for a fling.
    static constexpr double kFlingMaxAge = 0.1;

    TouchesPool2();
    TouchesPool2(const TouchesPool2&) = delete;
    TouchesPool2& operator=(const TouchesPool2&) = delete;

    // The scene's multi-touch handlers call these; the touch-end handler calls Enter at its start
    // and Exit at its end (TouchesEndedScope makes sure the exit step runs on every way out).
    void onTouchesBegan(const std::vector<engine::Touch*>& touches);
    void onTouchesMoved(const std::vector<engine::Touch*>& touches);
    void onTouchesEnded_Enter(const std::vector<engine::Touch*>& touches);
    void onTouchesEnded_Exit(const std::vector<engine::Touch*>& touches);

    // Fingers down (occupied slots of the down list).
    int getTouchCount() const;
    // Appends up to count occupied slots of the list, in list order; true when exactly count were
    // appended.
    bool getFingers(int32_t type, int count, std::vector<FingerData>& out) const;
    // The first finger of the list (n is not used), null when the list holds none. The down list is
    // sorted by id, so there it is the finger with the lowest id.
    const FingerData* findFinger(int32_t type, int n) const;
    // Whether the first finger flung when it was lifted: direction (pixels) and speed (pixels per
    // second) of its last two usable samples.
    bool checkIsFling(engine::Vec2& direction, float& speed) const;

    // ---- the slots themselves ----
    // Wall-clock milliseconds.
    static int64_t tick();
    // Writes the touch into the list: its own slot, else the first free one; no change without
    // either. False when nothing was written.
    bool insert_fdatas(int32_t type, int32_t id, const engine::Vec2& position, int64_t time);
    void remove_fdatas(int32_t type, int32_t id);
    FingerData* find_fdatas(int32_t type, int32_t id);
    const FingerData* find_fdatas(int32_t type, int32_t id) const;
    // The slot with the id, else the first free one, else null.
    FingerData* get_fdatas_new(int32_t type, int32_t id);
    void update_tick_fdatas(int32_t type, int64_t time);
    // The history shift: older = previous, then previous = latest (slot by slot).
    void transfer_fdatas();
    void set_fdatas(int32_t to, int32_t from);
    void swap_fdatas(int32_t a, int32_t b);
    // Null for a type out of range.
    Fingers* type_to_datas(int32_t type);
    const Fingers* type_to_datas(int32_t type) const;
    static double getDeltaTime(const FingerData& earlier, const FingerData& later);
    static double getDeltaTime(int64_t earlier, int64_t later);

private:
    void sortById(int32_t type);

    std::array<Fingers, kType_Count> m_lists;
    Fingers m_scratch;
};

// Runs the pool's touch-end enter step when made and its exit step when it goes out of scope, so
// a handler that stops early (touches disabled) still frees the lifted fingers' slots.
class TouchesEndedScope {
public:
    TouchesEndedScope(TouchesPool2& pool, const std::vector<engine::Touch*>& touches);
    ~TouchesEndedScope();
    TouchesEndedScope(const TouchesEndedScope&) = delete;
    TouchesEndedScope& operator=(const TouchesEndedScope&) = delete;

private:
    TouchesPool2& m_pool;
    const std::vector<engine::Touch*>& m_touches;
};

class TouchesKeyZoom {
public:
    static constexpr float kSceneStep = 20.f;
    static constexpr float kNextStepFactor = 2.4f;

    // The pinch starts: centre the midpoint, the first step needs a change of step pixels.
    void begin(const engine::Vec2& p1, const engine::Vec2& p2);
    // True when the distance changed by more than the threshold since the last step: direction 1
    // apart, -1 closer; every further step needs step x 2.4. False and no change otherwise.
    bool move(const engine::Vec2& p1, const engine::Vec2& p2, int& direction);
    const engine::Vec2& getPosWC() const { return m_centre; }
    void setStep(float step) { m_step = step; }
    float getStep() const { return m_step; }
    float getDistance() const { return m_distance; }
    float getThreshold() const { return m_threshold; }

private:
    float m_step = kSceneStep;
    engine::Vec2 m_centre;
    float m_distance = 0.f;
    float m_threshold = 0.f;
};

// The zoom gears of the play camera and the wind factor that follows them: the further the player
// zooms in past gears not seen before, the quieter the wind.
class TouchesZoomGears {
public:
    static constexpr float kHalfGear = 0.5f;
    static constexpr float kLargestGear = 3.f;
    static constexpr float kLargestGearEditorPixel = 100.f;

    // The bit of a gear in the visited set: 0 for 0.5, 1 for 1, 2 for 2, 3 for 3.
    static int gearBit(float gear);
    // The gear a zoom step goes to from gear, or 0 when no step: delta.y < 0 zooms in to the next
    // whole gear, else out (to 0.5 from 1 or below). No step below 0.5, to the same gear or above
    // the largest.
    static float stepTarget(float gear, float deltaY, float largestGear);
    // The current whole gear of a camera scale (1 / zoom); 0 when the scale is not above 0.
    static float gearOfCameraScale(float cameraScale);
    // The wind factor for the number of visited gears below the current one.
    static float windFactorFor(int visitedBelow);

    // After a zoom step in direction (1 in, -1 out) ended at gear: the gear joins the visited set
    // (which starts with the initial gear) and the wind factor may follow it, only down when
    // zooming in and only up when zooming out. True when the factor changed.
    bool onZoomEnd(float initialGear, float gear, int direction);
    // Whether gear lies beyond the initial gear (the gallery tip's zoomed flag).
    static bool zoomedPastInitial(float initialGear, float gear) { return gearBit(gear) > gearBit(initialGear); }

    float getWindFactor() const { return m_windFactor; }
    uint32_t getVisited() const { return m_visited; }
    // The music's imposed volume for the factor.
    int windVolume() const { return int(m_windFactor * 200.f); }
    void reset() {
        m_windFactor = 1.f;
        m_visited = 0;
    }

private:
    float m_windFactor = 1.f;
    uint32_t m_visited = 0;
};

class TouchFlingAction : public engine::ActionInterval {
public:
    static constexpr float kFirstFrameTime = 0.017f;

    struct Param {
        float duration = 0.f;  // seconds
        float frameTime = kFirstFrameTime;
        bool active = false;
        float speed = 0.f;         // pixels per second
        float deceleration = 0.f;  // pixels per second squared, added to the speed
        engine::Vec2 direction;
        engine::Vec2 startPosition;
        TouchFlingAction* owner = nullptr;
    };

    // shared: the action works on the caller's param itself (the caller keeps it alive until the
    // action is gone), else on its own copy. A duration of 0 or less takes the fling's own length,
    // |speed / deceleration| (0 without deceleration: such a fling ends at once). Autoreleased;
    // null without a param.
    static TouchFlingAction* create(float duration, Param* param, bool shared);
    bool initWithDuration(float duration, Param* param, bool shared);
    void setParam(Param* param, bool shared);
    Param* getParam() { return m_shared ? m_sharedParam : &m_own; }
    const Param* getParam() const { return m_shared ? m_sharedParam : &m_own; }
    bool isShared() const { return m_shared; }
    // The length of a fling: |speed / deceleration|, 0 without deceleration.
    static float flingDuration(const Param& param);

    TouchFlingAction* clone() const override;
    TouchFlingAction* reverse() const override { return nullptr; }
    void startWithTarget(engine::Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    ~TouchFlingAction() override;

protected:
    TouchFlingAction() = default;

private:
    Param m_own;
    Param* m_sharedParam = nullptr;
    bool m_shared = false;
};
