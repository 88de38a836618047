/*
 * Puts save files on disk in good, spoiled or missing forms, starts a record over them and checks
 * what it loads, refuses, writes and keeps aside. A test builds plain bytes from a FilePlan and
 * seals them: a change made before sealing tries the layout rules under a matching check value, a
 * change made after it tries the check value. Files must be in place before boot() reads them.
 * Saves raise the count and take turns: an odd count goes to the second file, an even one to the
 * first, unless that file holds the last verified copy.
 */
#include <functional>

#include "RecordFixture.h"
#include "tests/support/JavaFolders.h"

namespace {

// The flip is made on sealed bytes, so the length stays right and the stored check value no longer
// fits. XOR with a non-zero value changes the byte whatever it held. The input must not be empty,
// as it then has no middle byte.
std::vector<uint8_t> damaged(std::vector<uint8_t> b) {
    b[b.size() / 2] ^= 0x5A;
    return b;
}

// Sealing comes after the extra byte, so the check value matches and just the length is wrong: a
// record without history ends at its count byte 0, and here one more byte follows.
std::vector<uint8_t> longer(const FilePlan& p) {
    auto plain = p.plain();
    plain.push_back(0);
    return sealed(plain);
}

// For a plan without history the byte taken off is the history count, so the tail ends before the
// field that must close it, under a check value that matches.
std::vector<uint8_t> shorter(const FilePlan& p) {
    auto plain = p.plain();
    plain.pop_back();
    return sealed(plain);
}

}  // namespace

// The spoiled files beside a valid one carry count 9 against 3, so a choice by count before
// validity would fail. In the signed case, -3 read as unsigned would be 4294967293 and beat 2; the
// signed comparison picks 2. Of two equal counts the first file wins.
TEST_F(RecordTest, ChoosesTheNewestValidFileOfThePair) {
    const std::vector<uint8_t> none;
    struct Case {
        const char* what;
        std::vector<uint8_t> one, two;  // empty: no file
        std::string name;               // the player kept; "" = a new player
        // The number of the file the record was loaded from, 1 or 2, and 0 when neither could be
        // used.
        int verified;
        // Stays -1 unless a record of a newer version is found with no valid one beside it; then
        // it is 0 after the load.
        int16_t future;  // after CloudLoad
    } cases[] = {
        {"higher count in the second", sealed(plan(5, "five").plain()), sealed(plan(6, "six").plain()), "six", 2, -1},
        {"higher count in the first", sealed(plan(6, "six").plain()), sealed(plan(5, "five").plain()), "six", 1, -1},
        {"equal counts keep the first", sealed(plan(4, "first").plain()), sealed(plan(4, "second").plain()), "first", 1,
         -1},
        {"negative counts compare signed", sealed(plan(-3, "minus").plain()), sealed(plan(2, "two").plain()), "two", 2,
         -1},
        {"first damaged", damaged(sealed(plan(9, "nine").plain())), sealed(plan(3, "three").plain()), "three", 2, -1},
        {"second damaged", sealed(plan(3, "three").plain()), damaged(sealed(plan(9, "nine").plain())), "three", 1, -1},
        {"both damaged", damaged(sealed(plan(3, "a").plain())), damaged(sealed(plan(4, "b").plain())), "", 0, -1},
        {"one byte long", longer(plan(9, "long")), sealed(plan(3, "three").plain()), "three", 2, -1},
        {"one byte short", sealed(plan(3, "three").plain()), shorter(plan(9, "short")), "three", 1, -1},
        {"only the second", none, sealed(plan(1, "only").plain()), "only", 2, -1},
        {"no files", none, none, "", 0, -1},
        {"version 30 beside a valid file", sealed([] {
             // The newer version has the higher count, 8 against 2, and still loses: it is no
             // candidate while a file of the current version is valid.
             auto p = plan(8, "future");
             p.version = 30;
             return p.plain();
         }()),
         sealed(plan(2, "kept").plain()), "kept", 2, -1},
        {"version 30 alone", none, sealed([] {
             auto p = plan(8, "future");
             p.version = 30;
             return p.plain();
         }()),
         "", 0, 0},
        {"version 28", sealed([] {
             auto p = plan(8, "old");
             p.version = 28;
             return p.plain();
         }()),
         none, "", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root / "files");
        if (!c.one.empty()) putFile(1, c.one);
        if (!c.two.empty()) putFile(2, c.two);
        restartFiles();
        CGameRecord& r = boot(false);
        if (c.name.empty()) {
            EXPECT_EQ(std::string(r.getSysSave()->playerName).rfind("reaper#", 0), 0u) << r.getSysSave()->playerName;
            EXPECT_EQ(+r.getSysSave()->saveCount, 0);
        } else {
            EXPECT_STREQ(r.getSysSave()->playerName, c.name.c_str());
        }
        EXPECT_EQ(r.verifiedFile(), c.verified);
        EXPECT_EQ(r.futureSaveState(), c.future);
    }
}

