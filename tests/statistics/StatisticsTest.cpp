// Play statistics: the hot points of a play's taps, the manager's two slots, the raw report
// image, and the abnormal-exit entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "Platform/Android/JniBridge.h"
#include "Protocol/HotPointRecord.h"
#include "Record/CrashException.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Record/GameStageStatisMgr.h"
#include "Stream/FileFault.h"
#include "android/JavaVm.h"
#include "clock/Clock.h"
#include "tests/support/JavaFolders.h"
#include "tests/support/ScratchFolder.h"

using pelmobile::CS2OSSHotPoint;

namespace {

// Gives each check a fresh report with construct() already run on it, so counts left by an earlier
// genBuf cannot pass for new ones.
std::unique_ptr<CS2OSSHotPoint> report() {
    auto r = std::make_unique<CS2OSSHotPoint>();
    r->construct();
    return r;
}

// One raw tap before any scaling. Cells appear only when genBuf divides x and y by the point
// scale.
struct Tap {
    int x, y;
    bool hit;
};

}  // namespace

// Each row feeds its taps to a new GameStageStatisData and compares the whole report. With scale
// 4, (10,3) and (11,2) both divide to cell (2,0), so the report holds the single key 2 with one
// hit and one miss.
TEST(HotPoints, CellsOfTheTable) {
    struct Case {
        const char* what;
        int scale;
        std::vector<Tap> taps;
        // A key holds the cell's y in the high 16 bits and its x in the low 16. Cell (-1,-1)
        // therefore reads as -1, and x = -1 with y = 0 reads as 65535. In rows where cells tie,
        // the expected order is the order of the taps.
        std::vector<int32_t> keys;  // most taps first
        // Parallel to keys: entry i of each list describes the same cell.
        std::vector<int16_t> hits, misses;
    } cases[] = {
        {"scale 4 joins (10,3) and (11,2)", 4, {{10, 3, true}, {11, 2, false}}, {2}, {1}, {1}},
        {"scale 0 keeps positions",
         0,
         {{10, 3, true}, {11, 2, true}},
         {(3 << 16) | 10, (2 << 16) | 11},
         {1, 1},
         {0, 0}},
        {"scale 1 keeps positions", 1, {{7, 1, false}, {7, 1, false}}, {(1 << 16) | 7}, {0}, {2}},
        {"a negative x keeps its low 16 bits", 1, {{-1, 0, true}}, {65535}, {1}, {0}},
        {"negative positions divide toward zero", 4, {{-5, -7, true}, {-3, 3, true}}, {-1, 0}, {1, 1}, {0, 0}},
        {"more taps first",
         2,
         {{0, 0, true}, {8, 8, true}, {9, 9, false}, {9, 8, true}},
         {(4 << 16) | 4, 0},
         {2, 1},
         {1, 0}},
    };
    for (const Case& c : cases) {
        GameStageStatisData d;
        d.setStageId(5);
        d.setPointScale(c.scale);
        for (const Tap& t : c.taps) d.putClick(t.x, t.y, t.hit);
        auto r = report();
        // Starts at a value no row expects, so the check below also proves that genBuf writes the
        // count.
        int count = -1;
        d.genBuf(1024, r.get(), count);
        // Must be an ASSERT: the loop below indexes the expected lists up to count and would run
        // past them if the report held more cells.
        ASSERT_EQ(size_t(count), c.keys.size()) << c.what;
        EXPECT_EQ(r->statCnt, count) << c.what;
        EXPECT_EQ(r->stageID, 5) << c.what;
        EXPECT_EQ(r->pointScale, c.scale) << c.what;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(r->pointIndex[i], c.keys[size_t(i)]) << c.what << " #" << i;
            EXPECT_EQ(r->pointSuccCnt[i], c.hits[size_t(i)]) << c.what << " #" << i;
            EXPECT_EQ(r->pointFailCnt[i], c.misses[size_t(i)]) << c.what << " #" << i;
        }
        // Building the report does not use up the raw taps; joined cells still count one for each
        // tap.
        EXPECT_EQ(d.getDataCount(), int(c.taps.size()));
    }
}

