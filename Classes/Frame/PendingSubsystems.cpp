#include "Frame/PendingSubsystems.h"

#include "Frame/CCZanTaskManager.h"
#include "Frame/LowLevelTask.h"
#include "Net/GameLoginMgr.h"
#include "Protocol/SaveRecords.h"
#include "Stage/CStageInfoMgr.h"
#include "engine/Log.h"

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
std::string ScenePlayStage::s_tipText;
bool ScenePlayStage::s_tipRed = false;

void ScenePlayStage::setRightBottomTipText(const std::string& text, bool red) {
    s_tipText = text;
    s_tipRed = red;
}

ScenePlayStage::~ScenePlayStage() { GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, nullptr); }

bool ScenePlayStage::Initialize() {
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, &ScenePlayStage::setRightBottomTipText);
    return true;
}

// The registrations, in the order the task classes register.
ZAN_TASK_REGISTER(ScenePlayStage, "ScenePlayStage");

CCZanTask* create_GameStartScene(const char* name, const char* identity);
CCZanTask* create_StageSelect(const char* name, const char* identity);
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
