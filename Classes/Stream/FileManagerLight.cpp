/*
 * Carries out file operations one at a time through a single record, m_task. A call by name turns
 * the name into a digest and a path, sets the m_next... fields for key and replace, and lets
 * TaskAdd fill the record, run it and return an id or 0. Reads go through the platform's
 * BaseFileSystem; writes and deletes use POSIX calls that first ask the stream_fault hook. The
 * record, the current digest and the m_next... fields are shared state, so the steps from name
 * lookup to result belong under one hold of the manager's lock. A successful synchronous read
 * returns with that lock still held.
 */
#include "Stream/FileManagerLight.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/MD5Manager.h"
#include "Common/ProgramConstants.h"
#include "Common/UtilStr.h"
#include "Stream/FileFault.h"
#include "Stream/FilePath.h"
#include "clock/Clock.h"
#include "engine/Device.h"
#include "engine/Log.h"

namespace {

// As a write offset this stands for the file's present end; WriteInPlace swaps it for the size it
// gets from fstat.
constexpr uint32_t kEndOfFile = 0xFFFFFFFFu;

// Joins a and b, all or nothing: a result that does not fit leaves dst empty instead of cut short,
// so a truncated path cannot name some other file. With cap 8, "abcd" + "efg" needs 8 bytes with
// the terminator and fits; "abcd" + "efgh" needs 9 and fails.
bool copyText(char* dst, size_t cap, const char* a, const char* b = "") {
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (la + lb + 1 > cap) {
        dst[0] = 0;
        return false;
    }
    std::memcpy(dst, a, la);
    // The extra byte copies b's terminator, which also ends the string when b is empty.
    std::memcpy(dst + la, b, lb + 1);
    return true;
}

// True when a name has a ".." part (between separators '/' or '\\', or at either end): such a
// name is never joined to the writable folder.
bool climbs(const char* name) {
    // Compares whole parts, so "a/../b" and "..\\b" are caught, while "..x" or "a..b" pass as
    // ordinary names.
    for (const char* p = name; *p;) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = *end ? end + 1 : end;
    }
    return false;
}

// Writes n bytes at off through the fault hook; *done gets what was written.
bool writeAt(int fd, const void* data, size_t n, uint64_t off, size_t* done) {
    // The hook sets how many of the n bytes may be written. If that is fewer than n, the loop ends
    // early and the call reports false, just like a real short write.
    size_t allowed = stream_fault::allow(n);
    size_t w = 0;
    const char* p = static_cast<const char*>(data);
    while (w < allowed) {
        ssize_t r = ::pwrite(fd, p + w, allowed - w, (off_t)(off + w));
        // A signal arrived before anything was written; the same position is tried again.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        w += (size_t)r;
    }
    if (done) *done = w;
    return w == n;
}

// Writes zeros over [from, to) in blocks of at most 4096 bytes. From 100 to 5000 it writes 4096
// bytes at 100 and then 804 at 4196. An empty range writes nothing and succeeds.
bool zeroFill(int fd, uint64_t from, uint64_t to) {
    static const char zeros[4096] = {};
    while (from < to) {
        size_t k = (size_t)std::min<uint64_t>(sizeof zeros, to - from);
        if (!writeAt(fd, zeros, k, from, nullptr)) return false;
        from += k;
    }
    return true;
}

// A file that is already gone counts as removed, so repeating a delete does no harm.
bool removeFile(const char* path) {
    if (!stream_fault::mayTouch()) return false;
    return ::unlink(path) == 0 || errno == ENOENT;
}

