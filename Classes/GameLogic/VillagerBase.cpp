/*
 * Runs a scripted actor frame by frame. UpdateAction first settles the pending bits that aoState
 * has gathered in the state word, then counts the loop timer down and hands the current action to
 * the villager manager. Script work goes through runPhase, which launches the scripts with fresh
 * exchange values, applies what they asked for and then settles the begin site. The stage managers
 * and the grid-place watch are static, so all actors share them. The object's id has to be set
 * before SetLuaPath, which copies it as the script id.
 */
#include "GameLogic/VillagerBase.h"

#include <cstdio>
#include <cstring>

#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/LuaExecuteMgr.h"
#include "GameLogic/MutualCompositeMgr.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/Path/ActionNames.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "GameRender/Map/Path/MapSiteLinkMgr.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CityMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/StageDebugText.h"
#include "engine/Log.h"

namespace {
constexpr const char* kLuaFolder = "game_field/luaVill/";
// Room for the name in a 50-byte path "game_field/luaVill/<name>.lua".
constexpr size_t kMaxScriptName = 26;
// How deep the begin-site rule may ask for next actions inside each other.
constexpr int kMaxRuleDepth = 8;
// Counted up and down around the nested call in beginSiteRule; it is static because the nesting
// runs through several methods and not through one loop.
int s_ruleDepth = 0;
// Phases run so far: a phase that ran others inside it (the begin-site rule's next action) leaves
// the trace of the action taken to them.
unsigned s_phaseRuns = 0;

// An action kind as the trace writes it: its name without "Act_" and its id ("dance (12)"), or the
// id alone for a kind without a name.
std::string kindName(int32_t action) {
    action_names::CheckSort();
    const DOT_STR_SEQUENCE* table = action_names::SortedTable();
    for (short i = 0; i < action_names::kCount; ++i)
        if (table[i].id == action) {
            const char* name = table[i].name;
            if (std::strncmp(name, "Act_", 4) == 0) name += 4;
            return std::string(name) + " (" + std::to_string(action) + ")";
        }
    return "kind " + std::to_string(action);
}
}  // namespace

VillagerBase::VillagerBase() {
    // The hub of the stage in play; an actor made without one (a test's, or after the stage
    // ended) reaches no manager and never makes an empty hub.
    // The links are shared by every actor: without a hub they are cleared, so none keeps naming
    // the managers of a hub that is gone.
    m_pCity = CityMgr::m_sSingleton;
    m_pVM = m_pCity ? m_pCity->getVillagerMgr() : nullptr;
    m_MapGC = m_pCity ? m_pCity->getMapGridCollideMgr() : nullptr;
    m_MapSL = m_pCity ? m_pCity->getMapSiteLinkMgr() : nullptr;
    m_serialize.construct();
}

VillagerBase::~VillagerBase() {
    // The collision grid keeps the movers it holds by pointer: an actor that goes leaves it.
    if (m_MapGC && m_MapGC->isRegistered(this)) m_MapGC->onMapObjStateRemove_Move(this);
    // Gives the grid-place watch back if this actor holds it. Otherwise the watch would stay with
    // an id that is gone, and the other waiting actors could not take it until its time had fallen
    // to -31.
    if (g_gridMapSet == m_mutualObjID) g_gridMapSet = -1;
    m_gridDisturb.clear();
    m_siteDisturb.clear();
    m_interruptRepeat.clear();
    clearRender();
}

// Undoes the link from both ends. The back pointer in the node's user object is cleared only if it
// still names this actor, since by now it may name another one. The node itself is not released
// here.
void VillagerBase::clearRender() {
    if (!m_pArma) return;
    if (auto* user = dynamic_cast<MapObjUserObject*>(m_pArma->getUserObject())) {
        if (user->villager == this) user->villager = nullptr;
    }
    m_pArma = nullptr;
    setCollideMapObj(nullptr);
}

void VillagerBase::setArma(MapObjArmature* node) {
    m_pArma = node;
    setCollideMapObj(node);
}

