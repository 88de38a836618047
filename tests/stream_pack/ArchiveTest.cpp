/*
 * Packs small files into archives, opens a file manager on them and compares what it reads back
 * with what went in. A test writes its files first, then calls pack(), then open(), since open()
 * mounts the archives and loads the index found at that moment; a test that changes a list or a
 * fault has to open again. The first tests cover plain reads, buffers, shared copies and language
 * redirection. The later ones put downloaded archives and their list into the files directory and
 * check when these override the package, are ignored or are deleted.
 */
#include <sys/stat.h>

#include "PackFixture.h"
#include "Stream/LanguageWord.h"

namespace {

// Ten digits and fifteen letters make 25 bytes, so the byte at offset n is easy to name and offset
// 25 is exactly the end of the file.
const std::string k25 = "0123456789abcdefghijklmno";

}  // namespace

TEST_F(PackTest, PackagedFilesComeFromTheArchivesWithTheIndexVersion) {
    put("data/game_field/config/a.txt", k25);
    put("data/game_field/ui/b.png", "png!");
    put("data/top.bin", "top");
    pack();
    open();
    EXPECT_TRUE(fm->ArchivesMounted());
    EXPECT_EQ(version, 0x1F3u);
    EXPECT_EQ(fm->getDynamicVersion(), 917);
    EXPECT_EQ(read("game_field/config/a.txt"), k25);
    // Backslashes here and the leading "./" on the next line must lead to the same index entries
    // as the plain forward-slash form.
    EXPECT_EQ(read("game_field\\ui\\b.png"), "png!");
    EXPECT_EQ(read("./top.bin"), "top");
    EXPECT_EQ(read("game_field/config/missing.txt"), "<failed>");
    // Nothing below the package folder: every byte came from the archives.
    EXPECT_TRUE(std::filesystem::is_empty(root / "pkg"));
}

TEST_F(PackTest, ArchiveReadsCutAndRefuse) {
    put("data/game_field/config/a.txt", k25);
    pack();
    open();
    {
        void* data = nullptr;
        // Offset 10 with size 0 asks for everything up to the end, and the last argument asks for
        // one extra byte. That gives 25 - 10 = 15 bytes of content plus 1 zero byte, so Take
        // reports 16 and not 15.
        SyncRead r = fm->ReadFileSyncGuarded("game_field/config/a.txt", nullptr, 10, 0, 1);
        ASSERT_TRUE(r);
        unsigned n = r.Take(&data);
        ASSERT_EQ(n, 16u);
        EXPECT_EQ(std::string(static_cast<char*>(data), 15), k25.substr(10));
        EXPECT_EQ(static_cast<char*>(data)[15], 0);
        std::free(data);
    }
    EXPECT_EQ(read("game_field/config/a.txt", 20, 100), k25.substr(20));  // cut to what is left
    EXPECT_EQ(read("game_field/config/a.txt", 4, 3), "456");
    EXPECT_EQ(read("game_field/config/a.txt", 25), "<failed>");  // at the end
    EXPECT_EQ(read("game_field/config/a.txt", 26), "<failed>");  // past it
    char buf[8];
    EXPECT_EQ(fm->ReadFileSync("game_field/config/a.txt", buf, 0, 0, 0), 0u);  // a caller's buffer needs a size
    // With a caller's buffer the size limits the read: 8 of the 25 bytes arrive, and the manager
    // reports the same pointer back instead of a buffer of its own, so there is nothing to free.
    unsigned id = fm->ReadFileSync("game_field/config/a.txt", buf, 0, sizeof buf, 0);
    ASSERT_NE(id, 0u);
    void* got = nullptr;
    EXPECT_EQ(fm->GetReadFileSize(id, &got), 8u);
    EXPECT_EQ(got, buf);
    // A size that with the extra bytes overflows 32 bits is refused.
    EXPECT_EQ(fm->ReadFileSync("game_field/config/a.txt", nullptr, 0, 0, 0xFFFFFFF0u), 0u);
}

