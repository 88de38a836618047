#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Packer.h"
#include "Platform/Android/JniBridge.h"
#include "Stream/FileFault.h"
#include "Stream/FileManagerSkein.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "sdk/DataMgr.h"
#include "sdk/Nubin.h"
#include "sdk/PlixArchive.h"
#include "sdk/VersionMgr.h"
#include "tests/support/JavaFolders.h"
#include "tests/support/ScratchFolder.h"

// A data folder packed into an expansion folder ("obb", the installed package path), an empty
// package folder and a files directory behind the Java stand-ins, and the library loaded.
class PackTest : public ::testing::Test {
protected:
    void SetUp() override {
        stream_fault::disarm();
        vantu::SetDataMgrFaults({});
        vantu::ResetVersionScript();
        nubin::Reset();
        CFileManagerSkein::SetStoredUpdateVersionSource(nullptr);
        root = test_support::scratchFolder("pack");
        test_support::prepareJavaFolders(root);
        std::filesystem::create_directories(root / "obb");
        android::JavaSide::get().with([&](android::JavaState& s) { s.obbDir = (root / "obb").string() + "/"; });
        JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
    }
    void TearDown() override {
        stream_fault::disarm();
        fm.reset();
        JNI_OnUnload(GetJavaVM(), nullptr);
        std::filesystem::remove_all(root);
        CFileManagerSkein::SetStoredUpdateVersionSource(nullptr);
        nubin::Reset();
    }
    // The update version the store reports to the file manager from now on (SetUp and TearDown
    // take the source back).
    static void storeUpdateVersion(int version) {
        storedVersion() = version;
        CFileManagerSkein::SetStoredUpdateVersionSource([] { return storedVersion(); });
    }
    static int& storedVersion() {
        static int version = 0;
        return version;
    }
    void put(const std::string& rel, const std::string& content) { test_support::putFile(root, rel, content); }
    std::string get(const std::string& rel) { return test_support::readFile(root, rel); }
    bool exists(const std::string& rel) { return std::filesystem::exists(root / rel); }
    // Packs data/ (below root) into obb/.
    packer::Result pack(uint32_t version = 0x1F3) {
        packer::Options o;
        o.dataDir = (root / "data").string();
        o.outDir = (root / "obb").string();
        o.versionValue = version;
        packer::Result r = packer::Pack(o);
        EXPECT_TRUE(r.ok) << r.error;
        return r;
    }
    // A file manager as the pack layer sets it up (without the engine): archives mounted and
    // the index loaded; the file thread runs when `thread`.
    CFileManagerSkein& open(bool thread = false) {
        fm = std::make_unique<CFileManagerSkein>();
        if (thread) {
            EXPECT_TRUE(fm->ReadSystemStart());
        }
        fm->OpenGlobalDark(false);
        version = fm->ReadSystemIndex();
        return *fm;
    }
    // A whole packaged file through the manager ("<failed>" when it fails).
    std::string read(const char* path, unsigned offset = 0, unsigned size = 0) {
        void* data = nullptr;
        unsigned n = fm->ReadFileSyncGuarded(path, nullptr, offset, size, 0).Take(&data);
        if (!data) return "<failed>";
        std::string s(static_cast<char*>(data), n);
        std::free(data);
        return s;
    }
    std::filesystem::path root;
    std::unique_ptr<CFileManagerSkein> fm;
    uint32_t version = 0;
};
