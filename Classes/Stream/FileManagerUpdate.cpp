// The patch update of the archive layer: the version check of downloaded archives, the version
// service's configuration, callback and per-frame step, and the lists of archive files in the
// cache kept consistent after a success or a failure.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Stream/ArchiveList.h"
#include "Stream/FileManagerSkein.h"

namespace {
// While this is null, CheckIfVersionMatch takes the stored version as 0.
CFileManagerSkein::StoredVersionFn g_storedVersion = nullptr;
// The service id and host hold until SetUpdateService replaces them. SetVersionManager reads both
// each time it builds a configuration, so a change takes effect with the next manager, not the
// current one.
int g_serviceId = 1107;
std::string g_serviceHost = "127.0.0.1";
}  // namespace

// ---------------------------------------------------------------- the callback

namespace vantu {

// The first byte of the info decides whether there is a new version; the rest is not read. State 1
// is the signal UpdateStep waits for before it lets the manager go on.
bool Plix_IVersionMgrCallback::OnGetNewVersionInfo(_tagVersionInfo info) {
    state = 1;
    newVersion = reinterpret_cast<const unsigned char*>(&info)[0] != 0 ? 1 : 0;
    return true;
}

void Plix_IVersionMgrCallback::OnProgress(VersionStage, unsigned long long t, unsigned long long d) {
    total = t;
    done = d;
}

// State 3 ends the run, and the sign of the result tells failure (-1) from success (1).
// CheckUpdateComplete needs both the state and a nonzero result before it reports an end.
void Plix_IVersionMgrCallback::OnError(VersionStage, unsigned code) {
    state = 3;
    result = -1;
    errorCode = code;
}

void Plix_IVersionMgrCallback::OnSuccess() {
    state = 3;
    result = 1;
}

bool Plix_IVersionMgrCallback::OnActionMsgArrive(const char* message) {
    std::printf("Recv Json Req from current action[%s]\n", message ? message : "");
    std::fflush(stdout);
    return true;
}

// Runs whenever the manager is released, so whatever a caller needs from the callback has to be
// copied out before that.
void Plix_IVersionMgrCallback::Reset() {
    state = 0;
    running = 0;
    result = 0;
    total = 0;
    done = 0;
}

}  // namespace vantu

// ---------------------------------------------------------------- settings

void CFileManagerSkein::SetStoredUpdateVersionSource(StoredVersionFn fn) { g_storedVersion = fn; }

void CFileManagerSkein::SetUpdateService(int serviceId, const std::string& host) {
    g_serviceId = serviceId;
    g_serviceHost = host;
}

// ---------------------------------------------------------------- cache helpers

bool CFileManagerSkein::ReadCacheText(const char* name, std::string& out) {
    out.clear();
    void* data = nullptr;
    unsigned size = ReadCacheSyncGuarded(name, nullptr, 0, 0, 1, 0).Take(&data);
    // An empty file that still yields a buffer counts as read. GetJsonAndPlixFiles depends on the
    // difference between an empty list and no list.
    if (!data) return false;
    // The size includes the extra zero byte asked for in the read, so one is taken off: 6 bytes
    // read give a text of 5. The test for 0 keeps the subtraction from wrapping.
    out.assign(static_cast<const char*>(data), size ? size - 1 : 0);
    std::free(data);
    return true;
}

std::vector<std::string> CFileManagerSkein::CacheListNames(const char* listName) {
    std::vector<std::string> names;
    std::string text;
    if (!ReadCacheText(listName, text)) return names;
    std::vector<archive_list::Item> items;
    archive_list::Parse(text.data(), text.size(), items);
    for (auto& it : items) names.push_back(it.filename);
    return names;
}

// A deletion is passed on as a cache write with null data and size 0.
void CFileManagerSkein::DeleteCacheFile(const std::string& name) { WriteCacheSync(name.c_str(), nullptr, 0, 0, -1); }

// ---------------------------------------------------------------- mounting

bool CFileManagerSkein::CheckIfVersionMatch() {
    if (!m_versionCheckPending) return true;
    // Cleared before the comparison, so a mismatch is reported once and the next call returns true
    // until the flag is set again.
    m_versionCheckPending = 0;
    const int stored = g_storedVersion ? g_storedVersion() : 0;
    // Just the low 16 bits of the dynamic version count: 0x20005 is compared as 5, so a stored 5
    // passes, while a stored 4 deletes the listed archives and returns false.
    if (stored < (getDynamicVersion() & 0xFFFF)) {
        CleanOldPlixFiles();
        return false;
    }
    return true;
}

