/*
 * Formats printf-style messages into single lines and hands them to a replaceable sink on the main
 * thread, or to stderr when no sink is set or another thread logs.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <thread>
#include <vector>

namespace engine {
namespace {
LogSink& sink() {
    static LogSink s;
    return s;
}
// Static initialisation runs on the thread that starts the program.
const std::thread::id g_mainThread = std::this_thread::get_id();
}  // namespace

void log(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the full length, so a message of 2000 characters gives n = 2000 and the
    // line keeps its first 1023.
    std::string line(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
    if (std::this_thread::get_id() != g_mainThread) {
        std::fprintf(stderr, "%s\n", line.c_str());
    } else if (sink()) {
        sink()(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

LogSink setLogSink(LogSink s) {
    LogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

}  // namespace engine
