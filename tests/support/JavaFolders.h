#pragma once
// The scratch folders the tests and benchmarks run the file layer on: a package folder and a
// files directory behind the Java stand-ins, and a file manager over the default index.
#include <filesystem>
#include <memory>
#include <string>

#include "Stream/FileManagerLight.h"
#include "android/JavaSide.h"

namespace test_support {

// Empties `root`, makes root/pkg, and resets the Java side with its package folder at root/pkg
// and its files directory at root/files (made when first written). The library is not loaded.
inline void prepareJavaFolders(const std::filesystem::path& root) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "pkg");
    android::JavaSide::get().reset();
    android::JavaSide::get().with([&](android::JavaState& s) {
        s.packageDir = (root / "pkg").string();
        s.filesDir = (root / "files").string();
    });
}

// The device UUID the Java side reports (the engine's device functions ask it while the library
// is loaded).
inline void setJavaUuid(const std::string& uuid) {
    android::JavaSide::get().with([&](android::JavaState& s) { s.uuid = uuid; });
}

// A file manager over the default index, as the pack layer leaves it (global dark off unless
// asked for); its file thread is not started.
inline std::unique_ptr<CFileManagerLight> newFileManager(bool globalDark = false) {
    auto m = std::make_unique<CFileManagerLight>();
    m->OpenGlobalDark(globalDark);
    m->InitDefFileSystem();
    return m;
}

}  // namespace test_support