TEST_F(RecordTest, FirstSavesOfANewPlayerAlternate) {
    CGameRecord& r = boot();
    const _SAVE_INFO& s = *r.getSysSave();
    EXPECT_EQ(+s.version, 29);
    EXPECT_EQ(+s.chapterProgress, 1);
    EXPECT_EQ(+s.lastStage, 2);
    // The five bits from bit 32 hold the language, which the platform sets, so they are masked out
    // of both sides and checked on their own below. In the constant they read 31 (0x9F has its low
    // five bits set), while the expected language here is 2.
    EXPECT_EQ(s.sysFlags & ~(0x1Full << 32), 0x9F00002203ull & ~(0x1Full << 32));
    EXPECT_EQ(sys_flags::field(+s.sysFlags, sys_flags::kLanguageShift, 5), 2u);  // taken from the platform
    EXPECT_STREQ(s.evalutions[7].rankNames[99], "amateur");
    EXPECT_FALSE(exists(1));
    EXPECT_FALSE(exists(2));

    // The count goes from 0 to 1, which is odd, so the first save lands in the second file; the
    // next one makes it 2 and lands in the first.
    ASSERT_TRUE(r.Saving(true));
    EXPECT_EQ(+s.saveCount, 1);
    EXPECT_TRUE(exists(2));
    EXPECT_FALSE(exists(1));
    // A record without history ends with the count byte 0.
    EXPECT_EQ(fileBytes(2).size(), CGameRecord::kImageSize + 2 + 6 + 16 + 1);
    ASSERT_TRUE(r.Saving(false));
    // Saving(false) may leave the write to the file thread, so settle() has to run before the file
    // and the verified number are looked at.
    settle();
    EXPECT_EQ(+s.saveCount, 2);
    EXPECT_TRUE(exists(1));
    EXPECT_EQ(r.verifiedFile(), 1);

    const std::string name = s.playerName;
    CGameRecord& again = boot();
    EXPECT_EQ(+again.getSysSave()->saveCount, 2);
    EXPECT_EQ(again.verifiedFile(), 1);
    EXPECT_EQ(std::string(again.getSysSave()->playerName), name);
}

TEST_F(RecordTest, NothingIsSavedBeforeReadyOrWhileANewerRecordIsBlocking) {
    CGameRecord& r = boot(false);
    // boot(false) leaves out UpdateStageInfo(true), and until that has run Saving returns false
    // and writes neither file.
    EXPECT_FALSE(r.Saving(true));
    EXPECT_FALSE(exists(1) || exists(2));

    std::filesystem::remove_all(root / "files");
    auto p = plan(8, "future");
    p.version = 30;
    putFile(1, sealed(p.plain()));
    restartFiles();
    CGameRecord& f = boot();
    EXPECT_EQ(f.futureSaveState(), 0);
    EXPECT_FALSE(f.Saving(true));
    EXPECT_FALSE(exists(2));
    EXPECT_EQ(f.ExecFutureProtect(false, true), 0);  // the title shows the notice once
    EXPECT_EQ(f.ExecFutureProtect(false, true), 1);
    EXPECT_FALSE(f.Saving(true));
    EXPECT_EQ(f.ExecFutureProtect(true, false), -1);  // the user agreed
    EXPECT_TRUE(f.Saving(true));
    // The new player's count goes from 0 to 1, so the save goes to the second file, and the newer
    // version's record in the first is not its target.
    EXPECT_TRUE(exists(2));
}

