// The packet: its header lengths, ids outside the command table, the order of head and body,
// and a random fill of every body member through both forms.
#include <gtest/gtest.h>

#include <cstring>

#include "ProtocolFixture.h"
#include "tests/record_codec/Hex.h"

using namespace fixture;

namespace {

const char* kPingVarint =
    "AA 00 00 00 27 15 00 00 00 0F 10 00 20 00 30 92 44 40 A8 81 04 50 00 60 00 "
    "25 00 00 00 09 95 A1 04 00 00 00 02 10 0A";

std::vector<uint8_t> heartbeatBytes() { return hexBytes(kPingVarint); }

void setTotal(std::vector<uint8_t>& b, uint32_t total) {
    for (int i = 0; i < 4; ++i) b[1 + i] = static_cast<uint8_t>(total >> (24 - 8 * i));
}

}  // namespace

TEST(Packet, HeaderLengths) {
    struct {
        const char* what;
        uint32_t total;
        size_t size;  // bytes handed over
        int rc;
        int32_t cmd;  // the fresh packet's cmd is 77
    } cases[] = {
        {"the whole packet", 39, 39, 0, CsCmd::c2SPing},
        {"total 5 reads nothing", 5, 39, 0, 77},
        {"total 4", 4, 39, -34, 77},
        {"total beyond the data", 40, 39, -2, 77},
        {"four bytes", 39, 4, -2, 77},
        {"cut inside the body's length", 39, 28, -2, 77},
    };
    for (auto c : cases) {
        std::vector<uint8_t> b = heartbeatBytes();
        setTotal(b, c.total);
        auto p = fresh<CsPkg>();
        p->head.cmd = 77;
        EXPECT_EQ(c.rc, p->unpackTLV(b.data(), c.size, nullptr)) << c.what;
        EXPECT_EQ(c.cmd, p->head.cmd) << c.what;
    }
    std::vector<uint8_t> b = heartbeatBytes();
    b[0] = 0x98;
    EXPECT_EQ(-32, fresh<CsPkg>()->unpackTLV(b.data(), b.size(), nullptr));
    EXPECT_EQ(-19, fresh<CsPkg>()->unpackTLV(nullptr, 39, nullptr));
}

TEST(Packet, BodyIdOutsideTheTable) {
    // Field 4000 of wire type 5 with two bytes: read, its id kept, the body untouched.
    std::vector<uint8_t> b = hexBytes(
        "AA 00 00 00 2B 15 00 00 00 0F 10 00 20 00 30 92 44 40 A8 81 04 50 00 60 00 "
        "25 00 00 00 0D 85 F4 03 00 00 00 06 10 0A 20 02 30 04");
    auto p = fresh<CsPkg>();
    p->body.c2SPing.arg1 = 9;
    ASSERT_EQ(0, p->unpackTLV(b.data(), b.size(), nullptr));
    EXPECT_EQ(4000, p->head.cmd);
    EXPECT_EQ(9, p->body.c2SPing.arg1);
    char text[256];
    uint64_t used = 0;
    ASSERT_EQ(0, p->visualize(text, sizeof text, &used, 0, '\n'));
    EXPECT_NE(std::string::npos, std::string(text, used).find("    [cmd]: 4000\n")) << text;
    EXPECT_TRUE(std::string(text, used).ends_with("[body]\n"));
}

TEST(Packet, LocalIdsDoNotPack) {
    const std::vector<uint8_t> ping = heartbeatBytes();
    for (int32_t cmd : {0, 1, 2, 3, 4, 4000}) {
        auto p = fresh<CsPkg>();
        p->head.cmd = cmd;
        Packed r = pack(*p, true);
        EXPECT_EQ(-33, r.rc) << cmd;
        // The head went out whole: its field ends at byte 25.
        ASSERT_GE(r.bytes.size(), 25u) << cmd;
        EXPECT_EQ(0x15, r.bytes[5]);
        EXPECT_EQ(static_cast<uint32_t>(r.bytes.size()),
                  uint32_t(r.bytes[1]) << 24 | uint32_t(r.bytes[2]) << 16 | uint32_t(r.bytes[3]) << 8 | r.bytes[4]);
    }
}

TEST(Packet, SmallBuffers) {
    auto p = fresh<CsPkg>();
    p->head.cmd = CsCmd::c2SPing;
    const uint64_t whole = pack(*p, true).bytes.size();
    for (uint64_t size : {uint64_t(1), uint64_t(4), uint64_t(5), whole - 1}) {
        std::vector<uint8_t> buf(size, 0xEE);
        uint64_t used = 99;
        EXPECT_EQ(-1, p->packTLV(buf.data(), size, &used, true)) << size;
        EXPECT_LE(used, size);
        if (size < 5) {
            // No room for the total length: nothing but the magic and what followed it.
            EXPECT_EQ(0xAA, buf[0]);
            for (uint64_t i = used; i < size; ++i) EXPECT_EQ(0xEE, buf[i]) << size;
        }
    }
    uint8_t one[1];
    EXPECT_EQ(-19, p->packTLV(one, 0, nullptr, true));
}

