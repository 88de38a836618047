/*
 * Exercises a folder-backed FileUtils on a real temporary tree, with one folder to read from, one
 * to write to, and a file beside them that relative names must not reach. The new object takes the
 * place of the process-wide instance for the length of the test. Reading comes first, then search
 * paths, then writing and removal.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/FileUtils.h"

using namespace engine;

namespace {
// mkdtemp replaces the X characters in place, so the template is a writable array. Failure gives
// an empty string.
std::string makeTempDir() {
    char tmpl[] = "/tmp/engine_fu_XXXXXX";
    char* d = mkdtemp(tmpl);
    return d ? d : "";
}
void writeFile(const std::string& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }
}  // namespace

TEST(FileUtils, FolderDelegateReadsResolvesAndRefusesEscapes) {
    std::string root = makeTempDir();
    // Stops here on failure, since with an empty root the paths below would begin at the top of
    // the file system.
    ASSERT_FALSE(root.empty());
    mkdir((root + "/pkg").c_str(), 0700);
    mkdir((root + "/pkg/sub").c_str(), 0700);
    mkdir((root + "/write").c_str(), 0700);
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "he".
    writeFile(root + "/pkg/a.txt", std::string("he\0lo", 5));
    writeFile(root + "/pkg/sub/b.txt", "b");
    writeFile(root + "/secret.txt", "no");

    FileUtils* before = FileUtils::getInstance();
    auto* fu = new FileUtilsFolder(root + "/pkg", root + "/write");
    FileUtils::setDelegate(fu);
    EXPECT_EQ(FileUtils::getInstance(), fu);
    delete before;  // the replacer owns the previous instance

    EXPECT_EQ(fu->getStringFromFile("a.txt").size(), 5u);
    Data d = fu->getDataFromFile("sub/b.txt");
    ASSERT_EQ(d.getSize(), 1);
    EXPECT_EQ(d.getBytes()[0], 'b');
    ssize_t size = -1;
    unsigned char* raw = fu->getFileData("a.txt", "rb", &size);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(size, 5);
    // The raw buffer belongs to the caller and is released with free, not delete.
    free(raw);

    // Names are judged by where they lead: "sub/../a.txt" comes back inside the root and is found,
    // while "sub/../../secret.txt" leaves it. A folder or an empty name does not count as a file.
    struct {
        const char* name;
        bool exists;
    } cases[] = {{"a.txt", true},
                 {"sub/b.txt", true},
                 {"sub/../a.txt", true},
                 {"missing.txt", false},
                 {"../secret.txt", false},
                 {"sub/../../secret.txt", false},
                 {"", false},
                 {"sub", false}};
    for (auto& c : cases) EXPECT_EQ(fu->isFileExist(c.name), c.exists) << c.name;
    EXPECT_TRUE(fu->getStringFromFile("../secret.txt").empty());
    EXPECT_TRUE(fu->getDataFromFile("missing.txt").isNull());
    // Any value other than 0 will do, to show that a failed read resets the size.
    size = 7;
    EXPECT_EQ(fu->getFileData("missing.txt", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(fu->fullPathForFilename("a.txt"), root + "/pkg/a.txt");
    EXPECT_TRUE(fu->isFileExist(root + "/secret.txt"));  // absolute names are taken as they are

    // Search paths are tried in order below the root.
    fu->setSearchPaths({"sub", ""});
    // b.txt is found through "sub"; a.txt is not there, so the lookup goes on to the empty path,
    // which is the root.
    EXPECT_EQ(fu->fullPathForFilename("b.txt"), root + "/pkg/sub/b.txt");
    EXPECT_EQ(fu->fullPathForFilename("a.txt"), root + "/pkg/a.txt");

    EXPECT_EQ(fu->getWritablePath(), root + "/write/");
    EXPECT_TRUE(fu->writeStringToFile("saved", "out.bin"));
    EXPECT_EQ(fu->getStringFromFile(root + "/write/out.bin"), "saved");
    // Every write name stays below the writable folder or is refused.
    for (const std::string& name :
         {std::string("../escape.bin"), std::string("sub/../../escape.bin"), root + "/escape.bin",
          root + "/write/../escape.bin", root + "/write", std::string("/tmp/escape.bin"), std::string("")}) {
        // The writable folder itself is refused too, as the name must lie below it.
        EXPECT_FALSE(fu->writeStringToFile("x", name)) << name;
        EXPECT_FALSE(fu->removeFile(name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(root + "/escape.bin"));
    EXPECT_TRUE(fu->writeStringToFile("abs", root + "/write/abs.bin"));  // absolute, but below it
    EXPECT_EQ(fu->getStringFromFile(root + "/write/abs.bin"), "abs");
    EXPECT_TRUE(fu->removeFile("out.bin"));

    FileUtils::destroyInstance();
    std::string cmd = "rm -rf '" + root + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
