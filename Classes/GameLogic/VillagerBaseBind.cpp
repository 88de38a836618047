// The names the actor base answers to: its bound variables and its operations.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "GameLogic/BattleSLKConvert.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/LuaBindNames.h"
#include "GameLogic/VillagerBase.h"
#include "Record/AchieveMgr.h"
#include "Stage/BattleRecord.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/StageDebugText.h"

namespace {

// One set of ids serves both variables and operations, since both go through the same name lookup.
// A value must therefore stay unique across ConvVariable and ConvRemoteCall.
enum BindId : int16_t {
    kCalcMode = 0,
    kSelfObjID = 1,
    kAction = 2,
    kTargetSite = 3,
    kCarryItem = 4,
    kPushMidRoute = 5,
    kSpeedCoeff = 6,
    kInterruptID = 7,
    kInterruptType = 8,
    kInterruptResponse = 9,
    kRefuseRozuz = 10,
    kStrategicChoice = 11,
    kTerrifyStay = 12,
    kLockCamera = 13,
    kAimCameraWList = 14,
    kAdaptCameraScale = 15,
    kDoAction = 16,
    kAsoState = 17,
    kSubState = 18,
    kTimeCounter = 19,
    kGetChapter = 20,
    kTriggerObj = 21,
    kAlarmClock = 22,
    kSetShader = 23,
    kPresetShader = 24,
    kVisionDetect = 25,
    kRespMoveFail = 26,
    kPlayPlotTalk = 27,
    kCloneVill = 28,
    kClonePara = 29,
    kBuildingGroup = 30,
    kSelectCircle = 31,
    kDialogSeq = 32,
    kStageKills = 33,
    kStageWanted = 34,
    kStageGameHP = 35,
    kOpenTabloid = 36,
    kWeatherEffect = 37,
    kLaunchJackaroo = 38,
    kPushAchieve = 39,
    kStageFailSign = 40,
    kSetRollNoticeText = 41,
    kCutOpening = 42,
    kCurPlatform = 43,
    kLuaGlobalSerial = 45,
    kGlobalExplode = 46,
    kLinkSkillVar = 47,
};

struct NamedId {
    const char* name;
    int16_t id;
};

// The spelling has to match what the scripts write, prefix letters included. A name added here
// also needs a case in ConvVariable or ConvRemoteCall, because the base refuses an id that has
// none. The link variables are not listed; OptimizeInitBind enters them by their stem.
constexpr NamedId kNames[] = {
    {"CalcMode", kCalcMode},
    {"iSelfObjID", kSelfObjID},
    {"Action", kAction},
    {"TargetSite", kTargetSite},
    {"CarryItem", kCarryItem},
    {"nPushMidRoute", kPushMidRoute},
    {"fSpeedCoeff", kSpeedCoeff},
    {"iInterruptID", kInterruptID},
    {"iInterruptType", kInterruptType},
    {"nInterruptResponse", kInterruptResponse},
    {"nRefuseRozuz", kRefuseRozuz},
    {"iStrategicChoice", kStrategicChoice},
    {"TerrifyStay", kTerrifyStay},
    {"iLockCamera", kLockCamera},
    {"nAimCameraWList", kAimCameraWList},
    {"fAdaptCameraScale", kAdaptCameraScale},
    {"iDoAction", kDoAction},
    {"iAsoState", kAsoState},
    {"iSubState", kSubState},
    {"TimeCounter", kTimeCounter},
    {"iGetChapter", kGetChapter},
    {"nTriggerObj", kTriggerObj},
    {"iAlarmClock", kAlarmClock},
    {"nSetShader", kSetShader},
    {"nPresetShader", kPresetShader},
    {"iVisionDetect", kVisionDetect},
    {"iRespMoveFail", kRespMoveFail},
    {"nPlayPlotTalk", kPlayPlotTalk},
    {"iCloneVill", kCloneVill},
    {"iClonePara", kClonePara},
    {"nBuildingGroup", kBuildingGroup},
    {"iSelectCircle", kSelectCircle},
    {"iDialogSeq", kDialogSeq},
    {"iStageKills", kStageKills},
    {"iStageWanted", kStageWanted},
    {"iStageGameHP", kStageGameHP},
    {"nOpenTabloid", kOpenTabloid},
    {"nWeatherEffect", kWeatherEffect},
    {"iLaunchJackaroo", kLaunchJackaroo},
    {"nPushAchieve", kPushAchieve},
    {"nStageFailSign", kStageFailSign},
    {"nSetRollNoticeText", kSetRollNoticeText},
    {"iCutOpening", kCutOpening},
    {"iCurPlatform", kCurPlatform},
    {"sLuaGlobalSerial", kLuaGlobalSerial},
    {"nGlobalExplode", kGlobalExplode},
};
constexpr const char* kLinkStem = "linkSkillVar";

// The arguments after the name of each camera command of iLockCamera, by the command's id in
// BattleSLKConvert::kCameraWords.
struct CameraCommand {
    uint16_t id;
    // The number passed to CameraControl. It can differ from the id: kFollowPID and kStopPID reuse
    // types 1 and 4 but apply them to another actor.
    int type;
    const char* args;
};
// These have to agree with the ids that the search in kCameraWords gives. An id without a row in
// kCameraCommands makes LockCameraControl return 0.
enum CameraCmd : uint16_t {
    kFollow = 1,
    kMoveTo = 2,
    kAimHero = 3,
    kStop = 4,
    kCheck = 5,
    kRestrict = 7,
    kMask = 8,
    kUiOval = 9,
    kFollowPID = 10,
    kStopPID = 11
};
constexpr CameraCommand kCameraCommands[] = {
    {kFollow, 1, "F"},    {kMoveTo, 2, "FFF"}, {kAimHero, 3, "F"},  {kStop, 4, "I"},       {kCheck, 5, ""},
    {kRestrict, 7, "II"}, {kMask, 8, "FFF"},   {kUiOval, 9, "SFF"}, {kFollowPID, 1, "FI"}, {kStopPID, 4, "II"},
};

// Saturates instead of wrapping, so 40000 becomes 32767 and not a negative number.
int16_t clampShort(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// The result pointer must already refer to room for a 32-bit integer. Text is returned
// differently, by replacing the pointer itself.
void setInt(void*& result, int32_t v) { *static_cast<int32_t*>(result) = v; }

}  // namespace

// The names go into the table of the stage hub, so without a hub nothing is entered. This has to
// happen before a script runs, because GetProtoAiEnumByName looks nowhere else.
void VillagerBase::OptimizeInitBind() {
    CityMgr* city = CityMgr::m_sSingleton;
    if (!city) return;
    LuaBindNameTable& table = city->getBindNames();
    for (const NamedId& n : kNames) table.insertName(n.name, n.id);
    table.insertStem(kLinkStem, kLinkSkillVar);
}

int16_t VillagerBase::GetProtoAiEnumByName(const char* name) const {
    return m_pCity ? m_pCity->getBindNames().find(name) : LuaBindNameTable::kUnknown;
}

// The name travels along with its id because all link variables share one id and only the name
// holds the index. ConvVariable is virtual, so a subclass can answer names of its own before a
// failure is reported here.
bool VillagerBase::BindVariable(const char* name, void*& value, bool* writable, size_t* capacity) {
    if (ConvVariable(GetProtoAiEnumByName(name), name, value, writable, capacity)) return true;
    StageDebugText("lua var error! f: %d", m_mutualObjID);
    StageDebugText("var: %s", name ? name : "");
    return false;
}

// The touch is recorded after the operation and even when it was refused, so any call made during
// the born phase keeps LuaScriptVarAssign from reporting that the script did nothing.
bool VillagerBase::RemoteCall(const char* name, void*& result, const LuaCallArgs& args) {
    const bool ok = ConvRemoteCall(GetProtoAiEnumByName(name), name, result, args);
    if (!ok) {
        StageDebugText("lua var error! f: %d", m_mutualObjID);
        StageDebugText("var: %s", name ? name : "");
    }
    _ModifyBindVar(name);
    return ok;
}

// Keeps track of what the script touched. A born phase's snapshot moves from -1 to -2 on the first
// touch, and the mask bits later let LuaScriptVarAssign complete an action or target that was
// written alone. Outside a phase there is no mask, but bit 0 of m_nDelayOverlapAction is still
// set.
void VillagerBase::_ModifyBindVar(const char* name) {
    PhaseExchange* ph = m_pPhase;
    if (ph && ph->actionSnapshot == -1) ph->actionSnapshot = -2;
    switch (GetProtoAiEnumByName(name)) {
        case kSelectCircle: CancelOwnClickWait(); break;
        case kAction:
            if (ph) ph->writeMask |= kWroteAction;
            m_nDelayOverlapAction |= 1;
            break;
        case kTargetSite:
            if (ph) ph->writeMask |= kWroteTarget;
            m_nDelayOverlapAction |= 1;
            break;
        default: break;
    }
}

void VillagerBase::ClearCommand(int from, int to) {
    // A negative start clears all the link variables and ignores the end.
    if (from < 0) {
        std::fill(std::begin(m_linkSkillVar), std::end(m_linkSkillVar), 0);
        return;
    }
    // Only the link variables are cleared, whatever the range asks.
    const int last = std::min(to, kLinkVars - 1);
    // The end is inclusive: 10 to 20 clears 10, 11 and 12. A start above 12 clears nothing.
    for (int i = from; i <= last; ++i) m_linkSkillVar[i] = 0;
}

bool VillagerBase::bindLinkVar(const char* name, void*& value) {
    // Exactly the stem and a decimal index of at most two digits, 0 to 12.
    const size_t stem = std::strlen(kLinkStem);
    if (!name || std::strncmp(name, kLinkStem, stem) != 0) return false;
    const char* digits = name + stem;
    const size_t n = std::strlen(digits);
    // The limit of two digits keeps the number small enough for atoi, and the digit test shuts out
    // signs and blanks. Both linkSkillVar7 and linkSkillVar07 reach element 7, while
    // linkSkillVar123 is refused here and linkSkillVar13 by the check on the index.
    if (n == 0 || n > 2 || !std::all_of(digits, digits + n, [](char c) { return c >= '0' && c <= '9'; })) return false;
    const int index = std::atoi(digits);
    if (index >= kLinkVars) return false;
    value = &m_linkSkillVar[index];
    return true;
}

// Points value at the actor's own field, so what is written through it changes the actor at once,
// and LuaScriptVarAssign can only correct it afterwards. The last two pointers are optional. They
// are left untouched when the name is refused.
bool VillagerBase::ConvVariable(int16_t id, const char* name, void*& value, bool* writable, size_t* capacity) {
    PhaseExchange* ph = m_pPhase;
    bool canWrite = true;
    switch (id) {
        case kCalcMode:
            if (!ph) return false;
            // This address lies in the exchange values of the running phase and goes stale when
            // that phase ends, which is why the name is refused outside a phase.
            value = &ph->calcMode;
            canWrite = false;
            break;
        case kSelfObjID:
            value = &m_mutualObjID;
            canWrite = false;
            break;
        case kAction: value = &m_iAction; break;
        case kTargetSite: value = &m_iTargetSite; break;
        case kCarryItem: value = &m_iCarryItem; break;
        case kSpeedCoeff: value = &m_fSpeedCoeff; break;
        case kInterruptID: value = &m_iInterruptID; break;
        case kInterruptType: value = &m_iInterruptType; break;
        case kStrategicChoice: value = &m_iStrategicChoice; break;
        case kTerrifyStay: value = &m_iTerrifyStay; break;
        case kSubState: value = &m_iSubState; break;
        case kTimeCounter: value = &m_iTimeCounter; break;
        case kVisionDetect: value = &m_iVisionDetect; break;
        case kRespMoveFail: value = &m_iRespMoveFail; break;
        case kSelectCircle: value = &m_iSelectCircle; break;
        case kDialogSeq: value = &m_iDialogSeq; break;
        case kGetChapter:
        case kStageKills:
        case kStageWanted: {
            if (!ph) return false;
            CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
            // The stage numbers are copied into the phase instead of binding the stage's own
            // fields. The wanted count needs this in any case, as it is the size of a set and has
            // no address. Without a stage they read 0.
            int32_t* scratch = id == kGetChapter ? &ph->chapter : id == kStageKills ? &ph->kills : &ph->wanted;
            *scratch = 0;
            if (stage) {
                if (id == kGetChapter) *scratch = stage->m_iChapter;
                else if (id == kStageKills) *scratch = stage->m_nCompleteKill;
                else *scratch = int32_t(stage->m_setCompleteWanted.size());
            }
            value = scratch;
            canWrite = false;
            break;
        }
        case kLinkSkillVar:
            if (!bindLinkVar(name, value)) return false;
            break;
        default: return false;
    }
    if (writable) *writable = canWrite;
    if (capacity) *capacity = 0;
    return true;
}

// A case that takes arguments checks them before it touches anything, and a mismatch returns
// false, which RemoteCall reports. An absent manager is not an error: the call still returns true
// and either does nothing or gives a fallback such as -1 or 0.
bool VillagerBase::ConvRemoteCall(int16_t id, const char* name, void*& result, const LuaCallArgs& args) {
    BattleRecord* battle = m_pCity ? m_pCity->getBattleRecord() : nullptr;
    switch (id) {
        case kPushMidRoute:
            if (!args.Accepts("I")) return false;
            m_midRoutePoint.push_back(args.Int(0));
            return true;
        case kInterruptResponse:
            if (!args.Accepts("S")) return false;
            // Only the exact word counts; any other is ignored without an error. The accept bit
            // answers an interrupt of type 9, and the zeroed snapshot allows the script to replace
            // the running action, since LuaScriptVarAssign guards only snapshots above 0.
            if (std::strcmp(args.Str(0), "accept") == 0 && m_pPhase) {
                m_pPhase->writeMask |= kAccepted;
                m_pPhase->actionSnapshot = 0;
                InterruptClean();
            }
            return true;
        case kRefuseRozuz:
            if (m_pPhase) m_pPhase->rozuz = 0;
            return true;
        case kLockCamera:
            // Only the command word is asked for here. LockCameraControl checks the arguments
            // after it, and a mismatch there gives the result 0 and not an error.
            if (!args.Accepts("S")) return false;
            setInt(result, LockCameraControl(args));
            return true;
        case kAimCameraWList:
            if (!args.Accepts("II")) return false;
            if (battle) battle->setAimWhitelist(args.Int(0), args.Int(1));
            return true;
        case kAdaptCameraScale:
            if (!args.Accepts("I")) return false;
            *static_cast<float*>(result) = battle ? battle->CalcCameraAdaptScale(args.Int(0)) : 0.f;
            return true;
        // Does nothing in the base, but the call still passes through _ModifyBindVar and so counts
        // as activity of a born script.
        case kDoAction: return true;
        case kAsoState:
            if (!args.Accepts("II")) return false;
            // Mode 0 only gathers change bits, which the next FrameCheckState handles. The script
            // can also just read: a first argument of -1 returns the word, pending bits included.
            setInt(result, int32_t(aoState(args.Int(0), args.Int(1), 0)));
            return true;
        case kTriggerObj: {
            if (!args.Accepts("II")) return false;
            // An id that names no actor is skipped and the call still succeeds. The target learns
            // who triggered it from the third argument, and the script's second value goes along
            // as the parameter.
            if (VillagerBase* target = m_pCity ? m_pCity->findItemByID(args.Int(0)) : nullptr)
                target->TriggerOccur(5, 1, m_mutualObjID, nullptr, args.Int(1));
            return true;
        }
        case kAlarmClock: {
            if (!args.Accepts("III")) return false;
            const int32_t alarm = args.Int(0), targetId = args.Int(1), delay = args.Int(2);
            // A delay of 0 or less cancels the alarm instead of setting one. The type 13 here has
            // to match the type used for setting it below, or the erase would look for the wrong
            // trigger.
            if (delay <= 0) {
                JetGeneratorMgr* jet = m_pCity ? m_pCity->getJetGeneratorMgr() : nullptr;
                setInt(result, jet ? jet->eraseVillagerTrigger(alarm, 13) : -1);
                return true;
            }
            // A target below 1 means this actor itself. The arguments 3, 0, 50 call TriggerOccur
            // on the caller with type 13, a delay of 50 and 3 in the place of the sender's id, and
            // the result is 1. An unknown target gives 0.
            VillagerBase* target = targetId < 1 ? this : m_pCity ? m_pCity->findItemByID(targetId) : nullptr;
            if (target) target->TriggerOccur(13, delay, alarm, nullptr, 0);
            setInt(result, target ? 1 : 0);
            return true;
        }
        case kSetShader:
            if (!args.Accepts("I")) return false;
            // Only noted here and applied by LuaScriptVarAssign after the script has ended, so the
            // last call of a phase wins. A request made outside a phase, or in a launch that
            // fails, has no effect.
            if (m_pPhase) m_pPhase->shader = clampShort(args.Int(0));
            return true;
        case kPresetShader:
            if (!args.Accepts("I")) return false;
            if (m_pPhase) m_pPhase->preset = clampShort(args.Int(0));
            return true;
        case kPlayPlotTalk:
            if (!args.Accepts("II")) return false;
            // A speaker id of 0 or less stands for this actor.
            if (m_pCity) m_pCity->plotTalk(args.Int(0) <= 0 ? m_mutualObjID : args.Int(0), args.Int(1));
            return true;
        case kCloneVill:
            if (!args.Accepts("III")) return false;
            setInt(result, m_pVM ? m_pVM->PushInCloneList(args.Int(0), args.Int(1), args.Int(2)) : -1);
            return true;
        case kClonePara:
            if (!args.Accepts("II")) return false;
            setInt(result, m_pVM ? m_pVM->SetParaInClone(args.Int(0), args.Int(1)) : -1);
            return true;
        case kBuildingGroup:
            if (!args.Accepts("II")) return false;
            if (m_pCity) m_pCity->buildingGroupFresh(args.Int(0), args.Int(1));
            return true;
        case kStageGameHP:
            if (!args.Accepts("I")) return false;
            setInt(result, battle ? battle->RuinHpState(m_mutualObjID, args.Int(0)) : 0);
            return true;
        case kOpenTabloid:
            if (!args.Accepts("II")) return false;
            if (battle) battle->TabloidTrigger(args.Int(0), args.Int(1));
            return true;
        case kWeatherEffect:
            if (!args.Accepts("SII")) return false;
            if (battle) battle->setWeather(args.Str(0), args.Int(1), args.Int(2));
            return true;
        case kLaunchJackaroo: {
            if (!args.Accepts("II")) return false;
            CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
            const int16_t guide = clampShort(args.Int(0));
            // TriggerJackaroo decides whether anything happens, so the pause and the tip come only
            // after it agrees. The pause is asked for only when the second argument is 1.
            if (stage && m_pCity && stage->TriggerJackaroo(guide)) {
                if (args.Int(1) == 1) m_pCity->PauseGame(true, -1);
                m_pCity->JackarooTipProcess(this, guide);
                setInt(result, 1);
                return true;
            }
            // On a refusal in stage state 11 the camera gets type 4 with argument 0, the same
            // request a script makes with the kStop command and 0.
            if (stage && stage->m_nStageState == 11 && battle) battle->CameraControl(this, 4, 0.f, nullptr, 0, nullptr);
            setInt(result, -1);
            return true;
        }
        case kPushAchieve:
            if (!args.Accepts("II")) return false;
            if (AchieveMgr* achieve = AchieveMgr::m_sSingleton) achieve->pushProgress(args.Int(0), args.Int(1), true);
            return true;
        case kStageFailSign:
            if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) stage->setGameFail();
            return true;
        case kSetRollNoticeText:
            if (!args.Accepts("III")) return false;
            if (battle) {
                // Only kind 1 passes its two further values on; for other kinds they are replaced
                // by 0, although the script still has to supply them.
                if (args.Int(0) == 1) battle->setRollNoticeText(1, args.Int(1), args.Int(2));
                else battle->setRollNoticeText(args.Int(0), 0, 0);
            }
            return true;
        case kCutOpening: {
            CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
            setInt(result, stage && stage->m_nCutOpening == 51 ? 1 : 0);
            return true;
        }
        case kCurPlatform: setInt(result, 3); return true;
        case kLuaGlobalSerial:
            if (!args.Accepts("S")) return false;
            m_strTalks = args.Str(0);
            // Text goes both ways: the argument is kept in m_strTalks, and the result is
            // redirected to the characters of m_strDialog. The caller may only read them, and only
            // until m_strDialog changes or the actor goes.
            result = const_cast<char*>(m_strDialog.c_str());
            return true;
        default: return false;
    }
}

