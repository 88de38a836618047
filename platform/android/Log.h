#pragma once
// The phone's system log, as the native side sees it: a priority, a tag and a formatted line.
// Lines go to one sink; the default keeps the last 512 lines in memory for tests to read (and
// prints nothing). The host installs a sink that prints.
#include <functional>
#include <string>
#include <vector>

namespace android {

enum LogPriority { LOG_VERBOSE = 2, LOG_DEBUG = 3, LOG_INFO = 4, LOG_WARN = 5, LOG_ERROR = 6 };

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

using LogSink = std::function<void(const LogLine&)>;

void logPrint(int priority, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Installs a sink (empty: back to the in-memory default); returns the previous one.
LogSink setLogSink(LogSink sink);
// The lines kept by the default sink, oldest first.
std::vector<LogLine> recentLogLines();
void clearLogLines();

}  // namespace android
