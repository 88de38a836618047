// The boot to the title on the sample package, in process: the host's launch (the library's load
// hook, the launch callback), the first frame (the boot task, every singleton, the title scene)
// and the teardown.
#include <benchmark/benchmark.h>

#include <string>

#include "Common/PlatRandom.h"
#include "Frame/AppDelegate.h"
#include "app/Host.h"

static void BM_BootToTitle(benchmark::State& state) {
    host::Options opt;
    opt.packageDir = GAME_PACKAGE_DIR;
    opt.scriptText = "frame 1280 720\nframes " + std::to_string(state.range(0)) + "\n";
    opt.makeApplication = [] { return new AppDelegate(); };
    for (auto _ : state) {
        PlatRandomForgetSeeds();
        host::Host h;
        const int rc = h.run(opt);
        if (rc != 0) state.SkipWithError("the host run failed");
        benchmark::DoNotOptimize(h.framesRun());
    }
}
BENCHMARK(BM_BootToTitle)->Arg(1)->Unit(benchmark::kMillisecond);
