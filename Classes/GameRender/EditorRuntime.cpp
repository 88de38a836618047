/*
 * Keeps the editor's process-wide settings and offers the helpers that depend on them.
 * readEditorSwitch loads the switch file and hands its keys to applyEditorSwitch, which settles
 * mode, flags and map id in the shared editorConfig. The shorter calcIncId overloads take the map
 * id from there, so the switch has to be applied before they are used. Copies, backups and text
 * files all end in writeWhole, which reports a failure by returning false.
 */
#include "GameRender/EditorRuntime.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "Common/UtilStr.h"
#include "Common/UtilUI.h"
#include "engine/Log.h"

EditorRuntime::EditorConfig EditorRuntime::editorConfig;

// The modes a switch file may ask for; any other number makes applyEditorSwitch leave the settings
// alone.
bool EditorRuntime::checkIsSupportEditorMode(int mode) {
    switch (mode) {
        case kModeGame:
        case kModeBuilding:
        case kModeMutual:
        case kModePoint:
        case kModeLink:
        case kModeDebug: return true;
        default: return false;
    }
}

std::string EditorRuntime::modeName(int mode) {
    static const std::map<int, std::string> names = {
        {kModeGame, "game"},   {kModeBuilding, "building"}, {kModeMutual, "mutual"},
        {kModePoint, "point"}, {kModeLink, "link"},         {kModeDebug, "debug"},
    };
    auto it = names.find(mode);
    return it == names.end() ? "unknow" : it->second;
}

std::string EditorRuntime::getModeName() { return modeName(editorConfig.mode); }

// A missing file is passed on as null, which keeps the current settings and returns whether the
// editor is enabled now.
bool EditorRuntime::readEditorSwitch(int mapId) {
    std::map<std::string, std::string> keys;
    const bool found = UtilUI::readDebugFileMap(kSwitchFile, keys);
    return applyEditorSwitch(found ? &keys : nullptr, mapId);
}

// The refusals (no keys, enable 0, an unsupported mode) return before the first field is written,
// so a rejected switch leaves the settings as they were.
bool EditorRuntime::applyEditorSwitch(const std::map<std::string, std::string>* keys, int mapId) {
    EditorConfig& c = editorConfig;
    if (!keys) return c.enabled;
    // Text that is no number reads as 0, so an "enable" with such a value switches nothing on; a
    // missing key gives the absent value instead.
    auto number = [keys](const char* key, int absent) {
        auto it = keys->find(key);
        return it == keys->end() ? absent : std::atoi(it->second.c_str());
    };
    if (keys->count("enable") && number("enable", 1) == 0) return c.enabled;
    int mode = c.mode;
    if (mode == kModeNone && keys->count("mode")) {
        // A mode once chosen holds for the rest of the process.
        const int asked = number("mode", kModeNone);
        if (!checkIsSupportEditorMode(asked)) return c.enabled;
        mode = asked;
    }
    // debug and pixel fall back to 0 when their key is missing, whereas str keeps its earlier
    // value.
    c.debug = number("debug", 0);
    c.pixel = number("pixel", 0);
    if (auto it = keys->find("str"); it != keys->end()) c.str = it->second;
    // Game mode with debug 2 counts as enabled and becomes debug mode on the next line. As the
    // mode is kept, later calls stay enabled even without debug 2.
    c.enabled = mode != kModeGame || c.debug == 2;
    if (mode == kModeGame && c.debug == 2) mode = kModeDebug;
    setEditorMode(eEditorMode(mode));
    setMapId(mapId);
    return c.enabled;
}

int EditorRuntime::calcIncId_init(int base) { return calcIncId_init(base, editorConfig.mapId); }

// First id of a map's own range: base 1000 and map 7 give 7001.
int EditorRuntime::calcIncId_init(int base, int mapId) { return int(int64_t(base) * mapId + 1); }

int EditorRuntime::calcIncId(int next, int id, int base) { return calcIncId(next, id, base, editorConfig.mapId); }

// Moves next past an id already in use, but only within the map's range. For base 1000, map 7 and
// next 7001, id 7005 gives 7006, while 7999 and 8200 leave 7001, because the result must stay
// below 8000.
int EditorRuntime::calcIncId(int next, int id, int base, int mapId) {
    if (id < next) return next;
    if (int64_t(id) < int64_t(base) * mapId) return next;
    if (int64_t(id) + 1 < int64_t(base) * (int64_t(mapId) + 1)) return id + 1;
    return next;
}

namespace {

// Writes the bytes to path + ".tmp" and renames that over the file, so a failed write leaves the
// old file whole; a failed open, write, flush or close is logged with its reason and removes the
// temporary file. A destination that exists and is no regular file (a device, a pipe) cannot be
// replaced by a rename: it is written in place, with the same checks.
bool writeWhole(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    const bool inPlace = std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    const std::string target = inPlace ? path : path + ".tmp";
    std::FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) {
        engine::log("editor: %s cannot be opened for writing: %s", target.c_str(), std::strerror(errno));
        return false;
    }
    const char* step = nullptr;
    int error = 0;
    // Keeps the first failure and its errno, since the later calls may fail as a result and
    // overwrite errno.
    const auto failed = [&](const char* what) {
        if (!step) {
            step = what;
            error = errno;
        }
    };
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) failed("write");
    if (std::fflush(f) != 0) failed("flush");
    // Runs after a failed write or flush too, so the handle is released in every case.
    if (std::fclose(f) != 0) failed("close");
    if (step) {
        engine::log("editor: %s of %s failed: %s", step, target.c_str(), std::strerror(error));
        // A device or pipe written in place is not removed, as it was there before.
        if (!inPlace) std::filesystem::remove(target, ec);
        return false;
    }
    if (inPlace) return true;
    // The temporary file lies beside the real one, so the rename stays in one directory and needs
    // no copying.
    std::filesystem::rename(target, path, ec);
    if (ec) {
        engine::log("editor: %s cannot replace %s: %s", target.c_str(), path.c_str(), ec.message().c_str());
        std::filesystem::remove(target, ec);
        return false;
    }
    return true;
}

}  // namespace

// The stamp follows the whole name and the extension is repeated after it, so the backup keeps its
// file type.
std::string EditorRuntime::backupPathOf(const std::string& path, const std::string& stamp) {
    return path + "." + stamp + UtilStr::get_path_ext(path);
}

bool EditorRuntime::createBackupFile(const std::string& path) {
    return copy_file_to(path, backupPathOf(path, UtilStr::get_datetime_now()));
}

bool EditorRuntime::copy_file_to(const std::string& source, const std::string& destination) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << "open filed: " << source << std::endl;
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        engine::log("editor: %s cannot be read", source.c_str());
        return false;
    }
    // The copy ends with one newline more than the source, so it is not byte for byte the same; an
    // empty source gives a file of one byte.
    bytes += '\n';
    return writeWhole(destination, bytes);
}

// Writes the text exactly as given, without the newline that copy_file_to adds.
bool EditorRuntime::write_file_text(const std::string& path, const std::string& text) { return writeWhole(path, text); }
