/*
 * Builds index files byte by byte and digests with a chosen word sum, then checks how the pack
 * index loads, probes, grows and rebuilds. A case damages a well-formed file from indexFile and
 * has its check value stamped again before a new manager reads it. The table tests call Lookup
 * first and pass its slot on, so nothing may move slots in between. Entry 0 is taken from the
 * start, so an index without names counts one entry.
 */
#include <cstring>
#include <map>
#include <random>

#include "Common/MD5Manager.h"
#include "Common/ProgramConstants.h"
#include "Fixture.h"

namespace {

// An index file of these names, with a header that a case may then break.
std::vector<unsigned char> indexFile(CommonDOVLib& lib, const std::vector<std::string>& names, uint32_t slots,
                                     uint32_t version) {
    // Each record carries its place in the list as its duplicate number, so a test can tell which
    // name a lookup found: "b/c.lua", second of three, has 1.
    std::vector<PackIndex::Record> recs;
    for (size_t i = 0; i < names.size(); i++) {
        PackIndex::Record r;
        pack_index::NameDigest(names[i].c_str(), r.digest);
        r.duplicate = (uint32_t)i;
        recs.push_back(r);
    }
    return PackIndex::BuildFile(lib, recs, slots, version);
}

// Low byte first whatever the host's order: 0x7FFFFFFF at offset 10 becomes FF FF FF 7F. The four
// bytes must already exist in the file.
void le32(std::vector<unsigned char>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) f[at + i] = (unsigned char)(v >> (8 * i));
}

// A digest whose word sum is c: every such digest has the same probe sequence.
void digestWithSum(unsigned char d[16], uint32_t c, uint32_t variant) {
    // The variant cancels out and the last two words add up to 0 modulo 2^32. With c = 1000 and
    // variant 3 the words are 997, 3, 0x1234 and -0x1234, so different variants give different
    // digests with the same sum.
    uint32_t w[4] = {c - variant, variant, 0x1234u, 0u - 0x1234u};
    std::memcpy(d, w, 16);
}

}  // namespace

TEST(PackIndexDigest, NamesThatMeanTheSameFile) {
    unsigned char a[16], b[16], c[16];
    ASSERT_TRUE(pack_index::NameDigest("game_field/config/stageInfo.slk", a));
    ASSERT_TRUE(pack_index::NameDigest("GAME_FIELD\\config\\stageinfo.slk", b));
    ASSERT_TRUE(pack_index::NameDigest("\\game_field/config//stageInfo.slk", c));
    EXPECT_EQ(0, std::memcmp(a, b, 16));
    EXPECT_EQ(0, std::memcmp(a, c, 16));
    // Up to 64 characters a name is hashed as 64 bytes, longer ones as their own length.
    for (size_t len : {10, 64, 65}) {
        std::string name(len, 'n');
        unsigned char got[16], want[16];
        pack_index::NameDigest(name.c_str(), got);
        std::vector<unsigned char> block(std::max<size_t>(len, 64), 0);
        std::memcpy(block.data(), name.data(), len);
        CMD5_Manager::Digest(block.data(), len <= 64 ? 64 : len, program_constants::kIndexNameDigestSeed, want);
        EXPECT_EQ(0, std::memcmp(got, want, 16)) << len;
    }
}

TEST(PackIndexProbe, Sequence) {
    unsigned char d[16];
    digestWithSum(d, 1000, 3);
    // With 101 slots the early probes double the sum, take it modulo 100 and add 1, which gives
    // slot 1 for 1000, 2000 and 32000 alike. Probe 7 steps on from the value of probe 5 instead: 1
    // + 7 = 8.
    EXPECT_EQ(pack_index::BuildHashValue(d, 101, 0), 1000u % 100 + 1);
    EXPECT_EQ(pack_index::BuildHashValue(d, 101, 1), 2000u % 100 + 1);
    EXPECT_EQ(pack_index::BuildHashValue(d, 101, 5), 32000u % 100 + 1);
    EXPECT_EQ(pack_index::BuildHashValue(d, 101, 7), (32000u % 100 + 1 + 7) % 101);
}