void VillagerBase::SetLuaPath(const char* name, const char* second) {
    if (!name || !*name) return;
    // The folder takes 19 characters and the ending 4, so 19 + 26 + 4 and the terminator fill the
    // 50-byte buffers exactly. If either name is too long, both paths and the script id stay as
    // they were.
    if (std::strlen(name) > kMaxScriptName || (second && std::strlen(second) > kMaxScriptName)) {
        StageDebugText("lua name too long! f: %d, %s", m_mutualObjID, name);
        return;
    }
    std::snprintf(m_szLuaPath, sizeof m_szLuaPath, "%s%s.lua", kLuaFolder, name);
    // Without a second name, an earlier second path stays in place.
    if (second && *second) std::snprintf(m_szLuaPath2, sizeof m_szLuaPath2, "%s%s.lua", kLuaFolder, second);
    m_iLuaId = m_mutualObjID;
}

// ---- the state word ----

uint32_t VillagerBase::changeMask(uint32_t before, uint32_t after) {
    uint32_t changed = 0;
    // Bit 2k is the low bit of field k. Going from 0x001 to 0x010 flips fields 0 and 2 and gives 1
    // + 4 = 5; a field going from 1 to 3 keeps its low bit and is not reported.
    for (int k = 0; k < 6; ++k)
        if ((before ^ after) & (1u << (2 * k))) changed |= 1u << k;
    return changed;
}

uint32_t VillagerBase::aoState(int32_t set, int32_t clear, int32_t mode) {
    if (set < 0) return m_aoState;
    const uint32_t old = m_aoState;
    uint32_t now = old;
    if (clear < 0) {
        // The pending bits survive the overwrite, so a change made earlier and not yet handled is
        // still noticed.
        now = (old & (kChangeBits | kBitForced)) | (uint32_t(set) & kFieldBits);
    } else {
        // Clearing comes before setting, so a field named in both ends at 1 whatever it held. With
        // set 0x010 and clear 0x011, a word of 0x001 becomes 0x010.
        for (int k = 0; k < 6; ++k) {
            const uint32_t low = 1u << (2 * k);
            if (uint32_t(clear) & low) now &= ~(3u << (2 * k));
            if (uint32_t(set) & low) now |= low;
        }
    }
    const uint32_t changed = changeMask(old, now);
    if (mode == 1) {
        if (changed & (1u << 5)) now |= kBitGridRequest;
    } else {
        now |= changed << kChangeShift;
        if (mode == 2) {
            now |= kBitForced;
            m_nMultiKills |= 1;
        }
    }
    m_aoState = now;
    // The word has to be stored before this call, because ListRefresh reads fields 3 and 4 from
    // it.
    ListRefresh(changed, mode == 1);
    return m_aoState;
}

// The mask has one bit per field: 1 is field 0, 4 is field 2, and 8 and 16 are fields 3 and 4. A
// silent change skips list 0 but still enters lists 1 and 4.
bool VillagerBase::ListRefresh(uint32_t changed, bool silent) {
    if (!changed) return false;
    if (m_pVM) {
        if (!silent) m_pVM->PushInMapList(this, 0);
        if (changed & 1u) m_pVM->PushInMapList(this, 1);
        if (changed & 4u) m_pVM->PushInMapList(this, 4);
    }
    // The repeat table is emptied only when both areas are off; while one is still active it is
    // kept.
    if ((changed & (8u | 16u)) && field(3) == 0 && field(4) == 0) m_interruptRepeat.clear();
    return true;
}

void VillagerBase::SetIndivActive(int kind) {
    if (m_pVM) m_pVM->PushInMapList(this, kind);
}

