#pragma once
// The source and package folders of a test or benchmark, from GAME_SOURCE_DIR and GAME_PACKAGE_DIR
// (ctest sets them; tests/support/TestEnvironment.cpp fills them for a binary started by hand).
#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

inline std::filesystem::path SourceDir() {
    const char* s = std::getenv("GAME_SOURCE_DIR");
    return s ? std::filesystem::path(s) : std::filesystem::current_path();
}

inline std::string PackageDir() {
    const char* p = std::getenv("GAME_PACKAGE_DIR");
    return p ? std::string(p) : std::string();
}

}  // namespace test_support
