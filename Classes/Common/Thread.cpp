#include "Common/Thread.h"

#include <cstdio>
#include <cstring>

CThread::CThread() {
    std::snprintf(m_threadName, sizeof m_threadName, "%s", "SST_Unknown");
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

CThread::~CThread() {
    started_.store(false, std::memory_order_release);
    terminated_.store(true, std::memory_order_release);
    if (joinable_) {
        // The derived class should have stopped its thread; joining here keeps the process
        // sound only if the body no longer touches the derived part.
        std::fprintf(stderr, "CThread %s: destroyed with its thread still joinable\n", m_threadName);
        if (!pthread_equal(pthread_self(), thread_)) pthread_join(thread_, nullptr);
        else pthread_detach(thread_);
        joinable_ = false;
    }
    pthread_mutex_destroy(&mutex_);
}

bool CThread::THStart(signed char) {
    if (IsTHStarted()) return true;
    // A thread of an earlier start that was terminated but not waited for is joined first, so no
    // handle is ever lost.
    if (joinable_ && !pthread_equal(pthread_self(), thread_)) {
        pthread_join(thread_, nullptr);
        joinable_ = false;
    }
    pthread_t t;
    if (pthread_create(&t, nullptr, &CThread::ThreadProcLinux, this) != 0) return false;
    thread_ = t;
    joinable_ = true;
    started_.store(true, std::memory_order_release);
    return true;
}

void* CThread::ThreadProcLinux(void* self) {
    auto* t = static_cast<CThread*>(self);
    t->THExecute();
    t->OnTHTerminated();
    t->terminated_.store(true, std::memory_order_release);
    return nullptr;
}

void CThread::THTerminate() {
    started_.store(false, std::memory_order_release);
    terminated_.store(true, std::memory_order_release);
}

void CThread::THWaitFor() {
    if (!joinable_) return;
    if (pthread_equal(pthread_self(), thread_)) return;  // the worker cannot wait for itself
    pthread_join(thread_, nullptr);
    joinable_ = false;
}

void CThread::THStop() {
    THTerminate();
    THWaitFor();
}

void CThread::LockMutex() { pthread_mutex_lock(&mutex_); }
void CThread::UnlockMutex() { pthread_mutex_unlock(&mutex_); }
bool CThread::TryLockMutex() { return pthread_mutex_trylock(&mutex_) == 0; }

pthread_t CThread::GetExecThreadID() { return pthread_self(); }
