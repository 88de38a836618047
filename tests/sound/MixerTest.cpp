// The mixing core driven by hand, without the mixer thread.
#include <gtest/gtest.h>

#include "Sound/SoundMixer.h"
#include "tests/sound/SoundTestUtil.h"

using namespace soundtest;

namespace {

// A constant stereo level for frames frames: makes gains readable from the output.
SoundBytes Level(int16_t value, int frames) {
    // Both sides of every frame carry the value, so an output sample divided by it is the gain:
    // 10000 that comes out as 2500 was scaled by 0.25.
    return Bytes(MakeWav16(std::vector<int16_t>(size_t(frames) * 2, value), 2, 44100));
}

// The default volume of 200 is full gain and leaves samples unchanged; 100 halves them.
SoundPlayRequest Req(SoundBytes bytes, int volume = 200, bool hold = false) {
    SoundPlayRequest r;
    r.bytes = std::move(bytes);
    r.name = "test";
    r.volume = volume;
    r.hold = hold;
    return r;
}

struct MixerFixture : ::testing::Test {
    SoundMixer mixer;
    MemoryTracks out;
    // Five seconds are 250 ticks, more than any test here plays of it, so a sound made from it
    // never ends by itself.
    SoundBytes longLevel = Level(10000, 44100 * 5);

    // One frame of the main thread and one mixer tick.
    void Tick(int n = 1) {
        // The mixer takes frames that are already queued and Vsync refills the queue afterwards.
        // The first tick after a Play lives on the frames Play itself queued.
        for (int i = 0; i < n; ++i) {
            mixer.MixTick(out);
            mixer.Vsync();
        }
    }
    // Left and right of the last frame written to a channel's track.
    std::pair<int, int> Last(int ch) {
        // Needs at least one tick written to the channel since the last Clear; on an empty track
        // the indexes would wrap below zero.
        auto& t = out.track[ch];
        return {t[t.size() - 2], t[t.size() - 1]};
    }
};

}  // namespace

TEST_F(MixerFixture, HandleLifeCycle) {
    unsigned char h = mixer.Play(Req(Level(1000, 44100)), 3, 0);
    ASSERT_NE(h, SD_HANDLE_NONE);
    // A byte handle holds the channel in the low four bits and a serial above them: the first
    // sound on channel 3 is 0x13.
    EXPECT_EQ(h & 0xF, 3);
    EXPECT_EQ(h >> 4, 1);
    EXPECT_EQ(mixer.CheckSoundState(h), SD_STATE_PLAY);
    EXPECT_EQ(mixer.CheckSoundState(3), SD_STATE_PLAY);
    // The full handle is wider than a byte and keeps the channel in its low four bits. Converting
    // it again gives the same value.
    int full = mixer.ConvMultiHandles(h, false);
    EXPECT_EQ(full & 0xF, 3);
    EXPECT_GT(full, 0xFF);
    EXPECT_EQ(mixer.ConvMultiHandles(full, false), full);
    EXPECT_EQ(mixer.ConvMultiHandles(3, true), full);
    EXPECT_EQ(mixer.ConvMultiHandles(3, false), -1);  // a bare channel is not a handle
    EXPECT_EQ(mixer.CheckSoundState(full), SD_STATE_PLAY);
    // Each value misses in its own way: 9 and 0x0F name no channel, 0x23 and 0x83 carry a serial
    // other than the current 1, and 0x14 names channel 4, which is idle.
    for (int none : {255, -1, 9, 0x23, 0x80 | 3, 0x0F, 0x14}) {
        EXPECT_EQ(mixer.CheckSoundState(none), 255) << none;
    }

    mixer.StopSd(h);
    EXPECT_EQ(mixer.CheckSoundState(h), SD_STATE_STOPPING);
    // The division rounds down, so one more tick covers the rest of the fade.
    Tick(SD_FADE_FRAMES / SD_TICK_FRAMES + 1);
    EXPECT_EQ(mixer.CheckSoundState(h), 255);
    EXPECT_EQ(mixer.CheckSoundState(full), 255);
    EXPECT_EQ(mixer.ConvMultiHandles(h, false), -1);

    // The serial runs 2..7 and back to 1; an old handle never names the new sound.
    std::vector<int> serials;
    // Channel 3 is busy from the second round on, so each play has to take it over. Serial 0 is
    // left out: a handle with it would look the same as the bare channel number.
    for (int i = 0; i < 7; ++i) {
        unsigned char next = mixer.Play(Req(Level(1000, 44100)), 3, SD_TAKE_OVER);
        serials.push_back(next >> 4);
        EXPECT_EQ(mixer.CheckSoundState(full), 255);
    }
    EXPECT_EQ(serials, (std::vector<int>{2, 3, 4, 5, 6, 7, 1}));
    EXPECT_EQ(mixer.CheckSoundState(h), SD_STATE_PLAY);  // same serial and channel: the byte handle wraps
    EXPECT_EQ(mixer.ConvMultiHandles(full, false), -1);  // the full handle does not
}

