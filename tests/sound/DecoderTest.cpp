// Decoding WAV and Ogg Vorbis from memory.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Sound/SoundDecoder.h"
#include "tests/sound/SoundTestUtil.h"

using namespace soundtest;

namespace {

std::vector<int16_t> DecodeAll(SoundDecoder& d) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(size_t(1000) * d.Channels());
    for (;;) {
        int n = d.Read(buf.data(), 1000);
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n * d.Channels());
    }
    return out;
}

std::vector<int16_t> ProduceAll(SoundSource& s, size_t limitFrames) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(2 * 777);
    while (!s.Finished() && out.size() / 2 < limitFrames) {
        int n = s.Produce(buf.data(), 777);
        out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    }
    return out;
}

// Zero crossings from negative to positive of one channel.
int RisingCrossings(const std::vector<int16_t>& pcm, int channels, int channel) {
    int count = 0;
    for (size_t i = size_t(channels + channel); i < pcm.size(); i += size_t(channels))
        if (pcm[i - size_t(channels)] < 0 && pcm[i] >= 0) ++count;
    return count;
}

}  // namespace

TEST(WavDecoder, DecodesByteExact) {
    // 16-bit stereo and mono: the samples come back unchanged.
    for (int channels : {1, 2}) {
        std::vector<int16_t> pcm;
        for (int i = 0; i < 3001 * channels; ++i) pcm.push_back(int16_t(i * 37 - 30000));
        pcm.push_back(-32768);
        pcm.push_back(32767);
        if (channels == 1) pcm.pop_back(), pcm.pop_back(), pcm.push_back(-32768);
        auto d = OpenSoundDecoder(Bytes(MakeWav16(pcm, channels, 44100)));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Channels(), channels);
        EXPECT_EQ(d->Rate(), 44100);
        EXPECT_EQ(DecodeAll(*d), pcm);
        ASSERT_TRUE(d->Rewind());
        EXPECT_EQ(DecodeAll(*d), pcm);
    }
    // 8-bit: unsigned bytes become (b - 128) * 256.
    std::vector<uint8_t> raw = {0, 1, 127, 128, 129, 255, 7};
    auto d = OpenSoundDecoder(Bytes(MakeWavRaw(raw, 1, 11025, 8)));
    ASSERT_TRUE(d);
    std::vector<int16_t> expect = {-32768, -32512, -256, 0, 256, 32512, -30976};
    EXPECT_EQ(DecodeAll(*d), expect);
}

TEST(WavDecoder, SkipsOtherChunksAndDropsAPartialFrame) {
    std::vector<uint8_t> v;
    PutTag(v, "RIFF");
    PutU32(v, 0);  // patched below
    PutTag(v, "WAVE");
    PutTag(v, "LIST");
    PutU32(v, 3);  // odd chunk: one pad byte follows
    v.insert(v.end(), {'a', 'b', 'c', 0});
    PutTag(v, "fmt ");
    PutU32(v, 18);
    PutU16(v, 1), PutU16(v, 2), PutU32(v, 22050), PutU32(v, 22050 * 4), PutU16(v, 4), PutU16(v, 16), PutU16(v, 0);
    PutTag(v, "data");
    PutU32(v, 10);  // two frames and half of a third
    for (int i = 0; i < 10; ++i) v.push_back(uint8_t(i + 1));
    uint32_t riff = uint32_t(v.size() - 8);
    std::memcpy(v.data() + 4, &riff, 4);
    auto d = OpenWavDecoder(Bytes(v));
    ASSERT_TRUE(d);
    std::vector<int16_t> expect = {0x0201, 0x0403, 0x0605, 0x0807};
    EXPECT_EQ(DecodeAll(*d), expect);
}

