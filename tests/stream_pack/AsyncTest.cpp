/*
 * Drives the file manager's queue of asynchronous reads, writes and custom tasks and checks the
 * order, thread and buffer ownership of their completions. A request queued with a Recorder is
 * first run and later delivered. With open(true) the file thread runs the entries; with
 * open(false) the test runs them one by one through ExecNextCustomTask, which makes the states in
 * between visible. ReadSystemVsync stands for a frame and delivers finished entries in queue order
 * by calling IOFinish. Cancelling, manual delivery and destruction are checked against entries in
 * different states.
 */
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "PackFixture.h"
#include "Stream/LanguageWord.h"
#include "clock/Clock.h"

namespace {

// One delivered completion. The bytes are copied, so the record outlives the buffer, and onMain
// tells whether the delivery came on the test's own thread.
struct Done {
    IO_OPERATION_RESULT result;
    unsigned id;
    std::string bytes;
    bool onMain;
};

// Set in AsyncTest::SetUp, which runs on the same thread as the test body, and compared in
// IOFinish.
pthread_t g_main;

// Records completions (main thread) and runs custom tasks that can be held at a gate.
class Recorder : public CFileCallback {
public:
    // Its custom tasks touch its members: cancel (and wait) before they go.
    ~Recorder() override { CancelFileTasks(); }
    void IOFinish(IO_OPERATION_RESULT result, unsigned id, void* data, unsigned size) override {
        Done d{result, id, {}, pthread_equal(pthread_self(), g_main) != 0};
        // A finished read passes its buffer to the callback, which has to free it unless the test
        // supplied the buffer itself. Failed reads, writes and custom tasks bring no bytes to
        // keep.
        if (result == IO_READ_DONE && data) {
            d.bytes.assign(static_cast<char*>(data), size);
            if (data != callerBuffer) std::free(data);
        }
        done.push_back(d);
        // Runs after the completion is recorded, so a hook that queues more work already sees this
        // one in done.
        if (onFinish) onFinish(id);
    }
    void IODealThread(unsigned id, unsigned argument) override {
        // Raised before the wait at the gate, so a test can tell that the task is running and then
        // act while it is held there.
        started = true;
        while (gate.load() == false) platform::clock::sleepMicros(200);
        if (workMicros) platform::clock::sleepMicros(workMicros);
        ran.push_back(argument);
        finished = true;
    }
    std::vector<Done> done;
    std::vector<unsigned> ran;  // touched by the file thread only while the test waits
    std::atomic<bool> gate{true};
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    unsigned workMicros = 0;
    // Tests that pass their own buffer store it here before the delivery; otherwise IOFinish would
    // free memory that malloc did not return.
    void* callerBuffer = nullptr;
    std::function<void(unsigned)> onFinish;
};

// Makes a malloc'd copy without a terminating zero for a queued write. The manager takes the
// buffer over, even when it refuses the request, so a test must neither free it nor use it after
// the call.
char* owned(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size()));
    std::memcpy(p, s.data(), s.size());
    return p;
}

}  // namespace

class AsyncTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        g_main = pthread_self();
        put("data/game_field/a.txt", "packaged a");
        put("data/game_field/ui/p.png", "plain p");
        put("data/game_field/multilang/en/ui/p.png", "english p");
        pack();
    }
    // Frames until the recorder has n completions (or two seconds passed).
    void frames(Recorder& r, size_t n) {
        // Completions are added inside ReadSystemVsync on this same thread, so reading the count
        // needs no lock. The limit of 2000 rounds of about 1 ms keeps a lost completion from
        // hanging the test; callers then check the count themselves.
        for (int i = 0; i < 2000 && r.done.size() < n; i++) {
            fm->ReadSystemVsync();
            if (r.done.size() < n) platform::clock::sleepMicros(1000);
        }
    }
};