TEST_F(RecordTest, LoadingForcesMusicAndEffectLevelsAnd3DSound) {
    auto p = plan(3, "loud");
    auto plain = p.plain();
    // On top of the default word this brings bits 6 to 9 to 11 (8 already there plus 3) and bits
    // 10 to 13 to 15, so the two levels of 10 found afterwards cannot simply have come from the
    // file.
    uint64_t flags = 0x9F00002203ull | (3ull << 6) | (15ull << 10) | (1ull << 31) | (1ull << 14);
    std::memcpy(plain.data() + 133, &flags, 8);
    putFile(1, sealed(plain));
    restartFiles();
    CGameRecord& r = boot();
    const uint64_t f = r.getSysSave()->sysFlags;
    EXPECT_EQ(sys_flags::field(f, sys_flags::kMusicShift, 4), 10u);
    EXPECT_EQ(sys_flags::field(f, sys_flags::kEffectShift, 4), 10u);
    EXPECT_FALSE(f & sys_flags::kSound3DOff);
    EXPECT_TRUE(f & sys_flags::kMusicMuted);  // the rest stays
}

// Scores due for no table ranked online: the marks are cleared at load, the online ones kept.
TEST_F(RecordTest, ScoreMarksOfTablesNotRankedOnlineAreClearedAtLoad) {
    // Marks 0, 1 and 12 are dropped, 3 and 11 are kept. The third row mixes both kinds: bits 1 and
    // 3 come in and just bit 3 is left.
    const struct {
        uint16_t pending, kept;
    } rows[] = {{0, 0}, {1u << 0 | 1u << 12, 0}, {1u << 1 | 1u << 3, 1u << 3}, {1u << 11, 1u << 11}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pending);
        auto p = plan(3, "marks");
        auto plain = p.plain();
        uint64_t flags = 0;
        // The word is read, given the extra bit and put back, so the other default flags stay. The
        // patch must come before sealed(), or the check value would not match and the file would
        // be refused.
        std::memcpy(&flags, plain.data() + 133, 8);
        flags |= sys_flags::kScoresToSend;
        std::memcpy(plain.data() + 133, &flags, 8);
        std::memcpy(plain.data() + 145, &row.pending, 2);
        putFile(1, sealed(plain));
        restartFiles();
        CGameRecord& r = boot();
        EXPECT_EQ(r.getSysSave()->reportPending, row.kept);
        EXPECT_EQ((r.getSysSave()->sysFlags & sys_flags::kScoresToSend) != 0, row.kept != 0);
        EXPECT_EQ(r.scoreDue, row.kept != 0);
    }
}

TEST_F(RecordTest, RoundTripOfTheTail) {
    auto p = plan(4, "tail");
    p.page = "https://comments.example/page";
    // The first two bytes are the blob's own length, low byte first: 8 for these eight bytes.
    // FilePlan writes the blob as given, so a wrong length here would shift everything read after
    // it.
    p.achieve = {8, 0, 1, 0, 0xA0, 1, 0, 7};
    _STAGE_PLAY e{};
    e.stageId = 3;
    e.clicks = 44;
    e.time = 1767225600;
    p.history = {e, e};
    p.history[1].stageId = 5;
    putFile(2, sealed(p.plain()));
    restartFiles();
    CGameRecord& r = boot(false);
    EXPECT_STREQ(r.pageUrl(), "https://comments.example/page");
    EXPECT_EQ(r.heldAchieveBlob(), p.achieve);
    EXPECT_EQ(r.heldGalleryBlob().size(), 16u);
    EXPECT_EQ(r.historyPending(), 2);
    EXPECT_EQ(r.historyHead(), 1);
    // Entries are numbered from 1 in file order: entry 1 is the stage 3 play, entry 2 the stage 5
    // one.
    ASSERT_NE(r.historyEntry(2), nullptr);
    EXPECT_EQ(+r.historyEntry(2)->stageId, 5);
    EXPECT_TRUE(r.historyDue);

    // Written back (no achievement or gallery manager: the record keeps the blobs as they came).
    r.UpdateStageInfo(true);
    ASSERT_TRUE(r.Saving(true));
    CGameRecord& again = boot(false);
    EXPECT_STREQ(again.pageUrl(), "https://comments.example/page");
    EXPECT_EQ(again.heldAchieveBlob(), p.achieve);
    EXPECT_EQ(again.historyPending(), 2);
    EXPECT_EQ(+again.historyEntry(1)->clicks, 44u);
}

