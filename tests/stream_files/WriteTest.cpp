/*
 * Checks cache writes by comparing the returned value, the file on disk and what a later read
 * gives. Mode -1 replaces the whole file, or deletes it when there is no data; -2 appends; 0 and
 * up writes in place from that offset. A replace goes through a temporary file, so a failure or a
 * stop leaves the old content. A new manager over the same folder plays the part of a restart,
 * since it starts without the entries of the last one.
 */
#include <cstring>
#include <vector>

#include "Fixture.h"

namespace {
std::vector<char> bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }
}  // namespace

TEST_F(FilesTest, WriteModeTable) {
    // Past the end, the gap is filled with zeros: 8 bytes and a write of 4 at offset 10 give 8 + 2
    // + 4 = 14. Inside the file the length stays 20, because nothing is cut off after the new
    // bytes.
    struct Case {
        const char* what;
        std::string before;  // "<missing>": no file
        int mode;
        std::string data;  // "<none>": no data
        bool ok;
        std::string after;
    } cases[] = {
        {"replace", "old content", -1, "new", true, "new"},
        {"replace a missing file", "<missing>", -1, "new", true, "new"},
        {"delete", "old", -1, "<none>", true, "<missing>"},
        {"append", "abc", -2, "def", true, "abcdef"},
        {"append to nothing", "<missing>", -2, "def", true, "def"},
        {"overwrite inside", "0123456789abcdefghij", 10, "WXYZ", true, "0123456789WXYZefghij"},
        {"past the end", "01234567", 10, "WXYZ", true, std::string("01234567\0\0WXYZ", 14)},
        {"overwrite the tail", "0123456789ab", 10, "WXYZ", true, "0123456789WXYZ"},
        {"no data, append", "abc", -2, "<none>", false, "abc"},
        {"no data, offset", "abc", 1, "<none>", false, "abc"},
        {"unknown mode", "abc", -3, "x", false, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder goes first and the manager is made after it, because construction creates the
        // write path. A manager kept from the last case would still hold an entry for the deleted
        // file.
        std::filesystem::remove_all(root / "files");
        fm = newManager();
        if (c.before != "<missing>") {
            auto d = bytes(c.before);
            ASSERT_NE(fm->WriteCacheSync("save/f.bin", d.data(), (unsigned)d.size(), 0, -1), 0u);
        }
        unsigned r;
        if (c.data == "<none>") {
            r = fm->WriteCacheSync("save/f.bin", nullptr, 0, 0, c.mode);
        } else {
            auto d = bytes(c.data);
            r = fm->WriteCacheSync("save/f.bin", d.data(), (unsigned)d.size(), 0, c.mode);
        }
        // Only zero or nonzero is compared, as a delete returns 0xFFFFFFFF instead of a task id.
        EXPECT_EQ(r != 0, c.ok);
        EXPECT_EQ(get("files/save/f.bin"), c.after);
        EXPECT_FALSE(std::filesystem::exists(root / "files/save/f.bin.tmp~"));
    }
}

// A host's scratch folder turns the flush to the disk off: the replace is the same, temp file and all.
TEST_F(FilesTest, ReplaceWithAndWithoutDiskFlush) {
    EXPECT_TRUE(CFileManagerLight::DurableWrites());  // on unless a host turns it off
    for (bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "flushed" : "not flushed");
        CFileManagerLight::SetDurableWrites(durable);
        auto d = bytes("old content");
        ASSERT_NE(fm->WriteCacheSync("save/f.bin", d.data(), (unsigned)d.size(), 0, -1), 0u);
        d = bytes("new");
        EXPECT_NE(fm->WriteCacheSync("save/f.bin", d.data(), (unsigned)d.size(), 0, -1), 0u);
        EXPECT_EQ(get("files/save/f.bin"), "new");
        EXPECT_EQ(cache(*fm, "save/f.bin"), "new");
        EXPECT_FALSE(std::filesystem::exists(root / "files/save/f.bin.tmp~"));
    }
    // The setting is static and outlives this test's manager, so it has to be put back for the
    // tests that follow.
    CFileManagerLight::SetDurableWrites(true);
}

// A cache name with a ".." part is refused before anything is joined, written or indexed.
TEST_F(FilesTest, NamesThatClimbAreRefused) {
    char d[] = "data";
    // The count is compared after each name, because a refused write must leave no entry behind
    // either.
    const uint32_t count = fm->index().entryCount();
    for (const char* name : {"../x.bin", "a/../../x.bin", "a\\..\\x.bin", "..", "a/.."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fm->WriteCacheSync(name, d, 4, 0, -1), 0u);
        EXPECT_EQ(fm->index().entryCount(), count);
    }
    EXPECT_FALSE(std::filesystem::exists(root / "x.bin"));
    // Regularising alone would turn "../x.bin" into ".x.bin" inside the folder, so a file of that
    // name would mean the check came too late.
    EXPECT_FALSE(std::filesystem::exists(root / "files/.x.bin"));
    EXPECT_NE(fm->WriteCacheSync("a..b/..c.bin", d, 4, 0, -1), 0u);  // dots inside a name are fine
}