TEST_F(AsyncTest, QueuedReadsAndWritesArriveInOrderOnTheMainThread) {
    open(true);
    Recorder r;
    // All six requests are queued at once, and the cache reads depend on the writes before them.
    // Here -1 writes the file anew and -2 appends, so "written" becomes "written!" for the last
    // read; any other order would give other bytes.
    std::vector<unsigned> ids = {
        fm->ReadFileAsync("game_field/a.txt", nullptr, &r, 0, 0, 1, true),
        fm->WriteCacheAsyncAuto("save/one.bin", owned("written"), 7, &r, 0, -1),
        fm->ReadCacheAsync("save/one.bin", nullptr, &r, 0, 0, 0, 0),
        fm->ReadFileAsync("game_field/none.txt", nullptr, &r, 0, 0, 0, true),
        fm->WriteCacheAsyncAuto("save/one.bin", owned("!"), 1, nullptr, 0, -2),  // no callback
        fm->ReadCacheAsync("save/one.bin", nullptr, &r, 0, 0, 0, 0),
    };
    for (unsigned id : ids) EXPECT_NE(id, 0u);
    // Five completions for six entries: the append has no callback, so ids[4] is left out of the
    // expected ids below.
    frames(r, 5);
    ASSERT_EQ(r.done.size(), 5u);
    const IO_OPERATION_RESULT want[] = {IO_READ_DONE, IO_WRITE_DONE, IO_READ_DONE, IO_READ_FAILED, IO_READ_DONE};
    const unsigned wantIds[] = {ids[0], ids[1], ids[2], ids[3], ids[5]};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(r.done[i].id, wantIds[i]) << i;
        EXPECT_EQ(r.done[i].result, want[i]) << i;
        EXPECT_TRUE(r.done[i].onMain) << i;
    }
    // The read asked for one extra byte, so the 10 characters are followed by a zero that counts
    // in the size.
    EXPECT_EQ(r.done[0].bytes, std::string("packaged a\0", 11));
    EXPECT_EQ(r.done[2].bytes, "written");
    EXPECT_EQ(r.done[4].bytes, "written!");
    EXPECT_EQ(fm->AsyncTaskCount(), 0);
    EXPECT_EQ(get("files/save/one.bin"), "written!");
}

TEST_F(AsyncTest, ACallersBufferStaysTheCallers) {
    open(true);
    Recorder r;
    char buf[6] = {};
    // Must be set before the delivery, as buf lives on the stack and IOFinish would otherwise free
    // it. Offset 2 and size 6 of "packaged a" give "ckaged".
    r.callerBuffer = buf;
    ASSERT_NE(fm->ReadFileAsync("game_field/a.txt", buf, &r, 2, 6, 0, true), 0u);
    frames(r, 1);
    ASSERT_EQ(r.done.size(), 1u);
    EXPECT_EQ(r.done[0].bytes, "ckaged");
}

TEST_F(AsyncTest, TheTwentySixthIsRefusedUntilOneIsDelivered) {
    open(false);  // no file thread: the test runs its steps
    Recorder r;
    // Fills all 25 places. Nothing runs them meanwhile, so the next request must get id 0.
    for (int i = 0; i < 25; i++) ASSERT_NE(fm->ExecCustomTask(&r, (unsigned)i), 0u) << i;
    EXPECT_TRUE(fm->CheckAsyncTaskFull());
    EXPECT_EQ(fm->ExecCustomTask(&r, 99), 0u);
    char* data = owned("x");
    EXPECT_EQ(fm->WriteCacheAsyncAuto("w.bin", data, 1, &r, 0, -1), 0u);  // refused, and freed
    // Runs the oldest task, then a frame delivers it, and with that one place is free again.
    fm->ExecNextCustomTask();
    fm->ReadSystemVsync();
    ASSERT_EQ(r.done.size(), 1u);
    EXPECT_EQ(r.done[0].result, IO_CUSTOM_DONE);
    EXPECT_FALSE(fm->CheckAsyncTaskFull());
    EXPECT_NE(fm->ExecCustomTask(&r, 100), 0u);
    // The 24 remaining tasks and the one just added are still queued; they are dropped here
    // without running.
    fm->CancelAsyncTask(&r);
}

