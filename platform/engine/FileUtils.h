#pragma once
// File access by name. FileUtils is the virtual base the game replaces with its own pack layer;
// the base itself reads plain files below a root folder (the host points it at the package folder).
//
// Name resolution (fullPathForFilename): an absolute name is taken as it is; a relative name is
// tried below each search path in order (relative search paths are taken below the default
// resource root; with no search paths, the root itself), and the first candidate for which
// isFileExistInternal is true is the full path. A name that is found nowhere resolves to "".
//
// The shared instance: getInstance() creates a base instance over the current folder when none
// is installed. setDelegate installs another one; the previous instance is NOT deleted — whoever
// replaces it takes it over (a pack layer keeps it as its platform delegate). destroyInstance()
// deletes the installed one.
#include <string>
#include <vector>

#include "engine/Data.h"

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();
    static void setDelegate(FileUtils* instance);
    static void destroyInstance();

    FileUtils();
    virtual ~FileUtils();
    virtual bool init();
    virtual void purgeCachedEntries() {}

    // The whole text of a file; empty when it cannot be read.
    virtual std::string getStringFromFile(const std::string& filename);
    // The whole file; an empty buffer when it cannot be read.
    virtual Data getDataFromFile(const std::string& filename);
    // The whole file in a malloc'ed buffer the caller frees, its size in *size; null (and size 0)
    // when it cannot be read. mode is accepted for compatibility ("rb").
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size);

    virtual std::string fullPathForFilename(const std::string& filename) const;
    virtual bool isFileExist(const std::string& filename) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& path) const;

    virtual std::string getWritablePath() const;
    virtual void setWritablePath(const std::string& path);

    virtual void setSearchPaths(const std::vector<std::string>& paths);
    virtual void addSearchPath(const std::string& path, bool front = false);
    virtual const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }
    virtual void setDefaultResourceRootPath(const std::string& path);
    const std::string& getDefaultResourceRootPath() const { return _defaultRoot; }

    // The file a write of this name goes to: a relative name below the writable path, or an
    // absolute one that already lies below it. Empty for any other name (one that climbs out
    // with "..", or an absolute path elsewhere): nothing is written there.
    std::string toWritePath(const std::string& name) const;

    // Writes where toWritePath says. False on any error, and for a name it refuses.
    virtual bool writeStringToFile(const std::string& data, const std::string& fullPath);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    virtual bool removeFile(const std::string& fullPath);

protected:
    virtual bool isFileExistInternal(const std::string& fullPath) const;
    // Reads the file at a resolved path.
    bool readWholeFile(const std::string& fullPath, std::string* out) const;

    std::vector<std::string> _searchPaths;
    std::string _defaultRoot;
    std::string _writablePath;
};

// The host's delegate: the package folder as the resource root, a writable folder beside it.
// Relative names that climb out of the root ("..") are refused.
class FileUtilsFolder : public FileUtils {
public:
    FileUtilsFolder(const std::string& root, const std::string& writablePath);
    std::string fullPathForFilename(const std::string& filename) const override;
};

}  // namespace engine