int16_t VillagerBase::FrameCheckState() {
    if (!(m_aoState & kPendingBits)) return 0;
    if (m_aoState & (1u << kChangeShift)) {
        if (field(0) == 1) ArmaCreateInit();
        else CleanLiveState();
    }
    // When fields 0 and 2 change together, ArmaCreateInit has already called BornStart; the guard
    // in BornStart keeps the born phase from running twice.
    if ((m_aoState & (1u << (kChangeShift + 2))) && field(2) == 1) BornStart();
    int16_t result = 0;
    if (m_aoState & kBitGridRequest) {
        if (field(5) == 1) {
            // If the search fails, the pending bits stay set and the object stays hidden, so the
            // next frame tries again. Until it succeeds the state-change phase below is not
            // reached.
            if (!GridSearch(0)) {
                if (m_pArma) m_pArma->setVisible(false);
                gGridMapCheck(true);
                return -1;
            }
            if (m_pArma) m_pArma->setVisible(true);
            gGridMapCheck(false);
            result = 1;
        } else {
            GridSearch(3);
        }
        // A grid request alone ends here: taking or leaving a place is not reported to the script
        // unless another field changed or the forced bit is set.
        m_aoState &= ~(kBitGridRequest | kBitSpare);
        constexpr uint32_t kOthers = (kChangeBits & ~kBitGridRequest) | kBitForced;
        if (!(m_aoState & kOthers)) return result;
    }
    NextAsoState();
    AsoStateChanged();
    // Cleared last because AsoStateChanged still tests the change bits. This also drops the
    // notices raised while the state-change phase ran, so a script that changes its own state
    // there does not start the same phase again on the next call.
    m_aoState &= ~(kPendingBits | kBitSpare);
    return result;
}

// ---- the grid-place watch ----

void VillagerBase::gGridMapSyncDec() {
    // The time runs only while some actor holds the watch, and it may go below zero; gGridMapCheck
    // relies on that range.
    if (g_gridMapSet != -1) --g_gridTMapTime;
}

// A single watch times the wait for a grid place. The first actor to ask takes it with a time of
// 120. If the holder asks again at 0 or below, the overlap is reported and the watch is freed.
// Other actors can do the same only from -31 on, so a holder that has stopped asking does not keep
// the watch for good. The result is false only on that report.
bool VillagerBase::gGridMapCheck(bool take) {
    if (!take) {
        if (g_gridMapSet == m_mutualObjID) g_gridMapSet = -1;
        return true;
    }
    if (g_gridMapSet == -1) {
        g_gridMapSet = m_mutualObjID;
        g_gridTMapTime = kGridWatchTime;
        return true;
    }
    const bool mine = g_gridMapSet == m_mutualObjID;
    if ((mine && g_gridTMapTime < 1) || (!mine && g_gridTMapTime <= -31)) {
        g_gridMapSet = -1;
        StageDebugText("vill pos overlapped!: %d", m_mutualObjID);
        return false;
    }
    return true;
}

// ---- phases ----

bool VillagerBase::runPhase(int32_t calcMode, bool& mainMissing) {
    // The exchange values live on the stack and the previous pointer is kept in outer, so phases
    // can nest to any depth the callers allow.
    PhaseExchange frame;
    PhaseExchange* outer = m_pPhase;
    m_pPhase = &frame;
    frame.calcMode = calcMode;
    LuaScriptVarInit();
    LuaExecuteMgr* lua = LuaExecuteMgr::getInstance();
    lua->setScript(m_szLuaPath, true);
    lua->setScript(m_szLuaPath2, true);
    int32_t scriptId = m_iLuaId;
    const int32_t action = m_iAction, target = m_iTargetSite;
    ++s_phaseRuns;
    const bool ok = lua->LaunchScript(this, scriptId, m_mutualObjID);
    m_iLuaId = scriptId;
    // Tells a script that is not there from one that failed. On the first, NextAction and
    // NextAsoState empty the path, which also stops later interrupt and state-change phases.
    mainMissing = !ok && !lua->_GetLuaValid();
    if (ok) LuaScriptVarAssign();
    // LuaScriptVarAssign reaches the exchange values through m_pPhase, so the pointer goes back
    // only after it, and before beginSiteRule, which can start a phase of its own.
    m_pPhase = outer;
    const unsigned runs = s_phaseRuns;
    if (ok) beginSiteRule();
    if (ok && runs == s_phaseRuns && m_iAction > 0 && (m_iAction != action || m_iTargetSite != target))
        engine::log("action: object %d takes %s at site %d", int(m_mutualObjID), kindName(m_iAction).c_str(),
                    int(m_iTargetSite));
    return ok;
}

