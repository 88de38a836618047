#pragma once
// Fixtures of the start-up tests.
//
// VideoJobFixture: a small data folder (the sample videos and the global settings with their
// sizes) packed into an expansion folder, the Java stand-ins and the library loaded, and the pack
// layer installed, so that the boot task's video job runs on the real file manager and its thread.
//
// HostRun: the headless host launching the game on the sample package with an input script; the
// trace is kept. Its out folder lies in the temporary folder and goes with the object, unless
// the run is killed (the process ends) or keep is set; a relaunch runs on the kept folder of an
// earlier run of the same name.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Common/GlobalInitConfig.h"
#include "Common/PlatRandom.h"
#include "Frame/LowLevelTask.h"
#include "Packer.h"
#include "Platform/Android/JniBridge.h"
#include "Stream/FileFault.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileUtilsPack.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "app/Host.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SourceFolders.h"

namespace boot_test {

using test_support::PackageDir;
using test_support::SourceDir;

// Mean brightness (r + g + b) / 3 of a rectangle in design points (y up) of a 1280 x 720 picture.
inline double Brightness(const engine::Image& img, int x0, int y0, int w, int h) {
    const auto& px = img.getData();
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y0 + h; ++y) {
        const int row = img.getHeight() - 1 - y;
        for (int x = x0; x < x0 + w; ++x) {
            const size_t at = (size_t(row) * size_t(img.getWidth()) + size_t(x)) * 4;
            sum += (px[at] + px[at + 1] + px[at + 2]) / 3.0;
            ++n;
        }
    }
    return n ? sum / n : 0;
}

// The number of pixels of a rectangle in design points (y up) of a picture whose colour (r, g, b)
// passes the test.
inline int CountPixels(const engine::Image& img, int x0, int y0, int w, int h,
                       const std::function<bool(int, int, int)>& test) {
    const auto& px = img.getData();
    int n = 0;
    for (int y = y0; y < y0 + h; ++y) {
        const int row = img.getHeight() - 1 - y;
        for (int x = x0; x < x0 + w; ++x) {
            const size_t at = (size_t(row) * size_t(img.getWidth()) + size_t(x)) * 4;
            n += test(px[at], px[at + 1], px[at + 2]);
        }
    }
    return n;
}

// The colour at a design point (y up) of a picture, its closeness to a colour (8 a channel), and
// its text for a failure message.
struct Rgb {
    int r, g, b;
};
inline Rgb At(const engine::Image& img, int x, int y) {
    const int row = img.getHeight() - 1 - y;
    const uint8_t* px = &img.getData()[(size_t(row) * size_t(img.getWidth()) + size_t(x)) * 4];
    return {px[0], px[1], px[2]};
}
inline bool Near(Rgb a, int r, int g, int b) {
    return std::abs(a.r - r) <= 8 && std::abs(a.g - g) <= 8 && std::abs(a.b - b) <= 8;
}
inline std::string Show(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

inline std::vector<std::string>& Log() {
    static std::vector<std::string> lines;
    return lines;
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

// Index of the first line holding the text, or -1.
inline long FindLine(const std::vector<std::string>& lines, const std::string& part, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos) return long(i);
    return -1;
}

// Each text stands in a line after the line of the text before it.
inline void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& texts) {
    long at = -1;
    for (const std::string& text : texts) {
        const long found = FindLine(lines, text, size_t(at + 1));
        EXPECT_GT(found, at) << text;
        if (found >= 0) at = found;
    }
}

