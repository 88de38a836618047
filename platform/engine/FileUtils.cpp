/*
 * Finds files by name and reads, writes or removes them whole. Reads resolve the name through the
 * virtual fullPathForFilename and then load it with readWholeFile, so overriding the resolver
 * changes where reads look. Writes and removals go through toWritePath, which returns an empty
 * string for a name it refuses. The setters end non-empty folder paths with a slash, so joining is
 * plain concatenation.
 */
#include "engine/FileUtils.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace engine {
namespace {
FileUtils* g_instance = nullptr;

// An empty path stays empty rather than becoming "/", the root of the file system.
std::string withSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p.push_back('/');
    return p;
}

// True when a relative name climbs above its starting folder.
bool escapes(const std::string& name) {
    // Depth counts folders below the start: "a/../b" goes 1, 0, 1 and stays inside, while
    // "a/../../b" goes 1, 0, -1 and escapes.
    int depth = 0;
    size_t i = 0;
    while (i <= name.size()) {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        std::string seg = name.substr(i, j - i);
        if (seg == "..") {
            if (--depth < 0) return true;
        } else if (!seg.empty() && seg != ".") {
            ++depth;
        }
        i = j + 1;
    }
    return false;
}
}  // namespace

const Data Data::Null;

FileUtils* FileUtils::getInstance() {
    if (!g_instance) {
        g_instance = new FileUtils();
        g_instance->init();
    }
    return g_instance;
}

// After a null argument the next getInstance creates a new base instance.
void FileUtils::setDelegate(FileUtils* instance) { g_instance = instance; }

void FileUtils::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

FileUtils::FileUtils() = default;
FileUtils::~FileUtils() = default;

bool FileUtils::init() { return true; }

bool FileUtils::isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

bool FileUtils::isFileExistInternal(const std::string& fullPath) const {
    struct stat st;
    // Only regular files count, so a folder with a matching name does not end the search in
    // fullPathForFilename.
    return !fullPath.empty() && ::stat(fullPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    // A relative path is looked up below the default root only; search paths are not tried.
    std::string p = isAbsolutePath(path) ? path : _defaultRoot + path;
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    // There is no existence check here, so a non-empty result for an absolute name does not mean
    // the file is there; isFileExist tests such names itself.
    if (isAbsolutePath(filename)) return filename;
    std::vector<std::string> roots;
    if (_searchPaths.empty()) {
        roots.push_back(_defaultRoot);
    } else {
        for (const std::string& s : _searchPaths) roots.push_back(isAbsolutePath(s) ? s : _defaultRoot + s);
    }
    for (const std::string& r : roots) {
        // With root "/pkg/", search path "res/" and name "a.txt", this tries "/pkg/res/a.txt".
        std::string candidate = r + filename;
        if (isFileExistInternal(candidate)) return candidate;
    }
    return "";
}

bool FileUtils::isFileExist(const std::string& filename) const {
    if (isAbsolutePath(filename)) return isFileExistInternal(filename);
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::readWholeFile(const std::string& fullPath, std::string* out) const {
    if (fullPath.empty()) return false;
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file sets failbit on ss, not on in, so it still counts as read and gives an empty
    // string.
    if (in.bad()) return false;
    *out = ss.str();
    return true;
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
    std::string s;
    if (!readWholeFile(fullPathForFilename(filename), &s)) return "";
    return s;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    Data d;
    std::string s;
    if (readWholeFile(fullPathForFilename(filename), &s))
        d.copy(reinterpret_cast<const unsigned char*>(s.data()), static_cast<ssize_t>(s.size()));
    return d;
}

unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode, ssize_t* size) {
    if (size) *size = 0;
    Data d = getDataFromFile(filename);
    if (d.isNull()) return nullptr;
    return d.takeBuffer(size);
}

std::string FileUtils::getWritablePath() const { return _writablePath; }
void FileUtils::setWritablePath(const std::string& path) { _writablePath = withSlash(path); }

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    _searchPaths.clear();
    for (const std::string& p : paths) _searchPaths.push_back(withSlash(p));
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string p = withSlash(path);
    if (front) {
        _searchPaths.insert(_searchPaths.begin(), p);
    } else {
        _searchPaths.push_back(p);
    }
}

void FileUtils::setDefaultResourceRootPath(const std::string& path) { _defaultRoot = withSlash(path); }

std::string FileUtils::toWritePath(const std::string& name) const {
    // getWritablePath is virtual, so an override may leave out the slash. The prefix test needs
    // it: "/save/" does not match "/save2/x", while "/save" would.
    const std::string root = withSlash(getWritablePath());
    // An embedded NUL would cut the name short once it is passed on as a C string, so the path
    // used would differ from the one checked here.
    if (name.empty() || name.find('\0') != std::string::npos || root.empty()) return "";
    if (isAbsolutePath(name)) {
        // Only an absolute name that is the writable path plus a name staying below it.
        if (name.compare(0, root.size(), root) != 0) return "";
        const std::string rest = name.substr(root.size());
        if (rest.empty() || isAbsolutePath(rest) || escapes(rest)) return "";
        return name;
    }
    if (escapes(name)) return "";
    return root + name;
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath) {
    std::string p = toWritePath(fullPath);
    if (p.empty()) return false;
    // Existing content is replaced. The parent folder must already exist, since ofstream creates
    // none.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
    return writeStringToFile(
        std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize())), fullPath);
}

bool FileUtils::removeFile(const std::string& fullPath) {
    std::string p = toWritePath(fullPath);
    return !p.empty() && std::remove(p.c_str()) == 0;
}

FileUtilsFolder::FileUtilsFolder(const std::string& root, const std::string& writablePath) {
    setDefaultResourceRootPath(root);
    setWritablePath(writablePath);
}

std::string FileUtilsFolder::fullPathForFilename(const std::string& filename) const {
    // String and data reads in the base class resolve through this override too, so for such a
    // name they come back empty.
    if (!isAbsolutePath(filename) && escapes(filename)) return "";
    return FileUtils::fullPathForFilename(filename);
}

}  // namespace engine
