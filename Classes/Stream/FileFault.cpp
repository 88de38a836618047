/*
 * Counts the bytes offered to allow() against an armed limit and cuts the write that would pass
 * it. Arming and disarming reset the shared counters under gMutex, while gArmed lets the hooks
 * return without the lock when nothing is armed. After a cut in Stop mode gStopped stays set,
 * which makes allow() grant 0 and mayTouch() refuse until the next arm or disarm.
 */
#include "Stream/FileFault.h"

#include <atomic>
#include <mutex>

#include "clock/Clock.h"

namespace stream_fault {

namespace {

enum class Mode { None, Fail, Stop };

std::atomic<bool> gArmed{false};
std::mutex gMutex;
Mode gMode = Mode::None;
uint64_t gLimit = 0;
uint64_t gWritten = 0;
bool gStopped = false;
std::atomic<uint32_t> gSlowMax{0};
uint32_t gSlowState = 0;  // under gMutex

void arm(Mode m, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(gMutex);
    gMode = m;
    gLimit = bytes;
    gWritten = 0;
    gStopped = false;
    gArmed.store(true);
}

}  // namespace

void armFailAfter(uint64_t bytes) { arm(Mode::Fail, bytes); }
void armStopAfter(uint64_t bytes) { arm(Mode::Stop, bytes); }

void disarm() {
    std::lock_guard<std::mutex> lock(gMutex);
    gMode = Mode::None;
    gWritten = 0;
    gStopped = false;
    gArmed.store(false);
}

bool stopped() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gStopped;
}

uint64_t bytesWritten() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gWritten;
}

size_t allow(size_t n) {
    if (!gArmed.load()) return n;
    std::lock_guard<std::mutex> lock(gMutex);
    if (gStopped) return 0;
    // With a limit of 10 and 8 already written, a request for 5 has room 2: k is 2 and gWritten
    // becomes 10.
    uint64_t room = gLimit > gWritten ? gLimit - gWritten : 0;
    size_t k = room < n ? (size_t)room : n;
    gWritten += k;
    // A write that ends exactly on the limit does not stop anything; the next one that asks for
    // more does.
    if (k < n && gMode == Mode::Stop) gStopped = true;
    return k;
}

void slowFileThread(uint32_t seed, uint32_t maxMicros) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSlowState = seed;
    gSlowMax.store(maxMicros);
}

void fileThreadPause() {
    const uint32_t most = gSlowMax.load();
    if (most == 0) return;
    uint32_t wait;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gSlowState = gSlowState * 1664525u + 1013904223u;
        wait = (gSlowState >> 8) % (most + 1);
    }
    // Sleeps after the lock is released, so writes on other threads are not held up.
    platform::clock::sleepMicros(wait);
}

bool mayTouch() {
    if (!gArmed.load()) return true;
    std::lock_guard<std::mutex> lock(gMutex);
    return !gStopped;
}

}  // namespace stream_fault
