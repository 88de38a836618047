// 200 launches of a 6 KB actor script (actor.lua) through the script runner, in the two launch
// patterns of play: one object again and again (the text once, then "main"), and two objects
// taking turns (the whole compiled text each time). Beside each, alternating with it in the same
// process, the same script run by a plain LuaJIT state with its bindings replaced by plain Lua
// tables (plain_driver.lua); the counter "ratio" is the runner's time over the plain script's. "Uncached" empties the runner's caches
// before every launch, so each run reads and compiles the text again. Last, an endless script
// stopped at the engine's instruction budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "GameLogic/LuaExecuteMgr.h"
#include "Platform/Android/JniBridge.h"
#include "Stream/FileManagerSkein.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/LuaEngine.h"
#include "tests/support/JavaFolders.h"

namespace {

constexpr int kLaunches = 200;
constexpr const char* kScript = "game_field/luaVill/actor.lua";

std::string readSource(const char* name) {
    std::ifstream f(std::string(LUA_BENCH_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// An actor with the variables and operations the script uses; names are resolved through a name
// table, as the game's actors do.
class BenchTask : public LuaTask {
public:
    explicit BenchTask(int id) {
        ints_[kSelf] = id;
        ints_[kAso] = 0x15;
        ints_[kAction] = 6;
        ints_[kTarget] = 101;
        ints_[kCounter] = 10;
        ints_[kMood] = 1;
        ints_[kInterrupt] = 2;
        ints_[kFrom] = 7;
        ints_[kTick] = 1000;
        ints_[kHour] = 10;
        floats_[0] = 10.5f;
        floats_[1] = 3.25f;
        floats_[2] = 1.f;
        floats_[3] = 1.5f;
        std::strcpy(move_, "walk");
    }
    void setMode(int mode) { ints_[kMode] = mode; }

    bool BindVariable(const char* name, void*& ptr, bool* writable, size_t* capacity) override {
        auto it = names().find(name);
        if (it == names().end()) return false;
        const Entry& e = it->second;
        *writable = e.writable;
        if (e.kind == 0) ptr = &ints_[e.slot];
        if (e.kind == 1) ptr = &floats_[e.slot];
        if (e.kind == 2) {
            ptr = e.slot == 0 ? move_ : label_;
            *capacity = sizeof move_;
        }
        return true;
    }
    void ClearCommand(int, int) override {}
    bool RemoteCall(const char* name, void*& result, const LuaCallArgs& args) override {
        switch (name[1]) {
            case 'S':  // iSiteDistance
                if (!args.Accepts("IFF")) return false;
                *static_cast<int32_t*>(result) = (args.Int(0) * 7 + int(args.Float(1) + args.Float(2))) % 500;
                return true;
            case 'F':
                if (name[0] == 'i') {  // iFarthestSite
                    if (!args.Accepts("II")) return false;
                    *static_cast<int32_t*>(result) = 101 + (args.Int(0) + args.Int(1)) % 12;
                } else {  // fFaceAngle
                    if (!args.Accepts("FF")) return false;
                    *static_cast<float*>(result) = float(int(args.Float(0) * 3 + args.Float(1)) % 360);
                }
                return true;
            case 'P':  // vPlayMove
                if (!args.Accepts("S")) return false;
                std::strncpy(lastMove_, args.Str(0), sizeof lastMove_ - 1);
                return true;
            default: return false;
        }
    }
    void _ModifyBindVar(const char*) override {}

private:
    enum { kSelf, kAso, kAction, kTarget, kCounter, kSub, kMood, kInterrupt, kFrom, kTick, kHour, kDebug, kMode };
    struct Entry {
        int kind, slot;
        bool writable;
    };
    static const std::map<std::string, Entry, std::less<>>& names() {
        static const std::map<std::string, Entry, std::less<>> n = {
            {"iSelfObjID", {0, kSelf, false}},
            {"iAsoState", {0, kAso, true}},
            {"Action", {0, kAction, true}},
            {"TargetSite", {0, kTarget, true}},
            {"TimeCounter", {0, kCounter, true}},
            {"iSubState", {0, kSub, true}},
            {"iMood", {0, kMood, true}},
            {"iInterruptType", {0, kInterrupt, false}},
            {"iInterruptFrom", {0, kFrom, false}},
            {"iGameTick", {0, kTick, false}},
            {"iHour", {0, kHour, false}},
            {"iDebug", {0, kDebug, false}},
            {"CalcMode", {0, kMode, false}},
            {"fPosX", {1, 0, true}},
            {"fPosY", {1, 1, true}},
            {"fSpeed", {1, 2, true}},
            {"fBaseSpeed", {1, 3, false}},
            {"sMoveName", {2, 0, true}},
            {"sLabel", {2, 1, false}},
        };
        return n;
    }
    int32_t ints_[16] = {};
    float floats_[4] = {};
    char move_[32] = {};
    char label_[32] = "door";
    char lastMove_[32] = {};
};

// The runner over a scratch package folder holding the script.
struct Runner {
    std::filesystem::path root;
    Runner() {
        root = std::filesystem::temp_directory_path() / ("bench_lua_" + std::to_string(::getpid()));
        test_support::prepareJavaFolders(root);
        std::filesystem::create_directories(root / "pkg/game_field/luaVill");
        std::ofstream(root / "pkg" / kScript, std::ios::binary) << readSource("actor.lua");
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        CFileManagerSkein::CreateInstance();
        CFileManagerSkein::Instance()->OpenGlobalDark(false);
        CFileManagerSkein::Instance()->InitDefFileSystem();
        engine::LuaEngine::destroyInstance();
        new LuaExecuteMgr();
    }
    ~Runner() {
        delete LuaExecuteMgr::m_sSingleton;
        engine::LuaEngine::destroyInstance();
        CFileManagerSkein::DestoryInstance();
        JNI_OnUnload(GetJavaVM(), nullptr);
        std::filesystem::remove_all(root);
    }
    bool launch(BenchTask& task, int owner, int& id) {
        LuaExecuteMgr* m = LuaExecuteMgr::m_sSingleton;
        m->setScript(kScript, true);
        return m->LaunchScript(&task, id, owner);
    }
};

const int kModes[] = {1, 2, 3, 4, 6};

// The plain script in a LuaJIT state of its own: one set of launches per call of run().
class PlainYardstick {
public:
    explicit PlainYardstick(const char* pattern) : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        const std::string dir = LUA_BENCH_DIR;
        if (luaL_loadfile(L_, (dir + "/plain_driver.lua").c_str()) != 0) {
            fail();
            return;
        }
        lua_pushstring(L_, (dir + "/actor.lua").c_str());
        lua_pushstring(L_, pattern);
        lua_pushinteger(L_, kLaunches);
        if (lua_pcall(L_, 3, 1, 0) != 0 || !lua_isfunction(L_, -1)) {
            fail();
            return;
        }
        ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
        run();  // warms the state up, as the runner's first set does
    }
    ~PlainYardstick() { lua_close(L_); }
    PlainYardstick(const PlainYardstick&) = delete;
    PlainYardstick& operator=(const PlainYardstick&) = delete;
    bool ok() const { return ref_ != LUA_NOREF; }
    const std::string& error() const { return error_; }
    bool run() {
        if (!ok()) return false;
        lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
        if (lua_pcall(L_, 0, 0, 0) == 0) return true;
        fail();
        return false;
    }

private:
    void fail() {
        error_ = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "the plain script failed";
        lua_settop(L_, 0);
        if (ref_ != LUA_NOREF) luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
        ref_ = LUA_NOREF;
    }
    lua_State* L_;
    int ref_ = LUA_NOREF;
    std::string error_;
};

// Seconds of one plain set, timed.
double timedPlainSet(PlainYardstick& plain) {
    auto t0 = std::chrono::steady_clock::now();
    plain.run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(benchmark::State& state, double seconds, double plainSeconds, const PlainYardstick& plain) {
    const double perSet = seconds / double(state.iterations());
    state.counters["us_per_launch"] = perSet / kLaunches * 1e6;
    if (!plain.ok()) {
        state.SkipWithError(("no plain yardstick: " + plain.error()).c_str());
        return;
    }
    const double plainPerSet = plainSeconds / double(state.iterations());
    state.counters["plain_us_per_launch"] = plainPerSet / kLaunches * 1e6;
    state.counters["ratio"] = perSet / plainPerSet;
}

void BM_Launch_SameObject(benchmark::State& state) {
    Runner runner;
    BenchTask a(10);
    PlainYardstick plain("same");
    int id = 10;
    double seconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kLaunches; ++i) {
            a.setMode(kModes[i % 5]);
            if (!runner.launch(a, 10, id)) state.SkipWithError("the script failed");
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        plainSeconds += timedPlainSet(plain);
    }
    report(state, seconds, plainSeconds, plain);
}
BENCHMARK(BM_Launch_SameObject)->Unit(benchmark::kMicrosecond);

// Objects 10 and 20 take turns; with `uncached` the runner's caches are emptied before every
// launch.
void alternate(benchmark::State& state, bool uncached) {
    Runner runner;
    BenchTask a(10), b(20);
    PlainYardstick plain("alternating");
    int idA = 10, idB = 20;
    double seconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kLaunches; ++i) {
            BenchTask& t = i % 2 ? b : a;
            t.setMode(kModes[i % 5]);
            if (uncached) LuaExecuteMgr::m_sSingleton->ClearCacheLuaBuffer();
            if (!runner.launch(t, i % 2 ? 20 : 10, i % 2 ? idB : idA)) state.SkipWithError("the script failed");
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        plainSeconds += timedPlainSet(plain);
    }
    report(state, seconds, plainSeconds, plain);
}

void BM_Launch_Alternating(benchmark::State& state) { alternate(state, false); }
BENCHMARK(BM_Launch_Alternating)->Unit(benchmark::kMicrosecond);

// Each run reads and compiles the text again (a runner without its chunk cache compiles at every
// such run; this also pays the read).
void BM_Launch_AlternatingUncached(benchmark::State& state) { alternate(state, true); }
BENCHMARK(BM_Launch_AlternatingUncached)->Unit(benchmark::kMicrosecond);

// A script that never ends, stopped at the engine's instruction budget: how long a launch past
// its budget holds the frame.
void BM_RunPastTheBudget(benchmark::State& state) {
    Runner runner;
    engine::LuaEngine* lua = engine::LuaEngine::getInstance();
    for (auto _ : state)
        if (lua->executeString("while true do end") != 0) state.SkipWithError("the endless script returned");
    state.counters["budget_instructions"] = double(engine::LuaEngine::kScriptBudget);
}
BENCHMARK(BM_RunPastTheBudget)->Unit(benchmark::kMillisecond);

}  // namespace