// The action snapshot tells LuaScriptVarAssign how to judge the script's writes. -1 marks a born
// phase in which nothing has happened yet, -6 leaves the choice of action free, and a positive
// value is the running action, which the script may not replace without accepting.
void VillagerBase::LuaScriptVarInit() {
    PhaseExchange& ph = *m_pPhase;
    ph.rozuz = 0;
    ph.writeMask = 0;
    ph.shader = -1;
    ph.preset = -1;
    if (ph.calcMode == kPhase_Born) {
        ph.actionSnapshot = -1;
    } else if (ph.calcMode == kPhase_NextAction) {
        ph.actionSnapshot = -6;
    } else {
        ph.actionSnapshot = m_iAction;
        ph.targetSnapshot = m_iTargetSite;
        // An interrupt of type 2 starts with the flag raised, so the rozuz steps follow unless the
        // script calls nRefuseRozuz.
        if (ph.calcMode == kPhase_Interrupt && m_iInterruptType == 2) ph.rozuz = 1;
    }
}

void VillagerBase::LuaScriptVarAssign() {
    PhaseExchange& ph = *m_pPhase;
    // Exactly 0 becomes 30 after a successful phase; the starting value -1 passes unchanged.
    if (m_iTerrifyStay == 0) m_iTerrifyStay = 30;
    if (ph.actionSnapshot == -1) {
        StageDebugText("lua init redundancy! f: %d", m_mutualObjID);
    } else if (ph.actionSnapshot > 0 && (m_iAction != ph.actionSnapshot || m_iTargetSite != ph.targetSnapshot)) {
        // While action 12 at site 40 runs, a loop script that writes action 21 and site 7 gets 12
        // and 40 back. An accept sets the snapshot to 0 and so skips this.
        StageDebugText("lua interrupt error! f: %d", m_mutualObjID);
        m_iAction = ph.actionSnapshot;
        m_iTargetSite = ph.targetSnapshot;
    }
    const uint16_t wrote = ph.writeMask & (kWroteAction | kWroteTarget);
    // A target written alone gets action 1, and an action written alone drops the old target. If
    // both or neither were written, nothing is filled in.
    if (wrote == kWroteTarget) m_iAction = 1;
    else if (wrote == kWroteAction) m_iTargetSite = -1;
    if (ph.shader >= 0 && m_pArma) m_pArma->changeStauration(ph.shader);
    if (ph.preset != -1 && m_pCity) m_pCity->ShaderRefresh(ph.preset);
    if (ph.rozuz) {
        CancelOwnClickWait();
        // -1 stops the loop timer, since UpdateAction runs the loop phase only at 0.
        m_iTimeCounter = -1;
        if (m_pComposite) m_pComposite->RemoveLink(m_mutualObjID, -1);
        if (m_pVM) m_pVM->ActRozuz(this, m_iInterruptID);
        if (m_iInterruptID == 0 && (m_gender == 1 || m_gender == 2)) {
            if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) {
                const unsigned char handle = sound->PlayEnve(m_gender == 1 ? "die_man" : "die_woman", 10, 0x400);
                // The handle 255 is taken as no sound, so there is nothing to pan.
                if (handle != 255 && m_pArma && m_pCity) m_pCity->setPanInScene(handle, m_pArma->getLocRf3());
            }
        }
    }
    // An interrupt of type 9 has to be accepted. If the script does not do so, the actor is
    // cleaned and takes action 21 with its begin site as the target.
    if (ph.calcMode == kPhase_Interrupt && m_iInterruptType == 9 && !(ph.writeMask & kAccepted)) {
        InterruptClean();
        m_iTargetSite = m_iBeginSite;
        m_iAction = 21;
        StageDebugText("lua movefail no response! f: %d", m_mutualObjID);
    }
}