TEST(WavDecoder, RefusesBrokenFiles) {
    const auto good = MakeWav16(std::vector<int16_t>(100, 5), 2, 44100);
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto v = good;
        std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"cut inside the data", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"not RIFF", patched(0, {'R', 'I', 'F', 'X'})},
        {"not WAVE", patched(8, {'A', 'V', 'I', ' '})},
        {"RIFF size past the end", patched(4, {0xff, 0xff, 0xff, 0x7f})},
        {"RIFF size below 4", patched(4, {3, 0, 0, 0})},
        {"fmt size past the end", patched(16, {0xf0, 0xff, 0xff, 0xff})},
        {"fmt shorter than 16", patched(16, {8, 0, 0, 0})},
        {"data size past the end", patched(40, {0xff, 0xff, 0xff, 0xff})},
        {"float samples", patched(20, {3, 0})},
        {"three channels", patched(22, {3, 0})},
        {"no channels", patched(22, {0, 0})},
        {"24 bits", patched(34, {24, 0})},
        {"rate 0", patched(24, {0, 0, 0, 0})},
        {"block size wrong", patched(32, {6, 0})},
        {"no data chunk", patched(36, {'d', 'a', 't', 'x'})},
        {"no fmt chunk", patched(12, {'f', 'm', 't', 'x'})},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_EQ(OpenSoundDecoder(Bytes(c.bytes), &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_EQ(OpenSoundDecoder(nullptr), nullptr);
}

TEST(OggDecoder, FromMemoryEqualsTheLibraryFileReader) {
    // Stereo and mono, and full-scale sines whose decoded peaks go past the 16-bit range.
    const struct {
        int channels;
        float amp;
    } cases[] = {{2, 0.5f}, {2, 1.0f}, {1, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, amplitude " + std::to_string(c.amp));
        auto ogg = EncodeOgg(Sine(523.25, 44100, 44100, c.channels, c.amp), c.channels, 44100);
        ASSERT_GT(ogg.size(), 1000u);
        auto path = std::filesystem::temp_directory_path() / "sound_test_memory_vs_file.ogg";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), long(ogg.size()));

        OggVorbis_File vf;
        ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
        std::vector<int16_t> reference;
        char buf[8192];
        int section;
        long n;
        while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0)
            reference.insert(reference.end(), reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf + n));
        ov_clear(&vf);
        std::filesystem::remove(path);

        auto d = OpenSoundDecoder(Bytes(ogg));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Channels(), c.channels);
        auto ours = DecodeAll(*d);
        EXPECT_EQ(ours.size(), size_t(44100 * c.channels));
        EXPECT_EQ(ours, reference);
        ASSERT_TRUE(d->Rewind());
        EXPECT_EQ(DecodeAll(*d), reference);
    }
}

TEST(OggDecoder, SineKeepsItsFrequency) {
    for (double freq : {220.0, 1000.0}) {
        auto d = OpenSoundDecoder(Bytes(EncodeOgg(Sine(freq, 44100, 88200, 1, 0.6f), 1, 44100)));
        ASSERT_TRUE(d);
        auto pcm = DecodeAll(*d);
        ASSERT_EQ(pcm.size(), 88200u);
        EXPECT_NEAR(RisingCrossings(pcm, 1, 0), freq * 2, 2) << freq;
        int16_t peak = 0;
        for (int16_t s : pcm) peak = std::max<int16_t>(peak, int16_t(std::abs(s)));
        EXPECT_NEAR(peak, 0.6 * 32767, 0.05 * 32767);
    }
}

TEST(OggDecoder, RefusesTruncatedAndHostileFiles) {
    auto ogg = EncodeOgg(Sine(440, 22050, 22050, 1), 1, 22050);
    // Cut inside the headers: refused. Cut inside the audio: whatever is there plays, then it ends.
    for (size_t cut : {size_t(4), size_t(27), size_t(60), size_t(200), ogg.size() / 2, ogg.size() - 1}) {
        std::vector<uint8_t> v(ogg.begin(), ogg.begin() + long(cut));
        std::string error;
        auto d = OpenSoundDecoder(Bytes(v), &error);
        if (!d) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        auto pcm = DecodeAll(*d);
        EXPECT_LE(pcm.size(), 22050u);
    }
    std::vector<uint8_t> junk = {'O', 'g', 'g', 'S'};
    for (int i = 0; i < 500; ++i) junk.push_back(uint8_t(i * 7));
    EXPECT_EQ(OpenSoundDecoder(Bytes(junk)), nullptr);
    // Flipped bytes all through the stream never crash.
    for (size_t at = 0; at < ogg.size(); at += 97) {
        auto v = ogg;
        v[at] ^= 0x5a;
        if (auto d = OpenSoundDecoder(Bytes(v))) DecodeAll(*d);
    }
    std::string error;
    EXPECT_EQ(OpenSoundDecoder(Bytes({'M', 'T', 'h', 'd', 0, 0}), &error), nullptr);
    EXPECT_NE(error.find("unknown"), std::string::npos);
}

