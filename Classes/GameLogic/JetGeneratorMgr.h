#pragma once
// The generators of one stage (rows of villType 4 of the stage object table) and the stage's
// queue of delayed interrupts: every interrupt an actor sends with a delay waits here and is
// delivered by the delay builder (the hidden generator -1) once the manager's step counter has
// reached its due step. The counter grows by the whole step units of each step (dt x 60), the
// rest carried to the next step; due steps compare wrap-safe. The queue holds at most what a stage
// snapshot keeps: a chain of interrupts that each send several more stops there.
//
// It owns its generators (the delay builder among them). A stage without an object table has no
// generators and no delay builder: its delayed interrupts are queued and never delivered.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CityMgr;
class JetGenerator;
class VillagerBase;
struct StageObjectRow;
namespace pelmobile {
struct Villager_Mgr_Serialize_Infos;
}

class JetGeneratorMgr {
public:
    static constexpr size_t kSavedGenerators = 100;
    static constexpr size_t kSavedDelays = 500;

    // One queued interrupt.
    struct DelayInfo {
        int32_t target;
        int32_t due;
        int32_t source;
        int32_t type;
        int32_t extra;
    };

    JetGeneratorMgr() = default;
    // Deletes the generators and the queue.
    virtual ~JetGeneratorMgr();
    JetGeneratorMgr(const JetGeneratorMgr&) = delete;
    JetGeneratorMgr& operator=(const JetGeneratorMgr&) = delete;

    // Keeps the stage hub and loads the current stage's generators; returns 1.
    int Initialize();
    void LoadSlkData();
    // The generators of the rows of villType 4 (a repeated id keeps its first generator), then
    // the delay builder.
    void loadRows(const std::vector<StageObjectRow>& rows);
    // Starts every generator whose objType is 0 (field 2 of the state word, mode 1).
    void ObjArmaInit();
    void ObjSingleInit(JetGenerator* generator);

    // Queues an interrupt due `delay` steps from now; refused (with a log line) while the queue
    // holds as many as a snapshot keeps (kSavedDelays).
    virtual void pushVillagerTrigger(int target, int source, int delay, int type, int extra);
    // Removes the queued interrupts of that source and type: the smallest remaining wait among
    // them, or -1 when none was queued.
    virtual int eraseVillagerTrigger(int source, int type);
    // The delay builder's step: counts the step and delivers what is due.
    void updateTrigger();

    JetGenerator* GetGeneratorById(int id) const;
    // value below 1: the generator leaves the stage (the villager manager's lists too) and is
    // deleted; otherwise it joins (kept when the id is present).
    void modifyVillList(int value, VillagerBase* actor);
    void AddToAllList(VillagerBase* actor);
    void AddExistGenerator(int generatorId, int actorId);
    // A new delay builder (id -1, no born phase), unless there is one; the builder.
    JetGenerator* CreateDelayBuilder();
    // Interrupt 8 to every started generator but the delay builder.
    void chapterNotice();

    void Serialization(pelmobile::Villager_Mgr_Serialize_Infos* infos);
    void Deserialization(const pelmobile::Villager_Mgr_Serialize_Infos* infos);

    const std::map<int32_t, JetGenerator*>& getGenerators() const { return m_generators; }
    const std::vector<DelayInfo>& getQueue() const { return m_queue; }
    int32_t getIncCounter() const { return m_iIncCounter; }
    float getMarginCounter() const { return m_fMarginCounter; }
    JetGenerator* getDelayBuilder() const { return m_pDelayBuilder; }

private:
    CityMgr* m_pCity = nullptr;
    std::map<int32_t, JetGenerator*> m_generators;
    std::vector<DelayInfo> m_queue;
    size_t m_iRefused = 0;  // delayed interrupts refused since the queue was last below its limit
    int32_t m_iIncCounter = 1;
    float m_fMarginCounter = 0.f;
    JetGenerator* m_pDelayBuilder = nullptr;
};
