// The play scene's custom events: logic effects that shake the camera, the developer console's
// local commands, text input panels and the end of a camera trace.
#include <cstring>

#include "GameRender/Effect/EffectDataMgr.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "Record/GameRecord.h"
#include "Sound/SoundStream.h"
#include "Stage/CityMgr.h"
#include "Stage/InputMoveCtrl.h"
#include "Stage/ScenePlayStage.h"
#include "engine/Event.h"

namespace {
// The engine's after-update notice, which the scene does not handle.
constexpr const char* kDirectorAfterUpdate = "director_after_update";
}  // namespace

void ScenePlayStage::onMsgEvent(engine::EventCustom* event) {
    if (!event) return;
    const std::string& name = event->getEventName();
    if (name == kDirectorAfterUpdate) return;
    if (name == kEventEffectAction) {
        auto* effect = static_cast<EffectDataP*>(event->getUserData());
        // def() is called only once the effect is known to carry at least one of its two data
        // sources.
        if (!effect || (!effect->data && !effect->privateData)) return;
        const EffectData& row = effect->def();
        if (row.movName == "shake") playCameraShake(engine::Vec2(), row.initScale);
        else if (row.movName == "shake_free") playCameraShakeFree(engine::Vec2(), row.initScale.x);
    } else if (name == kEventGmCommand) {
        auto* command = static_cast<const GmCommand*>(event->getUserData());
        if (!command) return;
        // Commands carry 16-bit values: only -32768 to 32767 come through unchanged.
        const int16_t value = int16_t(command->value);
        CityMgr* city = CityMgr::m_sSingleton;
        switch (command->code) {
            case 2:
                // Commands for the city or the record do nothing while that singleton does not
                // exist, for example before a stage is set up.
                if (city) city->ShaderRefresh(value);
                break;
            case 5:
                if (city) city->FastForwardGame(value);
                break;
            case 9: SoundStream::DevelopLog(0, nullptr, nullptr, -1, 0); break;
            case 10:
                if (CGameRecord* record = CGameRecord::m_sSingleton) record->BackupInstantSave();
                break;
            // Flips the touch log on each command; the value sent with it is ignored.
            case 17: m_bTouchLog = !m_bTouchLog; break;
            default: break;
        }
    } else if (name == kEventInputTextStart) {
        // Start and end of text input only flip this flag; the panel itself is not touched here.
        m_bInputTextClosed = false;
    } else if (name == kEventInputTextEnd) {
        m_bInputTextClosed = true;
    } else if (name == kEventCameraTraceStop) {
        // checkIsDisableTouch reads this time once no tracer is left, so touches stay ignored for
        // a moment after the camera trace has ended.
        if (m_pInputMoveCtrl) m_pInputMoveCtrl->setDisableTime(InputMoveCtrl::kTraceStopDisableSeconds);
    }
}
