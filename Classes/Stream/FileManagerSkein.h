#pragma once
// CFileManagerSkein: the file manager the game creates. In front of CFileManagerLight it puts
//
// 1. the resource archives: the package's archives listed in "plix/firstfilelist.json" (below the
//    installed package path), and those of the last patch update listed in the cache file
//    "oldfilelist.json", mounted through the archive service's data manager. Every packaged read
//    asks the archives first; a name whose index entry carries a shared copy number n is read as
//    "common/duplicate/n.bin". What the archives do not hold goes through the index and the
//    platform file access.
// 2. language redirection: while switched on (SetLangTransEnable, off again every frame), a
//    packaged read below "game_field\" is first tried below "game_field\multilang\<language>\".
//    A queued read keeps the redirection that was on when it was queued.
// 3. the patch update through the version service (FileManagerUpdate.cpp).
//
// Reads run on the main thread and, for queued entries, on the file thread, always under the file
// manager's lock; the archive-read fields are shared state under that lock. Everything else is
// main-thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Stream/FileManagerLight.h"
#include "sdk/DataMgr.h"
#include "sdk/VersionMgr.h"

class CLanguageWord;

namespace vantu {

// The file manager's version-service callback: state 0 idle, 1 version information arrived,
// 2 updating, 3 ended; result 1 success, -1 error, 0 none.
class Plix_IVersionMgrCallback : public IVersionMgrCallback {
public:
    ~Plix_IVersionMgrCallback() override = default;
    bool OnGetNewVersionInfo(_tagVersionInfo info) override;
    void OnProgress(VersionStage stage, unsigned long long total, unsigned long long done) override;
    void OnError(VersionStage stage, unsigned code) override;
    void OnSuccess() override;
    bool OnNoticeInstallApk(unsigned char*) override { return true; }
    void SaveConfig(_tagVersionMgrConfig*) override {}
    bool OnActionMsgArrive(const char* message) override;
    void Reset();

    uint8_t state = 0;
    uint8_t running = 0;
    int32_t result = 0;
    uint32_t errorCode = 0;
    uint64_t total = 0;
    uint64_t done = 0;
    uint8_t newVersion = 0;
};

}  // namespace vantu

class CFileManagerSkein : public CFileManagerLight {
public:
    static constexpr const char* kFirstFileList = "plix/firstfilelist.json";
    static constexpr const char* kOldFileList = "oldfilelist.json";
    static constexpr const char* kNewFileList = "newfilelist.json";
    static constexpr const char* kLastJsonFiles = "lastJsonFiles.dat";
    static constexpr const char* kSperlSuffix = ".sperl";
    static constexpr unsigned kLanguageCount = 13;

    CFileManagerSkein();
    ~CFileManagerSkein() override;

    static void CreateInstance();
    static CFileManagerSkein* Instance();
    static void DestoryInstance();

    // Mounts the archives and loads the pack index; a failed index is loaded again from the
    // package's archives alone (the downloaded ones are deleted first).
    uint32_t ReadSystemIndex() override;
    void ReadSystemRelease();
    void InitDatamanager();
    void ReleaseDatamanager();
    virtual std::string SetDatamanagerJson();
    bool ArchivesMounted() const { return m_query != nullptr; }

    unsigned ReadFileCommon(const char* path, void* buffer, unsigned offset, unsigned size, unsigned extra) override;
    unsigned ReadFile(const char* path, void* buffer, unsigned offset, unsigned size, unsigned extra);
    unsigned GetReadFileSizeCommon(bool& handedOver, unsigned readId, void** data) override;
    uint32_t GetFileHash(const char* name, uint32_t* size) override;
    uint32_t GetFileIdOfPlix(const char* name, uint32_t* size);
    // Inserts "multilang\" + folder after the first "game_field\" of a regularised path (1024
    // bytes); false without one or when the result would not fit.
    static bool ConvertFileName(char* path, const char* folder);
    // The language folder of a language number ("en\" for 2, "" for 0); null outside 0..12.
    static const char* LanguageFolder(unsigned language);

    void SetLangWord(CLanguageWord* table);
    void SetLangTransEnable(bool on) { m_langTrans = on; }
    bool LangTransEnabled() const { return m_langTrans; }

    // Once a frame: redirection off, the update step, then the delivery of file tasks.
    void ReadSystemVsync() override;

    // --- the patch update (FileManagerUpdate.cpp) ---
    bool CheckIfVersionMatch();
    void CleanOldPlixFiles();
    int CheckReadyToUpdate();
    bool InitVersionManager();
    unsigned SetVersionManager(std::string& buffer);
    void VersionUpdateStart();
    int CheckUpdateComplete(int& result, bool& newVersion, int& error);
    void ReleaseVersionManager();
    void GetJsonAndPlixFiles();
    void OptOfVerUpdateSuccess();
    void OptOfVerUpdateFailed();
    const std::vector<std::string>& UpdateArchiveList() const { return m_updateList; }
    vantu::Plix_IVersionMgrCallback* UpdateCallback() { return m_updateCallback; }
    bool HasVersionManager() const { return m_versionMgr != nullptr; }

    // The player record's stored update version (its updatedResVersion); the player record
    // installs its reader. Without one the stored version is 0.
    using StoredVersionFn = int (*)();
    static void SetStoredUpdateVersionSource(StoredVersionFn fn);
    // The update service's number and host (the version manager's configuration).
    static void SetUpdateService(int serviceId, const std::string& host);

protected:
    int QueuedReadRedirect() override;
    unsigned ReadFileQueued(int redirect, const char* path, void* buffer, unsigned offset, unsigned size,
                            unsigned extra) override;
    // The read with the given redirection (a language number, -1 none).
    unsigned ReadFileLang(int redirect, const char* path, void* buffer, unsigned offset, unsigned size, unsigned extra);
    int CurrentRedirect() const;
    void FreeArchiveBuffer();
    // The archive file id of a regularised '/' path after the shared-copy mapping.
    unsigned ArchiveLookup(char* path);
    // Names of a cache list file ("filelist" entries), plain names only.
    std::vector<std::string> CacheListNames(const char* listName);
    bool ReadCacheText(const char* name, std::string& out);
    void DeleteCacheFile(const std::string& name);
    void UpdateStep();

    // Logs a problem of the package's archives or index once in this manager's life (a mount that
    // is tried again says nothing new).
    void ReportOnce(const std::string& line);

    CLanguageWord* m_langWord = nullptr;
    bool m_langTrans = false;
    std::vector<std::string> m_reported;
    vantu::IDataMgr* m_dataMgr = nullptr;
    vantu::IDataReader* m_reader = nullptr;
    vantu::IDataQuery* m_query = nullptr;
    uint8_t m_arcSuccess = 0;
    uint8_t m_arcOwnership = 0;
    void* m_arcData = nullptr;
    uint32_t m_arcSize = 0;
    uint32_t m_arcExtra = 0;
    uint32_t m_arcId = 0;

    uint8_t m_versionCheckPending = 1;
    vantu::IVersionMgr* m_versionMgr = nullptr;
    vantu::Plix_IVersionMgrCallback* m_updateCallback = nullptr;
    std::vector<std::string> m_updateList;
};
