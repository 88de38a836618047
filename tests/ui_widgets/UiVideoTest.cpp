/*
 * Checks the caption table and the video player that shows captions from it. Table() writes rows
 * as SLK text, the config sorts the good rows into a list for each video, and the player looks up
 * the caption for its current time. A new config makes itself the shared instance, which is how
 * the player finds it without being handed one. Durations are set per path or written in a small
 * file, so the frame in which a video ends can be worked out.
 */
#include <string>
#include <vector>

#include "UI/UiCustomVideoPlayer.h"
#include "UI/VideoCaptionConfig.h"
#include "UiFixture.h"

namespace {

using ui_test::UiTest;

// Rows: video, start, end, lang_idx.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
    // In SLK, Y is the row and X the column, and a cell without Y stays in the current row. Row 1
    // holds the column names and row 2 their types.
    std::string s = "ID;PWXL;N;E\nC;Y1;X1;K\"video\"\nC;X2;K\"start\"\nC;X3;K\"end\"\nC;X4;K\"lang_idx\"\n";
    s += "C;Y2;X1;K\"string\"\nC;X2;K\"string\"\nC;X3;K\"string\"\nC;X4;K\"int\"\n";
    // Data starts below the two heading rows.
    int y = 3;
    for (const auto& r : rows) {
        s += "C;Y" + std::to_string(y++) + ";X1;K\"" + r[0] + "\"\n";
        // The last column is a number and goes without quotes. Cells are not escaped, so a test
        // value may hold no quote or semicolon.
        s += "C;X2;K\"" + r[1] + "\"\nC;X3;K\"" + r[2] + "\"\nC;X4;K" + r[3] + "\n";
    }
    return s + "E\n";
}

class VideoTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Durations are static and outlast a test, so they are cleared on both sides of it.
        engine::VideoPlayer::clearMediaDurations();
    }
    void TearDown() override {
        // Configs that are locals of a test body are gone by now; this frees the one made with
        // new.
        VideoCaptionConfig::destoryInstance();
        engine::VideoPlayer::clearMediaDurations();
        UiTest::TearDown();
    }
    UiCustomVideoPlayer* Player(const std::string& path) {
        auto* p = UiCustomVideoPlayer::create();
        scene->addChild(p);
        p->setFilePath(path);
        p->setVideoEventListener([this](engine::Ref*, int e) { events.push_back(e); });
        return p;
    }
    // Shared by the players of a test, so a test with two of them clears it in between.
    std::vector<int> events;
};

TEST_F(VideoTest, CaptionTableKeepsGoodRowsByVideo) {
    // Three of the six rows survive: two for "op", written in the wrong order on purpose of the
    // sort check, and one for "ed".
    std::string path = WriteFile("captions.slk", Table({{"op", "5", "8.30", "45"},
                                                        {"op", "1.30", "4", "44"},
                                                        {"op", "3", "2", "47"},  // ends before it starts
                                                        {"", "1", "2", "48"},    // no video
                                                        {"ed", "0:10", "0:14", "46"},
                                                        {"ed", "1", "2", "-1"}}));  // no word
    VideoCaptionConfig cfg(path.c_str());
    EXPECT_EQ(VideoCaptionConfig::m_sSingleton, &cfg);
    ASSERT_NE(cfg.findCaptions("op"), nullptr);
    ASSERT_EQ(cfg.findCaptions("op")->size(), 2u);
    EXPECT_EQ((*cfg.findCaptions("op"))[0].langIdx, 44);        // sorted by start
    EXPECT_FLOAT_EQ((*cfg.findCaptions("op"))[0].start, 1.5f);  // ".30": thirty sixtieths
    ASSERT_EQ(cfg.findCaptions("ed")->size(), 1u);
    // A colon parts minutes from seconds: "0:10" is ten seconds.
    EXPECT_FLOAT_EQ((*cfg.findCaptions("ed"))[0].start, 10.f);
    EXPECT_EQ(cfg.findCaptions("none"), nullptr);
    // A caption covers its start but not its end: nothing at 1.49, word 44 at 1.5, and nothing
    // again at 4.
    EXPECT_EQ(cfg.findCaptionAt("op", 1.49f), nullptr);
    EXPECT_EQ(cfg.findCaptionAt("op", 1.5f)->langIdx, 44);
    EXPECT_EQ(cfg.findCaptionAt("op", 4.f), nullptr);  // the end is not shown
    EXPECT_EQ(cfg.findCaptionAt("op", 6.f)->langIdx, 45);
    EXPECT_EQ(VideoCaptionConfig::videoNameOfPath("/cache/dir/op.bin"), "op");
    // The dot goes even when no extension follows it.
    EXPECT_EQ(VideoCaptionConfig::videoNameOfPath("op."), "op");

    // A file that is not there gives an empty table, not an error.
    VideoCaptionConfig missing((scratch / "nothing.slk").string().c_str());
    EXPECT_EQ(missing.videoCount(), 0u);
}