TEST_F(MixerFixture, SoundEndsAndChannelIsFreed) {
    unsigned char h = mixer.Play(Req(Level(1000, 2000)), 10, 0);
    EXPECT_EQ(h & 0xF, SD_CH_EFFECT_FIRST);
    // A tick is 882 frames, so two ticks use 1764 of the 2000 and the sound is still playing; the
    // third runs past its end.
    Tick(2);
    EXPECT_EQ(mixer.CheckSoundState(h), SD_STATE_PLAY);
    Tick(1);  // 2646 frames asked, 2000 there: ended
    EXPECT_EQ(mixer.CheckSoundState(h), 255);
    EXPECT_EQ(mixer.Underruns(), 0u);
    // The last tick is written in full: frame 1999 is the final one of the sound and silence fills
    // the rest. Running out because the sound is over does not count as an underrun.
    ASSERT_EQ(out.track[2].size(), size_t(3 * SD_TICK_FRAMES * 2));
    EXPECT_EQ(out.track[2][2 * 1999], 1000);
    EXPECT_EQ(out.track[2][2 * 2000], 0);
}

TEST_F(MixerFixture, EffectChannelsAndTakeOver) {
    std::vector<unsigned char> hs;
    // Fills every effect channel, 2 to 8, in order. An eighth sound then has nowhere to go unless
    // it may take one over.
    for (int i = 0; i < 7; ++i) hs.push_back(mixer.Play(Req(longLevel), 10, 0));
    int firstFull = mixer.ConvMultiHandles(hs[0], false);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(hs[size_t(i)] & 0xF, 2 + i);
    EXPECT_EQ(mixer.Play(Req(longLevel), 10, 0), SD_HANDLE_NONE);
    // Taking over picks the oldest effect.
    unsigned char t = mixer.Play(Req(longLevel), 10, SD_TAKE_OVER);
    EXPECT_EQ(t & 0xF, 2);
    EXPECT_EQ(mixer.CheckSoundState(firstFull), 255);
    // A fixed busy channel is refused without take-over and replaced with it.
    unsigned char m = mixer.Play(Req(longLevel), 0, SD_LOOP);
    EXPECT_EQ(mixer.Play(Req(longLevel), 0, SD_LOOP), SD_HANDLE_NONE);
    unsigned char m2 = mixer.Play(Req(longLevel), 0, SD_LOOP | SD_TAKE_OVER);
    EXPECT_NE(m2, SD_HANDLE_NONE);
    EXPECT_EQ(mixer.CheckSoundState(m), 255);
    // 9 and -1 lie outside the accepted channel numbers and are refused although effect channels
    // and take-over rules would have nothing against the sound itself.
    EXPECT_EQ(mixer.Play(Req(longLevel), 9, 0), SD_HANDLE_NONE);
    EXPECT_EQ(mixer.Play(Req(longLevel), -1, 0), SD_HANDLE_NONE);
    std::string error;
    // Five bytes of no known format: the play is refused and the reason is put in the error
    // string.
    EXPECT_EQ(mixer.Play(Req(Bytes({1, 2, 3, 4, 5})), 10, 0, &error), SD_HANDLE_NONE);
    EXPECT_FALSE(error.empty());
}

