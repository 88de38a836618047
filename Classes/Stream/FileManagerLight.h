#pragma once
// CFileManagerLight: the game's own file system. Every read of game data and every read or write
// of per-user files goes through it.
//
// - Packaged files: read by relative path through the platform file access (BaseFileSystem).
// - Cache files below the writable directory (player record, stage snapshot, lists, copies),
//   read and written by name, optionally scrambled with a key derived from the name's digest,
//   and optionally stored under a hidden name (the "dark" form): write path + "Indiv/" + 32
//   hexadecimal digits + ".bin". Each name's index entry records which form it has.
// - Synchronous reads: ReadFileSync / ReadCacheSync return a read id and keep the manager's lock
//   held until the caller takes the data (GetReadFileSize) or closes the read (CloseReadFileLock).
//   Prefer the guard forms (SyncRead), which release the lock on every path.
// - The pack index (PackIndex.h) maps names to entries; see ReadSystemIndex.
//
// Ids are non-zero; 0 always means failure. Buffers the manager allocates pass to the caller when
// it takes the data and are freed with free().
//
// Cache-file write modes: -1 replace (no data: delete file and entry), -2 append, 0 or more write
// at that byte offset. A non-zero key is only accepted with -1 (a scrambled file is written whole),
// and the caller's buffer is scrambled in place.
//
// Durability. A replace (-1) never leaves a moment without a whole file under the name: the data
// goes to a temporary file beside it ("<file>.tmp~"), which is flushed, synced and renamed over
// the old file, and the directory is synced; only then is a copy under the other name form (plain
// or dark) removed. A failed replace leaves the old file as it was. Every other write reports a
// short write, a failed flush or a failed close as a failed write. Cache writes are refused while
// the write path is empty. Tests inject write faults through stream_fault (FileFault.h).
//
// Threads: one recursive mutex (the CThread base's) serialises every file operation of every
// thread. The file thread ("SST_FileManager") is started by ReadSystemStart and works off the
// asynchronous task table (FileManagerAsync.cpp) in queue order.
//
// Asynchronous tasks: ReadFileAsync, ReadCacheAsync, WriteCacheAsyncAuto and ExecCustomTask queue
// one entry of a 25-entry table and return its id (0: refused, nothing queued: a full table, a
// name over 511 characters, a read or custom task without a callback, a caller's buffer without a
// size). The file thread runs the entries; ReadSystemVsync (main thread, once a frame) hands the
// finished ones to their callbacks in queue order, ManualReadCheckCallback one of them at once.
// A queued write takes over its data (malloc'ed) and frees it whatever happens; its dark form is
// the one current when it was queued.
//
// Frame lockstep (SetFrameLockstep, chosen by a host whose frames take no real time): the file
// thread then runs only the entries that a delivery point has released. Each ReadSystemVsync
// releases every entry queued before it, waits until the file thread has run them and then hands
// them over, so an entry queued in one frame is carried out and delivered at the next frame's
// delivery point whatever the file thread's speed. The host numbers its frames (SetLockstepFrame):
// an entry is only released at a delivery point of a later frame than the one it was queued in,
// so one queued in a frame before that frame's delivery point (by a task that updates earlier)
// still waits for the next frame. ReadSystemRelease runs what is still queued
// before the thread stops. Without it (the phone) the thread works as fast as it can.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "Common/CommonDOVLib.h"
#include "Common/Thread.h"
#include "Platform/Android/BaseFileSystem.h"
#include "Stream/FileCallback.h"
#include "Stream/PackIndex.h"

// The one file operation being carried out.
struct StandardTask {
    char path[1024];    // full path, '/' separators
    uint32_t offset;    // 0xFFFFFFFF in a write: the end of the file
    uint32_t length;    // read: bytes to read (0 = to the end); write: truncation length
    void* data;         // buffer read into or written from
    uint8_t ownership;  // 0 the caller's, 1 the manager's (malloc), 2 handed to the caller
    int file;           // descriptor of a write (closed when the write ends), -1 none
    uint8_t direction;  // 0 read, 1 write
    uint32_t count;     // read: zero bytes appended; write: bytes to write
    uint32_t id;
    bool hasKey;
    unsigned char key[16];  // copy of the key digest
    uint8_t keyKind;        // 0 none, 1/2 MD5XORBig (whole false/true), 3 ExtraInterCross
    bool replace;           // write: atomic replace of the whole file
    uint32_t resultSize;
    IO_OPERATION_RESULT result;
};

