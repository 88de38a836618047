// The villager manager's part of the stage snapshot: its two update lists, the actor records of
// the object map and the clone queue.
#include <algorithm>
#include <iterator>
#include <vector>

#include "GameLogic/AngelMgr.h"
#include "GameLogic/AngelUnit.h"
#include "GameLogic/JetGenerator.h"
#include "GameLogic/JetGeneratorMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "Protocol/SaveRecordUtil.h"
#include "Protocol/SaveRecords.h"
#include "Stage/CityMgr.h"
#include "engine/Log.h"

using pelmobile::SaveRecordUtil;

namespace {

// Saves ids instead of pointers, which would mean nothing after a load. From a std::map they come
// out in ascending order.
template <class Map>
std::vector<int32_t> keysOf(const Map& map) {
    std::vector<int32_t> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// The pairs of a map into a key-value field, the first ones up to its capacity.
template <size_t Cap>
void putPairs(const std::map<int, int>& map, pelmobile::Int_Key_Value (&field)[Cap], int32_t& count) {
    // Set first, so an empty map saves 0 and not what the record held before. When the map is too
    // large, the lowest keys are kept.
    count = 0;
    for (const auto& [key, value] : map) {
        if (size_t(count) == Cap) break;
        field[count].iKey = key;
        field[count].iValue = value;
        ++count;
    }
}

// A saved count inside the field's capacity.
template <class T, size_t Cap>
int32_t savedCount(int32_t count, const T (&)[Cap]) {
    // Keeps a damaged record from sending a loop outside the array: for a field of 8, -3 becomes 0
    // and 12 becomes 8.
    return std::clamp<int32_t>(count, 0, int32_t(Cap));
}

JetGeneratorMgr* generators() {
    CityMgr* city = CityMgr::m_sSingleton;
    return city ? city->getJetGeneratorMgr() : nullptr;
}

}  // namespace

// Fills the record from the live lists without changing them. Each count is written with its
// array, and whatever exceeds an array's capacity is left out.
void VillagerMgr::Serialization(pelmobile::Villager_Mgr_Serialize_Infos* infos) const {
    if (!infos) return;
    const std::vector<int32_t> ace = keysOf(m_vAceVillages);
    SaveRecordUtil::fillCapped(infos->vAceVillages, infos->iVAceVillages_size, ace.begin(), ace.end());
    const std::vector<int32_t> dsp = keysOf(m_vDspVillages);
    SaveRecordUtil::fillCapped(infos->vDspVillages, infos->iVDspVillages_size, dsp.begin(), dsp.end());
    int32_t n = 0;
    for (const auto& [id, actor] : m_vVillagers) {
        // Tested before writing, so n cannot pass the array's end. A null actor does not advance
        // n, which leaves no gap in the records.
        if (size_t(n) == std::size(infos->astVVillagers)) break;
        if (actor) infos->astVVillagers[n++] = actor->Serialization();
    }
    infos->iVVillagers_size = n;
    // Only the keys are stored. That is enough for a removal, whose key holds the clone's id, but
    // not for a clone still to be made.
    const std::vector<int32_t> clones = keysOf(m_vCloneVillages);
    SaveRecordUtil::fillCapped(infos->vCloneVillages, infos->iVCloneVillages_size, clones.begin(), clones.end());
    putPairs(m_vCloneArma, infos->astVCloneArma, infos->iVCloneArma_size);
    putPairs(m_vClonePara, infos->astVClonePara, infos->iVClonePara_size);
}

// Clears the lists and the queue but not m_vVillagers, whose actors are updated in place. The
// actor records come first because the lists after them hold only ids, and these may name clones
// that are made again here.
void VillagerMgr::Deserialization(const pelmobile::Villager_Mgr_Serialize_Infos* infos) {
    if (!infos) return;
    m_vAceVillages.clear();
    m_vDspVillages.clear();
    m_vCloneVillages.clear();
    m_vCloneArma.clear();
    m_vClonePara.clear();
    CityMgr* city = CityMgr::m_sSingleton;
    MutualObjMgr* mutual = city ? city->getMutualObjMgr() : nullptr;
    const int32_t actors = savedCount(infos->iVVillagers_size, infos->astVVillagers);
    for (int32_t i = 0; i < actors; ++i) {
        const pelmobile::Villager_Serialize_Infos& r = infos->astVVillagers[i];
        VillagerBase* actor = FindVillByID(r.iCharID);
        if (actor) {
            actor->Deserialization(r);
        } else {
            // A clone made during the play: made again from its template, which the
            // interactive-object manager owns with it.
            const int32_t templateId = SaveRecordUtil::replicaSource(r.iReplica);
            // A template that is itself a clone is found only if its own record came earlier,
            // since every restored clone joins m_vVillagers at once.
            auto* source = dynamic_cast<MutualObj*>(templateId > 0 ? FindVillByID(templateId) : nullptr);
            if (!source || !mutual) {
                engine::log("villagers: saved clone %d of %d is skipped (no template)", int(r.iCharID),
                            int(templateId));
                continue;
            }
            // An id another object holds is refused before the restore, which may already put
            // the clone in the lists.
            if (mutual->find(r.iCharID) || (city && city->findItemByID(r.iCharID))) {
                engine::log("villagers: saved clone %d of %d is skipped (its id is taken)", int(r.iCharID),
                            int(templateId));
                continue;
            }
            auto* clone = new MutualObj(r.iCharID, source->m_villType);
            // The template gives the clone its basis first, then the saved record is laid over it.
            // The other way round the template could overwrite the saved state.
            clone->Clone(r.iCharID, source, r.iTypeID);
            clone->Deserialization(r);
            mutual->AddToAllList(clone);
            m_vVillagers.emplace(r.iCharID, clone);
            actor = clone;
        }
        // Picks actors with bit 10 set and bit 11 clear: 0x400 gives 1 and joins the list, 0x800
        // gives 2 and 0xC00 gives 3, which do not.
        if (((uint32_t(r.i_aoState) >> 10) & 3u) == 1u) m_vAceVillages.emplace(actor->m_mutualObjID, actor);
    }
    JetGeneratorMgr* jet = generators();
    AngelMgr* angels = city ? city->getAngelMgr() : nullptr;
    // The villagers are asked before the generators, so a villager wins if both know the id.
    auto mapOrGenerator = [&](int32_t id) -> VillagerBase* {
        if (VillagerBase* a = FindVillByID(id)) return a;
        return jet ? jet->GetGeneratorById(id) : nullptr;
    };
    for (int32_t i = 0; i < savedCount(infos->iVAceVillages_size, infos->vAceVillages); ++i) {
        const int32_t id = infos->vAceVillages[i];
        VillagerBase* a = mapOrGenerator(id);
        // Angels are looked up for this list only, not for m_vDspVillages. An id nobody knows is
        // skipped silently, and one already added by its state bits above is not added twice.
        if (!a && angels) a = angels->FindVillByID(id);
        if (a) m_vAceVillages.emplace(id, a);
    }
    for (int32_t i = 0; i < savedCount(infos->iVDspVillages_size, infos->vDspVillages); ++i)
        if (VillagerBase* a = mapOrGenerator(infos->vDspVillages[i])) m_vDspVillages.emplace(infos->vDspVillages[i], a);
    // The queue saves its keys only. A removal (the clone's id negated) is queued again with its
    // clone; a clone still to be made has lost its template with the values and is dropped.
    for (int32_t i = 0; i < savedCount(infos->iVCloneVillages_size, infos->vCloneVillages); ++i) {
        const int32_t key = infos->vCloneVillages[i];
        // INT32_MIN is kept out because it cannot be negated in an int. Key -250 finds clone 250
        // and is queued again as -250 with value 250.
        VillagerBase* clone = key < 0 && key != INT32_MIN ? mapOrGenerator(-key) : nullptr;
        if (clone && clone->IsReplica()) m_vCloneVillages.emplace(key, -key);
        else engine::log("villagers: queued clone entry %d is not carried over", int(key));
    }
    // These pairs come back even when their queue entry was dropped. A leftover does no harm to a
    // later clone of the same id, as PushInCloneList erases it first.
    for (int32_t i = 0; i < savedCount(infos->iVCloneArma_size, infos->astVCloneArma); ++i)
        m_vCloneArma.emplace(infos->astVCloneArma[i].iKey, infos->astVCloneArma[i].iValue);
    for (int32_t i = 0; i < savedCount(infos->iVClonePara_size, infos->astVClonePara); ++i)
        m_vClonePara.emplace(infos->astVClonePara[i].iKey, infos->astVClonePara[i].iValue);
}

// A second pass for after Deserialization, when the clones exist again and one actor's record can
// refer to another. Records whose clone was skipped find no actor and are passed over.
void VillagerMgr::Deserialization_Delay(const pelmobile::Villager_Mgr_Serialize_Infos* infos) {
    if (!infos) return;
    const int32_t actors = savedCount(infos->iVVillagers_size, infos->astVVillagers);
    for (int32_t i = 0; i < actors; ++i)
        if (VillagerBase* actor = FindVillByID(infos->astVVillagers[i].iCharID))
            actor->Deserialization_Delay(infos->astVVillagers[i]);
}
