/*
 * Puts the game's file manager behind the engine's file functions. createInstance wraps the
 * utilities in use, starts the file manager through init and then makes the pack the shared
 * instance. Loads resolve the name first and then read synchronously through the manager; the
 * wrapped utilities serve as a fallback for getFileData, for the writable path and for the test of
 * absolute paths. The destructor takes the same setup down again.
 */
#include "Stream/FileUtilsPack.h"

#include <cstdlib>
#include <cstring>

#include "Common/TableFileRead.h"
#include "Stream/FileManagerSkein.h"

namespace {
// The pack installed last; createInstance compares the engine's instance with it, and the
// destructor clears it.
CCFileUtilsPack* g_pack = nullptr;
}

unsigned char* PackTableFileRead(const char* path, unsigned* size) {
    if (size) *size = 0;
    CFileManagerLight* fm = CCFileUtilsPack::subFileSys();
    if (!fm || !path) return nullptr;
    void* data = nullptr;
    unsigned n = fm->ReadFileSyncGuarded(path, nullptr, 0, 0, 1).Take(&data);
    if (!data) return nullptr;
    // The size includes the extra zero byte. The buffer now belongs to the caller, who releases it
    // with free.
    if (size) *size = n;
    return static_cast<unsigned char*>(data);
}

bool CCFileUtilsPack::createInstance() {
    engine::FileUtils* platform = engine::FileUtils::getInstance();
    // The second test keeps two null pointers from passing as an installed pack.
    if (platform == g_pack && g_pack) return true;  // installed already
    auto* pack = new CCFileUtilsPack(platform);
    g_pack = pack;
    bool ok = pack->init();
    // Done whatever init returned; the former utilities stay reachable through m_platform.
    engine::FileUtils::setDelegate(pack);
    return ok;
}

CCFileUtilsPack* CCFileUtilsPack::sharedFileUtilsPack() {
    return dynamic_cast<CCFileUtilsPack*>(engine::FileUtils::getInstance());
}

CFileManagerLight* CCFileUtilsPack::subFileSys() { return CFileManagerSkein::Instance(); }

CCFileUtilsPack::~CCFileUtilsPack() {
    // The hook is cleared only if it is still this pack's, and before the file manager it reads
    // through is destroyed. The wrapped utilities belong to the pack and are deleted with it.
    if (GetTableFileRead() == PackTableFileRead) SetTableFileRead(nullptr);
    CFileManagerSkein::DestoryInstance();
    delete m_platform;
    m_platform = nullptr;
    if (g_pack == this) g_pack = nullptr;
}

bool CCFileUtilsPack::init() {
    CFileManagerSkein::CreateInstance();
    CFileManagerSkein* fm = CFileManagerSkein::Instance();
    if (!fm->ReadSystemStart()) {
        // A failed start is undone here, and the table reader hook is not set.
        fm->ReadSystemRelease();
        return false;
    }
    fm->OpenGlobalDark(false);
    fm->ReadSystemIndex();
    // Set after the index is loaded, so table reads start with the archives in place.
    SetTableFileRead(PackTableFileRead);
    return engine::FileUtils::init();
}

std::string CCFileUtilsPack::fullPathForFilename(const char* filename) const {
    return fullPathForFilename(std::string(filename ? filename : ""));
}

std::string CCFileUtilsPack::fullPathForFilename(const std::string& filename) const {
    // Absolute names skip the engine's search.
    if (isAbsolutePath(filename)) return filename;
    return engine::FileUtils::fullPathForFilename(filename);
}

unsigned char* CCFileUtilsPack::getFileData(const std::string& filename, const char* mode, ssize_t* size) {
    if (size) *size = 0;
    CFileManagerLight* fm = subFileSys();
    std::string path = fullPathForFilename(filename);
    if (fm && !path.empty()) {
        void* data = nullptr;
        // No extra byte is asked for, so the size is that of the content alone.
        unsigned n = fm->ReadFileSyncGuarded(path.c_str(), nullptr, 0, 0, 0).Take(&data);
        if (data) {
            if (size) *size = (ssize_t)n;
            return static_cast<unsigned char*>(data);
        }
    }
    // The fallback gets the name as the caller gave it, not the resolved path.
    return m_platform ? m_platform->getFileData(filename, mode, size) : nullptr;
}

engine::Data CCFileUtilsPack::getDataFromFile(const std::string& filename) {
    engine::Data d;
    CFileManagerLight* fm = subFileSys();
    std::string path = fullPathForFilename(filename);
    if (!fm || path.empty()) return d;
    void* data = nullptr;
    unsigned n = fm->ReadFileSyncGuarded(path.c_str(), nullptr, 0, 0, 0).Take(&data);
    // A buffer without content is not handed to the Data object and is freed here instead.
    if (data && n) d.fastSet(static_cast<unsigned char*>(data), (ssize_t)n);
    else std::free(data);
    return d;
}

std::string CCFileUtilsPack::getStringFromFile(const std::string& filename) {
    CFileManagerLight* fm = subFileSys();
    std::string path = fullPathForFilename(filename);
    if (!fm || path.empty()) return {};
    void* data = nullptr;
    // The extra zero byte ends the text for the string constructor, which also stops at an earlier
    // zero byte in the file.
    fm->ReadFileSyncGuarded(path.c_str(), nullptr, 0, 0, 1).Take(&data);
    if (!data) return {};
    std::string s(static_cast<const char*>(data));
    std::free(data);
    return s;
}

bool CCFileUtilsPack::isFileExist(const std::string& filename) const { return isFileExistInternal(filename); }

bool CCFileUtilsPack::isFileExistInternal(const std::string& fullPath) const {
    CFileManagerLight* fm = subFileSys();
    // A hash of 0xFFFFFFFF means that the file was not found; no content is read for the test.
    return fm && !fullPath.empty() && fm->GetFileHash(fullPath.c_str(), nullptr) != 0xFFFFFFFFu;
}

std::string CCFileUtilsPack::getWritablePath() const {
    return m_platform ? m_platform->getWritablePath() : std::string();
}

bool CCFileUtilsPack::isAbsolutePath(const std::string& path) const {
    return engine::FileUtils::isAbsolutePath(path) || (m_platform && m_platform->isAbsolutePath(path));
}

void CCFileUtilsPack::addDistinctSearchPath(const std::string& path) {
    std::string p = isAbsolutePath(path) ? path : getDefaultResourceRootPath() + path;
    // The slash is added before the comparison, so "res" and "res/" count as one path.
    if (p.empty() || p.back() != '/') p.push_back('/');
    for (const std::string& s : _searchPaths)
        if (s == p) return;
    _searchPaths.push_back(p);
}
