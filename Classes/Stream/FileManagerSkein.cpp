/*
 * Mounts resource archives and serves file reads from them, with the base file manager behind.
 * SetDatamanagerJson turns the archive list files into a JSON configuration, and InitDatamanager
 * hands it to the data manager and publishes its query and reader objects. A read passes from
 * ReadFileCommon or ReadFileQueued through ReadFileLang, which may try a localised path first, to
 * ReadFile, which looks in the archives and then in the base class. The outcome of the latest
 * archive read stays in the m_arc fields until GetReadFileSizeCommon collects it or the next
 * ReadFile discards it.
 */
#include "Stream/FileManagerSkein.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Stream/ArchiveList.h"
#include "Stream/FilePath.h"
#include "Stream/LanguageWord.h"
#include "engine/Log.h"

namespace {

CFileManagerSkein* g_instance = nullptr;
// GetFileID results are compared with this value to detect a miss, so 0 counts as a valid archive
// file id.
constexpr unsigned kNoFile = 0xFFFFFFFFu;
// 4 MiB, or 4194304 bytes; a list of exactly this size is still accepted.
constexpr size_t kMaxListFile = 4u << 20;

// Indexed by language number, so the order is fixed and a new language goes at the end together
// with a larger kLanguageCount. The separators are backslashes because ConvertFileName inserts the
// folder before LinuxPathFormat runs on the path.
const char* const kFolders[CFileManagerSkein::kLanguageCount] = {
    "", "cht\\", "en\\", "ja\\", "ko\\", "fr\\", "it\\", "de\\", "es\\", "tr\\", "ru\\", "pl\\", "pt\\"};

// An empty file succeeds with empty text. After a failure the output may hold part of the file, so
// callers must test the result before using it.
bool readPlainFile(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + n > kMaxListFile) {
            ok = false;
            break;
        }
        out.append(buf, n);
    }
    // fread stops in the same way at the end of the file and on an error; ferror tells them apart
    // and has to be asked before the file is closed.
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    return ok;
}

// Gives the language class a plain function to call; a table that arrives while no manager exists
// is ignored.
void languageHook(CLanguageWord* table) {
    if (g_instance) g_instance->SetLangWord(table);
}

}  // namespace

CFileManagerSkein::CFileManagerSkein() { m_updateCallback = new vantu::Plix_IVersionMgrCallback; }

// The callback object is owned here and is deleted after ReleaseVersionManager has run, so the
// version service's callback target outlives that step.
CFileManagerSkein::~CFileManagerSkein() {
    THStop();  // the file thread calls into this class: it stops before the members go
    ReleaseVersionManager();
    ReleaseDatamanager();
    FreeArchiveBuffer();
    delete m_updateCallback;
    m_updateCallback = nullptr;
    if (g_instance == this) g_instance = nullptr;
}

// A second call changes nothing. The instance is stored before the hook is registered, so a hook
// call from then on finds it.
void CFileManagerSkein::CreateInstance() {
    if (g_instance) return;
    g_instance = new CFileManagerSkein;
    CLanguageWord::SetRegisterHook(languageHook);
}

CFileManagerSkein* CFileManagerSkein::Instance() { return g_instance; }

// The global pointer is cleared before the delete, so Instance() and the language hook no longer
// reach the object while its destructor runs.
void CFileManagerSkein::DestoryInstance() {
    CFileManagerSkein* fm = g_instance;
    if (!fm) return;
    fm->ReadSystemRelease();
    g_instance = nullptr;
    delete fm;
}

void CFileManagerSkein::ReadSystemRelease() {
    ReleaseDatamanager();
    CFileManagerLight::ReadSystemRelease();
}

// ---------------------------------------------------------------- mounting

void CFileManagerSkein::ReportOnce(const std::string& line) {
    // The whole text is compared, so the same problem with another file name or reason counts as
    // new.
    if (std::find(m_reported.begin(), m_reported.end(), line) != m_reported.end()) return;
    m_reported.push_back(line);
    // The text goes through "%s" because it can contain file names, and a percent sign in one must
    // not act as a format.
    engine::log("%s", line.c_str());
}

