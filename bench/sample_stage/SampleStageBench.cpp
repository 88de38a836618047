// The stage sub-step (the action core and CityMgr::UpdateStep) on a generated stage of 450
// walking villagers, 20 angels and 100 interactive objects on a 120 x 90 field in place of the
// main-line sample stage's map,
// and the headless speed of the main-line sample stage itself (no pictures), in simulated seconds
// per wall second. The package is a scratch copy of data/; the generated stage replaces the
// stage's object table in the copy. The generated stage also runs at three and ten times its
// content on a longer field, to show how the sub-step's cost grows with the actors.
//
// Why the grown stage sits on cell centres: on the lattice of whole cells every walker and site
// stands on a cell line, and which of the two cells such a point falls in depends on rounding
// that changes with the field's size. On the field ten times as long a third of the walkers then
// start their legs from the neighbouring cell, walk into their neighbours and run their script
// every other step, where on the short field one in twelve does: the stage is no longer the same
// stage grown. One object table also holds at most 5001 rows, so ten times the content (5703
// rows) loses 701 props, the clock and the soul templates; eight times (4563 rows) is the largest
// that is whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GameRender/Map/Path/MapGridData.h"
#include "GridArt.h"
#include "tests/common_table/SylkText.h"
#include "tests/support/SampleEngine.h"
#include "tests/support/SampleStagePlay.h"