class CFileManagerLight;

// A synchronous read that owns the manager's lock while it is valid. Take() hands over the data
// and releases the lock; the destructor releases it when nothing was taken.
class SyncRead {
public:
    SyncRead(CFileManagerLight* fm, unsigned id) : fm_(fm), id_(id) {}
    SyncRead(SyncRead&& o) noexcept : fm_(o.fm_), id_(o.id_) { o.id_ = 0; }
    SyncRead& operator=(SyncRead&&) = delete;
    SyncRead(const SyncRead&) = delete;
    ~SyncRead();

    unsigned id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    // The size read (extra bytes included); with data given, the buffer (the caller frees a
    // buffer the manager allocated). 0 and nothing when the read failed.
    unsigned Take(void** data);

private:
    CFileManagerLight* fm_;
    unsigned id_;
};

class CFileManagerLight : public CommonDOVLib, public CThread {
public:
    CFileManagerLight();
    ~CFileManagerLight() override;

    // --- start and end ---
    bool ReadSystemStart();
    // Frees the index and loads "common/xHash.bin"; returns the resource version value (0 when
    // the file was missing or invalid: then the default index is in place).
    virtual uint32_t ReadSystemIndex();
    void ReadSystemRelease();

    // --- synchronous operations ---
    virtual unsigned ReadFileSync(const char* path, void* buffer, unsigned offset, unsigned size, unsigned extra);
    unsigned ReadCacheSync(const char* name, void* buffer, unsigned offset, unsigned size, unsigned extra,
                           unsigned char key);
    SyncRead ReadFileSyncGuarded(const char* path, void* buffer, unsigned offset, unsigned size, unsigned extra) {
        return SyncRead(this, ReadFileSync(path, buffer, offset, size, extra));
    }
    SyncRead ReadCacheSyncGuarded(const char* name, void* buffer, unsigned offset, unsigned size, unsigned extra,
                                  unsigned char key) {
        return SyncRead(this, ReadCacheSync(name, buffer, offset, size, extra, key));
    }
    virtual unsigned GetReadFileSize(unsigned readId, void** data);
    virtual void CloseReadFileLock(unsigned readId);
    void CloseFileImmediately(unsigned readId);
    virtual unsigned GetReadFileSizeCommon(bool& handedOver, unsigned readId, void** data);
    // The full path of the form a cache name has on disk (dark form first, as a read looks),
    // whatever lies there (a file or a folder); empty when neither form exists.
    std::string CacheFileOnDisk(const char* name);
    // Returns the write's id, 0xFFFFFFFF for a completed delete, 0 on failure.
    unsigned WriteCacheSync(const char* name, void* data, unsigned size, unsigned char key, int mode);

    // --- lower-level operations (the caller holds the lock) ---
    virtual unsigned ReadFileCommon(const char* path, void* buffer, unsigned offset, unsigned size, unsigned extra);
    unsigned ReadCacheCommon(const char* name, void* buffer, unsigned offset, unsigned size, unsigned extra,
                             unsigned char key);
    unsigned WriteFileCommon(unsigned short entry, const char* name, void* data, unsigned size, unsigned char key,
                             int mode);
    unsigned short WriteFilePrepare(const char* name, bool keep);
    unsigned EraseHashFileIntelligence(unsigned short entry, const char* name);
    unsigned RemoveFileCommon(const char* path);
    unsigned TaskAdd(const char* path, void* data, unsigned offset, unsigned length, char direction, unsigned count,
                     char ownership);
    void ExecNextStandardTask();
    void ExecReadTask();
    void AddCTask(unsigned size, IO_OPERATION_RESULT result);
    void DeleteCTask();
    unsigned GetNextTaskNumber();
    void SetNextMD5(const unsigned char* digest);
    void SetNextCryptKey(unsigned char kind);
    void OpenGlobalDark(bool on);
    void OpenNextDark(bool on);
    void UpgradeDarkState();
    unsigned _TestFileSync_(const char* path, void** data);

