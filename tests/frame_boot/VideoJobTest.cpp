// The boot task's video job on the real file manager: copies made from the package, ready copies
// found in the cache, stale copies replaced, requests while a job runs, refused requests, short
// videos and failing writes.
#include <atomic>

#include "BootFixture.h"
#include "Net/GameLoginMgr.h"
#include "UI/UIDebugText.h"

using boot_test::CountLines;
using boot_test::FindLine;
using boot_test::Log;
using boot_test::VideoJobFixture;

namespace {

constexpr const char* kOpening = "game_field/video/opening.mp4";
constexpr const char* kMapEnd = "game_field/video/map06_end.mp4";

// The cache copy is the packaged video with its head scrambled: bytes from the head's end on are
// unchanged, the head after the random words is the stretch that lies kHeadDistance bytes before
// the end.
void ExpectScrambledCopy(const std::string& copy, const std::string& video) {
    ASSERT_EQ(copy.size(), video.size());
    const size_t words = LowLevelTask::kHeadWords * 2, head = LowLevelTask::kHeadSize;
    const size_t from = video.size() - LowLevelTask::kHeadDistance;
    EXPECT_EQ(copy.substr(words, head - words), video.substr(from + words, head - words));
    EXPECT_EQ(copy.substr(head), video.substr(head));
    EXPECT_NE(copy.substr(0, head), video.substr(0, head));
}

}  // namespace

TEST(VideoTable, SizesComeFromTheSettingElseTheShippedOnes) {
    delete GlobalInitConfig::m_sSingleton;
    EXPECT_EQ(LowLevelTask::VideoSize(0), 24114121u);
    EXPECT_EQ(LowLevelTask::VideoSize(4), 16898215u);
    EXPECT_EQ(LowLevelTask::VideoSize(5), 0u);
    EXPECT_EQ(LowLevelTask::VideoSize(-1), 0u);
    EXPECT_STREQ(LowLevelTask::kVideos[3].cacheName, "destiny_good.bin");
    EXPECT_STREQ(LowLevelTask::kVideos[1].packPath, "game_field/video/map06_end.mp4");
}

TEST(VideoTable, AHeadScrambleNeedsAVideoLongerThanItsDistance) {
    std::string shortVideo(LowLevelTask::kHeadDistance, 'a');
    EXPECT_FALSE(LowLevelTask::ScrambleVideoHead(reinterpret_cast<unsigned char*>(shortVideo.data()),
                                                 unsigned(shortVideo.size())));
    EXPECT_EQ(shortVideo, std::string(LowLevelTask::kHeadDistance, 'a'));
    EXPECT_FALSE(LowLevelTask::ScrambleVideoHead(nullptr, 1000));
}

TEST_F(VideoJobFixture, AnEmptyCacheIsFilledFromThePackage) {
    start();
    EXPECT_EQ(LowLevelTask::VideoSize(0), 40960u);  // the sample's setting
    EXPECT_TRUE(task->IsVideoReady());
    task->CombineVideos(false, 3);
    EXPECT_FALSE(task->IsVideoReady());
    EXPECT_EQ(task->VideoProgress() & 7, 1);  // the cache read is out
    pump();
    EXPECT_TRUE(task->IsVideoReady());
    EXPECT_EQ(task->VideoProgress() & 0x08, 0x08);
    // Cache read (failed), packaged read, write: four steps with the request.
    EXPECT_EQ(task->VideoAttempts(), 4);
    ExpectScrambledCopy(cache("opening.bin"), original(kOpening));
    EXPECT_EQ(CountLines(Log(), "\"opening.\" copied to the cache"), 1);
}

TEST_F(VideoJobFixture, ACompleteCacheNeedsOneReadAndNoPackagedFile) {
    put(kOpening, "");  // a packaged read would now fail
    start();
    writeCache("opening.bin", std::string(40960, 'c'));
    task->CombineVideos(false, 3);
    pump();
    EXPECT_TRUE(task->IsVideoReady());
    EXPECT_EQ(task->VideoAttempts(), 2);
    EXPECT_EQ(CountLines(Log(), "\"opening.\" cache copy ready (40960 bytes)"), 1);
    EXPECT_EQ(cache("opening.bin"), std::string(40960, 'c'));
}

TEST_F(VideoJobFixture, ACopyOfAnotherSizeIsReplaced) {
    start();
    writeCache("opening.bin", std::string(100, 's'));
    task->CombineVideos(false, 3);
    pump();
    EXPECT_TRUE(task->IsVideoReady());
    EXPECT_EQ(CountLines(Log(), "video size changed!"), 1);
    ExpectScrambledCopy(cache("opening.bin"), original(kOpening));
}

TEST_F(VideoJobFixture, ARequestWhileAJobRunsJoinsItAndIsCopiedAfter) {
    start();
    task->CombineVideos(false, 3);
    const uint32_t job = task->CurrentJobId();
    task->CombineVideos(false, 4);
    EXPECT_EQ(task->CurrentJobId(), job);  // no second job
    EXPECT_EQ(task->VideoRequest() & 0xF8, 0x18);
    EXPECT_EQ(task->VideoRequest() & 7, 0);  // the opening video's job runs
    pump();
    EXPECT_TRUE(task->IsVideoReady());
    const long first = FindLine(Log(), "\"opening.\" copied"), second = FindLine(Log(), "\"map06_end.\" copied");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_LT(first, second);
    ExpectScrambledCopy(cache("map06_end.bin"), original(kMapEnd));
}

