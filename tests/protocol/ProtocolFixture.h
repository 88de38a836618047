// What the protocol tests share: every record type, fresh records on the heap, packing into one
// large buffer, and the small fills that make a constructed record packable.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Protocol/CsPkg.h"
#include "WireBytes.h"
#include "tests/save_records/RecordWalk.h"

namespace fixture {

using namespace pelmobile;

// Every record of the protocol but the two unions (Any and CsPkgBody, reached through Var and
// CsPkg).
using AllRecords = ::testing::Types<
    Var, Vars, Args, Notify, Err, S2CStop, CsBuf128, CsBuf1024, CsBuf8192, CsBuf32768, CsBuf65536, CsBuf131072,
    C2SCheckValidity, S2CCheckValidityRsp, InitPkg, C2SProofSeq, C2SPing, S2CPing, C2SRecordReq, S2CRecord,
    C2SSetRecordReq, S2CSetRecordRsp, C2SCharInitReq, S2CCharInitRsp, C2SReNameReq, S2CReNameRsp, C2SClearRecordReq,
    S2CClearRecordRsp, CsPlayerCard, C2SRankReq, RankUserInfo, RankRecord, UserRank, S2CRankTopRsp, C2SReportScoreReq,
    S2CReportScoreRsp, C2SClearRankReq, CS2OSSReport, C2SSmapleOSSReport, CS2OSSHotPoint, C2SGAppLevelReq,
    S2CGAppLevelRsp, C2SArmStageBinReq, S2CArmStageBinRsp, C2SArmBinUpdateReq, S2CArmBinUpdateRsp, C2SGmCmd, S2CGmCmd,
    CsPkgHead, CsPkg>;

template <class R>
std::unique_ptr<R> fresh() {
    auto r = std::make_unique<R>();
    r->construct();
    return r;
}

// A constructed record that would not pack (a selector of 0) gets one that names a member.
inline void prepare(Var& v) { v.type = 1; }
inline void prepare(CsPkg& p) { p.head.cmd = CsCmd::c2SPing; }
template <class R>
void prepare(R&) {}

inline void randomize(CsPkg& p, recordwalk::Filler& f) {
    recordwalk::fill(p.head, f);
    p.head.cmd = CsCmd::c2SPing;
    recordwalk::fill(p.body.c2SPing, f);
}
template <class R>
void randomize(R& r, recordwalk::Filler& f) {
    recordwalk::fill(r, f);
}

struct Packed {
    int rc;
    std::vector<uint8_t> bytes;
};

template <class R>
Packed pack(const R& r, bool varint) {
    static std::vector<uint8_t> buf(1 << 20);
    uint64_t used = 0;
    int rc = r.packTLV(buf.data(), buf.size(), &used, varint);
    return {rc, std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(used))};
}

template <class R>
int unpack(R& r, const std::vector<uint8_t>& bytes) {
    return r.unpackTLV(bytes.data(), bytes.size(), nullptr);
}

template <class R>
int textRc(const R& r) {
    static std::vector<char> buf(1 << 22);
    return r.visualize(buf.data(), buf.size(), nullptr, 0, '\n');
}

template <class R>
std::string text(const R& r) {
    static std::vector<char> buf(1 << 22);
    uint64_t used = 0;
    EXPECT_EQ(0, r.visualize(buf.data(), buf.size(), &used, 0, '\n'));
    return std::string(buf.data(), used);
}

inline std::vector<uint8_t> bodyOf(const std::vector<uint8_t>& packet) {
    return std::vector<uint8_t>(packet.begin() + 5, packet.end());
}

}  // namespace fixture
