/*
 * Formats log lines and passes each to the installed sink, or keeps it in a bounded in-memory
 * queue when there is none. One mutex guards both the sink and the queue.
 */
#include "android/Log.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace android {
namespace {

struct LogState {
    std::mutex mutex;
    LogSink sink;
    std::deque<LogLine> kept;
};

LogState& state() {
    static LogState* s = new LogState;  // lives until exit; threads may log during teardown
    return *s;
}

constexpr size_t kKeep = 512;

}  // namespace

void logPrint(int priority, const char* tag, const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // Text beyond 1023 characters is cut off; the last byte holds the terminator.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    LogLine line{priority, tag ? tag : "", buf};
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().sink) {
            state().kept.push_back(std::move(line));
            // With 512 lines kept, the next push makes 513 and the oldest is dropped.
            if (state().kept.size() > kKeep) state().kept.pop_front();
            return;
        }
        sink = state().sink;
    }
    // Runs on a copy with the mutex released, so a sink may itself log or call setLogSink without
    // deadlocking.
    sink(line);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(state().mutex);
    LogSink old = std::move(state().sink);
    state().sink = std::move(sink);
    return old;
}

std::vector<LogLine> recentLogLines() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return {state().kept.begin(), state().kept.end()};
}

void clearLogLines() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().kept.clear();
}

}  // namespace android