void CFileManagerSkein::CleanOldPlixFiles() {
    for (const std::string& name : CacheListNames(kOldFileList)) {
        DeleteCacheFile(name);
        DeleteCacheFile(name + kSperlSuffix);
    }
    // The list goes last: if the loop is cut short, it still names the archives that remain to be
    // deleted.
    DeleteCacheFile(kOldFileList);
}

// ---------------------------------------------------------------- the version manager

int CFileManagerSkein::CheckReadyToUpdate() {
    // The result is 0 while the archives are not mounted, -1 when no manager could be set up, and
    // 1 once the check has been started.
    if (!ArchivesMounted()) return 0;
    if (!InitVersionManager()) return -1;
    m_versionMgr->CheckVersionUpdate();
    return 1;
}

bool CFileManagerSkein::InitVersionManager() {
    // Drops an earlier manager and resets the callback, so the new run does not start with the old
    // state or byte counts.
    ReleaseVersionManager();
    std::string text;
    unsigned len = SetVersionManager(text);
    if (len == 0) return false;
    // The block holds the callback's address in bytes 0 to 7, the text length in bytes 8 to 11,
    // lowest byte first, and the JSON without a terminator from byte 12. A text of 300 bytes gives
    // 2C 01 00 00 as its length and a block of 312 bytes.
    std::vector<unsigned char> block(len + 12);
    uint64_t cb = (uint64_t)(uintptr_t)m_updateCallback;
    std::memcpy(block.data(), &cb, 8);
    for (int i = 0; i < 4; i++) block[8 + i] = (unsigned char)(len >> (8 * i));
    std::memcpy(block.data() + 12, text.data(), len);
    vantu::IVersionMgr* mgr = CreateVersionMgr();
    if (!mgr) return false;
    if (!mgr->Init(block.data(), (unsigned)block.size())) {
        ReleaseVersionMgr(&mgr);
        return false;
    }
    // Stored after Init has succeeded; a manager that fails Init is released through the local
    // pointer and never becomes visible to UpdateStep.
    m_versionMgr = mgr;
    return true;
}

unsigned CFileManagerSkein::SetVersionManager(std::string& buffer) {
    char download[BaseFileSystem::kDirectorySize] = {};
    if (m_fs) m_fs->GetSkeinDownloadPackagePath(download);
    // Forces an end to the text inside the buffer before it is read as a C string.
    download[sizeof download - 1] = 0;
    // The loop below strips trailing separators of either kind, so "cache/plix//" is sent as
    // "cache/plix".
    std::string savePath = download;
    while (!savePath.empty() && (savePath.back() == '/' || savePath.back() == '\\')) savePath.pop_back();

    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("m_update_type");
    w.Int(1);
    w.Key("basic_version");
    w.StartObject();
    w.Key("m_current_version_str");
    // The service gets the display version with "0." in front: 1.2.3 is sent as 0.1.2.3.
    std::string version = std::string("0.") + getDisplayVersion();
    w.String(version.c_str());
    w.Key("m_app_id");
    w.Int(1);
    w.Key("m_service_id");
    w.Int(g_serviceId);
    w.Key("m_server_url_list");
    w.StartArray();
    // The three addresses share the host and differ in the port alone.
    for (int port : {20011, 20013, 20015}) {
        std::string url = "tcp://" + g_serviceHost + ":" + std::to_string(port);
        w.String(url.c_str());
    }
    w.EndArray();
    w.EndObject();
    w.Key("log_debug");
    w.Bool(false);
    w.Key("log_error");
    w.Bool(false);
    w.Key("basic_update");
    w.StartObject();
    w.Key("m_plix_save_path");
    w.String(savePath.c_str());
    w.EndObject();
    w.EndObject();
    buffer.assign(sb.GetString(), sb.GetSize());
    return (unsigned)buffer.size();
}

