// The asynchronous side of the file manager: the 25-entry task table, the file thread's body and
// the delivery of completions on the main thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Common/PlatClock.h"
#include "Stream/FileFault.h"
#include "Stream/FileManagerLight.h"
#include "clock/Clock.h"

namespace {

// Guards g_live, the managers that CancelEverywhere visits.
std::mutex g_liveMutex;
std::vector<CFileManagerLight*> g_live;
std::atomic<bool> g_frameLockstep{false};
std::atomic<int> g_lockstepFrame{0};
std::atomic<bool> g_durableWrites{true};
// Lockstep: how many waits of at most 1 ms a delivery point makes for the file thread before it
// gives up (a task that never ends); such tasks are then delivered whenever they end.
constexpr int kGateLimitWaits = 30000;

// Copies a name with its terminator: 511 characters fit, 512 are refused rather than cut short,
// since a shortened name would mean another file.
bool copyName(char* dst, const char* src) {
    if (!src) return false;
    size_t n = strnlen(src, CustomTask::kPathSize);
    if (n >= CustomTask::kPathSize) return false;  // over 511 characters
    std::memcpy(dst, src, n + 1);
    return true;
}

// Frees what the manager still owns of an entry that will never be delivered.
void freeOwned(CustomTask& t) {
    // A queued write's data belongs to the manager from the start. A read's buffer is freed only
    // when managerBuffer is set; otherwise it is the caller's and must be left alone.
    if (t.kind == CustomTask::CacheWrite) {
        std::free(t.data);
        t.data = nullptr;
    } else if (t.managerBuffer) {
        std::free(t.data);
        t.data = nullptr;
        t.managerBuffer = 0;
    }
}

}  // namespace

CFileCallback::~CFileCallback() { CancelFileTasks(); }

void CFileCallback::CancelFileTasks() { CFileManagerLight::CancelEverywhere(this); }

void CFileManagerLight::RegisterLive(CFileManagerLight* fm, bool add) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    if (add) g_live.push_back(fm);
    else g_live.erase(std::remove(g_live.begin(), g_live.end(), fm), g_live.end());
}

void CFileManagerLight::SetFrameLockstep(bool on) { g_frameLockstep.store(on); }
bool CFileManagerLight::FrameLockstep() { return g_frameLockstep.load(); }
void CFileManagerLight::SetLockstepFrame(int frame) { g_lockstepFrame.store(frame); }
int CFileManagerLight::LockstepFrame() { return g_lockstepFrame.load(); }
void CFileManagerLight::SetDurableWrites(bool on) { g_durableWrites.store(on); }
bool CFileManagerLight::DurableWrites() { return g_durableWrites.load(); }

void CFileManagerLight::CancelEverywhere(CFileCallback* callback) {
    std::vector<CFileManagerLight*> live;
    {
        // Works on a copy, so g_liveMutex is not held while CancelAsyncTask waits for a running
        // custom task.
        std::lock_guard<std::mutex> lock(g_liveMutex);
        live = g_live;
    }
    for (CFileManagerLight* fm : live) fm->CancelAsyncTask(callback);
}

// ---------------------------------------------------------------- queuing

unsigned CFileManagerLight::QueueTask(const CustomTask& t) {
    // Appends a copy of the entry under the manager's lock and returns its id, or 0 when the table
    // is full. Appending at the end keeps the table in queue order, which the file thread and the
    // delivery pass both rely on.
    CThreadLock lock(*this);
    int n = m_asyncCount.load(std::memory_order_relaxed);
    if (n >= kMaxAsyncTasks) return 0;
    CustomTask& e = m_asyncTasks[n];
    e = t;
    e.id = GetNextTaskNumber();
    e.state = CustomTask::Pending;
    e.managerBuffer = 0;
    e.result = IO_READ_FAILED;
    e.released = 0;
    // Stamped here so that RunReleasedTasks can tell this frame's entries from earlier ones.
    e.frame = g_lockstepFrame.load();
    // The release store comes after the entry is filled in and pairs with the acquire loads that
    // look at the count without the lock.
    m_asyncCount.store(n + 1, std::memory_order_release);
    return e.id;
}

