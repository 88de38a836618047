#pragma once
// Events the dispatcher delivers: touches, keys, mouse and custom events by name. Events live on
// the stack of whoever dispatches them; listeners must not keep them.
//
// Coordinates are design points with y going up (the director's visible area), except where the
// mouse event says otherwise.
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Node;

class Event {
public:
    enum class Type { TOUCH, KEYBOARD, MOUSE, CUSTOM };
    explicit Event(Type t) : _type(t) {}
    virtual ~Event() = default;
    Type getType() const { return _type; }
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }
    // The node of the scene-graph listener being called, else null.
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* n) { _currentTarget = n; }

private:
    Type _type;
    bool _stopped = false;
    Node* _currentTarget = nullptr;
};

// One finger. Kept by the input driver from its down to its up; listeners may retain it.
class Touch : public Ref {
public:
    static Touch* create(int id, const Vec2& location);
    int getId() const { return _id; }
    Vec2 getLocation() const { return _point; }
    Vec2 getPreviousLocation() const { return _prevPoint; }
    Vec2 getStartLocation() const { return _startPoint; }
    Vec2 getDelta() const { return _point - _prevPoint; }
    // In frame pixels, y going down (as the screen reports it).
    Vec2 getLocationInView() const;
    Vec2 getPreviousLocationInView() const;
    Vec2 getStartLocationInView() const;
    void setTouchInfo(int id, const Vec2& location);  // moves the finger (keeps the start)

private:
    Touch() = default;
    int _id = 0;
    Vec2 _point, _prevPoint, _startPoint;
};

class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };
    static constexpr int MAX_TOUCHES = 15;
    EventTouch() : Event(Type::TOUCH) {}
    EventCode getEventCode() const { return _code; }
    void setEventCode(EventCode c) { _code = c; }
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& t) { _touches = t; }

private:
    EventCode _code = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

// Key codes of the keyboard events. The numbers are fixed: game code and data name keys by them.
enum class KeyCode : int {
    KEY_NONE = 0,
    KEY_PAUSE,
    KEY_SCROLL_LOCK,
    KEY_PRINT,
    KEY_SYSREQ,
    KEY_BREAK,
    KEY_ESCAPE = 6,
    KEY_BACK = 6,  // the phone's back key shares Escape's code
    KEY_BACKSPACE = 7,
    KEY_TAB,
    KEY_BACK_TAB,
    KEY_RETURN,
    KEY_CAPS_LOCK,
    KEY_SHIFT = 12,
    KEY_CTRL = 13,
    KEY_ALT = 14,
    KEY_MENU = 15,
    KEY_HYPER = 16,
    KEY_INSERT = 17,
    KEY_HOME = 18,
    KEY_PG_UP = 19,
    KEY_DELETE = 20,
    KEY_END = 21,
    KEY_PG_DOWN = 22,
    KEY_LEFT_ARROW = 23,
    KEY_RIGHT_ARROW = 24,
    KEY_UP_ARROW = 25,
    KEY_DOWN_ARROW = 26,
    KEY_NUM_LOCK = 27,
    KEY_KP_PLUS = 28,
    KEY_KP_MINUS = 29,
    KEY_KP_MULTIPLY = 30,
    KEY_KP_DIVIDE = 31,
    KEY_KP_ENTER = 32,
    KEY_KP_HOME = 33,
    KEY_KP_UP = 34,
    KEY_KP_PG_UP = 35,
    KEY_KP_LEFT = 36,
    KEY_KP_FIVE = 37,
    KEY_KP_RIGHT = 38,
    KEY_KP_END = 39,
    KEY_KP_DOWN = 40,
    KEY_KP_PG_DOWN = 41,
    KEY_KP_INSERT = 42,
    KEY_KP_DELETE = 43,
    KEY_F1 = 44,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_F11,
    KEY_F12,
    KEY_SPACE = 56,
    KEY_EXCLAM,
    KEY_QUOTE,
    KEY_NUMBER,
    KEY_DOLLAR,
    KEY_PERCENT,
    KEY_CIRCUMFLEX,
    KEY_AMPERSAND,
    KEY_APOSTROPHE,
    KEY_LEFT_PARENTHESIS,
    KEY_RIGHT_PARENTHESIS,
    KEY_ASTERISK,
    KEY_PLUS,
    KEY_COMMA = 69,
    KEY_MINUS = 70,
    KEY_PERIOD = 71,
    KEY_SLASH = 72,
    KEY_0 = 73,
    KEY_1,
    KEY_2,
    KEY_3,
    KEY_4,
    KEY_5,
    KEY_6,
    KEY_7,
    KEY_8,
    KEY_9,
    KEY_COLON = 83,
    KEY_SEMICOLON,
    KEY_LESS_THAN,
    KEY_EQUAL,
    KEY_GREATER_THAN,
    KEY_QUESTION,
    KEY_AT,
    KEY_CAPITAL_A = 90,
    KEY_CAPITAL_B,
    KEY_CAPITAL_C,
    KEY_CAPITAL_D,
    KEY_CAPITAL_E,
    KEY_CAPITAL_F,
    KEY_CAPITAL_G,
    KEY_CAPITAL_H,
    KEY_CAPITAL_I,
    KEY_CAPITAL_J,
    KEY_CAPITAL_K,
    KEY_CAPITAL_L,
    KEY_CAPITAL_M,
    KEY_CAPITAL_N,
    KEY_CAPITAL_O,
    KEY_CAPITAL_P,
    KEY_CAPITAL_Q,
    KEY_CAPITAL_R,
    KEY_CAPITAL_S,
    KEY_CAPITAL_T,
    KEY_CAPITAL_U,
    KEY_CAPITAL_V,
    KEY_CAPITAL_W,
    KEY_CAPITAL_X,
    KEY_CAPITAL_Y,
    KEY_CAPITAL_Z,
    KEY_LEFT_BRACKET = 116,
    KEY_BACK_SLASH,
    KEY_RIGHT_BRACKET,
    KEY_UNDERSCORE,
    KEY_GRAVE,
    KEY_A = 121,
    KEY_B,
    KEY_C,
    KEY_D,
    KEY_E,
    KEY_F,
    KEY_G,
    KEY_H,
    KEY_I,
    KEY_J,
    KEY_K,
    KEY_L,
    KEY_M,
    KEY_N,
    KEY_O,
    KEY_P,
    KEY_Q,
    KEY_R,
    KEY_S,
    KEY_T,
    KEY_U,
    KEY_V,
    KEY_W,
    KEY_X,
    KEY_Y,
    KEY_Z,
    KEY_LEFT_BRACE = 147,
    KEY_BAR,
    KEY_RIGHT_BRACE,
    KEY_TILDE,
    KEY_EURO,
    KEY_POUND,
    KEY_YEN,
    KEY_MIDDLE_DOT,
    KEY_SEARCH = 155,
    KEY_DPAD_LEFT = 156,
    KEY_DPAD_RIGHT = 157,
    KEY_DPAD_UP = 158,
    KEY_DPAD_DOWN = 159,
    KEY_DPAD_CENTER = 160,
    KEY_ENTER = 161,
    KEY_PLAY = 162,
};

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode code, bool pressed) : Event(Type::KEYBOARD), _code(code), _pressed(pressed) {}
    KeyCode getKeyCode() const { return _code; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _code;
    bool _pressed;
};

