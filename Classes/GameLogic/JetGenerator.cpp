/*
 * Implements an actor that keeps two collections of actor ids: a list of ids waiting to be handed
 * out and a map of ids already released, each with a parameter. Script calls arrive in
 * ConvRemoteCall by binding id; they fill, query and empty the list or pass stage matters on to
 * CStageInfoMgr. A popped id stays in the map until the next UpdateAction, which raises interrupt
 * 6 on that actor with this object as the source. The object whose id is kDelayBuilderId does none
 * of this in its update and drives the manager's queue instead.
 */
#include "GameLogic/JetGenerator.h"

#include <algorithm>

#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/LuaBindNames.h"
#include "GameLogic/VillagerBase.h"
#include "Protocol/SaveRecordUtil.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"

using pelmobile::SaveRecordUtil;

namespace {

enum BindId : int16_t {
    kUseGenerator = 200,
    kGeneratorGetSize = 201,
    kGeneratorPopNode = 202,
    kClockDisc = 203,
    kSetChapter = 204,
    kResetKillTarget = 205,
    kSetUIAdjust = 206,
    kStageClearImme = 207,
    kGetCharId = 208,
    kGetIdx = 209,
};

// The first letter of a name matters beyond the lookup: cppZanRemoteCall picks the Lua return
// value by it. An "i" name hands its integer back to the script, while an "n" name returns
// nothing.
constexpr struct {
    const char* name;
    int16_t id;
} kNames[] = {
    {"nUseGenerator", kUseGenerator},
    {"iGeneratorGetSize", kGeneratorGetSize},
    {"nGeneratorPopNode", kGeneratorPopNode},
    {"nClockDisc", kClockDisc},
    {"nSetChapter", kSetChapter},
    {"nResetKillTarget", kResetKillTarget},
    {"nSetUIAdjust", kSetUIAdjust},
    {"nStageClearImme", kStageClearImme},
    {"iGetCharId", kGetCharId},
    {"iGetIdx", kGetIdx},
};

void setInt(void*& result, int32_t v) { *static_cast<int32_t*>(result) = v; }

}  // namespace

JetGenerator::JetGenerator(int32_t id, JetGeneratorMgr* manager) : m_pMgr(manager) {
    m_mutualObjID = id;
    m_villType = kVill_Generator;
}

void JetGenerator::OptimizeInitBind() {
    CityMgr* city = CityMgr::m_sSingleton;
    if (!city) return;
    LuaBindNameTable& table = city->getBindNames();
    // insertName keeps an id that is already present, so running this again on the same table
    // changes nothing.
    for (const auto& n : kNames) table.insertName(n.name, n.id);
}

// The duplicate check gives each id a single index, which lets GetIdxByCharId undo GetCharIdByIdx
// for ids that are not negative.
void JetGenerator::pushVillager(int32_t actorId) {
    if (std::find(m_freeNodes.begin(), m_freeNodes.end(), actorId) == m_freeNodes.end()) m_freeNodes.push_back(actorId);
}

int32_t JetGenerator::GetCharIdByIdx(int32_t idx) const {
    return idx >= 0 && idx < getFreeNodeCount() ? m_freeNodes[size_t(idx)] : -1;
}

int32_t JetGenerator::GetIdxByCharId(int32_t actorId) const {
    if (actorId < 0) return -1;
    auto it = std::find(m_freeNodes.begin(), m_freeNodes.end(), actorId);
    return it == m_freeNodes.end() ? -1 : int32_t(it - m_freeNodes.begin());
}

// With free nodes 7, 9, 12, popNode(1, 5) makes 9 ready with 5 and leaves 7, 12, so 12 moves from
// index 2 to 1. Indexes a script got earlier are stale after a pop. An id that is already ready
// keeps its first parameter, because emplace does not overwrite.
void JetGenerator::popNode(int32_t idx, int32_t para) {
    if (idx < 0 || idx >= getFreeNodeCount()) return;
    m_readyNodes.emplace(m_freeNodes[size_t(idx)], para);
    m_freeNodes.erase(m_freeNodes.begin() + idx);
}

