/*
 * Registers listeners and delivers touch, key, mouse and custom events to them. The order is
 * negative fixed priorities, then scene-graph listeners from the front node to the back, then
 * positive priorities. A delivery walks a list built by ordered and checks each listener again
 * just before its call, so callbacks may add, remove or pause listeners. While _depth is above 0,
 * additions wait in _pending and removed listeners wait in _toRelease; purge settles both when the
 * outermost dispatch ends. The dispatcher holds one reference for each registration.
 */
#include "engine/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

// ---- listeners ----

EventListenerTouchOneByOne::EventListenerTouchOneByOne()
    : EventListener(Type::TOUCH_ONE_BY_ONE, "__touch_one_by_one") {}
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}
// Copies the callbacks and the swallow flag, but not the registration or the claimed touches, so
// the clone can be added on its own.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
    auto* l = create();
    l->onTouchBegan = onTouchBegan;
    l->onTouchMoved = onTouchMoved;
    l->onTouchEnded = onTouchEnded;
    l->onTouchCancelled = onTouchCancelled;
    l->_swallow = _swallow;
    return l;
}

EventListenerTouchAllAtOnce::EventListenerTouchAllAtOnce()
    : EventListener(Type::TOUCH_ALL_AT_ONCE, "__touch_all_at_once") {}
EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    auto* l = new EventListenerTouchAllAtOnce();
    l->autorelease();
    return l;
}
EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() {
    auto* l = create();
    l->onTouchesBegan = onTouchesBegan;
    l->onTouchesMoved = onTouchesMoved;
    l->onTouchesEnded = onTouchesEnded;
    l->onTouchesCancelled = onTouchesCancelled;
    return l;
}

EventListenerKeyboard::EventListenerKeyboard() : EventListener(Type::KEYBOARD, "__keyboard") {}
EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}
EventListenerKeyboard* EventListenerKeyboard::clone() {
    auto* l = create();
    l->onKeyPressed = onKeyPressed;
    l->onKeyReleased = onKeyReleased;
    return l;
}

EventListenerMouse::EventListenerMouse() : EventListener(Type::MOUSE, "__mouse") {}
EventListenerMouse* EventListenerMouse::create() {
    auto* l = new EventListenerMouse();
    l->autorelease();
    return l;
}
EventListenerMouse* EventListenerMouse::clone() {
    auto* l = create();
    l->onMouseDown = onMouseDown;
    l->onMouseUp = onMouseUp;
    l->onMouseMove = onMouseMove;
    l->onMouseScroll = onMouseScroll;
    return l;
}

EventListenerCustom::EventListenerCustom(const std::string& name, const std::function<void(EventCustom*)>& cb)
    : EventListener(Type::CUSTOM, name), _callback(cb) {}
EventListenerCustom* EventListenerCustom::create(const std::string& name, const std::function<void(EventCustom*)>& cb) {
    auto* l = new EventListenerCustom(name, cb);
    l->autorelease();
    return l;
}
EventListenerCustom* EventListenerCustom::clone() { return create(getListenerID(), _callback); }

// ---- dispatcher ----

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    // These were unregistered during a dispatch and their slots set to null, so the loop over
    // _listeners does not release them a second time.
    for (EventListener* l : _toRelease) l->release();
    for (EventListener* l : _listeners) {
        if (!l) continue;
        // Someone else may still hold the listener; with the flag cleared it can be registered
        // again elsewhere.
        l->_registered = false;
        l->release();
    }
    for (EventListener* l : _pending) {
        l->_registered = false;
        l->release();
    }
}