unsigned CFileManagerLight::ReadFileAsync(const char* path, void* buffer, CFileCallback* callback, unsigned offset,
                                          unsigned size, unsigned extra, bool autoDeliver) {
    // A caller's buffer needs a size to bound the read; with a null buffer, size 0 is accepted.
    if (!callback || (buffer && size == 0)) return 0;
    CustomTask t{};
    if (!copyName(t.path, path)) return 0;
    t.callback = callback;
    t.kind = CustomTask::FileRead;
    t.autoDeliver = autoDeliver ? 1 : 0;
    t.data = buffer;
    t.offset = offset;
    t.size = size;
    t.count = extra;
    int redirect = QueuedReadRedirect();
    // The entry keeps the language in an int8_t, so values outside 0 to 127 become -1, no
    // redirect.
    t.redirect = (int8_t)(redirect >= 0 && redirect <= 127 ? redirect : -1);
    return QueueTask(t);
}

unsigned CFileManagerLight::ReadCacheAsync(const char* name, void* buffer, CFileCallback* callback, unsigned offset,
                                           unsigned size, unsigned extra, unsigned char key) {
    if (!callback || (buffer && size == 0)) return 0;
    CustomTask t{};
    if (!copyName(t.path, name)) return 0;
    t.callback = callback;
    t.kind = CustomTask::CacheRead;
    t.autoDeliver = 1;
    t.data = buffer;
    t.offset = offset;
    t.size = size;
    t.count = extra;
    t.key = key;
    t.redirect = -1;
    return QueueTask(t);
}

unsigned CFileManagerLight::WriteCacheAsyncAuto(const char* name, void* data, unsigned size, CFileCallback* callback,
                                                unsigned char key, int mode) {
    // Comes before m_darkCurrent is captured below, so the entry carries the state as it is after
    // this call.
    UpgradeDarkState();
    CustomTask t{};
    t.callback = callback;
    t.kind = CustomTask::CacheWrite;
    t.autoDeliver = 1;
    t.data = data;
    t.count = size;
    t.mode = mode;
    t.key = key;
    t.dark = m_darkCurrent ? 1 : 0;
    t.redirect = -1;
    unsigned id = copyName(t.path, name) ? QueueTask(t) : 0;
    // Reached when the name is null or too long or the table is full. The caller must not free the
    // data after a 0 either. A null callback is allowed for a write, and its completion is then
    // simply dropped.
    if (!id) std::free(data);  // the manager owns the data from the call on
    return id;
}

unsigned CFileManagerLight::ExecCustomTask(CFileCallback* callback, unsigned argument) {
    if (!callback) return 0;
    CustomTask t{};
    t.callback = callback;
    t.kind = CustomTask::Custom;
    t.autoDeliver = 1;
    t.argument = argument;
    t.redirect = -1;
    return QueueTask(t);
}

bool CFileManagerLight::CheckAsyncTaskFull() { return m_asyncCount.load(std::memory_order_acquire) >= kMaxAsyncTasks; }

void CFileManagerLight::CancelAsyncTask(CFileCallback* callback) {
    if (!callback) return;
    {
        // Entries are marked, not removed, because the file thread or a delivery pass may be in
        // the middle of the table; a later delivery pass takes them out.
        CThreadLock lock(*this);
        int n = m_asyncCount.load(std::memory_order_relaxed);
        for (int i = 0; i < n; i++) {
            CustomTask& t = m_asyncTasks[i];
            if (t.callback != callback || t.state == CustomTask::Cancelled) continue;
            // After delivery the buffer belongs to the callback, so freeing it here would free it
            // twice.
            if (t.state != CustomTask::DeliveredByHand) freeOwned(t);
            t.state = CustomTask::Cancelled;
        }
    }
    // A custom task of this callback may be running outside the lock: wait for it, unless this is
    // the file thread itself (a callback destroyed from its own IODealThread).
    if (pthread_equal(GetExecThreadID(), m_fileThreadId.load())) return;
    while (m_runningCallback.load(std::memory_order_acquire) == callback) platform::clock::sleepMicros(100);
}

