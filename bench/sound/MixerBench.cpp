// The mixer thread's tick with every channel busy, and Vorbis decoding against oggdec.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Sound/SoundDecoder.h"
#include "Sound/SoundMixer.h"
#include "tests/sound/SoundTestUtil.h"

using namespace soundtest;

namespace {

SoundPlayRequest Req(SoundBytes bytes, int volume) {
    SoundPlayRequest r;
    r.bytes = std::move(bytes);
    r.name = "bench";
    r.volume = volume;
    return r;
}

// Nine looping sounds: stereo music, a voice that ducks the music, seven panned effects.
void StartNine(SoundMixer& mixer) {
    static SoundBytes music = Bytes(EncodeOgg(Sine(220, 44100, 44100 * 2, 2), 2, 44100));
    static SoundBytes voice = Bytes(EncodeOgg(Sine(180, 22050, 22050, 1), 1, 22050));
    static SoundBytes effect = Bytes(MakeWav16(ToPcm16(Sine(880, 44100, 20000, 2)), 2, 44100));
    mixer.Play(Req(music, 160), SD_CH_MUSIC, SD_LOOP);
    mixer.Play(Req(voice, 200), SD_CH_VOICE, SD_LOOP | SD_DUCK_LOWER);
    for (int i = 0; i < 7; ++i) {
        unsigned char h = mixer.Play(Req(effect, 120 + i * 10), SD_CH_EFFECT, SD_LOOP);
        mixer.SetPan(h, -0.9f + 0.3f * float(i));
    }
}

void BM_MixerTickNineChannels(benchmark::State& state) {
    SoundMixer mixer;
    NullTracks out;
    StartNine(mixer);
    for (int i = 0; i < 4; ++i) mixer.Vsync();
    int sinceFill = 0;
    for (auto _ : state) {
        mixer.MixTick(out);
        if (++sinceFill == 8) {
            // The main thread's refill is not part of the tick.
            state.PauseTiming();
            mixer.Vsync();
            sinceFill = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(out.sum);
    state.counters["underruns"] = double(mixer.Underruns());
}
BENCHMARK(BM_MixerTickNineChannels)->Unit(benchmark::kMicrosecond);

// The main thread's share: one Vsync refilling nine channels after a tick.
void BM_VsyncRefillNineChannels(benchmark::State& state) {
    SoundMixer mixer;
    NullTracks out;
    StartNine(mixer);
    for (auto _ : state) {
        state.PauseTiming();
        mixer.MixTick(out);
        state.ResumeTiming();
        mixer.Vsync();
    }
    state.counters["underruns"] = double(mixer.Underruns());
}
BENCHMARK(BM_VsyncRefillNineChannels)->Unit(benchmark::kMicrosecond);

// 60 s of stereo music, encoded once.
const std::filesystem::path& SixtySeconds() {
    static std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / ("bench_sound_60s_" + std::to_string(::getpid()) + ".ogg");
        std::vector<float> pcm(size_t(44100) * 60 * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            double t = double(i) / 44100.0;
            pcm[2 * i] = float(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 331 * t) +
                               0.05 * std::sin(2 * M_PI * 1500 * t * (1 + 0.1 * std::sin(t))));
            pcm[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 277 * t) + 0.2 * std::sin(2 * M_PI * 440 * t + 1) +
                                   0.05 * std::sin(2 * M_PI * 2500 * t));
        }
        auto ogg = EncodeOgg(pcm, 2, 44100, 0.4f);
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));
        std::atexit([] { std::filesystem::remove(SixtySeconds()); });
        return p;
    }();
    return path;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The engine's way (bytes in memory, our callbacks, widened to the mixer's frames) against the
// oggdec command on the same file, alternating in the same run.
void BM_VorbisDecode60sVsOggdec(benchmark::State& state) {
    const auto& path = SixtySeconds();
    std::ifstream in(path, std::ios::binary);
    SoundBytes bytes = Bytes(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    std::string command = "oggdec --quiet -o /dev/null " + path.string();
    std::vector<int16_t> buf(2 * SD_FILL_FRAMES);
    double engineTotal = 0, oggdecTotal = 0, bestEngine = 1e9, bestOggdec = 1e9;
    int64_t frames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        SoundSource source(OpenSoundDecoder(bytes), false);
        frames = 0;
        while (!source.Finished()) frames += source.Produce(buf.data(), SD_FILL_FRAMES);
        auto t1 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("oggdec failed");
            break;
        }
        auto t2 = std::chrono::steady_clock::now();
        engineTotal += Seconds(t0, t1);
        oggdecTotal += Seconds(t1, t2);
        bestEngine = std::min(bestEngine, Seconds(t0, t1));
        bestOggdec = std::min(bestOggdec, Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["frames"] = double(frames);
    state.counters["engine_s"] = engineTotal / double(state.iterations());
    state.counters["oggdec_s"] = oggdecTotal / double(state.iterations());
    state.counters["ratio_mean"] = engineTotal / oggdecTotal;
    state.counters["ratio_best"] = bestEngine / bestOggdec;
}
BENCHMARK(BM_VorbisDecode60sVsOggdec)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
