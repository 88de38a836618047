/*
 * Serves monotonic and wall time from either the system clocks or a pair of simulated counters,
 * chosen on each read by one atomic flag. The counters move only through the functions here and
 * hold their values while real time is in use.
 */
#include "clock/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::clock {
namespace {
std::atomic<bool> g_simulated{false};
std::atomic<uint64_t> g_simMono{0};
std::atomic<int64_t> g_simWall{0};
}  // namespace

uint64_t monotonicMicros() {
    if (g_simulated.load(std::memory_order_acquire)) return g_simMono.load(std::memory_order_acquire);
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t wallMicros() {
    if (g_simulated.load(std::memory_order_acquire)) return g_simWall.load(std::memory_order_acquire);
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void useSimulated(int64_t wallStartMicros, uint64_t monotonicStart) {
    g_simMono.store(monotonicStart, std::memory_order_release);
    g_simWall.store(wallStartMicros, std::memory_order_release);
    // The flag is stored last: a reader that sees it set through its acquire load also sees the
    // start values stored above.
    g_simulated.store(true, std::memory_order_release);
}

void useReal() { g_simulated.store(false, std::memory_order_release); }

bool isSimulated() { return g_simulated.load(std::memory_order_acquire); }

void advanceMicros(uint64_t micros) {
    if (!isSimulated()) return;
    // Both clocks move by the same step: advancing 16000 from monotonic 0 gives 16000 and a wall
    // time 16000 later.
    g_simMono.fetch_add(micros, std::memory_order_acq_rel);
    g_simWall.fetch_add(static_cast<int64_t>(micros), std::memory_order_acq_rel);
}

void setWallMicros(int64_t wall) {
    if (!isSimulated()) return;
    g_simWall.store(wall, std::memory_order_release);
}

// Does not advance simulated time.
void sleepMicros(uint64_t micros) { std::this_thread::sleep_for(std::chrono::microseconds(micros)); }

}  // namespace platform::clock