TEST_F(FilesTest, IndexHeaderTable) {
    const std::vector<std::string> names = {"a.slk", "b/c.lua", "d.png"};
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> breakIt;
        bool valid;
    } cases[] = {
        {"valid", [](auto&) {}, true},
        {"bad mark", [](auto& f) { f[0] = 'Y'; }, false},
        {"bad check value", [](auto& f) { f[60] ^= 1; }, false},
        {"old version", [](auto& f) { f[6] = 66; }, false},
        {"55 bytes", [](auto& f) { f.resize(55); }, false},
        {"partial record", [](auto& f) { f.resize(f.size() - 3); }, false},
        {"slot count 0", [](auto& f) { le32(f, 10, 0); }, false},
        {"slot count 1", [](auto& f) { le32(f, 10, 1); }, false},
        {"slot count absurd", [](auto& f) { le32(f, 10, 0x7FFFFFFF); }, false},
        {"duplicate slots", [](auto& f) { std::memcpy(&f[56 + 24], &f[56], 4); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = indexFile(*fm, names, 5000, 0x1F3);
        c.breakIt(f);
        // With a fresh check value the loader gets as far as the damage itself; with a stale one
        // these cases could fail on the check value alone. The case about the check value has to
        // keep its stale one.
        if (f.size() >= 6 && std::string(c.what) != "bad check value")
            fm->SetCRCFull(f.data(), (unsigned)f.size(), 6, 2);
        put("pkg/common/xHash.bin", std::string(f.begin(), f.end()));
        auto m = std::make_unique<CFileManagerLight>();
        uint32_t v = m->ReadSystemIndex();
        if (c.valid) {
            EXPECT_EQ(v, 0x1F3u);
            EXPECT_EQ(m->index().slotCount(), 5000u);
            EXPECT_EQ(m->index().entryCount(), 4u);
            EXPECT_EQ(m->getDynamicVersion(), 917);
            EXPECT_STREQ(m->getDisplayVersion(), "1.1.917");
            EXPECT_EQ(m->getNetworkVersion(), 917 * 65536);
            uint32_t dup = 0;
            EXPECT_NE(m->GetFileHash("B\\C.lua", &dup), 0xFFFFFFFFu);
            EXPECT_EQ(dup, 1u);
        } else {
            // One bad field rejects the whole file: the result is 0 and the manager runs on the
            // default index, which holds entry 0 alone.
            EXPECT_EQ(v, 0u);
            EXPECT_EQ(m->index().slotCount(), PackIndex::kDefaultSlots);
            EXPECT_EQ(m->index().entryCount(), 1u);
            EXPECT_EQ(m->getDynamicVersion(), 674);
        }
    }
    // A missing file gives the default index as well.
    std::filesystem::remove(root / "pkg/common/xHash.bin");
    auto m = std::make_unique<CFileManagerLight>();
    EXPECT_EQ(m->ReadSystemIndex(), 0u);
    EXPECT_TRUE(m->index().usable());
}

TEST_F(FilesTest, IndexHeaderOnlyAndEndMarker) {
    auto f = indexFile(*fm, {}, 777, 5);
    ASSERT_EQ(f.size(), 56u);
    put("pkg/common/xHash.bin", std::string(f.begin(), f.end()));
    auto m = std::make_unique<CFileManagerLight>();
    EXPECT_EQ(m->ReadSystemIndex(), 5u);
    EXPECT_EQ(m->index().slotCount(), 777u);
    EXPECT_EQ(m->index().entryCount(), 1u);

    // With 100 slots the valid slot numbers are 0 to 99, so a record with slot 100 stops the
    // reading. Entry 0 and "a" remain, and "c" is not reached although its record is whole.
    f = indexFile(*fm, {"a", "b", "c"}, 100, 5);
    le32(f, 56 + 24, 100);  // the second record ends the list
    fm->SetCRCFull(f.data(), (unsigned)f.size(), 6, 2);
    put("pkg/common/xHash.bin", std::string(f.begin(), f.end()));
    m = std::make_unique<CFileManagerLight>();
    EXPECT_EQ(m->ReadSystemIndex(), 5u);
    EXPECT_EQ(m->index().entryCount(), 2u);
}

TEST(PackIndexTable, GrowthAndRebuildFlag) {
    PackIndex idx;
    idx.InitDefault();
    EXPECT_EQ(idx.entryCapacity(), 1000u);
    unsigned char d[16];
    // Entry 0 and 999 names fill the first 1000 places. The capacity is 2000 by then, so growth
    // comes with the last free place, not with the name after it.
    for (uint32_t i = 0; i < 999; i++) {
        digestWithSum(d, 0x9E3779B9u * (i + 1), i);
        bool found;
        uint32_t slot = idx.Lookup(d, &found);
        ASSERT_FALSE(found);
        ASSERT_NE(idx.Add(slot, d), 0);
    }
    EXPECT_EQ(idx.entryCount(), 1000u);
    EXPECT_EQ(idx.entryCapacity(), 2000u);

    // Five names on one probe sequence: the sixth ends on an empty slot at its sixth probe.
    PackIndex small;
    small.InitDefault();
    for (uint32_t v = 1; v <= 5; v++) {
        digestWithSum(d, 4242, v);
        bool found;
        ASSERT_NE(small.Add(small.Lookup(d, &found), d), 0);
    }
    EXPECT_FALSE(small.rebuildFlag());
    digestWithSum(d, 4242, 6);
    bool found;
    small.Lookup(d, &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(small.rebuildFlag());
    // Lookup only sets the flag; the slots change here. They depend on the slot count, so the
    // names are placed anew and slot numbers taken before this call are stale.
    EXPECT_TRUE(small.RebuildIfFlagged());
    EXPECT_EQ(small.slotCount(), 30000u);
    for (uint32_t v = 1; v <= 5; v++) {
        digestWithSum(d, 4242, v);
        small.Lookup(d, &found);
        EXPECT_TRUE(found);
    }
}

TEST(PackIndexTable, NeverWrapsItsCapacityAndBoundsItsProbes) {
    PackIndex idx;
    idx.InitDefault();
    unsigned char d[16];
    // A full table: the lookup gives up after one pass instead of looping.
    std::vector<unsigned char> f(56 + 3 * 24, 0);
    // A header by hand: the mark in bytes 0 and 1, the format version at 6, the record count at 8,
    // the slot count at 10. The 24-byte records from offset 56 take slots 0, 1 and 2, so no empty
    // slot is left to end a lookup.
    f[0] = 'X';
    f[1] = 'r';
    f[6] = 67;
    f[8] = 3;
    f[10] = 3;  // three slots
    for (int i = 0; i < 3; i++) {
        f[56 + 24 * i] = (unsigned char)i;
        f[56 + 24 * i + 4] = (unsigned char)(i + 1);
    }
    CommonDOVLib lib;
    lib.SetCRCFull(f.data(), (unsigned)f.size(), 6, 2);
    uint32_t v;
    ASSERT_EQ(idx.Load(lib, f.data(), f.size(), v), PackIndex::LoadResult::Ok);
    digestWithSum(d, 77, 9);
    bool found;
    // None of the three digests matches and no slot is free, so there is no slot to return. The
    // rebuild then turns three slots into nine.
    EXPECT_EQ(idx.Lookup(d, &found), pack_index::kNoSlot);
    EXPECT_TRUE(idx.rebuildFlag());
    EXPECT_TRUE(idx.RebuildIfFlagged());
    EXPECT_EQ(idx.slotCount(), 9u);
    // Record count 65535 in the header: the capacity stops at 65535 entries instead of wrapping.
    f[8] = 0xFF;
    f[9] = 0xFF;
    lib.SetCRCFull(f.data(), (unsigned)f.size(), 6, 2);
    ASSERT_EQ(idx.Load(lib, f.data(), f.size(), v), PackIndex::LoadResult::Ok);
    EXPECT_EQ(idx.entryCapacity(), 65535u);
    EXPECT_EQ(idx.entryCount(), 4u);
}

TEST(PackIndexTable, RandomizedAgainstAMap) {
    std::mt19937 rng(12345);
    PackIndex idx;
    idx.InitDefault();
    std::map<uint32_t, uint32_t> model;  // key -> duplicate number
    // The key is the variant, so 600 keys have different digests but share 37 sums, about 16 keys
    // to a probe sequence. Keys 5 and 42 collide, for example.
    auto digestOf = [](uint32_t key, unsigned char d[16]) {
        // Few probe sequences, so collisions, long probes and tombstones are common.
        digestWithSum(d, (key % 37) * 2654435761u, key);
    };
    for (int step = 0; step < 20000; step++) {
        uint32_t key = rng() % 600;
        unsigned char d[16];
        digestOf(key, d);
        bool found;
        uint32_t slot = idx.Lookup(d, &found);
        ASSERT_EQ(found, model.count(key) == 1) << step;
        int op = rng() % 3;
        if (op == 0 && !found) {
            uint16_t e = idx.Add(slot, d);
            ASSERT_NE(e, 0);
            idx.entry(e)->duplicate = key + 1;
            model[key] = key + 1;
        } else if (op == 1 && found) {
            idx.Erase(idx.entryAt(slot));
            model.erase(key);
        } else if (found) {
            ASSERT_EQ(idx.entry(idx.entryAt(slot))->duplicate, model[key]);
        }
        // The rebuild waits until this step's slot is no longer needed, because it gives the names
        // new slots.
        if (step % 997 == 0) idx.RebuildIfFlagged();
        ASSERT_EQ(idx.entryCount(), model.size() + 1);
    }
    for (auto& [key, dup] : model) {
        unsigned char d[16];
        digestOf(key, d);
        bool found;
        uint32_t slot = idx.Lookup(d, &found);
        ASSERT_TRUE(found);
        EXPECT_EQ(idx.entry(idx.entryAt(slot))->duplicate, dup);
    }
}
