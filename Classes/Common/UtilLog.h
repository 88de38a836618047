#pragma once
// The error log and the error dialog, the road every content error of the game takes.
//
// logfE appends one record to "error_log.txt" in the writable folder:
//     "[error] 2019-05-04_17:30:09\r\n" message "\r\n" "\n"
// dialogE shows the message in the engine's message box captioned "error". Both format into one
// 512-byte buffer (a message is cut to 511 bytes): main thread only. The date is the local time of
// the clock source, the program's clock unless a test installs its own.
#include <cstdint>
#include <functional>
#include <string>

class UtilLog {
public:
    UtilLog() = delete;

    static const char* const s_filePath_LogfE;  // "error_log.txt"
    static constexpr size_t kMessageBufferSize = 512;

    // Appends text and a line feed to the file in the writable folder (creating it); a file that
    // cannot be opened loses the text.
    static void printDebugInfoAppendToFile(const std::string& fileName, const std::string& text);
    // True when the file was there and is removed.
    static bool deleteDebugInfoFile(const std::string& fileName);
    static bool logfE_deleteFile();

    static void logfE(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void dialogE(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // "%d-%02d-%02d_%02d:%02d:%02d", local time.
    static std::string get_datetime_now();

    // The source of the wall time in seconds since 1970 (UTC); empty: the program's clock.
    // Returns the previous source.
    using ClockSource = std::function<int64_t()>;
    static ClockSource setClockSource(ClockSource source);

    // The last formatted message (the buffer both functions share).
    static const char* lastMessage();
};
