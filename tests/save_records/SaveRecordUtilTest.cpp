// The conversions between stage objects and their save records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Protocol/SaveRecordUtil.h"
#include "Protocol/SaveRecords.h"

using pelmobile::SaveRecordUtil;

// Runs the SaveRecordUtil conversions on tables of literal inputs with the exact result expected
// for each. Where a value goes into a record and comes out again, both directions are checked,
// including the values that stand for "none" and the ends of the integer range. The calls are
// static and each test builds its own data, so the tests can run in any order. The last test also
// packs a villager record, because the count that a fill helper leaves there decides whether
// packTLV accepts it.
TEST(SaveRecordUtil, Timers) {
    // A timer is saved as the time left: 700 at 500 gives 200, and one already due (400 or 500 at
    // 500) gives 0. Timer 0 means none and becomes 0xFFFFFFFF, which a real remainder must not
    // produce; the largest timer at time 0 is therefore saved as 0xFFFFFFFE.
    struct {
        uint32_t timer, now, saved;
    } save[] = {{0, 500, 0xFFFFFFFFu}, {400, 500, 0}, {500, 500, 0}, {700, 500, 200}, {0xFFFFFFFFu, 0, 0xFFFFFFFEu}};
    for (auto c : save) EXPECT_EQ(c.saved, SaveRecordUtil::timerToRecord(c.timer, c.now)) << c.timer << " " << c.now;
    // Loading adds the current time, 200 + 900 = 1100. A due timer loaded at time 0 becomes 1,
    // since 0 would read as no timer, and 0xFFFFFFFE + 10 stops at 0xFFFFFFFF instead of wrapping
    // to a small value.
    struct {
        uint32_t saved, now, timer;
    } load[] = {{0xFFFFFFFFu, 900, 0},         {0, 900, 900}, {200, 900, 1100}, {0, 0, 1}, {5, 0, 5},
                {0xFFFFFFFEu, 10, 0xFFFFFFFFu}};
    for (auto c : load) EXPECT_EQ(c.timer, SaveRecordUtil::timerFromRecord(c.saved, c.now)) << c.saved << " " << c.now;
}

TEST(SaveRecordUtil, RelativeTimes) {
    // Differences are signed, so a past tick survives: 200 - 1000 = -800, and restored at 5000 it
    // is 4200. Restored at 300 it would be -500, which is raised to 0.
    struct {
        int32_t tick, now, saved, restoredAt, restored;
    } cases[] = {
        {1500, 1000, 500, 3000, 3500},
        {200, 1000, -800, 300, 0},
        {200, 1000, -800, 5000, 4200},
        {0, 0, 0, 0, 0},
    };
    for (auto c : cases) {
        EXPECT_EQ(c.saved, SaveRecordUtil::timeToRelative(c.tick, c.now));
        EXPECT_EQ(c.restored, SaveRecordUtil::timeFromRelative(c.saved, c.restoredAt));
    }
    // Both directions stop at the end of the int32_t range: INT32_MIN - 5 and INT32_MAX + 5 would
    // overflow.
    EXPECT_EQ(INT32_MIN, SaveRecordUtil::timeToRelative(INT32_MIN, 5));
    EXPECT_EQ(INT32_MAX, SaveRecordUtil::timeFromRelative(INT32_MAX, 5));
}

TEST(SaveRecordUtil, ReplicaWord) {
    // The low 29 bits hold the source as a signed number and the top 3 bits the counter.
    // 0x40000000 sets only the middle counter bit, giving 2, and leaves 90000001 intact. In
    // 0x10000000 the highest source bit is set, so the source is negative, while 0x0FFFFFFF is the
    // largest positive one.
    struct {
        int32_t word, source, counter;
    } cases[] = {
        {-1, -1, 7},
        {0x1FFFFFFF, -1, 0},
        {90000001, 90000001, 0},
        {static_cast<int32_t>(0x40000000u | 90000001u), 90000001, 2},
        {0x0FFFFFFF, 0x0FFFFFFF, 0},
        {0x10000000, -0x10000000, 0},
    };
    for (auto c : cases) {
        EXPECT_EQ(c.source, SaveRecordUtil::replicaSource(c.word)) << c.word;
        EXPECT_EQ(c.counter, SaveRecordUtil::replicaCounter(c.word)) << c.word;
        // Rebuilding the word from its two parts must give the same source back.
        EXPECT_EQ(SaveRecordUtil::replicaSource(c.word),
                  SaveRecordUtil::replicaSource(SaveRecordUtil::makeReplica(c.source, c.counter)));
    }
}