// Without a site graph every id counts as existing, so beginSiteRule does not reset an action for
// its site.
bool VillagerBase::siteExists(int32_t id) { return !m_MapSL || m_MapSL->find_node(id) != nullptr; }

// Decides after a phase where the action begins. With no begin site, action 5 asks the script for
// another action at once, and other actions make the target the begin site. With a begin site
// already set, only action 12 replaces it. Action 0 leaves none in both cases.
void VillagerBase::beginSiteRule() {
    // A target site that names no site is never taken: the action ends through the reset.
    auto takeTarget = [this]() {
        if (m_iTargetSite >= 0 && !siteExists(m_iTargetSite)) {
            StageDebugText("lua target site error! f: %d, site: %d", m_mutualObjID, m_iTargetSite);
            if (m_pVM) m_pVM->CleanVillager(this);
            m_iAction = 0;
            m_iTargetSite = -1;
            m_iBeginSite = -1;
            return;
        }
        m_iBeginSite = m_iTargetSite;
    };
    if (m_iBeginSite < 0) {
        if (m_iAction == 5) {
            if (s_ruleDepth >= kMaxRuleDepth) {
                StageDebugText("lua next action loop! f: %d", m_mutualObjID);
                return;
            }
            // NextAction runs a phase whose follow-up comes back here. A script that keeps
            // answering with action 5 and no target is stopped after eight nested calls.
            ++s_ruleDepth;
            NextAction(false, 0, 0);
            --s_ruleDepth;
        } else {
            takeTarget();
        }
        if (m_iAction == 0) m_iBeginSite = -1;
    } else {
        if (m_iAction == 12) takeTarget();
        else if (m_iAction == 0) m_iBeginSite = -1;
    }
}

// m_chSkipBornLua is 0 while the born phase is due, 1 once it was tried and -1 when it is switched
// off. It is set before the launch, so a failing script is not tried again every frame.
void VillagerBase::BornStart() {
    if (m_chSkipBornLua != 0) return;
    m_chSkipBornLua = 1;
    m_chCDoAction = 0;
    bool missing = false;
    if (!runPhase(kPhase_Born, missing))
        StageDebugText("lua compile error! f: %d, phase: %d", m_mutualObjID, int(kPhase_Born));
}

// A finished action forgets its interrupt and lets the script choose anew. An interrupt leaves the
// action in place and only records its id and type for the script to read.
void VillagerBase::NextAction(bool interrupt, int32_t interruptId, int32_t interruptType) {
    bool missing = false;
    if (!interrupt) {
        if (m_iAction > 0)
            engine::log("action: object %d finished %s", int(m_mutualObjID), kindName(m_iAction).c_str());
        m_iInterruptID = -1;
        // Taken before the launch, because the script may write its next goal into m_iTargetSite.
        m_iBeginSite = m_iTargetSite;
        m_chCDoAction = 1;
        if (runPhase(kPhase_NextAction, missing)) return;
        if (missing) {
            m_szLuaPath[0] = 0;
            StageDebugText("lua not exist! f: %d", m_mutualObjID);
        } else {
            StageDebugText("lua compile error! f: %d, phase: %d, %d", m_mutualObjID, int(kPhase_NextAction), 0);
        }
        return;
    }
    // With a rozuz type set or the script path emptied, interrupts are dropped without a message.
    if (m_iRozuzType >= 0 || !m_szLuaPath[0]) return;
    m_iInterruptID = interruptId;
    m_iInterruptType = interruptType;
    if (runPhase(kPhase_Interrupt, missing)) return;
    if (missing) m_szLuaPath[0] = 0;
    else StageDebugText("lua compile error! f: %d, phase: %d, %d", m_mutualObjID, int(kPhase_Interrupt), interruptType);
}

