/*
 * Checks how AchieveMgr counts reports, queues completions, and saves and merges progress. Most
 * tests fill a manager through AddItem, send values with pushProgress, then look at the item, the
 * completion queue or the blob from leadout. The merge tests pass such a blob to syncRecord, taken
 * either from another manager or from BlobWriter, which writes the slot layout by hand through
 * AchieveZip. An item is built from its id, its save slot, the progress that completes it and
 * whether it repeats.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Record/AchieveMgr.h"

namespace {

int16_t progressOf(const AchieveMgr& m, int id) {
    // An id missing from the table reads as -1, so an expected 0 also proves that the item is
    // there.
    const AchieveItem* it = m.getItem(id);
    return it ? it->progress : -1;
}

std::vector<uint8_t> blobOf(AchieveMgr& m) {
    std::vector<uint8_t> out;
    EXPECT_GT(m.leadout(out, 0), 0);
    return out;
}

// A blob written slot by slot, as an older or a foreign table would give it.
struct BlobWriter {
    AchieveZip zip;
    // Counts the slots written so far, because the marker that closes a slot depends on the slot's
    // number.
    int slot = 0;
    BlobWriter& repeat(int progress) {
        // A repeat slot is its progress followed by the bit 1, with no value list.
        zip.push(progress, true);
        zip.push(1, false);
        return marker();
    }
    BlobWriter& distinct(std::vector<int> values) {
        // A non-repeat slot states how many values it has, then the bit 0, then the values
        // themselves, so the count doubles as the progress.
        zip.push(int(values.size()), true);
        zip.push(0, false);
        for (int v : values) zip.push(v, true);
        return marker();
    }
    BlobWriter& marker() {
        // Slots 0, 3, 6 and so on close with the long marker and the others with the short one; a
        // reader expects the same rhythm.
        zip.SegmentSerialize(slot % 3 == 0);
        ++slot;
        return *this;
    }
    std::vector<uint8_t> done() {
        // Pending flag bits must be forced out before blobLength is asked, or the last slots would
        // lose their bits.
        zip.bitcombine(true);
        std::vector<uint8_t> out(zip.blobLength());
        zip.writeBlob(out.data(), out.size());
        return out;
    }
};

}  // namespace

TEST(AchieveMgr, EmptyTableGivesTheThirtyTwoByteBlob) {
    AchieveMgr m;
    const std::vector<uint8_t> blob = blobOf(m);
    // The head says 32 bytes in total and 8 flag bytes; 0x12 is the 18 value bytes. Each empty
    // slot gives the bits 01 and its marker, 11 for the six long ones and 0 for the twelve short
    // ones. That makes 6 * 4 + 12 * 3 = 60 bits, padded to 8 bytes, and 2 + 2 + 8 + 2 + 18 = 32.
    std::vector<uint8_t> want = {0x20, 0x00, 0x08, 0x00, 0x74, 0x9D, 0x27, 0x49, 0xD2, 0x74, 0x9D, 0x20, 0x12, 0x00};
    want.resize(32, 0x00);  // 18 zero values
    EXPECT_EQ(blob, want);
}

TEST(AchieveMgr, NonRepeatCountsEachValueOnce) {
    AchieveMgr m;
    ASSERT_TRUE(m.AddItem(AchieveItem(200, 0, 3, false)));
    std::vector<bool> told;
    m.setCompleteAchievementCallback([&](bool now) { told.push_back(now); });
    AchieveItem* item = const_cast<AchieveItem*>(m.getItem(200));
    struct Step {
        int value;
        int result;
        int progress;
    } steps[] = {{7, 0, 1}, {7, -1, 1}, {9, 0, 2}, {12, 1, 3}, {15, -1, 3}};
    for (const Step& s : steps) {
        // The result is checked on a copy, because pushProgress applies the same value to the
        // stored item and a value counts once: without the copy the second call would change
        // nothing.
        AchieveItem copy = *item;
        EXPECT_EQ(copy.updateProgress(s.value), s.result) << s.value;
        m.pushProgress(200, s.value, false);
        EXPECT_EQ(item->progress, s.progress) << s.value;
    }
    EXPECT_TRUE(item->completed);
    // The values 7 and 9 report false and 12, which completes the item, reports true; the second 7
    // and the 15 make no call.
    EXPECT_EQ(told, std::vector<bool>({false, false, true}));  // only reports that changed something
    EXPECT_EQ(m.nextQueue(), 200);
    EXPECT_TRUE(m.IsQueueEmpty());
    // Taking from an empty queue gives a marker value, not an achievement id.
    EXPECT_EQ(m.nextQueue(), AchieveMgr::kQueueEmpty);
}

TEST(AchieveMgr, ReportsThatAreIgnored) {
    AchieveMgr m;
    m.AddItem(AchieveItem(105, 0, 5, true));
    m.AddItem(AchieveItem(107, 1, 5, true));
    m.pushProgress(105, 1, true);  // the stage model counts ids up to 106 itself
    m.pushProgress(107, 1, true);
    m.pushProgress(105, 1, false);
    m.pushProgress(999, 1, false);  // not in the table
    // 70000 is above the range of a 16-bit id, so it must be turned away before it is used as one.
    m.pushProgress(70000, 1, false);
    // Each item has counted one report: 105 the one not flagged true, 107 the flagged one, since
    // it lies above the limit.
    EXPECT_EQ(progressOf(m, 105), 1);
    EXPECT_EQ(progressOf(m, 107), 1);
}

TEST(AchieveMgr, CompletionsQueueInOrderAndReachThePlatform) {
    AchieveMgr m;
    m.AddItem(AchieveItem(300, 0, 1, false));
    m.AddItem(AchieveItem(301, 1, 2, true));
    std::vector<int16_t> platform;
    m.setAchievementRecordCallback([&](int16_t id) { platform.push_back(id); });
    // Item 301 is reported first but needs two reports, so 300 completes before it and leads both
    // the queue and the platform's list.
    m.pushProgress(301, 0, false);
    m.pushProgress(300, 4, false);
    m.pushProgress(301, 0, false);
    EXPECT_EQ(platform, std::vector<int16_t>({300, 301}));
    EXPECT_EQ(m.nextQueue(), 300);
    EXPECT_EQ(m.nextQueue(), 301);
    platform.clear();
    // The queue is already drained here, and still both completed ids are sent to the platform
    // again.
    m.refullLists();
    EXPECT_EQ(platform, std::vector<int16_t>({300, 301}));
}

TEST(AchieveMgr, ProgressSumOneIsARepeatSlot) {
    AchieveMgr m;
    m.AddItem(AchieveItem(10, 0, 1, false));
    // The row says non-repeat, but with a single step there is no earlier value to tell apart, so
    // the item is kept as a repeat one.
    EXPECT_TRUE(m.getItem(10)->repeat);
    m.pushProgress(10, 42, false);
    // Slot 0 holds progress 1 and bit 1, no value list; the other slots are empty.
    BlobWriter w;
    w.repeat(1);
    for (int s = 1; s < 18; ++s) w.repeat(0);
    EXPECT_EQ(blobOf(m), w.done());
}

TEST(AchieveMgr, BlobRoundTrip) {
    AchieveMgr a;
    a.AddItem(AchieveItem(1, 0, 10, true));
    a.AddItem(AchieveItem(2, 4, 5, false));
    a.AddItem(AchieveItem(3, 17, 2, false));
    a.AddItem(AchieveItem(4, 40, 2, true));  // kept, never saved
    for (int i = 0; i < 3; ++i) a.pushProgress(1, 0, false);
    // 300 takes two value bytes and 5 takes one, so this slot mixes both widths; slot 17 below is
    // the last one saved.
    a.pushProgress(2, 300, false);
    a.pushProgress(2, 5, false);
    a.pushProgress(3, 1, false);
    a.pushProgress(3, 2, false);
    a.pushProgress(4, 0, false);
    const std::vector<uint8_t> blob = blobOf(a);

    AchieveMgr b;
    b.AddItem(AchieveItem(1, 0, 10, true));
    b.AddItem(AchieveItem(2, 4, 5, false));
    b.AddItem(AchieveItem(3, 17, 2, false));
    b.AddItem(AchieveItem(4, 40, 2, true));
    EXPECT_TRUE(b.syncRecord(blob.data(), blob.size()));
    EXPECT_EQ(progressOf(b, 1), 3);
    EXPECT_EQ(b.getItem(2)->counted, std::set<int16_t>({5, 300}));
    EXPECT_EQ(progressOf(b, 2), 2);
    EXPECT_TRUE(b.getItem(3)->completed);
    EXPECT_EQ(progressOf(b, 4), 0);
    // Saving again gives the same bytes, although item 4 stands at 1 in the first manager and at 0
    // in the second.
    EXPECT_EQ(blobOf(b), blob);
}

TEST(AchieveMgr, LeadoutWithHeadRoomAndIntoABuffer) {
    AchieveMgr m;
    std::vector<uint8_t> out;
    // The return value counts the blob alone; the vector is one byte longer for the room kept in
    // front, so the blob's first byte is at index 1.
    ASSERT_EQ(m.leadout(out, 1), 32);
    ASSERT_EQ(out.size(), 33u);
    EXPECT_EQ(out[1], 0x20);
    uint8_t buf[40] = {};
    EXPECT_EQ(m.leadout(buf + 1, sizeof(buf) - 1), 32);
    EXPECT_EQ(std::vector<uint8_t>(buf + 1, buf + 33), std::vector<uint8_t>(out.begin() + 1, out.end()));
    EXPECT_EQ(m.leadout(buf, 31), 0);  // the caller's buffer is too small
}

TEST(AchieveMgr, MergeTakesTheLargerProgressAndTheUnionOfValues) {
    AchieveMgr m;
    m.AddItem(AchieveItem(1, 0, 20, true));
    m.AddItem(AchieveItem(2, 1, 20, true));
    m.AddItem(AchieveItem(3, 2, 4, false));
    for (int i = 0; i < 7; ++i) m.pushProgress(1, 0, false);
    m.pushProgress(2, 0, false);
    m.pushProgress(3, 1, false);
    m.pushProgress(3, 2, false);

    BlobWriter w;
    // Slot 2 has 1 and 2 locally and 2, 3 and 4 in the cloud; the union has four values, which
    // completes item 3.
    w.repeat(5).repeat(9).distinct({2, 3, 4});
    const std::vector<uint8_t> cloud = w.done();
    EXPECT_TRUE(m.syncRecord(cloud.data(), cloud.size()));
    EXPECT_EQ(progressOf(m, 1), 7);  // local 7 beats cloud 5
    EXPECT_EQ(progressOf(m, 2), 9);
    EXPECT_EQ(progressOf(m, 3), 4);
    EXPECT_TRUE(m.getItem(3)->completed);
    EXPECT_TRUE(m.IsQueueEmpty());  // a merge completes without a pop-up
}

TEST(AchieveMgr, MergeOfAShortBlobLeavesLaterSlots) {
    AchieveMgr m;
    for (int s = 0; s < 18; ++s) m.AddItem(AchieveItem(int16_t(500 + s), uint8_t(s), 50, true));
    for (int s = 0; s < 18; ++s) m.pushProgress(500 + s, 0, false);
    BlobWriter w;
    w.repeat(4).repeat(5).repeat(6);  // stops after slot 2
    const std::vector<uint8_t> cloud = w.done();
    EXPECT_TRUE(m.syncRecord(cloud.data(), cloud.size()));
    EXPECT_EQ(progressOf(m, 500), 4);
    EXPECT_EQ(progressOf(m, 502), 6);
    // The blob ends after three slots, which is no fault, and the slots it does not reach keep the
    // one report made above.
    for (int s = 3; s < 18; ++s) EXPECT_EQ(progressOf(m, 500 + s), 1) << s;
}

TEST(AchieveMgr, BadCloudCopiesKeepLocalProgress) {
    auto local = [] {
        auto m = std::make_unique<AchieveMgr>();
        m->AddItem(AchieveItem(1, 0, 20, true));
        m->AddItem(AchieveItem(2, 1, 20, false));
        m->AddItem(AchieveItem(3, 2, 20, true));
        for (int i = 0; i < 3; ++i) m->pushProgress(1, 0, false);
        m->pushProgress(2, 8, false);
        m->pushProgress(3, 0, false);
        return m;
    };
    {
        // Slot 1 is a repeat slot in the cloud copy: slot 0 is merged, the rest keeps its progress.
        auto m = local();
        BlobWriter w;
        w.repeat(9).repeat(9).repeat(9);
        const std::vector<uint8_t> cloud = w.done();
        // The result is false although slot 0 was already merged: a failed merge is not rolled
        // back.
        EXPECT_FALSE(m->syncRecord(cloud.data(), cloud.size()));
        EXPECT_EQ(progressOf(*m, 1), 9);
        EXPECT_EQ(progressOf(*m, 2), 1);
        EXPECT_EQ(m->getItem(2)->counted, std::set<int16_t>({8}));
        EXPECT_EQ(progressOf(*m, 3), 1);
    }
    {
        // A missing marker after slot 0: nothing is merged, nothing is reset.
        auto m = local();
        AchieveZip z;
        z.push(9, true);
        z.push(1, false);
        // Slot 0 has to close with the long marker, and it is checked before the slot's 9 is taken
        // over.
        z.SegmentSerialize(false);
        z.bitcombine(true);
        std::vector<uint8_t> cloud(z.blobLength());
        z.writeBlob(cloud.data(), cloud.size());
        EXPECT_FALSE(m->syncRecord(cloud.data(), cloud.size()));
        EXPECT_EQ(progressOf(*m, 1), 3);
    }
    {
        // A non-repeat slot that states more values than the stream holds.
        auto m = local();
        BlobWriter w;
        w.repeat(9);
        // Six values are stated and one follows, so the value stream runs dry inside the list and
        // the slot is dropped; slot 0 stays merged.
        w.zip.push(6, true);
        w.zip.push(0, false);
        w.zip.push(1, true);
        const std::vector<uint8_t> cloud = w.done();
        EXPECT_FALSE(m->syncRecord(cloud.data(), cloud.size()));
        EXPECT_EQ(progressOf(*m, 1), 9);
        EXPECT_EQ(progressOf(*m, 2), 1);
    }
    {
        // Lengths that disagree with the blob: refused whole.
        auto m = local();
        BlobWriter w;
        w.repeat(9);
        std::vector<uint8_t> cloud = w.done();
        // The total length now claims one byte more than the buffer has.
        cloud[0] = uint8_t(cloud[0] + 1);
        EXPECT_FALSE(m->syncRecord(cloud.data(), cloud.size()));
        EXPECT_FALSE(m->syncRecord(cloud.data(), 3));
        EXPECT_EQ(progressOf(*m, 1), 3);
        // An absent cloud copy counts as a success with nothing to merge.
        EXPECT_TRUE(m->syncRecord(nullptr, 0));
        EXPECT_EQ(progressOf(*m, 1), 3);
    }
}

TEST(AchieveMgr, BlobTooLongForItsLengthFieldsIsNotWritten) {
    AchieveMgr m;
    // A goal of 30000 keeps the items from completing, so all 1000 values of each slot are
    // counted.
    for (int s = 0; s < 18; ++s) m.AddItem(AchieveItem(int16_t(s), uint8_t(s), 30000, false));
    for (int s = 0; s < 18; ++s)
        for (int v = 0; v < 1000; ++v) m.pushProgress(s, 1000 + v, false);  // two bytes each: 36,000 bytes
    std::vector<uint8_t> out = {1, 2, 3};
    // The length fields cannot state 36,000, as they are read as signed 16-bit numbers; the call
    // gives 0 and leaves the caller's vector untouched.
    EXPECT_EQ(m.leadout(out, 0), 0);
    EXPECT_EQ(out, std::vector<uint8_t>({1, 2, 3}));
    m.pushProgress(0, 0, false);
    m.cleanProgress();
    EXPECT_EQ(m.leadout(out, 0), 32);
}

TEST(AchieveMgr, SlotsAndIdsShared) {
    AchieveMgr m;
    EXPECT_TRUE(m.AddItem(AchieveItem(8, 3, 5, true)));
    EXPECT_FALSE(m.AddItem(AchieveItem(8, 4, 9, true)));  // the first row of an id wins
    EXPECT_EQ(m.getItem(8)->serialID, 3);
    EXPECT_TRUE(m.AddItem(AchieveItem(6, 3, 5, true)));  // the same slot: the lower id is saved
    m.pushProgress(8, 0, false);
    m.pushProgress(6, 0, false);
    m.pushProgress(6, 0, false);
    const std::vector<uint8_t> blob = blobOf(m);
    AchieveMgr n;
    n.AddItem(AchieveItem(6, 3, 5, true));
    n.syncRecord(blob.data(), blob.size());
    // The 2 comes from id 6; had id 8 been saved for slot 3, this would read 1.
    EXPECT_EQ(progressOf(n, 6), 2);
}
