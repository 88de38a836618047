#pragma once
// Delivers events to listeners.
//
// Order of delivery for one event: listeners with a fixed priority below 0 (lowest first), then
// listeners with the scene-graph priority of a node (the node drawn last, i.e. on top, first),
// then listeners with a fixed priority above 0 (lowest first). Listeners of equal priority are
// called in the order they were added. A scene-graph listener is only called while its node is
// in the running scene and not paused (nodes pause their listeners on exit and resume them on
// enter); a disabled listener is skipped. A listener may stop the event (stopPropagation).
//
// Touches: every one-by-one listener sees each new touch in turn until one claims it (its began
// callback returns true) and swallows it; the claiming listener then gets that touch's moves and
// its end or cancel. Touches that no swallowing listener took go to the all-at-once listeners
// together.
//
// Listeners added during a dispatch are first called by the next dispatch; listeners removed
// during a dispatch are not called again, also not later in the same dispatch. The dispatcher
// retains its listeners.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/EventListener.h"
#include "engine/Ref.h"

namespace engine {

class Node;

class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority must not be 0 (0 is the scene graph's band); 0 is refused.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForType(EventListener::Type type);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    void setPriority(EventListener* listener, int fixedPriority);
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    void dispatchEvent(Event* event);
    // The payload is the sender's and valid during this call only.
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

    bool hasEventListener(const std::string& listenerID) const;
    size_t listenerCount() const;

private:
    std::vector<EventListener*> ordered(const std::function<bool(EventListener*)>& match) const;
    bool callable(EventListener* l) const;
    void addListener(EventListener* l);
    void unregister(EventListener* l);
    void dispatchTouch(EventTouch* event);
    void purge();

    std::vector<EventListener*> _listeners;  // retained, in order of adding
    std::vector<EventListener*> _pending;    // added during a dispatch, retained
    std::vector<EventListener*> _toRelease;  // removed during a dispatch
    int _depth = 0;
    bool _dirty = false;
    bool _enabled = true;
    unsigned long long _seq = 0;
};

}  // namespace engine
