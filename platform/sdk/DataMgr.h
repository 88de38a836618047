#pragma once
// The resource archive service: its data manager mounts the archives that its configuration lists
// and serves their files by path.
//
// Configuration block (what Init takes): a little-endian u32 holding the text's length + 1, the
// JSON text, a zero byte. The text is an object whose "plix" object has a "filelist" array of
// {"url", "filename", "filesize", "filepath", "readonly"}; every archive at "filepath" whose size
// equals "filesize" and whose container is sound is mounted, in list order, and a path stored in a
// later archive hides the same path of an earlier one (downloaded archives follow the package's).
// An archive whose size differs from the list, or that fails the container checks, is not
// mounted; FailedPath and FailedReason tell which and why. "log_error" true also prints why to
// stderr.
//
// Files are found by their path exactly as stored ('/' separators). Ids are 0..count-1,
// 0xFFFFFFFF when absent. Lookups and reads are safe from any thread once Init has returned.
#include <cstdint>

namespace vantu {

class IDataQuery {
public:
    virtual ~IDataQuery() = default;
    // The file id of a path; 0xFFFFFFFF when no mounted archive holds it.
    virtual unsigned GetFileID(const char* path) = 0;
    // The size of a file id in bytes (0 for an unknown id).
    virtual unsigned long long GetFileSize(unsigned id) = 0;
};

class IDataReader {
public:
    virtual ~IDataReader() = default;
    // Reads up to *size bytes of the file from offset into buffer; *size gets the count read.
    // False for an unknown id, a null buffer or zero size, an offset at or past the end of the
    // file, or a failed read (then *size is 0).
    virtual bool ReadFile(unsigned id, unsigned long long offset, void* buffer, unsigned* size) = 0;
};

class IDataMgr {
public:
    virtual ~IDataMgr() = default;
    // True when at least one archive was mounted.
    virtual bool Init(const void* block, unsigned size) = 0;
    virtual IDataQuery* GetDataQuery() = 0;
    virtual IDataReader* GetDataReader() = 0;
    virtual void Uninit() = 0;
    // Archives mounted by the last Init.
    virtual unsigned MountedCount() const = 0;
    // Archives of the last Init's list that were not mounted: the list's "filepath" of each and
    // why (the container check that failed, or the system's error text).
    virtual unsigned FailedCount() const { return 0; }
    virtual const char* FailedPath(unsigned) const { return nullptr; }
    virtual const char* FailedReason(unsigned) const { return nullptr; }
};

}  // namespace vantu

// Null when no data manager can be made.
vantu::IDataMgr* CreateDataMgr();
// Deletes the data manager and clears the pointer.
void ReleaseDataMgr(vantu::IDataMgr** mgr);

namespace vantu {
// Test hooks of the service: refuse the next creations, or hide the lookup or read interface.
struct DataMgrFaults {
    bool refuseCreate = false;
    bool refuseInit = false;
    bool noQuery = false;
    bool noReader = false;
};
void SetDataMgrFaults(const DataMgrFaults& f);
// The configuration text of the last Init (for tests).
const char* LastDataMgrConfig();
}  // namespace vantu
