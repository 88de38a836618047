/*
 * Carries what one subscription to events needs: the callbacks its owner fills in and the
 * bookkeeping the dispatcher keeps about it. An owner gets an object from a subclass's static
 * create, since the subclass constructors are private, sets its function objects and hands it to
 * the dispatcher. The base class holds type, id, priority and state flags, which the dispatcher
 * reaches directly as a friend. checkAvailable tells whether the callbacks that matter for a kind
 * are set.
 */
#pragma once
// Listeners of the event dispatcher. Each kind holds plain function objects the owner sets.
#include <functional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Ref.h"

namespace engine {

class Node;

class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, TOUCH_ALL_AT_ONCE, KEYBOARD, MOUSE, CUSTOM };
    Type getType() const { return _type; }
    // The custom event name for custom listeners, else a fixed id per kind.
    const std::string& getListenerID() const { return _id; }
    // Independent of the paused flag: enabling a listener leaves _paused as it is, and that flag
    // has no public setter.
    void setEnabled(bool e) { _enabled = e; }
    bool isEnabled() const { return _enabled; }
    bool isPaused() const { return _paused; }
    bool isRegistered() const { return _registered; }
    Node* getSceneGraphPriority() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }
    virtual bool checkAvailable() const { return true; }
    virtual EventListener* clone() = 0;

protected:
    EventListener(Type t, const std::string& id) : _type(t), _id(id) {}

private:
    // Priority, node, pause and registration have no public setters, so changes to them go through
    // the dispatcher.
    friend class EventDispatcher;
    Type _type;
    std::string _id;
    bool _enabled = true;
    bool _paused = false;
    bool _registered = false;
    Node* _node = nullptr;  // not retained: the node removes its listeners when it goes
    int _fixedPriority = 0;
    unsigned long long _order = 0;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    // Return true to claim the touch: its moves and its end then come to this listener.
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;
    // A swallowing listener keeps the touches it claims from every listener after it.
    void setSwallowTouches(bool s) { _swallow = s; }
    bool isSwallowTouches() const { return _swallow; }
    // Only the began callback counts, because without it no touch could be claimed and the other
    // three would have nothing to follow.
    bool checkAvailable() const override { return static_cast<bool>(onTouchBegan); }
    EventListenerTouchOneByOne* clone() override;

private:
    // Friendship is not inherited, so the friend line in the base does not open _swallow and
    // _claimed to the dispatcher.
    friend class EventDispatcher;
    EventListenerTouchOneByOne();
    bool _swallow = false;
    Vector<Touch*> _claimed;  // retained while claimed
};

class EventListenerTouchAllAtOnce : public EventListener {
public:
    static EventListenerTouchAllAtOnce* create();
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;
    // One callback of any kind is enough, so a listener may handle ends alone, for instance.
    bool checkAvailable() const override {
        return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
    }
    EventListenerTouchAllAtOnce* clone() override;

private:
    EventListenerTouchAllAtOnce();
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
    bool checkAvailable() const override { return onKeyPressed || onKeyReleased; }
    EventListenerKeyboard* clone() override;

private:
    EventListenerKeyboard();
};

// Keeps the base checkAvailable, which returns true even when none of the four callbacks is set.
class EventListenerMouse : public EventListener {
public:
    static EventListenerMouse* create();
    std::function<void(EventMouse*)> onMouseDown;
    std::function<void(EventMouse*)> onMouseUp;
    std::function<void(EventMouse*)> onMouseMove;
    std::function<void(EventMouse*)> onMouseScroll;
    EventListenerMouse* clone() override;

private:
    EventListenerMouse();
};

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName, const std::function<void(EventCustom*)>& cb);
    // The callback comes in through create and has no setter, so a listener made with an empty
    // function stays unavailable.
    bool checkAvailable() const override { return static_cast<bool>(_callback); }
    EventListenerCustom* clone() override;

private:
    friend class EventDispatcher;
    EventListenerCustom(const std::string& name, const std::function<void(EventCustom*)>& cb);
    std::function<void(EventCustom*)> _callback;
};

}  // namespace engine
