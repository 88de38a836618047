// The launch's archive version check: the archives an earlier update downloaded into the cache
// stay while the player record's stored update version is at least the current one, and are
// removed when it is smaller.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BootFixture.h"
#include "Frame/AppDelegate.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "sdk/PlixArchive.h"
#include "tests/support/JavaFolders.h"
#include "tests/support/ScratchFolder.h"

namespace {

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Leaves in the writable folder what an earlier run and its update left: a player record that
// stores `stored` as its update version, one downloaded archive with its companion file, and the
// list that names it.
void seedCache(const std::filesystem::path& writable, int stored) {
    {
        auto fm = test_support::newFileManager();
        game_record_env::setFileManager(fm.get());
        CGameRecord record;
        record.CloudLoad();
        record.UpdateStageInfo(true);
        record.getSysSave()->updatedResVersion = stored;
        ASSERT_TRUE(record.Saving(true));
    }
    game_record_env::setFileManager(nullptr);
    const std::string text = "patched";
    std::vector<plix::Entry> entries{plix::Entry{"game_field/patch.txt", 0, text.size()}};
    std::vector<unsigned char> head = plix::BuildHeader(entries);
    const std::string archive = std::string(head.begin(), head.end()) + text;
    writeFile(writable / "patch1.plix", archive);
    writeFile(writable / "patch1.plix.sperl", "companion");
    writeFile(writable / "oldfilelist.json", R"({"filelist":[{"url":"x","filename":"patch1.plix","filesize":)" +
                                                 std::to_string(archive.size()) + "}]}");
}

}  // namespace

TEST(UpdateLaunchTest, DownloadedArchivesStayUnlessTheStoredVersionIsOlder) {
    // The sample data packed with a resource version value: a package without one (0) reads as
    // a failed index and drops the downloads whatever the record says.
    const auto root = test_support::scratchFolder("boot_update");
    std::filesystem::remove_all(root);
    const auto package = root / "package";
    packer::Options o;
    o.dataDir = (boot_test::SourceDir() / "data").string();
    o.outDir = package.string();
    o.versionValue = 0x1F3;
    packer::Result packed = packer::Pack(o);
    ASSERT_TRUE(packed.ok) << packed.error;

    const int base = 674;  // the dynamic version before the index is read
    struct Case {
        int stored;
        bool kept;
    };
    for (const Case c : {Case{base, true}, Case{base + 3, true}, Case{base - 1, false}, Case{0, false}}) {
        SCOPED_TRACE("stored version " + std::to_string(c.stored));
        const auto out = root / ("out_" + std::to_string(c.stored));
        const auto writable = out / "writable";
        std::filesystem::remove_all(out);
        host::Options opt;
        opt.packageDir = package.string();
        opt.scriptText = "frames 3\n";
        opt.outDir = out.string();
        opt.makeApplication = [&] {
            seedCache(writable, c.stored);
            return new AppDelegate();
        };
        host::Host h;
        ASSERT_EQ(h.run(opt), 0);
        EXPECT_EQ(std::filesystem::exists(writable / "patch1.plix"), c.kept);
        EXPECT_EQ(std::filesystem::exists(writable / "patch1.plix.sperl"), c.kept);
        EXPECT_EQ(std::filesystem::exists(writable / "oldfilelist.json"), c.kept);
    }
    std::filesystem::remove_all(root);
}