// A rename changes the folder, not the file, so the folder needs its own sync for the new name to
// survive a power cut. "/d/f" syncs "/d", "/f" syncs "/", and a bare "f" syncs ".".
void syncDirectoryOf(const char* path) {
    std::string dir(path);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems refuse a directory sync; the rename itself is done
    ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------- SyncRead

SyncRead::~SyncRead() {
    // The id is still set only if the read succeeded and was neither taken nor moved to another
    // guard, so the lock is released exactly once.
    if (id_ && fm_) fm_->CloseReadFileLock(id_);
}

unsigned SyncRead::Take(void** data) {
    if (data) *data = nullptr;
    if (!id_ || !fm_) return 0;
    unsigned size = fm_->GetReadFileSize(id_, data);
    // GetReadFileSize has already released the lock; clearing the id keeps the destructor from
    // releasing it a second time.
    id_ = 0;
    return size;
}

// ---------------------------------------------------------------- start and end

CFileManagerLight::CFileManagerLight() {
    std::memset(&m_task, 0, sizeof m_task);
    // 0 is a valid descriptor that DeleteCTask would close, so "no file" has to be -1.
    m_task.file = -1;
    m_task.result = IO_READ_FAILED;
    std::memset(m_currentDigest, 0, sizeof m_currentDigest);
    std::memset(m_nextKeyCopy, 0, sizeof m_nextKeyCopy);
    m_localDir[0] = 0;
    m_writePath[0] = 0;
    m_fs = BaseFileSystem::CreateInstance();
    if (m_fs) {
        m_fs->GetLocalAbsoluteDirectory(m_localDir);
        m_fs->GetUpdateAbsoluteDirectory(m_writePath);
    }
    // Forces a terminator whatever the platform calls wrote, because both arrays are used as C
    // strings from here on.
    m_localDir[sizeof m_localDir - 1] = 0;
    m_writePath[sizeof m_writePath - 1] = 0;
    CreateWritePathDirectories();
    std::memset(m_asyncTasks, 0, sizeof m_asyncTasks);
    // Comes last, after the task table is zeroed, because CancelEverywhere can reach a registered
    // manager.
    RegisterLive(this, true);
}

CFileManagerLight::~CFileManagerLight() {
    THStop();  // the thread must not outlive the members it works on
    RegisterLive(this, false);
    ReleaseAsyncTasks();
    // Frees the buffer of a last read that nobody took.
    DeleteCTask();
    BaseFileSystem::DeleteInstance(m_fs);
    m_fs = nullptr;
}

void CFileManagerLight::CreateWritePathDirectories() {
    if (!m_writePath[0] || !m_fs) return;
    char reg[stream_path::kPathSize];
    if (!stream_path::FilePathRegular(reg, sizeof reg, m_writePath, false)) return;
    stream_path::LinuxPathFormat(reg);
    // Every level from the root down.
    for (size_t i = 1; reg[i]; i++) {
        if (reg[i] != '/') continue;
        // Cuts the string just after the slash for one call and then puts the character back. For
        // "/a/b" the loop creates "/a/", and the step after it creates "/a/b" because no slash
        // ends the path; "/a/b/Indiv/" follows for the dark files.
        char save = reg[i + 1];
        reg[i + 1] = 0;
        m_fs->CreateDirectoryInPath(reg);
        reg[i + 1] = save;
    }
    size_t n = std::strlen(reg);
    if (n && reg[n - 1] != '/') m_fs->CreateDirectoryInPath(reg);
    char indiv[stream_path::kPathSize];
    if (copyText(indiv, sizeof indiv, reg, n && reg[n - 1] == '/' ? "Indiv/" : "/Indiv/"))
        m_fs->CreateDirectoryInPath(indiv);
}

bool CFileManagerLight::ReadSystemStart() {
    std::snprintf(m_threadName, sizeof m_threadName, "%s", "SST_FileManager");
    // Read only while the thread is not running, so a second start cannot change the mode under a
    // working thread.
    if (!IsTHStarted()) m_lockstep = FrameLockstep();
    THStart(0);
    return IsTHStarted();
}

void CFileManagerLight::ReadSystemRelease() {
    // In lockstep the file thread runs only released entries, so what is still queued must be
    // released and finished before the thread stops, or it would never be carried out.
    if (m_lockstep) RunReleasedTasks(true);
    THStop();
    CThreadLock lock(*this);
    m_index.Clean();
}

// ---------------------------------------------------------------- synchronous operations

unsigned CFileManagerLight::ReadFileSync(const char* path, void* buffer, unsigned offset, unsigned size,
                                         unsigned extra) {
    // A plain LockMutex rather than a scoped lock, because on success the lock must outlive this
    // call and protect m_task until the caller has its data. On failure it is released here, so an
    // id of 0 leaves the caller nothing to close.
    LockMutex();
    unsigned id = ReadFileCommon(path, buffer, offset, size, extra);
    if (!id) UnlockMutex();
    return id;
}

unsigned CFileManagerLight::ReadCacheSync(const char* name, void* buffer, unsigned offset, unsigned size,
                                          unsigned extra, unsigned char key) {
    LockMutex();
    unsigned id = ReadCacheCommon(name, buffer, offset, size, extra, key);
    if (!id) UnlockMutex();
    return id;
}

std::string CFileManagerLight::CacheFileOnDisk(const char* name) {
    CThreadLock lock(*this);
    if (!m_index.usable() || !name || !m_writePath[0]) return {};
    bool found = false;
    // Called for the digest it leaves in m_currentDigest; whether the index knows the name makes
    // no difference here.
    ConformityFileAnalyze(name, &found);
    unsigned char digest[16];
    std::memcpy(digest, m_currentDigest, 16);
    char path[stream_path::kPathSize];
    for (const bool dark : {true, false}) {
        if (!(dark ? DarkPath(path, digest) : PlainPath(path, name))) continue;
        stream_path::LinuxPathFormat(path);
        struct stat st;
        // lstat looks at a symbolic link itself, so a link whose target is missing still counts as
        // present.
        if (::lstat(path, &st) == 0) return path;
    }
    return {};
}

unsigned CFileManagerLight::GetReadFileSize(unsigned readId, void** data) {
    // A failed read has already given the lock back, so id 0 must not unlock. For any other id the
    // lock is released, even when the id no longer matches and the size returned is 0.
    if (readId == 0) return 0;
    bool handedOver = false;
    unsigned size = GetReadFileSizeCommon(handedOver, readId, data);
    UnlockMutex();
    return size;
}

unsigned CFileManagerLight::GetReadFileSizeCommon(bool& handedOver, unsigned readId, void** data) {
    handedOver = false;
    // Only the current task qualifies, and only as a finished read whose buffer has not been
    // handed over. After any later TaskAdd the old id gets 0.
    if (readId == 0 || readId != m_task.id || m_task.direction != 0 || m_task.result != IO_READ_DONE ||
        m_task.ownership == 2) {
        if (data) *data = nullptr;
        return 0;
    }
    if (data) {
        *data = m_task.data;
        // A buffer the manager allocated changes hands here: state 2 makes DeleteCTask forget the
        // pointer instead of freeing it. If the caller passes no data pointer, it learns the size
        // and the buffer stays the manager's.
        if (m_task.ownership == 1) {
            m_task.ownership = 2;
            handedOver = true;
        }
    }
    return m_task.resultSize;
}

void CFileManagerLight::CloseReadFileLock(unsigned readId) {
    // The id is not compared with the current task, so this must be called once at most for a
    // successful read, and not after GetReadFileSize.
    if (readId) UnlockMutex();
}

// Drops the task's data early. The lock taken here covers only this call; the hold left by a
// synchronous read still has to be ended separately.
void CFileManagerLight::CloseFileImmediately(unsigned readId) {
    CThreadLock lock(*this);
    if (readId && readId == m_task.id) DeleteCTask();
}

unsigned CFileManagerLight::WriteCacheSync(const char* name, void* data, unsigned size, unsigned char key, int mode) {
    // Settles the form for this write and uses up a choice made with OpenNextDark, even if the
    // write is refused further on.
    UpgradeDarkState();
    const bool dark = m_darkCurrent;
    CThreadLock lock(*this);
    return WriteCacheLocked(name, data, size, key, mode, dark);
}

unsigned CFileManagerLight::WriteCacheLocked(const char* name, void* data, unsigned size, unsigned char key, int mode,
                                             bool dark) {
    m_writeDark = dark;
    if (key != 0 && mode != -1) return 0;
    if (mode < -2 || !m_writePath[0]) return 0;
    if (!name || climbs(name)) {
        engine::log("file: write of \"%s\" refused: the name leaves the writable folder", name ? name : "");
        return 0;
    }
    // The name gets its index entry before anything is written, because WriteFileCommon takes the
    // digest and the present form from that entry.
    unsigned short entry = EntryForWrite(name, dark);
    if (!entry) return 0;
    return WriteFileCommon(entry, name, data, size, key, mode);
}

unsigned short CFileManagerLight::EntryForWrite(const char* name, bool dark) {
    bool found = false;
    uint32_t slot = ConformityFileAnalyze(name, &found);
    if (slot == pack_index::kNoSlot) return 0;
    // A known name keeps its recorded form here; the dark argument marks only a new entry.
    if (found) return m_index.entryAt(slot);
    // Adds the entry under m_currentDigest, which the lookup above has just set, so no other
    // lookup may come between the two.
    unsigned short entry = CalcFileHashOffset(slot);
    if (FileHashItem* e = m_index.entry(entry)) e->dark = dark ? 1 : 0;
    return entry;
}

// ---------------------------------------------------------------- lower-level operations

bool CFileManagerLight::DarkPath(char* out, const unsigned char* digest) {
    unsigned char d[16];
    std::memcpy(d, digest, 16);
    // Built with a backslash; TaskAdd and the callers that use the path directly run
    // LinuxPathFormat before it reaches the disk.
    int n = std::snprintf(out, stream_path::kPathSize, "%sIndiv\\%s.bin", m_writePath, MD5StringInstead(d));
    // snprintf returns the length it wanted, so a value of kPathSize or more means the path was
    // cut and must not be used.
    return n > 0 && (size_t)n < stream_path::kPathSize;
}

bool CFileManagerLight::PlainPath(char* out, const char* name) {
    char joined[stream_path::kPathSize];
    // The ".." check sits here so that reads, deletes and existence checks are held to the
    // writable folder as well as writes.
    if (!name || climbs(name) || !copyText(joined, sizeof joined, m_writePath, name)) return false;
    return stream_path::FilePathRegular(out, stream_path::kPathSize, joined, false);
}

unsigned CFileManagerLight::ReadFileCommon(const char* path, void* buffer, unsigned offset, unsigned size,
                                           unsigned extra) {
    if (!m_index.usable() || !path) return 0;
    bool found = false;
    uint32_t slot = ConformityFileAnalyze(path, &found);
    char joined[stream_path::kPathSize], full[stream_path::kPathSize];
    if (!copyText(joined, sizeof joined, m_localDir, path)) return 0;
    if (!stream_path::FilePathRegular(full, sizeof full, joined, false)) return 0;
    unsigned char digest[16];
    std::memcpy(digest, m_currentDigest, 16);
    SetNextMD5(digest);
    // The digest is attached to the task, but kind 0 makes ExecReadTask leave the data as it was
    // read.
    SetNextCryptKey(0);
    unsigned id = TaskAdd(full, buffer, offset, size, 0, extra, 0);
    // The name enters the index only after a successful read, so asking for missing files uses up
    // no entries.
    if (id && !found && slot != pack_index::kNoSlot) m_index.Add(slot, digest);
    return id;
}

unsigned CFileManagerLight::ReadCacheCommon(const char* name, void* buffer, unsigned offset, unsigned size,
                                            unsigned extra, unsigned char key) {
    if (!m_index.usable() || !name || !m_writePath[0]) return 0;
    bool found = false;
    uint32_t slot = ConformityFileAnalyze(name, &found);
    if (slot == pack_index::kNoSlot && !found) {
        // The table is full: the file can still be read, it just gets no entry.
    }
    unsigned char digest[16];
    std::memcpy(digest, m_currentDigest, 16);
    char path[stream_path::kPathSize];
    // One attempt at one form. Digest and key kind are set anew each time because TaskAdd clears
    // both, so the second attempt would otherwise read without a key.
    auto readForm = [&](bool dark) -> unsigned {
        if (!(dark ? DarkPath(path, digest) : PlainPath(path, name))) return 0;
        SetNextMD5(digest);
        SetNextCryptKey(key);
        return TaskAdd(path, buffer, offset, size, 0, extra, 0);
    };
    // For a known name only the recorded form is tried; a copy under the other form is not looked
    // for.
    if (found) {
        const FileHashItem* e = m_index.entry(m_index.entryAt(slot));
        return e ? readForm(e->dark != 0) : 0;
    }
    bool dark = true;
    unsigned id = readForm(true);
    if (!id) {
        dark = false;
        id = readForm(false);
    }
    if (!id) return 0;
    if (slot != pack_index::kNoSlot) {
        unsigned short entry = m_index.Add(slot, digest);
        // Records the form that worked, so the next access goes straight to it.
        if (FileHashItem* e = m_index.entry(entry)) e->dark = dark ? 1 : 0;
    }
    return id;
}

unsigned CFileManagerLight::WriteFileCommon(unsigned short entry, const char* name, void* data, unsigned size,
                                            unsigned char key, int mode) {
    FileHashItem* e = m_index.entry(entry);
    if (!e || !name || mode < -2) return 0;
    if (key != 0 && mode != -1) return 0;
    if (size == 0 || !data) {
        // Without data only a replace has a meaning, namely delete; an append or an offset write
        // of nothing is refused.
        if (mode != -1) return 0;
        // Runs before the form is switched below, so it deletes the file where the entry says it
        // lies now. The entry is erased only once the file is gone.
        if (!EraseHashFileIntelligence(entry, name)) return 0;
        m_index.Erase(entry);
        return 0xFFFFFFFFu;
    }
    uint32_t offset, length;
    if (mode == -2) {
        offset = kEndOfFile;
        length = 0;
    } else if (mode == -1) {
        offset = 0;
        length = 0;
    } else {
        offset = (uint32_t)mode;
        // The range to be replaced is as long as the new data, so what lies behind it stays. Mode
        // 20 with 10 bytes on a 100-byte file changes bytes 20 to 29 and the size remains 100.
        length = size;
    }
    const uint8_t oldDark = e->dark;
    // Only a whole replace may move a name to the other form; appends and offset writes must go to
    // the file that already holds the rest of the data.
    if (mode == -1) e->dark = m_writeDark ? 1 : 0;
    unsigned char digest[16];
    std::memcpy(digest, e->digest, 16);
    char path[stream_path::kPathSize];
    bool ok;
    if (e->dark) {
        ok = DarkPath(path, digest);
    } else {
        char reg[stream_path::kPathSize];
        // The regularised name is needed for SpecialDirCreate, which splits only at backslashes.
        // The dark form needs no folders here, as the constructor creates "Indiv".
        ok = stream_path::FilePathRegular(reg, sizeof reg, name, false) && PlainPath(path, name);
        if (ok) SpecialDirCreate(m_writePath, reg);
    }
    if (!ok) {
        e->dark = oldDark;
        return 0;
    }
    SetNextMD5(digest);
    SetNextCryptKey(key);
    m_task.replace = false;
    // Good for one task: TaskAdd copies it into the record and clears it.
    m_nextReplace = (mode == -1);
    unsigned id = TaskAdd(path, data, offset, length, 1, size, 0);
    e = m_index.entry(entry);
    if (mode == -1 && e) {
        if (!id) {
            e->dark = oldDark;  // the old file is untouched and still found where it was
        } else if (oldDark != e->dark) {
            // The name changed form: the copy under the old form goes, after the new one is whole.
            char old[stream_path::kPathSize];
            bool have = oldDark ? DarkPath(old, digest) : PlainPath(old, name);
            if (have) {
                stream_path::LinuxPathFormat(old);
                // The result is not checked, because the entry already points to the finished new
                // copy and the write itself has succeeded.
                removeFile(old);
            }
        }
    }
    return id;
}

unsigned short CFileManagerLight::WriteFilePrepare(const char* name, bool keep) {
    CThreadLock lock(*this);
    unsigned short entry = EntryForWrite(name, m_darkCurrent);
    // Without keep the old file is deleted but its entry stays, so the returned number can still
    // be written to.
    if (entry && !keep) EraseHashFileIntelligence(entry, name);
    return entry;
}

unsigned CFileManagerLight::EraseHashFileIntelligence(unsigned short entry, const char* name) {
    const FileHashItem* e = m_index.entry(entry);
    if (!e) return 0;
    unsigned char digest[16];
    std::memcpy(digest, e->digest, 16);
    char path[stream_path::kPathSize];
    if (!(e->dark ? DarkPath(path, digest) : PlainPath(path, name))) return 0;
    return RemoveFileCommon(path);
}

// A delete is a write with no data at offset 0 and length 0; WriteInPlace recognises that
// combination.
unsigned CFileManagerLight::RemoveFileCommon(const char* path) { return TaskAdd(path, nullptr, 0, 0, 1, 0, 0); }

unsigned CFileManagerLight::TaskAdd(const char* path, void* data, unsigned offset, unsigned length, char direction,
                                    unsigned count, char ownership) {
    // Frees the previous read's buffer if nobody took it, so a read's data must be taken before
    // the next operation starts.
    DeleteCTask();
    StandardTask& t = m_task;
    t.offset = offset;
    t.length = length;
    t.data = data;
    t.ownership = (uint8_t)ownership;
    t.file = -1;
    t.direction = (uint8_t)direction;
    t.count = count;
    t.id = GetNextTaskNumber();
    t.resultSize = 0;
    // Starts out as a failure, so the operation counts as done only when a later step says so.
    t.result = direction ? IO_WRITE_FAILED : IO_READ_FAILED;
    t.hasKey = false;
    t.keyKind = 0;
    t.replace = m_nextReplace;
    if (m_nextKey) {
        std::memcpy(t.key, m_nextKey, 16);
        t.hasKey = true;
        t.keyKind = m_nextKeyKind;
    }
    // Key and replace flag serve one task only; left set, they would scramble or replace the next,
    // unrelated file.
    m_nextKey = nullptr;
    m_nextReplace = false;
    bool pathOk = path && copyText(t.path, sizeof t.path, path);
    if (!pathOk) {
        t.path[0] = 0;
        AddCTask(0, t.result);
    } else {
        stream_path::LinuxPathFormat(t.path);
        if (direction) ExecNextStandardTask();
        else ExecReadTask();
    }
    m_nextKeyKind = 0;
    return (t.result == IO_READ_DONE || t.result == IO_WRITE_DONE) ? t.id : 0;
}

void CFileManagerLight::ExecReadTask() {
    StandardTask& t = m_task;
    if (!m_fs || !t.path[0] || (t.data && t.length == 0)) {  // a caller's buffer needs its size
        AddCTask(0, IO_READ_FAILED);
        return;
    }
    uint64_t length = t.length;
    // Length 0 reads to the end: offset 30 in a 100-byte file gives 70. An empty file, or an
    // offset at or past the end, is a failed read, not an empty one.
    if (length == 0) {
        long fileLength = m_fs->CheckFileLength(t.path);
        if (fileLength <= 0 || (uint64_t)t.offset >= (uint64_t)fileLength) {
            AddCTask(0, IO_READ_FAILED);
            return;
        }
        length = (uint64_t)fileLength - t.offset;
    } else if ((uint64_t)t.offset + length > 0xFFFFFFFFu) {
        AddCTask(0, IO_READ_FAILED);
        return;
    }
    // The sum is taken in 64 bits and cannot wrap. Keeping it within 32 bits lets the result size,
    // which includes the extra bytes, fit its field.
    if (length + t.count > 0xFFFFFFFFu) {
        AddCTask(0, IO_READ_FAILED);
        return;
    }
    char* buf = static_cast<char*>(t.data);
    bool allocated = false;
    if (!buf) {
        buf = static_cast<char*>(std::malloc((size_t)(length + t.count)));
        if (!buf) {
            AddCTask(0, IO_READ_FAILED);
            return;
        }
        allocated = true;
    }
    long n = m_fs->ReadFile(t.path, t.offset, (unsigned long)length, buf);
    if (n <= 0) {
        // The record does not own the buffer yet, so DeleteCTask would not free it.
        if (allocated) std::free(buf);
        AddCTask(0, IO_READ_FAILED);
        return;
    }
    // Keeps the zero fill and the key step inside the buffer, which has room for length + count
    // bytes.
    if ((uint64_t)n > length) n = (long)length;
    // The zeros follow the bytes actually read. If 7 of 10 bytes arrive and count is 1, byte 7
    // becomes 0 and the reported size is 8. A caller's own buffer needs room for size plus extra.
    if (t.count) std::memset(buf + n, 0, t.count);
    // Only the n bytes from the file are unscrambled, not the added zeros. Kind 3 is also given
    // the file offset; kinds 1 and 2 are not.
    if (t.hasKey) {
        switch (t.keyKind) {
            case 1: MD5XORBigDecrypt(reinterpret_cast<unsigned char*>(buf), (unsigned long)n, t.key, 200, false); break;
            case 2: MD5XORBigDecrypt(reinterpret_cast<unsigned char*>(buf), (unsigned long)n, t.key, 200, true); break;
            case 3:
                ExtraInterCrossXORCrypt1024(reinterpret_cast<unsigned char*>(buf), t.offset, (unsigned long)n, t.key,
                                            4);
                break;
            default: break;
        }
    }
    // Ownership is set only for a finished read; from here DeleteCTask frees the buffer unless the
    // caller takes it.
    if (allocated) {
        t.data = buf;
        t.ownership = 1;
    }
    AddCTask((unsigned)(n + t.count), IO_READ_DONE);
}

void CFileManagerLight::ExecNextStandardTask() {
    // The return value can be dropped because both functions record the outcome with AddCTask, and
    // TaskAdd reads it from there.
    bool ok = m_task.replace ? WriteReplace() : WriteInPlace();
    (void)ok;
}

// Changes the caller's buffer itself, which therefore stays scrambled even if the write then
// fails. The kinds must mirror the switch in ExecReadTask: encrypt pairs with decrypt for 1 and 2,
// and kind 3 uses the same function with the same arguments both ways.
void CFileManagerLight::scramble(uint64_t offset) {
    StandardTask& t = m_task;
    if (!t.hasKey || !t.data || !t.count) return;
    auto* d = static_cast<unsigned char*>(t.data);
    switch (t.keyKind) {
        case 1: MD5XORBigEncrypt(d, t.count, t.key, 200, false); break;
        case 2: MD5XORBigEncrypt(d, t.count, t.key, 200, true); break;
        case 3: ExtraInterCrossXORCrypt1024(d, (unsigned long)offset, t.count, t.key, 4); break;
        default: break;
    }
}

// Replaces a range of T old bytes at the offset with count new ones. It works on the live file, so
// a failure midway can leave it partly changed; WriteReplace is the way that avoids this.
bool CFileManagerLight::WriteInPlace() {
    StandardTask& t = m_task;
    const uint32_t count = t.data ? t.count : 0;
    const bool isDelete = count == 0 && t.offset == 0;
    if (!stream_fault::mayTouch()) {
        AddCTask(0, IO_WRITE_FAILED);
        return false;
    }
    // The first open neither creates nor truncates: a delete must not create its file, and appends
    // and offset writes need the old content. Creating is the second attempt.
    int fd = ::open(t.path, O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && isDelete && t.length == 0) {
        AddCTask(0, IO_WRITE_DONE);  // nothing there to delete
        return true;
    }
    if (fd < 0) fd = ::open(t.path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        AddCTask(0, IO_WRITE_FAILED);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        AddCTask(0, IO_WRITE_FAILED);
        return false;
    }
    const uint64_t S = (uint64_t)st.st_size;
    const uint64_t offset = t.offset == kEndOfFile ? S : t.offset;
    uint64_t T = t.length;
    // Length 0 means up to the end: with S = 100 and offset 30, T becomes 70.
    if (T == 0 && offset < S) T = S - offset;
    // Replacing the whole file with nothing removes it instead of leaving an empty file.
    if (count == 0 && offset == 0 && S == T) {
        ::close(fd);
        bool removed = removeFile(t.path);
        AddCTask(0, removed ? IO_WRITE_DONE : IO_WRITE_FAILED);
        return removed;
    }
    // Writing past the end fills the gap with zeros first: S = 100 and offset 150 zero bytes 100
    // to 149.
    if (S < offset) {
        if (!zeroFill(fd, S, offset)) {
            ::close(fd);
            AddCTask(count, IO_WRITE_FAILED);
            return false;
        }
    } else if (offset + T >= S) {
        // The old range reaches the end, so the file is cut at the offset and no old bytes remain
        // behind shorter data. With S = 100, offset 40 and length 0, writing 10 bytes leaves 50. A
        // range ending before S is overwritten without a cut.
        if (::ftruncate(fd, (off_t)offset) != 0) {
            ::close(fd);
            AddCTask(count, IO_WRITE_FAILED);
            return false;
        }
        if (count == 0) {
            bool closed = ::close(fd) == 0;
            AddCTask(0, closed ? IO_WRITE_DONE : IO_WRITE_FAILED);
            return closed;
        }
    }
    // Has to wait until the real offset is known, since kind 3 depends on it and an append starts
    // with the end marker.
    scramble(offset);
    size_t written = 0;
    bool ok = count == 0 || writeAt(fd, t.data, count, offset, &written);
    if (::close(fd) != 0) ok = false;
    // After a failure the size field holds the number of bytes asked for, so only the result tells
    // whether they were written.
    AddCTask(ok ? (unsigned)written : count, ok ? IO_WRITE_DONE : IO_WRITE_FAILED);
    return ok;
}

bool CFileManagerLight::WriteReplace() {
    StandardTask& t = m_task;
    if (!t.data || t.count == 0 || !stream_fault::mayTouch()) {
        AddCTask(0, IO_WRITE_FAILED);
        return false;
    }
    // The 8 spare bytes take the five characters of kTempSuffix. The temporary file sits in the
    // target's own folder, which keeps the rename within one file system.
    char temp[stream_path::kPathSize + 8];
    std::snprintf(temp, sizeof temp, "%s%s", t.path, kTempSuffix);
    scramble(0);
    // O_TRUNC clears a leftover of an earlier, interrupted replace.
    int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        AddCTask(0, IO_WRITE_FAILED);
        return false;
    }
    size_t written = 0;
    bool ok = writeAt(fd, t.data, t.count, 0, &written);
    const bool durable = DurableWrites();
    // The data must be on the disk before the rename; otherwise a power cut could leave the new
    // name on a file with missing content.
    if (ok && (!stream_fault::mayTouch() || (durable && ::fsync(fd) != 0))) ok = false;
    if (::close(fd) != 0) ok = false;
    // The point of no return: until the rename succeeds the old file is untouched, and afterwards
    // the name leads to the complete new one.
    if (ok && (!stream_fault::mayTouch() || ::rename(temp, t.path) != 0)) ok = false;
    if (ok) {
        if (durable) syncDirectoryOf(t.path);
        AddCTask(t.count, IO_WRITE_DONE);
        return true;
    }
    if (stream_fault::mayTouch()) ::unlink(temp);  // a stopped process cleans nothing up
    AddCTask(t.count, IO_WRITE_FAILED);
    return false;
}

