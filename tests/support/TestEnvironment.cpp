// Linked into every test binary: a binary started by hand gets the environment ctest gives it.
// GAME_SOURCE_DIR and GAME_PACKAGE_DIR, when unset, come from the build tree the binary lies in
// (the nearest folder above it holding CMakeCache.txt, which names the source folder and the
// package folder), and TZ is UTC when unset.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The value of "KEY:TYPE=value" in the cache, or "".
std::string CacheValue(const std::filesystem::path& cache, const std::string& key) {
    std::ifstream in(cache);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
        const size_t eq = line.find('=');
        if (eq != std::string::npos) return line.substr(eq + 1);
    }
    return std::string();
}

const bool kSet = [] {
    setenv("TZ", "UTC", 0);
    tzset();
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    for (std::filesystem::path dir = self.parent_path(); !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path()) {
        const std::filesystem::path cache = dir / "CMakeCache.txt";
        if (!std::filesystem::exists(cache)) continue;
        const std::string source = CacheValue(cache, "CMAKE_HOME_DIRECTORY");
        const std::string package = CacheValue(cache, "GAME_PACKAGE_DIR");
        if (!source.empty()) setenv("GAME_SOURCE_DIR", source.c_str(), 0);
        if (!package.empty()) setenv("GAME_PACKAGE_DIR", package.c_str(), 0);
        return true;
    }
    return false;
}();

}  // namespace
