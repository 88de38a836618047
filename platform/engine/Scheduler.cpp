/*
 * Runs per-frame update callbacks and interval timers for targets known only by their pointer.
 * Each pass first calls the update entries in order of priority, then ticks the timers target by
 * target. Two maps find a target's live records, while the vectors own them and give the order.
 * During a pass nothing is erased from the vectors: removals only set flags, and new update
 * entries wait in a pending list. The end of the pass merges that list and compacts, so records
 * stay valid while callbacks schedule and unschedule freely.
 */
#include "engine/Scheduler.h"

#include <algorithm>

namespace engine {

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

// ---- update entries ----

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, std::function<void(float)> fn) {
    auto it = _updateByTarget.find(target);
    if (it != _updateByTarget.end()) {
        // Same priority: only the callback changes. The entry keeps its place in the order and its
        // paused state, and the paused argument is ignored. Another priority needs a new entry, as
        // the vector is sorted by it.
        if (it->second->priority == priority) {
            it->second->fn = std::move(fn);
            return;
        }
        removeUpdate(target);
    }
    auto e = std::make_unique<UpdateEntry>(UpdateEntry{target, priority, ++_seq, paused, false, std::move(fn)});
    // A target already paused through its timers stays paused.
    auto tt = _timersByTarget.find(target);
    if (tt != _timersByTarget.end() && tt->second->paused) e->paused = true;
    _updateByTarget[target] = e.get();
    // Inserting now would shift the entries the pass is walking by index, so one could run twice.
    // A pending entry first runs in the next pass.
    if (_inUpdate) {
        _pendingUpdates.push_back(std::move(e));
    } else {
        insertUpdate(std::move(e));
    }
}

void Scheduler::insertUpdate(std::unique_ptr<UpdateEntry> e) {
    // Lower priorities run first, and equal ones run in the order they were scheduled, by seq.
    // With priorities -1, 0, 0 in place, a new 0 goes last.
    auto pos = std::upper_bound(_updates.begin(), _updates.end(), e,
                                [](const std::unique_ptr<UpdateEntry>& a, const std::unique_ptr<UpdateEntry>& b) {
                                    return a->priority != b->priority ? a->priority < b->priority : a->seq < b->seq;
                                });
    _updates.insert(pos, std::move(e));
}

void Scheduler::removeUpdate(void* target) {
    auto it = _updateByTarget.find(target);
    if (it == _updateByTarget.end()) return;
    // The map forgets the target at once, so it can be scheduled again straight away, while the
    // flagged entry stays in its vector until compact().
    it->second->removed = true;
    _updateByTarget.erase(it);
    _dirty = true;
    if (!_inUpdate) compact();
}

void Scheduler::unscheduleUpdate(void* target) { removeUpdate(target); }

bool Scheduler::isUpdateScheduled(const void* target) const { return _updateByTarget.count(target) != 0; }

// Gives 0 for a target without an entry too, so isUpdateScheduled() is needed to tell that from a
// real priority 0.
int Scheduler::getUpdatePriority(const void* target) const {
    auto it = _updateByTarget.find(target);
    return it == _updateByTarget.end() ? 0 : it->second->priority;
}

// ---- timers ----

void Scheduler::restart(Timer& t, float interval, unsigned repeat, float delay) {
    t.interval = interval;
    t.repeat = repeat;
    t.delay = delay;
    t.useDelay = delay > 0.f;
    t.elapsed = 0.f;
    t.executed = 0;
    // Tells a tickTimer() call now running this timer's callback that its counters were reset
    // under it.
    ++t.generation;
}

Scheduler::Timer* Scheduler::findTimer(const void* target, const std::string* key, SEL_SCHEDULE sel) const {
    auto it = _timersByTarget.find(target);
    if (it == _timersByTarget.end()) return nullptr;
    for (auto& t : it->second->timers) {
        if (t->removed) continue;
        // Keyed and selector timers share one list. A key matches only timers without a selector,
        // so the two kinds never replace each other.
        if (key ? (!t->selector && t->key == *key) : (t->selector == sel)) return t.get();
    }
    return nullptr;
}

std::unique_ptr<Scheduler::Timer> Scheduler::newTimer(std::function<void(float)> fn, float interval, unsigned repeat,
                                                      float delay) {
    auto t = std::make_unique<Timer>();
    t->fn = std::move(fn);
    t->interval = interval;
    t->repeat = repeat;
    t->delay = delay;
    t->useDelay = delay > 0.f;
    return t;
}

