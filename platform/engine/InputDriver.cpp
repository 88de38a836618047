/*
 * Turns direct calls and parsed script commands into touch, key, mouse and custom events for an
 * event dispatcher. Touches pass through send, which keeps one Touch per finger in _touches from
 * its down to its up or cancel. Drags, pinches and key holds run step 0 when started and then wait
 * in _gestures; beginFrame moves each waiting one on by a step through stepGesture and drops those
 * that finish. Listeners run inside these calls and may call back into the driver.
 */
#include "engine/InputDriver.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/GLView.h"
#include "engine/InputScript.h"

namespace engine {

// A given dispatcher is retained for the driver's lifetime. With null, dispatcher() asks the
// director at each use, so nothing is looked up here.
InputDriver::InputDriver(EventDispatcher* dispatcher) : _dispatcher(dispatcher) {
    if (_dispatcher) _dispatcher->retain();
}

// Fingers still down are released without an ended or cancelled event.
InputDriver::~InputDriver() {
    for (auto& [id, t] : _touches) t->release();
    if (_dispatcher) _dispatcher->release();
}

EventDispatcher* InputDriver::dispatcher() const {
    return _dispatcher ? _dispatcher : Director::getInstance()->getEventDispatcher();
}

void InputDriver::send(EventTouch::EventCode code, const std::vector<std::pair<int, Vec2>>& fingers) {
    using Code = EventTouch::EventCode;
    std::vector<Touch*> touches;
    std::vector<Touch*> held;  // kept alive through the dispatch
    for (auto& [id, p] : fingers) {
        auto it = _touches.find(id);
        if (code == Code::BEGAN) {
            if (it != _touches.end()) {
                Touch* old = it->second;
                // Erased before the cancel goes out, so a listener that calls back finds this
                // finger up. The map's reference is dropped after the dispatch, which keeps the
                // Touch alive for listeners.
                _touches.erase(it);
                EventTouch cancel;
                cancel.setEventCode(Code::CANCELLED);
                cancel.setTouches({old});
                dispatcher()->dispatchEvent(&cancel);
                old->release();
            }
            Touch* t = Touch::create(id, p);
            t->retain();
            _touches[id] = t;
            touches.push_back(t);
        } else {
            if (it == _touches.end()) continue;  // a finger that is not down
            Touch* t = it->second;
            t->setTouchInfo(id, p);
            touches.push_back(t);
            if (code == Code::ENDED || code == Code::CANCELLED) {
                held.push_back(t);
                _touches.erase(it);
            }
        }
    }
    // Empty when none of the given fingers was down; then no event goes out.
    if (!touches.empty()) {
        EventTouch e;
        e.setEventCode(code);
        e.setTouches(touches);
        dispatcher()->dispatchEvent(&e);
    }
    for (Touch* t : held) t->release();
}

void InputDriver::touchDown(int id, const Vec2& p) { send(EventTouch::EventCode::BEGAN, {{id, p}}); }
void InputDriver::touchMove(int id, const Vec2& p) { send(EventTouch::EventCode::MOVED, {{id, p}}); }
void InputDriver::touchUp(int id, const Vec2& p) { send(EventTouch::EventCode::ENDED, {{id, p}}); }
void InputDriver::touchCancel(int id, const Vec2& p) { send(EventTouch::EventCode::CANCELLED, {{id, p}}); }

void InputDriver::tap(const Vec2& p, int id) {
    touchDown(id, p);
    touchUp(id, p);
}

void InputDriver::drag(const Vec2& from, const Vec2& to, int frames, int id) {
    Gesture g;
    g.kind = Gesture::Kind::Drag;
    // Kept at 1 or more because stepGesture divides by it; 0 frames therefore act as 1.
    g.frames = frames < 1 ? 1 : frames;
    g.id = id;
    g.a = from;
    g.b = to;
    if (stepGesture(g)) _gestures.push_back(g);
}

void InputDriver::pinch(const Vec2& center, float fromDistance, float toDistance, int frames) {
    Gesture g;
    g.kind = Gesture::Kind::Pinch;
    g.frames = frames < 1 ? 1 : frames;
    g.a = center;
    g.d1 = fromDistance;
    g.d2 = toDistance;
    if (stepGesture(g)) _gestures.push_back(g);
}

void InputDriver::keyDown(KeyCode code) {
    EventKeyboard e(code, true);
    dispatcher()->dispatchEvent(&e);
}

void InputDriver::keyUp(KeyCode code) {
    EventKeyboard e(code, false);
    dispatcher()->dispatchEvent(&e);
}

void InputDriver::keyHold(KeyCode code, int frames) {
    Gesture g;
    g.kind = Gesture::Kind::Key;
    g.frames = frames < 1 ? 1 : frames;
    g.key = code;
    if (stepGesture(g)) _gestures.push_back(g);
}

// Runs one step and counts it; a gesture takes frames + 1 calls, from step 0 to step frames. A
// drag from x 0 to 100 over 4 frames goes down at 0, moves to 25, 50, 75 and 100, and lifts in the
// same call as the last move.
bool InputDriver::stepGesture(Gesture& g) {
    int s = g.step++;
    float t = static_cast<float>(s) / static_cast<float>(g.frames);
    switch (g.kind) {
        case Gesture::Kind::Drag:
            if (s == 0) {
                touchDown(g.id, g.a);
                return true;
            }
            touchMove(g.id, g.a.lerp(g.b, t));
            if (s < g.frames) return true;
            touchUp(g.id, g.b);
            return false;
        case Gesture::Kind::Pinch: {
            // Half the distance between the fingers. From 100 to 200 over 4 frames, step 1 has t =
            // 0.25, so they are 125 apart and each sits 62.5 from the centre.
            float half = (g.d1 + (g.d2 - g.d1) * t) / 2.f;
            std::vector<std::pair<int, Vec2>> f = {{0, g.a - Vec2(half, 0.f)}, {1, g.a + Vec2(half, 0.f)}};
            if (s == 0) {
                send(EventTouch::EventCode::BEGAN, f);
                return true;
            }
            send(EventTouch::EventCode::MOVED, f);
            if (s < g.frames) return true;
            send(EventTouch::EventCode::ENDED, f);
            return false;
        }
        case Gesture::Kind::Key:
            if (s == 0) {
                keyDown(g.key);
                return true;
            }
            if (s < g.frames) return true;
            keyUp(g.key);
            return false;
    }
    return false;
}

// The queue is swapped out first, because a listener that starts a gesture appends to _gestures,
// which would invalidate a loop over it. Such a gesture has already done step 0 and is not stepped
// again in this frame.
void InputDriver::beginFrame() {
    std::vector<Gesture> running;
    running.swap(_gestures);
    std::vector<Gesture> keep;
    for (Gesture& g : running)
        if (stepGesture(g)) keep.push_back(g);
    // Gestures that listeners started during these steps were queued meanwhile; they follow.
    keep.insert(keep.end(), _gestures.begin(), _gestures.end());
    _gestures.swap(keep);
}

void InputDriver::sendMouse(EventMouse::MouseEventType type, const Vec2& p, int button, float sx, float sy) {
    EventMouse e(type);
    e.setPreviousLocation(_mouse);
    Vec2 at = p;
    // Scroll events carry frame pixels: at scale 2, design point (100, 50) becomes (200, 100).
    // _mouse stays in design points.
    if (type == EventMouse::MouseEventType::MOUSE_SCROLL) {
        if (GLView* v = Director::getInstance()->getOpenGLView()) at = Vec2(p.x * v->getScaleX(), p.y * v->getScaleY());
    }
    e.setCursorPosition(at.x, at.y);
    e.setPreviousLocation(_mouse);  // setCursorPosition moved the old cursor there; keep ours
    e.setMouseButton(static_cast<EventMouse::MouseButton>(button));
    e.setScrollData(sx, sy);
    _mouse = p;
    dispatcher()->dispatchEvent(&e);
}

void InputDriver::mouseDown(const Vec2& p, int button) {
    // Remembered so that moves and scrolls carry the held button until mouseUp resets it to -1.
    _mouseButton = button;
    sendMouse(EventMouse::MouseEventType::MOUSE_DOWN, p, button);
}

void InputDriver::mouseUp(const Vec2& p, int button) {
    _mouseButton = -1;
    sendMouse(EventMouse::MouseEventType::MOUSE_UP, p, button);
}

void InputDriver::mouseMove(const Vec2& p) { sendMouse(EventMouse::MouseEventType::MOUSE_MOVE, p, _mouseButton); }

void InputDriver::mouseScroll(const Vec2& p, float dx, float dy) {
    sendMouse(EventMouse::MouseEventType::MOUSE_SCROLL, p, _mouseButton, dx, dy);
}

void InputDriver::console(int32_t code, int32_t value) {
    // The array lives on this stack frame, so listeners must copy the values they want to keep.
    int32_t args[2] = {code, value};
    if (EventDispatcher* d = dispatcher()) d->dispatchCustomEvent(kGmCommandEvent, args);
}

// The slots of v depend on the kind: v[2] and v[3] are a drag's end point, a pinch's start and end
// distances, or a scroll's two deltas.
void InputDriver::apply(const InputCommand& c) {
    using K = InputCommand::Kind;
    Vec2 p(c.v[0], c.v[1]);
    switch (c.kind) {
        case K::Tap: tap(p); break;
        case K::Down: touchDown(c.id, Vec2(c.v[0], c.v[1])); break;
        case K::Move: touchMove(c.id, Vec2(c.v[0], c.v[1])); break;
        case K::Up: touchUp(c.id, Vec2(c.v[0], c.v[1])); break;
        case K::Cancel: touchCancel(c.id, Vec2(c.v[0], c.v[1])); break;
        case K::Drag: drag(p, Vec2(c.v[2], c.v[3]), c.count); break;
        case K::Pinch: pinch(p, c.v[2], c.v[3], c.count); break;
        case K::Key: keyHold(static_cast<KeyCode>(c.id), c.count); break;
        case K::KeyDown: keyDown(static_cast<KeyCode>(c.id)); break;
        case K::KeyUp: keyUp(static_cast<KeyCode>(c.id)); break;
        case K::MouseDown: mouseDown(p, c.id); break;
        case K::MouseUp: mouseUp(p, c.id); break;
        case K::MouseMove: mouseMove(p); break;
        case K::Scroll: mouseScroll(p, c.v[2], c.v[3]); break;
        case K::Gm: console(c.gm[0], c.gm[1]); break;
        default: break;
    }
}

}  // namespace engine
