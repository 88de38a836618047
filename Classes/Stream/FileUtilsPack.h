#pragma once
// CCFileUtilsPack: the pack layer, the game's replacement of the engine's file utilities. Every
// name the engine or the game loads through the engine's file functions is served by the file
// manager (CFileManagerSkein): language redirection and the resource archives first, then the pack
// index and the platform file access. What the file manager cannot read falls back, for
// getFileData only, to the engine's own file utilities that were installed before (the delegate).
//
// createInstance (once at launch, main thread) creates the file manager, starts the file thread,
// switches global dark off, mounts the archives and loads "common/xHash.bin", installs the pack
// as the engine's shared file utilities, and points the table readers (TableFileRead.h) and the
// language redirection at the file manager. The pack sets no resource root or search path: names
// resolve exactly as written.
#include <string>

#include "engine/FileUtils.h"

class CFileManagerLight;

class CCFileUtilsPack : public engine::FileUtils {
public:
    // Installs the pack (also when its init fails) and returns the result of init().
    static bool createInstance();
    static CCFileUtilsPack* sharedFileUtilsPack();
    // The file manager; null before installation.
    static CFileManagerLight* subFileSys();

    ~CCFileUtilsPack() override;
    bool init() override;

    std::string getStringFromFile(const std::string& filename) override;
    engine::Data getDataFromFile(const std::string& filename) override;
    unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size) override;
    bool isFileExist(const std::string& filename) const override;
    std::string getWritablePath() const override;
    bool isAbsolutePath(const std::string& path) const override;
    std::string fullPathForFilename(const std::string& filename) const override;
    std::string fullPathForFilename(const char* filename) const;
    void addDistinctSearchPath(const std::string& path);

    engine::FileUtils* delegate() const { return m_platform; }

protected:
    bool isFileExistInternal(const std::string& fullPath) const override;

private:
    explicit CCFileUtilsPack(engine::FileUtils* platform) : m_platform(platform) {}
    engine::FileUtils* m_platform;
};

// The table readers' whole-file read through the file manager (one synchronous read with one
// extra zero byte); what createInstance installs.
unsigned char* PackTableFileRead(const char* path, unsigned* size);
