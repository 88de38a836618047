// The stage hub's snapshot on a stage at the records' capacities: 450 actors in the villager
// manager's object map (walkers, traps and the two soul templates), 20 angels and 100 generators
// (99 of the table and the delay builder), every actor with its node, on the fixture stage's map.
// Measured: CityMgr::Serialization into a zeroed root (the fill of the background path), the first
// restore pass as the set-up runs it (ArmaObjStart with a snapshot: reading and checking the file,
// unpacking, the managers' restore) and the second pass (Deserialization_Delay).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GameLogic/StageObjectTable.h"
#include "Protocol/SaveRecords.h"
#include "Record/InstantSave.h"
#include "Record/InstantSaveRoot.h"
#include "tests/common_table/SylkText.h"
#include "tests/support/FixtureStage.h"

namespace {

using fixture_stage::StagePlay;
using pelmobile::City_Serialize_Infos;

constexpr int kObjects = 450;  // with the two soul templates
constexpr int kAngels = 20;
constexpr int kGenerators = 99;  // and the delay builder

// The stage's object table at the capacities.
std::string generatedTable() {
    std::vector<std::vector<std::string>> g{
        {"villType", "mutualObjID", "customBorn", "objType", "faceAngle", "delayTime", "personID", "locRf_start",
         "LocRf_end", "luaName", "luaParam"},
        {"lead"}};
    auto at = [](int i) { return std::to_string(i % 16 - 8) + ".5," + std::to_string(i / 16 % 16 - 8) + ".5,0"; };
    auto row = [&](int kind, int id, int type, const std::string& place, const char* script) {
        g.push_back({"=" + std::to_string(kind), "=" + std::to_string(id), "=0", "=" + std::to_string(type), "=0", "",
                     "", place, "", script, ""});
    };
    for (int i = 0; i < kObjects - 2; ++i) row(i % 2 ? 0 : 1, 1000 + i, i % 2 ? 2 : 1, at(i), "fixture_actor");
    row(0, 90000001, 4, "", "fixture_actor");
    row(0, 90000002, 4, "", "fixture_actor");
    for (int i = 0; i < kAngels; ++i) row(3, 3000 + i, 3, at(i * 7), "fixture_actor");
    for (int i = 0; i < kGenerators; ++i) row(4, 4000 + i, 0, "", "fixture_actor");
    return "UTF8" + sylk_text::fromGrid(g);
}

// The file layer, the script runner and the stage, made once for the whole run.
struct Bench {
    std::filesystem::path root;
    StagePlay play;
    LuaExecuteMgr* lua = nullptr;
    std::unique_ptr<City_Serialize_Infos> saved;
    bool ready = false;

    Bench() {
        if (!std::getenv("GAME_SOURCE_DIR")) setenv("GAME_SOURCE_DIR", GAME_SOURCE_ROOT, 0);
        root = std::filesystem::temp_directory_path() / ("bench_stage_hub_" + std::to_string(getpid()));
        openScriptPackage(root);
        engine::setLogSink([](const std::string&) {});
        fixture_stage::install(root / "pkg");
        test_support::putFile(root / "pkg", StageObjectTable::pathOf(fixture_stage::kStageName), generatedTable());
        lua = new LuaExecuteMgr();
        ready = play.up() && play.startStage();
        if (!ready) return;
        saved = std::make_unique<City_Serialize_Infos>();
        saved->construct();
        ready = play.city->Serialization(saved.get());
    }
    // Only the scratch folder goes at exit; the rest lives as long as the process.
    ~Bench() { std::filesystem::remove_all(root); }
    // Stores the saved root as the stage's snapshot file.
    bool store() {
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[instant_save::kBufferSize]);
        int rc = 0;
        const unsigned size = instant_save::packRoot(*saved, buffer.get(), &rc);
        return size && play.record->TriggerInstantSave(buffer.get(), size);
    }
    // The stage left and set up again up to the first pass.
    bool setUpToActors() {
        play.stopNodes();
        play.city->CleanGame();
        play.dropNodes();
        return play.city->GameStart(play.scene) == 1 && play.city->VillObjStart() == 1;
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_Serialization(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) return state.SkipWithError("the stage did not set up");
    auto root = std::make_unique<City_Serialize_Infos>();
    const auto& actors = b.saved->stVillager_mgr_infos;
    state.counters["actors"] = actors.iVVillagers_size;
    state.counters["angels"] = b.saved->stAngel_mgr_infos.iM_vAngels_size;
    state.counters["generators"] = actors.iVJetGenerator_size;
    for (auto _ : state) {
        state.PauseTiming();
        root->construct();
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.play.city->Serialization(root.get()));
    }
}
BENCHMARK(BM_Serialization)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_FirstRestorePass(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) return state.SkipWithError("the stage did not set up");
    for (auto _ : state) {
        state.PauseTiming();
        if (!b.store() || !b.setUpToActors()) return state.SkipWithError("no snapshot");
        state.ResumeTiming();
        benchmark::DoNotOptimize(b.play.city->ArmaObjStart());
        state.PauseTiming();
        if (!b.play.record->instantRestorePending()) return state.SkipWithError("the snapshot was not restored");
        b.play.city->Deserialization_Delay();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstRestorePass)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SecondRestorePass(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ready) return state.SkipWithError("the stage did not set up");
    for (auto _ : state) {
        state.PauseTiming();
        if (!b.store() || !b.setUpToActors() || b.play.city->ArmaObjStart() != 1 ||
            !b.play.record->instantRestorePending())
            return state.SkipWithError("no snapshot");
        state.ResumeTiming();
        b.play.city->Deserialization_Delay();
    }
}
BENCHMARK(BM_SecondRestorePass)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