TEST_F(VideoTest, TheSampleTableLoads) {
    VideoCaptionConfig cfg;
    ASSERT_NE(cfg.findCaptions("opening"), nullptr);  // named as the player names the files
    EXPECT_EQ(cfg.findCaptions("opening")->size(), 2u);
}

TEST_F(VideoTest, CaptionsAreShownAndHiddenAtTheirTimes) {
    // The pointer is not kept: the constructor registers the object, and TearDown destroys it.
    new VideoCaptionConfig(WriteFile("c.slk", Table({{"op", "1", "2", "44"}, {"op", "3", "3.30", "45"}})).c_str());
    // The duration is stored under the full path, while the captions are found by the bare name
    // "op".
    engine::VideoPlayer::setMediaDuration("/cache/op.bin", 4.f);
    UiCustomVideoPlayer* p = Player("/cache/op.bin");
    p->play();
    EXPECT_EQ(events, std::vector<int>{0});
    std::vector<std::pair<int, int>> seen;  // frame, word id, at each change
    // Not a value the player gives before its first caption, so that the -1 of frame 1 is recorded
    // as a change too.
    int last = -2;
    for (int f = 1; f <= 40; ++f) {
        // 0.125 is exact in binary, so the summed time hits 1, 2 and 3.5 exactly; a step such as
        // 0.1 would drift and could move a change by a frame.
        Frames(1, 0.125f);
        if (p->getCaptionWordId() != last) {
            last = p->getCaptionWordId();
            seen.push_back({f, last});
        }
    }
    // 1/8 s frames: shown from 1.0 s (frame 8) to 2.0 s (frame 16), then 3.0 to 3.5 s; the
    // video completes at 4 s (frame 32).
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, -1}, {8, 44}, {16, -1}, {24, 45}, {28, -1}}));
    // The loop runs eight frames past the end of the video, so this also shows that completion is
    // reported once.
    EXPECT_EQ(events, (std::vector<int>{0, 3}));
    EXPECT_FALSE(p->getBottomMask()->isVisible());
}

TEST_F(VideoTest, PauseResumeSkipAndVolume) {
    engine::VideoPlayer::setMediaDuration("v.bin", 10.f);
    UiCustomVideoPlayer* p = Player("v.bin");
    p->setAudioVolume(3.f);
    // The volume is held between 0 and 1.5: 3 becomes 1.5 and -1 becomes 0.
    EXPECT_FLOAT_EQ(p->getAudioVolume(), 1.5f);
    p->setAudioVolume(-1.f);
    EXPECT_FLOAT_EQ(p->getAudioVolume(), 0.f);
    int ticks = 0, innerTicks = 0;  // callbacks of the video node and of its player node
    p->schedule([&](float) { ++ticks; }, "probe");
    p->getPlayer()->schedule([&](float) { ++innerTicks; }, "probe");
    p->play();
    Frames(10);
    p->pause();
    p->getPlayer()->pause();  // already paused: only its node stops
    const int ticksAt = ticks, innerAt = innerTicks;
    float at = p->getPlayer()->getCurrentTime();
    Frames(10);
    EXPECT_FLOAT_EQ(p->getPlayer()->getCurrentTime(), at);
    EXPECT_EQ(ticks, ticksAt);
    EXPECT_EQ(innerTicks, innerAt);
    // Both nodes were stopped, so both are resumed; one frame must then add exactly one tick to
    // each probe.
    p->getPlayer()->resume();
    p->resume();
    Frames(1);
    EXPECT_GT(p->getPlayer()->getCurrentTime(), at);
    EXPECT_EQ(ticks, ticksAt + 1);
    EXPECT_EQ(innerTicks, innerAt + 1);
    p->getPlayer()->touch();

    p->setSkipVisible(true);
    // setSkipVisible(true) is remembered apart from the button, so setSkipResume() can bring the
    // button back after this.
    p->getSkipButton()->setVisible(false);  // gone while in the background
    p->setSkipResume();
    EXPECT_TRUE(p->getSkipButton()->isVisible());
    p->onSkip();
    // In order: play 0, pause 1, resume 0, touch 4, skip 2. The doubled pause and the doubled
    // resume report once each.
    EXPECT_EQ(events, (std::vector<int>{0, 1, 0, 4, 2}));
    EXPECT_TRUE(p->getBottomMask()->isVisible());  // only a completed video hides it
}

TEST_F(VideoTest, AFileThatCannotBeOpenedStopsAtOnce) {
    // No duration is set for this path, so the 2.5 has to come from the text of the file.
    WriteFile("sample.bin", "duration=2.5\n");
    UiCustomVideoPlayer* ok = Player((scratch / "sample.bin").string());
    ok->play();
    EXPECT_FLOAT_EQ(ok->getPlayer()->getDuration(), 2.5f);
    events.clear();
    UiCustomVideoPlayer* bad = Player((scratch / "missing.bin").string());
    bad->play();
    // The stop is reported within play(), before any frame, and no start event comes ahead of it.
    EXPECT_EQ(events, std::vector<int>{2});
    EXPECT_FALSE(bad->getPlayer()->isPlaying());
}

}  // namespace