void CFileManagerLight::AddCTask(unsigned size, IO_OPERATION_RESULT result) {
    m_task.resultSize = size;
    m_task.result = result;
    m_nextKeyKind = 0;
}

// Ownership decides what happens to the buffer: 1 is freed, 2 is only forgotten because the caller
// has it, and 0 was the caller's from the start. Resetting it to 0 makes a second call harmless.
void CFileManagerLight::DeleteCTask() {
    if (m_task.file >= 0) ::close(m_task.file);
    m_task.file = -1;
    if (m_task.ownership == 1) std::free(m_task.data);
    if (m_task.ownership != 0) m_task.data = nullptr;
    m_task.ownership = 0;
    m_task.hasKey = false;
}

unsigned CFileManagerLight::GetNextTaskNumber() {
    unsigned id = m_nextTaskId;
    // Wraps from 0xFFFFFFFF to 1, skipping 0, which means failure.
    m_nextTaskId = (id == 0xFFFFFFFFu) ? 1 : id + 1;
    return id;
}

void CFileManagerLight::SetNextMD5(const unsigned char* digest) {
    if (!digest) {
        m_nextKey = nullptr;
        return;
    }
    // Copied so that the caller's array need not outlive the call; memmove also allows the digest
    // to be m_nextKeyCopy itself.
    std::memmove(m_nextKeyCopy, digest, 16);
    m_nextKey = m_nextKeyCopy;
}

