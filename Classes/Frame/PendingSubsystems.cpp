#include "Frame/PendingSubsystems.h"

#include "Frame/CCZanTaskManager.h"
#include "Frame/LowLevelTask.h"
#include "Protocol/SaveRecords.h"
#include "Scene/GameClock.h"
#include "Stage/CStageInfoMgr.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"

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

// ---- the HUD's clock ----
GameMenu::~GameMenu() {
    if (m_pClock) m_pClock->release();
}

bool GameMenu::initScene(engine::Node* parent) {
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (!m_pLayout) return false;
    if (parent) parent->addChild(m_pLayout);
    m_pClock = GameClock::create();
    if (!m_pClock) return false;
    m_pClock->retain();
    using engine::ui::Helper;
    if (engine::ui::Widget* hearts = Helper::seekWidgetByPath(m_pLayout, "pn_hearts")) hearts->addChild(m_pClock);
    m_pClock->getWeatherLayout(Helper::seekWidgetByPath(m_pLayout, "pn_hearts/pn_weather"));
    m_pClock->getOtherLayouts(Helper::seekWidgetByPath(m_pLayout, "pn_task"));
    return true;
}

void GameMenu::update(float dt) {
    if (!m_pClock) return;
    if (CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton) {
        int32_t value = 0;
        for (int16_t code; (code = stage->getRefreshState(value, false)) != CStageInfoMgr::kRefreshNone;) {
            if (code == CStageInfoMgr::kRefreshClock) m_pClock->resetCurHour();
            if (code == CStageInfoMgr::kRefreshChapter) m_pClock->showChapterChange(value);
        }
    }
    if (!m_bPaused) m_pClock->updateClockTime(dt);
}

// ---- the stage hub's snapshot ----
bool CityMgr::Serialization(pelmobile::City_Serialize_Infos* root) {
    if (root && m_pMenu && m_pMenu->GetGameClock()) m_pMenu->GetGameClock()->Serialization(&root->stGameClock_infos);
    return false;
}

void CityMgr::Deserialization(const pelmobile::City_Serialize_Infos* root) {
    if (root && m_pMenu && m_pMenu->GetGameClock()) m_pMenu->GetGameClock()->Deserialization(&root->stGameClock_infos);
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