// ---------------------------------------------------------------- the file thread

void CFileManagerLight::THExecute() {
    m_fileThreadId.store(GetExecThreadID());
    if (m_lockstep) {
        // Runs only what a delivery point released, and tells it after every entry.
        while (!IsTHTerminated()) {
            {
                std::unique_lock<std::mutex> gate(m_gateMutex);
                // The 5 ms limit lets the loop notice termination even when the gate stays closed.
                m_gateWake.wait_for(gate, std::chrono::milliseconds(5), [this] { return m_gateOpen; });
                if (!m_gateOpen) continue;
            }
            ExecNextCustomTask();
            // Through the gate's mutex: a delivery point that found this entry unfinished is then
            // already waiting, and the wake is not lost.
            { std::lock_guard<std::mutex> gate(m_gateMutex); }
            m_gateWake.notify_all();
        }
        return;
    }
    ExecNextCustomTask();
    while (!IsTHTerminated()) {
        // The pause grows with idleness: the counter rises by 1 for each empty pass up to 25, so
        // the argument is 0 for the first 4 passes, 1 from the 5th and at most 5. A finished task
        // sets it back to 0.
        PlatSleep((unsigned)(m_idleCounter.load(std::memory_order_relaxed) / 5));
        ExecNextCustomTask();
    }
}

