/*
 * Turns server codes into printable names through three separate switch tables, one each for
 * notifies, operations and errors, and tests a code for zero. The functions keep no state and can
 * be called in any order. The tables reuse the same numbers, so the caller must know which kind of
 * code it holds: 4864 is "eCLIGNT_Connected" as a notify, "eCLIGOPT_CheckValidity" as an operation
 * and "eCLIGEC_NoOpenGmCmd" as an error. The names are string literals, so they stay valid for the
 * whole run and must not be freed.
 */
#include "Protocol/ServerCodes.h"

namespace pelmobile {

// Tests the number, not the name. An unlisted code such as 1 is a notification here, although
// CliGameNotifyToStr gives it the same "None" name as 0.
bool NoCliNotify(int code) { return code == 0; }

// Only 0 counts as success, so an error code that the table lacks is still treated as an error.
// Comparing the name from CliGameErrToStr with "eCLIGEC_None" would take such a code for success.
bool NoCliErr(int code) { return code == 0; }

const char* CliGameNotifyToStr(int code) {
    switch (code) {
        // The codes fall into blocks that start at multiples of 256: 4352 is 17 * 256, 4608 is 18
        // * 256 and 4864 is 19 * 256. The other two tables are laid out the same way.
        case 4352: return "eCLIGNT_Lgc";
        case 4608: return "eCLIGNT_GmCmd";
        // These three notify codes carry the error prefix in the server's own table.
        case 4609: return "eCLIGEC_OpenLgc";
        case 4610: return "eCLIGEC_CloseLgc";
        case 4611: return "eCLIGEC_NoLgcFunc";
        case 4864: return "eCLIGNT_Connected";
        case 4865: return "eCLIGNT_Relay";
        case 4866: return "eCLIGNT_CheckValidity";
        case 4867: return "eCLIGNT_EnterGame";
        case 4868: return "eCLIGNT_LeaveGame";
        case 4869: return "eCLIGNT_ProofSeq";
        case 4870: return "eCLIGNT_GetPlayer";
        case 4871: return "eCLIGNT_CreatePlayer";
        case 4872: return "eCLIGNT_SetPlayerLevel";
        // Both 0 and unlisted codes end here, so a log line that must tell them apart needs the
        // number as well as the name.
        default: return "eCLIGNT_None";
    }
}

const char* CliGameOpToStr(int code) {
    switch (code) {
        case 4352: return "eCLIGOPT_Lgc";
        case 4608: return "eCLIGOPT_GmCmd";
        // An operation and the notify of the same name have different numbers. CheckValidity to
        // ProofSeq are 4864 to 4867 here and 4866 to 4869 as notifies, while 4868 is Ping here and
        // LeaveGame there, so one table cannot stand in for the other.
        case 4864: return "eCLIGOPT_CheckValidity";
        case 4865: return "eCLIGOPT_EnterGame";
        case 4866: return "eCLIGOPT_LeaveGame";
        case 4867: return "eCLIGOPT_ProofSeq";
        case 4868: return "eCLIGOPT_Ping";
        case 4869: return "eCLIGOPT_CreatePlayer";
        case 4870: return "eCLIGOPT_GetPlayerSnapshot";
        case 4871: return "eCLIGOPT_GetPlayerAttrsSnapshot";
        case 4872: return "eCLIGOPT_GetPlayerCard";
        case 5376: return "eCLIGOPT_Room";
        case 5377: return "eCLIGOPT_CreateRoom";
        case 5378: return "eCLIGOPT_LeaveRoom";
        case 5379: return "eCLIGOPT_EnterRoom";
        case 5380: return "eCLIGOPT_AddFrame";
        default: return "eCLIGOPT_None";
    }
}

const char* CliGameErrToStr(int code) {
    switch (code) {
        case 4352: return "eCLIGEC_Db";
        case 4353: return "eCLIGEC_tName";
        case 4608: return "eCLIGEC_NoOpenLgc";
        case 4864: return "eCLIGEC_NoOpenGmCmd";
        case 4865: return "eCLIGEC_NoGmCmd";
        case 4866: return "eCLIGEC_GmCmdNoCmd";
        case 4867: return "eCLIGEC_GmCmdArgsNotEnough";
        case 4868: return "eCLIGEC_GmLevelNotEnough";
        case 5120: return "eCLIGEC_InvalidSeq";
        case 5121: return "eCLIGEC_InvalidDev";
        case 5122: return "eCLIGEC_VerNotMatch";
        case 5123: return "eCLIGEC_NoCheckVer";
        // The list skips 5124, and later 5131 to 5133; those codes get the default name.
        case 5125: return "eCLIGEC_PlayerWrongState";
        case 5126: return "eCLIGEC_PlayerIsAct";
        case 5127: return "eCLIGEC_PlayerWrongAct";
        case 5128: return "eCLIGEC_WrongDir";
        case 5129: return "eCLIGEC_InvalidName";
        case 5130: return "eCLIGEC_NameRepeat";
        case 5134: return "eCLIGEC_SavePlayer";
        case 5135: return "eCLIGEC_LoadPlayer";
        case 5136: return "eCLIGEC_CreatePlayer";
        case 5137: return "eCLIGEC_ContainsPlayer";
        case 5138: return "eCLIGEC_PlayerNotExist";
        case 5139: return "eCLIGEC_ContainsRole";
        case 5140: return "eCLIGEC_RoleNotExist";
        case 5141: return "eCLIGEC_IsSelf";
        case 5376: return "eCLIGEC_NoRes";
        case 5377: return "eCLIGEC_LoadResFail";
        case 5632: return "eCLIGEC_NoPlayerAttr";
        case 5633: return "eCLIGEC_PlayerLevelFull";
        case 5634: return "eCLIGEC_LevelNegative";
        case 5635: return "eCLIGEC_LevelNotEnough";
        case 5636: return "eCLIGEC_LevelOutOfRange";
        case 5637: return "eCLIGEC_ExpNegative";
        case 5638: return "eCLIGEC_ExpNotEnough";
        case 5639: return "eCLIGEC_ExpOutOfRange";
        case 5888: return "eCLIGEC_InRoom";
        case 5889: return "eCLIGEC_NoRoom";
        case 5890: return "eCLIGEC_RoomFull";
        default: return "eCLIGEC_None";
    }
}

}  // namespace pelmobile
