/*
 * Owns the generators of a stage by id and runs a queue of interrupts that are to arrive some
 * steps later. Loading makes one generator for each fitting table row and then the delay builder,
 * whose update calls updateTrigger. That call advances a step counter, takes the due entries out
 * of the queue and raises them on their targets. Entries store an absolute step of that counter,
 * so queue, counter and carried fraction belong together and are saved together. Generators join
 * and leave through modifyVillList, which also deletes those that leave.
 */
#include "GameLogic/JetGeneratorMgr.h"

#include <algorithm>
#include <type_traits>

#include "GameLogic/JetGenerator.h"
#include "GameLogic/StageObjectTable.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "Protocol/SaveRecordUtil.h"
#include "Protocol/SaveRecords.h"
#include "Stage/CityMgr.h"
#include "engine/Log.h"

using pelmobile::SaveRecordUtil;

JetGeneratorMgr::~JetGeneratorMgr() {
    // The map owns the generators, the delay builder among them, so m_pDelayBuilder is only
    // cleared and not deleted a second time.
    for (auto& [id, generator] : m_generators) delete generator;
    m_generators.clear();
    m_queue.clear();
    m_pDelayBuilder = nullptr;
}

// ---- loading ----

int JetGeneratorMgr::Initialize() {
    m_pCity = CityMgr::m_sSingleton;
    LoadSlkData();
    return 1;
}

void JetGeneratorMgr::LoadSlkData() {
    std::vector<StageObjectRow> rows;
    if (!StageObjectTable::readCurrentStage(rows)) return;
    loadRows(rows);
}

void JetGeneratorMgr::loadRows(const std::vector<StageObjectRow>& rows) {
    for (const StageObjectRow& row : rows) {
        if (row.villType != VillagerBase::kVill_Generator) continue;
        // Checked before the allocation, so a repeated row creates no object that nobody would
        // own.
        if (m_generators.count(row.id)) {
            engine::log("generators: id %d is in the table twice (the first row is kept)", row.id);
            continue;
        }
        auto* generator = new JetGenerator(row.id, this);
        generator->SetCustomBorn(row.customBorn > 0);
        generator->SetLuaPath(row.luaName.c_str(), row.luaParam.c_str());
        generator->m_iObjType = row.objType;
        m_generators.emplace(row.id, generator);
    }
    CreateDelayBuilder();
}

JetGenerator* JetGeneratorMgr::CreateDelayBuilder() {
    // Loading can run again without a second builder, since the map holds one generator for each
    // id.
    if (JetGenerator* present = GetGeneratorById(JetGenerator::kDelayBuilderId)) return present;
    auto* builder = new JetGenerator(JetGenerator::kDelayBuilderId, this);
    builder->SetCustomBorn(false);
    builder->m_iObjType = 0;
    m_generators.emplace(JetGenerator::kDelayBuilderId, builder);
    m_pDelayBuilder = builder;
    return builder;
}

void JetGeneratorMgr::ObjArmaInit() {
    std::vector<JetGenerator*> starting;
    // The generators are gathered first, so that starting one cannot disturb the walk over
    // m_generators if it adds or removes entries.
    for (const auto& [id, generator] : m_generators)
        if (generator->m_iObjType == 0) starting.push_back(generator);
    for (JetGenerator* generator : starting) ObjSingleInit(generator);
}

void JetGeneratorMgr::ObjSingleInit(JetGenerator* generator) {
    if (generator) generator->aoState(0x10, 0, 1);
}

// ---- the delayed-interrupt queue ----

static_assert(JetGeneratorMgr::kSavedDelays ==
                  std::extent_v<decltype(pelmobile::Villager_Mgr_Serialize_Infos::astVJetDelayInfo)>,
              "the queue holds what a snapshot keeps");

void JetGeneratorMgr::pushVillagerTrigger(int target, int source, int delay, int type, int extra) {
    // A script whose interrupt phase sends more delayed interrupts than it was sent grows the queue,
    // and the interrupt runs of one step, without end.
    // One line when the refusals start and one when the queue has room again: a chain can be refused
    // thousands of times a step.
    if (m_queue.size() >= kSavedDelays) {
        if (m_iRefused++ == 0)
            engine::log("delayed interrupt %d to %d refused: the queue holds as many as a snapshot keeps", type,
                        target);
        return;
    }
    // The sum is made in unsigned arithmetic because signed overflow is undefined. At counter
    // 2147483647 a delay of 2 gives the due step -2147483647, and the wrapped difference in
    // updateTrigger is still 2.
    const int32_t due = int32_t(uint32_t(m_iIncCounter) + uint32_t(delay));
    m_queue.push_back({target, due, source, type, extra});
}

