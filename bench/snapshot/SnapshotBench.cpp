// The background path of a stage snapshot for the full root record (every list at its cap, every
// text at its longest): the gate, packing in the varint form, the check value, scrambling, the
// synchronous atomic write of "InstantSave.bin" and the player record's synchronous save with the
// mark. The stage hub's filling is a copy of a ready root here. Then its pieces alone, and the
// restore (read and check at start, unpacking).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Android/JniBridge.h"
#include "Protocol/SaveRecords.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Record/InstantSave.h"
#include "Record/InstantSaveRoot.h"
#include "Stream/FileManagerLight.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "tests/save_records/RecordWalk.h"
#include "tests/support/JavaFolders.h"
#include "tests/support/RecordFolders.h"

namespace {

// Times writing, packing, sealing and restoring a stage snapshot, with a fixed stage and a
// prepared root in place of a running game. The stage view answers the record's questions with
// constants, and the hub copies the prepared root into the one it is given. Env ties a record to
// its own folder and must exist before a snapshot is taken or restored. The pack and seal timings
// need no Env and work on memory alone.
struct Model : GameRecordStageView {
    // The restore timing puts this same 5 into the record's flags, so the two must be changed
    // together.
    int stageId() const override { return 5; }
    // The setters drop their values, so every pass sees the same stage whatever the snapshot code
    // stores.
    void setStageId(int) override {}
    int stageState() const override { return 0; }
    int completeScore() const override { return 0; }
    void setCompleteScore(int) override {}
    int completeKill() const override { return 0; }
    int maxCombo() const override { return 0; }
    int leftHP() const override { return 0; }
    int mistakeKill() const override { return 0; }
    int unsoulKill() const override { return 0; }
    int durationPlayed() const override { return 600; }
    void setDurationPlayed(int) override {}
    std::vector<int> killCounts() const override { return {10, 12}; }
    std::vector<int> killWanted() const override { return {}; }
    bool goalReached(int) const override { return false; }
    uint32_t keptBits() const override { return 0; }
    void setKeptBits(uint32_t) override {}
    uint32_t gameTick() const override { return 600000; }
};

struct Hub : InstantSaveStage {
    // Not owned: it must be set before the hub is used, and the root behind it must outlive the
    // hub's last call.
    const pelmobile::City_Serialize_Infos* ready = nullptr;
    bool playSceneExists() const override { return true; }
    bool cameraRestore() const override { return true; }
    bool Serialization(pelmobile::City_Serialize_Infos& root) override {
        // A byte copy takes over any pointers in the root as they are, so this holds only while
        // the root owns nothing outside itself. The cast to void tells the compiler that the raw
        // overwrite of a class object is meant.
        std::memcpy(static_cast<void*>(&root), ready, sizeof root);
        return true;
    }
};

// Builds the root on the heap and hands ownership to the caller. construct comes before the fill,
// which writes into the object it has set up.
std::unique_ptr<pelmobile::City_Serialize_Infos> fullRoot() {
    auto r = std::make_unique<pelmobile::City_Serialize_Infos>();
    r->construct();
    recordwalk::Filler f(true, 2024);
    recordwalk::fill(*r, f);
    return r;
}

// The environment receives plain pointers to fm and model, so both must stay in place while the
// record is in use. The unique pointers and the declared destructor leave Env neither copyable nor
// movable, which keeps those addresses valid.
struct Env {
    std::filesystem::path root;
    std::unique_ptr<CFileManagerLight> fm;
    Model model;
    std::unique_ptr<CGameRecord> record;
    explicit Env(const std::string& base) {
        // The base folder decides which file system is measured, and the process id keeps parallel
        // runs apart.
        root = std::filesystem::path(base) / ("bench_snapshot_" + std::to_string(::getpid()));
        test_support::prepareJavaFolders(root);
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        fm = test_support::newFileManager();
        // The file manager and stage view are registered before the record is made, so they are in
        // place for its constructor and for the two calls after it.
        game_record_env::setFileManager(fm.get());
        game_record_env::setStageView(&model);
        record = std::make_unique<CGameRecord>();
        record->UpdateStageInfo(true);
        record->iDataStart();
    }
    // Runs before the members are destroyed, so the record, file manager and folder path are all
    // still there for the helper.
    ~Env() { test_support::releaseRecordFiles(record, fm, root); }
    // This overload of file_size throws when the file is missing, so a snapshot must have been
    // written first.
    size_t fileSize() const { return std::filesystem::file_size(root / "files" / instant_save::kFileName); }
};

// Env is built outside the loop, so folder and record set-up are not timed. Each pass takes a
// whole snapshot of the same root under the same file name.
void backgroundPath(benchmark::State& state, const char* base) {
    Env env(base);
    auto ready = fullRoot();
    Hub hub;
    hub.ready = ready.get();
    for (auto _ : state) {
        if (instant_save::take(*env.record, hub) != instant_save::TakeResult::Written)
            state.SkipWithError("snapshot not written");
    }
    // The rate counts bytes of the finished file, not of the root in memory: 10 passes with a
    // 50000 byte file count as 500000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(env.fileSize()));
    state.counters["file_bytes"] = double(env.fileSize());
}

void BM_BackgroundPathFullRoot(benchmark::State& state) { backgroundPath(state, "/tmp"); }
// Wall time is used because waiting for the disk costs hardly any processor time and would
// otherwise be left out.
BENCHMARK(BM_BackgroundPathFullRoot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on a memory file system: the path without the disk's syncs.
void BM_BackgroundPathFullRootMemoryFs(benchmark::State& state) { backgroundPath(state, "/dev/shm"); }
BENCHMARK(BM_BackgroundPathFullRootMemoryFs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PackFullRoot(benchmark::State& state) {
    auto root = fullRoot();
    // Plain new leaves the bytes unset, so the buffer holds nothing meaningful until packRoot has
    // written its first size bytes.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[instant_save::kBufferSize]);
    // Declared outside the loop because the byte rate below needs the packed size from the last
    // pass.
    unsigned size = 0;
    for (auto _ : state) {
        size = instant_save::packRoot(*root, buffer.get(), nullptr);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_PackFullRoot)->Unit(benchmark::kMillisecond);

void BM_SealFullRoot(benchmark::State& state) {
    auto root = fullRoot();
    std::vector<unsigned char> buffer(instant_save::kBufferSize);
    const unsigned size = instant_save::packRoot(*root, buffer.data(), nullptr);
    CommonDOVLib lib;
    // The buffer is packed once and not refilled, so from the second pass on seal works on what
    // the pass before left there. The length stays the same throughout.
    for (auto _ : state) benchmark::DoNotOptimize(instant_save::seal(lib, buffer.data(), size, 674));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_SealFullRoot)->Unit(benchmark::kMillisecond);

// The seal over the pack of the same root, alternating in the same run.
void BM_SealVsPackRoot(benchmark::State& state) {
    auto root = fullRoot();
    std::vector<unsigned char> buffer(instant_save::kBufferSize);
    CommonDOVLib lib;
    using Clock = std::chrono::steady_clock;
    // The braces matter: a duration declared without them starts with an undefined value, and both
    // are summed into below.
    Clock::duration pack{}, seal{};
    unsigned size = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Packing again on each pass gives seal a freshly packed buffer, unlike the timing of seal
        // alone.
        size = instant_save::packRoot(*root, buffer.data(), nullptr);
        benchmark::DoNotOptimize(size);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(instant_save::seal(lib, buffer.data(), size, 674));
        auto t2 = Clock::now();
        pack += t1 - t0;
        seal += t2 - t1;
    }
    // Both totals cover the same passes, so the count cancels out: 30 ms of sealing over 60 ms of
    // packing gives 0.5.
    state.counters["ratio"] = double(seal.count()) / double(pack.count());
    state.counters["seal_ms"] = std::chrono::duration<double, std::milli>(seal).count() / double(state.iterations());
    state.counters["pack_ms"] = std::chrono::duration<double, std::milli>(pack).count() / double(state.iterations());
}
// At least a second of running spreads brief disturbances over many passes of both halves.
BENCHMARK(BM_SealVsPackRoot)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// At start: the file read, unscrambled and checked; at the stage's start: handed out and unpacked.
void BM_RestoreFullRoot(benchmark::State& state) {
    Env env("/tmp");
    auto ready = fullRoot();
    Hub hub;
    hub.ready = ready.get();
    // The file is written once, ahead of the loop. Without it there is nothing to restore, so the
    // run ends here.
    if (instant_save::take(*env.record, hub) != instant_save::TakeResult::Written) {
        state.SkipWithError("snapshot not written");
        return;
    }
    // Read after the snapshot is taken, so this is the value that belongs to the file just
    // written.
    const uint32_t check = env.record->getSysSave()->snapshotChecksum;
    for (auto _ : state) {
        state.PauseTiming();
        // The check value and the stage field are put back before each pass, untimed, so every
        // restore starts from a record that points to the snapshot.
        env.record->getSysSave()->snapshotChecksum = check;
        env.record->getSysSave()->sysFlags = sys_flags::withField(env.record->getSysSave()->sysFlags,
                                                                  sys_flags::kSnapshotStageShift, 4, 5);
        state.ResumeTiming();
        // The order matters: the file is loaded into the record, restore hands out the root from
        // it, and releaseRestore ends the pass. All three are timed.
        env.record->LoadInstantSnap();
        auto back = instant_save::restore(*env.record);
        if (!back) state.SkipWithError("not restored");
        instant_save::releaseRestore(*env.record);
    }
}
BENCHMARK(BM_RestoreFullRoot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