TEST(SaveRecordUtil, ActionCodesFlagsAndDisturbBytes) {
    // Codes 0 and 5 come back unchanged; the other codes tried, negative ones included, fall back
    // to 1.
    struct {
        int8_t saved, restored;
    } actions[] = {{0, 0}, {5, 5}, {3, 1}, {1, 1}, {4, 1}, {-1, 1}};
    for (auto c : actions) EXPECT_EQ(c.restored, SaveRecordUtil::doActionFromRecord(c.saved)) << int(c.saved);
    // A saved flag is true for exactly 1, not for just any nonzero value.
    EXPECT_TRUE(SaveRecordUtil::flagFromRecord(1));
    EXPECT_FALSE(SaveRecordUtil::flagFromRecord(2));
    EXPECT_FALSE(SaveRecordUtil::flagFromRecord(-1));

    // A plain cast to uint8_t explains 1, 0 and -3 (256 - 3 = 253). Both -2 and -1 restore as 254
    // and ask for a rebroadcast, so -1 does not become 255.
    struct {
        int8_t saved;
        uint8_t restored;
        bool rebroadcast;
    } disturb[] = {{1, 1, false}, {0, 0, false}, {-3, 253, false}, {-2, 254, true}, {-1, 254, true}};
    for (auto c : disturb) {
        // Starts false in each case, so a mark set by an earlier one cannot carry over.
        bool mark = false;
        EXPECT_EQ(c.restored, SaveRecordUtil::disturbFromRecord(c.saved, mark)) << int(c.saved);
        EXPECT_EQ(c.rebroadcast, mark) << int(c.saved);
    }
}

TEST(SaveRecordUtil, RouteTrimming) {
    const int32_t route[] = {7, 9};
    // The last point is dropped when it equals the third argument: {7, 9} with 9 leaves 1, with 8
    // it stays 2. A count of 0 stays 0, with no last point to compare.
    EXPECT_EQ(1, SaveRecordUtil::routeCountToRecord(route, 2, 9));
    EXPECT_EQ(2, SaveRecordUtil::routeCountToRecord(route, 2, 8));
    EXPECT_EQ(0, SaveRecordUtil::routeCountToRecord(route, 0, 9));
    EXPECT_EQ(0, SaveRecordUtil::routeCountToRecord(route, 1, 7));
}

TEST(SaveRecordUtil, MovementNames) {
    // The name is cut at the first '#', and the action id is the number after the second, ended by
    // a further '#' if there is one. A missing or non-numeric id gives 0. With 63 characters the
    // name and its terminator just fill the 64 bytes; with 64 the name is refused and left empty,
    // yet the id 5 is still read.
    struct {
        std::string name;
        bool fits;
        std::string cut;
        int32_t actId;
    } cases[] = {
        {"walk#r#12", true, "walk", 12},
        {"walk#r", true, "walk", 0},
        {"walk", true, "walk", 0},
        {"walk#r#x", true, "walk", 0},
        {"walk#r#-4#z", true, "walk", -4},
        {std::string(63, 'm') + "#a#5", true, std::string(63, 'm'), 5},
        {std::string(64, 'm') + "#a#5", false, "", 5},
        {"", true, "", 0},
    };
    for (auto& c : cases) {
        // Left uninitialised, so the comparison below depends on splitMovementName ending the text
        // even when the name does not fit.
        char out[64];
        auto r = SaveRecordUtil::splitMovementName(c.name.c_str(), out, sizeof out);
        EXPECT_EQ(c.fits, r.nameFits) << c.name;
        EXPECT_EQ(c.cut, std::string(out)) << c.name;
        EXPECT_EQ(c.actId, r.actId) << c.name;
    }
}