    // --- asynchronous tasks (FileManagerAsync.cpp) ---
    static constexpr int kMaxAsyncTasks = 25;
    unsigned ReadFileAsync(const char* path, void* buffer, CFileCallback* callback, unsigned offset, unsigned size,
                           unsigned extra, bool autoDeliver = true);
    unsigned ReadCacheAsync(const char* name, void* buffer, CFileCallback* callback, unsigned offset, unsigned size,
                            unsigned extra, unsigned char key);
    unsigned WriteCacheAsyncAuto(const char* name, void* data, unsigned size, CFileCallback* callback,
                                 unsigned char key, int mode);
    unsigned ExecCustomTask(CFileCallback* callback, unsigned argument);
    // Cancels every entry of the callback; waits for a custom task of it that is running.
    void CancelAsyncTask(CFileCallback* callback);
    bool CheckAsyncTaskFull();
    void ManualReadCheckCallback(unsigned taskId);
    // Once a frame on the main thread: the index rebuild when due, then the delivery pass.
    virtual void ReadSystemVsync();
    // One step of the file thread.
    virtual void ExecNextCustomTask();
    int AsyncTaskCount() const { return m_asyncCount.load(std::memory_order_acquire); }
    int IdleCounter() const { return m_idleCounter.load(std::memory_order_relaxed); }
    // Every live file manager (a destroyed CFileCallback cancels its entries in each).
    static void CancelEverywhere(CFileCallback* callback);
    // Frame lockstep for the file managers started from then on (see the top of this file).
    static void SetFrameLockstep(bool on);
    static bool FrameLockstep();
    // Lockstep: the host's frame now running (0: no frames numbered, every queued entry is
    // released at the next delivery point).
    static void SetLockstepFrame(int frame);
    static int LockstepFrame();
    // Whether a replacing write is flushed to the disk (the file and its folder) before it counts
    // as done: on by default, against a power cut. A host whose writable folder is a scratch
    // folder and whose kill is a process end turns it off (a process end loses nothing written).
    static void SetDurableWrites(bool on);
    static bool DurableWrites();

    // Path handling. dst holds 1024 bytes; false when the result does not fit.
    static bool FilePathRegular(char* dst, const char* src, bool lower);
    static void LinuxPathFormat(char* path);
    void SpecialDirCreate(const char* base, const char* relative);

    const char* getWritePath() const { return m_writePath; }
    const char* getLocalDirectory() const { return m_localDir; }

    // --- the pack index (the caller holds the lock where noted) ---
    uint32_t StartFileSystem(const char* path);
    void InitDefFileSystem() { m_index.InitDefault(); }
    void CleanFileSystem() { m_index.Clean(); }
    // Looks a name up (null: the current digest) and keeps its digest as the current digest.
    uint32_t ConformityFileAnalyze(const char* name, bool* found);
    unsigned short CalcFileHashOffset(uint32_t slot) { return m_index.Add(slot, m_currentDigest); }
    void EraseHashItem(unsigned short entry) { m_index.Erase(entry); }
    // Under the lock.
    void MapRebuildExecute();
    void HashRebuildExecute() { m_index.GrowEntriesIfFull(); }
    static uint32_t BuildHashValue(const unsigned char* digest, uint32_t slotCount, int probe) {
        return pack_index::BuildHashValue(digest, slotCount, probe);
    }
    // Under the lock: the slot of the name's entry and its duplicate number; 0xFFFFFFFF when the
    // name has no entry or there is no index.
    virtual uint32_t GetFileHash(const char* name, uint32_t* duplicate);
    PackIndex& index() { return m_index; }
    const unsigned char* currentDigest() const { return m_currentDigest; }

    int getDynamicVersion() const { return 674 + (int)(m_versionValue & 0xFF); }
    const char* getDisplayVersion() const;
    int getNetworkVersion() const { return getDynamicVersion() << 16; }
    uint32_t getVersionValue() const { return m_versionValue; }
    // Why the last index read gave version 0 ("is missing", "has a wrong check value", ...);
    // empty after an index with a version.
    const std::string& IndexProblem() const { return m_indexProblem; }

