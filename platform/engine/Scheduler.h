#pragma once
// The scheduler: per-target update callbacks ordered by priority, and keyed timers.
//
// One pass (update(dt)):
//   1. dt is multiplied by the time scale.
//   2. Every update entry that is not paused runs, lowest priority first; entries of equal
//      priority run in the order they were scheduled. The action manager's update is scheduled
//      at PRIORITY_SYSTEM, so actions step before any node's update.
//   3. Every timer that is not paused advances, targets in the order they first got a timer,
//      timers of one target in the order they were scheduled.
// Scheduling or unscheduling from inside a callback is safe: a removed entry never runs again
// (not even later in the same pass) and is freed after the pass; an entry added during a pass
// first runs in the next pass.
//
// Timers: with delay d, interval i and repeat r, the callback first fires once d seconds have
// accumulated (i when there is no delay), then every i seconds, r + 1 times in all (REPEAT_FOREVER:
// without end). Time accumulates from the first pass after scheduling. An interval of 0 fires
// once per pass with the pass's dt. A pass that covers several intervals fires several times.
//
// Targets are not retained; a node unschedules itself in its cleanup and its destructor.
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Scheduler : public Ref {
public:
    static constexpr int PRIORITY_SYSTEM = INT_MIN;
    static constexpr int PRIORITY_NON_SYSTEM_MIN = INT_MIN + 1;
    static constexpr unsigned REPEAT_FOREVER = UINT_MAX - 1;

    Scheduler();
    ~Scheduler() override;

    void update(float dt);

    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float scale) { _timeScale = scale; }

    // Update entries: one per target. Scheduling a target again with another priority moves it
    // (to the end of its new priority); with the same priority it keeps its place.
    void scheduleUpdate(void* target, int priority, bool paused, std::function<void(float)> fn);
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused) {
        scheduleUpdate(static_cast<void*>(target), priority, paused, [target](float dt) { target->update(dt); });
    }
    void unscheduleUpdate(void* target);
    bool isUpdateScheduled(const void* target) const;
    // Priority of the target's update entry, or 0 when it has none.
    int getUpdatePriority(const void* target) const;

    // Keyed timers. Scheduling a key that the target already has replaces its callback, interval,
    // repeat and delay and starts its count afresh (also from inside its own callback). An empty
    // callback schedules nothing and leaves a timer the key already has as it is.
    void schedule(std::function<void(float)> fn, void* target, float interval, unsigned repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(std::function<void(float)> fn, void* target, float interval, bool paused, const std::string& key) {
        schedule(std::move(fn), target, interval, REPEAT_FOREVER, 0.f, paused, key);
    }
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned repeat, float delay, bool paused);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused) {
        schedule(selector, target, interval, REPEAT_FOREVER, 0.f, paused);
    }
    void unschedule(const std::string& key, void* target);
    void unschedule(SEL_SCHEDULE selector, Ref* target);
    bool isScheduled(const std::string& key, const void* target) const;
    bool isScheduled(SEL_SCHEDULE selector, const Ref* target) const;

    // Update entry and timers of a target.
    void unscheduleAllForTarget(void* target);
    // Everything except the system-priority entries.
    void unscheduleAll();
    // Everything at or above the given priority (timers count as priority 0).
    void unscheduleAllWithMinPriority(int minPriority);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;

    size_t updateEntryCount() const;
    size_t timerCount() const;

private:
    struct UpdateEntry {
        void* target;
        int priority;
        unsigned long long seq;
        bool paused;
        bool removed = false;
        std::function<void(float)> fn;
    };
    struct Timer {
        std::string key;
        SEL_SCHEDULE selector = nullptr;
        std::function<void(float)> fn;
        float interval = 0.f, delay = 0.f, elapsed = 0.f;
        unsigned repeat = REPEAT_FOREVER;
        unsigned executed = 0;
        unsigned generation = 0;
        bool useDelay = false;
        bool removed = false;
    };
    struct TargetTimers {
        void* target;
        bool paused;
        bool removed = false;
        std::vector<std::unique_ptr<Timer>> timers;
    };

    void insertUpdate(std::unique_ptr<UpdateEntry> e);
    void removeUpdate(void* target);
    Timer* findTimer(const void* target, const std::string* key, SEL_SCHEDULE sel) const;
    void addTimer(void* target, bool paused, std::unique_ptr<Timer> t);
    static std::unique_ptr<Timer> newTimer(std::function<void(float)> fn, float interval, unsigned repeat, float delay);
    void removeTimer(void* target, const std::string* key, SEL_SCHEDULE sel);
    void tickTimer(Timer& t, float dt);
    static void restart(Timer& t, float interval, unsigned repeat, float delay);
    void compact();

    float _timeScale = 1.f;
    bool _inUpdate = false;
    bool _dirty = false;
    unsigned long long _seq = 0;
    std::vector<std::unique_ptr<UpdateEntry>> _updates;  // sorted by (priority, seq)
    std::vector<std::unique_ptr<UpdateEntry>> _pendingUpdates;
    std::unordered_map<const void*, UpdateEntry*> _updateByTarget;
    std::vector<std::unique_ptr<TargetTimers>> _timerTargets;  // in order of first timer
    std::unordered_map<const void*, TargetTimers*> _timersByTarget;
};

}  // namespace engine