TEST_F(MixerFixture, StopInsteadSwap) {
    // The marked channel is taken over by the next take-over sound; CleanInstead then spares it.
    unsigned char a = mixer.Play(Req(longLevel), 10, SD_TAKE_OVER);
    mixer.Play(Req(longLevel), 10, 0);
    EXPECT_TRUE(mixer.StopSdInstead(a));
    EXPECT_EQ(mixer.CheckSoundState(a), SD_STATE_PLAY);  // only marked
    // Five effect channels are still free here, yet the marked one is taken, so a mark outranks a
    // free channel for a take-over play. This also uses up the mark, which is why CleanInstead
    // leaves the new sound alone.
    unsigned char b = mixer.Play(Req(longLevel), 10, SD_TAKE_OVER);
    EXPECT_EQ(b & 0xF, a & 0xF);
    EXPECT_EQ(mixer.CheckSoundState(a), 255);
    mixer.CleanInstead();
    EXPECT_EQ(mixer.CheckSoundState(b), SD_STATE_PLAY);

    // Without take-over the new sound goes to a free channel and CleanInstead stops the old one.
    EXPECT_TRUE(mixer.StopSdInstead(b));
    unsigned char c = mixer.Play(Req(longLevel), 10, 0);
    EXPECT_NE(c & 0xF, b & 0xF);
    mixer.CleanInstead();
    EXPECT_EQ(mixer.CheckSoundState(b), 255);
    EXPECT_EQ(mixer.CheckSoundState(c), SD_STATE_PLAY);
    mixer.CleanInstead();  // nothing marked: nothing happens
    EXPECT_EQ(mixer.CheckSoundState(c), SD_STATE_PLAY);

    // Music and voice stop at once; an empty handle marks nothing.
    unsigned char v = mixer.Play(Req(longLevel), 1, 0);
    // Channel 1 is not merely marked: its sound is gone before any tick, so a second call finds
    // nothing and returns false.
    EXPECT_TRUE(mixer.StopSdInstead(v));
    EXPECT_EQ(mixer.CheckSoundState(1), 255);
    EXPECT_FALSE(mixer.StopSdInstead(v));
    EXPECT_FALSE(mixer.StopSdInstead(255));

    unsigned char d = mixer.Play(Req(longLevel), 10, 0);
    // Unlike StopSd there is no fade, so the handle is dead at once, without a tick in between.
    mixer.StopSdImmediately(d);
    EXPECT_EQ(mixer.CheckSoundState(d), 255);
}

TEST_F(MixerFixture, GroupHoldSparesExemptSounds) {
    unsigned char held = mixer.Play(Req(longLevel, 200, true), 10, 0);
    unsigned char plain = mixer.Play(Req(longLevel), 10, 0);
    unsigned char exempt = mixer.Play(Req(longLevel), 10, SD_NO_HOLD_GROUP);
    unsigned char music = mixer.Play(Req(longLevel), 0, SD_LOOP);
    // Three outcomes for one group: a sound requested with hold is paused and can come back, a
    // plain one fades out for good, and one played with SD_NO_HOLD_GROUP goes on. The music is
    // outside the group.
    mixer.HoldSdGroup(SD_CH_EFFECT, true);
    EXPECT_EQ(mixer.CheckSoundState(held), SD_STATE_PAUSE);
    EXPECT_EQ(mixer.CheckSoundState(plain), SD_STATE_STOPPING);
    EXPECT_EQ(mixer.CheckSoundState(exempt), SD_STATE_PLAY);
    EXPECT_EQ(mixer.CheckSoundState(music), SD_STATE_PLAY);
    Tick(20);
    EXPECT_EQ(Last(held & 0xF), std::make_pair(0, 0));
    EXPECT_EQ(mixer.CheckSoundState(plain), 255);
    EXPECT_EQ(Last(exempt & 0xF), std::make_pair(10000, 10000));
    mixer.HoldSdGroup(SD_CH_EFFECT, false);
    EXPECT_EQ(mixer.CheckSoundState(held), SD_STATE_PLAY);
    Tick();
    EXPECT_EQ(Last(held & 0xF), std::make_pair(10000, 10000));
}

