/*
 * Caches parsed export files by path and finds their armatures and animations by name. Adding a
 * file reads and parses it completely before anything is stored; two name maps then lead from an
 * armature or animation to a path, and _files from the path to the data. These maps change
 * together, so a path found in a name map is present in _files. Armatures take shared ownership
 * through acquireFile and give up their count through releaseFile, and the purge of unused files
 * goes by these counts.
 */
#include "engine/ArmatureDataManager.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"

namespace engine {

namespace {
ArmatureDataManager* s_instance = nullptr;

std::string fileStem(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

ArmatureDataManager* ArmatureDataManager::getInstance() {
    if (!s_instance) s_instance = new ArmatureDataManager();
    return s_instance;
}

void ArmatureDataManager::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

bool ArmatureDataManager::addArmatureFileInfo(const std::string& path) {
    // A cached path is not read again; to load a changed file, remove it first.
    if (_files.count(path)) return true;
    std::string text = FileUtils::getInstance()->getStringFromFile(path);
    std::string error;
    auto file = std::make_shared<ArmatureFile>();
    if (text.empty()) {
        error = "the file cannot be read";
    } else if (!armature_reader::parse(text, path, file.get(), &error)) {
        // error set by the reader
    } else {
        error.clear();
    }
    if (!error.empty()) {
        std::string msg = "armature file '" + path + "' refused: " + error;
        log("%s", msg.c_str());
        MessageBox(msg.c_str(), "error");
        return false;
    }
    Entry e;
    e.version = _globalVersion;
    for (const ArmatureData& a : file->armatures) {
        e.relative.armatures.push_back(a.name);
        _armatureFile[a.name] = path;  // a later file with the same name wins
    }
    for (const AnimationData& a : file->animations) {
        e.relative.animations.push_back(a.name);
        _animationFile[a.name] = path;
    }
    e.relative.textures = file->textures;
    // Has to follow the last use of file, since the move empties it.
    e.data = std::move(file);
    _files.emplace(path, std::move(e));
    return true;
}

void ArmatureDataManager::removeArmatureFileInfo(const std::string& path) {
    auto it = _files.find(path);
    if (it == _files.end()) return;
    // Only names still pointing at this path go; a name that a later file took over stays with
    // that file.
    for (auto a = _armatureFile.begin(); a != _armatureFile.end();)
        a = a->second == path ? _armatureFile.erase(a) : std::next(a);
    for (auto a = _animationFile.begin(); a != _animationFile.end();)
        a = a->second == path ? _animationFile.erase(a) : std::next(a);
    _files.erase(it);
}

size_t ArmatureDataManager::removeUnusedArmatureFileInfo() {
    // Collected first, because removing a file erases from the map being walked.
    std::vector<std::string> unused;
    for (const auto& kv : _files) {
        auto u = _users.find(kv.second.data.get());
        if (u == _users.end() || u->second <= 0) unused.push_back(kv.first);
    }
    for (const std::string& p : unused) removeArmatureFileInfo(p);
    return unused.size();
}

// _users is left alone, so armatures still alive can release their file afterwards.
void ArmatureDataManager::removeAll() {
    _files.clear();
    _armatureFile.clear();
    _animationFile.clear();
}

// The pointer leads into the cached file and lasts as long as that file stays in the cache or is
// held through acquireFile.
const ArmatureData* ArmatureDataManager::getArmatureData(const std::string& name) const {
    auto it = _armatureFile.find(name);
    if (it == _armatureFile.end()) return nullptr;
    for (const ArmatureData& a : _files.at(it->second).data->armatures)
        if (a.name == name) return &a;
    return nullptr;
}

const AnimationData* ArmatureDataManager::getAnimationData(const std::string& name) const {
    auto it = _animationFile.find(name);
    if (it == _animationFile.end()) return nullptr;
    for (const AnimationData& a : _files.at(it->second).data->animations)
        if (a.name == name) return &a;
    return nullptr;
}

const RelativeData* ArmatureDataManager::getRelativeData(const std::string& key) const {
    auto it = _files.find(key);
    if (it != _files.end()) return &it->second.relative;
    // If two folders hold the same file name, the first path in map order answers.
    for (const auto& kv : _files)
        if (fileStem(kv.first) == key) return &kv.second.relative;
    return nullptr;
}

std::vector<std::string> ArmatureDataManager::getTextureFiles(const std::string& armatureName) const {
    auto it = _armatureFile.find(armatureName);
    if (it == _armatureFile.end()) return {};
    return _files.at(it->second).data->textures;
}

int ArmatureDataManager::getFileVersion(const std::string& path) const {
    auto it = _files.find(path);
    return it == _files.end() ? -1 : it->second.version;
}

std::shared_ptr<const ArmatureFile> ArmatureDataManager::acquireFile(const std::string& armatureName) {
    auto it = _armatureFile.find(armatureName);
    if (it == _armatureFile.end()) return nullptr;
    std::shared_ptr<const ArmatureFile> f = _files.at(it->second).data;
    // The count is per file, not per armature name: two armatures from one file make 2, and each
    // needs its own releaseFile.
    ++_users[f.get()];
    return f;
}

void ArmatureDataManager::releaseFile(const ArmatureFile* file) {
    auto it = _users.find(file);
    if (it == _users.end()) return;
    // The entry goes at zero, so that a later file allocated at the same address does not inherit
    // a count.
    if (--it->second <= 0) _users.erase(it);
}

}  // namespace engine