// Makes at most two attempts and returns the index version, or 0 when the second attempt fails
// too.
uint32_t CFileManagerSkein::ReadSystemIndex() {
    InitDatamanager();
    uint32_t v = CFileManagerLight::ReadSystemIndex();
    if (v) return v;
    // A missing or damaged index reads as version 0, which also drops the downloaded archives.
    ReportOnce(std::string("archive: the index ") + kIndexFile + " " + IndexProblem() +
               "; the downloaded archives are dropped");
    // The archives are unmounted before their files are deleted, and the mount is then rebuilt
    // from the lists that remain.
    ReleaseDatamanager();
    CleanOldPlixFiles();
    InitDatamanager();
    return CFileManagerLight::ReadSystemIndex();
}

// The old mount is released first, so any failure below leaves no archives mounted. The new
// manager stays in a local variable until its query and reader both exist.
void CFileManagerSkein::InitDatamanager() {
    ReleaseDatamanager();
    std::string json = SetDatamanagerJson();
    if (json.empty()) return;
    // The block is a 4-byte little-endian length, the JSON text and a zero byte. The length counts
    // the zero but not itself: 10 characters of JSON give a 15-byte block that starts with 0B 00
    // 00 00.
    std::vector<unsigned char> block(json.size() + 5);
    uint32_t n = (uint32_t)json.size() + 1;
    for (int i = 0; i < 4; i++) block[i] = (unsigned char)(n >> (8 * i));
    std::memcpy(block.data() + 4, json.data(), json.size());
    block.back() = 0;
    vantu::IDataMgr* mgr = CreateDataMgr();
    if (!mgr) return;
    const bool mounted = mgr->Init(block.data(), (unsigned)block.size());
    // Failures are reported even when Init succeeds, since single archives can fail in a mount
    // that otherwise works. This has to happen before the manager that supplies the strings is
    // released.
    for (unsigned i = 0; i < mgr->FailedCount(); i++) {
        const char* path = mgr->FailedPath(i);
        const char* why = mgr->FailedReason(i);
        const char* leaf = path ? std::strrchr(path, '/') : nullptr;
        ReportOnce(std::string("archive: ") +
                   (leaf   ? leaf + 1
                    : path ? path
                           : "?") +
                   " cannot be opened: " + (why ? why : "?"));
    }
    if (!mounted) {
        ReleaseDataMgr(&mgr);
        return;
    }
    vantu::IDataQuery* query = mgr->GetDataQuery();
    vantu::IDataReader* reader = query ? mgr->GetDataReader() : nullptr;
    if (!query || !reader) {
        mgr->Uninit();
        ReleaseDataMgr(&mgr);
        return;
    }
    // The three pointers change together under the lock, so a read on the file thread sees either
    // a complete mount or none.
    CThreadLock lock(*this);
    m_dataMgr = mgr;
    m_query = query;
    m_reader = reader;
}

// Can be called repeatedly, also with nothing mounted. The query and reader came from the manager,
// so they are cleared along with it, and later reads go to the base class.
void CFileManagerSkein::ReleaseDatamanager() {
    CThreadLock lock(*this);  // a queued read may be using the archives
    if (m_dataMgr) {
        m_dataMgr->Uninit();
        ReleaseDataMgr(&m_dataMgr);
    }
    m_dataMgr = nullptr;
    m_query = nullptr;
    m_reader = nullptr;
}

