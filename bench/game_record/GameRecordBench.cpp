// A synchronous save of the player record (image, check value, scrambling, atomic replace of the
// file) and a load of it (read, unscrambling, check value, layout checks, taking it). The record
// carries a full play history and a page address, the largest tail the game writes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Android/JniBridge.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Stream/FileManagerLight.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "tests/support/JavaFolders.h"

namespace {

struct Files {
    std::filesystem::path root;
    std::unique_ptr<CFileManagerLight> fm;
    explicit Files(const std::string& base) {
        root = std::filesystem::path(base) / ("bench_record_" + std::to_string(::getpid()));
        test_support::prepareJavaFolders(root);
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        fm = test_support::newFileManager();
        game_record_env::setFileManager(fm.get());
    }
    ~Files() {
        game_record_env::setFileManager(nullptr);
        fm.reset();
        JNI_OnUnload(GetJavaVM(), nullptr);
        std::filesystem::remove_all(root);
    }
};

std::unique_ptr<CGameRecord> fullRecord() {
    auto r = std::make_unique<CGameRecord>();
    r->UpdateStageInfo(true);
    r->setPageUrl("https://comments.example/board?page=record&lang=en&device=0123456789ABCDEF");
    _STAGE_PLAY e{};
    for (int i = 0; i < CGameRecord::kMaxHistory; ++i) {
        e.stageId = uint8_t(2 + i % 6);
        e.clicks = uint32_t(i * 7);
        e.time = 1767225600 + i;
        r->appendHistory(e);
    }
    for (auto& t : r->getSysSave()->evalutions)
        for (int i = 0; i < 100; ++i) t.rankScores[i] = 100000 - i * 37;
    return r;
}

void saveBench(benchmark::State& state, const char* base) {
    Files files(base);
    auto r = fullRecord();
    for (auto _ : state) {
        if (!r->Saving(true)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(files.root / "files" / CGameRecord::kFileNames[1])));
}

void BM_SaveSync(benchmark::State& state) { saveBench(state, "/tmp"); }
BENCHMARK(BM_SaveSync)->Unit(benchmark::kMillisecond);

// The same on a memory file system: the save without the disk's sync.
void BM_SaveSyncMemoryFs(benchmark::State& state) { saveBench(state, "/dev/shm"); }
BENCHMARK(BM_SaveSyncMemoryFs)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    Files files("/tmp");
    auto r = fullRecord();
    r->Saving(true);
    r->Saving(true);
    r.reset();
    auto loader = std::make_unique<CGameRecord>();
    for (auto _ : state) {
        loader->UnlockAllEvalution();
        // A record that has loaded only takes a newer file: start from a fresh one each time.
        state.PauseTiming();
        loader.reset();
        game_record_env::setFileManager(nullptr);
        loader = std::make_unique<CGameRecord>();
        game_record_env::setFileManager(files.fm.get());
        state.ResumeTiming();
        if (!loader->Loading(nullptr, 1)) state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

}  // namespace
