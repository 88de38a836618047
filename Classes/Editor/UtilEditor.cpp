/*
 * Reports table saves to the user and takes paths apart purely as text, without looking at the
 * disk.
 */
#include "Editor/UtilEditor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "Common/UtilStr.h"
#include "Common/UtilUI.h"
#include "engine/MessageBox.h"

bool UtilEditor::write_file_slk(const std::string& path, const std::string& text) {
    const bool ok = write_file_text(path, text);
    if (ok) engine::MessageBox("save ok !", "info");
    else engine::MessageBox("save failded ! please close the slk", "error");
    return ok;
}

std::string UtilEditor::GetFileExt(const std::string& path) { return UtilStr::get_path_ext(path); }

// A forward slash does not separate here: "a/b.slk" comes back whole.
std::string UtilEditor::GetFileName(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops the last two path parts: "D:\game\bin\app.win32" gives "D:\game\Resources". An empty path
// stays empty.
std::string UtilEditor::resDirOf(const std::string& exeDir) {
    static const std::string kSuffix = ".win32";
    if (exeDir.empty()) return exeDir;
    if (exeDir.size() < kSuffix.size() || exeDir.compare(exeDir.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return exeDir;
    const size_t suffixStart = exeDir.size() - kSuffix.size();
    const size_t first = exeDir.rfind('\\', suffixStart);
    // With first at 0, first - 1 would wrap round and search the whole string again. With fewer
    // than two backslashes, "\Resources" is appended to the full directory.
    const size_t second = first == std::string::npos || first == 0 ? std::string::npos : exeDir.rfind('\\', first - 1);
    const std::string project = second == std::string::npos ? exeDir : exeDir.substr(0, second);
    return project + "\\Resources";
}
