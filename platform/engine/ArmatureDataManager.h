#pragma once
// The armature data cache: export files are added by path and read at once through FileUtils;
// their armatures and animations are then found by name. An Armature keeps the data of its file
// alive, so removing a file while its armatures still play is safe.
//
// A refused file (missing, not valid JSON, without our format tag) is a content error: a log line
// and the engine message box captioned "error"; nothing is added.
#include <map>
#include <memory>
#include <string>

#include "engine/ArmatureData.h"

namespace engine {

class ArmatureDataManager {
public:
    static ArmatureDataManager* getInstance();
    static void destroyInstance();

    // True when the file is (or already was) in the cache.
    bool addArmatureFileInfo(const std::string& configFilePath);
    // Drops the file's armatures and animations (armatures made from them keep their copy).
    void removeArmatureFileInfo(const std::string& configFilePath);
    // Drops every file none of whose armatures is alive; returns how many files went.
    size_t removeUnusedArmatureFileInfo();
    void removeAll();

    // Null for an unknown name.
    const ArmatureData* getArmatureData(const std::string& name) const;
    const AnimationData* getAnimationData(const std::string& name) const;
    // What a file brought in, by the path it was added under (or by its file name without
    // folder and extension); null when not added.
    const RelativeData* getRelativeData(const std::string& key) const;
    // The sheets of the file an armature came from; empty for an unknown armature.
    std::vector<std::string> getTextureFiles(const std::string& armatureName) const;
    size_t fileCount() const { return _files.size(); }

    // The increment version the task manager hands over after each purge (kept; the reader
    // stamps it on what it reads next).
    void setGlobalIncrementVersion(int version) { _globalVersion = version; }
    int getGlobalIncrementVersion() const { return _globalVersion; }
    // The version current when the file was read; -1 for a file not in the cache.
    int getFileVersion(const std::string& configFilePath) const;

    // The shared data an armature keeps while it lives (null for an unknown name).
    std::shared_ptr<const ArmatureFile> acquireFile(const std::string& armatureName);
    void releaseFile(const ArmatureFile* file);

private:
    ArmatureDataManager() = default;
    struct Entry {
        std::shared_ptr<const ArmatureFile> data;
        RelativeData relative;
        int version = 0;
    };
    std::map<std::string, Entry> _files;                // by path
    std::map<std::string, std::string> _armatureFile;   // armature name -> path
    std::map<std::string, std::string> _animationFile;  // animation name -> path
    std::map<const ArmatureFile*, int> _users;          // live armatures per file
    int _globalVersion = 0;
};

// The reader's global version, as the task manager reaches it.
struct DataReaderHelper {
    static void setGlobalIncrementVersion(int v) { ArmatureDataManager::getInstance()->setGlobalIncrementVersion(v); }
    static int getGlobalIncrementVersion() { return ArmatureDataManager::getInstance()->getGlobalIncrementVersion(); }
};

}  // namespace engine