TEST_F(AsyncTest, RefusedRequests) {
    open(false);
    Recorder r;
    // Names of 511 characters are the longest accepted, so the two strings lie on either side of
    // the limit.
    std::string name511(511, 'n'), name512(512, 'n');
    char buf[4];
    EXPECT_EQ(fm->ReadFileAsync(name512.c_str(), nullptr, &r, 0, 0, 0, true), 0u);
    EXPECT_EQ(fm->ReadCacheAsync(name512.c_str(), nullptr, &r, 0, 0, 0, 0), 0u);
    EXPECT_EQ(fm->WriteCacheAsyncAuto(name512.c_str(), owned("x"), 1, &r, 0, -1), 0u);
    EXPECT_EQ(fm->ReadFileAsync("game_field/a.txt", buf, &r, 0, 0, 0, true), 0u);  // a buffer without a size
    EXPECT_EQ(fm->ReadCacheAsync("a", buf, &r, 0, 0, 0, 0), 0u);
    EXPECT_EQ(fm->ReadFileAsync("game_field/a.txt", nullptr, nullptr, 0, 0, 0, true), 0u);
    EXPECT_EQ(fm->ReadCacheAsync("a", nullptr, nullptr, 0, 0, 0, 0), 0u);
    EXPECT_EQ(fm->ExecCustomTask(nullptr, 0), 0u);
    // A refused request returns id 0 and leaves no entry behind, so it takes up no place in the
    // queue.
    EXPECT_EQ(fm->AsyncTaskCount(), 0);
    // Acceptance checks the length and not whether the file exists. The missing file shows up
    // later as a failed completion.
    EXPECT_NE(fm->ReadCacheAsync(name511.c_str(), nullptr, &r, 0, 0, 0, 0), 0u);
    // A scrambled write that is not a replace is refused when it runs: result 3, data freed.
    EXPECT_NE(fm->WriteCacheAsyncAuto("k.bin", owned("abc"), 3, &r, 1, 0), 0u);
    fm->ExecNextCustomTask();
    fm->ExecNextCustomTask();
    fm->ReadSystemVsync();
    ASSERT_EQ(r.done.size(), 2u);
    EXPECT_EQ(r.done[0].result, IO_READ_FAILED);
    EXPECT_EQ(r.done[1].result, IO_WRITE_FAILED);
}

TEST_F(AsyncTest, CancelledEntriesNeverRunNorArrive) {
    open(false);
    Recorder keep, gone;
    // Brings the entries of one callback into different states before cancelling: a finished read
    // that holds a buffer, and a custom task, a write and a manual read that have not run.
    fm->ReadFileAsync("game_field/a.txt", nullptr, &gone, 0, 0, 0, true);
    fm->ExecNextCustomTask();  // finished, with a buffer the manager allocated
    fm->ExecCustomTask(&gone, 1);
    fm->WriteCacheAsyncAuto("never.bin", owned("data"), 4, &gone, 0, -1);
    fm->ReadFileAsync("game_field/a.txt", nullptr, &gone, 0, 0, 0, false);
    unsigned keepId = fm->ReadFileAsync("game_field/a.txt", nullptr, &keep, 0, 0, 0, true);
    fm->CancelAsyncTask(&gone);  // frees the finished read's buffer and the write's data
    // One entry is left to run; the further steps would also pick up any cancelled entry still
    // waiting.
    for (int i = 0; i < 5; i++) fm->ExecNextCustomTask();
    fm->ReadSystemVsync();
    EXPECT_TRUE(gone.done.empty());
    EXPECT_TRUE(gone.ran.empty());
    EXPECT_FALSE(exists("files/never.bin"));
    // The cancelled manual entry does not hold back the entry behind it.
    ASSERT_EQ(keep.done.size(), 1u);
    EXPECT_EQ(keep.done[0].id, keepId);
    EXPECT_EQ(fm->AsyncTaskCount(), 0);
}