TEST_F(FilesTest, DeleteDropsFileAndEntry) {
    char d[] = "data";
    ASSERT_NE(fm->WriteCacheSync("f.bin", d, 4, 0, -1), 0u);
    uint32_t count = fm->index().entryCount();
    EXPECT_EQ(fm->WriteCacheSync("f.bin", nullptr, 0, 0, -1), 0xFFFFFFFFu);
    EXPECT_EQ(get("files/f.bin"), "<missing>");
    EXPECT_EQ(fm->index().entryCount(), count - 1);
    // With the entry gone, the read has to look for the file again and still finds nothing.
    EXPECT_EQ(cache(*fm, "f.bin"), "<failed>");
}

TEST_F(FilesTest, ScrambledWritesAreWholeFilesOnly) {
    for (unsigned char key : {1, 2, 3}) {
        SCOPED_TRACE(int(key));
        // The key is part of the text, so content left over from the round before cannot pass for
        // this round's.
        std::string plain = "the player's record, " + std::string(300, 'x') + std::to_string(key);
        auto d = bytes(plain);
        EXPECT_EQ(fm->WriteCacheSync("rec.bin", d.data(), (unsigned)d.size(), key, 0), 0u);
        EXPECT_EQ(fm->WriteCacheSync("rec.bin", d.data(), (unsigned)d.size(), key, -2), 0u);
        EXPECT_EQ(std::string(d.begin(), d.end()), plain);  // refused before touching the buffer
        // Scrambling happens in the caller's own buffer. Whoever needs the plain text after the
        // write must keep a copy, as plain does here.
        ASSERT_NE(fm->WriteCacheSync("rec.bin", d.data(), (unsigned)d.size(), key, -1), 0u);
        EXPECT_NE(std::string(d.begin(), d.end()), plain);  // the caller's buffer is scrambled
        EXPECT_EQ(get("files/rec.bin"), std::string(d.begin(), d.end()));
        EXPECT_EQ(cache(*fm, "rec.bin", key), plain);
    }
    // Kind 3 also reads back in pieces at any offset.
    std::string plain = "0123456789abcdefghijklmnopqrstuvwxyz";
    auto d = bytes(plain);
    ASSERT_NE(fm->WriteCacheSync("part.bin", d.data(), (unsigned)d.size(), 3, -1), 0u);
    char buf[8];
    // The offset is 13 and the size 6: ten digits and "abc" come before it, so the piece starts at
    // "d".
    SyncRead r = fm->ReadCacheSyncGuarded("part.bin", buf, 13, 6, 0, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Take(nullptr), 6u);
    EXPECT_EQ(std::string(buf, 6), "defghi");
}

