/*
 * Checks the Android file system class on real files in the scratch folder. Reads go through the
 * Java file reader to a package folder and an obb folder that the fixture sets in JavaState, while
 * created directories and copied archives are examined directly on disk. The copy tests cover
 * chunk sizes, replacement of older files, failures that must leave the target alone, and the list
 * file that marks a finished first-run copy.
 */
#include <sys/stat.h>

#include <fstream>

#include "Fixture.h"
#include "Platform/Android/FileSystemAndroid.h"

using android::JavaSide;
using android::JavaState;
using android::Vm;

namespace {

// Gives an empty string for a file that cannot be opened as well as for an empty one, so tests
// that care about the difference also ask whether the file exists.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

// The installed package directory moved to its own folder, so the copy has somewhere to go.
class CopyTarget : public FileSystemAndroid {
public:
    // Ends with a slash, as the directories returned by FileSystemAndroid do, because file names
    // are appended to it directly.
    std::string target;
    // Without this override the installed path is the obb folder itself, so source and target of
    // the copy would be the same files.
    void GetSkeinInstalledPackagePath(char* out) override { std::snprintf(out, kDirectorySize, "%s", target.c_str()); }
};

}  // namespace

class FileSystemTest : public BridgeTest {
protected:
    void SetUp() override {
        // Must come first: it creates the scratch folder and resets the Java side, which would
        // wipe the directories set below.
        BridgeTest::SetUp();
        std::filesystem::create_directories(dir / "pkg/cfg");
        std::filesystem::create_directories(dir / "obb/plix");
        // The temporary stream closes at the end of the statement, so the ten bytes are on disk
        // before any test reads them.
        std::ofstream(dir / "pkg/cfg/a.slk") << "0123456789";
        JavaSide::get().with([&](JavaState& s) {
            s.packageDir = (dir / "pkg").string();
            s.obbDir = (dir / "obb").string();
        });
        load();
    }
    // Constructed with the fixture, before SetUp loads the library, so its constructor cannot rely
    // on the Java side.
    FileSystemAndroid fs;
};

TEST_F(FileSystemTest, CreateDirectory) {
    std::string d = (dir / "made").string();
    // A fixed mask makes the expected mode independent of the caller's environment: 0777 without
    // 022 is 0755.
    mode_t old = ::umask(022);
    EXPECT_TRUE(fs.CreateDirectoryInPath(d.c_str()));
    // The mask can be read only by setting it, so this one call both fetches the current value and
    // restores the old one.
    mode_t now = ::umask(old);
    EXPECT_EQ(now, 022);  // the mask is left alone
    struct stat st;
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755);
    EXPECT_TRUE(fs.CreateDirectoryInPath(d.c_str()));  // exists already
    // A relative path is reported as success although no directory is made for it.
    EXPECT_TRUE(fs.CreateDirectoryInPath("relative/dir"));
    EXPECT_FALSE(std::filesystem::exists("relative"));
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(fs.CreateDirectoryInPath((dir / "file").string().c_str()));
    // Missing parent directories are not created, so this fails.
    EXPECT_FALSE(fs.CreateDirectoryInPath((dir / "no/such/parent").string().c_str()));
}

TEST_F(FileSystemTest, WritablePath) {
    // With no files directory from Java the result stays empty; a lone slash would name the root
    // of the file system.
    EXPECT_EQ(FileSystemAndroid::getWritablePath(), "");
    JavaSide::get().with([](JavaState& s) { s.filesDir = "/data/x/files"; });
    EXPECT_EQ(FileSystemAndroid::getWritablePath(), "/data/x/files/");
    char out[BaseFileSystem::kDirectorySize];
    fs.GetUpdateAbsoluteDirectory(out);
    EXPECT_STREQ(out, "/data/x/files/");
    fs.GetSkeinDownloadPackagePath(out);
    EXPECT_STREQ(out, "/data/x/files/");
    fs.GetLocalAbsoluteDirectory(out);
    EXPECT_STREQ(out, "");
    fs.GetSkeinInstalledPackagePath(out);
    EXPECT_EQ(std::string(out), (dir / "obb").string() + "/");
    // 600 characters exceed the output buffer. The result must be empty, since a shortened path
    // could name a different directory.
    JavaSide::get().with([](JavaState& s) { s.filesDir = std::string(600, 'a'); });
    fs.GetUpdateAbsoluteDirectory(out);
    EXPECT_STREQ(out, "");  // does not fit its field
}

TEST_F(FileSystemTest, ReadsAndLengths) {
    char buf[32] = {};
    EXPECT_EQ(fs.CheckFileLength("cfg/a.slk"), 10);
    // A length of 0 stands for a missing file and a null name too, so callers cannot tell these
    // from an empty file.
    EXPECT_EQ(fs.CheckFileLength("cfg/none.slk"), 0);
    EXPECT_EQ(fs.CheckFileLength(nullptr), 0);
    // The arguments are offset, then size: from offset 6 of a 10-byte file 4 bytes remain,
    // although 20 are asked for.
    EXPECT_EQ(fs.ReadFile("cfg/a.slk", 6, 20, buf), 4);  // more than remains: what was read
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(fs.ReadFile("cfg/a.slk", 0, 3, buf), 3);
    EXPECT_EQ(fs.ReadFile("cfg/none.slk", 0, 3, buf), 0);
    EXPECT_EQ(fs.ReadFile(nullptr, 0, 3, buf), 0);
    EXPECT_EQ(Vm::get().liveLocalRefs(GetEnv()), 0);
    // The reads above succeeded, so this shows that a method that disappears later is noticed on
    // the next call and ends as 0 bytes with the exception cleared.
    Vm::get().removeMethod(kJavaFileReader, "JReadFile", "(Ljava/lang/String;JJ)[B");
    EXPECT_EQ(fs.ReadFile("cfg/a.slk", 0, 3, buf), 0);
    EXPECT_TRUE(logged("Failed to find method id "));
    EXPECT_FALSE(GetEnv()->ExceptionCheck());
}