TEST_F(AsyncTest, ManualDelivery) {
    open(false);
    Recorder r;
    unsigned first = fm->ReadFileAsync("game_field/a.txt", nullptr, &r, 0, 1, 0, true);
    unsigned manual = fm->ReadFileAsync("game_field/a.txt", nullptr, &r, 0, 0, 0, false);
    unsigned after = fm->ReadFileAsync("game_field/a.txt", nullptr, &r, 0, 3, 0, true);
    // Runs all three, so from here on only the delivery rules decide what arrives.
    for (int i = 0; i < 3; i++) fm->ExecNextCustomTask();
    fm->ReadSystemVsync();
    ASSERT_EQ(r.done.size(), 1u);  // the manual entry holds back the one behind it
    EXPECT_EQ(r.done[0].id, first);
    // Delivers the entry directly, without a frame. The one behind it still waits for the next
    // ReadSystemVsync.
    fm->ManualReadCheckCallback(manual);
    ASSERT_EQ(r.done.size(), 2u);
    EXPECT_EQ(r.done[1].id, manual);
    EXPECT_EQ(r.done[1].bytes, "packaged a");
    fm->ManualReadCheckCallback(manual);  // once only
    EXPECT_EQ(r.done.size(), 2u);
    fm->ReadSystemVsync();
    ASSERT_EQ(r.done.size(), 3u);
    EXPECT_EQ(r.done[2].id, after);
    EXPECT_EQ(r.done[2].bytes, "pac");
    EXPECT_EQ(fm->AsyncTaskCount(), 0);
}

TEST_F(AsyncTest, AnEntryQueuedFromACompletionArrivesLater) {
    open(false);
    Recorder r;
    unsigned second = 0;
    r.onFinish = [&](unsigned) {
        // Queues once, as the id is nonzero after that; otherwise each completion would add
        // another entry without end.
        if (!second) second = fm->ReadFileAsync("game_field/a.txt", nullptr, &r, 0, 1, 0, true);
    };
    fm->ReadFileAsync("game_field/a.txt", nullptr, &r, 0, 1, 0, true);
    fm->ExecNextCustomTask();
    fm->ReadSystemVsync();
    ASSERT_EQ(r.done.size(), 1u);
    EXPECT_NE(second, 0u);
    // The delivered entry has left the queue, and the new one has not run yet, so it can't arrive
    // in the same frame.
    EXPECT_EQ(fm->AsyncTaskCount(), 1);
    fm->ExecNextCustomTask();
    fm->ReadSystemVsync();
    ASSERT_EQ(r.done.size(), 2u);
    EXPECT_EQ(r.done[1].id, second);
}

TEST_F(AsyncTest, AQueuedWriteKeepsTheDarkFormOfItsQueuing) {
    open(false);
    // Applies to the next write. Queuing has to use up this setting, since otherwise the
    // synchronous write that comes in between would take it.
    fm->OpenNextDark(true);
    fm->WriteCacheAsyncAuto("dark.bin", owned("d"), 1, nullptr, 0, -1);
    char p[1] = {'p'};
    fm->WriteCacheSync("plain.bin", p, 1, 0, -1);  // runs first, in the global (plain) form
    fm->ExecNextCustomTask();
    fm->ReadSystemVsync();
    EXPECT_FALSE(exists("files/dark.bin"));
    EXPECT_TRUE(exists("files/plain.bin"));
    size_t indiv = 0;
    // The dark form is stored in the Indiv folder and not under its plain name, so the test counts
    // files there instead of looking for dark.bin.
    for (auto& e : std::filesystem::directory_iterator(root / "files" / "Indiv")) indiv += e.is_regular_file();
    EXPECT_EQ(indiv, 1u);
}