class VideoJobFixture : public ::testing::Test {
protected:
    void SetUp() override {
        stream_fault::disarm();
        Log().clear();
        oldSink = engine::setLogSink([](const std::string& l) { Log().push_back(l); });
        android::JavaSide::get().reset();
        root = std::filesystem::temp_directory_path() /
               ("boot_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        const auto data = SourceDir() / "data";
        std::filesystem::create_directories(root / "data/game_field/config");
        std::filesystem::copy(data / "game_field/video", root / "data/game_field/video");
        std::filesystem::copy_file(data / "game_field/config/globalInitConfig.slk",
                                   root / "data/game_field/config/globalInitConfig.slk");
        std::filesystem::create_directories(root / "pkg");
        std::filesystem::create_directories(root / "outside");
        std::filesystem::create_directories(root / "files");
        android::JavaSide::get().with([&](android::JavaState& s) {
            s.packageDir = (root / "pkg").string();
            s.obbDir = (root / "obb").string() + "/";
            s.filesDir = (root / "files").string();
        });
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
    }
    void TearDown() override {
        task.reset();
        delete GlobalInitConfig::m_sSingleton;
        stream_fault::disarm();
        engine::FileUtils::destroyInstance();
        JNI_OnUnload(GetJavaVM(), nullptr);
        engine::setLogSink(oldSink);
        std::filesystem::remove_all(root);
    }
    // Replaces (or adds) a packaged file before packing.
    void put(const std::string& rel, const std::string& bytes) {
        auto p = root / "data" / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string original(const std::string& rel) {
        std::ifstream f(root / "data" / rel, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), {});
    }
    // Packs, installs the pack layer and reads the settings; then the boot task (not initialised:
    // only its video job is used).
    void start() {
        packer::Options o;
        o.dataDir = (root / "data").string();
        o.outDir = (root / "obb").string();
        packer::Result r = packer::Pack(o);
        ASSERT_TRUE(r.ok) << r.error;
        // An earlier test may have left the default instance (reading a picture makes one): it
        // goes before the folder layer takes its place, as the host does.
        engine::FileUtils::destroyInstance();
        engine::FileUtils::setDelegate(
            new engine::FileUtilsFolder((root / "outside").string(), (root / "files").string()));
        ASSERT_TRUE(CCFileUtilsPack::createInstance());
        fm = CCFileUtilsPack::subFileSys();
        ASSERT_NE(fm, nullptr);
        new GlobalInitConfig();
        task.reset(new LowLevelTask());
    }
    // Runs the frame's delivery pass until the job is idle (at most a few seconds).
    void pump() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (task->VideoJobRunning() && std::chrono::steady_clock::now() < limit) {
            fm->ReadSystemVsync();
            if (task->VideoJobRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(task->VideoJobRunning()) << "the video job did not finish";
    }
    std::string cache(const char* name) {
        void* data = nullptr;
        unsigned n = fm->ReadCacheSyncGuarded(name, nullptr, 0, 0, 0, 0).Take(&data);
        if (!data) return "<none>";
        std::string s(static_cast<char*>(data), n);
        std::free(data);
        return s;
    }
    void writeCache(const char* name, const std::string& bytes) {
        std::string copy = bytes;
        ASSERT_NE(fm->WriteCacheSync(name, copy.data(), unsigned(copy.size()), 0, -1), 0u);
    }

    struct TaskDeleter {
        void operator()(LowLevelTask* t) const { t->release(); }
    };
    std::filesystem::path root;
    CFileManagerLight* fm = nullptr;
    std::unique_ptr<LowLevelTask, TaskDeleter> task;
    engine::LogSink oldSink;
};

// How a HostRun launches.
struct HostLaunch {
    bool relaunch = false;  // on the out folder of an earlier run of the same name, kept
    bool keep = false;      // the out folder stays when the object goes
    std::string wav;        // the sound file's name in the out folder
};

// One run of the host on the sample package.
struct HostRun {
    explicit HostRun(const std::string& script, std::function<engine::Application*()> make = nullptr,
                     const std::string& outName = "", const HostLaunch& launch = HostLaunch())
        : keep(launch.keep) {
        host::Options opt;
        opt.packageDir = PackageDir();
        opt.scriptText = script;
        out = OutFolder(outName).string();
        if (!launch.relaunch) std::filesystem::remove_all(out);
        opt.outDir = out;
        opt.relaunch = launch.relaunch;
        if (!launch.wav.empty()) opt.wavPath = out + "/" + launch.wav;
        opt.makeApplication = std::move(make);
        PlatRandomForgetSeeds();  // each launch is a new process on the phone
        rc = h.run(opt);
    }
    ~HostRun() {
        if (!keep) std::filesystem::remove_all(out);
    }
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;
    // The out folder of a run of this name (default: the test's name).
    static std::filesystem::path OutFolder(const std::string& outName = "") {
        return test_support::scratchFolder("boot", outName);
    }
    const std::vector<std::string>& trace() const { return h.trace(); }
    // The frame number of a trace line.
    static int FrameOf(const std::string& line) {
        int f = -1;
        std::sscanf(line.c_str(), "[frame %d", &f);
        return f;
    }
    host::Host h;
    std::string out;
    bool keep = false;
    int rc = -1;
};

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

// Every file below the folder, by its relative path.
inline std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[std::filesystem::relative(e.path(), folder).string()] = ReadAll(e.path());
    return out;
}

inline std::vector<std::string> Lines(const std::filesystem::path& p) {
    std::vector<std::string> out;
    std::ifstream f(p);
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
}

// Runs the host in a child process, which a kill in the script ends, on the kept out folder of
// that name; returns the child's exit status (0 after a kill, 100 + the host's code otherwise).
inline int RunInChild(const std::string& script, std::function<engine::Application*()> make, const std::string& outName,
                      bool relaunch) {
    HostRun::OutFolder(outName);  // fixes the folder's name in this process
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        HostRun run(script, std::move(make), outName, {.relaunch = relaunch, .keep = true, .wav = ""});
        ::_exit(100 + run.rc);  // not reached when the kill ends the process
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace boot_test
