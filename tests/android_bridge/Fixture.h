/*
 * Gives each bridge test a reset Java side, an empty log and its own scratch folder, and unloads
 * the library afterwards. Tests call load() themselves, so they can change the Java side first.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Android/JniBridge.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "android/Log.h"

// A fresh Java side, the library loaded, and a scratch folder.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        android::JavaSide::get().reset();
        android::Vm::get().resetCounters();
        android::clearLogLines();
        // Process id and test name keep parallel runs apart.
        dir = std::filesystem::temp_directory_path() /
              ("bridge_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void load() { ASSERT_EQ(JNI_OnLoad(android::Vm::get().javaVm(), nullptr), 0x10004); }
    void TearDown() override {
        // Skipped when the test has already unloaded the library or did not load it.
        if (GetJavaVM()) JNI_OnUnload(GetJavaVM(), nullptr);
        std::filesystem::remove_all(dir);
    }
    bool logged(const std::string& text) {
        for (auto& l : android::recentLogLines())
            if (l.text.find(text) != std::string::npos) return true;
        return false;
    }
    std::filesystem::path dir;
};
