// The root record of a stage snapshot and its nested records, through the codec.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Protocol/SaveRecords.h"
#include "RecordWalk.h"

using namespace pelmobile;

namespace {

// Packs snapshot records to bytes with packTLV, reads them back with unpackTLV, and checks the
// result codes, the exact bytes and the printed text. The helpers share the work: makeRoot gives a
// constructed root on the heap, packRoot returns just the bytes used, hexOf shows a record as hex,
// and expectRoundTrip joins packing, unpacking and comparing. A record is constructed before a
// test sets fields or counts in it. No state is shared between the tests.
std::unique_ptr<City_Serialize_Infos> makeRoot() {
    auto r = std::make_unique<City_Serialize_Infos>();
    r->construct();
    return r;
}

// The result code goes out through rc only if the caller passes one. The buffer is cut to the used
// length even after a failure, so callers that expect an error look at rc and ignore the bytes.
std::vector<uint8_t> packRoot(const City_Serialize_Infos& r, bool varint, int* rc = nullptr) {
    std::vector<uint8_t> buf(kSnapshotBufferSize);
    uint64_t used = 0;
    int result = r.packTLV(buf.data(), buf.size(), &used, varint);
    if (rc) *rc = result;
    buf.resize(used);
    return buf;
}

// Prints two digits per byte with a space between, so byte i starts at column 3 * i; the substring
// checks below count on that. It uses EXPECT because gtest's ASSERT macros need a function that
// returns void.
template <class R>
std::string hexOf(const R& r, bool varint) {
    std::vector<uint8_t> buf(1 << 20);
    uint64_t used = 0;
    EXPECT_EQ(0, r.packTLV(buf.data(), buf.size(), &used, varint));
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (uint64_t i = 0; i < used; ++i) {
        if (i) s += ' ';
        s += d[buf[i] >> 4];
        s += d[buf[i] & 15];
    }
    return s;
}

// Takes the original by non-const reference because it changes it before comparing. Tests call it
// twice on one root, so that change must leave the root fit for packing.
void expectRoundTrip(City_Serialize_Infos& original, bool varint) {
    int rc = -1;
    std::vector<uint8_t> bytes = packRoot(original, varint, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_LT(bytes.size(), kSnapshotBufferSize);
    auto back = makeRoot();
    uint64_t used = 0;
    ASSERT_EQ(0, back->unpackTLV(bytes.data(), bytes.size(), &used));
    EXPECT_EQ(bytes.size(), used);
    // memcmp looks at every byte of both objects, so state that differs without being part of the
    // packed data has to be cleared on both sides first.
    recordwalk::clearPresence(original);
    recordwalk::clearPresence(*back);
    EXPECT_EQ(0, std::memcmp(&original, back.get(), sizeof original)) << (varint ? "varint" : "fixed");
}

}  // namespace

TEST(SnapshotRecords, FullRootRoundTripsInBothForms) {
    auto root = makeRoot();
    recordwalk::Filler f(true);
    recordwalk::fill(*root, f);
    // These three lines prove that the filler reached the limits: 450 villagers, 80 entries in the
    // last of them, and 3071 characters of text. Otherwise the size checks below would not cover
    // the largest root.
    EXPECT_EQ(450, root->stVillager_mgr_infos.iVVillagers_size);
    EXPECT_EQ(80, root->stVillager_mgr_infos.astVVillagers[449].stSerialize_Size.wInterruptRepeat_size);
    EXPECT_EQ(3071u, std::strlen(root->szLua_data));
    expectRoundTrip(*root, true);
    expectRoundTrip(*root, false);
    // The computed maximum must cover the real packed size and itself stay below the buffer size,
    // so that a full root can be packed.
    uint64_t max = 0;
    ASSERT_EQ(0, root->getTLVMaxPackedSize(&max, true));
    EXPECT_LE(packRoot(*root, true).size(), max);
    EXPECT_LT(max, kSnapshotBufferSize);
}

TEST(SnapshotRecords, TypicalRootRoundTripsInBothForms) {
    auto root = makeRoot();
    recordwalk::Filler f(false, 99);
    recordwalk::fill(*root, f);
    expectRoundTrip(*root, true);
    expectRoundTrip(*root, false);
}

TEST(SnapshotRecords, OversizedListsFailToPack) {
    auto root = makeRoot();
    pelmobile::Villager_Mgr_Serialize_Infos& v = root->stVillager_mgr_infos;
    // Each case breaks one count and sets it back to 0, so the next result comes from its own list
    // alone. Too large gives -7 (451 where 450 fit), negative gives -6.
    struct {
        int32_t* count;
        int32_t value;
        int rc;
    } cases[] = {
        {&v.iVAceVillages_size, 451, -7},
        {&v.iVJetGenerator_size, 101, -7},
        {&v.iVJetDelayInfo_size, 501, -7},
        {&v.iVObjWaits_size, -1, -6},
        {&root->iMvBuildingStates_size, 301, -7},
        {&root->stAngel_mgr_infos.iM_vAngels_size, 21, -7},
        {&root->stEffectPlay_mgr_infos.iEffectPlayInfos_size, 513, -7},
        {&root->stBattle_record_infos.iBattleRecord_soulCaches_size, 101, -7},
        {&root->stStage_mgr_infos.iTabloidFresh_size, 11, -7},
    };
    for (auto c : cases) {
        *c.count = c.value;
        int rc = 0;
        packRoot(*root, true, &rc);
        EXPECT_EQ(c.rc, rc) << c.value;
        *c.count = 0;
    }
    // One news entry must be counted, or the bad count inside it would not be reached.
    root->stTabloid_mgr_infos.nNews_size = 1;
    root->stTabloid_mgr_infos.astNews[0].iObjQue_size = 41;
    int rc = 0;
    packRoot(*root, true, &rc);
    EXPECT_EQ(-7, rc);
    root->stTabloid_mgr_infos.astNews[0].iObjQue_size = 0;
    // Unsigned counts in the villager record are checked against their caps only.
    v.iVVillagers_size = 1;
    // 21 is refused and 20 accepted, which places the limit exactly.
    v.astVVillagers[0].stSerialize_Size.wM_siteDisturb_size = 21;
    packRoot(*root, true, &rc);
    EXPECT_EQ(-7, rc);
    v.astVVillagers[0].stSerialize_Size.wM_siteDisturb_size = 20;
    packRoot(*root, true, &rc);
    EXPECT_EQ(0, rc);
}

TEST(SnapshotRecords, FieldsWithCountZeroAreLeftOut) {
    Serialize_TabloId_Info t;
    t.construct();
    t.iSid = 3;
    // After AA come four length bytes, high byte first, that include the header: 5 + 10 = 15 = 0F.
    // Each tag is the field id times 16 plus the wire type, so 10 is id 1 as a varint, and 3 is
    // written as 06 in zigzag form. The list at the end is missing altogether.
    EXPECT_EQ("AA 00 00 00 0F 10 06 20 00 30 00 40 00 50 00", hexOf(t, true));
    EffectPlay_Mgr_Infos e;
    e.construct();
    EXPECT_EQ("AA 00 00 00 07 10 00", hexOf(e, true));
    MutualComposite_Mgr_infos m;
    m.construct();
    // The count, then stBindReclaim with its four zero offsets and two ids; no field 2.
    std::string hex = hexOf(m, true);
    // The length byte at columns 12 to 14 is skipped, so the check does not depend on the nested
    // record's size. Column 15 is the first byte after the header, and 35 is the tag of id 3 with
    // wire type 5.
    EXPECT_EQ("AA 00 00 00 ", hex.substr(0, 12));
    EXPECT_EQ("10 00 35 ", hex.substr(15, 9));
    Jet_Villager_Serialize_Infos j;
    j.construct();
    hex = hexOf(j, true);
    // The leading space ties the match to a whole byte: 55 and 65 would be the tags of ids 5 and 6
    // with a length after them.
    EXPECT_EQ(std::string::npos, hex.find(" 55 00")) << hex;
    EXPECT_EQ(std::string::npos, hex.find(" 65 00")) << hex;
    // A fixed array is always written whole: ten zeros of doubleExtinctID.
    Stage_Mgr_Serialize_Infos s;
    s.construct();
    hex = hexOf(s, true);
    EXPECT_NE(std::string::npos, hex.find("45 00 00 00 0A 00 00 00 00 00 00 00 00 00 00")) << hex;
    // The tag 30 * 16 + 5 = 485 needs two varint bytes: its low seven bits with the continuation
    // bit are E5, the rest is 03.
    EXPECT_EQ(std::string::npos, hex.find("E5 03")) << hex;  // no tabloidFresh (id 30)
    // Unpacking data without the array leaves the elements as they were and the count 0.
    std::vector<uint8_t> in(1 << 12);
    uint64_t used = 0;
    ASSERT_EQ(0, e.packTLV(in.data(), in.size(), &used, true));
    EffectPlay_Mgr_Infos back;
    back.construct();
    // A value that the packed data does not contain, to show that unpacking leaves the element
    // alone.
    back.astEffectPlayInfos[0].iEffId = 12;
    ASSERT_EQ(0, back.unpackTLV(in.data(), used, nullptr));
    EXPECT_EQ(0, back.iEffectPlayInfos_size);
    EXPECT_EQ(12, back.astEffectPlayInfos[0].iEffId);
}

TEST(SnapshotRecords, TextFormOfNestedRecords) {
    Serialize_Disturb_Grid_Item g;
    g.construct();
    g.chState = -1;
    g.stGroup.w = 2;
    char text[256];
    uint64_t used = 0;
    ASSERT_EQ(0, g.visualize(text, sizeof text, &used, 0, '\n'));
    // A signed char is widened with its sign before printing, so -1 shows as eight hex digits. The
    // members of a nested record are indented by four more spaces.
    EXPECT_EQ("[chState]: 0xffffffff\n[iType]: 0\n[stGroup]\n    [x]: 0\n    [y]: 0\n    [w]: 2\n    [h]: 0\n",
              std::string(text, used));
    auto root = makeRoot();
    std::vector<char> big(1 << 20);
    ASSERT_EQ(0, root->visualize(big.data(), big.size(), &used, 0, '\n'));
    std::string t(big.data(), used);
    EXPECT_EQ(0u, t.find("[stStage_mgr_infos]\n    [fSoon_toend]: 0.000000\n"));
    // An empty text still prints its name and a trailing space. An empty list prints the range 0
    // to count - 1, hence "0 : -1", while a fixed array prints all its elements.
    EXPECT_NE(std::string::npos, t.find("\n[szLua_data]: \n[stBattle_record_infos]\n"));
    EXPECT_NE(std::string::npos, t.find("\n    [vAceVillages][0 : -1]:\n"));
    EXPECT_NE(std::string::npos, t.find("\n    [weatherCaches][0 : 6]: 0 0 0 0 0 0 0\n"));
}

TEST(SnapshotRecords, UnknownFieldsOfANewerWriterAreSkipped) {
    // A villager record with an extra field id 4 (wire type 0) between known ones.
    Villager_Serialize_Infos v;
    v.construct();
    v.iReplica = -1;
    v.iCharID = 42;
    std::vector<uint8_t> buf(8192);
    uint64_t used = 0;
    ASSERT_EQ(0, v.packTLV(buf.data(), buf.size(), &used, true));
    // Insert "40 7F" (id 4, a varint) after the header.
    buf.insert(buf.begin() + 5, {0x40, 0x7F});
    used += 2;
    // The length in the header must grow with the two inserted bytes. Only its low byte is
    // changed, which is right as long as adding 2 does not carry past 255.
    buf[4] = static_cast<uint8_t>(buf[4] + 2);
    Villager_Serialize_Infos back;
    back.construct();
    ASSERT_EQ(0, back.unpackTLV(buf.data(), used, nullptr));
    // Fields after the inserted one still arrive, so the reader stepped over exactly its two
    // bytes.
    EXPECT_EQ(42, back.iCharID);
    EXPECT_EQ(-1, back.iReplica);
}
