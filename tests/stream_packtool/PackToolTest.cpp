/*
 * Runs the index tool as a separate process through the shell, on scratch folders named after the
 * process id so that parallel runs don't collide. One test reads the written index back through
 * CFileManagerLight; the other checks exit codes and whether an output file appears.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Stream/FileManagerLight.h"

// The tool's index, loaded by the game's own loader, finds every packaged name.
TEST(PackTool, BuildsAnIndexTheGameReads) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("packtool_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pkg/game_field/config");
    fs::create_directories(dir / "pkg/common");
    std::ofstream(dir / "pkg/game_field/config/stageInfo.slk") << "same";
    std::ofstream(dir / "pkg/game_field/config/Copy.slk") << "same";
    std::ofstream(dir / "pkg/other.lua") << "other";
    std::string cmd = std::string(PACKINDEX_TOOL) + " --duplicates --version 0x1F3 " + (dir / "pkg").string() + " " +
                      (dir / "pkg/common/xHash.bin").string() + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(dir / "pkg/common/xHash.bin", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), {});
    CFileManagerLight fm;
    uint32_t version = 0;
    ASSERT_EQ(fm.index().Load(fm, bytes.data(), bytes.size(), version), PackIndex::LoadResult::Ok);
    EXPECT_EQ(version, 0x1F3u);
    uint32_t a = 0, b = 0, c = 9;
    // The lookup ignores letter case and takes either slash, so this name finds
    // game_field/config/stageInfo.slk. 0xFFFFFFFF means no entry.
    EXPECT_NE(fm.GetFileHash("GAME_FIELD\\config\\stageinfo.slk", &a), 0xFFFFFFFFu);
    EXPECT_NE(fm.GetFileHash("game_field/config/copy.slk", &b), 0xFFFFFFFFu);
    EXPECT_NE(fm.GetFileHash("other.lua", &c), 0xFFFFFFFFu);
    // The two files holding "same" both get 1, and other.lua, whose content is unique, gets 0; c
    // starts at 9, so that 0 must have been written.
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 0u);
    // The index lies inside the packaged folder but must not list itself.
    EXPECT_EQ(fm.GetFileHash("common/xHash.bin", nullptr), 0xFFFFFFFFu);
    EXPECT_FALSE(fm.index().rebuildFlag());
    fs::remove_all(dir);
}

// A version value that is empty, negative, too large or not a whole number is refused with the
// usage exit code, and no index is written.
TEST(PackTool, RefusesBadVersionValues) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("packtool_version_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pkg");
    std::ofstream(dir / "pkg/other.lua") << "other";
    const fs::path out = dir / "xHash.bin";
    // The quotes make the shell pass an empty argument. 0xFFFFFFFF is the largest 32-bit value;
    // 0x100000000 is one more.
    struct Case {
        const char* value;
        int exitCode;
    } cases[] = {{"''", 2}, {"-1", 2}, {"0x100000000", 2}, {"12x", 2}, {"0xFFFFFFFF", 0}, {"7", 0}};
    for (const Case& c : cases) {
        // Without this, the file written for 0xFFFFFFFF would satisfy the check for 7 even if that
        // run wrote nothing.
        fs::remove(out);
        std::string cmd = std::string(PACKINDEX_TOOL) + " --version " + c.value + " " + (dir / "pkg").string() + " " +
                          out.string() + " > /dev/null 2>&1";
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.value;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.value;
        EXPECT_EQ(fs::exists(out), c.exitCode == 0) << c.value;
    }
    fs::remove_all(dir);
}
