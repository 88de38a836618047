#pragma once
// The engine's log: printf-style lines handed to one sink. The default sink writes to stderr;
// the host and the tests install their own (set it before other threads start). Only the main
// thread (the one that started the program) uses the sink; lines logged on other threads (the
// mixer, the file thread) go straight to stderr, so a sink never runs on two threads at once.
#include <functional>
#include <string>

namespace engine {

using LogSink = std::function<void(const std::string& line)>;

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installs a sink; an empty function restores the default. Returns the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace engine
