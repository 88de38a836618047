#pragma once
// A generator: a scripted actor without a body of its own (villType 4). Its script hands out
// villagers one by one (the free nodes it was given, released through the ready nodes on its next
// update with interrupt 6) and drives stage-wide matters: the clock, the chapter, the kill target.
// Its script reaches these through the binding ids 200 to 209.
//
// The generator with id -1 is the delay builder of its manager: it has no script and only runs
// the stage's queue of delayed interrupts.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "GameLogic/VillagerBase.h"

class JetGeneratorMgr;

class JetGenerator : public VillagerBase {
public:
    static constexpr int32_t kDelayBuilderId = -1;
    static constexpr size_t kSavedNodes = 200;

    JetGenerator(int32_t id, JetGeneratorMgr* manager);

    // Inserts the names 200 to 209 into the stage's table.
    static void OptimizeInitBind();

    // Appends an actor to the free nodes unless it is there.
    void pushVillager(int32_t actorId);
    int32_t getFreeNodeCount() const { return int32_t(m_freeNodes.size()); }
    // The free node at idx, -1 outside the list.
    int32_t GetCharIdByIdx(int32_t idx) const;
    // The index of the id among the free nodes, -1 when absent or negative.
    int32_t GetIdxByCharId(int32_t actorId) const;
    // The free node at idx joins the ready nodes with the parameter (unless already ready) and
    // leaves the free nodes; an index outside the list changes nothing.
    void popNode(int32_t idx, int32_t para);

    pelmobile::Jet_Villager_Serialize_Infos Serialization_Jet();
    void Deserialization_Jet(const pelmobile::Jet_Villager_Serialize_Infos& record);

    // ---- the base's virtual operations ----
    bool ConvRemoteCall(int16_t id, const char* name, void*& result, const LuaCallArgs& args) override;
    bool UpdateAction() override;
    void Clone(int32_t newId, const VillagerBase* source, int32_t typeId) override;

    int32_t m_iObjType = 0;
    std::vector<int32_t> m_freeNodes;
    std::map<int32_t, int32_t> m_readyNodes;
    JetGeneratorMgr* m_pMgr = nullptr;
};