TEST(HotPoints, KeysAndScaledValues) {
    int16_t x = 0, y = 0;
    // Both halves are negative here, which shows that the sign bits of x do not spill into the y
    // half and that each half gets its sign back.
    GameStageStatisData::key_to_pos(GameStageStatisData::pos_to_key(-3, -32768), x, y);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, -32768);
    EXPECT_EQ(GameStageStatisData::scale_val(9, 1), 9);
    // A zero divisor gives 0 here, whereas a point scale of 0 in the table above keeps positions
    // as they are. The two rules differ, so scale 0 cannot simply be passed through scale_val.
    EXPECT_EQ(GameStageStatisData::scale_val(9, 0), 0);
    EXPECT_EQ(GameStageStatisData::scale_val(-9, 4), -2);
    EXPECT_EQ(GameStageStatisData::scale_val(INT32_MIN, -1), INT32_MAX);  // held, not overflowed
}

// 2,000 cells tapped in a shuffled order, the last 1,024 of them each with its own number of taps
// (2 to 1,025), the others once: the report carries those 1,024, most first, with their hits and
// misses.
TEST(HotPoints, TheCellsWithTheMostTapsFillTheReport) {
    // The fixed seed repeats the same hit counts on each run. The shuffle order does not matter to
    // the result, because the expected values come from the cells list.
    std::mt19937 rng(20261227);
    struct Cell {
        int x, y, hits, misses;
    };
    std::vector<Cell> cells;
    std::vector<Tap> taps;
    for (int i = 0; i < 2000; ++i) {
        // Cell 976 gets 2 taps and cell 1999 gets 1,025. No two of the last 1,024 cells tie, so
        // their order in the report is fully determined.
        const int total = i < 976 ? 1 : i - 974;
        const int hits = int(rng() % unsigned(total + 1));
        // Lays the cells out 50 to a row, which makes every position distinct. With point scale 1
        // each position is its own cell.
        cells.push_back({i % 50, i / 50, hits, total - hits});
        for (int k = 0; k < total; ++k) taps.push_back({i % 50, i / 50, k < hits});
    }
    std::shuffle(taps.begin(), taps.end(), rng);
    GameStageStatisData d;
    d.setPointScale(1);
    for (const Tap& t : taps) d.putClick(t.x, t.y, t.hit);

    // The limit is held to 0 through 1024: 5000 still gives 1024 entries, and -3 gives none. The
    // same data object serves each limit, so one request must not disturb the next.
    for (int max : {1024, 5000, 10, 0, -3}) {
        auto r = report();
        int count = -1;
        d.genBuf(max, r.get(), count);
        const int want = std::clamp(max, 0, 1024);
        ASSERT_EQ(count, want) << max;
        ASSERT_EQ(r->statCnt, want) << max;
        for (int i = 0; i < count; ++i) {
            // Tap totals rise with the index, so rank 0 is cell 1999 and rank 1023 is cell 976.
            const Cell& c = cells[size_t(1999 - i)];
            ASSERT_EQ(r->pointIndex[i], GameStageStatisData::pos_to_key(c.x, c.y)) << i;
            ASSERT_EQ(r->pointSuccCnt[i], c.hits) << i;
            ASSERT_EQ(r->pointFailCnt[i], c.misses) << i;
        }
    }
    // The limit cuts only the report. The object's own list keeps every cell, even after the last
    // request asked for -3.
    EXPECT_EQ(d.hotPoints().size(), 2000u);
}

