/*
 * Takes wall-clock readings at start and end and reports their difference in milliseconds, either
 * for the instance's single stopwatch or for a TSData record the caller owns. A clock set back
 * between the two readings gives a negative duration.
 */
#include "Common/TimeStatistic.h"

#include "clock/Clock.h"
#include "engine/Log.h"

namespace {
TimeStatistic* gInstance = nullptr;
}

TimeStatistic* TimeStatistic::getInstance() {
    if (!gInstance) gInstance = new TimeStatistic;
    return gInstance;
}

void TimeStatistic::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

// Splits microseconds into whole seconds and the rest: 1500000 becomes 1 and 500000.
TimeStatistic::TimeVal TimeStatistic::now() {
    int64_t us = platform::clock::wallMicros();
    return TimeVal{us / 1000000, us % 1000000};
}

void TimeStatistic::start() { start_ = now(); }

// The counter counts starts, so a start without an end is included.
void TimeStatistic::start(TSData& data) {
    data.start = now();
    data.counter++;
}

void TimeStatistic::end(const char* name) {
    double dt = millis(now()) - millis(start_);
    engine::log("===================Time Statistic=================== [%s] dt = %f(ms)", name ? name : "", dt);
}

// Leaves the start in place, so repeated calls measure growing spans from the same start.
float TimeStatistic::endget(TSData& data, const char* name) {
    data.end = now();
    data.lastMs = (float)(millis(data.end) - millis(data.start));
    return data.lastMs;
}

float TimeStatistic::end(TSData& data, const char* name) {
    float dt = endget(data, name);
    engine::log("===================Time Statistic=================== [%s](%d) dt = %f(ms)", name ? name : "",
                (int)data.counter, (double)dt);
    return dt;
}
