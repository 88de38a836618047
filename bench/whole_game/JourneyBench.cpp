// The whole game's benchmarks, a small driver (make bench runs it without arguments):
//  1. Speed: the chain of the whole-game tests (the four launches of tests/whole_game on one out
//     folder) played by the host binary with pictures off: the simulated time of the frames that
//     ran against the wall time of the launches (process start, boot and teardown included), and
//     against their CPU time (user and system), which a machine busy with other work does not
//     stretch as it stretches the wall time.
//  2. Growth: stage 8 played three times in one process by the host (in process, sampled after
//     each frame): live engine objects, nodes of the running scene, cached textures and resident
//     memory on the stage map after the first play and after the third, at the same point of the
//     map's cycle. Memory is read after malloc_trim (what the allocator keeps of freed memory is
//     not the game's), and the heap in use is also given without the host's in-memory trace,
//     which grows with every line by design.
#include <sys/resource.h>
#include <unistd.h>

#include <malloc.h>

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/Host.h"
#include "engine/Director.h"
#include "engine/LuaEngine.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Texture2D.h"
#include "tests/whole_game/Journey.h"

namespace {

namespace fs = std::filesystem;

// The script without its "picture" lines.
std::string WithoutPictures(const std::string& script) {
    std::istringstream in(script);
    std::string out, line;
    while (std::getline(in, line))
        if (line.find(" picture") == std::string::npos) out += line + "\n";
    return out;
}

// Frames that ran, from the last "end: N frames ran" line of the trace text.
long FramesRan(const std::string& trace) {
    const size_t at = trace.rfind("end: ");
    return at == std::string::npos ? -1 : std::atol(trace.c_str() + at + 5);
}

// User and system time of the ended child processes so far.
double ChildrenCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

int Speed() {
    using journey::Launches;
    const fs::path root = fs::temp_directory_path() / ("bench_journey_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    double wall = 0, simulated = 0, cpu = 0;
    size_t traceSize = 0;
    for (size_t i = 0; i < Launches().size(); ++i) {
        const fs::path script = root / ("script" + std::to_string(i));
        std::ofstream(script) << WithoutPictures(journey::ReadFile(journey::SourceDir() / Launches()[i].script));
        std::vector<std::string> args = {"--package", journey::PackageDir(),
                                         "--script",  script.string(),
                                         "--out",     (root / "out").string(),
                                         "--wav",     (root / "out" / ("sound" + std::to_string(i) + ".wav")).string(),
                                         "--quiet"};
        if (i > 0) args.push_back("--relaunch");
        const double cpu0 = ChildrenCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = journey::RunHost(args);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double c = ChildrenCpuSeconds() - cpu0;
        const std::string trace = journey::ReadFile(root / "out" / "trace.txt");
        const long frames = FramesRan(trace.substr(traceSize));
        traceSize = trace.size();
        if (rc != 0 || frames <= 0) {
            std::printf("launch %zu (%s) failed: exit %d\n", i + 1, Launches()[i].script, rc);
            fs::remove_all(root);
            return 1;
        }
        const double sim = double(frames) / 60.0;
        std::printf("launch %zu %-46s %5ld frames  simulated %6.1f s  wall %5.2f s %6.1fx  cpu %5.2f s %6.1fx\n", i + 1,
                    Launches()[i].script, frames, sim, s, sim / s, c, sim / c);
        wall += s;
        cpu += c;
        simulated += sim;
    }
    std::printf("chain: simulated %.1f s, wall %.2f s: %.1fx real time (target 30x); cpu %.2f s: %.1fx\n", simulated,
                wall, simulated / wall, cpu, simulated / cpu);
    fs::remove_all(root);
    return 0;
}

size_t CountNodes(const engine::Node* n) {
    size_t c = 1;
    for (const engine::Node* k : n->getChildren()) c += CountNodes(k);
    return c;
}

long ResidentKb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// What the host's trace holds on the heap: the lines' own buffers (longer than a string keeps in
// itself) and the vector's.
long TraceKb(const std::vector<std::string>& trace) {
    size_t bytes = trace.capacity() * sizeof(std::string);
    for (const std::string& l : trace)
        if (l.capacity() > std::string().capacity()) bytes += l.capacity() + 1;
    return long(bytes / 1024);
}

// Resident memory that no file backs (the pages of the program and its libraries first touched in a
// later play are left out), from /proc/self/status.
long AnonymousKb() {
    std::ifstream f("/proc/self/status");
    std::string key;
    long kb = 0;
    while (f >> key)
        if (key == "RssAnon:" && f >> kb) return kb;
        else f.ignore(1 << 10, '\n');
    return -1;
}

struct Sample {
    long live = 0, nodes = 0, textures = 0, residentKb = 0, trimmedKb = 0, heapKb = 0, traceKb = 0, anonKb = 0,
         luaKb = 0, freeKb = 0;
};

// Stage 8 played `plays` times: the title's new game, the console's jump (once during the opening
// video, then on the stage map), both rakes, the win button, "Result", "Next" back to the map. The
// map of play k (from 0) starts at frame 1194 + 1350 k; it is sampled 206 frames later.
constexpr int kFirstMap = 1194, kCycle = 1350, kSampleDelay = 206;

std::string PlaysScript(int plays) {
    std::string s = "frame 1280 720\nseed 1\nframes " +
                    std::to_string(kFirstMap + kCycle * (plays - 1) + kSampleDelay) +
                    "\nat 10 tap 760 80\nat 20 tap 760 80\nat 35 tap 290 390\n";
    auto at = [&](int f, const char* what) { s += "at " + std::to_string(f) + " " + what + "\n"; };
    for (int k = 0; k < plays; ++k) {
        // The start screen's click of play k: frame 130 (after the jump at 100), then 286 frames
        // after the map's start; the rest follows the click by the same steps.
        const int click = k == 0 ? 130 : kFirstMap + kCycle * (k - 1) + 286;
        at(click - 30, "gm 1 8");
        at(click, "tap 640 360");
        at(click + 130, "tap 610 350");
        at(click + 145, "tap 610 350");
        at(click + 160, "tap 685 390");
        at(click + 175, "tap 685 390");
        at(click + 870, "tap 1240 470");
        at(click + 900, "tap 540 312");
        at(click + 1020, "tap 960 58");
    }
    return s;
}

int Growth(int plays) {
    const fs::path out = fs::temp_directory_path() / ("bench_journey_growth_" + std::to_string(::getpid()));
    std::map<int, Sample> samples;
    host::Host h;
    host::Options opt;
    opt.packageDir = journey::PackageDir();
    opt.scriptText = PlaysScript(plays);
    opt.outDir = out.string();
    opt.onFrame = [&](int f) {
        if (f < kFirstMap + kSampleDelay || (f - kFirstMap - kSampleDelay) % kCycle != 0) return;
        Sample s;
        s.live = engine::Ref::liveObjects();
        engine::Director* d = engine::Director::getInstance();
        if (const engine::Scene* scene = d->getRunningScene()) s.nodes = long(CountNodes(scene));
        s.textures = long(d->getTextureCache()->size());
        s.residentKb = ResidentKb();
        // What the allocator keeps of freed memory is not the game's: resident after giving it back.
        ::malloc_trim(0);
        s.trimmedKb = ResidentKb();
        const struct mallinfo2 m = ::mallinfo2();
        s.heapKb = long((m.uordblks + m.hblkhd) / 1024);  // the allocated chunks, the mapped ones too
        s.freeKb = long(m.fordblks / 1024);
        s.traceKb = TraceKb(h.trace());
        s.anonKb = AnonymousKb();
        if (engine::LuaEngine* lua = engine::LuaEngine::peekInstance())
            s.luaKb = lua_gc(lua->getLuaState(), LUA_GCCOUNT, 0);
        samples[f] = s;
    };
    const int rc = h.run(opt);
    int cleared = 0;
    for (const std::string& l : h.trace()) cleared += l.find("record: stage 8 booked as cleared") != std::string::npos;
    fs::remove_all(out);
    if (rc != 0 || cleared != plays || int(samples.size()) != plays) {
        std::printf("%d plays of stage 8: failed (exit %d, %d clears, %zu samples)\n", plays, rc, cleared,
                    samples.size());
        return 1;
    }
    int play = 1;
    for (const auto& [f, s] : samples)
        std::printf(
            "on the map after play %d (frame %d): %ld live objects, %ld nodes, %ld textures, %ld KB resident, "
            "%ld KB after malloc_trim (%ld KB of it backed by no file); heap in use %ld KB, of it the host's trace "
            "%ld KB; %ld KB free in the heap; Lua %ld KB\n",
            play++, f, s.live, s.nodes, s.textures, s.residentKb, s.trimmedKb, s.anonKb, s.heapKb, s.traceKb, s.freeKb,
            s.luaKb);
    const Sample& a = samples.begin()->second;
    const Sample& c = std::next(samples.begin(), 2)->second;
    std::printf(
        "after three plays against one: live objects %+ld, nodes %+ld, textures %+ld (target +0); resident "
        "after malloc_trim %+ld KB (%+ld KB before it; %+ld KB backed by no file); heap in use %+ld KB, "
        "without the host's trace %+ld KB (target +0); Lua %+ld KB\n",
        c.live - a.live, c.nodes - a.nodes, c.textures - a.textures, c.trimmedKb - a.trimmedKb,
        c.residentKb - a.residentKb, c.anonKb - a.anonKb, c.heapKb - a.heapKb,
        (c.heapKb - c.traceKb) - (a.heapKb - a.traceKb), c.luaKb - a.luaKb);
    return 0;
}

}  // namespace

int main() {
    // The source and package folders of this build, unless the environment names others.
    ::setenv("GAME_SOURCE_DIR", GAME_SOURCE_DIR, 0);
    ::setenv("GAME_PACKAGE_DIR", GAME_PACKAGE_DIR, 0);
    const int speed = Speed();
    // Three plays as asked, and two more to see whether what grows keeps growing.
    const int growth = Growth(5);
    return speed || growth;
}