int JetGeneratorMgr::eraseVillagerTrigger(int source, int type) {
    int best = -1;
    auto keep = std::remove_if(m_queue.begin(), m_queue.end(), [&](const DelayInfo& r) {
        if (r.source != source || r.type != type) return false;
        const int32_t wait = int32_t(uint32_t(r.due) - uint32_t(m_iIncCounter));
        // An overdue entry counts as a wait of 0, which keeps -1 free to mean that nothing
        // matched. At counter 100, due steps 103 and 98 give waits of 3 and -2, and the result is
        // 0.
        if (best < 0 || wait < best) best = std::max(wait, 0);
        return true;
    });
    m_queue.erase(keep, m_queue.end());
    return best;
}

void JetGeneratorMgr::updateTrigger() {
    // The counter stands still while the queue is empty. This shifts no delay, because a due step
    // is computed from the counter at the moment of queueing.
    if (m_queue.empty()) return;
    CityMgr* city = m_pCity ? m_pCity : CityMgr::m_sSingleton;
    // The fraction left by earlier steps is added before whole units are split off. With 0.75
    // carried and a step time of 1.5 the sum is 2.25: the counter grows by 2 and 0.25 is carried
    // on.
    const float x = (city ? city->getStepTime() : 1.f) + m_fMarginCounter;
    const float whole = x >= 1.f ? float(int64_t(x)) : 0.f;
    m_fMarginCounter = x - whole;
    m_iIncCounter = int32_t(uint32_t(m_iIncCounter) + uint32_t(int64_t(whole)));
    std::vector<DelayInfo> due;
    // Entries still waiting move to the front and the due ones to the back, both in queueing
    // order, so interrupts due together arrive in the order they were sent.
    auto keep = std::stable_partition(m_queue.begin(), m_queue.end(), [&](const DelayInfo& r) {
        return int32_t(uint32_t(r.due) - uint32_t(m_iIncCounter)) > 0;
    });
    // The due entries are copied out and erased before delivery, because an interrupt may queue
    // new ones and so reallocate m_queue. A new entry with delay 0 therefore waits for the next
    // call.
    due.assign(keep, m_queue.end());
    m_queue.erase(keep, m_queue.end());
    if (m_iRefused > 0 && m_queue.size() < kSavedDelays) {
        engine::log("%zu delayed interrupts refused while the queue was full", m_iRefused);
        m_iRefused = 0;
    }
    for (const DelayInfo& r : due) {
        // Each target is looked up right before its delivery, so one that an earlier delivery
        // removed from the stage is passed over.
        VillagerBase* target = city ? city->findItemByID(r.target) : nullptr;
        if (!target) continue;
        target->SetLuaExtraPara(r.extra);
        target->NextAction(true, r.source, r.type);
    }
}

// ---- the generators ----

JetGenerator* JetGeneratorMgr::GetGeneratorById(int id) const {
    auto it = m_generators.find(id);
    return it == m_generators.end() ? nullptr : it->second;
}

void JetGeneratorMgr::modifyVillList(int value, VillagerBase* actor) {
    auto* generator = dynamic_cast<JetGenerator*>(actor);
    if (!generator) return;
    if (value >= 1) {
        AddToAllList(generator);
        return;
    }
    auto it = m_generators.find(generator->m_mutualObjID);
    // Only the very object registered under this id is removed and deleted; another object
    // carrying the same id is left alone.
    if (it == m_generators.end() || it->second != generator) return;
    m_generators.erase(it);
    if (m_pDelayBuilder == generator) m_pDelayBuilder = nullptr;
    // The villager manager steps generators too: it must not keep the deleted one.
    CityMgr* city = m_pCity ? m_pCity : CityMgr::m_sSingleton;
    if (VillagerMgr* villagers = city ? city->getVillagerMgr() : nullptr) villagers->modifyVillList(-1, generator);
    delete generator;
}

void JetGeneratorMgr::AddToAllList(VillagerBase* actor) {
    auto* generator = dynamic_cast<JetGenerator*>(actor);
    // When the id is taken, the object is not adopted and stays with the caller; otherwise the map
    // owns it from here on.
    if (!generator || m_generators.count(generator->m_mutualObjID)) return;
    generator->m_pMgr = this;
    m_generators.emplace(generator->m_mutualObjID, generator);
    if (generator->m_mutualObjID == JetGenerator::kDelayBuilderId) m_pDelayBuilder = generator;
}