TEST_F(MixerFixture, OverrideZeroRefusesVoice) {
    unsigned char music = mixer.Play(Req(longLevel), 0, SD_LOOP);
    unsigned char voice = mixer.Play(Req(longLevel), 1, 0);
    // An override of volume 0 pauses the music, so that it can resume, but ends the voice on
    // channel 1 and refuses new ones there, even with take-over, until ReleaseWindySd.
    mixer.CreateWindySd(0, 0);
    EXPECT_EQ(mixer.CheckSoundState(music), SD_STATE_PAUSE);
    EXPECT_EQ(mixer.CheckSoundState(voice), 255);
    EXPECT_EQ(mixer.Play(Req(longLevel), 1, SD_TAKE_OVER), SD_HANDLE_NONE);
    // New music stays paused while the override is on.
    unsigned char music2 = mixer.Play(Req(longLevel), 0, SD_LOOP | SD_TAKE_OVER);
    EXPECT_EQ(mixer.CheckSoundState(music2), SD_STATE_PAUSE);
    Tick();
    EXPECT_EQ(Last(0), std::make_pair(0, 0));
    mixer.ReleaseWindySd(0);
    EXPECT_EQ(mixer.CheckSoundState(music2), SD_STATE_PLAY);
    EXPECT_NE(mixer.Play(Req(longLevel), 1, 0), SD_HANDLE_NONE);
}

TEST_F(MixerFixture, WindyOverrideGlidesTheMusic) {
    mixer.Play(Req(longLevel), 0, SD_LOOP);
    mixer.CreateWindySd(1, 100);
    Tick();
    // After one tick the volume is strictly between 200 and 100: it moves towards the target in
    // steps and does not jump.
    float first = mixer.ImposedVolume(0);
    EXPECT_LT(first, 200.0f);
    EXPECT_GT(first, 100.0f);
    Tick(50);  // one second
    // 50 ticks of 20 ms are enough for the whole glide. A volume of 100 out of 200 halves the
    // level of 10000 to 5000.
    EXPECT_FLOAT_EQ(mixer.ImposedVolume(0), 100.0f);
    EXPECT_NEAR(Last(0).first, 5000, 2);
    mixer.ReleaseWindySd(1);
    Tick(50);
    EXPECT_FLOAT_EQ(mixer.ImposedVolume(0), 200.0f);
}

TEST_F(MixerFixture, PauseAllThenVsyncTakesEffectAtOnce) {
    unsigned char music = mixer.Play(Req(longLevel), 0, SD_LOOP);
    unsigned char fx = mixer.Play(Req(longLevel), 10, 0);
    unsigned char fading = mixer.Play(Req(longLevel), 10, 0);
    Tick();
    // Stopped before the pause on purpose: a sound that is already fading is not paused but keeps
    // fading, which the non-zero sample below confirms.
    mixer.StopSd(fading);
    mixer.PauseAll(true);
    mixer.Vsync();
    EXPECT_EQ(mixer.CheckSoundState(music), SD_STATE_PAUSE);
    EXPECT_EQ(mixer.CheckSoundState(fx), SD_STATE_PAUSE);
    EXPECT_EQ(mixer.CheckSoundState(fading), SD_STATE_STOPPING);  // left alone
    // Mixes without another Vsync, to show that the very next tick is already silent on the paused
    // channels.
    mixer.MixTick(out);
    EXPECT_EQ(Last(0), std::make_pair(0, 0));
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(0, 0));
    EXPECT_GT(Last(fading & 0xF).first, 0);
    // The pause holds the channels that were busy when it came; a sound started later plays.
    unsigned char later = mixer.Play(Req(longLevel), 10, 0);
    mixer.Vsync();
    Tick(2);
    EXPECT_EQ(mixer.CheckSoundState(later), SD_STATE_PLAY);
    EXPECT_EQ(Last(later & 0xF), std::make_pair(10000, 10000));
    EXPECT_EQ(Last(0), std::make_pair(0, 0));
    // A paused sound that is stopped ends silently.
    mixer.StopSd(fx);
    EXPECT_EQ(mixer.CheckSoundState(fx), 255);
    mixer.PauseAll(false);
    EXPECT_EQ(mixer.CheckSoundState(music), SD_STATE_PLAY);
    Tick();
    EXPECT_EQ(Last(0), std::make_pair(10000, 10000));
    EXPECT_EQ(mixer.Underruns(), 0u);
}