// Mouse kinds and buttons keep their numbers: 1 down, 2 up, 3 move, 4 scroll; buttons 0 left,
// 1 right, 2 middle, -1 none. The cursor of down, up and move events is in design points; the
// cursor of a scroll event is in frame pixels (x and y times the view's scale), as the phone's
// engine reports it, so callers divide it by the view's scale.
class EventMouse : public Event {
public:
    enum class MouseEventType { MOUSE_NONE = 0, MOUSE_DOWN = 1, MOUSE_UP = 2, MOUSE_MOVE = 3, MOUSE_SCROLL = 4 };
    enum class MouseButton { BUTTON_UNSET = -1, BUTTON_LEFT = 0, BUTTON_RIGHT = 1, BUTTON_MIDDLE = 2 };
    explicit EventMouse(MouseEventType t) : Event(Type::MOUSE), _mouseType(t) {}
    MouseEventType getMouseEventType() const { return _mouseType; }
    void setCursorPosition(float x, float y) {
        _prev = _cursor;
        _cursor = Vec2(x, y);
    }
    float getCursorX() const { return _cursor.x; }
    float getCursorY() const { return _cursor.y; }
    Vec2 getLocation() const { return _cursor; }
    Vec2 getPreviousLocation() const { return _prev; }
    Vec2 getDelta() const { return _cursor - _prev; }
    void setPreviousLocation(const Vec2& p) { _prev = p; }
    void setMouseButton(MouseButton b) { _button = b; }
    MouseButton getMouseButton() const { return _button; }
    void setScrollData(float x, float y) {
        _scrollX = x;
        _scrollY = y;
    }
    float getScrollX() const { return _scrollX; }
    float getScrollY() const { return _scrollY; }

private:
    MouseEventType _mouseType;
    MouseButton _button = MouseButton::BUTTON_UNSET;
    Vec2 _cursor, _prev;
    float _scrollX = 0.f, _scrollY = 0.f;
};

// A custom event by name. Its user data belongs to the sender and is valid during the dispatch only.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& name) : Event(Type::CUSTOM), _name(name) {}
    const std::string& getEventName() const { return _name; }
    void setUserData(void* d) { _userData = d; }
    void* getUserData() const { return _userData; }

private:
    std::string _name;
    void* _userData = nullptr;
};

}  // namespace engine
