// Unpacks arbitrary bytes as a packet from the game server; when that succeeds, the packet prints,
// and when it also packs again (a head that names no member, or a member other than the body read,
// may not), the packed bytes unpack and pack to the same bytes in both forms.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Protocol/CsPkg.h"

namespace {

std::vector<uint8_t> pack(const pelmobile::CsPkg& p, bool varint) {
    static std::vector<uint8_t> out(1 << 17);
    uint64_t used = 0;
    if (p.packTLV(out.data(), out.size(), &used, varint) != 0) return {};
    return std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(used));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto p = std::make_unique<pelmobile::CsPkg>();
    p->construct();
    uint64_t used = 0;
    if (p->unpackTLV(data, size, &used) != 0) return 0;
    if (used > size) std::abort();
    static char text[1 << 18];
    p->visualize_ex(text, sizeof text, nullptr, 0, '\n');
    for (bool varint : {true, false}) {
        std::vector<uint8_t> a = pack(*p, varint);
        if (a.empty()) break;
        auto q = std::make_unique<pelmobile::CsPkg>();
        q->construct();
        if (q->unpackTLV(a.data(), a.size(), nullptr) != 0) std::abort();
        if (q->head.cmd != p->head.cmd) std::abort();
        if (pack(*q, varint) != a) std::abort();
    }
    return 0;
}

#ifdef FUZZ_WRITE_SEEDS
#include <cstdio>
#include <string>

static void write(const char* dir, const char* name, const pelmobile::CsPkg& p, bool varint) {
    std::vector<uint8_t> v = pack(p, varint);
    std::string path = std::string(dir) + "/" + name + (varint ? "_varint" : "_fixed");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
}

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    auto p = std::make_unique<pelmobile::CsPkg>();
    for (bool varint : {true, false}) {
        using namespace pelmobile;
        p->construct();
        p->head.cmd = CsCmd::c2SPing;
        p->head.len = kPkgHeadLen;
        p->body.c2SPing.arg1 = 5;
        write(argv[1], "heartbeat", *p, varint);

        p->construct();
        p->head.cmd = CsCmd::s2CErr;
        p->head.seq = 12;
        p->body.s2CErr.err = 5122;
        p->body.s2CErr.arg6 = 300;
        write(argv[1], "error", *p, varint);

        p->construct();
        p->head.cmd = CsCmd::s2CRankRsp;
        S2CRankTopRsp& page = p->body.s2CRankRsp;
        page.rankType = 202;
        page.selfRank.posPercent = 0.5f;
        page.posStart = -1;
        page.count = 3;
        for (int i = 0; i < 3; ++i) {
            std::snprintf(page.rankPage[i].userInfo.name, sizeof page.rankPage[i].userInfo.name, "p%d", i);
            page.rankPage[i].score = 1000u - static_cast<uint32_t>(i);
        }
        write(argv[1], "rank_page", *p, varint);

        p->construct();
        p->head.cmd = CsCmd::c2SOSSHotPointReq;
        CS2OSSHotPoint& h = p->body.c2SOSSHotPointReq;
        h.stageID = 5;
        h.statCnt = 4;
        for (int i = 0; i < 4; ++i) {
            h.pointIndex[i] = (i << 16) | 3;
            h.pointSuccCnt[i] = static_cast<int16_t>(32767 - i);
            h.pointFailCnt[i] = static_cast<int16_t>(i);
        }
        write(argv[1], "hot_points", *p, varint);

        p->construct();
        p->head.cmd = CsCmd::s2CGetRecord;
        S2CRecord& r = p->body.s2CGetRecord;
        std::strcpy(r.name, "abc");
        r.record.len = 6;
        std::memcpy(r.record.buf, "\x1d\0a\0\x80\xff", 6);
        write(argv[1], "cloud_record", *p, varint);

        p->construct();
        p->head.cmd = CsCmd::s2CGmCmd;
        std::strcpy(p->body.s2CGmCmd.cmd, "level 3");
        p->body.s2CGmCmd.args.arg5 = -9;
        write(argv[1], "gm_reply", *p, varint);
    }
    return 0;
}
#endif
