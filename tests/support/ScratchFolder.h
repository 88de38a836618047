#pragma once
// A scratch folder for one test, named after the process and the test, and its files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// <temp>/<prefix>_<pid>_<name> (default: the test's name); not made or emptied here. The pid is
// the test process's, also in a child it forks once it has named a folder.
inline std::filesystem::path scratchFolder(const std::string& prefix, const std::string& name = "") {
    static const pid_t pid = ::getpid();
    return std::filesystem::temp_directory_path() /
           (prefix + "_" + std::to_string(pid) + "_" +
            (name.empty() ? ::testing::UnitTest::GetInstance()->current_test_info()->name() : name));
}

// Writes root/rel, making its folders.
inline void putFile(const std::filesystem::path& root, const std::string& rel, const std::string& content) {
    auto p = root / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// The content of root/rel, "<missing>" when it cannot be opened.
inline std::string readFile(const std::filesystem::path& root, const std::string& rel) {
    std::ifstream f(root / rel, std::ios::binary);
    if (!f) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

}  // namespace test_support
