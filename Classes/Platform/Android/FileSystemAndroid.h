#pragma once
// The Android file access: reads go to static methods of the game's Java file reader class
// (its global class reference from the load hook), which reads from the application package,
// its expansion file and the file system.
#include <string>

#include "Platform/Android/BaseFileSystem.h"

class FileSystemAndroid : public BaseFileSystem {
public:
    // An absolute path: creates the directory with the permissions 0755 (the process's
    // file-creation mask applies); true when it was created or exists already. A relative path:
    // true, nothing is done.
    bool CreateDirectoryInPath(const char* path) override;
    void GetLocalAbsoluteDirectory(char* out) override;     // empty: packaged files are relative
    void GetUpdateAbsoluteDirectory(char* out) override;    // getWritablePath()
    void GetSkeinInstalledPackagePath(char* out) override;  // GetObbPath()
    void GetSkeinDownloadPackagePath(char* out) override;   // the writable directory
    long CheckFileLength(const char* path) override;
    long ReadFile(const char* path, unsigned long offset, unsigned long size, char* buffer) override;

    // The application's files directory followed by "/"; empty when none is reported.
    static std::string getWritablePath();
    std::string GetObbPath();
    long ReadObbFileContent(const char* entry, unsigned long offset, unsigned long size, char* buffer);
    // Copies an expansion-file entry to directory + entry: in chunks, every write checked, into a
    // temporary file that is synced and then renamed over the target, so a target is either
    // complete or absent. False when anything fails (also an empty entry or a zero chunk size).
    bool SaveObbFileContent(const char* entry, const char* directory);
    unsigned long GetMaxmemSize();
    // The first-run copy of the archives out of the expansion file.
    void CheckNeedUnzipPlix();
    std::string GetSourceApkPathSelf();
    std::string GetSourceApkPath(std::string& unused) { return {}; }
    std::string GetExternalPath();

    static constexpr const char* kFirstFileList = "plix/firstfilelist.json";
};