TEST_F(VideoJobFixture, ANoStartRequestWaitsForTheNextRequestThatStartsTheJob) {
    start();
    task->CombineVideos(true, 5);
    EXPECT_FALSE(task->VideoJobRunning());
    EXPECT_FALSE(task->IsVideoReady());
    EXPECT_EQ(task->VideoAttempts(), 0);
    EXPECT_EQ(task->VideoRequest(), 0x20 | 2);
    task->CombineVideos(false, 4);
    EXPECT_TRUE(task->VideoJobRunning());
    pump();
    EXPECT_TRUE(task->IsVideoReady());
    EXPECT_EQ(cache("destiny_nor.bin").size(), 36864u);
    EXPECT_EQ(cache("map06_end.bin").size(), 34816u);
    // A request of nothing starts a waiting job too.
    task->CombineVideos(true, 7);
    task->CombineVideos(false, 0);
    pump();
    EXPECT_TRUE(task->IsVideoReady());
    EXPECT_EQ(cache("media_auto.bin").size(), 33792u);
}

TEST_F(VideoJobFixture, BitNumbersOutsideTheVideosAreRefused) {
    start();
    for (int16_t bit : {1, 2, 8, 12, 15, 300}) {
        task->CombineVideos(false, bit);
        EXPECT_EQ(task->VideoRequest(), 0) << bit;
        EXPECT_FALSE(task->VideoJobRunning()) << bit;
    }
    EXPECT_EQ(CountLines(Log(), "refused"), 6);
    task->CombineVideos(false, 0);  // nothing requested, nothing to start
    EXPECT_FALSE(task->VideoJobRunning());
    EXPECT_TRUE(task->IsVideoReady());
}

TEST_F(VideoJobFixture, APackagedVideoShorterThanItsHeadIsAFailedJob) {
    put(kOpening, std::string(LowLevelTask::kHeadDistance, 'v'));
    start();
    UIDebugText* layer = UIDebugText::create();  // as the fade cover holds it
    ASSERT_NE(layer, nullptr);
    layer->retain();
    task->CombineVideos(false, 3);
    pump();
    EXPECT_EQ(layer->lines(), std::deque<std::string>{"video unzip failed!"});
    layer->release();
    // Each round (cache read, short packaged read) fails, until the job gives up.
    EXPECT_EQ(task->VideoAttempts(), LowLevelTask::kMaxVideoAttempts + 1);
    EXPECT_EQ(task->VideoRequest(), 0);
    EXPECT_GE(CountLines(Log(), "too short for its head"), 1);
    EXPECT_EQ(CountLines(Log(), "debug: video unzip failed!"), 1);
    EXPECT_EQ(cache("opening.bin"), "<none>");
}

TEST_F(VideoJobFixture, FailingWritesGiveUpAfterSixtyCalls) {
    start();
    stream_fault::armFailAfter(0);
    task->CombineVideos(false, 3);
    pump();
    stream_fault::disarm();
    EXPECT_EQ(task->VideoAttempts(), LowLevelTask::kMaxVideoAttempts + 1);
    EXPECT_EQ(task->VideoRequest(), 0);
    EXPECT_TRUE(task->IsVideoReady());  // nothing is requested any more
    EXPECT_EQ(task->VideoProgress() & 0x08, 0);
    EXPECT_GE(CountLines(Log(), "writing opening.bin failed"), 1);
    EXPECT_EQ(CountLines(Log(), "debug: video unzip failed!"), 1);
    EXPECT_EQ(cache("opening.bin"), "<none>");
    // The job stays given up for the run.
    task->CombineVideos(false, 4);
    EXPECT_FALSE(task->VideoJobRunning());
}

namespace {

// Custom file tasks that hold the file thread until released.
class BlockingTasks : public CFileCallback {
public:
    ~BlockingTasks() override {
        open = true;
        CancelFileTasks();
    }
    void IOFinish(IO_OPERATION_RESULT, unsigned, void*, unsigned) override { ++finished; }
    void IODealThread(unsigned, unsigned) override {
        while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> open{false};
    int finished = 0;
};

}  // namespace

TEST_F(VideoJobFixture, AFullTaskTableIsTriedAgainOnTheNextFrame) {
    start();
    BlockingTasks blocker;
    while (!fm->CheckAsyncTaskFull()) ASSERT_NE(fm->ExecCustomTask(&blocker, 0), 0u);
    task->CombineVideos(false, 3);
    EXPECT_EQ(task->VideoProgress() & 7, 0);  // nothing could be queued
    EXPECT_TRUE(task->VideoJobRunning());     // but the job waits to try again
    EXPECT_FALSE(task->IsVideoReady());
    blocker.open = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (blocker.finished < CFileManagerLight::kMaxAsyncTasks && std::chrono::steady_clock::now() < limit) {
        fm->ReadSystemVsync();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(blocker.finished, CFileManagerLight::kMaxAsyncTasks);
    task->FrameProcess(1.f / 60.f);  // the retry
    GameLoginMgr::Release();
    EXPECT_EQ(task->VideoProgress() & 7, 1);
    pump();
    EXPECT_TRUE(task->IsVideoReady());
    ExpectScrambledCopy(cache("opening.bin"), original(kOpening));
}
