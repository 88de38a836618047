/*
 * Checks the engine-facing layer over the file manager: installing it, reading files and tables
 * through it, and its behaviour without archives. install() sets a plain folder as the engine's
 * file utilities and then creates the pack layer, which takes over as the engine's instance. Files
 * must be packed, and the package folder set, before install(). The tests don't call open(), so
 * the fixture's own manager stays null and reads go through CFileManagerSkein::Instance().
 */
#include "Common/TableFileRead.h"
#include "PackFixture.h"
#include "Stream/FileUtilsPack.h"
#include "Stream/LanguageWord.h"

class PackLayerTest : public PackTest {
protected:
    void install() {
        std::filesystem::create_directories(root / "outside");
        // Comes before createInstance, because the pack layer turns to this delegate for
        // getFileData on files outside the archives and for the writable path.
        engine::FileUtils::setDelegate(new engine::FileUtilsFolder((root / "outside").string(), (root / "w").string()));
        ok = CCFileUtilsPack::createInstance();
    }
    void TearDown() override {
        // Runs before the base TearDown, which unloads the Java side and deletes the folders that
        // the installed layer works with.
        engine::FileUtils::destroyInstance();
        PackTest::TearDown();
    }
    // The result of createInstance, false until install() has run. It does not tell whether
    // archives were mounted.
    bool ok = false;
};

TEST_F(PackLayerTest, InstallationMountsAndBecomesTheEngineFileUtils) {
    put("data/game_field/t5.txt", "hello");
    // Five bytes with a zero in the middle. As a string the file ends at that zero and gives "ab",
    // while as data it keeps all 5 bytes.
    put("data/game_field/z.txt", std::string("ab\0cd", 5));
    put("data/game_field/a.bin", "twin");
    put("data/game_field/b.bin", "twin");
    put("outside/only_outside.txt", "from the delegate");
    pack();
    install();
    ASSERT_TRUE(ok);
    CCFileUtilsPack* pack = CCFileUtilsPack::sharedFileUtilsPack();
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(engine::FileUtils::getInstance(), pack);
    EXPECT_EQ(CCFileUtilsPack::subFileSys(), CFileManagerSkein::Instance());
    EXPECT_TRUE(CFileManagerSkein::Instance()->IsTHStarted());
    EXPECT_FALSE(CFileManagerSkein::Instance()->globalDark());

    EXPECT_EQ(pack->getStringFromFile("game_field/t5.txt"), "hello");
    EXPECT_EQ(pack->getStringFromFile("game_field/missing.txt"), "");
    EXPECT_EQ(pack->getStringFromFile("game_field/z.txt"), "ab");
    engine::Data d = pack->getDataFromFile("game_field/z.txt");
    EXPECT_EQ(d.getSize(), 5);
    EXPECT_TRUE(pack->getDataFromFile("only_outside.txt").isNull());  // no fallback here
    ssize_t n = 0;
    // Unlike getDataFromFile, this call does fall back to the delegate. In both cases the caller
    // receives a buffer that it has to free.
    unsigned char* bytes = pack->getFileData("only_outside.txt", "rb", &n);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), (size_t)n), "from the delegate");
    std::free(bytes);
    bytes = pack->getFileData("game_field/t5.txt", "rb", &n);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(n, 5);
    std::free(bytes);

    EXPECT_TRUE(pack->isFileExist("game_field/b.bin"));  // only its shared copy is stored
    EXPECT_FALSE(pack->isFileExist("game_field/nothing.bin"));
    // A packaged file's full path is its own relative name, an absolute path comes back unchanged
    // without being looked up, and an unknown name gives an empty string.
    EXPECT_EQ(pack->fullPathForFilename("game_field/t5.txt"), "game_field/t5.txt");
    EXPECT_EQ(pack->fullPathForFilename("/abs/x"), "/abs/x");
    EXPECT_EQ(pack->fullPathForFilename("game_field/nothing.bin"), "");
    EXPECT_EQ(pack->getWritablePath(), (root / "w").string() + "/");
}

