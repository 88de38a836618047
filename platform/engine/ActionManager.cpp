/*
 * Provides the start, step and stop bookkeeping of the action bases and the manager that steps
 * running actions. The manager keeps one element per target in an ordered list, with a map for
 * lookup, and holds a reference on the target and on its actions. While an update pass runs,
 * removal only empties slots and marks elements, so the loops' indices and pointers stay valid.
 * The outermost update then compacts the lists and releases what was parked in the graveyard.
 */
#include "engine/ActionManager.h"

#include <algorithm>

#include "engine/Action.h"
#include "engine/Node.h"

namespace engine {

// ---- action bases ----

void Action::startWithTarget(Node* target) {
    _originalTarget = target;
    _target = target;
}

void Action::stop() { _target = nullptr; }

bool ActionInterval::initWithDuration(float d) {
    // An exact zero becomes the smallest step above 1, so later divisions by the duration stay
    // defined and the action still ends.
    _duration = d == 0.f ? FLT_EPSILON : d;
    _elapsed = 0.f;
    _firstTick = true;
    _done = false;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.f;
    _firstTick = true;
    _done = false;
}

// The first step counts as time zero whatever dt is, so a long frame before the start is not
// charged to the action. With a duration of 1 and dt of 0.25, t runs 0, 0.25, 0.5, 0.75, 1 and the
// fifth step ends it.
void ActionInterval::step(float dt) {
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.f;
    } else {
        _elapsed += dt;
    }
    float d = std::max(_duration, FLT_EPSILON);
    float t = std::max(0.f, std::min(1.f, _elapsed / d));
    update(t);
    // Elapsed time is not clamped, so the excess over the duration can still be read;
    // RepeatForever carries it into its next round.
    _done = _elapsed >= d;
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float dt) {
    _done = true;
    update(1.f);
}

// ---- manager ----

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
    compact();
    for (Ref* r : _graveyard) r->release();
}

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second;
}

// During a pass the object may still be executing further up the call stack, so its reference is
// parked until the pass ends. Outside a pass the release is immediate and may destroy it here.
void ActionManager::releaseLater(Ref* r) {
    if (_inUpdate) {
        _graveyard.push_back(r);
    } else {
        r->release();
    }
}

// The paused argument counts only when the target has no element yet; otherwise the element's own
// pause state stays.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Element* e = find(target);
    if (!e) {
        auto owned = std::make_unique<Element>();
        owned->target = target;
        owned->paused = paused;
        target->retain();
        e = owned.get();
        // Elements live behind unique_ptr, so the raw pointers in the map and in a running pass
        // survive growth of the vector.
        _elements.push_back(std::move(owned));
        _byTarget[target] = e;
    }
    if (std::find(e->actions.begin(), e->actions.end(), action) != e->actions.end()) return;  // already running
    action->retain();
    e->actions.push_back(action);
    action->startWithTarget(target);
}

// Empties the slot instead of erasing it, so loops over the indices skip nothing. It does not call
// stop(); callers that want that do it beforehand.
void ActionManager::dropAction(Element* e, size_t index) {
    Action* a = e->actions[index];
    if (!a) return;
    e->actions[index] = nullptr;
    _dirty = true;
    releaseLater(a);
}

// Leaving the map at once means a later addAction for the same target makes a new element at the
// end of the list.
void ActionManager::dropElement(Element* e) {
    for (size_t i = 0; i < e->actions.size(); ++i) dropAction(e, i);
    e->removed = true;
    ++_removedElements;
    _byTarget.erase(e->target);
    _dirty = true;
    releaseLater(e->target);
}

// Outside a pass only the element touched has removed actions; the removed elements wait for the
// next whole compaction (the end of an update, or once they are half the list), so one removal
// costs what its own target holds rather than a walk over every target.
void ActionManager::compactAfterRemoval(Element* e) {
    if (_inUpdate) return;
    if (!e->removed) e->actions.erase(std::remove(e->actions.begin(), e->actions.end(), nullptr), e->actions.end());
    // With 10 elements the sixth removed one triggers this (12 > 10). It may destroy e, so callers
    // must not use e afterwards.
    if (_removedElements * 2 > _elements.size()) compact();
}

void ActionManager::removeAllActions() {
    for (auto& e : _elements)
        if (!e->removed) dropElement(e.get());
    if (!_inUpdate) compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* e = find(target);
    if (!e) return;
    dropElement(e);
    compactAfterRemoval(e);
}

// Looks up by the original target because stop() clears only the current one. An element left
// empty stays until an update reaches it unpaused.
void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* target = action->getOriginalTarget();
    Element* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i] == action) {
            dropAction(e, i);
            break;
        }
    }
    compactAfterRemoval(e);
}