// Has an effect only together with SetNextMD5: TaskAdd takes the kind over only when a digest is
// set, and clears it in either case.
void CFileManagerLight::SetNextCryptKey(unsigned char kind) { m_nextKeyKind = kind; }

// Leaves the current state alone; the change shows at the next UpgradeDarkState that has no
// one-shot choice to use up.
void CFileManagerLight::OpenGlobalDark(bool on) { m_darkGlobal = on; }

void CFileManagerLight::OpenNextDark(bool on) {
    m_darkOneShot = true;
    m_darkCurrent = on;
}

void CFileManagerLight::UpgradeDarkState() {
    // A one-shot choice keeps m_darkCurrent for one write, and the write after it returns to the
    // global setting. With global dark on, OpenNextDark(false) makes the next write plain and the
    // following one dark again.
    if (m_darkOneShot) m_darkOneShot = false;
    else m_darkCurrent = m_darkGlobal;
}

// Reads a whole file without the index, which ReadFileCommon cannot do. The path is tried below
// the local directory first and then as given. If data is passed, the caller owns the buffer and
// frees it.
unsigned CFileManagerLight::_TestFileSync_(const char* path, void** data) {
    if (data) *data = nullptr;
    if (!path) return 0;
    CThreadLock lock(*this);
    char joined[stream_path::kPathSize], full[stream_path::kPathSize];
    unsigned id = 0;
    if (copyText(joined, sizeof joined, m_localDir, path) &&
        stream_path::FilePathRegular(full, sizeof full, joined, false))
        id = TaskAdd(full, nullptr, 0, 0, 0, 0, 0);
    if (!id && stream_path::FilePathRegular(full, sizeof full, path, false)) id = TaskAdd(full, nullptr, 0, 0, 0, 0, 0);
    if (!id) return 0;
    bool handedOver = false;
    return GetReadFileSizeCommon(handedOver, id, data);
}