TEST_F(PackTest, ArchiveBufferIsHandedOverOnce) {
    put("data/x.txt", "abc");
    pack();
    open();
    unsigned id = fm->ReadFileSync("x.txt", nullptr, 0, 0, 0);
    ASSERT_NE(id, 0u);
    // The flag is the manager's answer to whether the buffer now belongs to the caller. It turns
    // true on the first call; the second call for the same id yields size 0 and leaves the pointer
    // null, so two owners can't free one buffer.
    bool handed = false;
    void* data = nullptr;
    EXPECT_EQ(fm->GetReadFileSizeCommon(handed, id, &data), 3u);
    EXPECT_TRUE(handed);
    void* again = nullptr;
    EXPECT_EQ(fm->GetReadFileSizeCommon(handed, id, &again), 0u);  // already handed over
    EXPECT_EQ(again, nullptr);
    // Closing the id ends the read but leaves the handed-over buffer alone, which is why it is
    // still freed here afterwards.
    fm->CloseReadFileLock(id);
    std::free(data);
}

TEST_F(PackTest, SharedCopiesAreReadFromTheirDuplicateFile) {
    put("data/game_field/a.bin", "same bytes");
    put("data/game_field/sub/b.bin", "same bytes");
    put("data/game_field/c.bin", "other");
    packer::Result r = pack();
    // The two files with equal bytes form one group; c.bin has no twin and stays out of it.
    ASSERT_EQ(r.groups.size(), 1u);
    open();
    uint32_t dup = 0;
    // The qualified name selects the base class's GetFileHash, whose second argument receives the
    // number of the shared copy. The unqualified call further down fills the same argument with
    // the file size, 10 for "same bytes", so the two must not be mixed up.
    EXPECT_NE(fm->CFileManagerLight::GetFileHash("game_field/sub/b.bin", &dup), 0xFFFFFFFFu);
    EXPECT_EQ(dup, 1u);
    EXPECT_EQ(read("game_field/a.bin"), "same bytes");
    EXPECT_EQ(read("GAME_FIELD/SUB/B.BIN"), "same bytes");  // the index digest ignores letter case
    EXPECT_EQ(read("game_field/sub/b.bin"), "same bytes");
    // The shared copy can also be read under its own name, which is built from the duplicate
    // number 1 found above.
    EXPECT_EQ(read("common/duplicate/1.bin"), "same bytes");
    uint32_t size = 0;
    EXPECT_NE(fm->GetFileHash("game_field/sub/b.bin", &size), 0xFFFFFFFFu);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(fm->GetFileIdOfPlix("game_field/sub/b.bin", nullptr), 0xFFFFFFFFu);  // only the copy is stored
}

TEST_F(PackTest, LanguageRedirection) {
    put("data/game_field/ui/a.png", "plain a");
    put("data/game_field/multilang/en/ui/a.png", "english a");
    put("data/game_field/ui/b.png", "plain b");
    put("data/game_field/multilang/ja/ui/b.png", "japanese b");
    put("data/common/c.png", "common c");
    put("data/common/multilang/en/c.png", "never");
    pack();
    open();
    // The manager is given the table's address once. The loop below changes the language through
    // Reset without registering the table again, so each read has to look at the language set at
    // that time.
    CLanguageWord words;
    words.Reset(eLangEN);
    fm->SetLangWord(&words);

    struct Case {
        const char* path;
        bool on;
        unsigned language;
        const char* want;
    } cases[] = {
        {"game_field/ui/a.png", true, eLangEN, "english a"},   {"game_field\\ui\\a.png", true, eLangEN, "english a"},
        {"game_field/ui/b.png", true, eLangEN, "plain b"},  // no English copy
        {"game_field/ui/b.png", true, eLangJA, "japanese b"},  {"game_field/ui/a.png", false, eLangEN, "plain a"},
        {"common/c.png", true, eLangEN, "common c"},   // not below game_field
        {"game_field/ui/a.png", true, 13, "plain a"},  // no such language
        {"game_field/ui/a.png", true, 0xFFFFFFFFu, "plain a"},
    };
    // Both the language and the switch are set for every case, so no case depends on the one
    // before it. A missing translation, a path outside game_field and an unknown language all end
    // at the plain file, not at a failure.
    for (const Case& c : cases) {
        words.Reset(c.language);
        fm->SetLangTransEnable(c.on);
        EXPECT_EQ(read(c.path), c.want) << c.path << " on=" << c.on << " lang=" << c.language;
    }
    words.Reset(eLangEN);
    fm->SetLangTransEnable(true);
    // The switch lasts for one frame at most: ReadSystemVsync turns it off, so code that wants
    // redirected reads has to enable it again in each frame.
    fm->ReadSystemVsync();  // the next frame
    EXPECT_FALSE(fm->LangTransEnabled());
    EXPECT_EQ(read("game_field/ui/a.png"), "plain a");
}