TEST_F(PackLayerTest, TablesAndTheLanguageTableReadThroughTheFileManager) {
    // In this table format a cell without Y stays in the current row. The last cell therefore
    // belongs to Y3, the row with id 1, and lies in the EN column, which is why word 1 is "packed
    // word" below.
    put("data/game_field/config/language.slk",
        "ID;P\nC;Y1;X1;K\"Name\"\nC;X2;K\"EN\"\nC;Y2;X1;K0\nC;Y3;X1;K1\nC;X2;K\"packed word\"\nE\n");
    put("data/game_field/ui/a.txt", "plain");
    put("data/game_field/multilang/en/ui/a.txt", "english");
    pack();
    install();
    ASSERT_TRUE(ok);
    EXPECT_EQ(GetTableFileRead(), PackTableFileRead);
    unsigned size = 0;
    unsigned char* data = TableFileRead("game_field/config/language.slk", &size);
    ASSERT_NE(data, nullptr);
    // The reported size includes a terminating zero, so a parser can treat the buffer as a C
    // string.
    EXPECT_EQ(data[size - 1], 0);
    std::free(data);
    CLanguageWord words;
    words.Initialize(CLanguageWord::kDefaultPath);
    EXPECT_EQ(words.GetRelativeWord(1), "packed word");
    // Loading registered the table with the file manager for its redirection.
    words.Reset(eLangEN);
    // SetLangWord is not called here, so the redirected read below works only if Initialize has
    // registered the table.
    CFileManagerSkein::Instance()->SetLangTransEnable(true);
    EXPECT_EQ(CCFileUtilsPack::sharedFileUtilsPack()->getStringFromFile("game_field/ui/a.txt"), "english");
}

TEST_F(PackLayerTest, AnInstallWithoutArchivesReadsNothing) {
    put("data/game_field/t5.txt", "hello");
    pack();
    // Removed after packing, so the installation finds no list and no archives. It still reports
    // success, and a read gives an empty string instead of failing.
    std::filesystem::remove_all(root / "obb");
    install();
    EXPECT_TRUE(ok);
    EXPECT_EQ(CCFileUtilsPack::sharedFileUtilsPack()->getStringFromFile("game_field/t5.txt"), "");
}

// The sample package the build makes from data/: every data file reads back through the pack layer.
TEST_F(PackLayerTest, TheSamplePackageHoldsEveryDataFile) {
    // The environment has to name both the built package and the source tree; without them the
    // test fails instead of being skipped.
    const char* pkg = std::getenv("GAME_PACKAGE_DIR");
    const char* src = std::getenv("GAME_SOURCE_DIR");
    ASSERT_TRUE(pkg && src);
    // Replaces the scratch folder set in SetUp. It must happen before install(), which mounts from
    // the folder known at that time.
    android::JavaSide::get().with([&](android::JavaState& s) { s.obbDir = std::string(pkg) + "/"; });
    install();
    ASSERT_TRUE(ok);
    CCFileUtilsPack* pack = CCFileUtilsPack::sharedFileUtilsPack();
    ASSERT_TRUE(CFileManagerSkein::Instance()->ArchivesMounted());
    size_t files = 0;
    const std::filesystem::path data = std::filesystem::path(src) / "data";
    for (auto& e : std::filesystem::recursive_directory_iterator(data)) {
        if (!e.is_regular_file()) continue;
        // Packaged names are relative to data/ and use forward slashes on any platform, which
        // generic_string provides.
        std::string rel = std::filesystem::relative(e.path(), data).generic_string();
        std::ifstream f(e.path(), std::ios::binary);
        std::string want((std::istreambuf_iterator<char>(f)), {});
        engine::Data d = pack->getDataFromFile(rel);
        // Compares by pointer and size, so zero bytes inside binary files are checked as well.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(d.getBytes()), (size_t)d.getSize()), want) << rel;
        files++;
    }
    // With an empty data folder the loop would compare nothing and the test would pass.
    EXPECT_GT(files, 0u);
}