void EventDispatcher::addListener(EventListener* l) {
    l->retain();
    l->_registered = true;
    // The growing number settles ties between equal priorities or listeners of one node: the
    // earlier registration is called first.
    l->_order = ++_seq;
    // ordered reads only _listeners, so a listener added by a callback hears nothing until the
    // outermost dispatch ends. Otherwise one added in the one-by-one touch pass could already join
    // the all-at-once pass of the same event.
    if (_depth > 0) {
        _pending.push_back(l);
    } else {
        _listeners.push_back(l);
    }
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node) return;
    // A second registration would take another reference and another slot, while unregister gives
    // back only one.
    if (listener->_registered) {
        log("engine: an event listener can only be added once");
        return;
    }
    if (!listener->checkAvailable()) {
        log("engine: event listener without callbacks refused");
        return;
    }
    listener->_node = node;
    listener->_fixedPriority = 0;
    // A listener on a node that is not running starts paused and stays silent until
    // resumeEventListenersForTarget reaches it.
    listener->_paused = !node->isRunning();
    addListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    if (!listener) return;
    if (listener->_registered) {
        log("engine: an event listener can only be added once");
        return;
    }
    // Priority 0 is kept for scene-graph listeners, so it is refused here and in setPriority.
    if (fixedPriority == 0 || !listener->checkAvailable()) {
        log("engine: event listener refused (priority 0 or no callbacks)");
        return;
    }
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    listener->_paused = false;
    addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* l = EventListenerCustom::create(eventName, callback);
    // Priority 1 places custom listeners after the negative priorities and the scene-graph
    // listeners.
    addEventListenerWithFixedPriority(l, 1);
    // A refused listener is returned as null. A registered one is held by the dispatcher, so the
    // pointer stays valid after the autorelease pool is drained, until it is removed.
    return l->isRegistered() ? l : nullptr;
}

void EventDispatcher::unregister(EventListener* l) {
    if (!l->_registered) return;
    // Cleared first, because this flag is what makes a dispatch in progress skip the listener.
    l->_registered = false;
    auto p = std::find(_pending.begin(), _pending.end(), l);
    // This registration has not reached _listeners yet, so there is no slot to keep and its
    // reference can go at once, even during a dispatch.
    if (p != _pending.end()) {
        _pending.erase(p);
        l->release();
        return;
    }
    auto it = std::find(_listeners.begin(), _listeners.end(), l);
    if (it == _listeners.end()) return;
    if (_depth > 0) {
        *it = nullptr;  // the slot is dropped and the listener released after the dispatch
        // The lists being walked hold plain pointers and callable still reads them, so the object
        // must outlive the dispatch, also when its own callback removes it.
        _toRelease.push_back(l);
        _dirty = true;
        return;
    }
    _listeners.erase(it);
    l->release();
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (listener) unregister(listener);
}

namespace {
// Collects the matches into a separate list, so that callers can unregister them without
// disturbing the vectors being searched. Only the first list can hold null slots.
template <class Pred>
std::vector<EventListener*> select(const std::vector<EventListener*>& a, const std::vector<EventListener*>& b, Pred p) {
    std::vector<EventListener*> out;
    for (EventListener* l : a)
        if (l && l->isRegistered() && p(l)) out.push_back(l);
    for (EventListener* l : b)
        if (l->isRegistered() && p(l)) out.push_back(l);
    return out;
}

// Climbs the parents from n; a node counts as being under itself.
bool isUnder(const Node* n, const Node* root) {
    for (; n; n = n->getParent())
        if (n == root) return true;
    return false;
}
}  // namespace

void EventDispatcher::removeEventListenersForType(EventListener::Type type) {
    for (EventListener* l : select(_listeners, _pending, [type](EventListener* x) { return x->getType() == type; }))
        unregister(l);
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    for (EventListener* l : select(_listeners, _pending, [&](EventListener* x) {
             // Listeners with a fixed priority have no node, so the calls by target leave them
             // alone.
             return x->_node && (x->_node == target || (recursive && isUnder(x->_node, target)));
         }))
        unregister(l);
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    for (EventListener* l : select(_listeners, _pending, [&](EventListener* x) {
             return x->getType() == EventListener::Type::CUSTOM && x->getListenerID() == eventName;
         }))
        unregister(l);
}

void EventDispatcher::removeAllEventListeners() {
    for (EventListener* l : select(_listeners, _pending, [](EventListener*) { return true; })) unregister(l);
}

// Works during a dispatch too: a listener paused by an earlier callback is skipped when its turn
// comes.
void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    for (EventListener* l : select(_listeners, _pending, [&](EventListener* x) {
             return x->_node && (x->_node == target || (recursive && isUnder(x->_node, target)));
         }))
        l->_paused = true;
}

