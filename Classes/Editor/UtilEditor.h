#pragma once
// The editor's helpers: its configuration, modes, id blocks and backup copies (EditorRuntime,
// which the running game reads too) and its file helpers (whole-file writes, path pieces).
//
// Main thread only.
#include <string>
#include <vector>

#include "GameRender/EditorRuntime.h"

class UtilEditor : public EditorRuntime {
public:
    // ---- files -------------------------------------------------------------------------------
    // Writes a whole table file (as write_file_text) and tells the user the outcome in a message box.
    static bool write_file_slk(const std::string& path, const std::string& text);
    // From the last '.' of the whole path, dot included; "" without one.
    static std::string GetFileExt(const std::string& path);
    // The part after the last backslash, or the whole path.
    static std::string GetFileName(const std::string& path);
    // No executable directory here: "".
    static std::string getExeDir() { return std::string(); }
    static std::string getResDir() { return resDirOf(getExeDir()); }
    // The resource directory of an executable directory: "<project>\Resources" for a directory
    // ending with ".win32", else the directory itself.
    static std::string resDirOf(const std::string& exeDir);
    static bool traval_dir(const std::string& path, bool recursive, std::vector<std::string>& files,
                           std::vector<std::string>& dirs) {
        return true;
    }
    static void openAndSelectFile(const std::string& path) {}
};