namespace {

namespace fs = std::filesystem;

// Place i of a lattice of 37 x (13 x scale) places three cells apart (walkers and their sites),
// moved by (dx, dy) for the props and angels between them; on cell centres when `centre`, else
// on the corners of the cells.
std::string place(int i, int dx, int dy, int scale = 1, bool centre = false) {
    const char* half = centre ? ".5" : "";
    return std::to_string(-55 + (i % 37) * 3 + dx) + half + "," +
           std::to_string(-40 + (i / 37) % (13 * scale) * 3 + dy) + half + ",0";
}

// The stage's object table with the walkers, angels and props, the clock generator and the soul
// templates, on a lattice of the given scale.
std::string generatedTable(int walkers, int angels, int props, int scale = 1, bool centre = false) {
    std::vector<std::vector<std::string>> g{
        {"mutualObjID", "villType", "customBorn", "objType", "faceAngle", "locRf_start", "luaName"}, {"=0"}};
    for (int i = 0; i < walkers; ++i)
        g.push_back({"=" + std::to_string(10000 + i), "=1", "=1", i % 2 ? "=802" : "=801", "=0",
                     place(i, 0, 0, scale, centre), "villager_walk"});
    for (int i = 0; i < angels; ++i)
        g.push_back({"=" + std::to_string(30000 + i), "=3", "=1", "=831", "=0", place(i * 7, 1, 1, scale, centre),
                     "angel_watch"});
    for (int i = 0; i < props; ++i)
        g.push_back({"=" + std::to_string(20000 + i), "=0", "=0", "=811", "=0", place(i * 4, 1, 1, scale, centre),
                     "trap_rake"});
    g.push_back({"=4001", "=4", "=1", "=0", "=0", "", "clock_hours"});
    g.push_back({"=90000001", "=0", "=0", "=841", "=0", "", "soul"});
    g.push_back({"=90000002", "=0", "=0", "=842", "=0", "", "soul"});
    return sylk_text::fromGrid(g);
}

// The engine, the file layer and the script runner over a scratch copy of data/, and the stage.
struct Bench : sample_stage::SampleStagePlay {
    // table: the stage's object table (the sample's when empty); wide: the map made 120 x 90 cells,
    // or 90 x scale rows for a lattice of that scale, its sites on cell centres when `centre`.
    explicit Bench(const std::string& table, bool wide = false, int scale = 1, bool centre = false)
        : scale(scale), centre(centre) {
        eng.up("bench_sample_stage", "run");
        eng.record.reset();
        pkg = eng.scratch / "pkg";
        fs::copy(test_support::sourceDir() / "data", pkg, fs::copy_options::recursive);
        if (!table.empty()) std::ofstream(pkg / "game_field/config/mutualObj_meadow.slk") << table;
        if (wide) widen();
        engine::FileUtils::destroyInstance();
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder(pkg.string(), (eng.scratch / "files").string()));
        files.up(pkg.string(), (eng.scratch / "files").string());
        ok = start(8);
    }
    ~Bench() {
        dropCircle();
        down();
        files.down();
        eng.down();
    }
    // Map 8 as a walkable field of 120 x (90 x scale) cells (the sites stay where they are).
    void widen() {
        const int rows = 90 * scale;
        std::ofstream(pkg / "game_field/config/mapInfo.slk") << sylk_text::fromGrid(
            {{"mapId", "name", "canvas_size", "grid_size"},
             {"=0"},
             {"=8", "meadow", "2400," + std::to_string(1600 * scale), "120," + std::to_string(rows)}});
        std::string art;
        for (int y = 0; y < rows; ++y) art += std::string(120, '.') + "\n";
        MapGridData grid;
        std::string error;
        if (!gridart::parse(art, 8, grid, &error)) return;
        const std::vector<uint8_t> bytes = grid.saveToBytes();
        // The walkers' sites: rows of 37 on the walkers' lattice (a hub at the head of each row,
        // one block a row), each linked to its neighbours in the row (see villager_walk.lua).
        std::vector<std::vector<std::string>> sites{{"id", "type", "locRf3", "blockId", "links"}, {"=0"}};
        for (int k = 0; k < 481 * scale; ++k) {
            std::string links;
            if (k % 37 != 0) links += std::to_string(20000 + k - 1);
            if (k % 37 != 36) links += (links.empty() ? "" : ",") + std::to_string(20000 + k + 1);
            sites.push_back({"=" + std::to_string(20000 + k), k % 37 == 0 ? "Act_hub" : "Act_move",
                             place(k, 0, 0, scale, centre), "=" + std::to_string(k / 37 + 1), links});
        }
        std::ofstream(pkg / "game_field/config/mapSiteLink_meadow.slk") << sylk_text::fromGrid(sites);
        std::ofstream(pkg / "game_field/config/grids/grids_map8.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    int scale = 1;
    bool centre = false;
    test_support::SampleEngine eng;
    fs::path pkg;
    sample_stage::SampleFiles files;
    bool ok = false;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Each iteration times 600 sub-steps (10 s of play) one by one; the counters are the median and
// the 99th percentile of one sub-step in milliseconds.
void BM_StageSubStep(benchmark::State& state) {
    Bench b(generatedTable(450, 20, 100), true);
    if (!b.ok) {
        state.SkipWithError("the generated stage does not set up");
        return;
    }
    b.steps(60);  // everyone born and walking
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 600; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            b.frame();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["actors"] = double(b.city->getMutualObjMgr()->getObjects().size());
    int walking = 0;
    for (const auto& [id, obj] : b.city->getMutualObjMgr()->getObjects())
        walking += obj->m_villType == VillagerBase::kVill_Walker && obj->m_iAction != 0 && obj->getArma() &&
                   obj->getArma()->getIsActiveCollide();
    state.counters["walking"] = walking;
}
BENCHMARK(BM_StageSubStep)->Unit(benchmark::kMillisecond)->Iterations(3);

// The median sub-step (ms) of the generated stage at `scale` times the content of BM_StageSubStep
// on a field `scale` times as long (its lattice on cell centres when `centre`), over `steps`
// sub-steps after everyone is born; the actors in `actors`. Negative when the stage does not set up.
double medianSubStep(int scale, int steps, double* actors, bool centre) {
    Bench b(generatedTable(450 * scale, 20 * scale, 100 * scale, scale, centre), true, scale, centre);
    if (!b.ok) return -1;
    b.steps(60);
    std::vector<double> ms;
    for (int i = 0; i < steps; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        b.frame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    *actors = double(b.city->getMutualObjMgr()->getObjects().size());
    return percentile(ms, 0.5);
}

// The same sub-step as the stage grows, in one run: on cell centres at one, three and eight times
// the content ("x1", "x3", "x8"), where "ratio" is the time per actor at eight times over the time
// per actor at one time (1 when the step grows as the actors do); and as it was measured before, on
// cell corners at one, three and ten times ("corner_x1", ...), whose ten times is short of 701
// props, the clock and the souls, with that ratio in "corner_ratio".
void BM_StageSubStepAsItGrows(benchmark::State& state) {
    struct Row {
        const char* name;
        int scale;
        bool centre;
        double actors = 0, median = 0, perActor = 0;
    };
    Row rows[] = {{"x1", 1, true},         {"x3", 3, true},         {"x8", 8, true},
                  {"corner_x1", 1, false}, {"corner_x3", 3, false}, {"corner_x10", 10, false}};
    for (auto _ : state) {
        for (Row& r : rows) {
            r.median = medianSubStep(r.scale, 300, &r.actors, r.centre);
            if (r.median < 0 || r.actors <= 0) {
                state.SkipWithError("the generated stage does not set up");
                return;
            }
            r.perActor = r.median * 1000.0 / r.actors;
        }
    }
    for (const Row& r : rows) {
        const std::string at = r.name;
        state.counters[at + "_actors"] = r.actors;
        state.counters[at + "_median_ms"] = r.median;
        state.counters[at + "_us_per_actor"] = r.perActor;
    }
    state.counters["ratio"] = rows[2].perActor / rows[0].perActor;
    state.counters["corner_ratio"] = rows[5].perActor / rows[3].perActor;
    state.counters["target"] = 1.2;
}
BENCHMARK(BM_StageSubStepAsItGrows)->Unit(benchmark::kMillisecond)->Iterations(1);

// Two minutes of the main-line sample stage (the clock runs out), without pictures.
void BM_HeadlessSpeed(benchmark::State& state) {
    double simulated = 0.0, wall = 0.0;
    for (auto _ : state) {
        Bench b("");
        if (!b.ok) {
            state.SkipWithError("the sample stage does not set up");
            return;
        }
        b.steps(60);
        b.tap(2001);
        b.tap(2001);
        const auto t0 = std::chrono::steady_clock::now();
        b.steps(60 * 120);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        simulated += 120.0;
    }
    state.counters["x_real_time"] = wall > 0 ? simulated / wall : 0.0;
}
BENCHMARK(BM_HeadlessSpeed)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