TEST_F(PackTest, LanguageInsertion) {
    // The path is rewritten in place, so the array needs room for the longer result. "multilang\"
    // and the language folder go in directly behind "game_field\", and the rest of the path moves
    // back.
    char p[1024] = "game_field\\ui\\MultiLanguageText\\next001.png";
    ASSERT_TRUE(CFileManagerSkein::ConvertFileName(p, "en\\"));
    EXPECT_STREQ(p, "game_field\\multilang\\en\\ui\\MultiLanguageText\\next001.png");
    // The folder is found in the middle of a path too, and an empty language folder still inserts
    // "multilang\".
    char q[1024] = "x\\game_field\\a";
    ASSERT_TRUE(CFileManagerSkein::ConvertFileName(q, ""));
    EXPECT_STREQ(q, "x\\game_field\\multilang\\a");
    char r[1024] = "common\\a.png";
    EXPECT_FALSE(CFileManagerSkein::ConvertFileName(r, "en\\"));
    char longPath[1024];
    // The prefix has 11 characters and the filler 1000, so the path is 1011 long. Inserting
    // "multilang\" (10) and "en\" (3) would make 1024, which leaves no room in the array for the
    // terminating zero.
    std::string s = "game_field\\" + std::string(1024 - 11 - 3 - 10, 'x');
    std::snprintf(longPath, sizeof longPath, "%s", s.c_str());
    EXPECT_FALSE(CFileManagerSkein::ConvertFileName(longPath, "en\\"));  // would reach 1024
    // A refused conversion leaves the path untouched, so the caller can go on with the plain name.
    EXPECT_EQ(std::string(longPath), s);
    EXPECT_STREQ(CFileManagerSkein::LanguageFolder(12), "pt\\");
    EXPECT_EQ(CFileManagerSkein::LanguageFolder(13), nullptr);
}

TEST_F(PackTest, ConfigurationOfTheArchiveServiceIsCompactJson) {
    // Two of the four entries must survive: the one without a url and the one whose name climbs
    // out of the folder are dropped. The size 5000000000 is above 4294967295, the largest 32-bit
    // value, so it shows that sizes keep their full width from the list to the output.
    put("obb/plix/firstfilelist.json",
        R"({ "filelist": [ {"url": "u1", "filename": "common.plix", "filesize": 12},
             {"filename": "no_url.plix", "filesize": 1},
             {"url": "u2", "filename": "../up.plix", "filesize": 1},
             {"url": "u3", "filename": "multilang.plix", "filesize": 5000000000} ] })");
    open();
    // The output holds absolute paths, so the expected text has to be put together around this
    // run's scratch folder. The comparison is for the whole string, which also fixes the order of
    // the keys.
    const std::string obb = (root / "obb").string() + "/";
    EXPECT_EQ(
        fm->SetDatamanagerJson(),
        R"({"plix":{"filelist":[{"url":"u1","filename":"common.plix","filesize":12,"filepath":")" + obb +
            R"(plix/common.plix","readonly":true},{"url":"u3","filename":"multilang.plix","filesize":5000000000,"filepath":")" +
            obb +
            R"(plix/multilang.plix","readonly":true}],"hasplix":true},"download":{"max_download_speed":1024000,"max_predownload_speed":1024000,"max_downloads_per_task":3,"max_running_task":3,"max_running_task_in_predownload":1,"download_play_race_control_lowerpriority":0,"download_play_samepriority_backtofront":0,"download_play_samepriority_backtofront_racetocontrol":0,"download_only_down_highpriority":0,"enable_predownload":1,"max_timeout_deaderror":30000},"log_debug":false,"log_error":false})");
    EXPECT_FALSE(fm->ArchivesMounted());  // neither archive exists
}