TEST_F(FilesTest, PlainFilesAreFoundAgainAfterARestart) {
    char d[] = "progress";
    ASSERT_NE(fm->WriteCacheSync("sysSave1.bin", d, 8, 0, -1), 0u);
    EXPECT_EQ(get("files/sysSave1.bin"), "progress");
    fm = newManager();  // a new run: no entry yet, the dark form is tried first, then the plain one
    EXPECT_EQ(cache(*fm, "sysSave1.bin"), "progress");
    bool found = false;
    // The read above has added an entry, and it records the form that was found. Dark 0 means
    // later accesses know the file as plain.
    uint32_t slot = fm->ConformityFileAnalyze("sysSave1.bin", &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(fm->index().entry(fm->index().entryAt(slot))->dark, 0);
}

TEST_F(FilesTest, DarkForm) {
    // The switch covers one write only: one.bin goes to the dark form and two.bin is plain again.
    fm->OpenNextDark(true);
    char a[] = "first", b[] = "second";
    ASSERT_NE(fm->WriteCacheSync("one.bin", a, 5, 0, -1), 0u);
    ASSERT_NE(fm->WriteCacheSync("two.bin", b, 6, 0, -1), 0u);
    EXPECT_EQ(get("files/one.bin"), "<missing>");
    EXPECT_EQ(get("files/two.bin"), "second");
    unsigned char digest[16];
    // The dark file's name comes from the digest of the cache name, so the test can work out the
    // path under Indiv itself.
    pack_index::NameDigest("one.bin", digest);
    std::string hidden = std::string("files/Indiv/") + fm->MD5StringInstead(digest) + ".bin";
    EXPECT_EQ(get(hidden), "first");
    // Found again by a new manager (dark form first).
    fm = newManager();
    EXPECT_EQ(cache(*fm, "one.bin"), "first");
    // Replacing it in the global (plain) form moves it, and only once the new file is whole.
    char c[] = "third";
    // Both forms must not remain: a new manager tries the dark one first and would read the old
    // "first" instead of "third".
    ASSERT_NE(fm->WriteCacheSync("one.bin", c, 5, 0, -1), 0u);
    EXPECT_EQ(get("files/one.bin"), "third");
    EXPECT_EQ(get(hidden), "<missing>");
    EXPECT_EQ(cache(*fm, "one.bin"), "third");
    // A manager whose global dark stays on writes new names in dark form.
    auto darkOne = newManager(true);
    char e[] = "x";
    ASSERT_NE(darkOne->WriteCacheSync("three.bin", e, 1, 0, -1), 0u);
    EXPECT_EQ(get("files/three.bin"), "<missing>");
}

TEST_F(FilesTest, NoWritePathNoCacheFiles) {
    // The folder is cleared before the manager is made. The fixture's own fm was built earlier and
    // is no use here.
    android::JavaSide::get().with([](android::JavaState& s) { s.filesDir.clear(); });
    auto m = newManager();
    EXPECT_STREQ(m->getWritePath(), "");
    char d[] = "x";
    EXPECT_EQ(m->WriteCacheSync("f.bin", d, 1, 0, -1), 0u);
    // The package has a file of the same name, so the failed read proves that a cache read does
    // not fall back to it.
    put("pkg/f.bin", "package");
    EXPECT_EQ(cache(*m, "f.bin"), "<failed>");  // never a packaged file taken for a cache file
}

TEST_F(FilesTest, ConstructionMakesTheWritePathAndIndiv) {
    android::JavaSide::get().with([&](android::JavaState& s) { s.filesDir = (root / "deep/er/files").string(); });
    auto m = newManager();
    EXPECT_TRUE(std::filesystem::is_directory(root / "deep/er/files/Indiv"));
    char d[] = "x";
    ASSERT_NE(m->WriteCacheSync("a/b/c.bin", d, 1, 0, -1), 0u);
    EXPECT_EQ(get("deep/er/files/a/b/c.bin"), "x");
}

// --- faults ---

TEST_F(FilesTest, FailedReplaceLeavesTheOldFile) {
    std::string oldData(200, 'o'), newData(300, 'n');
    auto od = bytes(oldData);
    ASSERT_NE(fm->WriteCacheSync("sysSave2.bin", od.data(), (unsigned)od.size(), 0, -1), 0u);
    // The limits cover no byte written, one byte, half of the 300 and all but the last.
    for (uint64_t k : {0, 1, 150, 299}) {
        SCOPED_TRACE(k);
        stream_fault::armFailAfter(k);
        auto nd = bytes(newData);
        EXPECT_EQ(fm->WriteCacheSync("sysSave2.bin", nd.data(), (unsigned)nd.size(), 0, -1), 0u);
        // The fault is lifted before the checks, so that they see the files as a healthy manager
        // would.
        stream_fault::disarm();
        EXPECT_EQ(get("files/sysSave2.bin"), oldData);
        EXPECT_FALSE(std::filesystem::exists(root / "files/sysSave2.bin.tmp~"));
        EXPECT_EQ(cache(*fm, "sysSave2.bin"), oldData);
    }
    // In-place writes report a short write too.
    stream_fault::armFailAfter(2);
    char tail[] = "abcd";
    EXPECT_EQ(fm->WriteCacheSync("sysSave2.bin", tail, 4, 0, -2), 0u);
    stream_fault::disarm();
}

TEST_F(FilesTest, ProcessStoppedDuringAReplaceLeavesOldOrNew) {
    std::string oldData = "old progress " + std::string(100, '1');
    std::string newData = "new progress " + std::string(150, '2');
    std::vector<uint64_t> ks;
    // The new text has 163 bytes, so the stops are 0, 7, 14 and so on up to 161, then 162 and 163.
    // The old text has 113 bytes; the different lengths and first words mean a mixed or shortened
    // file equals neither.
    for (uint64_t k = 0; k < newData.size(); k += 7) ks.push_back(k);
    ks.push_back(newData.size() - 1);
    ks.push_back(newData.size());  // the whole file was written: only the sync and rename remain
    for (uint64_t k : ks) {
        SCOPED_TRACE(k);
        std::filesystem::remove_all(root / "files");
        fm = newManager();
        auto od = bytes(oldData);
        ASSERT_NE(fm->WriteCacheSync("sysSave1.bin", od.data(), (unsigned)od.size(), 0, -1), 0u);
        stream_fault::armStopAfter(k);
        auto nd = bytes(newData);
        unsigned r = fm->WriteCacheSync("sysSave1.bin", nd.data(), (unsigned)nd.size(), 0, -1);
        // The state is read before disarm and kept, because it is needed again after the restart.
        bool stopped = stream_fault::stopped();
        EXPECT_EQ(r != 0, !stopped);
        // Every later write of the stopped process is refused.
        if (stopped) {
            EXPECT_EQ(fm->WriteCacheSync("other.bin", nd.data(), 3, 0, -1), 0u);
        }
        stream_fault::disarm();
        fm = newManager();  // the restart
        std::string seen = cache(*fm, "sysSave1.bin");
        EXPECT_TRUE(seen == oldData || seen == newData) << seen;
        // The result and the disk have to agree: a write that reported success is seen after the
        // restart, and a stopped one has left the old progress in place.
        EXPECT_EQ(seen == newData, !stopped);
    }
}