bool CFileManagerLight::FilePathRegular(char* dst, const char* src, bool lower) {
    return stream_path::FilePathRegular(dst, stream_path::kPathSize, src, lower);
}

void CFileManagerLight::LinuxPathFormat(char* path) { stream_path::LinuxPathFormat(path); }

// Creates the folders above a file, one level at a time. Base "/w/" with "a\\b\\c.bin" creates
// "/w/a/" and "/w/a/b/". The base must end in a separator, because the first part is appended
// directly to it.
void CFileManagerLight::SpecialDirCreate(const char* base, const char* relative) {
    if (!base || !relative || !m_fs) return;
    char buf[stream_path::kPathSize];
    if (!copyText(buf, sizeof buf, base)) return;
    stream_path::LinuxPathFormat(buf);
    size_t len = std::strlen(buf);
    const char* p = relative;
    for (;;) {
        const char* sep = std::strchr(p, '\\');
        if (!sep) break;  // the last component is the file name
        size_t k = (size_t)(sep - p);
        // Doubled separators give empty parts, which are skipped.
        if (k > 0) {
            // Room for the part, its slash and the terminator.
            if (len + k + 2 > sizeof buf) return;
            std::memcpy(buf + len, p, k);
            len += k;
            buf[len++] = '/';
            buf[len] = 0;
            m_fs->CreateDirectoryInPath(buf);
        }
        p = sep + 1;
    }
}

