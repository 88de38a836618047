// The HUD's frame step on the main-line sample stage in play, beside the play scene's own step in
// the same run. The host plays the way in on the sample package in process (the agreement, new
// game, the console's jump to stage 8, the start screen's click); once the stage has played (its
// clock moving) for a second, a probe on the director's scheduler runs the measurement inside that frame:
//   - the play scene's step (input, the souls, the stage's sub-steps of the action core and the
//     hub, the talk, the gallery tip and the effects);
//   - the HUD's step, idle (nothing queued);
//   - the HUD's step with a burst of 20 refresh codes (wanted kills of an id no head has, so the
//     codes are taken and nothing moves).
// Each HUD case also times 600 play-scene steps in the same stage first and reports them, and the
// HUD's share of them in percent, as counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "Common/PlatRandom.h"
#include "Frame/AppDelegate.h"
#include "Scene/GameMenu.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "app/Host.h"
#include "clock/Clock.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"

namespace {

// The agreement documents, new game, the jump to stage 8, the start screen's click (the play
// scene is up at about frame 174); the probe runs after a second of play.
constexpr const char* kScript =
    "frame 1280 720\nframes 900\nat 10 tap 760 80\nat 20 tap 760 80\nat 35 tap 290 390\nat 100 gm 1 8\n"
    "at 130 tap 640 360\n";
constexpr float kStep = 1.f / 60.f;
constexpr uint64_t kStepMicros = 16667;

using Probe = std::function<void(ScenePlayStage*, GameMenu*)>;

// The game with the probe: it runs once, in the 60th frame in a row in which the play scene is up
// and the stage's clock has moved.
class ProbedGame : public AppDelegate {
public:
    explicit ProbedGame(Probe probe) : _probe(std::move(probe)) {}
    bool applicationDidFinishLaunching() override {
        const bool ok = AppDelegate::applicationDidFinishLaunching();
        engine::Director::getInstance()->getScheduler()->schedule([this](float) { frame(); }, this, 0.f, false,
                                                                  "hud_stage_probe");
        return ok;
    }

private:
    void frame() {
        if (_ran) return;
        CityMgr* city = CityMgr::m_sSingleton;
        ScenePlayStage* play = city ? city->getScene() : nullptr;
        // The stage plays when its own clock moves.
        const uint32_t tick = CityMgr::getGameTick();
        const bool moved = play && tick != _lastTick;
        _lastTick = tick;
        _framesInPlay = moved ? _framesInPlay + 1 : 0;
        if (!play || !play->getGameMenu() || _framesInPlay < 60) return;
        _ran = true;
        _probe(play, play->getGameMenu());
    }
    Probe _probe;
    int _framesInPlay = 0;
    uint32_t _lastTick = 0;
    bool _ran = false;
};

// Runs the way in with the probe; the benchmark's loop runs inside the probe.
void OnStage(benchmark::State& state, const Probe& probe) {
    host::Options opt;
    opt.packageDir = GAME_PACKAGE_DIR;
    opt.scriptText = kScript;
    opt.makeApplication = [&] { return new ProbedGame(probe); };
    PlatRandomForgetSeeds();
    host::Host h;
    const int rc = h.run(opt);
    // The game object goes with the run; the probe leaves its mark in the counters.
    if (rc != 0 || state.counters.find("probe") == state.counters.end())
        state.SkipWithError("the sample stage did not come up in play");
}

// One step of the play scene as a frame runs it: the clock moves by the step first.
void PlayStep(ScenePlayStage* play) {
    platform::clock::advanceMicros(kStepMicros);
    play->update(kStep);
}

// The mean of one play-scene step over 600 steps (10 s of play), in nanoseconds.
double PlayStepNanos(ScenePlayStage* play) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 600; ++i) PlayStep(play);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / 600.0;
}

// The HUD's mean step time of this case, measured again outside the framework's loop (the same
// calls), beside the play step, as counters.
void Report(benchmark::State& state, double playNanos, double hudNanos) {
    state.counters["probe"] = 1;
    state.counters["play_step_ns"] = playNanos;
    state.counters["hud_step_ns"] = hudNanos;
    state.counters["hud_pct_of_play_step"] = playNanos > 0 ? 100.0 * hudNanos / playNanos : 0.0;
}

void BM_PlayStageStep(benchmark::State& state) {
    OnStage(state, [&](ScenePlayStage* play, GameMenu*) {
        const uint32_t before = CityMgr::getGameTick();
        for (auto _ : state) PlayStep(play);
        state.counters["probe"] = 1;
        // The stage's own clock in ms per step: 16.7 while the stage plays.
        state.counters["game_ms_per_step"] = double(CityMgr::getGameTick() - before) / double(state.iterations());
    });
}
BENCHMARK(BM_PlayStageStep)->Iterations(1200)->Unit(benchmark::kMicrosecond);

void BM_HudStepIdle(benchmark::State& state) {
    OnStage(state, [&](ScenePlayStage* play, GameMenu* hud) {
        const double playNanos = PlayStepNanos(play);
        for (auto _ : state) hud->update(kStep);
        const int n = 200000;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) hud->update(kStep);
        Report(state, playNanos,
               std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n);
    });
}
BENCHMARK(BM_HudStepIdle)->Iterations(200000);

void BM_HudStepBurstOf20(benchmark::State& state) {
    OnStage(state, [&](ScenePlayStage* play, GameMenu* hud) {
        CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
        const double playNanos = PlayStepNanos(play);
        auto queue = [stage] {
            stage->m_vWantedToShow.assign(20, 777);
            stage->m_bRefresh = true;
        };
        for (auto _ : state) {
            state.PauseTiming();
            queue();
            state.ResumeTiming();
            hud->update(kStep);
        }
        const int n = 20000;
        double nanos = 0;
        for (int i = 0; i < n; ++i) {
            queue();
            const auto t0 = std::chrono::steady_clock::now();
            hud->update(kStep);
            nanos += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        }
        Report(state, playNanos, nanos / n);
    });
}
BENCHMARK(BM_HudStepBurstOf20)->Iterations(20000);

}  // namespace