void Scheduler::addTimer(void* target, bool paused, std::unique_ptr<Timer> t) {
    auto it = _timersByTarget.find(target);
    TargetTimers* tt;
    if (it == _timersByTarget.end()) {
        auto owned = std::make_unique<TargetTimers>();
        owned->target = target;
        owned->paused = paused;
        // Pausing is per target: a new timer record takes over the pause of the target's update
        // entry. If the record already exists, its own flag stands and the paused argument has no
        // effect.
        auto ue = _updateByTarget.find(target);
        if (ue != _updateByTarget.end() && ue->second->paused) owned->paused = true;
        tt = owned.get();
        _timerTargets.push_back(std::move(owned));
        _timersByTarget[target] = tt;
    } else {
        tt = it->second;
    }
    tt->timers.push_back(std::move(t));
}

void Scheduler::schedule(std::function<void(float)> fn, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    if (!fn) return;  // an empty callback schedules nothing, as a null selector does
    if (Timer* t = findTimer(target, &key, nullptr)) {
        t->fn = std::move(fn);
        restart(*t, interval, repeat, delay);
        return;
    }
    auto t = newTimer(std::move(fn), interval, repeat, delay);
    t->key = key;
    addTimer(target, paused, std::move(t));
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned repeat, float delay,
                         bool paused) {
    if (!selector || !target) return;
    if (Timer* t = findTimer(target, nullptr, selector)) {
        restart(*t, interval, repeat, delay);
        return;
    }
    // The lambda holds the bare target pointer and no reference is taken here, so the timer must
    // be unscheduled before the target dies.
    auto t = newTimer([target, selector](float dt) { (target->*selector)(dt); }, interval, repeat, delay);
    t->selector = selector;
    addTimer(target, paused, std::move(t));
}

void Scheduler::removeTimer(void* target, const std::string* key, SEL_SCHEDULE sel) {
    Timer* t = findTimer(target, key, sel);
    if (!t) return;
    t->removed = true;
    _dirty = true;
    if (!_inUpdate) compact();
}

void Scheduler::unschedule(const std::string& key, void* target) { removeTimer(target, &key, nullptr); }
void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target) {
    if (selector) removeTimer(target, nullptr, selector);
}
bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return findTimer(target, &key, nullptr) != nullptr;
}
bool Scheduler::isScheduled(SEL_SCHEDULE selector, const Ref* target) const {
    return selector && findTimer(target, nullptr, selector) != nullptr;
}

// ---- whole targets ----

void Scheduler::unscheduleAllForTarget(void* target) {
    auto it = _timersByTarget.find(target);
    if (it != _timersByTarget.end()) {
        it->second->removed = true;
        // Each timer is flagged as well as the record, because tickTimer() looks only at the timer
        // after its callback returns.
        for (auto& t : it->second->timers) t->removed = true;
        _timersByTarget.erase(it);
        _dirty = true;
    }
    removeUpdate(target);
    if (!_inUpdate && _dirty) compact();
}

void Scheduler::unscheduleAll() { unscheduleAllWithMinPriority(PRIORITY_NON_SYSTEM_MIN); }

void Scheduler::unscheduleAllWithMinPriority(int minPriority) {
    // Targets are collected first because removeUpdate() may compact the very vectors being
    // walked.
    std::vector<void*> targets;
    for (auto& e : _updates)
        if (!e->removed && e->priority >= minPriority) targets.push_back(e->target);
    for (auto& e : _pendingUpdates)
        if (!e->removed && e->priority >= minPriority) targets.push_back(e->target);
    for (void* t : targets) removeUpdate(t);
    // Timers carry no priority of their own and count as priority 0, so a higher minimum leaves
    // them running.
    if (minPriority <= 0) {
        for (auto& tt : _timerTargets) {
            if (tt->removed) continue;
            tt->removed = true;
            for (auto& t : tt->timers) t->removed = true;
            _timersByTarget.erase(tt->target);
            _dirty = true;
        }
    }
    if (!_inUpdate && _dirty) compact();
}

