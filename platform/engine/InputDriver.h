#pragma once
// Plays the user's part: touches, gestures, keys and the mouse, in design points, delivered
// through an event dispatcher (the director's unless another one is given).
//
// Single events go out at once. Timed gestures are spread over frames: call beginFrame() once at
// the start of every frame (before the frame's new commands and before the director's frame);
// a gesture started in frame F does its first step at once and one more step in each following
// frame:
//   drag A B N    F: finger 0 down at A; F+1 .. F+N: moves along the line, reaching B at F+N,
//                 where the finger is lifted after the last move.
//   pinch C D1 D2 N   F: fingers 0 and 1 down at C -/+ (D1/2, 0) (one event with both);
//                 F+1 .. F+N: both move apart to D2; lifted together after the last move.
//   key K N       F: pressed; F+N: released.
//   tap P         down and up at P in the same frame (finger 0).
// Finger ids are what the script gives; a finger already down gets a cancel before a new down.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Ref.h"

namespace engine {

class EventDispatcher;
struct InputCommand;

class InputDriver {
public:
    explicit InputDriver(EventDispatcher* dispatcher = nullptr);
    ~InputDriver();
    InputDriver(const InputDriver&) = delete;
    InputDriver& operator=(const InputDriver&) = delete;

    void touchDown(int id, const Vec2& p);
    void touchMove(int id, const Vec2& p);
    void touchUp(int id, const Vec2& p);
    void touchCancel(int id, const Vec2& p);
    void tap(const Vec2& p, int id = 0);
    void drag(const Vec2& from, const Vec2& to, int frames, int id = 0);
    void pinch(const Vec2& center, float fromDistance, float toDistance, int frames);

    void keyDown(KeyCode code);
    void keyUp(KeyCode code);
    void keyHold(KeyCode code, int frames);

    void mouseDown(const Vec2& p, int button = 0);
    void mouseUp(const Vec2& p, int button = 0);
    void mouseMove(const Vec2& p);
    void mouseScroll(const Vec2& p, float dx, float dy);
    // The developer console's command: posts kGmCommandEvent (InputScript.h) with {code, value}.
    void console(int32_t code, int32_t value);

    // Applies one script command (background, foreground and quit are the host's, ignored here).
    void apply(const InputCommand& command);
    void beginFrame();
    bool busy() const { return !_gestures.empty(); }
    size_t fingersDown() const { return _touches.size(); }

private:
    struct Gesture {
        enum class Kind { Drag, Pinch, Key } kind = Kind::Drag;
        int step = 0, frames = 1, id = 0;
        Vec2 a, b;
        float d1 = 0.f, d2 = 0.f;
        KeyCode key = KeyCode::KEY_NONE;
    };
    void send(EventTouch::EventCode code, const std::vector<std::pair<int, Vec2>>& fingers);
    void sendMouse(EventMouse::MouseEventType t, const Vec2& p, int button, float sx = 0.f, float sy = 0.f);
    bool stepGesture(Gesture& g);  // false when done
    EventDispatcher* dispatcher() const;

    EventDispatcher* _dispatcher;
    std::map<int, Touch*> _touches;  // retained while down
    std::vector<Gesture> _gestures;
    Vec2 _mouse;
    int _mouseButton = -1;
};

}  // namespace engine