TEST(SoundSource, LoopsWithoutAGap) {
    std::vector<int16_t> pcm;
    for (int i = 0; i < 1000; ++i) pcm.push_back(int16_t(i)), pcm.push_back(int16_t(-i));
    SoundSource s(OpenSoundDecoder(Bytes(MakeWav16(pcm, 2, 44100))), true);
    auto out = ProduceAll(s, 5500);
    ASSERT_FALSE(s.Finished());
    for (size_t f = 0; f < out.size() / 2; ++f) {
        ASSERT_EQ(out[2 * f], int16_t(f % 1000)) << f;
        ASSERT_EQ(out[2 * f + 1], int16_t(-int(f % 1000))) << f;
    }
    // Mono is widened to both sides; without a loop it ends.
    SoundSource once(OpenSoundDecoder(Bytes(MakeWav16({1, 2, 3}, 1, 44100))), false);
    EXPECT_EQ(ProduceAll(once, 100), (std::vector<int16_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_TRUE(once.Finished());
    // An empty looping sound ends instead of spinning.
    SoundSource empty(OpenSoundDecoder(Bytes(MakeWav16({}, 1, 44100))), true);
    EXPECT_TRUE(ProduceAll(empty, 100).empty());
    EXPECT_TRUE(empty.Finished());
}

TEST(SoundSource, ResamplesToTheOutputRate) {
    auto pcm = ToPcm16(Sine(441, 22050, 22050, 1));
    SoundSource s(OpenSoundDecoder(Bytes(MakeWav16(pcm, 1, 22050))), false);
    auto out = ProduceAll(s, 100000);
    EXPECT_NEAR(double(out.size() / 2), 44100.0, 3.0);
    EXPECT_NEAR(RisingCrossings(out, 2, 0), 441, 1);
    // A looping resampled sound continues across the seam without a jump.
    SoundSource loop(OpenSoundDecoder(Bytes(MakeWav16(pcm, 1, 22050))), true);
    auto looped = ProduceAll(loop, 44100 * 3);
    for (size_t i = 2; i < looped.size(); i += 2) ASSERT_LT(std::abs(looped[i] - looped[i - 2]), 1400) << i / 2;
}

// Every resampled frame is the straight line between its two input frames, a + ((b - a) * f >> 16)
// with f the position's 16-bit fraction, for full-scale jumps and at rates above and below the
// output's.
TEST(SoundSource, ResampledFramesFollowTheLinearFormula) {
    std::vector<int16_t> pcm;
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        const int16_t noise = int16_t(x >> 16);
        pcm.push_back(i % 3 == 0 ? int16_t(-32768) : i % 3 == 1 ? int16_t(32767) : noise);
        pcm.push_back(i % 2 ? int16_t(-32768) : int16_t(-noise / 2));
    }
    for (int rate : {8000, 22050, 32000, 48000, 96000}) {
        SoundSource s(OpenSoundDecoder(Bytes(MakeWav16(pcm, 2, rate))), false);
        const auto out = ProduceAll(s, 1000000);
        const uint64_t step = (uint64_t(rate) << 32) / 44100;
        size_t expected = 0;
        while (((expected * step) >> 32) + 1 < pcm.size() / 2) ++expected;
        ASSERT_EQ(out.size() / 2, expected) << rate;
        for (size_t j = 0; j < expected; ++j) {
            const uint64_t pos = j * step;
            const size_t i = size_t(pos >> 32);
            const int64_t f = int64_t((pos & 0xffffffffu) >> 16);
            for (size_t c = 0; c < 2; ++c) {
                const int64_t a = pcm[2 * i + c], b = pcm[2 * i + 2 + c];
                ASSERT_EQ(out[2 * j + c], int16_t(a + (((b - a) * f) >> 16))) << rate << " frame " << j;
            }
        }
    }
}

// The next play of the same Ogg bytes takes the kept decoder back at its first frame: the same
// frames as the first play, whether that one ran to its end or was stopped half way; other bytes
// get a decoder of their own.
TEST(SoundSource, APlayAgainOfTheSameOggGivesTheSameFrames) {
    SoundBytes effect = Bytes(EncodeOgg(Sine(660, 44100, 30000, 2), 2, 44100));
    SoundBytes other = Bytes(EncodeOgg(Sine(330, 44100, 30000, 2), 2, 44100));
    std::vector<int16_t> first;
    {
        SoundSource s(OpenSoundDecoder(effect), false);
        first = ProduceAll(s, 100000);
        ASSERT_TRUE(s.Finished());
    }
    ASSERT_EQ(first.size(), size_t(2 * 30000));
    {
        SoundSource again(OpenSoundDecoder(effect), false);
        EXPECT_EQ(ProduceAll(again, 100000), first);
    }
    {
        SoundSource stopped(OpenSoundDecoder(effect), true);
        ProduceAll(stopped, 12345);  // stopped half way, looping
    }
    {
        SoundSource again(OpenSoundDecoder(effect), false);
        EXPECT_EQ(ProduceAll(again, 100000), first);
        // Meanwhile another sound plays from its own decoder.
        SoundSource second(OpenSoundDecoder(other), false);
        auto otherFrames = ProduceAll(second, 100000);
        EXPECT_EQ(otherFrames.size(), first.size());
        EXPECT_NE(otherFrames, first);
    }
}

// A short Ogg sound decoded to its end keeps its frames: its loop goes round from them and its
// next plays read them without a Vorbis decoder (shown by spoiling its encoded bytes after the
// first play), giving the same frames; a sound longer than 6 s is decoded every time.
TEST(SoundSource, AShortOggPlaysAgainFromItsKeptFrames) {
    SoundBytes effect = Bytes(EncodeOgg(Sine(660, 44100, 20000, 2), 2, 44100));
    auto exactly = [](SoundSource& s, int frames) {
        std::vector<int16_t> out(size_t(2 * frames));
        for (int got = 0; got < frames;) got += s.Produce(out.data() + 2 * got, std::min(777, frames - got));
        return out;
    };
    std::vector<int16_t> first;
    {
        SoundSource looping(OpenSoundDecoder(effect), true);
        first = exactly(looping, 20000);
        for (int round = 1; round <= 2; ++round) EXPECT_EQ(exactly(looping, 20000), first) << "round " << round;
    }
    auto& encoded = const_cast<std::vector<uint8_t>&>(*effect);
    std::fill(encoded.begin() + 4, encoded.end(), uint8_t(0));
    SoundSource again(OpenSoundDecoder(effect), false);
    EXPECT_EQ(ProduceAll(again, 100000), first);
    EXPECT_TRUE(again.Finished());

    SoundBytes music = Bytes(EncodeOgg(Sine(220, 22050, 22050 * 7, 1), 1, 22050));
    {
        SoundSource s(OpenSoundDecoder(music), false);
        EXPECT_GT(ProduceAll(s, 44100 * 8).size(), size_t(2 * 44100 * 6));
    }
    auto& spoiled = const_cast<std::vector<uint8_t>&>(*music);
    std::fill(spoiled.begin() + 4, spoiled.end(), uint8_t(0));
    if (auto decoder = OpenSoundDecoder(music)) {
        SoundSource s(std::move(decoder), false);
        EXPECT_LT(ProduceAll(s, 44100 * 8).size(), size_t(2 * 44100)) << "decoded again from the spoiled bytes";
    }
}
