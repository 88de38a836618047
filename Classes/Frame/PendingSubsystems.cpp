#include "Frame/PendingSubsystems.h"

#include "Frame/CCZanTaskManager.h"
#include "Frame/LowLevelTask.h"
#include "Stage/CStageInfoMgr.h"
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

// ---- the stage hub's newspaper ----
void CityMgr::newsOccur(TABLOID_INFO* report) {
    if (!report) return;
    if (report->paperPic.empty()) {
        newsMoveon(report->newsID);
        return;
    }
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) stage->setTabloid(report);
    engine::log("CityMgr (not built yet): report %d waits for the HUD's page", int(report->newsID));
}

void CityMgr::newsMoveon(int32_t id) {
    if (!m_pBattle) return;
    if (m_bPaused) {
        m_pBattle->NewsPostpone(id);
        return;
    }
    if (m_pBattle->NewsMoveon(id))
        engine::log("CityMgr (not built yet): report %d took effect; its objects are not told", int(id));
}

// ---- the stage controller's camera commands and guide sequences ----
int BattleRecord::CameraControl(VillagerBase* obj, int type, float value, const float* point,
                                int level, const char* name) {
    engine::log("BattleRecord (not built yet): camera command %d not carried out", type);
    return 0;
}
void BattleRecord::ResetCameraState(const LocRf3& point) {}
void BattleRecord::setAimGround(const LocRf3& point) {}
void BattleRecord::setAimWhitelist(int32_t id, int32_t count) {}
bool BattleRecord::IsAimControlList(int32_t id) const { return false; }
float BattleRecord::CalcCameraAdaptScale(int32_t level) { return 1.f; }
void BattleRecord::SetCricleTips(VillagerBase* obj) {}
bool BattleRecord::StartAirCraft() { return false; }
bool BattleRecord::StartSacrificeProcess() { return false; }
bool BattleRecord::StartAngelDetect() { return false; }
void BattleRecord::JackarooCallback(int16_t tip) {}
void BattleRecord::CircleUpdate(float step) {}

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

// ---- settings screen ----
void GameSetup::setVolume(int kind) {}

// ---- scene tasks ----
bool GameStartScene::Initialize() {
    engine::log("GameStartScene (not built yet): initialised, runs the boot task's DelayInit");
    if (auto* boot = dynamic_cast<LowLevelTask*>(GetUniqueTaskByName("LowLevelTask"))) boot->DelayInit();
    return true;
}

// The registrations, in the order the task classes register.
ZAN_TASK_REGISTER(ReloadScene, "ReloadScene");
ZAN_TASK_REGISTER(ScenePlayStage, "ScenePlayStage");
ZAN_TASK_REGISTER(StageSelect, "StageSelect");
ZAN_TASK_REGISTER(StartUpScene, "StartUpScene");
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
        {"ReloadScene", create_ReloadScene},       {"ScenePlayStage", create_ScenePlayStage},
        {"StageSelect", create_StageSelect},       {"StartUpScene", create_StartUpScene},
        {"GameStartScene", create_GameStartScene}, {"LowLevelTask", create_LowLevelTask},
        {"TaskAddiTest", create_TaskAddiTest},     {"FileLibTest", create_FileLibTest},
        {"CommonFadeScene", create_CommonFadeScene}, {"UiCommonMsgBox", create_UiCommonMsgBox},
    };
    for (const auto& t : tasks) manager->SetTaskNameCreator(t.name, t.create);
    return sizeof tasks / sizeof tasks[0];
}
