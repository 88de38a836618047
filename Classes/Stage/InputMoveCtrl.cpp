/*
 * Turns key events into a velocity of -1, 0 or 1 per axis and into move events. Key handlers
 * record what is pressed and reorder the priority list; update then ages the held directions,
 * writes the velocity and calls the callback. Releasing a key zeroes its axis at once, and the
 * next active update restores it if the opposite direction is still held.
 */
#include "Stage/InputMoveCtrl.h"

#include <cstdio>

namespace {

// Per direction: the axis it sets (0 x, 1 y) and its sign.
struct DirAxis {
    int axis;
    float sign;
};
// Indexed by eDir, so the entries must stay in the order up, right, down, left.
constexpr std::array<DirAxis, InputMoveCtrl::kDir_Count> kAxes{{{1, 1.f}, {0, 1.f}, {1, -1.f}, {0, -1.f}}};

float& component(engine::Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

}  // namespace

// The array initialisers alone would leave zeros in the priority list, and 0 means up; reset()
// fills in -1 for empty places.
InputMoveCtrl::InputMoveCtrl() { reset(); }

int InputMoveCtrl::init() { return 1; }

// The installed callback survives a reset.
void InputMoveCtrl::reset() {
    m_disableBits = 0;
    m_disableTime = 0.f;
    m_moving = 0;
    m_velocity = engine::Vec2::ZERO;
    m_priority.fill(-1);
    m_scratch.fill(-1);
    m_pressed.fill(0);
    m_heldTime.fill(0.f);
}

int32_t InputMoveCtrl::directionOfKey(engine::KeyCode key) {
    using engine::KeyCode;
    switch (key) {
        case KeyCode::KEY_UP_ARROW:
        case KeyCode::KEY_W:
        case KeyCode::KEY_DPAD_UP: return kDir_Up;
        case KeyCode::KEY_RIGHT_ARROW:
        case KeyCode::KEY_D:
        case KeyCode::KEY_DPAD_RIGHT: return kDir_Right;
        case KeyCode::KEY_DOWN_ARROW:
        case KeyCode::KEY_S:
        case KeyCode::KEY_DPAD_DOWN: return kDir_Down;
        case KeyCode::KEY_LEFT_ARROW:
        case KeyCode::KEY_A:
        case KeyCode::KEY_DPAD_LEFT: return kDir_Left;
        default: return -1;
    }
}

void InputMoveCtrl::onKeyPressed(engine::KeyCode key, engine::Event*) {
    int32_t dir = directionOfKey(key);
    if (dir < 0) return;
    m_pressed[size_t(dir)] = 1;
    push_priority(dir);
}

void InputMoveCtrl::onKeyReleased(engine::KeyCode key, engine::Event*) {
    int32_t dir = directionOfKey(key);
    if (dir < 0) return;
    m_pressed[size_t(dir)] = 0;
    m_heldTime[size_t(dir)] = 0.f;
    pop_priority(dir);
    component(m_velocity, kAxes[size_t(dir)].axis) = 0.f;
}

// Moves the direction to the front and keeps the order of the rest: pushing 2 onto [0, 1, -1, -1]
// gives [2, 0, 1, -1]. No direction appears twice, so four places suffice.
void InputMoveCtrl::push_priority(int32_t direction) {
    if (m_priority[0] == direction) return;
    m_scratch.fill(-1);
    size_t n = 0;
    m_scratch[n++] = direction;
    for (int32_t d : m_priority)
        if (d != -1 && d != direction && n < m_scratch.size()) m_scratch[n++] = d;
    m_priority = m_scratch;
}

// Closes the gap, so empty places stay at the end: taking 0 out of [2, 0, 1, -1] gives [2, 1, -1,
// -1].
void InputMoveCtrl::pop_priority(int32_t direction) {
    m_scratch.fill(-1);
    size_t n = 0;
    for (int32_t d : m_priority)
        if (d != -1 && d != direction) m_scratch[n++] = d;
    m_priority = m_scratch;
}

int32_t InputMoveCtrl::get_priority(int32_t direction) const {
    for (size_t i = 0; i < m_priority.size(); ++i)
        if (m_priority[i] == direction) return int32_t(i);
    return -1;
}

int32_t InputMoveCtrl::priorityAt(int32_t place) const {
    return place >= 0 && place < kDir_Count ? m_priority[size_t(place)] : -1;
}

bool InputMoveCtrl::isPressed(int32_t direction) const {
    return direction >= 0 && direction < kDir_Count && m_pressed[size_t(direction)] != 0;
}

float InputMoveCtrl::heldTime(int32_t direction) const {
    return direction >= 0 && direction < kDir_Count ? m_heldTime[size_t(direction)] : 0.f;
}

void InputMoveCtrl::setIsDisableBit(int32_t bit, bool on) {
    if (on) m_disableBits |= bit;
    else m_disableBits &= ~bit;
}

void InputMoveCtrl::send(eEventType event) {
    if (m_callback) m_callback(this, event);
}

// While disabled, held times, velocity and the moving flag stay as they are and no event is sent.
// The update that uses up the disable time still returns early; processing resumes with the next
// one.
void InputMoveCtrl::update(float dt) {
    if (m_disableTime > 0.f) {
        m_disableTime -= dt;
        return;
    }
    if (m_disableBits != 0) return;
    bool held = false;
    for (size_t d = 0; d < m_pressed.size(); ++d) {
        if (m_pressed[d]) {
            m_heldTime[d] += dt;
            held = true;
        }
        if (m_heldTime[d] > kHeldCap) m_heldTime[d] = kHeldCap;
    }
    if (held) {
        // From the last place to the first: the latest pressed direction is applied last and wins.
        for (size_t i = m_priority.size(); i-- > 0;) {
            int32_t d = m_priority[i];
            if (d < 0 || m_heldTime[size_t(d)] <= 0.f) continue;
            // With right pressed after left, x is set to -1 and then to 1. The axes are
            // independent, so up and right together give (1, 1), not a unit vector.
            component(m_velocity, kAxes[size_t(d)].axis) = kAxes[size_t(d)].sign;
        }
        // m_moving still holds the previous update's state here, so the start is sent once,
        // followed by the first movement event in the same update.
        if (!m_moving) send(kEvent_MoveStart);
        send(kEvent_Moving);
    } else if (m_moving) {
        send(kEvent_MoveStop);
    }
    m_moving = held ? 1 : 0;
}

void InputMoveCtrl::moveBreak() {
    if (!m_moving) return;
    // Sent before reset(), so the callback can still read the velocity and the priorities.
    send(kEvent_MoveBreak);
    reset();
}

engine::Node* InputMoveCtrl::createDebugView(engine::Node*) { return nullptr; }

void InputMoveCtrl::log_priority() const {
    char text[255];
    size_t used = 0;
    text[0] = '\0';
    for (size_t i = 0; i < m_priority.size() && used < sizeof(text); ++i) {
        int n = std::snprintf(text + used, sizeof(text) - used, "[%d]%d ", int(i), int(m_priority[i]));
        if (n < 0) break;
        used += size_t(n);
    }
}
