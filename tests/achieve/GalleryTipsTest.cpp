/*
 * Checks GalleryTips, which keeps the hidden objects found in each stage and saves them as a blob
 * of seven segments. A stage runs in a fixed order: LoadNewStage picks the stored segment, PushObj
 * names the objects, clickHiddenObj marks finds, and FinishStage writes the segment back if
 * something changed. Stages 2 to 7 and 11 have the slots 0 to 6. Helpers build a blob from segment
 * bodies and copy out the current one, so tests compare whole blobs byte by byte.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Record/GalleryTips.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes blobOf(GalleryTips& g) {
    const uint8_t* p = nullptr;
    const int n = g.LeadToFile(&p);
    // The bytes are copied, so a result can still be compared after the object has changed its own
    // blob.
    return Bytes(p, p + n);
}

// A blob from segment bodies, slot 0 first.
Bytes makeBlob(const std::vector<Bytes>& bodies) {
    // Room for the total length, which is known only after the last segment and is filled in
    // below.
    Bytes out = {0, 0};
    for (const Bytes& b : bodies) {
        // A segment's length counts its own two bytes: the body {12, 28} is written as 4, 0, 12,
        // 28.
        out.push_back(uint8_t((b.size() + 2) & 0xFF));
        out.push_back(uint8_t((b.size() + 2) >> 8));
        out.insert(out.end(), b.begin(), b.end());
    }
    out[0] = uint8_t(out.size() & 0xFF);
    out[1] = uint8_t(out.size() >> 8);
    return out;
}

// Seven segments without a body, 2 bytes each, behind the 2 bytes of the total: 16.
const Bytes kEmpty = {0x10, 0x00, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0};

}  // namespace

TEST(GalleryTips, EmptyBlobIsSixteenBytes) {
    GalleryTips g;
    EXPECT_EQ(blobOf(g), kEmpty);
    EXPECT_TRUE(g.LoadFromSave({}));
    EXPECT_EQ(blobOf(g), kEmpty);
}

TEST(GalleryTips, GroupsAreRepresentedByTheirSmallestId) {
    GalleryTips g;
    g.LoadFromSave({});
    g.LoadNewStage(3);
    // Objects that share a number above 1 form one discovery, so 30, 12 and 31 end up under the id
    // 12.
    g.PushObj(30, 5);
    g.PushObj(12, 5);
    // The number 1 does not group: each object pushed with it is a discovery of its own, as the
    // stage 3 test with 5, 200, 20000 and 7 shows.
    g.PushObj(40, 1);
    g.PushObj(50, 0);  // not a hidden object
    g.PushObj(51, -2);
    g.PushObj(31, 5);
    EXPECT_EQ(g.getDiscoveries(), (std::map<int, uint8_t>{{12, 0}, {40, 0}}));
    EXPECT_EQ(g.tightClain(30), 12);
    EXPECT_EQ(g.tightClain(31), 12);
    // An object that is not hidden has no representative, and -1 says so.
    EXPECT_EQ(g.tightClain(50), -1);

    EXPECT_FALSE(g.IsDiscoveryObj(30));
    EXPECT_TRUE(g.clickHiddenObj(30));
    EXPECT_FALSE(g.clickHiddenObj(12));  // the same discovery
    EXPECT_TRUE(g.IsDiscoveryObj(31));
    EXPECT_FALSE(g.clickHiddenObj(50));
    EXPECT_FALSE(g.IsDiscoveryObj(77));
    EXPECT_EQ(g.getFoundCount(), 1);
    EXPECT_TRUE(g.isChanged());
}

TEST(GalleryTips, RepresentativeChainsResolveAnyOrder) {
    GalleryTips g;
    g.LoadNewStage(9);
    // The smallest id so far goes from 90 to 70, 50 and 20, so the representative changes three
    // times, and ids pushed early must still lead to the last one.
    const int ids[] = {90, 70, 80, 50, 60, 20};
    for (int id : ids) g.PushObj(id, 2);
    EXPECT_EQ(g.getDiscoveries(), (std::map<int, uint8_t>{{20, 0}}));
    for (int id : ids) EXPECT_EQ(g.tightClain(id), 20) << id;
    EXPECT_TRUE(g.clickHiddenObj(90));
}

TEST(GalleryTips, StoredFindsCountAtLoadAndAreNotRewritten) {
    GalleryTips g;
    // Slot 1 (stage 3) holds 12 and 40: differences 12 and 28.
    const Bytes blob = makeBlob({{}, {12, 28}, {}, {}, {}, {}, {}});
    EXPECT_TRUE(g.LoadFromSave(blob));
    g.LoadNewStage(3);
    // 30 arrives before 12, the id stored for their group, so the find can be matched only once 12
    // has been pushed.
    g.PushObj(30, 5);
    g.PushObj(12, 5);
    g.PushObj(40, 1);
    EXPECT_EQ(g.getFoundCount(), 2);
    EXPECT_FALSE(g.clickHiddenObj(30));
    EXPECT_FALSE(g.clickHiddenObj(40));
    // Stored finds do not count as changes, so FinishStage has nothing to write and the blob stays
    // the same.
    EXPECT_FALSE(g.isChanged());
    g.FinishStage(3);
    EXPECT_EQ(blobOf(g), blob);
}

TEST(GalleryTips, FinishStageCodesDifferences) {
    GalleryTips g;
    const Bytes before = makeBlob({{1}, {}, {9, 9}, {}, {}, {}, {4}});
    g.LoadFromSave(before);
    g.LoadNewStage(3);
    // 7 is pushed but not clicked below, so it must not appear in the saved segment.
    for (int id : {5, 200, 20000, 7}) g.PushObj(id, 1);
    for (int id : {5, 200, 20000}) EXPECT_TRUE(g.clickHiddenObj(id));
    g.FinishStage(3);
    EXPECT_FALSE(g.isChanged());
    // The differences are 5, 195 and 19800. 5 fits one byte; 195 is 0xC3 and takes two, 80 C3;
    // 19800 is 0x4D58 and takes three, C0 4D 58. The other segments keep their bytes.
    EXPECT_EQ(blobOf(g), makeBlob({{1}, {0x05, 0x80, 0xC3, 0xC0, 0x4D, 0x58}, {9, 9}, {}, {}, {}, {4}}));

    // Stage 11 is slot 6; stage 9 is not stored.
    g.LoadNewStage(11);
    // Slot 6 already holds 4, but a stored find is counted only when its object is pushed.
    EXPECT_EQ(g.getFoundCount(), 0);
    g.PushObj(4, 1);
    g.PushObj(10, 1);
    EXPECT_EQ(g.getFoundCount(), 1);
    EXPECT_TRUE(g.clickHiddenObj(10));
    g.FinishStage(11);
    const Bytes afterEleven = blobOf(g);
    // 10 is saved as its distance from 4, which is 6.
    EXPECT_EQ(afterEleven, makeBlob({{1}, {0x05, 0x80, 0xC3, 0xC0, 0x4D, 0x58}, {9, 9}, {}, {}, {}, {4, 6}}));
    g.LoadNewStage(9);
    g.PushObj(1, 1);
    g.clickHiddenObj(1);
    g.FinishStage(9);
    // A find in a stage without a slot is dropped at the end, and the blob stays as it was.
    EXPECT_EQ(blobOf(g), afterEleven);

    // Reading back gives the same finds.
    GalleryTips h;
    h.LoadFromSave(afterEleven);
    h.LoadNewStage(3);
    for (int id : {5, 200, 20000, 7}) h.PushObj(id, 1);
    EXPECT_EQ(h.getDiscoveries(), (std::map<int, uint8_t>{{5, 1}, {7, 0}, {200, 1}, {20000, 1}}));
}

TEST(GalleryTips, CodesAtTheirLimits) {
    // The top bits of the first byte give the width: 0 leaves 7 bits in one byte, 10 leaves 14 in
    // two and 11 leaves 22 in three. So the steps lie at 127, 16383 and 4194303, and 16384 becomes
    // C0 40 00.
    struct Case {
        uint32_t d;
        Bytes code;
    } cases[] = {
        {127, {0x7F}},
        {128, {0x80, 0x80}},
        {16383, {0xBF, 0xFF}},
        {16384, {0xC0, 0x40, 0x00}},
        {4194303, {0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Bytes out;
        GalleryTips::encodeDelta(out, c.d);
        EXPECT_EQ(out, c.code) << c.d;
        std::set<int> back;
        GalleryTips::decodeSegment(out.data(), out.size(), back);
        EXPECT_EQ(back, std::set<int>({int(c.d)})) << c.d;
    }
    // A code cut short by the segment's end ends the list.
    const Bytes cut = {0x05, 0xC0, 0x4D};
    std::set<int> back;
    GalleryTips::decodeSegment(cut.data(), cut.size(), back);
    EXPECT_EQ(back, std::set<int>({5}));
}

TEST(GalleryTips, DifferenceTooLargeEndsTheList) {
    GalleryTips g;
    g.LoadNewStage(2);
    // From 3 to 4194400 is 4194397, above the largest code of 4194303. The next difference, 100,
    // would fit, but it counts from an id that was not written, so the list has to stop there.
    for (int id : {3, 4194400, 4194500}) g.PushObj(id, 1);
    for (int id : {3, 4194400, 4194500}) g.clickHiddenObj(id);
    g.FinishStage(2);
    EXPECT_EQ(blobOf(g), makeBlob({{3}, {}, {}, {}, {}, {}, {}}));
}

TEST(GalleryTips, SixSegmentBlobGetsASeventh) {
    GalleryTips g;
    const Bytes six = makeBlob({{1}, {2}, {3}, {4}, {5}, {6}});
    EXPECT_TRUE(g.LoadFromSave(six));
    EXPECT_EQ(blobOf(g), makeBlob({{1}, {2}, {3}, {4}, {5}, {6}, {}}));
    // Stage 7 reads slot 5, the last one the shorter blob had, so adding a segment has not moved
    // the others.
    g.LoadNewStage(7);
    g.PushObj(6, 1);
    EXPECT_EQ(g.getFoundCount(), 1);
}

TEST(GalleryTips, DataBehindTheSeventhSegmentStays) {
    GalleryTips g;
    // An eighth segment belongs to no stage, but it has to be carried along when the blob is saved
    // again.
    Bytes blob = makeBlob({{}, {}, {}, {}, {}, {}, {}, {1, 2}});
    EXPECT_TRUE(g.LoadFromSave(blob));
    EXPECT_EQ(blobOf(g), blob);
}

TEST(GalleryTips, MalformedBlobs) {
    // A refused blob still gives the segments read before the fault: where the first one holds 9,
    // it is kept and the others start empty. A segment length below 2 is a fault, since the length
    // counts itself. A total of 2 with nothing behind it is accepted as seven empty segments.
    struct Case {
        const char* what;
        Bytes blob;
        bool taken;
        Bytes kept;
    } cases[] = {
        {"one byte", {0x10}, false, kEmpty},
        {"T below 2", {0x01, 0x00, 2, 0}, false, kEmpty},
        {"T past the blob", {0x20, 0x00, 2, 0, 2, 0}, false, kEmpty},
        {"negative T", {0xFF, 0xFF, 2, 0}, false, kEmpty},
        {"segment length 0",
         {0x08, 0x00, 0x03, 0x00, 0x09, 0x00, 0x00, 0x00},
         false,
         makeBlob({{9}, {}, {}, {}, {}, {}, {}})},
        {"segment past T", {0x07, 0x00, 0x03, 0x00, 0x09, 0x30, 0x00}, false, makeBlob({{9}, {}, {}, {}, {}, {}, {}})},
        {"half a length word", {0x06, 0x00, 0x03, 0x00, 0x09, 0x01}, false, makeBlob({{9}, {}, {}, {}, {}, {}, {}})},
        {"negative segment length", {0x06, 0x00, 0xFE, 0xFF, 0x00, 0x00}, false, kEmpty},
        {"T only", {0x02, 0x00}, true, kEmpty},
    };
    for (const Case& c : cases) {
        GalleryTips g;
        EXPECT_EQ(g.LoadFromSave(c.blob), c.taken) << c.what;
        EXPECT_EQ(blobOf(g), c.kept) << c.what;
        // These are the seven stages with a slot, so each segment left after the fault is decoded
        // once.
        for (int stage : {2, 3, 4, 5, 6, 7, 11}) g.LoadNewStage(stage);  // every segment decodes in bounds
    }
}

TEST(GalleryTips, LastDiscoveryReportsTheStageAchievement) {
    GalleryTips g;
    std::vector<short> told;
    g.setEmbeddedAchieveCallback([&](short index) { told.push_back(index); });
    g.LoadNewStage(4);
    g.PushObj(1, 1);
    g.PushObj(2, 1);
    EXPECT_TRUE(g.clickHiddenObj(1));
    // One of two discoveries is still open, so nothing is reported yet.
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(g.clickHiddenObj(2));
    EXPECT_EQ(told, std::vector<short>({106}));
    EXPECT_FALSE(g.clickHiddenObj(1));  // already found, all found: reported again
    EXPECT_EQ(told, std::vector<short>({106, 106}));
    // An unknown id gives no report even though the whole stage is found.
    EXPECT_FALSE(g.clickHiddenObj(3));  // unknown: nothing
    EXPECT_EQ(told.size(), 2u);
}

TEST(GalleryTips, NewStageClearsTheMaps) {
    GalleryTips g;
    g.LoadNewStage(2);
    g.PushObj(1, 1);
    g.clickHiddenObj(1);
    // The stage is left without FinishStage, so the find made in it is gone.
    g.LoadNewStage(3);
    EXPECT_TRUE(g.getDiscoveries().empty());
    EXPECT_EQ(g.getFoundCount(), 0);
    EXPECT_FALSE(g.isChanged());
    EXPECT_FALSE(g.IsDiscoveryObj(1));
    // LoadNewStage cleared the change mark, so this call writes nothing into the segment of stage
    // 2.
    g.FinishStage(2);  // nothing new since the stage began
    EXPECT_EQ(blobOf(g), kEmpty);
}

TEST(GalleryTips, InstanceRegistersItself) {
    {
        GalleryTips g;
        // The constructor sets the shared pointer and the destructor clears it, so code that
        // reaches the object through it depends on this scope.
        EXPECT_EQ(TSingleton<GalleryTips>::m_sSingleton, &g);
    }
    EXPECT_EQ(TSingleton<GalleryTips>::m_sSingleton, nullptr);
}
