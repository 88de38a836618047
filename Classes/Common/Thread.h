#pragma once
// CThread: the one thread base of the game. A worker derives from it, supplies THExecute (the
// thread body) and shares the object's recursive mutex with the main thread for the worker's data.
//
// Calling order: construct, set the name, THStart; to stop: THTerminate, THWaitFor, destroy.
//
// A derived class MUST stop and join its thread in its own destructor (THStop()), before its own
// members go away: by the time ~CThread runs, the derived part of the object is gone and a body
// still running would touch freed members. ~CThread joins a thread that is still running as a last
// resort (and says so on stderr), it never leaves one behind.
//
// The started and terminated flags are atomic: the stopping thread sets terminated and the body
// reads it on its next poll.
#include <pthread.h>

#include <atomic>

class CThread {
public:
    CThread();
    virtual ~CThread();

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the worker. True when it runs (also when it was running already: one thread per
    // object). False when the thread could not be created. The priority is ignored.
    bool THStart(signed char priority = 0);
    // Requests the stop: started false, terminated true. Does not wait.
    void THTerminate();
    // Waits for the body to return. Returns at once when no thread was started, when it was
    // joined already, or when called from the worker itself.
    void THWaitFor();
    // THTerminate then THWaitFor: what a derived destructor calls.
    void THStop();

    bool IsTHTerminated() const { return terminated_.load(std::memory_order_acquire); }
    bool IsTHStarted() const { return started_.load(std::memory_order_acquire); }

    // The recursive mutex: the same thread may lock it again and unlocks it as often.
    void LockMutex();
    void UnlockMutex();
    // Takes the mutex only when it is free (or already held by this thread).
    bool TryLockMutex();

    // The calling thread's id.
    static pthread_t GetExecThreadID();

    // Inert on this platform.
    void SetTHPriority(int) {}
    int THResume() { return 0; }
    int THSuspend() { return 0; }
    static int ThreadProcWin(void*) { return 0; }

    // The thread entry: THExecute, then OnTHTerminated, then terminated is set.
    static void* ThreadProcLinux(void* self);

    const char* GetTHName() const { return m_threadName; }

protected:
    // The body. It must loop until IsTHTerminated() is true and then return.
    virtual void THExecute() = 0;
    // Runs on the worker after the body returned, before terminated is set by the exit.
    virtual void OnTHTerminated() {}

    // "SST_Unknown" after construction; a derived class may overwrite it before THStart. It is
    // only stored, not handed to the operating system.
    char m_threadName[128];

private:
    std::atomic<bool> started_{false};
    std::atomic<bool> terminated_{false};
    pthread_t thread_{};
    bool joinable_ = false;  // a created thread that was not joined yet (touched by the owner only)
    pthread_mutex_t mutex_;
};

// Scoped lock over a CThread's recursive mutex.
class CThreadLock {
public:
    explicit CThreadLock(CThread& t) : t_(t) { t_.LockMutex(); }
    ~CThreadLock() { t_.UnlockMutex(); }
    CThreadLock(const CThreadLock&) = delete;
    CThreadLock& operator=(const CThreadLock&) = delete;

private:
    CThread& t_;
};