TEST_F(PackTest, WithoutAListOrAServiceEverythingGoesThroughThePlatform) {
    put("pkg/game_field/a.txt", "loose");
    open();
    EXPECT_FALSE(fm->ArchivesMounted());
    EXPECT_EQ(fm->SetDatamanagerJson(), "");
    EXPECT_EQ(version, 0u);  // no index file: the default index
    EXPECT_EQ(read("game_field/a.txt"), "loose");

    // The same name now exists loose and packed with different contents, so the text that comes
    // back tells which source served the read.
    put("data/game_field/a.txt", "packed");
    pack();
    // Sets one fault flag at a time. Each alone must leave the archives unmounted and send reads
    // to the loose file, so a partly started service is not used.
    for (auto f : {vantu::DataMgrFaults{true, false, false, false}, vantu::DataMgrFaults{false, true, false, false},
                   vantu::DataMgrFaults{false, false, true, false}, vantu::DataMgrFaults{false, false, false, true}}) {
        vantu::SetDataMgrFaults(f);
        open();
        EXPECT_FALSE(fm->ArchivesMounted());
        EXPECT_EQ(read("game_field/a.txt"), "loose");
    }
    // Without faults the same files mount, and the packed file wins over the loose one. This also
    // shows that the loose results above came from the faults and not from a bad package.
    vantu::SetDataMgrFaults({});
    open();
    EXPECT_EQ(read("game_field/a.txt"), "packed");
}

// A downloaded archive as the version service leaves it in the cache, listed in oldfilelist.json.
struct Download {
    std::string name;
    std::string bytes;
};

// Starts each test with a package holding a.txt and b.txt and a stored update version that accepts
// downloads. Tests add archives with archive() and name them with oldList() before calling open().
class DownloadTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        // Has to follow the base SetUp, which clears the version source. 917 is above the base
        // version 674, so downloads count as current unless a test stores a lower number.
        storeUpdateVersion(917);
        put("data/game_field/a.txt", "package a");
        put("data/game_field/b.txt", "package b");
        pack();
    }
    // Builds an archive of these files into files/<name>; returns its size.
    uint64_t archive(const std::string& name, const std::map<std::string, std::string>& files) {
        // The header is built from the names and sizes, then the contents are appended. Both loops
        // walk the same map, so the contents follow in the order of their header entries; a
        // different order would make entries point at the wrong bytes.
        std::vector<plix::Entry> entries;
        for (auto& [p, c] : files) entries.push_back(plix::Entry{p, 0, c.size()});
        std::vector<unsigned char> head = plix::BuildHeader(entries);
        std::string bytes(head.begin(), head.end());
        for (auto& [p, c] : files) bytes += c;
        put("files/" + name, bytes);
        return bytes.size();
    }
    // The sizes come from the caller and are not looked up, so a test can list a size that differs
    // from the file's. Names go into the JSON without escaping.
    void oldList(const std::vector<std::pair<std::string, uint64_t>>& items) {
        std::string s = R"({"filelist":[)";
        for (size_t i = 0; i < items.size(); i++)
            s += (i ? "," : "") + std::string(R"({"url":"x","filename":")") + items[i].first + R"(","filesize":)" +
                 std::to_string(items[i].second) + "}";
        put("files/oldfilelist.json", s + "]}");
    }
};

TEST_F(DownloadTest, DownloadedArchivesOverrideThePackage) {
    // Patches a.txt alone, so b.txt shows that files absent from the download still come from the
    // package.
    uint64_t n = archive("patch1.plix", {{"game_field/a.txt", "patched a"}});
    oldList({{"patch1.plix", n}});
    open();
    EXPECT_EQ(read("game_field/a.txt"), "patched a");
    EXPECT_EQ(read("game_field/b.txt"), "package b");
    EXPECT_NE(fm->SetDatamanagerJson().find(R"("filename":"patch1.plix","filesize":)" + std::to_string(n) +
                                            R"(,"filepath":")" + (root / "files").string() +
                                            "/patch1.plix\",\"readonly\":false"),
              std::string::npos);
}

