#include "sdk/Nubin.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

namespace nubin {
namespace {
struct Item {
    const void* owner;
    std::function<void()> fn;
};
std::mutex g_mutex;
std::deque<Item> g_queue;
std::atomic<bool> g_manual{false};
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

void Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_queue.clear();
    g_manual = false;
}

}  // namespace nubin

void Nubin_EnableManualUpdate(bool enable) { nubin::g_manual = enable; }

int Nubin_UpdateUIThread() {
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