// An empty result means that nothing can be mounted. The package's list is required, while the
// update's list is optional and leaves the package's archives in use when it fails.
std::string CFileManagerSkein::SetDatamanagerJson() {
    {
        CThreadLock lock(*this);
        if (!m_index.usable()) InitDefFileSystem();
    }
    if (!m_fs) return {};
    char installed[BaseFileSystem::kDirectorySize] = {}, download[BaseFileSystem::kDirectorySize] = {};
    m_fs->GetSkeinInstalledPackagePath(installed);
    m_fs->GetSkeinDownloadPackagePath(download);
    installed[sizeof installed - 1] = 0;
    download[sizeof download - 1] = 0;
    std::string text;
    if (!readPlainFile(std::string(installed) + kFirstFileList, text)) {
        ReportOnce(std::string("archive: the archive list ") + kFirstFileList +
                   " cannot be read; no archive is opened");
        return {};
    }

    struct Out {
        archive_list::Item item;
        std::string path;
        bool readonly;
    };
    std::vector<Out> out;
    std::vector<archive_list::Item> items;
    archive_list::Parse(text.data(), text.size(), items);
    // Package archives are listed without a check on disk; one that cannot be opened shows up in
    // the failure list after Init.
    for (auto& it : items) out.push_back(Out{it, std::string(installed) + "plix/" + it.filename, true});

    if (CheckIfVersionMatch()) {
        std::string old;
        if (ReadCacheText(kOldFileList, old)) {
            std::vector<archive_list::Item> downloaded;
            archive_list::Parse(old.data(), old.size(), downloaded);
            std::vector<Out> second;
            // The update is taken whole or not at all. Its entries gather in a separate vector, so
            // one bad file drops them without touching the package's entries.
            bool complete = true;
            for (auto& it : downloaded) {
                // The file that is checked is the file that gets mounted.
                std::string path = std::string(download) + it.filename;
                struct stat st;
                // The size must match exactly: an entry of 1000 bytes whose file has 999 rejects
                // the whole update, and so does a directory of that name.
                if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size != it.filesize) {
                    ReportOnce("archive: the last update's " + it.filename +
                               " is missing or of another size; the package's archives alone are used");
                    complete = false;
                    break;
                }
                second.push_back(Out{it, path, false});
            }
            if (complete) {
                out.insert(out.end(), second.begin(), second.end());
                if (!second.empty())
                    ReportOnce("archive: the last update's " + std::to_string(second.size()) +
                               " archives are listed after the package's");
            }
        }
    }

    // Writer calls must stay in strict order: a key before each value inside an object, and an end
    // for each start. Otherwise the JSON is malformed or rapidjson asserts.
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("plix");
    w.StartObject();
    w.Key("filelist");
    w.StartArray();
    for (const Out& o : out) {
        w.StartObject();
        w.Key("url");
        w.String(o.item.url.c_str(), (rapidjson::SizeType)o.item.url.size());
        w.Key("filename");
        w.String(o.item.filename.c_str(), (rapidjson::SizeType)o.item.filename.size());
        w.Key("filesize");
        w.Uint64(o.item.filesize);
        w.Key("filepath");
        w.String(o.path.c_str(), (rapidjson::SizeType)o.path.size());
        w.Key("readonly");
        w.Bool(o.readonly);
        w.EndObject();
    }
    w.EndArray();
    w.Key("hasplix");
    w.Bool(true);
    w.EndObject();
    w.Key("download");
    w.StartObject();
    const std::pair<const char*, int> download_settings[] = {
        {"max_download_speed", 1024000},
        {"max_predownload_speed", 1024000},
        {"max_downloads_per_task", 3},
        {"max_running_task", 3},
        {"max_running_task_in_predownload", 1},
        {"download_play_race_control_lowerpriority", 0},
        {"download_play_samepriority_backtofront", 0},
        {"download_play_samepriority_backtofront_racetocontrol", 0},
        {"download_only_down_highpriority", 0},
        {"enable_predownload", 1},
        {"max_timeout_deaderror", 30000},
    };
    for (const auto& [key, value] : download_settings) {
        w.Key(key);
        w.Int(value);
    }
    w.EndObject();
    w.Key("log_debug");
    w.Bool(false);
    w.Key("log_error");
    w.Bool(false);
    w.EndObject();
    return std::string(sb.GetString(), sb.GetSize());
}

// ---------------------------------------------------------------- reads

const char* CFileManagerSkein::LanguageFolder(unsigned language) {
    return language < kLanguageCount ? kFolders[language] : nullptr;
}

// Edits the path in place, so the buffer must hold kPathSize bytes. With the folder "en\",
// "game_field\a.dat" becomes "game_field\multilang\en\a.dat".
bool CFileManagerSkein::ConvertFileName(char* path, const char* folder) {
    if (!path || !folder) return false;
    static const char kField[] = "game_field\\";
    static const char kMulti[] = "multilang\\";
    size_t len = std::strlen(path), flen = std::strlen(folder);
    // The 10 is the length of "multilang\". A result of 1023 characters still fits with its
    // terminator; one of 1024 is refused.
    if (len + flen + 10 >= stream_path::kPathSize) return false;
    char* at = std::strstr(path, kField);
    if (!at) return false;
    at += sizeof kField - 1;
    size_t ins = (sizeof kMulti - 1) + flen;
    // Source and target overlap, hence memmove. The tail moves first, including its terminator, to
    // open the gap that the two copies below fill.
    std::memmove(at + ins, at, std::strlen(at) + 1);
    std::memcpy(at, kMulti, sizeof kMulti - 1);
    std::memcpy(at + sizeof kMulti - 1, folder, flen);
    return true;
}