TEST_F(RecordTest, MalformedTailsAreRefused) {
    const FilePlan base = plan(5, "bad");
    const size_t tail = CGameRecord::kImageSize;
    auto set16 = [](std::vector<uint8_t>& b, size_t at, int v) {
        b[at] = uint8_t(v & 0xFF);
        b[at + 1] = uint8_t((v >> 8) & 0xFF);
    };
    // Offsets in the base plan: L at tail, A at tail + 2, G at tail + 8, n at tail + 24.
    struct Case {
        const char* what;
        // Edits the plain bytes before they are sealed. The base tail is 25 bytes: page length 2,
        // achievement blob 6, gallery blob 16, history count 1. A gallery length of 17 thus starts
        // at tail + 8, ends exactly at tail + 25 and leaves no byte for the history count.
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"page length 0", [&](auto& b) { set16(b, tail, 0); }},
        {"page length 1", [&](auto& b) { set16(b, tail, 1); }},
        {"page length past the buffer", [&](auto& b) { set16(b, tail, 514); }},
        {"page length negative", [&](auto& b) { set16(b, tail, -2); }},
        {"page length past the file", [&](auto& b) { set16(b, tail, 0x7FFF); }},
        {"achievement blob below its head", [&](auto& b) { set16(b, tail + 2, 5); }},
        {"achievement blob negative", [&](auto& b) { set16(b, tail + 2, -6); }},
        {"achievement blob past the file", [&](auto& b) { set16(b, tail + 2, 30000); }},
        {"gallery blob of one byte", [&](auto& b) { set16(b, tail + 8, 1); }},
        {"gallery blob negative", [&](auto& b) { set16(b, tail + 8, -16); }},
        {"gallery blob to the very end", [&](auto& b) { set16(b, tail + 8, 17); }},
        {"history count above 99",
         [&](auto& b) {
             // The 100 zeroed entries of 22 bytes are added as well, so count and size agree and
             // just the limit of 99 can refuse the file.
             b[tail + 24] = 100;
             b.resize(b.size() + 22 * 100, 0);
         }},
        {"history count larger than the entries", [&](auto& b) { b[tail + 24] = 1; }},
        {"history count smaller than the entries", [&](auto& b) { b.resize(b.size() + 22, 0); }},
        {"cut inside the image", [&](auto& b) { b.resize(CGameRecord::kImageSize - 1); }},
        {"cut to the first bytes", [&](auto& b) { b.resize(8); }},
        {"empty", [&](auto& b) { b.clear(); }},
        {"longer than any record", [&](auto& b) { b.resize(CGameRecord::kMaxFileSize + 1, 0); }},
    };
    // The record in memory stays what it was.
    putFile(1, sealed(plan(7, "kept").plain()));
    restartFiles();
    CGameRecord& r = boot(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = base.plain();
        ASSERT_EQ(b.size(), tail + 25);
        b[13] = 100;  // a higher count, so only the layout can refuse it
        c.change(b);
        EXPECT_FALSE(r.Loading(mallocCopy(sealed(b)), unsigned(b.size())));
        // A refusal must leave the loaded record whole, so name and count are checked again after
        // each row; a partly copied image would show as the name bad or the count 100.
        EXPECT_STREQ(r.getSysSave()->playerName, "kept");
        EXPECT_EQ(+r.getSysSave()->saveCount, 7);
    }
    // The same bytes, well-formed, are taken.
    auto good = base.plain();
    good[13] = 100;
    EXPECT_TRUE(r.Loading(mallocCopy(sealed(good)), unsigned(good.size())));
    EXPECT_STREQ(r.getSysSave()->playerName, "bad");
    // An online copy that is not newer is refused.
    EXPECT_FALSE(r.Loading(mallocCopy(sealed(good)), unsigned(good.size())));
}

