#pragma once
// The completion interface of the file manager's asynchronous tasks, and one entry of its task
// table.
#include <cstdint>

enum IO_OPERATION_RESULT {
    IO_READ_DONE = 0,
    IO_READ_FAILED = 1,
    IO_WRITE_DONE = 2,
    IO_WRITE_FAILED = 3,
    IO_CUSTOM_DONE = 4,
};

// IOFinish runs on the main thread (from the frame's delivery pass or a manual delivery) with the
// file manager's lock held; IODealThread runs a custom task on the file thread without the lock.
// Destroying the object cancels its queued tasks in every file manager and waits for a custom
// task of it that is running right now, so no call reaches a destroyed object. The base destructor
// runs after the derived class's members are gone: a class whose IODealThread uses its own members
// calls CancelFileTasks() first thing in its own destructor. Do not destroy a callback while
// holding a synchronous read's lock when its IODealThread reads files itself.
class CFileCallback {
public:
    CFileCallback() = default;
    CFileCallback(const CFileCallback&) = delete;
    CFileCallback& operator=(const CFileCallback&) = delete;
    virtual ~CFileCallback();
    // Read done (0): data and size (extra bytes included); a buffer the manager allocated now
    // belongs to the callee (free()). Read failed (1): the queued buffer and size. Writes (2, 3)
    // and custom tasks (4): data null, size without meaning.
    virtual void IOFinish(IO_OPERATION_RESULT result, unsigned taskId, void* data, unsigned size) = 0;
    virtual void IODealThread(unsigned taskId, unsigned argument) = 0;

protected:
    // Cancels this object's entries everywhere and waits for its running custom task.
    void CancelFileTasks();
};

// One entry of the asynchronous task table.
struct CustomTask {
    enum State : uint8_t { Pending = 0, Finished = 1, DeliveredByHand = 2, Cancelled = 255 };
    enum Kind : uint8_t { Custom = 0, FileRead = 1, CacheRead = 2, CacheWrite = 3 };
    static constexpr unsigned kPathSize = 512;  // names of at most 511 characters

    uint32_t id;
    uint32_t argument;
    CFileCallback* callback;
    uint8_t state;
    uint8_t kind;
    uint8_t autoDeliver;
    char path[kPathSize];
    void* data;
    uint32_t offset;
    uint32_t size;
    uint32_t count;
    int32_t mode;
    uint8_t key;
    IO_OPERATION_RESULT result;
    uint8_t managerBuffer;
    // Captured when the entry is queued, on the queuing thread.
    uint8_t dark;      // writes: the dark state current when queued
    int8_t redirect;   // packaged reads: the language to redirect to (-1 none)
    uint8_t released;  // frame lockstep: a delivery point has let the file thread run it
    int32_t frame;     // frame lockstep: the host's frame it was queued in
};
