// The packet between the game and the game server: a head (CsPkgHead) and a body (CsPkgBody), a
// union of every message whose member the head's cmd selects. The command table is declared once
// below; the command ids (CsCmd::Id) come from it, with the packet manager's local events 1 to 4,
// which have no member and are never packed.
#pragma once

#include <cstdint>

#include "Codec/TesselRecord.h"
#include "Protocol/HotPointRecord.h"
#include "Protocol/ProtocolMessages.h"
#include "Protocol/ProtocolValues.h"

namespace pelmobile {

// The command table: member record, body member, command id.
#define PELMOBILE_CS_BODY(M)                                   \
    M(RECORD, Notify, s2CNotify, 337)                          \
    M(RECORD, Err, s2CErr, 338)                                \
    M(RECORD, S2CStop, s2CStop, 339)                           \
    M(RECORD, C2SGmCmd, c2SGmCmd, 513)                         \
    M(RECORD, S2CGmCmd, s2CGmCmd, 593)                         \
    M(RECORD, C2SProofSeq, c2SProofSeq, 4356)                  \
    M(RECORD, C2SPing, c2SPing, 4361)                          \
    M(RECORD, C2SRecordReq, c2SGetRecord, 4609)                \
    M(RECORD, S2CRecord, s2CGetRecord, 4610)                   \
    M(RECORD, C2SSetRecordReq, c2SSetRecord, 4611)             \
    M(RECORD, S2CSetRecordRsp, s2CSetRecord, 4612)             \
    M(RECORD, C2SReNameReq, c2SRename, 4613)                   \
    M(RECORD, S2CReNameRsp, s2CRename, 4614)                   \
    M(RECORD, C2SClearRecordReq, c2SClearRecord, 4615)         \
    M(RECORD, S2CClearRecordRsp, s2CClearRecord, 4616)         \
    M(RECORD, InitPkg, s2CInitPkg, 4865)                       \
    M(RECORD, C2SCharInitReq, c2SInitChar, 4866)               \
    M(RECORD, S2CCharInitRsp, s2CInitChar, 4867)               \
    M(RECORD, C2SCheckValidity, c2SCheckValidity, 4868)        \
    M(RECORD, C2SGAppLevelReq, appLevelReq, 4871)              \
    M(RECORD, S2CGAppLevelRsp, appLevelRsp, 4872)              \
    M(RECORD, S2CCheckValidityRsp, checkValidityRsp, 4873)     \
    M(RECORD, C2SRankReq, c2SRankReq, 5121)                    \
    M(RECORD, S2CRankTopRsp, s2CRankRsp, 5122)                 \
    M(RECORD, C2SReportScoreReq, c2SReportScore, 5123)         \
    M(RECORD, S2CReportScoreRsp, s2CReportRsp, 5124)           \
    M(RECORD, C2SClearRankReq, c2SClearRank, 5125)             \
    M(RECORD, C2SArmStageBinReq, armStageBinReq, 5126)         \
    M(RECORD, S2CArmStageBinRsp, armStageBinRsp, 5127)         \
    M(RECORD, C2SArmBinUpdateReq, armStageBinUpdateReq, 5128)  \
    M(RECORD, S2CArmBinUpdateRsp, armStageBinUpdateRsp, 5129)  \
    M(RECORD, CS2OSSReport, c2SOSSReportReq, 5377)             \
    M(RECORD, C2SSmapleOSSReport, c2SSmapleOSSReportReq, 5378) \
    M(RECORD, CS2OSSHotPoint, c2SOSSHotPointReq, 5379)

#define PELMOBILE_CS_CMD_ID(kind, T, nm, fid) nm = fid,

// Command ids of the packet head's cmd, named as the body members they select.
namespace CsCmd {
enum Id : int32_t {
    // The packet manager's local events: dispatched to its handlers, never packed or sent. The
    // code travels in the notify field of the s2CNotify member.
    localLinkStop = 1,
    localLinkTick = 2,
    localTimeout = 3,
    localConnectorStop = 4,
    PELMOBILE_CS_BODY(PELMOBILE_CS_CMD_ID)
};
}  // namespace CsCmd

// The body member a command id selects ("c2SPing"), or null for an id outside the command table.
const char* CsCmdName(int32_t cmd);

#define PELMOBILE_FIELDS_CsPkgHead(F) \
    F(VALUE, int32_t, version, 1)     \
    F(VALUE, int32_t, seq, 2)         \
    F(VALUE, int32_t, cmd, 3)         \
    F(VALUE, int32_t, len, 4)         \
    F(VALUE, int32_t, headl, 5)       \
    F(VALUE, int32_t, bodyl, 6)
TESSEL_MESSAGE(CsPkgHead, PELMOBILE_FIELDS_CsPkgHead)

// Nothing inside the union records which member is live: every operation takes the command id.
// An id outside the table packs as -33, unpacks with the id kept and the body untouched, and
// constructs and prints nothing.
TESSEL_UNION(CsPkgBody, PELMOBILE_CS_BODY)

// A packet; after an unpack the head's cmd is the id of the body field read last.
#define PELMOBILE_FIELDS_CsPkg(F) \
    F(RECORD, CsPkgHead, head, 1) \
    F(UNION, CsPkgBody, body, 2, head.cmd)
TESSEL_MESSAGE(CsPkg, PELMOBILE_FIELDS_CsPkg)

// What the packet manager writes into every packet's head len (nothing reads it).
constexpr int32_t kPkgHeadLen = 32852;

}  // namespace pelmobile