TEST_F(RecordTest, ASaveNeverGoesOverTheOnlyValidCopy) {
    // The only valid copy is in the first file with an odd count: the parity would pick it.
    putFile(1, sealed(plan(5, "only").plain()));
    putFile(2, damaged(sealed(plan(9, "broken").plain())));
    restartFiles();
    CGameRecord& r = boot();
    EXPECT_EQ(r.verifiedFile(), 1);
    const auto only = fileBytes(1);
    ASSERT_TRUE(r.Saving(true));
    // The count first goes from 5 to 6, which points to the first file, the verified one; raising
    // it again to 7 turns the save to the second.
    EXPECT_EQ(+r.getSysSave()->saveCount, 7);  // raised once more
    EXPECT_EQ(fileBytes(1), only);
    EXPECT_EQ(r.verifiedFile(), 2);

    // A failed write is reported; the next save still keeps off the last verified copy.
    const auto verified = fileBytes(2);
    stream_fault::armFailAfter(100);
    EXPECT_FALSE(r.Saving(true));
    stream_fault::disarm();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back(), "player record: writing sysSave1.bin failed");
    // The failed save used up count 8, whose file is the first. The next one would be 9 and go to
    // the second file, which holds the verified copy, so the count moves on to 10 and the first
    // file is written.
    EXPECT_EQ(+r.getSysSave()->saveCount, 8);
    EXPECT_EQ(fileBytes(1), only);  // the replace failed: the old file is as it was
    EXPECT_EQ(r.verifiedFile(), 2);
    ASSERT_TRUE(r.Saving(true));
    EXPECT_EQ(+r.getSysSave()->saveCount, 10);
    EXPECT_EQ(fileBytes(2), verified);
    EXPECT_EQ(+boot(false).getSysSave()->saveCount, 10);
}

TEST_F(RecordTest, NoFileManagerWritesNothing) {
    CGameRecord& r = boot();
    game_record_env::setFileManager(nullptr);
    // Taken before the call: without a file manager the save must stop before it raises the count,
    // or the turn order would skip a file.
    const int32_t count = r.getSysSave()->saveCount;
    EXPECT_FALSE(r.Saving(true));
    EXPECT_EQ(+r.getSysSave()->saveCount, count);
}

// A crash after every k-th byte of a save leaves files that load with the old or the new progress.
TEST_F(RecordTest, CrashAtAnyByteOfASaveKeepsOldOrNewProgress) {
    auto older = plan(3, "older");
    older.chapter = 1;
    auto old = plan(4, "old");
    old.chapter = 2;
    const auto olderBytes = sealed(older.plain());
    const auto oldBytes = sealed(old.plain());
    const size_t size = oldBytes.size();
    // Byte counts to stop after: steps of 41 through the file, then single values close to its
    // start and end, which the steps could miss.
    std::vector<uint64_t> ks;
    for (uint64_t k = 0; k <= size; k += 41) ks.push_back(k);
    for (uint64_t k : {uint64_t(1), uint64_t(6), uint64_t(9), uint64_t(size - 1), uint64_t(size)}) ks.push_back(k);
    int stops = 0;
    for (uint64_t k : ks) {
        SCOPED_TRACE(k);
        std::filesystem::remove_all(root / "files");
        putFile(1, oldBytes);    // the newest copy, count 4
        putFile(2, olderBytes);  // the one before, count 3
        restartFiles(false);     // synchronous saves: no file thread needed
        // Count 4 is loaded from the first file, so the save makes it 5 and writes over the older
        // second file; the first is not its target.
        CGameRecord& r = boot();
        ASSERT_STREQ(r.getSysSave()->playerName, "old");
        std::snprintf(r.getSysSave()->playerName, 25, "%s", "new");
        r.getSysSave()->chapterProgress = 5;

        stream_fault::armStopAfter(k);
        const bool saved = r.Saving(true);
        const bool stopped = stream_fault::stopped();
        stream_fault::disarm();
        EXPECT_EQ(saved, !stopped);
        stops += stopped;

        record.reset();
        restartFiles(false);
        CGameRecord& back = boot(false);
        const std::string name = back.getSysSave()->playerName;
        if (stopped) {
            EXPECT_TRUE(name == "old" || name == "new") << name;
        } else {
            EXPECT_EQ(name, "new");
        }
        // After a stop either player may be found, but progress and count must belong to the same
        // one: 2 with count 4 for old, 5 with count 5 for new. A mix would mean that a torn file
        // was accepted.
        if (name == "old") {
            EXPECT_EQ(+back.getSysSave()->chapterProgress, 2);
            EXPECT_EQ(+back.getSysSave()->saveCount, 4);
        } else {
            EXPECT_EQ(name, "new");
            EXPECT_EQ(+back.getSysSave()->chapterProgress, 5);
            EXPECT_EQ(+back.getSysSave()->saveCount, 5);
        }
        EXPECT_EQ(fileBytes(1), oldBytes);  // the copy the save kept off
    }
    // Guards the test itself: without one real stop the loop would prove nothing about crashes.
    EXPECT_GT(stops, 0);
}

