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