// 40,000 hits and 33,000 misses both exceed what a 16-bit report field can hold, so each is capped
// at 32767. The second pass would show doubled or reordered cells if genBuf added to its earlier
// result.
TEST(HotPoints, CountsAreCappedAndRepeatedSendsAgree) {
    GameStageStatisData d;
    d.setPointScale(4);
    for (int i = 0; i < 40000; ++i) d.putClick(100, 100, true);
    for (int i = 0; i < 33000; ++i) d.putClick(100, 100, false);
    d.putClick(400000, -400000, true);  // held at the 16-bit ends
    for (int pass = 0; pass < 2; ++pass) {
        auto r = report();
        int count = 0;
        d.genBuf(1024, r.get(), count);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(r->pointIndex[0], GameStageStatisData::pos_to_key(25, 25));
        EXPECT_EQ(r->pointSuccCnt[0], 32767);
        EXPECT_EQ(r->pointFailCnt[0], 32767);
        // The position is held first and divided afterwards: 32767 / 4 gives 8191 and -32768 / 4
        // gives -8192. Dividing 400000 first would give 100000 and a different key.
        EXPECT_EQ(r->pointIndex[1], GameStageStatisData::pos_to_key(32767 / 4, -32768 / 4));
    }
    // The cell's own total is wider than the report fields and stays uncapped: 40,000 + 33,000.
    EXPECT_EQ(d.hotPoints()[0].total, 73000);
    EXPECT_EQ(d.clicks().back().x, 32767);
    EXPECT_EQ(d.clicks().back().y, -32768);
}

// The scale must fit the report's 16-bit field, so -4 becomes 0 and 1 << 20 becomes 32767. At that
// largest scale the corner tap (-32768, 32767) divides to cell (-1, 1).
TEST(HotPoints, PointScaleIsHeldWithinItsField) {
    GameStageStatisData d;
    d.setPointScale(-4);
    EXPECT_EQ(d.getPointScale(), 0);
    d.setPointScale(1 << 20);
    EXPECT_EQ(d.getPointScale(), 32767);
    d.putClick(-32768, 32767, true);
    auto r = report();
    int count = 0;
    d.genBuf(1024, r.get(), count);
    EXPECT_EQ(r->pointScale, 32767);
    EXPECT_EQ(r->pointIndex[0], GameStageStatisData::pos_to_key(-1, 1));
}

TEST(HotPoints, SetCopiesThePlayAndResetClearsIt) {
    GameStageStatisData a, b;
    a.setStageId(3);
    a.setPointScale(2);
    a.setPlayDuration(60);
    a.setStageEndReason(4);
    a.setIsDataReady(true);
    a.putClick(1, 2, true);
    int count = 0;
    // A null report is accepted. Running this before the copy means that the empty list in b shows
    // set() leaves derived hot points behind while copying the taps.
    a.genBuf(1024, nullptr, count);
    b.set(a);
    EXPECT_EQ(b.getStageId(), 3);
    EXPECT_EQ(b.getPointScale(), 2);
    EXPECT_EQ(b.getPlayDuration(), 60);
    EXPECT_EQ(b.getStageEndReason(), 4);
    EXPECT_TRUE(b.getIsDataReady());
    EXPECT_EQ(b.getDataCount(), 1);
    EXPECT_TRUE(b.hotPoints().empty());
    // clean() drops the taps but keeps the stage id; reset() also returns the fields to their
    // defaults, with stage id -1 and point scale 1.
    a.clean();
    EXPECT_EQ(a.getDataCount(), 0);
    EXPECT_EQ(a.getStageId(), 3);
    a.reset();
    EXPECT_EQ(a.getStageId(), -1);
    EXPECT_EQ(a.getPointScale(), 1);
    EXPECT_EQ(a.getPlayDuration(), 0);
    EXPECT_EQ(a.getStageEndReason(), 0);
    EXPECT_FALSE(a.getIsDataReady());
}

