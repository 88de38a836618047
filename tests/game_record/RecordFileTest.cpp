#include <functional>

#include "RecordFixture.h"
#include "tests/support/JavaFolders.h"

namespace {

std::vector<uint8_t> damaged(std::vector<uint8_t> b) {
    b[b.size() / 2] ^= 0x5A;
    return b;
}

std::vector<uint8_t> longer(const FilePlan& p) {
    auto plain = p.plain();
    plain.push_back(0);
    return sealed(plain);
}

std::vector<uint8_t> shorter(const FilePlan& p) {
    auto plain = p.plain();
    plain.pop_back();
    return sealed(plain);
}

}  // namespace

TEST_F(RecordTest, ChoosesTheNewestValidFileOfThePair) {
    const std::vector<uint8_t> none;
    struct Case {
        const char* what;
        std::vector<uint8_t> one, two;  // empty: no file
        std::string name;               // the player kept; "" = a new player
        int verified;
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
    EXPECT_EQ(s.sysFlags & ~(0x1Full << 32), 0x9F00002203ull & ~(0x1Full << 32));
    EXPECT_EQ(sys_flags::field(+s.sysFlags, sys_flags::kLanguageShift, 5), 2u);  // taken from the platform
    EXPECT_STREQ(s.evalutions[7].rankNames[99], "amateur");
    EXPECT_FALSE(exists(1));
    EXPECT_FALSE(exists(2));

    ASSERT_TRUE(r.Saving(true));
    EXPECT_EQ(+s.saveCount, 1);
    EXPECT_TRUE(exists(2));
    EXPECT_FALSE(exists(1));
    // A record without history ends with the count byte 0.
    EXPECT_EQ(fileBytes(2).size(), CGameRecord::kImageSize + 2 + 6 + 16 + 1);
    ASSERT_TRUE(r.Saving(false));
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
    EXPECT_TRUE(exists(2));
}

TEST_F(RecordTest, LoadingForcesMusicAndEffectLevelsAnd3DSound) {
    auto p = plan(3, "loud");
    auto plain = p.plain();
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
    const struct {
        uint16_t pending, kept;
    } rows[] = {{0, 0}, {1u << 0 | 1u << 12, 0}, {1u << 1 | 1u << 3, 1u << 3}, {1u << 11, 1u << 11}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pending);
        auto p = plan(3, "marks");
        auto plain = p.plain();
        uint64_t flags = 0;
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
    EXPECT_GT(stops, 0);
}

TEST_F(RecordTest, NamesWithoutTheirEndAreCutToTheirField) {
    auto plain = plan(3, "x").plain();
    std::memset(plain.data() + 106, 'n', 25);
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
        CGameRecord& r = boot(false);
        EXPECT_EQ(std::vector<uint8_t>(r.getSysSave()->deviceId, r.getSysSave()->deviceId + 16), c.bytes);
    }
    test_support::setJavaUuid(android::JavaState().uuid);
}
