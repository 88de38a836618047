// 60 s of the game's sounds on the mixer thread into the null sink, consumed at real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "Platform/Android/JniBridge.h"
#include "Sound/SoundEnvelope.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "clock/Clock.h"
#include "engine/FileUtils.h"

namespace {

// Setup and teardown stay outside the timed loop. Loading the list, preloading and starting the
// music are inside it, but come before `start`, so the "seconds" counter leaves them out while the
// benchmark's own time includes them.
void BM_PlaySixtySecondsNullSink(benchmark::State& state) {
    namespace clk = platform::clock;
    const std::string root = GAME_SOURCE_DIR;
    android::JavaSide::get().reset();
    auto sink = std::make_shared<android::NullSink>();
    android::JavaSide::get().audio().setSink(sink, android::AudioDrive::RealTime);
    JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
    engine::FileUtils::destroyInstance();
    engine::FileUtils::setDelegate(new engine::FileUtilsFolder(root + "/data", "/tmp"));

    const char* effects[] = {"click", "die_man", "die_woman", "ghost_born_group", "nom_button_click", "angle_hlly"};
    uint64_t mixerUnderruns = 0, ticks = 0, frames = 0, sinkUnderruns = 0;
    double seconds = 0;
    for (auto _ : state) {
        SoundEnvelope* sound = SoundEnvelope::getInstance();
        sound->ReloadAudioList((root + "/data/game_field/config/audiolist.slk").c_str());
        sound->MemPreload(1);
        sound->PlayEnve("BGM_MainCity", SD_CH_MUSIC, SD_LOOP | SD_TAKE_OVER);
        const uint64_t start = clk::monotonicMicros();
        const uint64_t frameMicros = 16667;
        // `next` is an absolute deadline, so a late frame doesn't shift the later ones: they skip
        // their sleep until the schedule is caught up. 3600 steps of 16667 us end at 60.0012 s.
        uint64_t next = start;
        for (int frame = 0; frame < 60 * 60; ++frame) {
            sound->Vsync();
            // Four effects a second, 240 in all, so each of the six names starts 40 times.
            if (frame % 15 == 0) sound->PlayEnve(effects[(frame / 15) % 6], SD_CH_EFFECT, SD_TAKE_OVER);
            // Frames 120, 360, up to 3480: 15 starts, each on a frame that also starts an effect.
            if (frame % 240 == 120) sound->PlayEnve("ritual_of_rozuz", SD_CH_VOICE, 0x440);
            next += frameMicros;
            uint64_t now = clk::monotonicMicros();
            // The times are unsigned, so without the test a late frame would wrap to a huge sleep.
            if (next > now) clk::sleepMicros(next - now);
        }
        seconds = double(clk::monotonicMicros() - start) / 1e6;
        // The mixer is reached through the instance, so its counts are copied out before the
        // instance is destroyed.
        mixerUnderruns = sound->Mixer().Underruns();
        ticks = sound->Mixer().Ticks();
        SoundEnvelope::destoryInstance();
        frames = android::JavaSide::get().audio().mixedFrames();
        sinkUnderruns = android::JavaSide::get().audio().underrunFrames();
    }
    state.counters["seconds"] = seconds;
    state.counters["mixer_ticks"] = double(ticks);
    state.counters["sink_frames"] = double(frames);
    state.counters["sink_underrun_frames"] = double(sinkUnderruns);
    state.counters["channel_underruns"] = double(mixerUnderruns);
    JNI_OnUnload(GetJavaVM(), nullptr);
    android::JavaSide::get().audio().reset();
    engine::FileUtils::destroyInstance();
}
BENCHMARK(BM_PlaySixtySecondsNullSink)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