void ActionManager::removeActionByTag(int tag, Node* target, bool finishFirst) {
    Element* e = find(target);
    if (!e || tag == Action::INVALID_TAG) return;
    for (size_t i = e->actions.size(); i-- > 0;) {
        Action* a = e->actions[i];
        if (a && a->getTag() == tag) {
            if (finishFirst) {
                // The extra reference keeps the action alive through update and stop, even if a
                // callback drops the manager's own.
                a->retain();
                a->update(1.f);
                a->stop();
                dropAction(e, i);
                a->release();
            } else {
                dropAction(e, i);
            }
            break;
        }
    }
    compactAfterRemoval(e);
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e || tag == Action::INVALID_TAG) return;
    for (size_t i = 0; i < e->actions.size(); ++i)
        if (e->actions[i] && e->actions[i]->getTag() == tag) dropAction(e, i);
    compactAfterRemoval(e);
}

// One shared bit is enough: flags 6 also removes an action whose flags are 2.
void ActionManager::removeActionsByFlags(unsigned flags, Node* target) {
    Element* e = find(target);
    if (!e || flags == 0) return;
    for (size_t i = 0; i < e->actions.size(); ++i)
        if (e->actions[i] && (e->actions[i]->getFlags() & flags)) dropAction(e, i);
    compactAfterRemoval(e);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* e = find(target);
    if (!e || tag == Action::INVALID_TAG) return nullptr;
    for (size_t i = e->actions.size(); i-- > 0;)
        if (e->actions[i] && e->actions[i]->getTag() == tag) return e->actions[i];
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* e = find(target);
    if (!e) return 0;
    return static_cast<size_t>(std::count_if(e->actions.begin(), e->actions.end(), [](Action* a) { return a; }));
}

size_t ActionManager::getNumberOfRunningActionsInTargetByTag(const Node* target, int tag) const {
    Element* e = find(target);
    if (!e) return 0;
    return static_cast<size_t>(
        std::count_if(e->actions.begin(), e->actions.end(), [tag](Action* a) { return a && a->getTag() == tag; }));
}

// Removed elements must be skipped: if their target was added again, the lookup would find the new
// element and count it twice.
size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (auto& e : _elements)
        if (!e->removed) n += getNumberOfRunningActionsInTarget(e->target);
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Element* e = find(target);
    return e && e->paused;
}

// Targets already paused are left out, so handing the result to resumeTargets does not wake them.
Vector<Node*> ActionManager::pauseAllRunningActions() {
    Vector<Node*> paused;
    for (auto& e : _elements) {
        if (e->removed || e->paused) continue;
        e->paused = true;
        paused.pushBack(e->target);
    }
    return paused;
}

void ActionManager::resumeTargets(const Vector<Node*>& targets) {
    for (Node* n : targets) resumeTarget(n);
}

void ActionManager::update(float dt) {
    // A nested update must neither clear the flag nor compact, since the outer loops still hold
    // indices.
    bool outer = !_inUpdate;
    _inUpdate = true;
    // Targets added during the pass wait for the next one, but actions appended to a target being
    // stepped are reached now, because the inner loop rereads the size.
    size_t count = _elements.size();
    for (size_t i = 0; i < count; ++i) {
        Element* e = _elements[i].get();
        if (e->removed || e->paused) continue;
        for (size_t j = 0; j < e->actions.size() && !e->removed; ++j) {
            Action* a = e->actions[j];
            if (!a) continue;
            a->retain();  // the step may remove it
            a->step(dt);
            // The step may have removed this action or its whole target, so the slot is checked
            // before stopping, and again after stop().
            if (e->actions.size() > j && e->actions[j] == a && !e->removed && a->isDone()) {
                a->stop();
                if (e->actions.size() > j && e->actions[j] == a) dropAction(e, j);
            }
            a->release();
        }
        if (!e->removed && std::none_of(e->actions.begin(), e->actions.end(), [](Action* x) { return x; }))
            dropElement(e);
    }
    if (outer) {
        _inUpdate = false;
        compact();
        // Draining a local list keeps it unchanged while destructors run; with the flag already
        // cleared, their removals release directly.
        auto grave = std::move(_graveyard);
        _graveyard.clear();
        for (Ref* r : grave) r->release();  // may run destructors that add or remove more
    }
}

// Must not run inside a pass. The order of the survivors, and so the stepping order, is kept.
void ActionManager::compact() {
    if (!_dirty) return;
    _dirty = false;
    for (auto& e : _elements)
        e->actions.erase(std::remove(e->actions.begin(), e->actions.end(), nullptr), e->actions.end());
    _elements.erase(std::remove_if(_elements.begin(), _elements.end(), [](auto& e) { return e->removed; }),
                    _elements.end());
    _removedElements = 0;
}

}  // namespace engine
