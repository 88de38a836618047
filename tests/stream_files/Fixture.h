#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Android/JniBridge.h"
#include "Stream/FileFault.h"
#include "Stream/FileManagerLight.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "tests/support/JavaFolders.h"
#include "tests/support/ScratchFolder.h"

// A package folder and a files directory behind the Java stand-ins, the library loaded, and a
// file manager over them with the default index (as the pack layer leaves it: global dark off).
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        stream_fault::disarm();
        root = test_support::scratchFolder("files");
        test_support::prepareJavaFolders(root);
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
        fm = newManager();
    }
    void TearDown() override {
        stream_fault::disarm();
        fm.reset();
        JNI_OnUnload(GetJavaVM(), nullptr);
        std::filesystem::remove_all(root);
    }
    std::unique_ptr<CFileManagerLight> newManager(bool globalDark = false) {
        return test_support::newFileManager(globalDark);
    }
    void put(const std::string& rel, const std::string& content) { test_support::putFile(root, rel, content); }
    std::string get(const std::string& rel) { return test_support::readFile(root, rel); }
    // Reads a cache file through the manager ("<failed>" when it fails).
    std::string cache(CFileManagerLight& m, const char* name, unsigned char key = 0) {
        void* data = nullptr;
        unsigned size = m.ReadCacheSyncGuarded(name, nullptr, 0, 0, 0, key).Take(&data);
        if (!data) return "<failed>";
        std::string s(static_cast<char*>(data), size);
        std::free(data);
        return s;
    }
    // True when another thread can take the manager's lock right now.
    bool lockFree(CFileManagerLight& m) {
        bool got = false;
        std::thread t([&] {
            got = m.TryLockMutex();
            if (got) m.UnlockMutex();
        });
        t.join();
        return got;
    }
    std::filesystem::path root;
    std::unique_ptr<CFileManagerLight> fm;
};