// Pausing is a flag and not a count, so one resume undoes any number of pauses.
void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    for (EventListener* l : select(_listeners, _pending, [&](EventListener* x) {
             return x->_node && (x->_node == target || (recursive && isUnder(x->_node, target)));
         }))
        l->_paused = false;
}

void EventDispatcher::setPriority(EventListener* listener, int fixedPriority) {
    // Scene-graph listeners are ordered by how their nodes are drawn, so a priority set on them is
    // ignored. A dispatch in progress keeps the order it started with.
    if (!listener || !listener->_registered || listener->_node || fixedPriority == 0) return;
    listener->_fixedPriority = fixedPriority;
}

bool EventDispatcher::hasEventListener(const std::string& id) const {
    for (EventListener* l : _listeners)
        if (l && l->isRegistered() && l->getListenerID() == id) return true;
    for (EventListener* l : _pending)
        if (l->isRegistered() && l->getListenerID() == id) return true;
    return false;
}

size_t EventDispatcher::listenerCount() const {
    size_t n = 0;
    // Adds 1 for a live slot and 0 for a null one. Unregistering erases from _pending at once, so
    // the total is right in the middle of a dispatch too.
    for (EventListener* l : _listeners) n += l && l->isRegistered();
    return n + _pending.size();
}

// Asked again before a call, not just when the list is built, since an earlier callback may have
// changed any of the three flags.
bool EventDispatcher::callable(EventListener* l) const { return l->_registered && l->_enabled && !l->_paused; }

// Builds the call order for the listeners that match. Fixed priorities -5, 3 and 1 with one
// scene-graph listener come out as -5, the scene-graph one, 1, 3. Paused and disabled listeners
// stay in the list and are filtered at the call.
std::vector<EventListener*> EventDispatcher::ordered(const std::function<bool(EventListener*)>& match) const {
    std::vector<EventListener*> neg, graph, pos;
    bool anyGraph = false;
    for (EventListener* l : _listeners) {
        if (!l || !l->_registered || !match(l)) continue;
        if (l->_node) {
            graph.push_back(l);
            anyGraph = true;
        } else if (l->_fixedPriority < 0) {
            neg.push_back(l);
        } else {
            pos.push_back(l);
        }
    }
    auto byFixed = [](EventListener* a, EventListener* b) {
        return a->_fixedPriority != b->_fixedPriority ? a->_fixedPriority < b->_fixedPriority : a->_order < b->_order;
    };
    std::sort(neg.begin(), neg.end(), byFixed);
    std::sort(pos.begin(), pos.end(), byFixed);
    std::vector<EventListener*> out = neg;
    // The walk visits the whole running scene, so it is done only when a scene-graph listener
    // matched.
    if (anyGraph) {
        // Draw order of the running scene: a node's children below z 0, the node, then the rest.
        std::unordered_map<const Node*, long> drawIndex;
        long next = 0;
        std::function<void(const Node*)> walk = [&](const Node* n) {
            const auto& kids = n->getChildren();
            size_t i = 0;
            // Relies on the children being sorted by z order, as it stops at the first one not
            // below 0. A node with childless children at z -1, 0 and 2 gives them the numbers 0, 2
            // and 3 and takes 1 itself.
            for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) walk(kids[i]);
            drawIndex[n] = next++;
            for (; i < kids.size(); ++i) walk(kids[i]);
        };
        if (Scene* s = Director::getInstance()->getRunningScene()) walk(s);
        std::vector<std::pair<long, EventListener*>> g;
        for (EventListener* l : graph) {
            auto it = drawIndex.find(l->_node);
            // Listeners whose node is not in the running scene are left out; with no running scene
            // that is all of them.
            if (it != drawIndex.end()) g.emplace_back(it->second, l);
        }
        std::stable_sort(g.begin(), g.end(), [](const auto& a, const auto& b) {
            // The highest draw number comes first, so the node drawn on top gets the event before
            // those beneath it.
            return a.first != b.first ? a.first > b.first : a.second->_order < b.second->_order;
        });
        for (auto& p : g) out.push_back(p.second);
    }
    out.insert(out.end(), pos.begin(), pos.end());
    return out;
}