TEST(HotPoints, RawImageReadsBackAndBadImagesAreRefused) {
    const auto root = test_support::scratchFolder("hotpoints");
    test_support::prepareJavaFolders(root);
    // The Java side is brought up before the file manager is made and taken down after it is gone.
    // Keep that nesting when adding steps.
    JNI_OnLoad(android::Vm::get().javaVm(), nullptr);
    auto fm = test_support::newFileManager();
    game_record_env::setFileManager(fm.get());
    const auto path = root / "files" / "hot.bin";
    GameStageStatisData d;
    d.setStageId(7);
    d.setPointScale(3);
    d.setPlayDuration(95);
    d.setStageEndReason(2);
    d.putClick(3, 3, true);
    d.putClick(30, 3, false);
    d.putClick(31, 4, false);
    // No genBuf call comes before this, yet the image read back below holds hot points, so save()
    // builds them itself. With scale 3 the taps fall in cell (1,1) with one hit and cell (10,1)
    // with two misses.
    ASSERT_TRUE(d.save("hot.bin"));
    std::vector<char> image;
    {
        std::ifstream f(path, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(f), {});
    }
    ASSERT_EQ(image.size(), GameStageStatisData::kImageSize);
    // The file is replaced whole: a write that fails half-way leaves the previous one.
    GameStageStatisData later;
    later.setStageId(9);
    stream_fault::armFailAfter(100);
    EXPECT_FALSE(later.save("hot.bin"));
    stream_fault::disarm();
    EXPECT_EQ(test_support::readFile(root / "files", "hot.bin"), std::string(image.begin(), image.end()));
    // The shared pointer is cleared before the manager is destroyed, so the record environment is
    // not left pointing at a freed object.
    game_record_env::setFileManager(nullptr);
    fm.reset();
    EXPECT_FALSE(later.save("hot.bin"));  // no file manager
    JNI_OnUnload(GetJavaVM(), nullptr);
    std::filesystem::remove_all(root);

    GameStageStatisData back;
    // Works from memory alone; the file manager is already gone at this point.
    ASSERT_TRUE(back.takeImage(image.data(), image.size()));
    EXPECT_EQ(back.getStageId(), 7);
    EXPECT_EQ(back.getPointScale(), 3);
    EXPECT_EQ(back.getPlayDuration(), 95);
    EXPECT_EQ(back.getStageEndReason(), 2);
    ASSERT_EQ(back.hotPoints().size(), 2u);
    EXPECT_EQ(back.hotPoints()[0].key, GameStageStatisData::pos_to_key(10, 1));
    EXPECT_EQ(back.hotPoints()[0].misses, 2);
    EXPECT_EQ(back.hotPoints()[1].hits, 1);

    GameStageStatisData other;
    // The size must match exactly; an image one byte short is refused.
    EXPECT_FALSE(other.takeImage(image.data(), image.size() - 1));
    // The image is the report struct's raw bytes, so a field can be changed in place to make a bad
    // image.
    auto* r = reinterpret_cast<CS2OSSHotPoint*>(image.data());
    // 1025 is one more than the 1024 entries a report can hold, and -1 is below zero. Either would
    // send a reader outside the arrays.
    for (int16_t bad : {int16_t(1025), int16_t(-1)}) {
        r->statCnt = bad;
        EXPECT_FALSE(other.takeImage(image.data(), image.size())) << bad;
    }
    // Refused images leave the object as it was: the id is still the default -1, not the 7 stored
    // in the image.
    EXPECT_EQ(other.getStageId(), -1);
    EXPECT_FALSE(other.load("nowhere/hot.bin"));  // no file layer installed
}