TEST_F(RecordTest, NamesWithoutTheirEndAreCutToTheirField) {
    auto plain = plan(3, "x").plain();
    // All 25 bytes are filled, leaving no terminator. Loading must make room for one in the last
    // byte, so 24 letters are left.
    std::memset(plain.data() + 106, 'n', 25);
    // Tables start at byte 153 and take 2914 bytes each, with names of 25 bytes at their head: 153
    // + 5828 + 2475 gives 8456 for the last name of the table at index 2.
    std::memset(plain.data() + 153 + 2 * 2914 + 99 * 25, 'r', 25);  // table 2, row 100
    putFile(1, sealed(plain));
    restartFiles();
    CGameRecord& r = boot(false);
    EXPECT_EQ(std::string(r.getSysSave()->playerName), std::string(24, 'n'));
    EXPECT_EQ(std::string(r.getSysSave()->evalutions[2].rankNames[99]), std::string(24, 'r'));
}

TEST_F(RecordTest, NewPlayerDeviceId) {
    struct Case {
        const char* uuid;
        // Two hex digits make a byte and dashes are skipped; missing digits leave zeros.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"01234567-89ab-4cde-8f01-23456789abcd",
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x4C, 0xDE, 0x8F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}},
        {"abcd", {0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // short: padded with zeros
        {"", std::vector<uint8_t>(16, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        test_support::setJavaUuid(c.uuid);
        // Nothing is saved in this test, so each boot finds no file and makes a new player with
        // the id set just before.
        CGameRecord& r = boot(false);
        EXPECT_EQ(std::vector<uint8_t>(r.getSysSave()->deviceId, r.getSysSave()->deviceId + 16), c.bytes);
    }
    // The id lives outside the fixture, so the default is put back for the tests that follow.
    test_support::setJavaUuid(android::JavaState().uuid);
}

// Damaged files of both kinds, each as the file's bytes (empty: a folder under the name): the
// game starts a new player, says why each file was refused, keeps a copy of each beside it, and
// the new player's save and the next start leave the copies where they are.
TEST_F(RecordTest, DamagedFilesAreKeptAsideBeforeANewPlayerSaves) {
    const auto one = sealed(plan(9, "nine").plain());
    const auto two = sealed(plan(10, "ten").plain());
    auto future = plan(8, "future");
    future.version = 30;
    auto older = plan(8, "older");
    older.version = 28;
    const std::string lenOne = std::to_string(one.size()), lenTwo = std::to_string(two.size());
    auto appended = [](std::vector<uint8_t> b) {
        b.resize(b.size() + 5 * 1024 * 1024, 0xA5);
        return b;
    };
    auto cut = [](std::vector<uint8_t> b) {
        b.resize(1000);
        return b;
    };
    const std::string checkValue = "its check value does not match its bytes";
    const std::string shortest = std::to_string(CGameRecord::kMinFileSize);
    struct Case {
        const char* what;
        std::vector<uint8_t> one, two;
        // With true both names become folders. With false, empty bytes still create a zero-length
        // file, which is refused as empty and not copied.
        bool folder;
        std::string whyOne, whyTwo;  // the refusal logged; "" none
        bool copies;                 // a copy is kept of each
        bool saves;                  // the new player's save is written
    } cases[] = {
        {"garbage", std::vector<uint8_t>(40000, 0x5A), std::vector<uint8_t>(36000, 0xC3), false, checkValue, checkValue,
         true, true},
        {"empty", {}, {}, false, "the file is empty", "the file is empty", false, true},
        {"truncated", cut(one), cut(two), false, "shorter than any record (1000 bytes, at least " + shortest + ")",
         "shorter than any record (1000 bytes, at least " + shortest + ")", true, true},
        {"one byte flipped", damaged(one), damaged(two), false, checkValue, checkValue, true, true},
        {"5 MB appended", appended(one), appended(two), false,
         "longer than any record (" + std::to_string(one.size() + 5 * 1024 * 1024) + " bytes)",
         "longer than any record (" + std::to_string(two.size() + 5 * 1024 * 1024) + " bytes)", true, true},
        {"an older record version", sealed(older.plain()), sealed(older.plain()), false, "record version 28, not 29",
         "record version 28, not 29", true, true},
        {"folders",
         {},
         {},
         true,
         "it is a folder, not a file; it is left as it is",
         "it is a folder, not a file; it is left as it is",
         false,
         false},
        // A newer version's record keeps its own protection: nothing is written at all.
        {"a newer record version", sealed(future.plain()), sealed(future.plain()), false, "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root / "files");
        if (c.folder) {
            std::filesystem::create_directories(path(1));
            std::filesystem::create_directories(path(2));
        } else {
            putFile(1, c.one);
            putFile(2, c.two);
        }
        restartFiles();
        logs.clear();
        CGameRecord& r = boot();
        EXPECT_EQ(std::string(r.getSysSave()->playerName).rfind("reaper#", 0), 0u);
        const std::string why[2] = {c.whyOne, c.whyTwo};
        const std::vector<uint8_t>* bytes[2] = {&c.one, &c.two};
        for (int f = 1; f <= 2; ++f) {
            const std::string name = CGameRecord::kFileNames[f - 1];
            const std::string refused = "save file " + name + " refused: " + why[f - 1];
            if (why[f - 1].empty()) {
                for (const auto& l : logs) EXPECT_EQ(l.find("save file " + name + " refused"), std::string::npos) << l;
            } else {
                EXPECT_TRUE(logged(refused)) << refused;
            }
            const auto kept = keptCopies(name);
            if (c.copies) {
                ASSERT_EQ(kept.size(), 1u) << name;
                // The time in the name comes from the simulated clock, which SetUp sets to
                // 1767225600 seconds, midnight UTC at the start of 2026-01-01.
                EXPECT_EQ(kept.begin()->first, name + ".damaged-20260101-000000");
                EXPECT_EQ(kept.begin()->second, *bytes[f - 1]);
                EXPECT_TRUE(logged("save file " + name + " kept as " + kept.begin()->first));
            } else {
                EXPECT_TRUE(kept.empty()) << name;
            }
        }
        if (!c.whyOne.empty()) {
            const std::string errorLog = test_support::readFile(root / "files", "error_log.txt");
            EXPECT_NE(errorLog.find("save file sysSave1.bin refused: " + c.whyOne), std::string::npos) << errorLog;
        }

        // The new player's first save goes over the second file; the copies stay.
        const auto before1 = keptCopies("sysSave1.bin"), before2 = keptCopies("sysSave2.bin");
        EXPECT_EQ(r.Saving(true), c.saves);
        EXPECT_EQ(keptCopies("sysSave1.bin"), before1);
        EXPECT_EQ(keptCopies("sysSave2.bin"), before2);
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(path(2)));
        }
        if (!c.saves) continue;
        const std::string player = r.getSysSave()->playerName;
        // Emptied so that the line about the copy already kept can only come from the next boot.
        logs.clear();
        CGameRecord& again = boot(false);
        EXPECT_EQ(std::string(again.getSysSave()->playerName), player);
        EXPECT_EQ(again.verifiedFile(), 2);
        // The first file is still the damaged one and its copy is not made twice.
        EXPECT_EQ(keptCopies("sysSave1.bin"), before1);
        if (c.copies) {
            EXPECT_TRUE(logged("save file sysSave1.bin already kept as sysSave1.bin.damaged-20260101-000000"));
        }
    }
}

TEST_F(RecordTest, AFewCopiesOfDamagedFilesAreKeptTheNewestFirst) {
    std::vector<std::vector<uint8_t>> versions;
    for (int i = 0; i < 5; ++i) {
        // Different counts make five different files. A file already kept is not copied again, so
        // equal bytes would not add copies.
        versions.push_back(damaged(sealed(plan(20 + i, "gone").plain())));
        putFile(1, versions.back());
        restartFiles();
        // A second later each time, so that each copy has its own name.
        platform::clock::setWallMicros((1767225600LL + i) * 1000000);
        boot(false);
    }
    const auto kept = keptCopies("sysSave1.bin");
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.at("sysSave1.bin.damaged-20260101-000002"), versions[2]);
    EXPECT_EQ(kept.at("sysSave1.bin.damaged-20260101-000003"), versions[3]);
    EXPECT_EQ(kept.at("sysSave1.bin.damaged-20260101-000004"), versions[4]);

    // Two different damaged files in the same second get names of their own.
    putFile(1, damaged(sealed(plan(40, "same second").plain())));
    restartFiles();
    boot(false);
    // The clock still stands at second 4, so the time alone would give the name of the copy
    // already there; the suffix -2 keeps the two apart.
    EXPECT_EQ(keptCopies("sysSave1.bin").count("sysSave1.bin.damaged-20260101-000004-2"), 1u);
}