TEST_F(DownloadTest, AMissingOrResizedDownloadDropsTheWholeSecondList) {
    // p1 is present and its size matches, yet it must not be mounted: one bad entry is enough to
    // reject the list, so a half-complete set of downloads can't mix with the package.
    uint64_t n1 = archive("p1.plix", {{"game_field/a.txt", "patched a"}});
    oldList({{"p1.plix", n1}, {"p2.plix", 99}});  // p2 is not in the cache
    open();
    EXPECT_EQ(read("game_field/a.txt"), "package a");
    std::string json = fm->SetDatamanagerJson();
    EXPECT_EQ(json.find("p1.plix"), std::string::npos);
    EXPECT_NE(json.find("game_field_1.plix"), std::string::npos);

    // Now p1 is the sole entry, and being one byte off is enough to reject it.
    oldList({{"p1.plix", n1 + 1}});  // the list says another size
    open();
    EXPECT_EQ(read("game_field/a.txt"), "package a");
    EXPECT_TRUE(exists("files/p1.plix"));  // not mounted, but not deleted either
}

TEST_F(DownloadTest, OutdatedDownloadsAreDeleted) {
    // Replaces the 917 from SetUp before open() reads it. The archive and its list are otherwise
    // valid, so the version alone causes the deletion, which also takes the companion file.
    storeUpdateVersion(100);  // below the base version 674
    uint64_t n = archive("patch1.plix", {{"game_field/a.txt", "patched a"}});
    put("files/patch1.plix.sperl", "companion");
    oldList({{"patch1.plix", n}});
    open();
    EXPECT_EQ(read("game_field/a.txt"), "package a");
    EXPECT_FALSE(exists("files/patch1.plix"));
    EXPECT_FALSE(exists("files/patch1.plix.sperl"));
    EXPECT_FALSE(exists("files/oldfilelist.json"));
}

TEST_F(DownloadTest, AFailedIndexRemountsWithoutDownloads) {
    // The download carries a broken index that hides the package's.
    uint64_t n = archive("bad.plix", {{"common/xHash.bin", "not an index"}, {"game_field/a.txt", "patched a"}});
    oldList({{"bad.plix", n}});
    open();
    EXPECT_EQ(version, 0x1F3u);  // the package's index, loaded the second time
    EXPECT_TRUE(fm->ArchivesMounted());
    EXPECT_EQ(read("game_field/a.txt"), "package a");
    // The rejected download and its list are removed from the cache as part of the remount, so a
    // later open() does not find them again.
    EXPECT_FALSE(exists("files/bad.plix"));
    EXPECT_FALSE(exists("files/oldfilelist.json"));
}

TEST_F(DownloadTest, ListNamesWithSeparatorsAreNeverDeleted) {
    put("outside.plix", "outside");
    put("files/sub/inner.plix", "inner");
    put("files/sysSave1.bin", "record");
    put("files/InstantSave.bin", "snapshot");
    put("files/.hidden", "hidden");
    put("files/ok.plix", "ok");
    std::string list = R"({"filelist":[)";
    // One name has to be written with a doubled backslash, because JSON reads a single one as the
    // start of an escape. The test on characters 0 and 3 picks out that name; for the empty name
    // and ".." it stops at the first character and reads no further.
    for (const char* n : {"../outside.plix", "sub/inner.plix", "sub\\inner.plix", "sysSave1.bin", "SYSSAVE1.BIN",
                          "InstantSave.bin", ".hidden", "", "..", "ok.plix"})
        list += std::string(R"({"url":"x","filename":")") + (n[0] == 's' && n[3] == '\\' ? "sub\\\\inner.plix" : n) +
                R"(","filesize":1},)";
    // Drops the comma behind the last entry, which JSON does not allow.
    list.pop_back();
    put("files/oldfilelist.json", list + "]}");
    open();
    // Asks for the cleanup directly. Of the listed files only ok.plix may go; paths into other
    // folders, save records, the snapshot and hidden files must survive although the list names
    // them.
    fm->CleanOldPlixFiles();
    EXPECT_EQ(get("outside.plix"), "outside");
    EXPECT_EQ(get("files/sub/inner.plix"), "inner");
    EXPECT_EQ(get("files/sysSave1.bin"), "record");
    EXPECT_EQ(get("files/InstantSave.bin"), "snapshot");
    EXPECT_EQ(get("files/.hidden"), "hidden");
    EXPECT_FALSE(exists("files/ok.plix"));
    EXPECT_FALSE(exists("files/oldfilelist.json"));
}