TEST(SaveRecordUtil, WideningAndSoundMarks) {
    // -1 keeps its bit pattern through the unsigned record field and returns as -1.
    EXPECT_EQ(0xFFFFFFFFu, SaveRecordUtil::widenToRecord(-1));
    EXPECT_EQ(-1, SaveRecordUtil::narrowFromRecord(0xFFFFFFFFu));
    EXPECT_EQ(3u, SaveRecordUtil::widenToRecord(3));
    EXPECT_EQ(3, SaveRecordUtil::narrowFromRecord(3));
    EXPECT_EQ(64, SaveRecordUtil::soundMarksToRecord(64));
    // The 16 bits are kept and read as signed, so 0x8000 turns negative.
    EXPECT_EQ(-32768, SaveRecordUtil::soundMarksToRecord(0x8000));
}

TEST(SaveRecordUtil, WritersKeepTheTrueCount) {
    pelmobile::Villager_Serialize_Infos v;
    v.construct();
    std::vector<int32_t> route(51);
    for (size_t i = 0; i < route.size(); ++i) route[i] = static_cast<int32_t>(i);
    // The count is the number offered, 51, not the number the record accepts. packTLV then refuses
    // the record with -7, so a list that is too long is reported instead of shortened unnoticed.
    SaveRecordUtil::fillCounted(v.midRoutePoint, v.stSerialize_Size.wMidRoutePoint_size, route.begin(), route.end());
    EXPECT_EQ(51, v.stSerialize_Size.wMidRoutePoint_size);
    EXPECT_EQ(49, v.midRoutePoint[49]);
    std::vector<uint8_t> buf(8192);
    uint64_t used = 0;
    EXPECT_EQ(-7, v.packTLV(buf.data(), buf.size(), &used, true));
    route.resize(50);
    SaveRecordUtil::fillCounted(v.midRoutePoint, v.stSerialize_Size.wMidRoutePoint_size, route.begin(), route.end());
    EXPECT_EQ(0, v.packTLV(buf.data(), buf.size(), &used, true));

    // The capped form keeps the first entries and their number, and so packs.
    route.resize(51);
    SaveRecordUtil::fillCapped(v.midRoutePoint, v.stSerialize_Size.wMidRoutePoint_size, route.begin(), route.end());
    EXPECT_EQ(50, v.stSerialize_Size.wMidRoutePoint_size);
    EXPECT_EQ(49, v.midRoutePoint[49]);
    EXPECT_EQ(0, v.packTLV(buf.data(), buf.size(), &used, true));
    // The array has room for 300 entries, but an int8_t count ends at 127, so the smaller of the
    // two limits applies.
    int8_t small[300];
    int8_t smallCount = -1;
    SaveRecordUtil::fillCapped(small, smallCount, route.begin(), route.end());
    EXPECT_EQ(51, smallCount);
    std::vector<int32_t> many(200, 7);
    SaveRecordUtil::fillCapped(small, smallCount, many.begin(), many.end());
    EXPECT_EQ(127, smallCount);  // what the count holds
    // An empty range must overwrite the earlier count of 127 with 0.
    SaveRecordUtil::fillCapped(small, smallCount, many.begin(), many.begin());
    EXPECT_EQ(0, smallCount);

    // 63 characters and the terminator fill the field. A longer text returns false but still
    // leaves a terminated string, and a null pointer counts as an empty text that fits.
    EXPECT_TRUE(SaveRecordUtil::copyText(v.szArma_movName, std::string(63, 'a').c_str()));
    EXPECT_FALSE(SaveRecordUtil::copyText(v.szArma_movName, std::string(64, 'a').c_str()));
    EXPECT_EQ(63u, std::strlen(v.szArma_movName));
    EXPECT_TRUE(SaveRecordUtil::copyText(v.szArma_movName, nullptr));
    EXPECT_STREQ("", v.szArma_movName);
}
