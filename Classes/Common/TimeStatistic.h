#pragma once
// A debug timing utility beside the thread base: wall-clock stopwatches that log through the
// engine's log. Nothing in the game calls it.
#include <cstdint>

class TimeStatistic {
public:
    struct TimeVal {
        int64_t sec = 0;
        int64_t usec = 0;
    };
    struct TSData {
        uint32_t counter = 0;
        TimeVal start;
        TimeVal end;
        float lastMs = 0.f;
    };

    static TimeStatistic* getInstance();
    static void destroyInstance();

    bool init() { return true; }
    void start();
    void start(TSData& data);
    // Logs the milliseconds since start().
    void end(const char* name);
    // Records the end, stores and logs the duration; returns it in milliseconds.
    float end(TSData& data, const char* name);
    // The same without logging.
    float endget(TSData& data, const char* name);

private:
    static TimeVal now();
    static double millis(const TimeVal& t) { return (double)t.sec * 1000.0 + (double)t.usec / 1000.0; }
    TimeVal start_;
};