// Needs the manager made by CheckReadyToUpdate. Setting running is what lets UpdateStep do its
// work.
void CFileManagerSkein::VersionUpdateStart() {
    if (!m_versionMgr) return;
    m_updateCallback->running = 1;
    m_versionMgr->SetNextAction(true);
}

void CFileManagerSkein::UpdateStep() {
    vantu::Plix_IVersionMgrCallback* cb = m_updateCallback;
    if (!cb || !cb->running) return;
    if (cb->state == 1) {
        // Moved on before the call, so each answer is confirmed once, and a state the callback
        // might set during the call is not overwritten.
        cb->state = 2;
        if (m_versionMgr) m_versionMgr->SetNextAction(true);
    }
    // Polling ends when the manager has no more to do or is gone. State and result stay in the
    // callback for CheckUpdateComplete.
    if (!m_versionMgr || !m_versionMgr->Poll()) cb->running = 0;
}

// Returns the progress in percent. The result stays 0 while the update runs and becomes 1 or -1 at
// its end; newVersion is written only then.
int CFileManagerSkein::CheckUpdateComplete(int& result, bool& newVersion, int& error) {
    vantu::Plix_IVersionMgrCallback* cb = m_updateCallback;
    result = 0;
    if (cb->total != 0 && cb->state == 0) {
        error = (int)cb->errorCode;
        return 0;
    }
    // In 128 bits: a service's byte counts times 100 must not wrap.
    unsigned __int128 p = cb->total ? (unsigned __int128)cb->done * 100 / cb->total : 0;
    // 50 of 200 bytes give 25. The limit is the range of int, not 100, so a done count above the
    // total shows as more than 100.
    int percent = p > 0x7FFFFFFF ? 0x7FFFFFFF : (int)p;
    error = (int)cb->errorCode;
    if (cb->state != 3 || cb->result == 0) return percent;
    // Copied before the release, whose Reset clears the result. The end is therefore reported
    // once; a further call finds result 0 again.
    result = cb->result;
    newVersion = cb->newVersion != 0;
    ReleaseVersionManager();
    return percent;
}

// May be called with no manager, as InitVersionManager does on its first run. Uninit has to come
// before the manager is given back.
void CFileManagerSkein::ReleaseVersionManager() {
    if (m_versionMgr) {
        m_versionMgr->Uninit();
        ReleaseVersionMgr(&m_versionMgr);
    }
    m_versionMgr = nullptr;
    if (m_updateCallback) m_updateCallback->Reset();
}

// ---------------------------------------------------------------- the cache lists

void CFileManagerSkein::GetJsonAndPlixFiles() {
    m_updateList.clear();
    std::string last;
    // A list left by a failed update comes first, since it names files the current list may no
    // longer know.
    if (ReadCacheText(kLastJsonFiles, last)) {
        m_updateList = archive_list::SplitNames(last.data(), last.size());
        return;
    }
    m_updateList = CacheListNames(kOldFileList);
    CloseFileImmediately(m_task.id);
}

void CFileManagerSkein::OptOfVerUpdateSuccess() {
    // Whatever the current list still names must survive. With a and b in m_updateList and b and c
    // in the current list, a and its companion file are deleted and b stays.
    std::vector<std::string> keep = CacheListNames(kOldFileList);
    for (const std::string& name : m_updateList) {
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
        DeleteCacheFile(name);
        DeleteCacheFile(name + kSperlSuffix);
    }
    DeleteCacheFile(kNewFileList);
    m_updateList.clear();
    // Removed after the archives it names, so that an interrupted clean-up can be taken up again
    // from it.
    DeleteCacheFile(kLastJsonFiles);
}

// Adds the new list's archives to the leftovers without repeats: a plus a new list of a and b
// gives a, b. GetJsonAndPlixFiles reads the saved line back on the next try.
void CFileManagerSkein::OptOfVerUpdateFailed() {
    for (const std::string& name : CacheListNames(kNewFileList))
        if (std::find(m_updateList.begin(), m_updateList.end(), name) == m_updateList.end())
            m_updateList.push_back(name);
    std::string line = archive_list::JoinNames(m_updateList);
    std::vector<char> data(line.begin(), line.end());
    // Kept when the line cannot be written, so that the next try still knows every leftover file.
    if (WriteCacheSync(kLastJsonFiles, data.data(), (unsigned)data.size(), 0, -1)) m_updateList.clear();
}