// Sets flags on existing records only. A target with nothing scheduled leaves no trace, and what
// it schedules later follows the paused argument given then.
void Scheduler::pauseTarget(void* target) {
    auto u = _updateByTarget.find(target);
    if (u != _updateByTarget.end()) u->second->paused = true;
    auto t = _timersByTarget.find(target);
    if (t != _timersByTarget.end()) t->second->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    auto u = _updateByTarget.find(target);
    if (u != _updateByTarget.end()) u->second->paused = false;
    auto t = _timersByTarget.find(target);
    if (t != _timersByTarget.end()) t->second->paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const {
    auto u = _updateByTarget.find(target);
    // The update entry answers first; the timer record is asked only when there is none.
    if (u != _updateByTarget.end()) return u->second->paused;
    auto t = _timersByTarget.find(target);
    if (t != _timersByTarget.end()) return t->second->paused;
    return false;
}

size_t Scheduler::updateEntryCount() const { return _updateByTarget.size(); }

size_t Scheduler::timerCount() const {
    size_t n = 0;
    for (auto& tt : _timerTargets)
        for (auto& t : tt->timers)
            if (!t->removed) ++n;
    return n;
}

// ---- the pass ----

void Scheduler::tickTimer(Timer& t, float dt) {
    auto fire = [&](float step) -> bool {
        auto fn = t.fn;  // the callback may reschedule this key and replace t.fn
        unsigned gen = t.generation;
        fn(step);
        if (t.removed || t.generation != gen) return false;  // rescheduled: starts afresh next pass
        ++t.executed;
        // The first run is not counted as a repeat: with repeat 2 the timer goes after its third
        // run, when executed is 3.
        if (t.repeat != REPEAT_FOREVER && t.executed > t.repeat) {
            t.removed = true;
            _dirty = true;
            return false;
        }
        return true;
    };
    t.elapsed += dt;
    if (t.useDelay) {
        if (t.elapsed < t.delay) return;
        // Time beyond the delay counts towards the interval. With delay 1 and 1.25 elapsed, the
        // callback gets 1 and 0.25 is carried on.
        t.elapsed -= t.delay;
        t.useDelay = false;
        if (!fire(t.delay)) return;
    }
    // A zero interval fires once per pass with all the time gathered. In the loop below it would
    // never use up elapsed.
    if (t.interval <= 0.f) {
        float step = t.elapsed;
        t.elapsed = 0.f;
        fire(step);
        return;
    }
    // A long frame is caught up in whole steps: interval 0.5 with 1.25 elapsed fires twice with
    // 0.5 and keeps 0.25. The loop stops once the timer is removed or restarted.
    while (t.elapsed >= t.interval) {
        t.elapsed -= t.interval;
        if (!fire(t.interval)) return;
    }
}

void Scheduler::update(float dt) {
    dt *= _timeScale;
    _inUpdate = true;
    for (size_t i = 0; i < _updates.size(); ++i) {
        UpdateEntry* e = _updates[i].get();
        if (e->removed || e->paused) continue;
        auto fn = e->fn;  // keep the callable alive while it runs
        fn(dt);
    }
    // The counts are taken beforehand, so targets and timers added by callbacks wait for the next
    // pass. Growing the vectors moves only the owning pointers, so tt and t stay valid.
    size_t targets = _timerTargets.size();
    for (size_t i = 0; i < targets; ++i) {
        TargetTimers* tt = _timerTargets[i].get();
        if (tt->removed || tt->paused) continue;
        size_t n = tt->timers.size();
        for (size_t j = 0; j < n && !tt->removed; ++j) {
            Timer* t = tt->timers[j].get();
            if (t->removed || tt->paused) continue;
            tickTimer(*t, dt);
        }
    }
    // Must be cleared before compact(), and the pending entries go in first so that one pass of
    // compaction covers them too.
    _inUpdate = false;
    if (!_pendingUpdates.empty()) {
        auto pending = std::move(_pendingUpdates);
        _pendingUpdates.clear();
        for (auto& e : pending)
            if (!e->removed) insertUpdate(std::move(e));
    }
    if (_dirty) compact();
}

void Scheduler::compact() {
    _dirty = false;
    _updates.erase(std::remove_if(_updates.begin(), _updates.end(), [](auto& e) { return e->removed; }),
                   _updates.end());
    _pendingUpdates.erase(
        std::remove_if(_pendingUpdates.begin(), _pendingUpdates.end(), [](auto& e) { return e->removed; }),
        _pendingUpdates.end());
    for (auto& tt : _timerTargets) {
        tt->timers.erase(std::remove_if(tt->timers.begin(), tt->timers.end(), [](auto& t) { return t->removed; }),
                         tt->timers.end());
        // A record already flagged is skipped here, as its target may have scheduled anew and the
        // map would then point to the newer record. A record left without timers is dropped
        // together with its pause flag.
        if (tt->timers.empty() && !tt->removed) {
            tt->removed = true;
            _timersByTarget.erase(tt->target);
        }
    }
    _timerTargets.erase(
        std::remove_if(_timerTargets.begin(), _timerTargets.end(), [](auto& tt) { return tt->removed; }),
        _timerTargets.end());
}

}  // namespace engine