void CFileManagerSkein::SetLangWord(CLanguageWord* table) { m_langWord = table; }

// Returns a language number, or -1 for no redirection; a language number outside the table also
// gives -1.
int CFileManagerSkein::CurrentRedirect() const {
    // A table that is gone (no longer the process's language table) is not read.
    if (!m_langTrans || !m_langWord || m_langWord != CLanguageWord::m_sSingleton) return -1;
    unsigned lang = m_langWord->curLanguage;
    return lang < kLanguageCount ? (int)lang : -1;
}

int CFileManagerSkein::QueuedReadRedirect() { return CurrentRedirect(); }

// Uses the redirection passed in instead of asking CurrentRedirect, because the switch may have
// been turned off since the read was queued.
unsigned CFileManagerSkein::ReadFileQueued(int redirect, const char* path, void* buffer, unsigned offset, unsigned size,
                                           unsigned extra) {
    return ReadFileLang(redirect, path, buffer, offset, size, extra);
}

unsigned CFileManagerSkein::ReadFileCommon(const char* path, void* buffer, unsigned offset, unsigned size,
                                           unsigned extra) {
    return ReadFileLang(CurrentRedirect(), path, buffer, offset, size, extra);
}

// The localised name is built in a local copy, leaving the caller's path intact for the second
// try. Any failure of the first read, not just a missing file, leads to the plain path.
unsigned CFileManagerSkein::ReadFileLang(int redirect, const char* path, void* buffer, unsigned offset, unsigned size,
                                         unsigned extra) {
    if (redirect >= 0 && path) {
        const char* folder = LanguageFolder((unsigned)redirect);
        char reg[stream_path::kPathSize];
        if (folder && stream_path::FilePathRegular(reg, sizeof reg, path, false) && ConvertFileName(reg, folder)) {
            unsigned id = ReadFile(reg, buffer, offset, size, extra);
            if (id) return id;
        }
    }
    return ReadFile(path, buffer, offset, size, extra);
}

// Ownership 0 means the caller's buffer or none, 1 a block allocated by ReadFile and still held
// here, 2 a block already handed to the caller. Only 1 is freed; freeing 2 would destroy data the
// caller now owns.
void CFileManagerSkein::FreeArchiveBuffer() {
    if (m_arcOwnership == 1) std::free(m_arcData);
    m_arcData = nullptr;
    m_arcOwnership = 0;
    m_arcSuccess = 0;
}

// Needs a mounted query and a buffer of kPathSize bytes, which it may overwrite: copy number 7
// turns the path into "common/duplicate/7.bin", while 0 keeps the name.
unsigned CFileManagerSkein::ArchiveLookup(char* path) {
    uint32_t dup = 0;
    // The base version is named explicitly, because the override in this class calls ArchiveLookup
    // and would recurse without end.
    if (CFileManagerLight::GetFileHash(path, &dup) != 0xFFFFFFFFu && dup != 0)
        std::snprintf(path, stream_path::kPathSize, "common/duplicate/%u.bin", dup);
    return m_query->GetFileID(path);
}

