#include "Frame/PendingSubsystems.h"

#include "Common/GlobalInitConfig.h"
#include "Frame/CCZanTaskManager.h"
#include "Frame/LowLevelTask.h"
#include "Net/GameLoginMgr.h"
#include "Protocol/SaveRecords.h"
#include "Record/GameRecord.h"
#include "Scene/GameClock.h"
#include "Stage/CStageInfoMgr.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"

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

// ---- the stage controller's camera commands and guide sequences ----
int BattleRecord::CameraControl(VillagerBase* obj, int type, float value, const float* point, int level,
                                const char* name) {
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

void ScenePlayStage::showTalk(VillagerBase* actor, int talk) {
    hub("showTalk " + std::to_string(actor ? int(actor->m_mutualObjID) : 0) + " " + std::to_string(talk));
}
void ScenePlayStage::onMapObjRemove(VillagerBase* actor, bool keep) {
    hub("onMapObjRemove " + std::to_string(actor ? int(actor->m_mutualObjID) : 0) + " " + (keep ? "1" : "0"));
}

// ---- scene tasks ----
std::string GameStartScene::s_tipText;
bool GameStartScene::s_tipRed = false;
std::string ScenePlayStage::s_tipText;
bool ScenePlayStage::s_tipRed = false;

void GameStartScene::setRightBottomTipText(const std::string& text, bool red) {
    s_tipText = text;
    s_tipRed = red;
}
void ScenePlayStage::setRightBottomTipText(const std::string& text, bool red) {
    s_tipText = text;
    s_tipRed = red;
}

GameStartScene::~GameStartScene() { GameLoginMgr::SetTipTarget(GameLoginMgr::eTipTitle, nullptr); }
ScenePlayStage::~ScenePlayStage() { GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, nullptr); }

bool ScenePlayStage::Initialize() {
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, &ScenePlayStage::setRightBottomTipText);
    return true;
}

bool GameStartScene::Initialize() {
    engine::log("GameStartScene (not built yet): initialised, runs the boot task's DelayInit");
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipTitle, &GameStartScene::setRightBottomTipText);
    if (auto* boot = dynamic_cast<LowLevelTask*>(GetUniqueTaskByName("LowLevelTask"))) boot->DelayInit();
    Add("StageSelect");
    return true;
}

int StageSelect::chooseStage() {
    CGameRecord* record = CGameRecord::m_sSingleton;
    if (const int snapped = record ? record->instantSnapStage() : 0; snapped > 0) return snapped;
    GlobalInitConfig* config = GlobalInitConfig::m_sSingleton;
    return config ? config->getInt32(kStageSetting, kDefaultStage) : kDefaultStage;
}

bool StageSelect::Initialize() {
    const int stage = chooseStage();
    CStageInfoMgr* model = CStageInfoMgr::m_sSingleton;
    if (!model) {
        engine::log("StageSelect: no stage model; no stage is started");
        Terminate();
        return true;
    }
    model->m_iStageId = stage;
    model->WarmInit(50);
    engine::log("StageSelect (not built yet): stage %d \"%s\" set, ScenePlayStage added", stage,
                model->m_strStageName.c_str());
    Add("ScenePlayStage");
    Terminate();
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
        {"ScenePlayStage", create_ScenePlayStage},   {"StageSelect", create_StageSelect},
        {"GameStartScene", create_GameStartScene},   {"LowLevelTask", create_LowLevelTask},
        {"TaskAddiTest", create_TaskAddiTest},       {"FileLibTest", create_FileLibTest},
        {"CommonFadeScene", create_CommonFadeScene}, {"UiCommonMsgBox", create_UiCommonMsgBox},
    };
    for (const auto& t : tasks) manager->SetTaskNameCreator(t.name, t.create);
    return sizeof tasks / sizeof tasks[0];
}