// Wrong arguments return false, whereas a stage operation without a stage does nothing and still
// returns true. Ids not handled here go to the base class.
bool JetGenerator::ConvRemoteCall(int16_t id, const char* name, void*& result, const LuaCallArgs& args) {
    CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
    switch (id) {
        case kUseGenerator:
            if (!args.Accepts("I")) return false;
            // The manager finds its generator by id, so the actor joins the list of the registered
            // object. An object whose id the manager does not hold keeps the actor in its own
            // list.
            if (m_pMgr && m_pMgr->GetGeneratorById(m_mutualObjID))
                m_pMgr->AddExistGenerator(m_mutualObjID, args.Int(0));
            else pushVillager(args.Int(0));
            return true;
        case kGeneratorGetSize: setInt(result, getFreeNodeCount()); return true;
        case kGeneratorPopNode:
            if (!args.Accepts("II")) return false;
            popNode(args.Int(0), args.Int(1));
            return true;
        case kClockDisc:
            if (!args.Accepts("I")) return false;
            if (stage) {
                // Clamped before narrowing: 40000 becomes 32767, where a plain cast would wrap to
                // -25536.
                stage->setClockMove(int16_t(std::clamp<int32_t>(args.Int(0), INT16_MIN, INT16_MAX)));
                m_iTimeCounter = stage->m_nHourTicks;
            }
            return true;
        case kSetChapter:
            if (!args.Accepts("I")) return false;
            if (stage) stage->gsChapterChange(args.Int(0), false);
            return true;
        case kResetKillTarget: {
            // The kill target and the milestones up to a negative end mark, all integers.
            if (!args.Accepts("I")) return false;
            int32_t* values[LuaCallArgs::kMaxArgs];
            size_t n = 0;
            // Accepts("I") checked the first argument only; this loop takes further integers and
            // stops at the first argument that is missing or of another type.
            for (int i = 0; i < args.count && args.Has(i, 'I'); ++i)
                values[n++] = static_cast<int32_t*>(args.values[i]);
            if (stage) stage->resetUIKillProcess(values, n);
            return true;
        }
        case kSetUIAdjust:
            if (!args.Accepts("I")) return false;
            if (stage) stage->setUIAdjust(args.Int(0));
            return true;
        case kStageClearImme:
            if (stage) stage->jumpEndScore();
            return true;
        case kGetCharId:
            if (!args.Accepts("I")) return false;
            setInt(result, GetCharIdByIdx(args.Int(0)));
            return true;
        case kGetIdx:
            if (!args.Accepts("I")) return false;
            setInt(result, GetIdxByCharId(args.Int(0)));
            return true;
        default: return VillagerBase::ConvRemoteCall(id, name, result, args);
    }
}

bool JetGenerator::UpdateAction() {
    // The delay builder returns before the base update, so only the queue is stepped for it.
    if (m_mutualObjID == kDelayBuilderId) {
        if (m_pMgr) m_pMgr->updateTrigger();
        return true;
    }
    const bool stepped = VillagerBase::UpdateAction();
    // Taken out first: an interrupt phase of a released actor may not add to what is delivered.
    std::map<int32_t, int32_t> ready;
    ready.swap(m_readyNodes);
    // The map sorts by actor id, so delivery runs in ascending id order and not in the order of
    // the pops.
    for (const auto& [actorId, para] : ready) {
        // An actor may have left the stage since it was popped; its entry is then dropped, as the
        // map was already emptied by the swap.
        VillagerBase* actor = m_pCity ? m_pCity->findItemByID(actorId) : nullptr;
        if (!actor) continue;
        actor->SetLuaExtraPara(para);
        actor->NextAction(true, m_mutualObjID, 6);
    }
    return stepped;
}

void JetGenerator::Clone(int32_t newId, const VillagerBase* source, int32_t typeId) {
    if (!source) return;
    m_mutualObjID = newId;
    m_villType = source->m_villType;
    std::copy(std::begin(source->m_szLuaPath), std::end(source->m_szLuaPath), m_szLuaPath);
    std::copy(std::begin(source->m_szLuaPath2), std::end(source->m_szLuaPath2), m_szLuaPath2);
    m_iLuaId = source->m_iLuaId;
    // A source of another class has no object type to give, so the present value stays. The free
    // and ready nodes are not copied here.
    if (const auto* jet = dynamic_cast<const JetGenerator*>(source)) m_iObjType = jet->m_iObjType;
    VillagerBase::Clone(newId, source, typeId);
}

pelmobile::Jet_Villager_Serialize_Infos JetGenerator::Serialization_Jet() {
    pelmobile::Jet_Villager_Serialize_Infos r;
    r.construct();
    r.stVillager_base = Serialization();
    r.iObjType = m_iObjType;
    SaveRecordUtil::fillCapped(r.m_sFreeNodes, r.wM_sFreeNodes_size, m_freeNodes.begin(), m_freeNodes.end());
    size_t n = 0;
    for (const auto& [key, value] : m_readyNodes) {
        // Beyond kSavedNodes entries the ones with the lowest actor ids are kept, as the map is
        // walked in key order.
        if (n >= kSavedNodes) break;
        r.astM_iReadyNode[n].iKey = key;
        r.astM_iReadyNode[n].iValue = value;
        ++n;
    }
    r.wM_iReadyNode_size = uint16_t(n);
    return r;
}

void JetGenerator::Deserialization_Jet(const pelmobile::Jet_Villager_Serialize_Infos& r) {
    m_iObjType = r.iObjType;
    m_freeNodes.clear();
    // The count comes from the record, so it is capped to keep the loop inside the saved array.
    const size_t free = std::min<size_t>(r.wM_sFreeNodes_size, kSavedNodes);
    for (size_t i = 0; i < free; ++i) pushVillager(r.m_sFreeNodes[i]);
    m_readyNodes.clear();
    const size_t ready = std::min<size_t>(r.wM_iReadyNode_size, kSavedNodes);
    for (size_t i = 0; i < ready; ++i) m_readyNodes.emplace(r.astM_iReadyNode[i].iKey, r.astM_iReadyNode[i].iValue);
    Deserialization(r.stVillager_base);
}