TEST_F(MixerFixture, VolumesAndPan) {
    unsigned char fx = mixer.Play(Req(longLevel, 100), 10, 0);
    Tick();
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(5000, 5000));
    // The imposed volume multiplies the sound's own: 10000 * 100/200 * 100/200 = 2500.
    mixer.SetImposedVolume(fx, 100);
    Tick(2);
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(2500, 2500));
    mixer.SetImposedVolume(fx, 200);
    // Pan only lowers the far side. At -1 the right falls to 0 and the left keeps its 5000; at 0.5
    // the left is scaled by 1 - 0.5 to 2500 and the right stays whole.
    mixer.SetPan(fx, -1.0f);
    Tick(2);
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(5000, 0));
    mixer.SetPan(fx, 0.5f);
    Tick(2);
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(2500, 5000));
    mixer.SetPan(fx, 1.2f);  // out of range: ignored
    mixer.SetPan(fx, std::nanf(""));
    Tick(2);
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(2500, 5000));
    mixer.ExecPanPlugin(1);  // 3D sound off: pan not applied
    Tick(2);
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(5000, 5000));
    mixer.ExecPanPlugin(0);
    mixer.SetPan(fx, 1.05f);  // within 1.1: taken as 1
    Tick(2);
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(0, 5000));

    unsigned char music = mixer.Play(Req(longLevel), 0, SD_LOOP);
    mixer.SetPan(music, -1.0f);  // the music keeps its pan
    // The first argument picks the group, 0 for music and 1 for effects, and the second runs from
    // 0 to 127. The two do not affect each other: the effect falls silent while the music stays at
    // 10000.
    mixer.SetTotalVolume(1, 0);
    mixer.SetTotalVolume(0, 200);  // above 127: ignored
    Tick(2);
    EXPECT_EQ(Last(0), std::make_pair(10000, 10000));
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(0, 0));
    mixer.SetTotalVolume(0, 0);
    mixer.SetTotalVolume(1, 127);
    Tick(2);
    EXPECT_EQ(Last(0), std::make_pair(0, 0));
    EXPECT_EQ(Last(fx & 0xF), std::make_pair(0, 5000));
}

TEST_F(MixerFixture, FadeOutIsSmooth) {
    unsigned char fx = mixer.Play(Req(longLevel), 10, 0);
    Tick();
    // Empties the tracks so that index 0 is the first frame of the fade. That frame is already one
    // step down, as checked below.
    out.Clear();
    mixer.StopSd(fx);
    Tick(SD_FADE_FRAMES / SD_TICK_FRAMES + 2);
    auto& t = out.track[fx & 0xF];
    EXPECT_EQ(t[0], 10000 - 10000 / SD_FADE_FRAMES);
    for (size_t i = 2; i < t.size(); i += 2) ASSERT_LE(t[i], t[i - 2]);
    EXPECT_EQ(t.back(), 0);
    EXPECT_EQ(mixer.CheckSoundState(fx), 255);
}

TEST_F(MixerFixture, DuckAndPauseLowerChannels) {
    mixer.Play(Req(longLevel), 0, SD_LOOP);
    Tick();
    unsigned char voice = mixer.Play(Req(Level(8000, 44100)), 1, SD_DUCK_LOWER);
    // Ducking is a ramp, not a jump, so a full fade length passes before the level is read. The
    // music settles at 35 percent, 3500 of 10000, while the voice keeps its own level.
    Tick(SD_FADE_FRAMES / SD_TICK_FRAMES + 1);
    EXPECT_NEAR(Last(0).first, 3500, 2);
    EXPECT_EQ(Last(1).first, 8000);
    mixer.StopSdImmediately(voice);
    Tick(SD_FADE_FRAMES / SD_TICK_FRAMES + 1);
    EXPECT_EQ(Last(0).first, 10000);

    // 3000 frames last into the fourth tick. The first tick shows the music paused, and the four
    // after it leave time for the voice to end and the music to be released.
    unsigned char ritual = mixer.Play(Req(Level(8000, 3000)), 1, SD_PAUSE_LOWER);
    Tick();
    EXPECT_EQ(mixer.CheckSoundState(0), SD_STATE_PAUSE);
    EXPECT_EQ(Last(0).first, 0);
    Tick(4);  // the voice ends; the music plays again
    EXPECT_EQ(mixer.CheckSoundState(ritual), 255);
    EXPECT_EQ(mixer.CheckSoundState(0), SD_STATE_PLAY);
    Tick();
    EXPECT_EQ(Last(0).first, 10000);
}

