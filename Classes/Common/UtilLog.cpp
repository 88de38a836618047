/*
 * Formats a message into one static buffer, then either appends it as a dated record to the log
 * file or shows it in a message box. File names pass through the writable-path conversion before a
 * file is opened or removed, and an empty result stops the operation.
 */
#include "Common/UtilLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "clock/Clock.h"
#include "engine/FileUtils.h"
#include "engine/MessageBox.h"

const char* const UtilLog::s_filePath_LogfE = "error_log.txt";

namespace {

char g_message[UtilLog::kMessageBufferSize];
UtilLog::ClockSource g_clock;

// Empty for a name that would leave the writable folder: such a log file is not written.
std::string writablePathOf(const std::string& fileName) {
    return engine::FileUtils::getInstance()->toWritePath(fileName);
}

// vsnprintf cuts and terminates a long message itself; a negative result means a formatting error,
// and the buffer is then emptied so no partial text is used.
void formatInto(const char* format, va_list args) {
    int n = std::vsnprintf(g_message, sizeof g_message, format, args);
    if (n < 0) g_message[0] = '\0';
}

}  // namespace

void UtilLog::printDebugInfoAppendToFile(const std::string& fileName, const std::string& text) {
    const std::string path = writablePathOf(fileName);
    if (path.empty()) return;
    // Binary append keeps the record's line ends exactly as written.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

bool UtilLog::deleteDebugInfoFile(const std::string& fileName) {
    const std::string path = writablePathOf(fileName);
    return !path.empty() && std::remove(path.c_str()) == 0;
}

bool UtilLog::logfE_deleteFile() { return deleteDebugInfoFile(s_filePath_LogfE); }

void UtilLog::logfE(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    formatInto(format, args);
    va_end(args);
    std::string record = "[error]";
    record += " ";
    record += get_datetime_now();
    record += "\r\n";
    record += g_message;
    record += "\r\n";
    printDebugInfoAppendToFile(s_filePath_LogfE, record);
}

void UtilLog::dialogE(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    formatInto(format, args);
    va_end(args);
    engine::MessageBox(g_message, "error");
}

// tm_year counts from 1900 and tm_mon from 0, so 119 and 4 print as 2019-05.
std::string UtilLog::get_datetime_now() {
    const time_t now = time_t(g_clock ? g_clock() : platform::clock::wallSeconds());
    struct tm t {};
    localtime_r(&now, &t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d_%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

// A moved-from std::function has an unspecified value, so g_clock must be assigned right after the
// move.
UtilLog::ClockSource UtilLog::setClockSource(ClockSource source) {
    ClockSource previous = std::move(g_clock);
    g_clock = std::move(source);
    return previous;
}

// The next logfE or dialogE overwrites this text. Do not pass the pointer as an argument to
// either, since vsnprintf must not read from the buffer it writes.
const char* UtilLog::lastMessage() { return g_message; }
