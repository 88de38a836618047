// The main-line sample stage played to its end through the host, the way a player goes: the
// title's new game, the console's jump to stage 8, the start screen's click, then both rakes armed.
// Clear: the two souls reach the kill target, the end step follows 200 unpaused units later, the
// win button and its question lead to the result screen, which reports the stage won and books it
// once in the player record. The sound of the run is not silent where the kill is heard.
// Failure: three catches by the angel take the three hearts; a soul collected after that counts as
// a late kill without score, and the failure talk leads to the result screen of a lost stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/frame_boot/BootFixture.h"
#include "tests/support/WavFile.h"

namespace boot_test {
namespace {

// The way in of the road of one kill (SampleStageRunTest), then rake 2002 armed as well: both
// walkers die at frame 326, their souls are collected at about 717 and 747. The win button stands
// at the top right of the view (1240, 470); its question's "Result" button at (540, 312).
constexpr const char* kClearScript =
    "frame 1280 720\nframes 1120\nat 10 tap 760 80\nat 20 tap 760 80\nat 35 tap 290 390\nat 100 gm 1 8\n"
    "at 130 tap 640 360\nat 260 tap 610 350\nat 275 tap 610 350\nat 290 tap 685 390\nat 305 tap 685 390\n"
    "at 1000 tap 1240 470\nat 1030 tap 540 312\nat 1100 picture\n";

// The frame of the first line holding the text after line `from`, -1 when there is none.
int FrameOfLine(const std::vector<std::string>& t, const std::string& text, long from = 0) {
    const long at = FindLine(t, text, size_t(from));
    return at < 0 ? -1 : HostRun::FrameOf(t[size_t(at)]);
}

// How the result screen ended a play.
struct EndReport {
    int life;            // 4 won, 2 failed
    int after;           // the frame of the last tap that leads there
    std::string booked;  // the player record's line
    int pictureFrame;    // a picture of the result screen
};

// The stage life reported once (and no other), after the frame, the stage booked once in the same
// frame, and the result screen's right button (at 870..910, 40..70) of the colour the test accepts.
void ExpectEndReported(const HostRun& run, const EndReport& end, const std::function<bool(int, int, int)>& button) {
    const auto& t = run.trace();
    const std::string life = "stage: life " + std::to_string(end.life);
    const int frame = FrameOfLine(t, life);
    EXPECT_GT(frame, end.after);
    EXPECT_EQ(CountLines(t, life), 1);
    EXPECT_EQ(CountLines(t, end.life == 4 ? "stage: life 2" : "stage: life 4"), 0);
    EXPECT_EQ(CountLines(t, "record: stage 8 booked"), 1);
    EXPECT_EQ(FrameOfLine(t, end.booked), frame);
    engine::Image img;
    char name[64];
    std::snprintf(name, sizeof name, "/frames/frame_%05d.png", end.pictureFrame);
    ASSERT_TRUE(img.initWithImageFile(run.out + name));
    EXPECT_GT(CountPixels(img, 870, 40, 40, 30, button), 1000)
        << "not the result screen's button at (870..910, 40..70)";
}

// One run of the clear script for all tests of the suite (a run takes a while under the sanitizer).
class SampleStageClear : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run = std::make_unique<HostRun>(kClearScript, nullptr, "stage_clear", HostLaunch{.wav = "sound.wav"});
    }
    static void TearDownTestSuite() { run.reset(); }
    static std::unique_ptr<HostRun> run;
};
std::unique_ptr<HostRun> SampleStageClear::run;

TEST_F(SampleStageClear, TheSecondSoulClearsTheStageAndTheEndStepFollowsTwoHundredUnitsLater) {
    ASSERT_EQ(run->rc, 0);
    const auto& t = run->trace();
    EXPECT_EQ(CountLines(t, "error"), 0);
    // The effects' armatures (the hit's, the souls') stay preloaded through the start screen's
    // removal: none has to be read again when it plays.
    EXPECT_EQ(CountLines(t, "is not in the armature cache"), 0);

    // Both walkers die on their rakes; the first soul does not clear, the second does.
    EXPECT_GE(FindLine(t, "interrupt: object 1002 gets a deadly hit (type 2) from 2002"), 0);
    const long first = FindLine(t, "stage model: soul worth 1300 collected (Ruin type 8)");
    const long second = FindLine(t, "stage model: soul worth 300 collected (Ruin type 8)");
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    const long cleared = FindLine(t, "stage: state 10");
    ASSERT_GT(cleared, second);
    EXPECT_EQ(CountLines(t, "stage: state 10"), 1);
    EXPECT_EQ(CountLines(t, "stage: state 11"), 0);
    const int clearFrame = HostRun::FrameOf(t[size_t(cleared)]);
    EXPECT_EQ(HostRun::FrameOf(t[size_t(second)]), clearFrame);
    EXPECT_GE(FindLine(t, "stage: kills 2 of 2, score 1600, hearts 3"), cleared);

    // 200 step units of one frame each: the step of the clear and the 199 after it.
    const long step14 = FindLine(t, "stage: end step 14 after 200 units", size_t(cleared));
    ASSERT_GT(step14, cleared);
    EXPECT_EQ(HostRun::FrameOf(t[size_t(step14)]), clearFrame + 199);
    // The HUD starts the win scene on its next frame: state 12, end step 13.
    EXPECT_GT(FindLine(t, "stage: state 12", size_t(step14)), step14);
    EXPECT_GT(FindLine(t, "stage: end step 13", size_t(step14)), step14);
}

