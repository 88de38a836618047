#pragma once
// Checks, when asked, that an armature or a resource file is known; a failed check formats its
// message into a process-wide buffer of 255 bytes (cut to 254) that a debugger or a debug display
// can show. Nothing is shown or logged. Main thread only.
#include <string>

class UtilVerfiy {
public:
    UtilVerfiy() = delete;

    static constexpr size_t kBufferSize = 255;
    static char _buf[kBufferSize];

    // The armature data cache must hold what the export brought in under its file name (without
    // folder and extension) and an armature of that name.
    static void check_armature_file_is_exist(bool enabled, const std::string& exportPath, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // The file layer must know the file.
    static void check_resource_file_is_exist(bool enabled, const std::string& path, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
};