TEST_F(FileSystemTest, SaveObbFileContentChunksAndReplacesWhole) {
    std::ofstream(dir / "obb/plix/common.plix") << std::string(100, 'c');
    std::vector<jlong> sizes;
    // Replaces the Java reader with one that records the requested size, a[2], and gives 100 bytes
    // at offset 0 and an empty array at any other offset.
    Vm::get().defineStaticMethod(kJavaFileReader, "JReadObbFileContent", "(Ljava/lang/String;JJ)[B",
                                 [&](JNIEnv* env, const jvalue* a) {
                                     sizes.push_back(a[2].j);
                                     std::string data = a[1].j == 0 ? std::string(100, 'c') : std::string();
                                     jvalue v;
                                     v.l = Vm::newByteArray(env, data.data(), data.size());
                                     return v;
                                 });
    std::filesystem::create_directories(dir / "out/plix");
    std::string out = (dir / "out").string() + "/";
    std::ofstream(dir / "out/plix/common.plix") << "old";
    // Pairs of the Java heap limit and the expected chunk: 32 MiB gives its half, 16 MiB, while
    // 512 MiB gives 20 MiB and not 256.
    for (auto [mem, chunk] : {std::pair<int64_t, jlong>{32LL << 20, 16LL << 20}, {512LL << 20, 20LL << 20}}) {
        // The init-capture copies the value because C++17 does not let a lambda capture a
        // structured binding by name.
        JavaSide::get().with([m = mem](JavaState& s) { s.maxMemory = m; });
        sizes.clear();
        EXPECT_TRUE(fs.SaveObbFileContent("plix/common.plix", out.c_str()));
        // The first read returns the 100 bytes and the second an empty array, which ends the copy.
        ASSERT_EQ(sizes.size(), 2u);
        EXPECT_EQ(sizes[0], chunk);
        EXPECT_EQ(slurp(dir / "out/plix/common.plix"), std::string(100, 'c'));
        // The .part file must be gone after success, leaving just the finished file under its real
        // name.
        EXPECT_FALSE(std::filesystem::exists(dir / "out/plix/common.plix.part"));
    }
}

TEST_F(FileSystemTest, SaveObbFileContentFailures) {
    std::string out = (dir / "out").string() + "/";
    std::filesystem::create_directories(dir / "out/plix");
    std::ofstream(dir / "obb/plix/common.plix") << "data";
    // No such entry: nothing is written, an older copy stays.
    std::ofstream(dir / "out/plix/gone.plix") << "kept";
    EXPECT_FALSE(fs.SaveObbFileContent("plix/gone.plix", out.c_str()));
    EXPECT_EQ(slurp(dir / "out/plix/gone.plix"), "kept");
    // A zero chunk size.
    JavaSide::get().with([](JavaState& s) { s.maxMemory = 0; });
    // With no heap figure there is no usable chunk size; the copy must fail without leaving an
    // empty target.
    EXPECT_FALSE(fs.SaveObbFileContent("plix/common.plix", out.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/plix/common.plix"));
    // A usable limit again (1 MiB), so the next failure can come only from the missing directory;
    // the last call confirms this by succeeding with the same source.
    JavaSide::get().with([](JavaState& s) { s.maxMemory = 1 << 20; });
    // A directory that cannot be written.
    EXPECT_FALSE(fs.SaveObbFileContent("plix/common.plix", (dir / "missing/").string().c_str()));
    EXPECT_TRUE(fs.SaveObbFileContent("plix/common.plix", out.c_str()));
}

TEST_F(FileSystemTest, FirstRunCopy) {
    const char* names[] = {"plix/common.plix", "plix/game_field_0.plix", "plix/game_field_1.plix",
                           "plix/multilang.plix"};
    for (const char* n : names) std::ofstream(dir / "obb" / n) << n;
    // The list decides whether a copy is needed: with matching lists the second run below copies
    // nothing.
    std::ofstream(dir / "obb/plix/firstfilelist.json") << "{\"v\":1}";
    CopyTarget ct;
    ct.target = (dir / "inst").string() + "/";
    // Only the top folder is made here; the plix folder below it has to be created by the copy.
    std::filesystem::create_directories(dir / "inst");
    ct.CheckNeedUnzipPlix();
    for (const char* n : names) EXPECT_EQ(slurp(dir / "inst" / n), n);
    EXPECT_EQ(slurp(dir / "inst/plix/firstfilelist.json"), "{\"v\":1}");
    // Up to date: nothing is copied again.
    Vm::get().resetCounters();
    ct.CheckNeedUnzipPlix();
    // The counters were reset just before, so this counts the second run alone. A single read is
    // too few to have copied the five files again.
    EXPECT_EQ(Vm::get().callCount(kJavaFileReader, "JReadObbFileContent"), 1u);
    // One archive missing: the list is not written, so the next run copies again.
    std::filesystem::remove(dir / "inst/plix/firstfilelist.json");
    std::filesystem::remove(dir / "obb/plix/game_field_1.plix");
    ct.CheckNeedUnzipPlix();
    EXPECT_FALSE(std::filesystem::exists(dir / "inst/plix/firstfilelist.json"));
}