// A snapshot whose check fails is dropped, with the reason in the log and a copy kept; one of
// another resource version is dropped without a copy.
TEST_F(RecordTest, ADamagedSnapshotIsKeptAsideWhenItIsDropped) {
    const std::filesystem::path snap = root / "files" / "InstantSave.bin";
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        std::string why;
        bool copy;
    } cases[] = {
        {"a flipped byte", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x40; }, "check value differs", true},
        {"cut to its prefix", [](std::vector<uint8_t>& b) { b.resize(6); }, "shorter than its header", true},
        {"another resource version", [](std::vector<uint8_t>& b) { b[0] ^= 1; }, "written by another resource version",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root / "files");
        restartFiles();
        CGameRecord& r = boot();
        stage.id = 4;
        std::vector<uint8_t> state(64);
        for (size_t i = 0; i < state.size(); ++i) state[i] = uint8_t(i * 7 + 3);
        ASSERT_TRUE(r.TriggerInstantSave(state.data(), unsigned(state.size())));
        std::ifstream in(snap, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        in.close();
        c.spoil(bytes);
        std::ofstream(snap, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        restartFiles();
        logs.clear();
        CGameRecord& again = boot();
        again.LoadInstantSnap();
        EXPECT_TRUE(logged("stage snapshot dropped: " + c.why));
        EXPECT_EQ(again.instantSnapStage(), 0);
        EXPECT_FALSE(std::filesystem::exists(snap));
        const auto kept = keptCopies("InstantSave.bin");
        if (c.copy) {
            ASSERT_EQ(kept.size(), 1u);
            // The bytes were spoiled in place, so this asks for the file as it was found at the
            // start, not as it was first written.
            EXPECT_EQ(kept.begin()->second, bytes);
            EXPECT_TRUE(logged("save file InstantSave.bin refused: " + c.why));
        } else {
            EXPECT_TRUE(kept.empty());
        }
    }
}
