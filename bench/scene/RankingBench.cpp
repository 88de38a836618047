// Opening the stage ranking panel at rank 95 (its first window of ten rows) against building all
// 100 rows of the same list at once, over the sample layout. The panel is made outside the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "Record/GameRecord.h"
#include "Scene/GameRankingList.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Scene.h"

namespace {

struct World {
    std::unique_ptr<CGameRecord> record;
    engine::Scene* scene = nullptr;
    World() {
        const auto data = std::filesystem::path(GAME_SOURCE_DIR) / "data";
        const auto scratch = std::filesystem::temp_directory_path() / ("bench_scene_" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch);
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder(data.string(), scratch.string()));
        engine::Director* d = engine::Director::getInstance();
        d->setOpenGLView(engine::GLView::createWithRect("bench", engine::Rect(0, 0, 1280, 720)));
        record = std::make_unique<CGameRecord>();
        _SAVE_INFO::_SAVE_EVALUTION& e = record->getSysSave()->evalutions[8];
        for (int r = 1; r <= 100; ++r) {
            std::snprintf(e.rankNames[r - 1], sizeof(e.rankNames[r - 1]), "player %d", r);
            e.rankScores[r - 1] = 100000 - r * 7;
        }
        e.playerRank = 95;
        scene = engine::Scene::create();
        d->runWithScene(scene);
    }
};

World& world() {
    static World w;
    return w;
}

// Times `fill` on a new panel each pass; making and dropping the panel is not timed.
template <class Fill>
void Measure(benchmark::State& state, Fill fill) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        GameRankingList* p = GameRankingList::create();
        w.scene->addChild(p);
        state.ResumeTiming();
        fill(p);
        rankData* list = p->dataOf(7);
        if (!list) {
            state.SkipWithError("the ranking panel has no list: its layout was not read");
            break;
        }
        benchmark::DoNotOptimize(list->window.rows().size());
        state.PauseTiming();
        p->removeFromParent();
        state.ResumeTiming();
    }
}

void OpenAtRank95(benchmark::State& state) {
    Measure(state, [](GameRankingList* p) { p->showFirstRankingList(); });
}

void BuildAllHundred(benchmark::State& state) {
    Measure(state, [](GameRankingList* p) {
        if (rankData* list = p->dataOf(7)) list->window.setRankScroll(1, 100, false);
    });
}

}  // namespace

BENCHMARK(OpenAtRank95)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildAllHundred)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