TEST_F(MixerFixture, LoopingMusicHasNoGapAndNoUnderrun) {
    // Every frame's value gives its place in the loop, so a lost, doubled or silent frame shows
    // up. 1234 is no multiple of the 882-frame tick, so the seam falls at changing places within a
    // tick.
    std::vector<int16_t> ramp;
    for (int i = 0; i < 1234; ++i) ramp.push_back(int16_t(i * 10)), ramp.push_back(int16_t(i * 10));
    mixer.Play(Req(Bytes(MakeWav16(ramp, 2, 44100))), 0, SD_LOOP);
    Tick(200);  // four seconds
    auto& t = out.track[0];
    ASSERT_EQ(t.size(), size_t(200 * SD_TICK_FRAMES * 2));
    for (size_t f = 0; f < t.size() / 2; ++f) ASSERT_EQ(t[2 * f], int16_t((f % 1234) * 10)) << f;
    EXPECT_EQ(mixer.Underruns(), 0u);
    EXPECT_EQ(mixer.CheckSoundState(0), SD_STATE_PLAY);
    mixer.ReleaseAll();
    EXPECT_EQ(mixer.CheckSoundState(0), 255);
}

// Steady gains scale every sample on its own, truncated toward zero, across the whole 16-bit
// range, with left and right apart and across the queue's wrap.
TEST_F(MixerFixture, SteadyGainsScaleEverySample) {
    // The left side climbs by 7 from the lowest sample and wraps past the top in the cast; the
    // right side falls by 5 from the highest. With different values on each side, a swap of left
    // and right cannot pass.
    std::vector<int16_t> sweep;
    for (int i = 0; i < 9973; ++i) sweep.push_back(int16_t(-32768 + i * 7)), sweep.push_back(int16_t(32767 - i * 5));
    struct Row {
        int volume;
        float pan, left, right;
    };
    // The expected gains are volume / 200, times 1 - |pan| on the far side. For 150 and -0.75 the
    // left is 0.75 and the right 0.75 * 0.25 = 0.1875.
    for (Row row : {Row{200, 0.0f, 1.0f, 1.0f}, Row{100, 0.5f, 0.25f, 0.5f}, Row{150, -0.75f, 0.75f, 0.1875f}}) {
        SoundMixer m;
        MemoryTracks tracks;
        unsigned char h = m.Play(Req(Bytes(MakeWav16(sweep, 2, 44100)), row.volume), SD_CH_EFFECT, SD_LOOP);
        m.SetPan(h, row.pan);
        // 60 ticks are 52920 frames, a little over five rounds of the 9973-frame sweep, so the
        // loop seam is covered as well.
        for (int i = 0; i < 60; ++i) {
            m.MixTick(tracks);
            m.Vsync();
        }
        const auto& t = tracks.track[h & 0xF];
        ASSERT_EQ(t.size(), size_t(60 * SD_TICK_FRAMES * 2));
        const size_t frames = sweep.size() / 2;
        for (size_t f = 0; f < t.size() / 2; ++f) {
            // Exact equality is possible because these gains are exact in binary and a 16-bit
            // sample times one of them fits a float's precision. The cast then cuts towards zero.
            ASSERT_EQ(t[2 * f], int16_t(float(sweep[2 * (f % frames)]) * row.left)) << row.volume << " " << f;
            ASSERT_EQ(t[2 * f + 1], int16_t(float(sweep[2 * (f % frames) + 1]) * row.right)) << row.volume << " " << f;
        }
    }
}

TEST_F(MixerFixture, StarvedChannelCountsAnUnderrun) {
    mixer.Play(Req(longLevel), 0, SD_LOOP);
    for (int i = 0; i < 10; ++i) mixer.MixTick(out);  // no Vsync: the primed frames run out
    EXPECT_GT(mixer.Underruns(), 0u);
    // Running dry does not end a sound: the channel is still playing and only the counter tells of
    // the shortage.
    EXPECT_EQ(mixer.CheckSoundState(0), SD_STATE_PLAY);
}