TEST_F(AsyncTest, AQueuedReadKeepsTheRedirectionOfItsQueuing) {
    open(false);
    CLanguageWord words;
    words.Reset(eLangEN);
    fm->SetLangWord(&words);
    Recorder r;
    fm->SetLangTransEnable(true);
    fm->ReadFileAsync("game_field/ui/p.png", nullptr, &r, 0, 0, 0, true);
    fm->SetLangTransEnable(false);
    fm->ReadFileAsync("game_field/ui/p.png", nullptr, &r, 0, 0, 0, true);
    // Both the switch and the language have changed since the requests were queued. The first read
    // must still return the English file, so its path has to be settled at queuing and not when it
    // runs.
    words.Reset(eLangJA);
    fm->ExecNextCustomTask();
    fm->ExecNextCustomTask();
    fm->ReadSystemVsync();
    ASSERT_EQ(r.done.size(), 2u);
    EXPECT_EQ(r.done[0].bytes, "english p");
    EXPECT_EQ(r.done[1].bytes, "plain p");
}

TEST_F(AsyncTest, TheIdleCounterBacksOff) {
    open(false);
    // The counter stops at 25 although 30 passes found no work, so the pause between passes can't
    // grow without limit.
    for (int i = 0; i < 30; i++) fm->ExecNextCustomTask();
    EXPECT_EQ(fm->IdleCounter(), 25);  // 5 ms between passes
    Recorder r;
    fm->ExecCustomTask(&r, 0);
    fm->ExecNextCustomTask();
    EXPECT_EQ(fm->IdleCounter(), 0);
    fm->ReadSystemVsync();
}

TEST_F(AsyncTest, ARunningCustomTaskHoldsBackEveryDelivery) {
    open(true);
    Recorder r;
    // Closed before queuing, because the file thread may start the task at once.
    r.gate = false;
    unsigned custom = fm->ExecCustomTask(&r, 7);
    unsigned read = fm->ReadFileAsync("game_field/a.txt", nullptr, &r, 0, 0, 0, true);
    while (!r.started) platform::clock::sleepMicros(200);
    // Several frames pass while the task is held. Neither the task nor the read behind it may
    // arrive, and these frames must return without waiting for the task.
    for (int i = 0; i < 5; i++) {
        fm->ReadSystemVsync();
        platform::clock::sleepMicros(1000);
    }
    EXPECT_TRUE(r.done.empty());
    r.gate = true;
    frames(r, 2);
    ASSERT_EQ(r.done.size(), 2u);
    EXPECT_EQ(r.done[0].id, custom);
    EXPECT_EQ(r.done[0].result, IO_CUSTOM_DONE);
    EXPECT_EQ(r.done[1].id, read);
}

TEST_F(AsyncTest, DestroyingACallbackWaitsForItsRunningCustomTask) {
    open(true);
    auto* r = new Recorder;
    r->gate = false;
    fm->ExecCustomTask(r, 1);
    while (!r->started) platform::clock::sleepMicros(100);
    std::atomic<bool> opened{false};
    std::thread opener([&] {
        // Gives the delete below time to reach its wait while the task is still held at the gate.
        platform::clock::sleepMicros(50000);
        // Set before the gate opens, so the task can't end first. If the delete returned without
        // waiting, the check after it would most likely still find false.
        opened = true;
        r->gate = true;  // the last touch of r: the delete below cannot have returned yet
    });
    delete r;  // waits for IODealThread, then nothing of it is delivered
    EXPECT_TRUE(opened.load());
    opener.join();
    // A completion delivered now would call into the deleted object, so these frames also check
    // that the entry is gone.
    for (int i = 0; i < 5; i++) {
        fm->ReadSystemVsync();
        platform::clock::sleepMicros(1000);
    }
    EXPECT_EQ(fm->AsyncTaskCount(), 0);
}

TEST_F(AsyncTest, EntriesLeftAtTheEndAreFreed) {
    open(false);
    Recorder r;
    fm->WriteCacheAsyncAuto("late.bin", owned("late"), 4, &r, 0, -1);
    fm->ReadFileAsync("game_field/a.txt", nullptr, &r, 0, 0, 0, true);
    // Both entries run, but no frame follows, so they are finished and undelivered when the
    // manager is destroyed.
    fm->ExecNextCustomTask();
    fm->ExecNextCustomTask();
    fm.reset();  // the leak checker sees whether the read buffer was freed
    EXPECT_TRUE(r.done.empty());
}