// Lockstep's delivery point: marks the entries that may run, opens the gate, waits until none of
// them is pending and closes the gate again. Completions thus become ready at the same frame
// whatever the speed of the disk.
void CFileManagerLight::RunReleasedTasks(bool all) {
    if (!IsTHStarted()) return;
    auto anyReleased = [this] {
        CThreadLock lock(*this);
        int n = m_asyncCount.load(std::memory_order_relaxed);
        for (int i = 0; i < n; i++)
            if (m_asyncTasks[i].state == CustomTask::Pending && m_asyncTasks[i].released) return true;
        return false;
    };
    {
        CThreadLock lock(*this);
        int n = m_asyncCount.load(std::memory_order_relaxed);
        const int frame = g_lockstepFrame.load();
        bool any = false;
        // Entries are in queue order, so the released ones come before those of this frame.
        for (int i = 0; i < n; i++) {
            if (m_asyncTasks[i].state != CustomTask::Pending) continue;
            // In frame 7, entries queued in frames 5 and 6 are released and the first one of frame
            // 7 ends the loop. Frame 0 sets no such bound, and neither does all.
            if (!all && frame != 0 && m_asyncTasks[i].frame >= frame) break;
            m_asyncTasks[i].released = 1;
            any = true;
        }
        if (!any) return;
    }
    {
        // The manager's lock has been given up by now. The wait below takes it while holding the
        // gate's mutex, so taking the two in the opposite order could deadlock.
        std::lock_guard<std::mutex> gate(m_gateMutex);
        m_gateOpen = true;
    }
    m_gateWake.notify_all();
    // Also ends when the file thread is no longer started, since nothing would then finish the
    // entries.
    for (int waits = 0; IsTHStarted(); ++waits) {
        // Looked at under the gate's mutex, which the file thread takes before it tells an end.
        std::unique_lock<std::mutex> gate(m_gateMutex);
        if (!anyReleased()) break;
        if (waits == kGateLimitWaits) {
            std::fprintf(stderr, "file manager: the released file tasks have not ended in %d s\n",
                         kGateLimitWaits / 1000);
            break;
        }
        m_gateWake.wait_for(gate, std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> gate(m_gateMutex);
    m_gateOpen = false;
}

// Runs at most one entry, the first pending one, so tasks finish in the order they were queued.
void CFileManagerLight::ExecNextCustomTask() {
    m_idleCounter.store(std::min(m_idleCounter.load(std::memory_order_relaxed) + 1, 25), std::memory_order_relaxed);
    if (m_asyncCount.load(std::memory_order_acquire) == 0) return;
    stream_fault::fileThreadPause();  // a thread that is slow to come round, when a test asks
    CThreadLock lock(*this);
    int n = m_asyncCount.load(std::memory_order_relaxed);
    int i = 0;
    while (i < n && m_asyncTasks[i].state != CustomTask::Pending) i++;
    if (i == n) return;
    // An unreleased entry holds back everything behind it; skipping it would break the queue
    // order.
    if (m_lockstep && !m_asyncTasks[i].released) return;
    CustomTask* t = &m_asyncTasks[i];
    const uint32_t id = t->id;
    IO_OPERATION_RESULT result = IO_READ_FAILED;
    switch (t->kind) {
        case CustomTask::Custom: {
            CFileCallback* cb = t->callback;
            const unsigned argument = t->argument;
            // Keeps DeliveryPass from moving entries while the lock is open for the callback.
            m_customRunning = true;
            m_runningCallback.store(cb, std::memory_order_release);
            // The custom task runs unlocked, so other threads can queue, cancel and read
            // meanwhile. File reads and writes below keep the lock for their whole duration.
            UnlockMutex();
            cb->IODealThread(id, argument);
            // Cleared before the lock is taken again: a canceller that holds the lock while it
            // waits for this value would otherwise block this thread for good.
            m_runningCallback.store(nullptr, std::memory_order_release);
            LockMutex();
            m_customRunning = false;
            result = IO_CUSTOM_DONE;
            // Nothing moved the entries while the task ran (the delivery pass waits), but find it
            // by id all the same.
            t = nullptr;
            n = m_asyncCount.load(std::memory_order_relaxed);
            for (int k = 0; k < n; k++)
                if (m_asyncTasks[k].id == id) t = &m_asyncTasks[k];
            break;
        }
        case CustomTask::FileRead:
        case CustomTask::CacheRead: {
            unsigned rid = t->kind == CustomTask::FileRead
                               ? ReadFileQueued(t->redirect, t->path, t->data, t->offset, t->size, t->count)
                               : ReadCacheCommon(t->path, t->data, t->offset, t->size, t->count, t->key);
            // Without an id or data the result stays IO_READ_FAILED, and the entry keeps the
            // queued buffer and size for IOFinish.
            if (rid) {
                bool handedOver = false;
                void* data = nullptr;
                unsigned size = GetReadFileSizeCommon(handedOver, rid, &data);
                if (data) {
                    t->data = data;
                    t->size = size;
                    t->managerBuffer = handedOver ? 1 : 0;
                    result = IO_READ_DONE;
                }
            }
            break;
        }
        case CustomTask::CacheWrite: {
            unsigned wid = WriteCacheLocked(t->path, t->data, t->count, t->key, t->mode, t->dark != 0);
            result = wid ? IO_WRITE_DONE : IO_WRITE_FAILED;
            std::free(t->data);
            // The buffer is gone whether or not the write succeeded; the null keeps a later
            // freeOwned from freeing it again.
            t->data = nullptr;
            break;
        }
    }
    // A custom task ran unlocked, so its entry may have been cancelled or may no longer be found.
    // Writing Finished over Cancelled would deliver to a callback that has asked for no more
    // calls.
    if (t && t->state == CustomTask::Pending) {
        t->result = result;
        t->state = CustomTask::Finished;
    } else if (t && t->state == CustomTask::Cancelled) {
        freeOwned(*t);  // cancelled while it ran: what it read is not delivered
    }
    m_idleCounter.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- delivery

void CFileManagerLight::ReadSystemVsync() {
    // Not from inside an IOFinish: the delivery pass holds the manager's lock there, and the file
    // thread needs that lock to finish the tasks waited for.
    if (m_lockstep && !m_delivering) RunReleasedTasks();
    MapRebuildExecute();
    DeliveryPass();
}

void CFileManagerLight::DeliveryPass() {
    if (m_asyncCount.load(std::memory_order_acquire) == 0) return;
    CThreadLock lock(*this);
    // A pass started from within IOFinish returns here, as moving entries would pull them from
    // under the outer pass.
    if (m_customRunning || m_delivering) return;
    m_delivering = true;
    // A cancelled entry is passed like an automatic one, whatever its delivery.
    auto passable = [](const CustomTask& t) { return t.autoDeliver || t.state == CustomTask::Cancelled; };
    int n = m_asyncCount.load(std::memory_order_relaxed);
    // Manual entries at the front are stepped over and stay. From there the pass takes one
    // unbroken run and stops at the first pending or manual entry. With manual, finished,
    // finished, pending, start is 1 and i ends at 3; the last entry moves to index 1 and the count
    // drops from 4 to 2.
    int start = 0;
    while (start < n && !passable(m_asyncTasks[start])) start++;
    int i = start;
    // The count is read anew each round because IOFinish may queue further entries.
    while (i < m_asyncCount.load(std::memory_order_relaxed)) {
        CustomTask& t = m_asyncTasks[i];
        if (t.state == CustomTask::Pending || !passable(t)) break;
        if (t.state == CustomTask::Finished && t.callback) {
            t.state = CustomTask::DeliveredByHand;  // delivered: never again, even from a nested pass
            void* data = t.data;
            t.managerBuffer = 0;  // the buffer is the callback's now
            const bool isWrite = t.kind == CustomTask::CacheWrite || t.kind == CustomTask::Custom;
            t.callback->IOFinish(t.result, t.id, isWrite ? nullptr : data, isWrite ? 0 : t.size);
        }
        i++;
    }
    int removed = i - start;
    if (removed > 0) {
        n = m_asyncCount.load(std::memory_order_relaxed);
        // The ranges can overlap, hence memmove; CustomTask has plain members, so its bytes may be
        // moved.
        std::memmove(&m_asyncTasks[start], &m_asyncTasks[i], (size_t)(n - i) * sizeof(CustomTask));
        m_asyncCount.store(n - removed, std::memory_order_release);
    }
    m_delivering = false;
}

void CFileManagerLight::ManualReadCheckCallback(unsigned taskId) {
    CThreadLock lock(*this);
    int n = m_asyncCount.load(std::memory_order_relaxed);
    for (int i = 0; i < n; i++) {
        CustomTask& t = m_asyncTasks[i];
        // Tasks finish in queue order, so a pending entry ahead of the wanted one means that one
        // has not run yet.
        if (t.state == CustomTask::Pending) return;
        if (t.id != taskId) continue;
        if (t.state == CustomTask::Finished) {
            t.state = CustomTask::DeliveredByHand;
            // Makes the delivered entry passable, so the delivery pass can remove it; as a manual
            // entry it would keep its place in the table.
            t.autoDeliver = 1;
            t.managerBuffer = 0;
            if (t.callback) t.callback->IOFinish(t.result, t.id, t.data, t.size);
        }
        return;
    }
}

// Empties the table without calling any callback. Buffers the manager still owns are freed, while
// those of delivered entries already belong to their callbacks.
void CFileManagerLight::ReleaseAsyncTasks() {
    CThreadLock lock(*this);
    int n = m_asyncCount.load(std::memory_order_relaxed);
    for (int i = 0; i < n; i++)
        if (m_asyncTasks[i].state != CustomTask::DeliveredByHand) freeOwned(m_asyncTasks[i]);
    m_asyncCount.store(0, std::memory_order_release);
}