// ---------------------------------------------------------------- the pack index

uint32_t CFileManagerLight::ConformityFileAnalyze(const char* name, bool* found) {
    if (found) *found = false;
    if (!m_index.usable()) return pack_index::kNoSlot;
    // With a null name the digest of the previous lookup is used again. For a name the index does
    // not know, the slot returned is the one callers pass on to Add.
    if (name && !pack_index::NameDigest(name, m_currentDigest)) return pack_index::kNoSlot;
    return m_index.Lookup(m_currentDigest, found);
}

void CFileManagerLight::MapRebuildExecute() {
    CThreadLock lock(*this);
    m_index.RebuildIfFlagged();
}

uint32_t CFileManagerLight::GetFileHash(const char* name, uint32_t* duplicate) {
    CThreadLock lock(*this);
    bool found = false;
    uint32_t slot = ConformityFileAnalyze(name, &found);
    if (!found) return 0xFFFFFFFFu;
    if (duplicate) {
        const FileHashItem* e = m_index.entry(m_index.entryAt(slot));
        *duplicate = e ? e->duplicate : 0;
    }
    return slot;
}

uint32_t CFileManagerLight::StartFileSystem(const char* path) {
    CThreadLock lock(*this);
    void* data = nullptr;
    unsigned size = 0;
    {
        // The inner scope ends the guarded read, and with it its hold on the lock, before the
        // direct read is tried.
        SyncRead r = ReadFileSyncGuarded(path, nullptr, 0, 0, 0);
        if (r) size = r.Take(&data);
    }
    // Before any index exists the packaged file is read directly.
    if (!data) size = _TestFileSync_(path, &data);
    uint32_t version = 0;
    PackIndex::LoadResult res = PackIndex::LoadResult::TooShort;
    if (data) res = m_index.Load(*this, static_cast<const unsigned char*>(data), size, version);
    std::free(data);
    if (!data) {
        m_indexProblem = "is missing";
    } else if (res != PackIndex::LoadResult::Ok) {
        m_indexProblem = std::string("cannot be read: ") + PackIndex::ResultText(res);
    } else if (version == 0) {
        m_indexProblem = "has resource version 0";
    } else {
        m_indexProblem.clear();
    }
    if (res != PackIndex::LoadResult::Ok) {
        // A failed load brings in the default index only when no usable one is in place, so
        // lookups keep working either way.
        if (!m_index.usable()) m_index.InitDefault();
        return 0;
    }
    return version;
}

