#pragma once
// The file manager's view of the platform: the directories it works in, the length and the bytes
// of a file by path, and directory creation. The file manager owns one instance and reads every
// packaged and cache file through it; writes go straight to the C library.
//
// The out buffers are the file manager's 512-byte directory fields (kDirectorySize); a directory
// is written with a trailing '/', or as an empty text when it has none or does not fit.
class BaseFileSystem {
public:
    static constexpr unsigned kDirectorySize = 512;

    virtual ~BaseFileSystem() = default;
    virtual bool CreateDirectoryInPath(const char* path) { return false; }
    // The prefix of packaged files.
    virtual void GetLocalAbsoluteDirectory(char* out) { out[0] = 0; }
    // The writable directory.
    virtual void GetUpdateAbsoluteDirectory(char* out) { out[0] = 0; }
    // Where the shipped archives are.
    virtual void GetSkeinInstalledPackagePath(char* out) { GetLocalAbsoluteDirectory(out); }
    // Where downloaded archives go.
    virtual void GetSkeinDownloadPackagePath(char* out) { GetUpdateAbsoluteDirectory(out); }
    // Length of a file in bytes, 0 when it is missing.
    virtual long CheckFileLength(const char* path) { return 0; }
    // Reads up to size bytes from offset into buffer; the count read.
    virtual long ReadFile(const char* path, unsigned long offset, unsigned long size, char* buffer) { return 0; }
    virtual bool CheckLowDiskSpace() { return false; }

    // The platform's implementation (FileSystemAndroid).
    static BaseFileSystem* CreateInstance();
    static void DeleteInstance(BaseFileSystem* fs);
};