// Walks two plays through the manager. Taps go into the current slot, onGameOver decides whether
// that play becomes the ready data, and the next onGameStart empties the current slot without
// touching the ready one.
TEST(StatisManager, SlotsFollowThePlays) {
    GameStageStatisMgr mgr;
    EXPECT_EQ(GameStageStatisMgr::m_sSingleton, &mgr);
    EXPECT_EQ(mgr.getPointScale(), 4);  // no settings table: the default
    EXPECT_EQ(mgr.getReadyData(), nullptr);
    // Indexes outside the two slots give null, on either side of the range.
    EXPECT_EQ(mgr.getData(2), nullptr);
    EXPECT_EQ(mgr.getData(-1), nullptr);

    mgr.onGameStart(9);
    mgr.putClickLocR(10, 3, true);
    mgr.onGameOver(2, false, 40);  // nothing waits: a bonus play becomes the waiting data
    GameStageStatisData* ready = mgr.getReadyData();
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->getStageId(), 9);
    EXPECT_EQ(ready->getStageEndReason(), 2);
    EXPECT_EQ(ready->getPlayDuration(), 40);
    EXPECT_EQ(ready->getPointScale(), 4);
    EXPECT_EQ(ready->getDataCount(), 1);

    mgr.onGameStart(3);
    EXPECT_EQ(mgr.getData(GameStageStatisMgr::eDataCurrent)->getDataCount(), 0);
    EXPECT_EQ(mgr.getData(GameStageStatisMgr::eDataCurrent)->getStageId(), 3);
    mgr.putClickLocR(1, 1, false);
    mgr.putClickLocR(2, 2, false);
    mgr.onGameOver(4, true, 300);  // a main-line play always replaces
    EXPECT_EQ(mgr.getReadyData()->getStageId(), 3);
    EXPECT_EQ(mgr.getReadyData()->getDataCount(), 2);

    int count = 0;
    auto r = report();
    mgr.getReadyData()->genBuf(1024, r.get(), count);
    mgr.onStatisDataUploaded();
    EXPECT_NE(mgr.getReadyData(), nullptr);  // stays ready after a send
}

// Each round first stores a main-line play on stage 4 and then ends a bonus play on stage 10.
// Refilling the ready slot each time makes every round a separate draw, whatever the round before
// left there.
TEST(StatisManager, AFailedBonusPlayKeepsWaitingMainLineDataEightTimesInTen) {
    GameStageStatisMgr mgr;
    std::srand(12345);
    int kept = 0;
    const int plays = 2000;
    for (int i = 0; i < plays; ++i) {
        mgr.onGameStart(4);
        mgr.onGameOver(4, true, 100);
        mgr.onGameStart(10);
        mgr.onGameOver(2, false, 50);
        if (mgr.getReadyData()->getStageId() == 4) ++kept;
    }
    // About 1,600 of 2,000 should be kept. The limits of 1,500 and 1,700 lie more than five
    // standard deviations away (one is about 18), so the test does not hang on one random
    // sequence.
    EXPECT_GT(kept, plays * 75 / 100);
    EXPECT_LT(kept, plays * 85 / 100);
    for (int i = 0; i < 1000; ++i) {
        const int p = GameStageStatisMgr::drawPercent();
        ASSERT_GE(p, 0);
        ASSERT_LE(p, 99);
    }
}

TEST(StatisManager, PointScaleIsClamped) {
    GameStageStatisMgr mgr;
    mgr.setPointScale(-1);
    EXPECT_EQ(mgr.getPointScale(), 0);
    mgr.setPointScale(70000);
    EXPECT_EQ(mgr.getPointScale(), 32767);
    // The manager's scale reaches the data through a play, so one has to start and end before the
    // ready data can show it.
    mgr.onGameStart(2);
    mgr.onGameOver(4, true, 1);
    EXPECT_EQ(mgr.getReadyData()->getPointScale(), 32767);
}

