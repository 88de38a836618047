#include "Frame/PendingSubsystems.h"

#include "Frame/CCZanTaskManager.h"
#include "Frame/LowLevelTask.h"
#include "engine/Log.h"

// ---- login manager ----
GameLoginMgr* GameLoginMgr::m_pInstance = nullptr;

GameLoginMgr::GameLoginMgr() = default;
GameLoginMgr::~GameLoginMgr() {
    if (m_pInstance == this) m_pInstance = nullptr;
}

void GameLoginMgr::CreateInstance() {
    Release();
    m_pInstance = new GameLoginMgr();
}

GameLoginMgr* GameLoginMgr::Instance() {
    if (!m_pInstance) m_pInstance = new GameLoginMgr();
    return m_pInstance;
}

void GameLoginMgr::Release() {
    GameLoginMgr* cur = m_pInstance;
    m_pInstance = nullptr;
    delete cur;
}

// ---- the villager manager's deaths, souls and clones ----
void VillagerMgr::ActRozuz(VillagerBase* victim, int killerId) {
    engine::log("VillagerMgr (not built yet): the rozuz of %d by %d is not played",
                victim ? int(victim->m_mutualObjID) : 0, killerId);
}
void VillagerMgr::PlayRozuzAct(VillagerBase* victim, MutualObj* killer) {}
int VillagerMgr::PushInCloneList(int templateId, int id, int typeId) { return -1; }
int VillagerMgr::SetParaInClone(int id, int value) { return -1; }
void VillagerMgr::PushInCloneList(VillagerBase* actor) {}
void VillagerMgr::AceCloneUpdate() {}
void VillagerMgr::CheckDeadTrigger(VillagerBase* actor) {}

// ---- play scene ----
MapObjArmature* ScenePlayStage::createMapObjArmature(VillagerBase* object) {
    MapObjArmature* node = m_armatureMaker && object ? m_armatureMaker(object) : nullptr;
    if (!node) {
        engine::log("ScenePlayStage (not built yet): no render node made for %d",
                    object ? int(object->m_mutualObjID) : 0);
        return nullptr;
    }
    if (object->getArma() != node) object->setArma(node);
    return node;
}

// ---- scene tasks ----
bool GameStartScene::Initialize() {
    engine::log("GameStartScene (not built yet): initialised, runs the boot task's DelayInit");
    if (auto* boot = dynamic_cast<LowLevelTask*>(GetUniqueTaskByName("LowLevelTask"))) boot->DelayInit();
    return true;
}

// The registrations, in the order the task classes register.
ZAN_TASK_REGISTER(ScenePlayStage, "ScenePlayStage");
ZAN_TASK_REGISTER(StageSelect, "StageSelect");
ZAN_TASK_REGISTER(GameStartScene, "GameStartScene");

CCZanTask* create_LowLevelTask(const char* name, const char* identity);
CCZanTask* create_CommonFadeScene(const char* name, const char* identity);
CCZanTask* create_TaskAddiTest(const char* name, const char* identity);
CCZanTask* create_FileLibTest(const char* name, const char* identity);
CCZanTask* create_UiCommonMsgBox(const char* name, const char* identity);

size_t RegisterStartupTasks(CCZanTaskManager* manager) {
    static const struct {
        const char* name;
        ZanTaskCreateFunc create;
    } tasks[] = {
        {"ScenePlayStage", create_ScenePlayStage}, {"StageSelect", create_StageSelect},
        {"GameStartScene", create_GameStartScene}, {"LowLevelTask", create_LowLevelTask},
        {"TaskAddiTest", create_TaskAddiTest},     {"FileLibTest", create_FileLibTest},
        {"CommonFadeScene", create_CommonFadeScene}, {"UiCommonMsgBox", create_UiCommonMsgBox},
    };
    for (const auto& t : tasks) manager->SetTaskNameCreator(t.name, t.create);
    return sizeof tasks / sizeof tasks[0];
}