// Runs only when no dispatch is in progress, since it closes the gaps in _listeners and may
// destroy listeners.
void EventDispatcher::purge() {
    if (_dirty) {
        _dirty = false;
        _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), nullptr), _listeners.end());
        // The list is moved out and the flag cleared before anything is released, as destroying a
        // listener can run code that comes back to this dispatcher.
        auto gone = std::move(_toRelease);
        _toRelease.clear();
        for (EventListener* l : gone) l->release();
    }
    if (!_pending.empty()) {
        // Appending is enough, because ordered sorts by priority and registration number and not
        // by position.
        _listeners.insert(_listeners.end(), _pending.begin(), _pending.end());
        _pending.clear();
    }
}

// Delivers in two passes. One-by-one listeners see each touch separately and may claim it when it
// begins; all-at-once listeners then get the touches left over in a single call.
void EventDispatcher::dispatchTouch(EventTouch* event) {
    using Code = EventTouch::EventCode;
    Code code = event->getEventCode();
    // A copy, from which swallowed touches are removed; the event's own list stays complete for
    // the loop below.
    std::vector<Touch*> rest = event->getTouches();
    auto one = ordered([](EventListener* l) { return l->getType() == EventListener::Type::TOUCH_ONE_BY_ONE; });
    if (!one.empty()) {
        for (Touch* t : event->getTouches()) {
            bool swallowed = false;
            for (EventListener* base : one) {
                auto* l = static_cast<EventListenerTouchOneByOne*>(base);
                bool claimed = false;
                if (code == Code::BEGAN) {
                    if (!callable(l)) continue;
                    event->setCurrentTarget(l->_node);
                    // Returning true claims the touch, and its later moves and its end go only to
                    // the listeners that claimed it.
                    if (l->onTouchBegan && l->onTouchBegan(t, event)) {
                        claimed = true;
                        // The callback may have removed its own listener, which must not be left
                        // with a claim that no later event would clear.
                        if (l->_registered && !l->_claimed.contains(t)) l->_claimed.pushBack(t);
                    }
                } else if (l->_claimed.contains(t)) {
                    claimed = true;
                    // A claimed touch ends even for a listener paused since; moves need it callable.
                    bool ending = code == Code::ENDED || code == Code::CANCELLED;
                    if (ending) {
                        // The claim may hold the last reference, so the touch is kept until the
                        // callback has run. The claim is dropped even if the listener is disabled
                        // and gets no callback.
                        t->retain();
                        l->_claimed.eraseObject(t);
                    }
                    if (l->_registered && l->_enabled && (ending || !l->_paused)) {
                        event->setCurrentTarget(l->_node);
                        if (code == Code::MOVED && l->onTouchMoved) l->onTouchMoved(t, event);
                        if (code == Code::ENDED && l->onTouchEnded) l->onTouchEnded(t, event);
                        if (code == Code::CANCELLED && l->onTouchCancelled) l->onTouchCancelled(t, event);
                    }
                    if (ending) t->release();
                }
                // Stopping ends the whole event: the remaining touches and the all-at-once pass
                // are not delivered.
                if (event->isStopped()) return;
                // claimed is also true for the moves and the end of an earlier claim, so a
                // swallowed touch stays hidden from the listeners behind for all its events. If
                // touch A of A and B is swallowed, the second pass gets only B.
                if (claimed && l->_swallow) {
                    swallowed = true;
                    break;
                }
            }
            if (swallowed) rest.erase(std::remove(rest.begin(), rest.end(), t), rest.end());
        }
    }
    if (rest.empty()) return;
    // Built after the first pass, so scene changes and removals made by its callbacks already
    // count.
    auto all = ordered([](EventListener* l) { return l->getType() == EventListener::Type::TOUCH_ALL_AT_ONCE; });
    for (EventListener* base : all) {
        auto* l = static_cast<EventListenerTouchAllAtOnce*>(base);
        if (!callable(l)) continue;
        event->setCurrentTarget(l->_node);
        switch (code) {
            case Code::BEGAN:
                if (l->onTouchesBegan) l->onTouchesBegan(rest, event);
                break;
            case Code::MOVED:
                if (l->onTouchesMoved) l->onTouchesMoved(rest, event);
                break;
            case Code::ENDED:
                if (l->onTouchesEnded) l->onTouchesEnded(rest, event);
                break;
            case Code::CANCELLED:
                if (l->onTouchesCancelled) l->onTouchesCancelled(rest, event);
                break;
        }
        if (event->isStopped()) return;
    }
}

