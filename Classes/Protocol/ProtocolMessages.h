// The messages between the game and the game server, each declared once as its field list: login
// and keep-alive, the cloud record and the character, ranking and scores, the operations reports,
// the dormant level and stage-binary messages, and the developer commands. The click hot-point
// report is CS2OSSHotPoint (Protocol/HotPointRecord.h). Strings are char arrays holding at most
// their size less one; integers are signed unless declared otherwise.
#pragma once

#include <cstdint>

#include "Codec/TesselRecord.h"
#include "Protocol/HotPointRecord.h"
#include "Protocol/ProtocolValues.h"

namespace pelmobile {

// ---------------------------------------------------------------------------------------------
// Login and keep-alive

#define PELMOBILE_FIELDS_C2SCheckValidity(F) \
    F(VALUE, uint64_t, gameVer, 1)           \
    F(VALUE, int32_t, protoVer, 2)           \
    F(CHARS, devId, 3, 64)                   \
    F(VALUE, int32_t, platType, 4)           \
    F(CHARS, token, 5, 2048)
// Each list is handed over by name, so one F line per field is the single source for the record's
// layout and its operations. The number after a member's name is its field id, and CHARS adds the
// array size: devId holds 63 characters and a terminator, token 2047. Fields are told apart by id,
// so an id that is changed or given to another field breaks the exchange with a peer that has the
// older list. A new message also needs an X line in PELMOBILE_MESSAGE_RECORDS, from which
// ProtocolRecords.cpp takes the definitions.
TESSEL_MESSAGE(C2SCheckValidity, PELMOBILE_FIELDS_C2SCheckValidity)

#define PELMOBILE_FIELDS_S2CCheckValidityRsp(F) \
    F(VALUE, int32_t, ret, 1)                   \
    F(VALUE, int32_t, platType, 2)              \
    F(CHARS, googleSubID, 3, 2048)
TESSEL_MESSAGE(S2CCheckValidityRsp, PELMOBILE_FIELDS_S2CCheckValidityRsp)

#define PELMOBILE_FIELDS_InitPkg(F) \
    F(VALUE, int32_t, seq, 1)       \
    F(CHARS, name, 2, 32)           \
    F(VALUE, uint32_t, saveTime, 3) \
    F(VALUE, uint64_t, svrUUid, 4)  \
    F(CHARS, svrToken, 5, 64)       \
    F(CHARS, bBSURl, 6, 512)        \
    F(CHARS, sTOREURL, 7, 512)
TESSEL_MESSAGE(InitPkg, PELMOBILE_FIELDS_InitPkg)

#define PELMOBILE_FIELDS_C2SProofSeq(F) F(VALUE, int32_t, seq, 1)
TESSEL_MESSAGE(C2SProofSeq, PELMOBILE_FIELDS_C2SProofSeq)

#define PELMOBILE_FIELDS_C2SPing(F) F(VALUE, int32_t, arg1, 1)
TESSEL_MESSAGE(C2SPing, PELMOBILE_FIELDS_C2SPing)

// No packet carries it: the body has no member for it.
#define PELMOBILE_FIELDS_S2CPing(F) F(VALUE, int32_t, arg1, 1)
TESSEL_MESSAGE(S2CPing, PELMOBILE_FIELDS_S2CPing)

// ---------------------------------------------------------------------------------------------
// Cloud record and character

#define PELMOBILE_FIELDS_C2SRecordReq(F) F(VALUE, int32_t, arg1, 1)
TESSEL_MESSAGE(C2SRecordReq, PELMOBILE_FIELDS_C2SRecordReq)

#define PELMOBILE_FIELDS_S2CRecord(F) \
    F(VALUE, int32_t, seq, 1)         \
    F(CHARS, name, 2, 32)             \
    F(VALUE, uint32_t, saveTime, 3)   \
    F(RECORD, CsBuf32768, record, 4)
TESSEL_MESSAGE(S2CRecord, PELMOBILE_FIELDS_S2CRecord)

#define PELMOBILE_FIELDS_C2SSetRecordReq(F) \
    F(VALUE, int32_t, arg1, 1)              \
    F(RECORD, CsBuf32768, record, 2)
TESSEL_MESSAGE(C2SSetRecordReq, PELMOBILE_FIELDS_C2SSetRecordReq)

#define PELMOBILE_FIELDS_S2CSetRecordRsp(F) \
    F(VALUE, int32_t, ret, 1)               \
    F(VALUE, int32_t, seq, 2)               \
    F(VALUE, uint32_t, saveTime, 3)
TESSEL_MESSAGE(S2CSetRecordRsp, PELMOBILE_FIELDS_S2CSetRecordRsp)

#define PELMOBILE_FIELDS_C2SCharInitReq(F) \
    F(CHARS, name, 1, 32)                  \
    F(VALUE, int32_t, platType, 2)
TESSEL_MESSAGE(C2SCharInitReq, PELMOBILE_FIELDS_C2SCharInitReq)

// Id 2 is not used; a field 2 is skipped like any undeclared one.
#define PELMOBILE_FIELDS_S2CCharInitRsp(F) \
    F(CHARS, name, 1, 32)                  \
    F(VALUE, int32_t, seq, 3)              \
    F(VALUE, uint32_t, saveTime, 4)
TESSEL_MESSAGE(S2CCharInitRsp, PELMOBILE_FIELDS_S2CCharInitRsp)

#define PELMOBILE_FIELDS_C2SReNameReq(F) F(CHARS, name, 1, 32)
TESSEL_MESSAGE(C2SReNameReq, PELMOBILE_FIELDS_C2SReNameReq)

#define PELMOBILE_FIELDS_S2CReNameRsp(F) F(CHARS, name, 1, 32)
TESSEL_MESSAGE(S2CReNameRsp, PELMOBILE_FIELDS_S2CReNameRsp)

#define PELMOBILE_FIELDS_C2SClearRecordReq(F) \
    F(VALUE, int32_t, rankCnt, 1)             \
    F(ARRAY, int32_t, rankID, 2, 100, rankCnt)
TESSEL_MESSAGE(C2SClearRecordReq, PELMOBILE_FIELDS_C2SClearRecordReq)

#define PELMOBILE_FIELDS_S2CClearRecordRsp(F) F(VALUE, int32_t, ret, 1)
TESSEL_MESSAGE(S2CClearRecordRsp, PELMOBILE_FIELDS_S2CClearRecordRsp)

// No message holds it.
#define PELMOBILE_FIELDS_CsPlayerCard(F) \
    F(VALUE, uint64_t, uid, 1)           \
    F(CHARS, name, 2, 32)                \
    F(VALUE, int32_t, head, 3)           \
    F(VALUE, int32_t, level, 4)
TESSEL_MESSAGE(CsPlayerCard, PELMOBILE_FIELDS_CsPlayerCard)

// ---------------------------------------------------------------------------------------------
// Ranking and scores

constexpr int kRankPageRows = 100;

// The type is unsigned here and in rankType of S2CRankTopRsp, but signed in the score messages and
// C2SClearRankReq, so a value used with both changes its signedness. begin and end are unsigned
// too: -1 stored in one becomes 4294967295. The list puts no limit on the range, while one
// S2CRankTopRsp holds at most 100 rows. kRankPageRows repeats that 100, which the rankPage entry
// writes as a literal, so the two must change together. A list is one logical line: every line but
// its last ends in a backslash, and a // comment inside would swallow the fields after it.
#define PELMOBILE_FIELDS_C2SRankReq(F) \
    F(VALUE, uint32_t, type, 1)        \
    F(VALUE, uint32_t, begin, 2)       \
    F(VALUE, uint32_t, end, 3)
// The ranking records below are declared from the inside out: RankUserInfo, then RankRecord that
// holds it, then UserRank, and last S2CRankTopRsp, which holds one UserRank and an array of
// RankRecord. Keep that order, since a list names its member types and they must be known by then.
// An ARRAY entry ends with its capacity and the member that counts it, and the count stands before
// its array with a lower id, as count (4) does before rankPage (5). With count at 3, only
// rankPage[0] to rankPage[2] are in use and the other 97 rows mean nothing.
TESSEL_MESSAGE(C2SRankReq, PELMOBILE_FIELDS_C2SRankReq)

#define PELMOBILE_FIELDS_RankUserInfo(F) \
    F(VALUE, uint64_t, uid, 1)           \
    F(CHARS, name, 2, 32)                \
    F(VALUE, int32_t, head, 3)
TESSEL_MESSAGE(RankUserInfo, PELMOBILE_FIELDS_RankUserInfo)

#define PELMOBILE_FIELDS_RankRecord(F)   \
    F(RECORD, RankUserInfo, userInfo, 1) \
    F(VALUE, uint32_t, score, 2)         \
    F(VALUE, uint64_t, scoreTime, 3)     \
    F(VALUE, int32_t, rankNo, 4)
TESSEL_MESSAGE(RankRecord, PELMOBILE_FIELDS_RankRecord)

#define PELMOBILE_FIELDS_UserRank(F) \
    F(VALUE, int32_t, posType, 1)    \
    F(VALUE, int32_t, posIndex, 2)   \
    F(VALUE, float, posPercent, 3)   \
    F(VALUE, int32_t, score, 4)      \
    F(VALUE, uint64_t, scoreTime, 5) \
    F(VALUE, int32_t, bestRank, 6)
TESSEL_MESSAGE(UserRank, PELMOBILE_FIELDS_UserRank)

#define PELMOBILE_FIELDS_S2CRankTopRsp(F) \
    F(VALUE, uint32_t, rankType, 1)       \
    F(RECORD, UserRank, selfRank, 2)      \
    F(VALUE, int32_t, posStart, 3)        \
    F(VALUE, int32_t, count, 4)           \
    F(ARRAY, RankRecord, rankPage, 5, 100, count)
TESSEL_MESSAGE(S2CRankTopRsp, PELMOBILE_FIELDS_S2CRankTopRsp)

#define PELMOBILE_FIELDS_C2SReportScoreReq(F) \
    F(VALUE, int32_t, type, 1)                \
    F(VALUE, uint32_t, score, 2)
TESSEL_MESSAGE(C2SReportScoreReq, PELMOBILE_FIELDS_C2SReportScoreReq)

#define PELMOBILE_FIELDS_S2CReportScoreRsp(F) \
    F(VALUE, int32_t, type, 1)                \
    F(VALUE, uint32_t, score, 2)
TESSEL_MESSAGE(S2CReportScoreRsp, PELMOBILE_FIELDS_S2CReportScoreRsp)

#define PELMOBILE_FIELDS_C2SClearRankReq(F) F(VALUE, int32_t, type, 1)
TESSEL_MESSAGE(C2SClearRankReq, PELMOBILE_FIELDS_C2SClearRankReq)

// ---------------------------------------------------------------------------------------------
// Operations reports (the play history as text in logData, and its sampled twin)

#define PELMOBILE_FIELDS_CS2OSSReport(F) \
    F(CHARS, table, 1, 32)               \
    F(RECORD, CsBuf8192, logData, 2)
TESSEL_MESSAGE(CS2OSSReport, PELMOBILE_FIELDS_CS2OSSReport)

#define PELMOBILE_FIELDS_C2SSmapleOSSReport(F) \
    F(CHARS, table, 1, 32)                     \
    F(RECORD, CsBuf8192, logData, 2)
TESSEL_MESSAGE(C2SSmapleOSSReport, PELMOBILE_FIELDS_C2SSmapleOSSReport)

// ---------------------------------------------------------------------------------------------
// Dormant messages: members of the body that nothing sends or handles.

#define PELMOBILE_FIELDS_C2SGAppLevelReq(F) F(VALUE, int32_t, level, 1)
TESSEL_MESSAGE(C2SGAppLevelReq, PELMOBILE_FIELDS_C2SGAppLevelReq)

#define PELMOBILE_FIELDS_S2CGAppLevelRsp(F) \
    F(VALUE, int32_t, levelCnt, 1)          \
    F(ARRAY_FMT, int32_t, levelID, 2, 100, levelCnt, " %d")
TESSEL_MESSAGE(S2CGAppLevelRsp, PELMOBILE_FIELDS_S2CGAppLevelRsp)

#define PELMOBILE_FIELDS_C2SArmStageBinReq(F) \
    F(VALUE, int32_t, stageID, 1)             \
    F(VALUE, int32_t, inStage, 2)             \
    F(CHARS, preKey, 3, 1024)
TESSEL_MESSAGE(C2SArmStageBinReq, PELMOBILE_FIELDS_C2SArmStageBinReq)

#define PELMOBILE_FIELDS_S2CArmStageBinRsp(F) \
    F(VALUE, int32_t, stageID, 1)             \
    F(VALUE, int32_t, inStage, 2)             \
    F(VALUE, int32_t, binLen, 3)              \
    F(ARRAY_FMT, uint8_t, binData, 4, 4096, binLen, " %d")
TESSEL_MESSAGE(S2CArmStageBinRsp, PELMOBILE_FIELDS_S2CArmStageBinRsp)

#define PELMOBILE_FIELDS_C2SArmBinUpdateReq(F) \
    F(VALUE, uint16_t, decryptKey, 1)          \
    F(VALUE, int32_t, binLen, 2)               \
    F(ARRAY_FMT, uint8_t, binData, 3, 4096, binLen, " %d")
TESSEL_MESSAGE(C2SArmBinUpdateReq, PELMOBILE_FIELDS_C2SArmBinUpdateReq)

#define PELMOBILE_FIELDS_S2CArmBinUpdateRsp(F) \
    F(VALUE, int32_t, binLen, 1)               \
    F(ARRAY_FMT, uint8_t, binData, 2, 4096, binLen, " %d")
TESSEL_MESSAGE(S2CArmBinUpdateRsp, PELMOBILE_FIELDS_S2CArmBinUpdateRsp)

// ---------------------------------------------------------------------------------------------
// Developer commands

#define PELMOBILE_FIELDS_C2SGmCmd(F) F(CHARS, cmd, 1, 128)
TESSEL_MESSAGE(C2SGmCmd, PELMOBILE_FIELDS_C2SGmCmd)

#define PELMOBILE_FIELDS_S2CGmCmd(F) \
    F(CHARS, cmd, 1, 128)            \
    F(RECORD, Args, args, 2)
TESSEL_MESSAGE(S2CGmCmd, PELMOBILE_FIELDS_S2CGmCmd)

// The messages, as a list for their definitions (CS2OSSHotPoint is defined with the statistics).
#define PELMOBILE_MESSAGE_RECORDS(X) \
    X(C2SCheckValidity)              \
    X(S2CCheckValidityRsp)           \
    X(InitPkg)                       \
    X(C2SProofSeq)                   \
    X(C2SPing)                       \
    X(S2CPing)                       \
    X(C2SRecordReq)                  \
    X(S2CRecord)                     \
    X(C2SSetRecordReq)               \
    X(S2CSetRecordRsp)               \
    X(C2SCharInitReq)                \
    X(S2CCharInitRsp)                \
    X(C2SReNameReq)                  \
    X(S2CReNameRsp)                  \
    X(C2SClearRecordReq)             \
    X(S2CClearRecordRsp)             \
    X(CsPlayerCard)                  \
    X(C2SRankReq)                    \
    X(RankUserInfo)                  \
    X(RankRecord)                    \
    X(UserRank)                      \
    X(S2CRankTopRsp)                 \
    X(C2SReportScoreReq)             \
    X(S2CReportScoreRsp)             \
    X(C2SClearRankReq)               \
    X(CS2OSSReport)                  \
    X(C2SSmapleOSSReport)            \
    X(C2SGAppLevelReq)               \
    X(S2CGAppLevelRsp)               \
    X(C2SArmStageBinReq)             \
    X(S2CArmStageBinRsp)             \
    X(C2SArmBinUpdateReq)            \
    X(S2CArmBinUpdateRsp)            \
    X(C2SGmCmd)                      \
    X(S2CGmCmd)

}  // namespace pelmobile

PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(C2SClearRecordReq)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(S2CRankTopRsp)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(S2CGAppLevelRsp)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(S2CArmStageBinRsp)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(C2SArmBinUpdateReq)
PELMOBILE_EMPTY_ARRAY_IS_MISMATCH(S2CArmBinUpdateRsp)