    // --- the device id (main thread) ---
    // With an override: keeps up to 64 characters of it from then on. Otherwise the engine's
    // device UUID; one of 61 characters or more has the 32 characters from position 28 replaced
    // by the hexadecimal digest of the whole UUID and is cut to 63 characters.
    static const char* getDeviceStr(bool unused = false, const char* override = nullptr);
    // The device string without '-', as bytes (two hexadecimal digits each, up to the first other
    // character); a standard UUID gives 16 bytes. The buffer holds 32 bytes, zero after the last.
    static const unsigned char* getDeviceUUID();

    void setReadLog(bool, bool) {}
    void pushReadLog(const char*, ...) {}
    void pushReadLogEx(unsigned, const char*, ...) {}

    // Dark state, readable for tests.
    bool globalDark() const { return m_darkGlobal; }
    bool currentDark() const { return m_darkCurrent; }
    const StandardTask& currentTask() const { return m_task; }

    static constexpr const char* kIndexFile = "common/xHash.bin";
    static constexpr const char* kTempSuffix = ".tmp~";

protected:
    void THExecute() override;
    // Packaged reads of queued entries: the redirection captured when the entry is queued (main
    // thread), and the read the file thread runs with it. The archive layer overrides both.
    virtual int QueuedReadRedirect() { return -1; }
    virtual unsigned ReadFileQueued(int redirect, const char* path, void* buffer, unsigned offset, unsigned size,
                                    unsigned extra) {
        return ReadFileCommon(path, buffer, offset, size, extra);
    }
    // The cache write steps under the lock, with the dark state to use.
    unsigned WriteCacheLocked(const char* name, void* data, unsigned size, unsigned char key, int mode, bool dark);
    // Under the lock: the entry a write of `name` goes to, its own when the index knows the name,
    // else a new one marked with `dark`; 0 when the name has no slot or the index no free entry.
    unsigned short EntryForWrite(const char* name, bool dark);
    unsigned QueueTask(const CustomTask& t);
    void DeliveryPass();
    // Lockstep: releases the entries queued before this frame (all of them when `all`) and waits
    // until the file thread has run them.
    void RunReleasedTasks(bool all = false);
    void ReleaseAsyncTasks();
    static void RegisterLive(CFileManagerLight* fm, bool add);

    // Where a cache name lives: dark form or plain form (write path + regularised name).
    bool DarkPath(char* out, const unsigned char* digest);
    bool PlainPath(char* out, const char* name);
    void CreateWritePathDirectories();
    bool WriteInPlace();
    bool WriteReplace();
    void scramble(uint64_t offset);

    StandardTask m_task;
    PackIndex m_index;
    uint32_t m_nextTaskId = 1;
    const unsigned char* m_nextKey = nullptr;
    unsigned char m_nextKeyCopy[16];
    uint8_t m_nextKeyKind = 0;
    bool m_nextReplace = false;
    unsigned char m_currentDigest[16];
    bool m_darkGlobal = true;
    bool m_darkOneShot = false;
    bool m_darkCurrent = true;
    BaseFileSystem* m_fs = nullptr;
    char m_localDir[BaseFileSystem::kDirectorySize];
    char m_writePath[BaseFileSystem::kDirectorySize];
    uint32_t m_versionValue = 0;
    std::string m_indexProblem;
    bool m_writeDark = false;  // the dark state of the cache write under way (under the lock)

    CustomTask m_asyncTasks[kMaxAsyncTasks];
    std::atomic<int> m_asyncCount{0};
    bool m_customRunning = false;
    std::atomic<int> m_idleCounter{25};
    // The callback whose custom task runs right now (outside the lock); see CancelAsyncTask.
    std::atomic<CFileCallback*> m_runningCallback{nullptr};
    std::atomic<pthread_t> m_fileThreadId{};
    bool m_delivering = false;  // a delivery pass is under way (a callback's nested pass returns)
    bool m_lockstep = false;    // frame lockstep, fixed when the thread starts
    // Lockstep: the file thread waits here for released entries; the main thread for their end.
    std::mutex m_gateMutex;
    std::condition_variable m_gateWake;
    bool m_gateOpen = false;  // under m_gateMutex
};
