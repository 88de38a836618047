/*
 * Tests the audio track mixer with sinks that keep, discard or save the mixed output. Samples are
 * written to a track, mixed with the other playing tracks and passed to the sink, driven by the
 * writes themselves, by explicit pump calls or by a real-time driver. The last test takes the same
 * path through the Java class.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "android/AudioTrack.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"

using android::AudioDrive;
using android::AudioTracks;
using android::MemorySink;
using android::Vm;

// Track ids start at 1, so 0 can mean that creation was refused. The refused calls use up no id.
TEST(AudioTracks, CreateRefusesWhatTheMixerCannotTake) {
    AudioTracks a;
    EXPECT_EQ(a.createTrack(22050, 2, 1000), 0);
    EXPECT_EQ(a.createTrack(44100, 3, 1000), 0);
    EXPECT_EQ(a.createTrack(44100, 2, 0), 0);
    EXPECT_EQ(a.createTrack(44100, 2, 1000), 1);
    EXPECT_EQ(a.createTrack(44100, 1, 1000), 2);
    // Write errors are negative: -3 for an unknown track, -2 for a bad sample count.
    EXPECT_EQ(a.write(9, nullptr, 0), -3);
    int16_t odd[3] = {1, 2, 3};
    EXPECT_EQ(a.write(1, odd, 3), -2);  // not whole stereo frames
}

TEST(AudioTracks, OnWriteSumsPlayingTracksWithVolume) {
    AudioTracks a;
    auto sink = std::make_shared<MemorySink>();
    a.setSink(sink, AudioDrive::OnWrite);
    int t1 = a.createTrack(44100, 2, 100);
    int t2 = a.createTrack(44100, 1, 100);
    a.play(t1);
    a.play(t2);
    a.setStereoVolume(t2, 0.5f, 1.0f);
    int16_t s1[4] = {100, 200, 30000, -30000};
    EXPECT_EQ(a.write(t1, s1, 4), 4);
    EXPECT_TRUE(sink->samples().empty());  // the mono track has nothing yet
    int16_t s2[2] = {1000, 10000};
    EXPECT_EQ(a.write(t2, s2, 2), 2);
    // The mono sample goes to both sides with its own volumes: 1000 adds 500 left and 1000 right,
    // giving 600 and 1200. In the second frame 30000 + 5000 is clamped to 32767, and -30000 +
    // 10000 is -20000.
    std::vector<int16_t> want = {600, 1200, 32767, -20000};
    EXPECT_EQ(sink->samples(), want);
    // The position counts frames, not samples: four stereo samples are two frames.
    EXPECT_EQ(a.playbackHeadPosition(t1), 2);
    a.stop(t1);
    EXPECT_EQ(a.playbackHeadPosition(t1), 0);
}

TEST(AudioTracks, ManualPumpCountsUnderrunsOfPrimedTracksOnly) {
    AudioTracks a;
    auto sink = std::make_shared<MemorySink>();
    a.setSink(sink, AudioDrive::Manual);
    int t = a.createTrack(44100, 2, 1000);
    a.pump(10);
    EXPECT_EQ(a.underrunFrames(), 0u);  // not playing
    a.play(t);
    a.pump(10);
    EXPECT_EQ(a.underrunFrames(), 0u);  // playing but never written
    int16_t s[8] = {1, 1, 2, 2, 3, 3, 4, 4};
    a.write(t, s, 8);
    a.pump(10);
    // The pump asks for 10 frames and the track holds 4, so 6 are missing.
    EXPECT_EQ(a.underrunFrames(), 6u);
    EXPECT_EQ(sink->samples().size(), 60u);
    // Three pumps of 10 stereo frames make 60 samples. The third starts at sample 40, its last
    // written frame is at 46, and silence follows from 48.
    EXPECT_EQ(sink->samples()[40], 1);
    EXPECT_EQ(sink->samples()[46], 4);
    EXPECT_EQ(sink->samples()[48], 0);
}

TEST(AudioTracks, WavFileSinkWritesItsSizesOnClose) {
    auto path = std::filesystem::temp_directory_path() / ("audio_" + std::to_string(::getpid()) + ".wav");
    {
        AudioTracks a;
        auto sink = std::make_shared<android::WavFileSink>(path.string());
        ASSERT_TRUE(sink->ok());
        a.setSink(sink, AudioDrive::OnWrite);
        int t = a.createTrack(44100, 2, 64);
        a.play(t);
        int16_t s[4] = {1, -1, 0x1234, 0x7fff};
        a.write(t, s, 4);
    }  // destruction closes the sink
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    // A 44-byte header and four 16-bit samples of 8 bytes. The size fields then read 36 + 8 and 8,
    // and the third sample, 0x1234, is stored low byte first.
    ASSERT_EQ(b.size(), 44u + 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(b[4], 36 + 8);
    EXPECT_EQ(b[40], 8);
    EXPECT_EQ(b[44 + 4], 0x34);
    EXPECT_EQ(b[44 + 5], 0x12);
    std::filesystem::remove(path);
}

TEST(AudioTracks, RealTimeNullSinkConsumesAndWritesBlock) {
    AudioTracks a;
    auto sink = std::make_shared<android::NullSink>();
    a.setSink(sink, AudioDrive::RealTime);
    int t = a.createTrack(44100, 2, 882);  // 20 ms of buffer
    a.play(t);
    std::vector<int16_t> block(882 * 2, 7);
    // Three buffers' worth: the write waits for the driver to make room twice.
    for (int i = 0; i < 3; i++) EXPECT_EQ(a.write(t, block.data(), block.size()), (int)block.size());
    a.setSink(nullptr, AudioDrive::Manual);
    // A lower bound, because the exact count depends on timing.
    EXPECT_GE(sink->frames(), 882u);
}

TEST(AudioTracks, ThroughTheJavaClass) {
    android::JavaSide::get().reset();
    auto sink = std::make_shared<MemorySink>();
    android::JavaSide::get().audio().setSink(sink, AudioDrive::OnWrite);
    JNIEnv* env = nullptr;
    Vm::get().javaVm()->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
    jclass c = env->FindClass(android::kAudioTrackClass);
    ASSERT_NE(c, nullptr);
    jint id = env->CallStaticIntMethod(c, env->GetStaticMethodID(c, "createTrack", "(III)I"), 44100, 2, 441);
    ASSERT_GT(id, 0);
    env->CallStaticVoidMethod(c, env->GetStaticMethodID(c, "play", "(I)V"), id);
    jshortArray arr = env->NewShortArray(6);
    jshort data[6] = {0, 0, 5, 6, 7, 8};
    env->SetShortArrayRegion(arr, 0, 6, data);
    jmethodID w = env->GetStaticMethodID(c, "write", "(I[SII)I");
    EXPECT_EQ(env->CallStaticIntMethod(c, w, id, arr, 2, 4), 4);
    // Offset 4 plus 4 samples reaches past the 6-element array, so the write is refused.
    EXPECT_EQ(env->CallStaticIntMethod(c, w, id, arr, 4, 4), -2);
    env->DeleteLocalRef(arr);
    env->DeleteLocalRef(c);
    std::vector<int16_t> want = {5, 6, 7, 8};
    EXPECT_EQ(sink->samples(), want);
    android::JavaSide::get().reset();
}
