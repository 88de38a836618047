/*
 * Points the global file layer at an empty folder pair before a test and removes both the layer
 * and the folders after it, so tests share no files.
 */
#pragma once
// A test whose file layer reads a scratch package ("pkg") and writes to a scratch folder ("out").
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "Common/NewFileReadSLK.h"
#include "engine/FileUtils.h"
#include "tests/support/ScratchFolder.h"

namespace editor_test {

class ScratchFiles : public ::testing::Test {
protected:
    explicit ScratchFiles(std::string prefix) : m_prefix(std::move(prefix)) {}
    void SetUp() override {
        root = test_support::scratchFolder(m_prefix);
        // Clears what a run that never reached TearDown may have left at this path.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "pkg");
        std::filesystem::create_directories(root / "out");
        engine::FileUtils::destroyInstance();
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder((root / "pkg").string(), (root / "out/").string()));
    }
    void TearDown() override {
        NewFileReadSLK::OptimizeReleaseAll();
        // The file layer goes before the folder it points into.
        engine::FileUtils::destroyInstance();
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root;

private:
    // Names the scratch folder; SetUp reads it.
    std::string m_prefix;
};

}  // namespace editor_test
