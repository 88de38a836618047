#pragma once
// The whole game played by the host binary from input scripts, as a player goes: the scripts run in
// turn on one out folder, each launch after the first a relaunch that keeps the writable folder
// (the phone's app data). After each launch its pictures move from OUT/frames to OUT/frames_NAME,
// so the next launch's pictures do not overwrite them; its trace lines are the ones the launch
// appended to OUT/trace.txt.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Android/JniBridge.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "android/JavaVm.h"
#include "engine/Image.h"
#include "tests/support/JavaFolders.h"
#include "tests/support/RecordFolders.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SourceFolders.h"
#include "tests/support/WavFile.h"

extern char** environ;

namespace journey {

using test_support::PackageDir;
using test_support::SourceDir;
using test_support::WavSamples;

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// One launch of the chain: its script (from the source folder) and the name of its pictures and
// sound file.
struct Launch {
    const char* name;
    const char* script;
};

// The launches in order: the new player (also make demo's script), failure and replay, the
// interrupted play killed in the background, and its relaunch.
inline const std::vector<Launch>& Launches() {
    static const std::vector<Launch> l = {
        {"new_player", "data/demo.script"},
        {"replay", "tests/whole_game/replay.script"},
        {"interrupted", "tests/whole_game/interrupted.script"},
        {"restored", "tests/whole_game/interrupted_relaunch.script"},
    };
    return l;
}

// Runs the host binary; its exit status, or -1 when it did not exit normally.
inline int RunHost(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string host = GAME_HOST_BINARY;
    argv.push_back(host.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below a folder, by its path relative to it, with its bytes.
inline std::map<std::string, std::string> Files(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[std::filesystem::relative(e.path(), root).string()] = ReadFile(e.path());
    return out;
}

// The chain on one out folder (the whole game's launches unless given); each launch runs once, on
// first use, after the ones before it.
class Chain {
public:
    explicit Chain(const std::string& name, std::vector<Launch> launches = Launches())
        : _launches(std::move(launches)), _out(test_support::scratchFolder("journey", name)) {
        std::filesystem::remove_all(_out);
    }
    ~Chain() { std::filesystem::remove_all(_out); }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    const std::filesystem::path& out() const { return _out; }

    // Runs the launches up to and including index i; the exit status of launch i.
    int upTo(size_t i) {
        while (_rc.size() <= i) runNext();
        return _rc[i];
    }
    int runAll() { return upTo(_launches.size() - 1); }
    // The trace lines of launch i (after upTo(i)).
    const std::vector<std::string>& trace(size_t i) const { return _traces.at(i); }
    std::filesystem::path picture(size_t i, int frame) const {
        char name[48];
        std::snprintf(name, sizeof name, "%sframe_%05d.png", i == 0 ? "" : "relaunch_", frame);
        return _out / (std::string("frames_") + _launches[i].name) / name;
    }
    std::filesystem::path sound(size_t i) const { return _out / (std::string("sound_") + _launches[i].name + ".wav"); }

private:
    void runNext() {
        const size_t i = _rc.size();
        const Launch& l = _launches[i];
        const size_t before = Lines(ReadFile(_out / "trace.txt")).size();
        std::vector<std::string> args = {"--package", PackageDir(),  "--script", (SourceDir() / l.script).string(),
                                         "--out",     _out.string(), "--wav",    sound(i).string(),
                                         "--quiet"};
        if (i > 0) args.push_back("--relaunch");
        _rc.push_back(RunHost(args));
        std::vector<std::string> all = Lines(ReadFile(_out / "trace.txt"));
        _traces.emplace_back(all.begin() + long(std::min(before, all.size())), all.end());
        std::error_code ec;
        std::filesystem::rename(_out / "frames", _out / (std::string("frames_") + l.name), ec);
    }

    std::vector<Launch> _launches;
    std::filesystem::path _out;
    std::vector<int> _rc;
    std::vector<std::vector<std::string>> _traces;
};

// ---- reading the trace --------------------------------------------------------------------

inline int FrameOf(const std::string& line) {
    int f = -1;
    std::sscanf(line.c_str(), "[frame %d", &f);
    return f;
}

// Index of the first line holding the text from `from` on, or -1.
inline long FindLine(const std::vector<std::string>& lines, const std::string& part, long from = 0) {
    for (size_t i = size_t(std::max(0L, from)); i < lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos) return long(i);
    return -1;
}

// Each step in the order the trace must show it: a line holding the text after the step before.
inline void ExpectInOrder(const std::vector<std::string>& t, const std::vector<std::string>& steps) {
    long at = -1;
    for (const std::string& step : steps) {
        const long found = FindLine(t, step, at + 1);
        EXPECT_GT(found, at) << "missing or out of order: " << step;
        if (found >= 0) at = found;
    }
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

// The tasks started, in order ("task: NAME started").
inline std::vector<std::string> TasksStarted(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    const std::string key = "log: task: ";
    for (const auto& l : lines) {
        const size_t at = l.find(key);
        if (at == std::string::npos || l.size() < 8 || l.compare(l.size() - 8, 8, " started") != 0) continue;
        out.push_back(l.substr(at + key.size(), l.size() - 8 - at - key.size()));
    }
    return out;
}

// ---- the pictures --------------------------------------------------------------------------

// Mean brightness (r + g + b) / 3 of a rectangle in design points (y up) of a 1280 x 720 picture,
// and whether a pixel is mostly green.
struct Picture {
    engine::Image img;
    bool ok = false;
    explicit Picture(const std::filesystem::path& p) { ok = img.initWithImageFile(p.string()); }
    const unsigned char* px(int x, int y) const {
        return img.getData().data() + (size_t(img.getHeight() - 1 - y) * size_t(img.getWidth()) + size_t(x)) * 4;
    }
    double brightness(int x0, int y0, int w, int h) const {
        double sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) sum += (px(x, y)[0] + px(x, y)[1] + px(x, y)[2]) / 3.0;
        return w > 0 && h > 0 ? sum / (w * h) : 0;
    }
    // Ink: a pixel whose (r + g + b) / 3 is below 120, as the dark words on a light plate; lit:
    // above 200, as the light words on a coloured button.
    bool dark(int x, int y) const { return px(x, y)[0] + px(x, y)[1] + px(x, y)[2] < 360; }
    bool light(int x, int y) const { return px(x, y)[0] + px(x, y)[1] + px(x, y)[2] > 600; }
    // The ink pixels of a rectangle, and those whose ink differs from the other picture's.
    int ink(int x0, int y0, int w, int h) const { return inkDiffers(nullptr, x0, y0, w, h); }
    int inkDiffers(const Picture* o, int x0, int y0, int w, int h) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += dark(x, y) != (o && o->dark(x, y));
        return n;
    }
    int lit(int x0, int y0, int w, int h) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += light(x, y);
        return n;
    }
    bool magenta(int x, int y) const { return px(x, y)[0] > 150 && px(x, y)[1] < 90 && px(x, y)[2] > 120; }
    bool red(int x, int y) const { return int(px(x, y)[0]) > int(px(x, y)[1]) + 60; }
    bool green(int x, int y) const {
        return int(px(x, y)[1]) > int(px(x, y)[0]) + 40 && int(px(x, y)[1]) > int(px(x, y)[2]) + 20;
    }
};

// The centres of a panel's buttons (design points, y up): light words inside, nothing light just
// beside them (a word too long for its button).
inline void ExpectWordsOnButtons(const Picture& p, const std::vector<std::pair<int, int>>& centres, int halfWidth,
                                 const char* what) {
    for (const auto& [x, y] : centres) {
        EXPECT_GT(p.lit(x - halfWidth + 10, y - 20, 2 * halfWidth - 20, 40), 100)
            << what << ": no words at " << x << ", " << y;
        EXPECT_EQ(p.lit(x - halfWidth - 20, y - 10, 12, 20) + p.lit(x + halfWidth + 8, y - 10, 12, 20), 0)
            << what << ": words spill out of the button at " << x << ", " << y;
    }
}

// ---- the player record ----------------------------------------------------------------------

// The player record the out folder's writable files hold, read by the game's own record on a copy
// of them; false when no record was loaded from them.
inline bool ReadRecord(const std::filesystem::path& out, _SAVE_INFO& save) {
    const std::filesystem::path root = test_support::scratchFolder("journey", "record");
    test_support::prepareJavaFolders(root);
    std::filesystem::create_directories(root / "files");
    for (const char* name : CGameRecord::kFileNames) {
        std::error_code ec;
        std::filesystem::copy_file(out / "writable" / name, root / "files" / name, ec);
    }
    JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
    std::unique_ptr<CFileManagerLight> fm = test_support::newFileManager();
    game_record_env::setFileManager(fm.get());
    auto record = std::make_unique<CGameRecord>();
    const bool loaded = record->isLoaded();
    std::memcpy(&save, record->getSysSave(), sizeof save);
    test_support::releaseRecordFiles(record, fm, root);
    return loaded;
}

// ---- the sound --------------------------------------------------------------------------------

// Root mean square of frames [first, first + count) of the run (44.1 kHz stereo, 60 frames a
// second); 0 where the sound has ended.
inline double Rms(const std::vector<int16_t>& s, int first, int count) {
    constexpr size_t kPerFrame = 44100 / 60;
    const size_t b = 2 * size_t(first) * kPerFrame, e = std::min(s.size(), 2 * size_t(first + count) * kPerFrame);
    if (b >= e) return 0;
    double sum = 0;
    for (size_t i = b; i < e; ++i) sum += double(s[i]) * double(s[i]);
    return std::sqrt(sum / double(e - b));
}

}  // namespace journey
