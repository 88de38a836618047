/*
 * Holds one process-wide queue of callbacks and one list of polls, both guarded by g_mutex, and
 * runs them on whichever thread pumps. Services add work with Post and AddPoll; the outermost
 * Nubin_UpdateUIThread runs the polls first, then takes callbacks from the front of the queue
 * until it is empty. Polls and callbacks run with the mutex released, so they can call these
 * functions themselves. An owner pointer is only compared here, as the key for Drop and
 * RemovePoll.
 */
#include "sdk/Nubin.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace nubin {
namespace {
struct Item {
    const void* owner;
    std::function<void()> fn;
};
struct PollItem {
    const void* owner;
    std::function<void()> fn;
};
std::mutex g_mutex;
std::deque<Item> g_queue;
std::vector<PollItem> g_polls;
std::atomic<bool> g_manual{false};
thread_local int t_depth = 0;  // pumps running on this thread

// Runs every registered poll once. Each poll is looked up again just before it runs, so one
// removed by an earlier poll is skipped.
void RunPolls() {
    // Only the owner keys are copied, so a poll may change the list while the loop runs; a poll
    // added now waits for the next pump.
    std::vector<const void*> owners;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const PollItem& p : g_polls) owners.push_back(p.owner);
    }
    for (const void* owner : owners) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            for (const PollItem& p : g_polls)
                if (p.owner == owner) fn = p.fn;
        }
        if (fn) fn();
    }
}
}  // namespace

bool ManualUpdate() { return g_manual.load(); }

void Post(const void* owner, std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_queue.push_back(Item{owner, std::move(fn)});
}

void Drop(const void* owner) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_queue.begin(); it != g_queue.end();) {
        if (it->owner == owner) it = g_queue.erase(it);
        else ++it;
    }
}

int Pending() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return (int)g_queue.size();
}

void DeliverIfAutomatic() {
    if (!ManualUpdate()) Nubin_UpdateUIThread();
}

void AddPoll(const void* owner, std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (PollItem& p : g_polls)
        if (p.owner == owner) {
            p.fn = std::move(fn);
            return;
        }
    g_polls.push_back(PollItem{owner, std::move(fn)});
}

void RemovePoll(const void* owner) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_polls.begin(); it != g_polls.end(); ++it)
        if (it->owner == owner) {
            g_polls.erase(it);
            return;
        }
}

void Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_queue.clear();
    g_manual = false;
}

}  // namespace nubin

void Nubin_EnableManualUpdate(bool enable) { nubin::g_manual = enable; }

int Nubin_UpdateUIThread() {
    // The destructor lowers the count on every way out, also when a callback throws.
    struct Depth {
        Depth() { ++nubin::t_depth; }
        ~Depth() { --nubin::t_depth; }
    } depth;
    // Only the outermost pump of a thread sees 1. A poll that ends in DeliverIfAutomatic therefore
    // runs the queue without starting the polls again, which would recurse without end.
    if (nubin::t_depth == 1) nubin::RunPolls();
    int ran = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(nubin::g_mutex);
            if (nubin::g_queue.empty()) break;
            fn = std::move(nubin::g_queue.front().fn);
            nubin::g_queue.pop_front();
        }
        if (fn) fn();  // outside the lock: a callback may queue or drop callbacks
        ran++;
    }
    return ran;
}