void EventDispatcher::dispatchEvent(Event* event) {
    // Events sent while the dispatcher is disabled are dropped, not queued.
    if (!event || !_enabled) return;
    // A callback may release the last outside reference to this dispatcher, and _depth and purge
    // are still needed after the loop.
    RefPtr<EventDispatcher> keep(this);
    // Callbacks may dispatch again, taking the depth to 2 and back to 1; only the return to 0 may
    // run purge.
    ++_depth;
    switch (event->getType()) {
        case Event::Type::TOUCH: dispatchTouch(static_cast<EventTouch*>(event)); break;
        case Event::Type::KEYBOARD: {
            auto* e = static_cast<EventKeyboard*>(event);
            // The list from ordered is a temporary that the range loop keeps alive to its end,
            // unaffected by what the callbacks register or remove.
            for (EventListener* base :
                 ordered([](EventListener* l) { return l->getType() == EventListener::Type::KEYBOARD; })) {
                auto* l = static_cast<EventListenerKeyboard*>(base);
                if (!callable(l)) continue;
                event->setCurrentTarget(l->getSceneGraphPriority());
                if (e->isPressed() && l->onKeyPressed) l->onKeyPressed(e->getKeyCode(), event);
                if (!e->isPressed() && l->onKeyReleased) l->onKeyReleased(e->getKeyCode(), event);
                if (event->isStopped()) break;
            }
            break;
        }
        case Event::Type::MOUSE: {
            auto* e = static_cast<EventMouse*>(event);
            using M = EventMouse::MouseEventType;
            for (EventListener* base :
                 ordered([](EventListener* l) { return l->getType() == EventListener::Type::MOUSE; })) {
                auto* l = static_cast<EventListenerMouse*>(base);
                if (!callable(l)) continue;
                event->setCurrentTarget(l->getSceneGraphPriority());
                switch (e->getMouseEventType()) {
                    case M::MOUSE_DOWN:
                        if (l->onMouseDown) l->onMouseDown(e);
                        break;
                    case M::MOUSE_UP:
                        if (l->onMouseUp) l->onMouseUp(e);
                        break;
                    case M::MOUSE_MOVE:
                        if (l->onMouseMove) l->onMouseMove(e);
                        break;
                    case M::MOUSE_SCROLL:
                        if (l->onMouseScroll) l->onMouseScroll(e);
                        break;
                    default: break;
                }
                // Checked outside the inner switch, where a break would leave only the switch and
                // not the loop.
                if (event->isStopped()) break;
            }
            break;
        }
        case Event::Type::CUSTOM: {
            auto* e = static_cast<EventCustom*>(event);
            const std::string& name = e->getEventName();
            for (EventListener* base : ordered([&](EventListener* l) {
                     // Both type and name must match, so a custom event named like a built-in
                     // listener ID does not reach the built-in listeners.
                     return l->getType() == EventListener::Type::CUSTOM && l->getListenerID() == name;
                 })) {
                auto* l = static_cast<EventListenerCustom*>(base);
                if (!callable(l)) continue;
                event->setCurrentTarget(l->getSceneGraphPriority());
                if (l->_callback) {
                    auto cb = l->_callback;  // the listener may be removed inside
                    cb(e);
                }
                if (event->isStopped()) break;
            }
            break;
        }
    }
    if (--_depth == 0) purge();
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData) {
    // The event lives on this stack frame and delivery is finished on return, so listeners must
    // not keep the event.
    EventCustom e(eventName);
    e.setUserData(optionalUserData);
    dispatchEvent(&e);
}

}  // namespace engine