TEST(Packet, HeadCommandAndBodyIdInEitherOrder) {
    // The head says 4361, the body field is a notify (337) with notify 5.
    const std::vector<uint8_t> head = hexBytes("15 00 00 00 0F 10 00 20 00 30 92 44 40 A8 81 04 50 00 60 00");
    const std::vector<uint8_t> body = hexBytes("25 00 00 00 0A 95 2A 00 00 00 04 10 0A 70 00");
    for (bool headFirst : {true, false}) {
        std::vector<uint8_t> fields = headFirst ? head : body;
        const std::vector<uint8_t>& second = headFirst ? body : head;
        fields.insert(fields.end(), second.begin(), second.end());
        auto p = fresh<CsPkg>();
        ASSERT_EQ(0, unpack(*p, wire::withHeader(fields, true)));
        EXPECT_EQ(headFirst ? CsCmd::s2CNotify : CsCmd::c2SPing, p->head.cmd);
        EXPECT_EQ(5, p->body.s2CNotify.notify);
        EXPECT_EQ(3u, p->tesselPresence[0]);
    }
}

TEST(Packet, HotPointBlocksSetTheCountOfTheLastRead) {
    // statCnt says 9; blocks of 3, 2 and 4 elements.
    const std::vector<uint8_t> fields = hexBytes(
        "10 02 20 08 30 00 40 08 50 12 "
        "65 00 00 00 03 02 04 06 75 00 00 00 02 01 01 85 01 00 00 00 04 00 00 00 00");
    auto h = fresh<CS2OSSHotPoint>();
    ASSERT_EQ(0, unpack(*h, wire::withHeader(fields, true)));
    EXPECT_EQ(4, h->statCnt);
    EXPECT_EQ(3, h->pointIndex[2]);
    EXPECT_EQ(-1, h->pointSuccCnt[1]);
    EXPECT_EQ(1, h->stageID);
    EXPECT_EQ(4, h->pointScale);
}

TEST(Packet, MessagesOfTheirOwn) {
    // A character reply carrying the unused id 2: skipped; name, seq and saveTime set presence
    // bits 0, 1 and 2.
    auto c = fresh<S2CCharInitRsp>();
    ASSERT_EQ(0, unpack(*c, hexBytes("AA 00 00 00 13 15 00 00 00 02 6A 6F 20 02 30 0E 40 AC 02")));
    EXPECT_STREQ("jo", c->name);
    EXPECT_EQ(7, c->seq);
    EXPECT_EQ(300u, c->saveTime);
    EXPECT_EQ(7u, c->tesselPresence[0]);

    // A page whose count says 5 with three rows; a rankCnt that comes after its array decides.
    auto page = fresh<S2CRankTopRsp>();
    ASSERT_EQ(0, unpack(*page, hexBytes("AA 00 00 00 1A 40 0A 55 00 00 00 0C 00 00 00 00 00 00 00 00 "
                                        "00 00 00 00 70 00")));
    EXPECT_EQ(3, page->count);
    auto clear = fresh<C2SClearRecordReq>();
    ASSERT_EQ(0, unpack(*clear, hexBytes("AA 00 00 00 0F 25 00 00 00 03 02 04 06 10 04")));
    EXPECT_EQ(2, clear->rankCnt);
    EXPECT_EQ(3, clear->rankID[2]);

    // S2CGmCmd: args -1, 0, 7, 8, -9, 10 as zigzag varints and a plain one.
    auto gm = fresh<S2CGmCmd>();
    gm->args.arg1 = -1;
    gm->args.arg3 = 7;
    gm->args.arg4 = 8;
    gm->args.arg5 = -9;
    gm->args.arg6 = 10;
    Packed g = pack(*gm, true);
    ASSERT_EQ(0, g.rc);
    EXPECT_EQ("AA 00 00 00 1B 15 00 00 00 00 25 00 00 00 0C 10 01 20 00 30 0E 40 10 50 11 60 0A",
              bytesHex(g.bytes.data(), g.bytes.size()));
}

TEST(Packet, EveryBodyMemberThroughBothForms) {
    int members = 0;
    recordwalk::eachField<CsPkgBody>([&](auto f) {
        using F = typename decltype(f)::type;
        ++members;
        SCOPED_TRACE(F::label);
        // A typical share of each count and text from four seeds, then everything at its longest.
        for (uint32_t round = 0; round < 5; ++round) {
            recordwalk::Filler filler(round == 4, 4700 + round);
            auto p = fresh<CsPkg>();
            recordwalk::fill(p->head, filler);
            p->head.cmd = static_cast<int32_t>(F::id);
            recordwalk::fill(F::get(p->body), filler);
            for (bool varint : {true, false}) {
                Packed a = pack(*p, varint);
                ASSERT_EQ(0, a.rc);
                auto q = fresh<CsPkg>();
                uint64_t used = 0;
                ASSERT_EQ(0, q->unpackTLV(a.bytes.data(), a.bytes.size(), &used));
                EXPECT_EQ(a.bytes.size(), used);
                EXPECT_EQ(p->head.cmd, q->head.cmd);
                EXPECT_EQ(a.bytes, pack(*q, varint).bytes);
                const std::string t = text(*q);
                EXPECT_EQ(text(*p), t);
                // The body prints under its member's name.
                EXPECT_NE(std::string::npos, t.find(std::string("[body]\n    [") + CsCmdName(q->head.cmd) + "]\n"));
                EXPECT_EQ(F::label, "[" + std::string(CsCmdName(q->head.cmd)) + "]");
                // Each field read sets its presence bit: the head's six and the packet's two.
                EXPECT_EQ(63u, q->head.tesselPresence[0]);
                EXPECT_EQ(3u, q->tesselPresence[0]);
            }
        }
    });
    EXPECT_EQ(34, members);
}
