// The mixer thread's tick with every channel busy, with and without its feed, and Vorbis decoding
// against libvorbisfile in this process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <vorbis/vorbisfile.h>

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

// A music track longer than the decoded frames a sound may keep: decoded on every round.
const SoundBytes& LongMusic() {
    static SoundBytes music = Bytes(EncodeOgg(Sine(220, 44100, 44100 * 20, 2), 2, 44100));
    return music;
}

// Nine looping sounds: stereo music (2 s, or the long track), a voice that ducks the music, seven
// panned effects.
void StartNine(SoundMixer& mixer, bool longMusic = false) {
    static SoundBytes shortMusic = Bytes(EncodeOgg(Sine(220, 44100, 44100 * 2, 2), 2, 44100));
    const SoundBytes& music = longMusic ? LongMusic() : shortMusic;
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

// A 20 ms tick and the main thread's refill of what it took, together, per tick.
void TickWithFeed(benchmark::State& state, bool longMusic) {
    SoundMixer mixer;
    NullTracks out;
    StartNine(mixer, longMusic);
    for (int i = 0; i < 4; ++i) mixer.Vsync();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        mixer.MixTick(out);
        mixer.Vsync();
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                      double(state.iterations());
    benchmark::DoNotOptimize(out.sum);
    state.counters["underruns"] = double(mixer.Underruns());
    if (longMusic) {
        // The long-music tick against its budget of 20 us, for the summary table.
        state.counters["tick_us"] = us;
        state.counters["ratio"] = us / 20.0;
        state.counters["target"] = 1.0;
    }
}
void BM_MixerTickWithFeed(benchmark::State& state) { TickWithFeed(state, false); }
BENCHMARK(BM_MixerTickWithFeed)->Unit(benchmark::kMicrosecond);

// The same with a 20 s music track, which is decoded all along.
void BM_MixerTickWithFeedLongMusic(benchmark::State& state) { TickWithFeed(state, true); }
BENCHMARK(BM_MixerTickWithFeedLongMusic)->Unit(benchmark::kMicrosecond);

// The same with a play-heavy mix: music and voice loop, and the seven effect channels play short
// Ogg effects, one new play every other tick, each taking over the oldest effect.
void BM_MixerTickWithFeedAndPlays(benchmark::State& state) {
    static SoundBytes music = Bytes(EncodeOgg(Sine(220, 44100, 44100 * 2, 2), 2, 44100));
    static SoundBytes voice = Bytes(EncodeOgg(Sine(180, 22050, 22050, 1), 1, 22050));
    static SoundBytes effect = Bytes(EncodeOgg(Sine(880, 44100, 44100 / 3, 1), 1, 44100));
    SoundMixer mixer;
    NullTracks out;
    mixer.Play(Req(music, 160), SD_CH_MUSIC, SD_LOOP);
    mixer.Play(Req(voice, 200), SD_CH_VOICE, SD_LOOP | SD_DUCK_LOWER);
    for (int i = 0; i < 4; ++i) mixer.Vsync();
    uint64_t tick = 0;
    for (auto _ : state) {
        mixer.MixTick(out);
        if (++tick % 2 == 0) mixer.Play(Req(effect, 150), SD_CH_EFFECT, SD_TAKE_OVER);
        mixer.Vsync();
    }
    benchmark::DoNotOptimize(out.sum);
    state.counters["underruns"] = double(mixer.Underruns());
}
BENCHMARK(BM_MixerTickWithFeedAndPlays)->Unit(benchmark::kMicrosecond);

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

// libvorbisfile over the same bytes in this process, 16-bit stereo, for the comparison below.
struct PeerFile {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

size_t PeerRead(void* ptr, size_t size, size_t nmemb, void* source) {
    auto* f = static_cast<PeerFile*>(source);
    size_t left = f->bytes->size() - f->pos;
    size_t items = size ? std::min(nmemb, left / size) : 0;
    std::memcpy(ptr, f->bytes->data() + f->pos, items * size);
    f->pos += items * size;
    return items;
}

int PeerSeek(void* source, ogg_int64_t offset, int whence) {
    auto* f = static_cast<PeerFile*>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? ogg_int64_t(f->pos)
                                            : ogg_int64_t(f->bytes->size());
    if (base + offset < 0 || size_t(base + offset) > f->bytes->size()) return -1;
    f->pos = size_t(base + offset);
    return 0;
}

long PeerTell(void* source) { return long(static_cast<PeerFile*>(source)->pos); }

// The floor under the long-music tick: libvorbisfile alone decoding the same track (looping),
// with no conversion, queue or mix, in reads of the argument's frames, side by side with the
// long-music tick and its feed: blocks of 32 ticks and 32 ticks' worth of decoding alternate in
// one run, so both see the same load. floor_us and tick_us are per tick; mixer_us is the
// difference, what the mixer adds to the decoding.
void BM_LongMusicTickBesideDecoder(benchmark::State& state) {
    const int chunk = int(state.range(0));
    PeerFile file{LongMusic().get()};
    OggVorbis_File vf;
    ov_callbacks cb{PeerRead, PeerSeek, nullptr, PeerTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, cb) < 0) {
        state.SkipWithError("the long music does not open");
        return;
    }
    SoundMixer mixer;
    NullTracks out;
    StartNine(mixer, true);
    for (int i = 0; i < 4; ++i) mixer.Vsync();
    constexpr int kBlock = 32;
    using Clock = std::chrono::steady_clock;
    Clock::duration tickTime{}, floorTime{};
    double sum = 0;
    int pending = 0;  // frames the decoder still owes the ticks so far
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            mixer.MixTick(out);
            mixer.Vsync();
        }
        const auto t1 = Clock::now();
        pending += kBlock * SD_TICK_FRAMES;
        while (pending > 0) {
            float** pcm = nullptr;
            int section = 0;
            long rc = ov_read_float(&vf, &pcm, chunk, &section);
            if (rc <= 0) {
                ov_raw_seek(&vf, 0);
                continue;
            }
            sum += pcm[0][0];
            pending -= int(rc);
        }
        const auto t2 = Clock::now();
        tickTime += t1 - t0;
        floorTime += t2 - t1;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(out.sum);
    ov_clear(&vf);
    const double ticks = double(state.iterations()) * kBlock;
    const double tickUs = std::chrono::duration<double, std::micro>(tickTime).count() / ticks;
    const double floorUs = std::chrono::duration<double, std::micro>(floorTime).count() / ticks;
    state.counters["tick_us"] = tickUs;
    state.counters["floor_us"] = floorUs;
    state.counters["mixer_us"] = tickUs - floorUs;
    state.counters["underruns"] = double(mixer.Underruns());
    // The summary table lists the decoder alone against the tick's budget of 20 us, beside the
    // tick's own row, with no target of its own.
    if (chunk == SD_TICK_FRAMES) state.counters["ratio"] = floorUs / 20.0;
}
BENCHMARK(BM_LongMusicTickBesideDecoder)->Arg(SD_TICK_FRAMES)->Arg(SD_FILL_FRAMES)->Unit(benchmark::kMicrosecond);