void VillagerBase::LoopAI() {
    bool missing = false;
    if (!runPhase(kPhase_Loop, missing))
        StageDebugText("lua compile error! f: %d, phase: %d", m_mutualObjID, int(kPhase_Loop));
}

void VillagerBase::NextAsoState() {
    if (!m_szLuaPath[0]) return;
    bool missing = false;
    if (runPhase(kPhase_StateChange, missing)) return;
    if (missing) m_szLuaPath[0] = 0;
    else StageDebugText("lua compile error! f: %d, phase: %d", m_mutualObjID, int(kPhase_StateChange));
}

void VillagerBase::AsoStateChanged() {
    // The change bit of field k is 12 + k, so this tests bit 16 and reacts only when field 4 has
    // just gone to 0.
    if ((m_aoState & (1u << (kChangeShift + 4))) && field(4) == 0) m_iVisionDetect = 0;
    if ((m_aoState & (1u << (kChangeShift + 2))) && field(2) == 0 && m_villType == kVill_Generator && m_pVM)
        m_pVM->PushInCloneList(this);
}

// Brings an actor that left the map back to where it can be born again. A born state of 1 returns
// to 0, while -1 stays, so a switched-off born phase remains off.
void VillagerBase::CleanLiveState() {
    m_iRozuzType = -1;
    m_iBeginSite = -1;
    m_iAction = 0;
    m_iSelectCircle = 0;
    m_chCDoAction = 1;
    if (m_chSkipBornLua == 1) m_chSkipBornLua = 0;
    if (m_pArma) {
        m_pArma->stopActMov();
        m_pArma->setLocRf3(LocRf3());
    }
}

void VillagerBase::ArmaCreateInit() {
    BornStart();
    // Field 0 is tested again because the born script may have taken the actor off the map.
    if (field(0) == 1 && m_pArma) m_pArma->setVisible(true);
}

void VillagerBase::InterruptClean() {
    if (m_pVM) m_pVM->CleanVillager(this);
    m_chCDoAction = 1;
}

void VillagerBase::OverlapActions(bool on) {
    if (on && (m_nDelayOverlapAction & 1u)) m_nDelayOverlapAction |= 0x10;
}

// Returns false, with no action run, while the actor waits for a grid place or its field 2 is 0.
bool VillagerBase::UpdateAction() {
    m_uncloneCalls = 0;
    const int16_t placed = FrameCheckState();
    if (placed < 0) return false;
    if (field(2) == 0) return false;
    if (m_iTimeCounter == 0) {
        m_dTimeMargin = 0.0;
        // Reset before LoopAI so that the script can set a new time; if it sets none, the loop
        // phase does not come round again.
        m_iTimeCounter = -1;
        donehDirectMove();
        LoopAI();
        // The loop script may have changed the state word, and this handles the change before the
        // action runs.
        FrameCheckState();
    } else if (m_iTimeCounter >= 1) {
        // Only whole units leave the counter and the rest waits in the margin. From 3 with a step
        // of 1.5, the first frame leaves 2 and a margin of 0.5, the second reaches 2.0 and leaves
        // 0, and the third runs the loop phase.
        m_dTimeMargin += m_pCity ? m_pCity->getStepTime() : 1.f;
        const double whole = double(int64_t(m_dTimeMargin));
        m_dTimeMargin -= whole;
        const int64_t left = int64_t(m_iTimeCounter) - int64_t(whole);
        m_iTimeCounter = left < 0 ? 0 : int32_t(left);
    }
    GridBoardcast(placed);
    if (m_iAction == 0 && m_iRozuzType == -1) {
        OverlapActions(true);
        return true;
    }
    if (m_nDelayOverlapAction & 1u) m_nDelayOverlapAction |= 0x10;
    if (m_pVM) m_pVM->VillAction(this);
    OverlapActions(false);
    FrameCheckState();
    return true;
}