void JetGeneratorMgr::AddExistGenerator(int generatorId, int actorId) {
    if (JetGenerator* generator = GetGeneratorById(generatorId)) generator->pushVillager(actorId);
}

void JetGeneratorMgr::chapterNotice() {
    std::vector<int32_t> ids;
    // Ids are collected instead of pointers, and each is looked up again below, so a generator
    // deleted during an earlier notice is skipped.
    for (const auto& [id, generator] : m_generators)
        if (id != JetGenerator::kDelayBuilderId && generator->field(2) == 1) ids.push_back(id);
    for (int32_t id : ids)
        if (JetGenerator* generator = GetGeneratorById(id)) generator->TriggerOccur(8, 0, 0, nullptr, 0);
}

// ---- snapshot ----

void JetGeneratorMgr::Serialization(pelmobile::Villager_Mgr_Serialize_Infos* infos) {
    if (!infos) return;
    size_t n = 0;
    for (const auto& [id, generator] : m_generators) {
        // The map is walked in ascending id order, so the delay builder with id -1 comes before
        // the generators with positive ids, and the highest ids are the ones left out past the
        // limit.
        if (n >= kSavedGenerators) break;
        infos->astVJetGenerator[n++] = generator->Serialization_Jet();
    }
    infos->iVJetGenerator_size = int32_t(n);
    n = 0;
    for (const DelayInfo& r : m_queue) {
        if (n >= kSavedDelays) break;
        pelmobile::Jet_Delay_Info& d = infos->astVJetDelayInfo[n++];
        d.iJetId = r.target;
        // Despite its name the field receives the absolute due step, not the remaining wait. It
        // has a meaning only with the counter stored below.
        d.iDelayWait = r.due;
        d.iEvtID = r.source;
        d.iArg1 = r.type;
        d.iArg2 = r.extra;
    }
    infos->iVJetDelayInfo_size = int32_t(n);
    infos->iVIncCounter = m_iIncCounter;
    infos->fVMarginCounter = m_fMarginCounter;
}

void JetGeneratorMgr::Deserialization(const pelmobile::Villager_Mgr_Serialize_Infos* infos) {
    if (!infos) return;
    // The stored count is forced into the array's range, so a negative or oversized value cannot
    // lead the loop outside it.
    const int32_t generators = std::clamp<int32_t>(infos->iVJetGenerator_size, 0, int32_t(kSavedGenerators));
    for (int32_t i = 0; i < generators; ++i) {
        const pelmobile::Jet_Villager_Serialize_Infos& r = infos->astVJetGenerator[i];
        const int32_t id = r.stVillager_base.iCharID;
        // Generators already made from the stage table take over their saved state; only ids
        // missing from the map are treated as clones.
        if (JetGenerator* generator = GetGeneratorById(id)) {
            generator->Deserialization_Jet(r);
            continue;
        }
        // A saved clone: its source generator must exist (ids below 1 name no source).
        const int32_t sourceId = SaveRecordUtil::replicaSource(r.stVillager_base.iReplica);
        JetGenerator* source = sourceId > 0 ? GetGeneratorById(sourceId) : nullptr;
        if (!source) {
            engine::log("generators: saved generator %d has no source and is skipped", id);
            continue;
        }
        auto* clone = new JetGenerator(id, this);
        // Clone supplies what comes from the source, such as the script paths, and the saved base
        // record is then applied over it.
        clone->Clone(id, source, 0);
        clone->Deserialization(r.stVillager_base);
        AddToAllList(clone);
    }
    const int32_t delays = std::clamp<int32_t>(infos->iVJetDelayInfo_size, 0, int32_t(kSavedDelays));
    for (int32_t i = 0; i < delays; ++i) {
        const pelmobile::Jet_Delay_Info& d = infos->astVJetDelayInfo[i];
        m_queue.push_back({d.iJetId, d.iDelayWait, d.iEvtID, d.iArg1, d.iArg2});
    }
    m_iIncCounter = infos->iVIncCounter;
    // A fraction outside [0, 1) (or NaN) from a damaged record starts afresh.
    const float margin = infos->fVMarginCounter;
    m_fMarginCounter = margin >= 0.f && margin < 1.f ? margin : 0.f;
}