TEST_F(SampleStageClear, TheResultScreenReportsTheStageWonAndBooksItOnceAsCleared) {
    ASSERT_EQ(run->rc, 0);
    // Nothing ends the stage before the two taps of the win scene; the result screen's button is
    // the green "Next".
    ExpectEndReported(*run, {4, 1030, "record: stage 8 booked as cleared (state 12, kills 2", 1100},
                      [](int r, int g, int b) { return g > r + 60 && g > b + 60; });
}

TEST_F(SampleStageClear, TheKillIsHeardAboveTheMusic) {
    ASSERT_EQ(run->rc, 0);
    const std::vector<int16_t> s = test_support::WavSamples(run->out + "/sound.wav");
    constexpr size_t kRate = 44100, kPerFrame = kRate / 60;
    ASSERT_GE(s.size(), 2 * kRate * 18) << "less than 18 s of sound";
    // The stage music is a seamless loop of four seconds (tests/sound/make_sample_sounds.py), so
    // the mix less the mix one loop later leaves only what else sounds in either window.
    constexpr size_t kLoop = 4 * kRate;
    auto rms = [&](int frame0, int frames, bool lessMusic) {
        double sum = 0;
        const size_t b = size_t(frame0) * kPerFrame, e = b + size_t(frames) * kPerFrame;
        for (size_t i = 2 * b; i < 2 * e; ++i) {
            const double v = lessMusic ? double(s[i]) - double(s[i + 2 * kLoop]) : double(s[i]);
            sum += v * v;
        }
        return std::sqrt(sum / double(2 * (e - b)));
    };
    // The music alone: frames 560-600 and four seconds later, between the kill and the souls.
    const double quiet = rms(560, 40, true);
    EXPECT_LT(quiet, 50.0);
    // The two cries at the kill (frame 326) and after it, against the music of frames 566-606.
    const double kill = rms(326, 40, true);
    EXPECT_GT(kill, 1000.0);
    EXPECT_GT(kill, 20 * quiet);
    EXPECT_GT(rms(326, 40, false), rms(560, 40, false)) << "the kill's window is not louder than the music";
}

// The way in, then the wanted farmer killed on rake 2001 (frame 326), then rake 2003, in the
// light of angel 3001, tapped three times: each tap selects it and the angel catches the player at
// once. A catch pauses the stage for its tip (about 240 frames) and the camera follows the rake,
// which then stands at (641, 365). The third catch takes the last heart while the farmer's soul is
// still on its way; it is collected 137 units after the stage resumes. At end step 16 the failure
// talk shows: a tap on its backdrop for each of its two pages, then its OK button at (1120, 130)
// opens the result screen.
constexpr const char* kFailScript =
    "frame 1280 720\nframes 1720\nat 10 tap 760 80\nat 20 tap 760 80\nat 35 tap 290 390\nat 100 gm 1 8\n"
    "at 130 tap 640 360\nat 260 tap 610 350\nat 275 tap 610 350\nat 340 tap 825 372\nat 600 tap 641 365\n"
    "at 1060 tap 641 365\nat 1610 tap 400 600\nat 1625 tap 400 600\nat 1640 tap 1120 130\nat 1700 picture\n";

TEST(SampleStageFail, ThreeAngelCatchesFailTheStageAndALateSoulCountsButDoesNotScore) {
    HostRun run(kFailScript, nullptr, "stage_fail");
    ASSERT_EQ(run.rc, 0);
    const auto& t = run.trace();
    EXPECT_EQ(CountLines(t, "error"), 0);
    const long kill = FindLine(t, "stage model: rozuz of object 1001 booked (Ruin type 0)");
    ASSERT_GE(kill, 0);

    // Each tap on rake 2003 selects it in the angel's light: one heart each.
    long at = kill;
    for (const char* hearts : {"hearts 2", "hearts 1", "hearts 0"}) {
        SCOPED_TRACE(hearts);
        const long tap = FindLine(t, "tap: object 2003 selected", size_t(at + 1));
        ASSERT_GT(tap, at);
        at = FindLine(t, std::string("stage model: angel catch booked, ") + hearts + " (Ruin type 3)", size_t(tap));
        ASSERT_GT(at, tap);
        EXPECT_EQ(HostRun::FrameOf(t[size_t(at)]), HostRun::FrameOf(t[size_t(tap)]));
    }
    EXPECT_EQ(CountLines(t, "angel catch booked"), 3);
    const long failed = FindLine(t, "stage: state 11", size_t(at));
    ASSERT_GT(failed, at);
    EXPECT_EQ(HostRun::FrameOf(t[size_t(failed)]), HostRun::FrameOf(t[size_t(at)]));
    EXPECT_EQ(CountLines(t, "stage: state 10"), 0);
    EXPECT_GE(FindLine(t, "stage: kills 0 of 2, score 0, hearts 0", size_t(failed)), failed);

    // The farmer's soul (worth 1300, a wanted target's) is collected after the end: a kill and a
    // late kill, a late wanted kill, no score.
    const long soul = FindLine(t, "stage model: soul worth 1300 collected (Ruin type 8)", size_t(failed));
    ASSERT_GT(soul, failed);
    EXPECT_EQ(FindLine(t, "stage: late kill: kills 1, late kills 1, late wanted kills 1, score 0", size_t(soul)),
              soul + 1);
    const long step16 = FindLine(t, "stage: end step 16 after 200 units", size_t(soul));
    EXPECT_GT(step16, soul);

    // The failure talk, then the result screen: life 2, booked once, not as a clear; the orange
    // "Replay" button where a won stage has "Next".
    EXPECT_GT(FindLine(t, "stage: life 2"), step16);
    ExpectEndReported(run, {2, 1640, "record: stage 8 booked as not cleared (state 11, kills 1", 1700},
                      [](int r, int g, int b) { return r > g + 60 && r > b + 60; });
}

}  // namespace
}  // namespace boot_test