// Returns a read id, or 0 on failure. Each call with a valid path discards the previous archive
// result, so that one must be collected first. A caller's buffer needs room for size plus extra
// bytes.
unsigned CFileManagerSkein::ReadFile(const char* path, void* buffer, unsigned offset, unsigned size, unsigned extra) {
    CThreadLock lock(*this);
    char p[stream_path::kPathSize];
    if (!path || !stream_path::FilePathRegular(p, sizeof p, path, false)) return 0;
    stream_path::LinuxPathFormat(p);
    FreeArchiveBuffer();
    m_arcData = buffer;
    m_arcSize = size;
    m_arcExtra = extra;
    m_arcId = 0;
    if (m_query && m_reader) {
        unsigned fid = ArchiveLookup(p);
        // Once the archives hold the name, a failure below returns 0 and does not fall back to the
        // base class.
        if (fid != kNoFile) {
            const uint64_t fileSize = m_query->GetFileSize(fid);
            if ((uint64_t)offset >= fileSize) return 0;  // at or past the end
            if (buffer && size == 0) return 0;           // a caller's buffer needs its size
            const uint64_t avail = fileSize - offset;
            // Size 0 means up to the end of the file, and larger requests are cut: a 100-byte file
            // read at offset 90 with size 20 gives 10. The next check keeps the sum with extra
            // within the 32-bit size field.
            const uint64_t want = (size == 0 || size > avail) ? avail : size;
            if (want + extra > 0xFFFFFFFFu) return 0;
            const unsigned id = GetNextTaskNumber();
            char* buf = static_cast<char*>(buffer);
            uint8_t own = 0;
            if (!buf) {
                buf = static_cast<char*>(std::malloc((size_t)(want + extra)));
                if (!buf) return 0;
                own = 1;
            }
            unsigned n = (unsigned)want;
            // n carries the capacity in and the byte count out; a count of zero or above the
            // request is treated as a failed read.
            if (!m_reader->ReadFile(fid, offset, buf, &n) || n == 0 || n > want) {
                if (own) std::free(buf);
                m_arcData = nullptr;
                return 0;
            }
            // The zeros follow the bytes really read, not the bytes requested. With 10 bytes read
            // and extra 1, buf[10] is zero and the reported size is 11.
            if (extra) std::memset(buf + n, 0, extra);
            m_arcData = buf;
            m_arcOwnership = own;
            m_arcSize = n + extra;
            m_arcSuccess = 1;
            m_arcId = id;
            return id;
        }
    }
    // Passes the caller's path, since p has changed its separators and may now name a shared copy.
    // m_arcSuccess stays 0, which sends the later size query to the base class too.
    unsigned id = CFileManagerLight::ReadFileCommon(path, buffer, offset, size, extra);
    m_arcId = id;
    return id;
}

// Without a data pointer this only reports the size, extra bytes included. The first call with one
// passes on a block allocated by ReadFile, and handedOver tells the caller that it now owns it.
// After that the same id is no longer answered here.
unsigned CFileManagerSkein::GetReadFileSizeCommon(bool& handedOver, unsigned readId, void** data) {
    handedOver = false;
    if (readId && readId == m_arcId && m_arcSuccess && m_arcOwnership != 2) {
        if (data) {
            *data = m_arcData;
            if (m_arcOwnership == 1) {
                m_arcOwnership = 2;
                handedOver = true;
            }
        }
        return m_arcSize;
    }
    return CFileManagerLight::GetReadFileSizeCommon(handedOver, readId, data);
}

// For an archived name the result is the archive file id, not a hash. Sizes beyond 32 bits are
// reported as 0xFFFFFFFF.
uint32_t CFileManagerSkein::GetFileHash(const char* name, uint32_t* size) {
    if (name && name[0]) {
        CThreadLock lock(*this);
        char p[stream_path::kPathSize];
        if (m_query && stream_path::FilePathRegular(p, sizeof p, name, false)) {
            stream_path::LinuxPathFormat(p);
            unsigned fid = ArchiveLookup(p);
            if (fid != kNoFile) {
                if (size) {
                    uint64_t s = m_query->GetFileSize(fid);
                    *size = s > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)s;
                }
                return fid;
            }
        }
    }
    return CFileManagerLight::GetFileHash(name, size);
}

// Looks the name up exactly as given, with no path clean-up and no shared-copy mapping, so it must
// already have the archive's form. On a miss the size is left unwritten.
uint32_t CFileManagerSkein::GetFileIdOfPlix(const char* name, uint32_t* size) {
    CThreadLock lock(*this);
    if (!name || !m_query) return kNoFile;
    unsigned fid = m_query->GetFileID(name);
    if (fid != kNoFile && size) {
        uint64_t s = m_query->GetFileSize(fid);
        *size = s > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)s;
    }
    return fid;
}

// ---------------------------------------------------------------- per frame

void CFileManagerSkein::ReadSystemVsync() {
    // Cleared before the base class delivers file tasks, so redirection switched on during that
    // delivery lasts until the next call.
    m_langTrans = false;
    UpdateStep();
    CFileManagerLight::ReadSystemVsync();
}