// Works in two steps: the word gives an id, and the id's row in kCameraCommands gives the expected
// arguments and the type for CameraControl. Only kCheck returns what CameraControl answers. The
// other commands return 0, as do an unknown word, wrong arguments and an absent battle record.
int32_t VillagerBase::LockCameraControl(const LuaCallArgs& args) {
    if (!args.Has(0, 'S')) return 0;
    const uint16_t id = BattleSLKConvert::LogSearch(args.Str(0), BattleSLKConvert::kCameraWords,
                                                    BattleSLKConvert::kCameraWordCount);
    const auto* it = std::find_if(std::begin(kCameraCommands), std::end(kCameraCommands),
                                  [id](const CameraCommand& c) { return c.id == id; });
    if (it == std::end(kCameraCommands)) return 0;
    // The command's own arguments follow its name.
    char types[8] = "S";
    // Six letters at most are added, which with the leading S and the terminator fill the 8 bytes.
    // For kUiOval the result is SSFF: the command word, one text and two numbers.
    std::strncat(types, it->args, sizeof types - 2);
    if (!args.Accepts(types)) return 0;
    BattleRecord* battle = m_pCity ? m_pCity->getBattleRecord() : nullptr;
    if (!battle) return 0;
    // The third component stays 0 for every command.
    float point[3] = {0.f, 0.f, 0.f};
    switch (CameraCmd(it->id)) {
        case kFollow:
        // Index 0 holds the command word, so the command's own arguments start at 1.
        case kAimHero: battle->CameraControl(this, it->type, args.Float(1), nullptr, 0, nullptr); return 0;
        case kMoveTo:
        case kMask:
            // The first number is passed by itself and the next two form the point: kMoveTo with
            // 0.5, 10, 20 passes 0.5 and the point 10, 20, 0.
            point[0] = args.Float(2);
            point[1] = args.Float(3);
            battle->CameraControl(this, it->type, args.Float(1), point, 0, nullptr);
            return 0;
        case kStop: battle->CameraControl(this, it->type, 0.f, nullptr, args.Int(1), nullptr); return 0;
        case kCheck: return battle->CameraControl(this, it->type, -1.f, nullptr, 0, nullptr);
        case kRestrict:
            // These two arrive as integers and are converted, because the point is handed over as
            // floats.
            point[0] = float(args.Int(1));
            point[1] = float(args.Int(2));
            battle->CameraControl(this, it->type, 0.f, point, 0, nullptr);
            return 0;
        case kUiOval:
            point[0] = args.Float(2);
            point[1] = args.Float(3);
            battle->CameraControl(this, it->type, 0.f, point, 0, args.Str(1));
            return 0;
        case kFollowPID:
            // The last argument picks the actor the command is issued for in place of this one. If
            // the id finds none, the camera is left alone.
            if (VillagerBase* other = m_pCity ? m_pCity->findItemByID(args.Int(2)) : nullptr)
                battle->CameraControl(other, it->type, args.Float(1), nullptr, 0, nullptr);
            return 0;
        case kStopPID:
            if (VillagerBase* other = m_pCity ? m_pCity->findItemByID(args.Int(2)) : nullptr)
                battle->CameraControl(other, it->type, 0.f, nullptr, args.Int(1), nullptr);
            return 0;
    }
    // Each row of the table has a case above, so this answers only for a row added without one.
    return 0;
}