uint32_t CFileManagerLight::ReadSystemIndex() {
    CThreadLock lock(*this);
    // With the index emptied first, nothing of the old one can stay in use when the new file is
    // missing or unreadable.
    m_index.Clean();
    m_versionValue = StartFileSystem(kIndexFile);
    return m_versionValue;
}

const char* CFileManagerLight::getDisplayVersion() const {
    // One buffer shared by all calls: the text lasts until the next one. A version value of 0x0105
    // gives 674 + 5, shown as "1.1.679".
    static char buf[30];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", 1, 1, getDynamicVersion());
    return buf;
}

// ---------------------------------------------------------------- the device id

namespace {
std::string gDeviceStr;
bool gDeviceOverride = false;
unsigned char gDeviceBytes[32];
}  // namespace

const char* CFileManagerLight::getDeviceStr(bool, const char* override) {
    constexpr size_t kField = 64;
    // Once given, an override wins over the engine's UUID in later calls without one. The returned
    // pointer belongs to gDeviceStr and may become invalid when a later call assigns it again.
    if (override) {
        gDeviceStr.assign(override, strnlen(override, kField));
        gDeviceOverride = true;
        return gDeviceStr.c_str();
    }
    if (gDeviceOverride) return gDeviceStr.c_str();
    std::string uuid = engine::Device::getDeviceUUID();
    // The replaced part covers positions 28 to 59, so 61 characters leave at least one behind it.
    // A standard 36-character UUID passes through unchanged.
    if (uuid.size() >= 61) {
        unsigned char d[16];
        // Taken over the whole UUID before the replacement, so characters that are cut off later
        // still affect the result.
        CMD5_Manager::Digest(uuid.data(), uuid.size(), program_constants::kDeviceUuidDigestSeed, d);
        char hex[33];
        Byte2String(hex, d, 16);
        uuid.replace(28, 32, hex, 32);
        if (uuid.size() >= 64) uuid.resize(63);
    }
    gDeviceStr = uuid;
    return gDeviceStr.c_str();
}

const unsigned char* CFileManagerLight::getDeviceUUID() {
    std::string s = getDeviceStr();
    std::string hex;
    for (char c : s)
        if (c != '-') hex += c;
    // Cleared first, so a shorter id leaves no bytes of an earlier one behind: "a1b2-c3" gives a1
    // b2 c3 and then zeros. The array is shared, and the next call overwrites it.
    std::memset(gDeviceBytes, 0, sizeof gDeviceBytes);
    String2Byte(gDeviceBytes, sizeof gDeviceBytes, hex.c_str());
    return gDeviceBytes;
}
