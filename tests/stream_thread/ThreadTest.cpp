#include <gtest/gtest.h>

#include <atomic>

#include "Common/Thread.h"
#include "clock/Clock.h"

namespace {

// A worker that counts its passes and records where its hooks ran.
class Counter : public CThread {
public:
    ~Counter() override { THStop(); }

    std::atomic<int> passes{0};
    std::atomic<int> bodies{0};
    std::atomic<bool> hookOnWorker{false};
    std::atomic<bool> terminatedSeenByHook{false};
    pthread_t worker{};
    std::atomic<bool> returnAfterOne{false};

protected:
    void THExecute() override {
        worker = GetExecThreadID();
        bodies++;
        while (!IsTHTerminated()) {
            passes++;
            if (returnAfterOne) return;
            platform::clock::sleepMicros(200);
        }
    }
    void OnTHTerminated() override {
        hookOnWorker = pthread_equal(worker, GetExecThreadID()) != 0;
        terminatedSeenByHook = IsTHTerminated();
    }
};

// A body that never polls, so the thread never ends on its own before terminate.
class Idle : public CThread {
protected:
    void THExecute() override {}
};

}  // namespace

TEST(Thread, StartTwiceMakesOneThread) {
    Counter c;
    EXPECT_STREQ(c.GetTHName(), "SST_Unknown");
    ASSERT_TRUE(c.THStart(0));
    EXPECT_TRUE(c.THStart(0));
    EXPECT_TRUE(c.IsTHStarted());
    while (c.passes.load() == 0) platform::clock::sleepMicros(100);
    c.THTerminate();
    EXPECT_FALSE(c.IsTHStarted());
    EXPECT_TRUE(c.IsTHTerminated());
    c.THWaitFor();
    EXPECT_EQ(c.bodies.load(), 1);
    EXPECT_TRUE(c.hookOnWorker.load());
    // The hook runs before the exit sets terminated; here terminate had set it already.
    EXPECT_TRUE(c.terminatedSeenByHook.load());
    c.THWaitFor();  // a second wait returns at once
}

TEST(Thread, BodyReturningOnItsOwnEndsTerminated) {
    Counter c;
    c.returnAfterOne = true;
    ASSERT_TRUE(c.THStart(0));
    c.THWaitFor();
    EXPECT_TRUE(c.IsTHTerminated());
    EXPECT_TRUE(c.IsTHStarted());  // only terminate and destruction clear it
    EXPECT_FALSE(c.terminatedSeenByHook.load());
}

TEST(Thread, NeverStartedObject) {
    {
        Idle i;
        i.THTerminate();
        EXPECT_TRUE(i.IsTHTerminated());
        EXPECT_FALSE(i.IsTHStarted());
        i.THWaitFor();  // joins nothing
    }
    Idle j;  // destroyed without any call
}

TEST(Thread, RestartAfterTerminateSeesTerminatedAtOnce) {
    Counter c;
    ASSERT_TRUE(c.THStart(0));
    c.THTerminate();
    ASSERT_TRUE(c.THStart(0));  // the first thread is joined, a new body sees terminated
    c.THWaitFor();
    EXPECT_EQ(c.bodies.load(), 2);
}

TEST(Thread, RecursiveMutex) {
    Idle i;
    i.LockMutex();
    i.LockMutex();
    i.UnlockMutex();
    i.UnlockMutex();
    // Free again: another thread can take it.
    std::atomic<bool> got{false};
    struct Taker : CThread {
        CThread* other;
        std::atomic<bool>* got;
        ~Taker() override { THStop(); }
        void THExecute() override {
            other->LockMutex();
            *got = true;
            other->UnlockMutex();
        }
    } t;
    t.other = &i;
    t.got = &got;
    ASSERT_TRUE(t.THStart(0));
    t.THWaitFor();
    EXPECT_TRUE(got.load());
}

TEST(Thread, StopsWithinOnePass) {
    Counter c;
    ASSERT_TRUE(c.THStart(0));
    while (c.passes.load() < 3) platform::clock::sleepMicros(100);
    c.THTerminate();
    c.THWaitFor();
    int after = c.passes.load();
    platform::clock::sleepMicros(2000);
    EXPECT_EQ(c.passes.load(), after);
}
