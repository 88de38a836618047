#pragma once
// The one source of time for the whole program. Every platform clock, tick and calendar reads it;
// nothing else asks the operating system for the time.
//
// Real mode (the default) reads the system clocks. Simulated mode starts at a chosen wall time and
// only moves when advance() is called: the headless host advances it by the frame step and tests
// drive it directly, so runs are repeatable. Reads are safe from any thread.
#include <cstdint>

namespace platform::clock {

// Monotonic time in microseconds since an arbitrary origin.
uint64_t monotonicMicros();
inline uint64_t monotonicMillis() { return monotonicMicros() / 1000; }

// Wall-clock time in microseconds since 1970-01-01 00:00:00 UTC.
int64_t wallMicros();
inline int64_t wallSeconds() { return wallMicros() / 1000000; }

// Switch to simulated time. The monotonic clock restarts at monotonicStart, the wall clock at
// wallStart (both microseconds).
void useSimulated(int64_t wallStartMicros = 1767225600LL * 1000000, uint64_t monotonicStart = 0);
// Back to the system clocks.
void useReal();
bool isSimulated();

// Move simulated time forward; ignored in real mode.
void advanceMicros(uint64_t micros);
// Set the simulated wall time (the monotonic clock is not touched); ignored in real mode.
void setWallMicros(int64_t wall);

// Sleep on the real clock (threads pace themselves by it in either mode).
void sleepMicros(uint64_t micros);

}  // namespace platform::clock