int64_t PeerDecode(const std::vector<uint8_t>& bytes, std::vector<int16_t>* keep) {
    PeerFile file{&bytes};
    OggVorbis_File vf;
    ov_callbacks cb{PeerRead, PeerSeek, nullptr, PeerTell};  // seekable, as a file is
    if (ov_open_callbacks(&file, &vf, nullptr, 0, cb) < 0) return -1;
    std::vector<int16_t> buf(2 * SD_FILL_FRAMES);
    int64_t frames = 0;
    int section = 0;
    for (;;) {
        long rc = ov_read(&vf, reinterpret_cast<char*>(buf.data()), int(buf.size() * 2), 0, 2, 1, &section);
        if (rc <= 0) break;
        if (keep) keep->insert(keep->end(), buf.begin(), buf.begin() + rc / 2);
        frames += rc / 4;
    }
    ov_clear(&vf);
    return frames;
}

// The engine's decode of 60 s of music (bytes in memory, our callbacks, the mixer's frames) over
// libvorbisfile decoding the same bytes in the same process, alternating; both must give the same
// samples.
void BM_VorbisVsLibvorbisfile(benchmark::State& state) {
    const auto& path = SixtySeconds();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SoundBytes bytes = Bytes(raw);
    std::vector<int16_t> ours, peer;
    {
        SoundSource source(OpenSoundDecoder(bytes), false);
        std::vector<int16_t> buf(2 * SD_FILL_FRAMES);
        while (!source.Finished()) {
            int n = source.Produce(buf.data(), SD_FILL_FRAMES);
            ours.insert(ours.end(), buf.begin(), buf.begin() + 2 * n);
        }
        PeerDecode(raw, &peer);
    }
    if (ours != peer) {
        state.SkipWithError("the engine's samples differ from libvorbisfile's");
        return;
    }
    std::vector<int16_t> buf(2 * SD_FILL_FRAMES);
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, peerTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        SoundSource source(OpenSoundDecoder(bytes), false);
        int64_t frames = 0;
        while (!source.Finished()) frames += source.Produce(buf.data(), SD_FILL_FRAMES);
        benchmark::DoNotOptimize(frames);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(PeerDecode(raw, nullptr));
        auto t2 = Clock::now();
        oursTime += t1 - t0;
        peerTime += t2 - t1;
    }
    state.counters["ratio"] = double(oursTime.count()) / double(peerTime.count());
    state.counters["frames"] = double(ours.size() / 2);
}
BENCHMARK(BM_VorbisVsLibvorbisfile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
