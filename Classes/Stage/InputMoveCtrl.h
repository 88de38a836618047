#pragma once
// The keyboard's camera input of the play scene: the arrow keys, W, A, S and D and the D-pad give
// a camera direction. The held directions are kept in the order they were pressed (the latest
// first, and it wins on its axis); every update reports start, movement and stop of a key move to
// the one callback the scene installs, and the scene moves the camera by the velocity.
//
// Any disable bit suspends all processing; a disable time makes updates only count it down (the
// scene sets 1.5 s when the camera stops following a target, so a key still held does not pull
// the camera away at once).
//
// The scene owns one for its lifetime, feeds it the key events and calls update(dt) once per frame
// before its stage steps. Main thread only.
#include <array>
#include <cstdint>
#include <functional>

#include "engine/Event.h"
#include "engine/Types.h"

namespace engine {
class Node;
}

class InputMoveCtrl {
public:
    enum eDir : int32_t { kDir_Up = 0, kDir_Right = 1, kDir_Down = 2, kDir_Left = 3, kDir_Count = 4 };
    enum eEventType : int32_t {
        kEvent_MoveStart = 1,
        kEvent_Moving = 2,
        kEvent_MoveStop = 3,
        kEvent_MoveBreak = 4,
    };
    enum eBit : int32_t {
        kBit_TouchOrTrace = 1,  // the scene, every frame: touches disabled or the camera follows a target
        kBit_Editor = 4,        // the map editor is on
    };
    static constexpr float kHeldCap = 1.f;
    static constexpr float kTraceStopDisableSeconds = 1.5f;
    using EventCallback = std::function<void(InputMoveCtrl*, eEventType)>;

    InputMoveCtrl();
    InputMoveCtrl(const InputMoveCtrl&) = delete;
    InputMoveCtrl& operator=(const InputMoveCtrl&) = delete;

    // Returns 1.
    int init();
    // Clears the bits, the disable time, the move, the velocity and the keys held; empties the
    // priority list.
    void reset();

    void onKeyPressed(engine::KeyCode key, engine::Event* event);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);
    // dt in seconds since the last frame.
    void update(float dt);
    // While moving: event 4 and reset() (a key still down is forgotten); else nothing.
    void moveBreak();

    void setIsDisableBit(int32_t bit, bool on);
    bool getIsDisableBit(int32_t bit) const { return (m_disableBits & bit) != 0; }
    int32_t getDisableBits() const { return m_disableBits; }
    void setDisableTime(float seconds) { m_disableTime = seconds; }
    float getDisableTime() const { return m_disableTime; }

    const engine::Vec2& getVelocity() const { return m_velocity; }
    bool isMoving() const { return m_moving != 0; }
    // The direction's place 0 to 3 in the priority list, -1 when it is not held.
    int32_t get_priority(int32_t direction) const;
    // The direction at a place of the priority list, -1 for an empty place.
    int32_t priorityAt(int32_t place) const;
    bool isPressed(int32_t direction) const;
    float heldTime(int32_t direction) const;

    void setInputMoveCtrlEventCallback(EventCallback callback) { m_callback = std::move(callback); }
    // Nothing to show: null.
    engine::Node* createDebugView(engine::Node* parent);
    void log_priority() const;

    // The direction of a key, -1 for keys that move nothing.
    static int32_t directionOfKey(engine::KeyCode key);

private:
    void push_priority(int32_t direction);
    void pop_priority(int32_t direction);
    void send(eEventType event);

    int32_t m_disableBits = 0;
    float m_disableTime = 0.f;
    int32_t m_moving = 0;
    engine::Vec2 m_velocity;
    std::array<int32_t, kDir_Count> m_priority{};
    std::array<int32_t, kDir_Count> m_scratch{};
    std::array<int32_t, kDir_Count> m_pressed{};
    std::array<float, kDir_Count> m_heldTime{};
    EventCallback m_callback;
};
