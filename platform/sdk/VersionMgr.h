#pragma once
// The version service of the maker group's SDK, scripted. A test (or the host) sets a
// VersionScript; by default the version check reports no new version and the update ends in
// success at once. A script with an update folder downloads from that folder instead (below).
//
// Use: CreateVersionMgr, Init with the block {callback pointer (8 bytes), u32 length, the JSON
// configuration (no terminator)}, CheckVersionUpdate, SetNextAction(true) to go on, then Poll
// every frame until it returns false; Uninit, ReleaseVersionMgr. The callbacks are queued in the
// SDK base layer (Nubin.h) and run at the end of Poll, or by Nubin_UpdateUIThread when manual
// update is on.
//
// The work: the first Poll after the check reports the version information (first byte: a new
// version exists). Once the information was reported and the caller went on, each Poll performs
// one step of the script (progress, an action message, an error or success); an error or success
// ends the work, and every later Poll returns false.
//
// The download from an update folder (a packed package: "plix/firstfilelist.json" and the archives
// it names below "plix/"), into the configuration's "basic_update"/"m_plix_save_path":
//   1. the folder's list is read; every entry needs "url", "filename" and "filesize", and a file
//      name must be a plain name (no folder part, no "..", no leading '.', no control character),
//      so nothing is ever written outside the save folder; "newfilelist.json" gets the list;
//   2. each Poll copies up to kDownloadChunk bytes to NAME.download and reports the progress
//      (total: the list's sizes added up);
//   3. a copied archive must have the list's size and be a sound archive container;
//   4. once every archive passed, the old "oldfilelist.json" goes, each NAME.download becomes
//      NAME, "oldfilelist.json" gets the new list, and the success is reported.
// A failure reports the error (VersionError) and removes the NAME.download files; one before step 4
// leaves the archives in use and their list as they were.
#include <string>
#include <vector>

namespace vantu {

struct _tagVersionMgrConfig {
    char text[256];
};

class IVersionMgrCallback {
public:
    struct _tagVersionInfo {
        unsigned char hasNewVersion;  // first byte: not 0 when a new version exists
        unsigned char mustUpdate;
        char versionText[30];
        unsigned long long downloadSize;
    };
    enum VersionStage { VS_CheckVersion = 0, VS_DownloadPlix = 1, VS_InstallPlix = 2 };

    virtual ~IVersionMgrCallback() = default;
    virtual bool OnGetNewVersionInfo(_tagVersionInfo info) = 0;
    virtual void OnProgress(VersionStage stage, unsigned long long total, unsigned long long done) = 0;
    virtual void OnError(VersionStage stage, unsigned code) = 0;
    virtual void OnSuccess() = 0;
    virtual bool OnNoticeInstallApk(unsigned char* url) = 0;
    virtual void SaveConfig(_tagVersionMgrConfig* config) = 0;
    virtual bool OnActionMsgArrive(const char* message) = 0;
};

class IVersionMgr {
public:
    virtual ~IVersionMgr() = default;
    virtual bool Init(const void* block, unsigned size) = 0;
    // Starts the version check.
    virtual bool CheckVersionUpdate() = 0;
    // Go on with the update (true) or stop it (false).
    virtual bool SetNextAction(bool goOn) = 0;
    // One step of the work; false once it has ended.
    virtual bool Poll() = 0;
    virtual void Uninit() = 0;
};

struct VersionStep {
    enum Kind { Progress, Message, Error, Success };
    Kind kind = Success;
    IVersionMgrCallback::VersionStage stage = IVersionMgrCallback::VS_DownloadPlix;
    unsigned long long total = 0, done = 0;
    unsigned code = 0;
    std::string text;
};

// The error codes of a download from an update folder.
enum VersionError : unsigned {
    kVersionErrNoSavePath = 101,  // the configuration names no save folder
    kVersionErrList = 102,        // the folder's list is missing, not a list, or names a bad file
    kVersionErrSource = 103,      // an archive of the list cannot be read from the folder
    kVersionErrSize = 104,        // a copied archive's size differs from the list
    kVersionErrArchive = 105,     // a copied archive is no sound archive container
    kVersionErrWrite = 106,       // the save folder cannot be written
};

inline constexpr unsigned long long kDownloadChunk = 256 * 1024;

struct VersionScript {
    bool refuseCreate = false;
    bool refuseInit = false;
    bool newVersion = false;
    std::vector<VersionStep> steps;  // after the caller went on; empty: one success
    std::string updateFolder;        // not empty: download from this folder instead of the steps
};

void SetVersionScript(const VersionScript& script);
void ResetVersionScript();
// What the last Init was configured with, and how often callers went on.
std::string LastVersionConfig();
int VersionGoOnCount();

}  // namespace vantu

vantu::IVersionMgr* CreateVersionMgr();
// Deletes the version manager (its queued callbacks are dropped) and clears the pointer.
void ReleaseVersionMgr(vantu::IVersionMgr** mgr);