TEST(CrashException, AnArmedReportAddsOneMarkedEntry) {
    // Simulated time makes the seconds below exact. The clock takes microseconds, while
    // CCrashException reports whole seconds.
    platform::clock::useSimulated(1767225600LL * 1000000, 0);
    game_record_env::setFileManager(nullptr);
    // The record must exist before the crash object reports, since the crash object is never
    // handed a record and its entry is expected in this one.
    auto record = std::make_unique<CGameRecord>();
    const int before = record->historyPending();
    {
        CCrashException crash;
        EXPECT_EQ(CCrashException::m_sSingleton, &crash);
        EXPECT_EQ(crash.startTime(), 1767225600);
        EXPECT_EQ(crash.foregroundTime(), crash.startTime());
        crash.AuxVsync();  // not armed: nothing
        EXPECT_EQ(record->historyPending(), before);

        platform::clock::advanceMicros(125 * 1000000ull);
        // Moves the foreground mark to 125 seconds after the start. The next 7 seconds are then
        // counted from this mark: the entry carries 125 in clicks and 7 in time.
        crash.PushForegroundTime();
        platform::clock::advanceMicros(7 * 1000000ull);
        // The first two arguments are packed into one 16-bit value, the second as the high byte:
        // 0x34 and 0x12 give 0x1234. The -2 is stored as 0xFFFE, and the last value goes into
        // duration.
        crash.Arm(0x34, 0x12, -2, 987654);
        crash.AuxVsync();
        EXPECT_FALSE(crash.isArmed());
        ASSERT_EQ(record->historyPending(), before + 1);
        // The tail index is one past the newest entry.
        const _STAGE_PLAY* at = record->historyEntry(record->historyTail() - 1);
        ASSERT_NE(at, nullptr);
        const _STAGE_PLAY entry = *at;  // packed: read through a copy
        const _STAGE_PLAY* e = &entry;
        uint16_t mark = 0;
        // The mark is the entry's first two bytes read as one number. It agrees with the two
        // fields checked next: 11 * 256 + 31 = 2847.
        std::memcpy(&mark, e, 2);
        EXPECT_EQ(mark, 2847);
        EXPECT_EQ(e->stageId, 31);
        EXPECT_EQ(e->grade, 11);
        EXPECT_EQ(uint16_t(e->galleryAtStart), 0x1234);
        EXPECT_EQ(uint16_t(e->galleryAtEnd), 0xFFFE);
        EXPECT_EQ(uint32_t(e->duration), 987654u);
        EXPECT_EQ(uint32_t(e->clicks), 125u);
        EXPECT_EQ(int64_t(e->time), 7);
        crash.AuxVsync();  // disarmed by the first
        EXPECT_EQ(record->historyPending(), before + 1);
    }
    // Leaving the scope destroyed the crash object, which must clear the singleton pointer.
    EXPECT_EQ(CCrashException::m_sSingleton, nullptr);
    record.reset();
    platform::clock::useReal();
}

TEST(HotPoints, TheFilledReportGoesThroughTheCodec) {
    GameStageStatisData d;
    d.setStageId(6);
    d.setPointScale(1);
    d.setPlayDuration(321);
    d.setStageEndReason(4);
    // Gives 1,500 different cells with one tap each, more than a report can hold; odd positions
    // are hits. Every cell ties, so the checks below compare against the packed report rather than
    // a fixed order.
    for (int i = 0; i < 1500; ++i) d.putClick(i, -i, (i & 1) != 0);
    // Both integer encodings are tried with an empty, a short and a full report. unpackTLV is not
    // told which one was used, so it must work that out from the data.
    for (bool varint : {true, false}) {
        for (int max : {0, 3, 1024}) {
            auto r = report();
            int count = 0;
            d.genBuf(max, r.get(), count);
            std::vector<uint8_t> buf(64 * 1024);
            uint64_t used = 0;
            ASSERT_EQ(0, r->packTLV(buf.data(), buf.size(), &used, varint)) << max;
            auto back = report();
            uint64_t read = 0;
            ASSERT_EQ(0, back->unpackTLV(buf.data(), used, &read)) << max;
            // The reader must consume exactly what the writer produced, with no bytes left over.
            EXPECT_EQ(read, used);
            EXPECT_EQ(back->stageID, 6);
            EXPECT_EQ(back->endReason, 4);
            EXPECT_EQ(back->playDuration, 321);
            EXPECT_EQ(back->pointScale, 1);
            ASSERT_EQ(back->statCnt, count) << max;
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(back->pointIndex[i], r->pointIndex[i]);
                ASSERT_EQ(back->pointSuccCnt[i], r->pointSuccCnt[i]);
                ASSERT_EQ(back->pointFailCnt[i], r->pointFailCnt[i]);
            }
        }
    }
    auto r = report();
    // One more than the arrays hold. packTLV must refuse such a count with -7 even though the
    // buffer has plenty of room.
    r->statCnt = 1025;
    std::vector<uint8_t> buf(64 * 1024);
    uint64_t used = 0;
    EXPECT_EQ(-7, r->packTLV(buf.data(), buf.size(), &used, true));
}
