// The HUD's frame step over the sample layout: idle (nothing queued), and with a burst of 20
// refresh codes (wanted kills) in one frame, beside one whole engine frame of the scene that holds
// the HUD (scheduler, actions and the HUD's own step), for scale.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "Common/PlatClock.h"
#include "Record/GameRecord.h"
#include "Scene/GameAchieveEffect.h"
#include "Scene/GameMenu.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "clock/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Scene.h"

namespace {

// Sets up one HUD on a simulated clock, in a running scene, and times its step in three ways. The
// world is built on the first call and shared by the three timings, so state left by one carries
// into the next. Two of them call the HUD's update directly, without the director and with the
// clock standing still, while the third moves the clock and runs the director's loop.
struct World {
    std::unique_ptr<CGameRecord> record;
    std::unique_ptr<CStageInfoMgr> stage;
    std::unique_ptr<CityMgr> city;
    engine::Scene* scene = nullptr;
    GameMenu* hud = nullptr;
    World() {
        // The simulated clock is chosen before the tick counter starts, so that the counter begins
        // on the clock the engine timing advances by hand.
        platform::clock::useSimulated();
        _PlatTickInit();
        const auto data = std::filesystem::path(GAME_SOURCE_DIR) / "data";
        // The process id in the name keeps two runs at the same time from sharing a scratch
        // folder.
        const auto scratch = std::filesystem::temp_directory_path() / ("bench_menu_" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch);
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder(data.string(), scratch.string()));
        engine::Director* d = engine::Director::getInstance();
        d->setOpenGLView(engine::GLView::createWithRect("bench", engine::Rect(0, 0, 1280, 720)));
        record = std::make_unique<CGameRecord>();
        stage = std::make_unique<CStageInfoMgr>();
        stage->m_iStageId = 8;
        stage->m_nKillTarget = 10;
        // Milestones and wanted ids have three entries each, and the last milestone equals the
        // kill target of 10.
        stage->m_vKillMilestones = {3, 6, 10};
        stage->m_vKillWanted = {501, 502, 503};
        city = std::make_unique<CityMgr>();
        scene = engine::Scene::create();
        d->runWithScene(scene);
        hud = GameMenu::create();
        scene->addChild(hud);
        hud->initScene(hud->getTaskLayout(), hud->getHeartLayout(), hud->getNoticeLayout(), hud->getPaperLayout(),
                       hud->getBrokenLayout(), hud->getEyeLayout(), hud->getSkipLayout());
        GameAchieveEffect* popup = GameAchieveEffect::create();
        scene->addChild(popup);
        hud->setachieveEffect(popup);
        city->setGameMenu(hud);
        // One frame runs here, so work done only on the first frame stays out of the timings.
        d->mainLoop(1.f / 60.f);
    }
};

World& world() {
    static World w;
    return w;
}

void HudStepIdle(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) w.hud->update(1.f / 60.f);
}
BENCHMARK(HudStepIdle);

void HudStepBurstOf20(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.stage->m_vWantedToShow.assign(20, 777);  // no head has this id: the codes are taken, nothing moves
        // Both the list and this flag are set again on each pass, outside the timing, because the
        // step takes the codes.
        w.stage->m_bRefresh = true;
        state.ResumeTiming();
        w.hud->update(1.f / 60.f);
    }
}
BENCHMARK(HudStepBurstOf20);

void EngineFrameWithHud(benchmark::State& state) {
    World& w = world();
    engine::Director* d = engine::Director::getInstance();
    for (auto _ : state) {
        // One frame at 60 per second is 1000000 / 60 = 16666.7 microseconds, rounded up, which
        // matches the 1/60 s step passed below.
        platform::clock::advanceMicros(16667);
        d->mainLoop(1.f / 60.f);
    }
    benchmark::DoNotOptimize(w.hud);
}
BENCHMARK(EngineFrameWithHud);

}  // namespace
