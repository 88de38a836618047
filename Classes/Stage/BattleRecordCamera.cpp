// The stage controller's camera commands (follow, ground aim, third-person control, stop,
// restriction, the circular and oval masks) and the first-time guide sequences: the circle tips
// and the scripted close-ups 51 (air craft), 52 (sacrifice) and 55 (angel detection).
//
// Sequences count step units and go on while the stage is paused. The object a sequence works on
// is held by its id and looked up on every use, so an object that leaves the stage mid-sequence is
// simply not found.
#include <cmath>

#include "GameLogic/VillagerBase.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapCameraTracer.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Sound/SoundEnvelope.h"
#include "Sound/SoundMixer.h"
#include "Stage/BattleRecord.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/RedCircle.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CCZanTaskManager.h"
#include "UI/UiMaskCircleView.h"
#include "engine/Log.h"
#include "engine/Tween.h"

namespace {

constexpr int32_t kSacrificeSoulTemplate = 90000002;
constexpr float kDefaultGear = 2.f;
// The same limit serves both masks: a size up to and including 900 opens, anything larger means
// close. The circle then plays to 900 itself, the oval to its own closed scale of 1600.
constexpr float kMaskClosingLimit = 900.f;
constexpr float kMaskOpenScale = 2000.f;
constexpr float kOvalClosedScale = 1600.f;
constexpr float kOvalOpenAlpha = 0.32f;
constexpr int kActionStop = 21;
constexpr uint8_t kCannotAct = 3;

// A null actor counts as no sacrifice soul, so commands given without an actor take the ordinary
// trace and mask settings.
bool isSacrificeSoul(const VillagerBase* obj) { return obj && obj->getReplicaID() == kSacrificeSoulTemplate; }

}  // namespace

// The lookup runs on each call and nothing is cached, so callers must accept null even in the
// middle of a sequence.
VillagerBase* BattleRecord::guideObject() const {
    CityMgr* hub = city();
    return hub && m_guideObj >= 0 ? hub->findItemByID(m_guideObj) : nullptr;
}

int32_t BattleRecord::steeredId() const {
    // The test for at least 1 comes before the low bit test because -1, no control, also has its
    // low bit set. A control of 15 is odd and gives actor 7; 14 only follows actor 7 and gives -1.
    return m_lastCameraCtrlID >= 1 && (m_lastCameraCtrlID & 1) ? (m_lastCameraCtrlID >> 1) : -1;
}

int BattleRecord::CameraControl(VillagerBase* obj, int type, float value, const float* point, int level,
                                const char* name) {
    switch (type) {
        case kCameraFollow:
        case kCameraAimGround:
        case kCameraThirdPerson: startCameraTrace(obj, type, value, point); return 0;
        case kCameraStop: stopCameraControl(obj, level); return 0;
        // The shift drops the mode bit, so following or steering actor 7 (14 or 15) both answer 7.
        // A ground aim answers 0 and no control stays -1.
        case kCameraQuery: return m_lastCameraCtrlID >> 1;
        case kCameraThirdPersonQuery: return steeredId();
        case kCameraRestrict:
            if (m_camera && point) {
                // The rectangle is centred on where the camera stands at this moment; point
                // carries only its two sizes, not a place.
                const engine::Vec2& at = m_camera->getPosition();
                m_camera->setFixRect(Map45SpaceView::calcFixRectWithCenter(at.x, at.y, point[0], point[1]));
            }
            return 0;
        case kCameraMaskCircle:
            if (point) playCircleMask(obj, value, LocRf3(point[0], point[1], point[2]));
            return 0;
        case kCameraMaskOval: playOvalMask(point, name); return 0;
        default: engine::log("stage controller: camera command %d unknown", type); return 0;
    }
}

void BattleRecord::startCameraTrace(VillagerBase* obj, int type, float value, const float* point) {
    CStageInfoMgr* stage = stageInfo();
    // In stage state 11 no trace starts and the control in force is left as it was. Stopping a
    // control has no such test and still works.
    if (stage && stage->m_nStageState == 11) return;
    engine::Node* target = nullptr;
    bool swallow = true;
    if (type == kCameraAimGround) {
        if (!point) return;
        // A ground aim has no actor to trace, so the tracer's own target node is moved to the spot
        // and traced instead. The control becomes 0 even when there is no tracer.
        target = m_tracer ? m_tracer->getUserTarget() : nullptr;
        if (target && m_mapView) target->setPosition(m_mapView->convert_LocRf_to_PosL(LocRf(point[0], point[1])));
        m_lastCameraCtrlID = 0;
        if (stage) stage->lockComboMode(true);
    } else {
        if (!obj) return;
        target = obj->getArma();
        if (type == kCameraFollow) {
            m_lastCameraCtrlID = 2 * obj->m_mutualObjID;
            if (stage) stage->lockComboMode(true);
        } else {
            // Steering sets the odd value, 15 for actor 7, and turns swallow off, so touches are
            // not swallowed by the trace and the movie bars stay away. Following and ground aims
            // keep both.
            m_lastCameraCtrlID = 2 * obj->m_mutualObjID + 1;
            swallow = false;
        }
    }
    if (m_redCircle) m_redCircle->cancelSelect();
    // Only a negative gear falls back to 2; zero is passed on as given. The value is kept so that
    // ResetCameraState can issue the same command again with the same gear.
    m_cameraScale = value < 0.f ? kDefaultGear : value;
    if (m_scene) m_scene->onThridPersonControlModeChanged();
    if (m_tracer && target) {
        MapCameraTracer::StartTraceParam param;
        param.target = target;
        param.swallowTouches = swallow;
        param.gearScale = m_cameraScale;
        param.slideMovieBars = swallow;
        param.movieBars = swallow;
        param.transition = true;
        param.soulCloseUp = isSacrificeSoul(obj);
        param.flag = false;
        m_tracer->startTrace(param);
    }
    // Each started trace sets this to true. ResetCameraState relies on that order: it clears the
    // flag after its command has returned.
    m_cameraRestore = true;
    if (CCZanTaskManager::m_pManager) CCZanTaskManager::m_pManager->SetUserOperationLock();
}

void BattleRecord::stopCameraControl(VillagerBase* obj, int level) {
    // Only the holder of the control ends it; a ground aim ends whoever asks.
    if (m_lastCameraCtrlID != 0 && (m_lastCameraCtrlID < 0 || !obj || (m_lastCameraCtrlID >> 1) != obj->m_mutualObjID))
        return;
    // The control is given up before the scene is told of the change, so a query made from that
    // call already answers -1. The shift in the test above lets actor 7 end both 14 and 15.
    m_lastCameraCtrlID = -1;
    if (m_tracer && m_tracer->getIsTracing()) m_tracer->stopTrace(level, true, true);
    if (m_scene) m_scene->onThridPersonControlModeChanged();
    if (CStageInfoMgr* stage = stageInfo()) stage->lockComboMode(false);
    m_cameraRestore = true;
}

void BattleRecord::playCircleMask(VillagerBase* obj, float value, const LocRf3& at) {
    CStageInfoMgr* stage = stageInfo();
    int16_t state = 1;
    // A closing request is clamped and goes through in any stage state, while an opening one is
    // refused in state 11. A mask that is already open can therefore still be closed after the
    // stage has failed. A value of 2000, for example, becomes 900 with state 0.
    if (value > kMaskClosingLimit) {
        state = 0;
        value = kMaskClosingLimit;
    } else if (stage && stage->m_nStageState == 11) {
        return;
    }
    // The model learns the mask state even when no mask view is wired, so it does not depend on
    // the UI being there.
    if (stage) stage->m_nMaskState = state;
    if (!m_maskCircle) return;
    const engine::Vec2 centre = m_mapView ? m_mapView->convert_LocRf3_to_PosL(at) : engine::Vec2(at.x, at.y);
    playCircleMaskAt(obj, value, centre, state);
}

void BattleRecord::playCircleMaskAt(VillagerBase* obj, float value, const engine::Vec2& centre, int16_t state) {
    if (!m_maskCircle) return;
    // Opening first places a hole of scale 2000 around the centre and then shrinks it to the
    // wanted size. Closing skips this, so the mask is played on without being started afresh.
    if (state == 1) m_maskCircle->start(centre, kMaskOpenScale, -1.f);
    UiMaskCircle2View::PlayParam param;
    param.center = centre;
    param.scale = value;
    param.alpha = -1.f;
    param.closeAtEnd = state == 0;
    param.jump = isSacrificeSoul(obj);
    param.tweenShrink = engine::tweenfunc::Circ_EaseIn;
    param.tweenGrow = engine::tweenfunc::Circ_EaseOut;
    m_maskCircle->play(&param);
}

void BattleRecord::playOvalMask(const float* point, const char* name) {
    engine::Vec2 at;
    // The node must be found before anything changes: an unknown name leaves both the view and the
    // model's mask state as they were, even for a closing request.
    if (!point || !name || !m_scene || !m_scene->findNodePosW(name, at)) return;
    CStageInfoMgr* stage = stageInfo();
    engine::Vec2 scale(point[0], point[1]);
    int16_t state = 1;
    // Only the x scale decides between opening and closing; on closing, the y scale given is
    // ignored and both become 1600.
    if (scale.x > kMaskClosingLimit) {
        scale = engine::Vec2(kOvalClosedScale, kOvalClosedScale);
        state = 0;
    } else if (stage && stage->m_nStageState == 11) {
        return;
    }
    if (stage) stage->m_nMaskState = state;
    if (!m_maskOval) return;
    if (state == 1) m_maskOval->start(at, engine::Vec2(kMaskOpenScale, kMaskOpenScale), kOvalOpenAlpha);
    m_maskOval->play(at, scale, -1.f, state == 0);
}

void BattleRecord::ResetCameraState(const LocRf3& point) {
    // The control in force is issued again from its own encoding, with its stored gear. The point
    // matters only to a ground aim; an actor is looked up by id, and if it is gone nothing is
    // touched.
    if (m_lastCameraCtrlID == -1) return;
    if (m_lastCameraCtrlID != 0) {
        CityMgr* hub = city();
        VillagerBase* obj = hub ? hub->findItemByID(m_lastCameraCtrlID >> 1) : nullptr;
        if (!obj) return;
        if (m_lastCameraCtrlID & 1) {
            CameraControl(obj, kCameraThirdPerson, m_cameraScale, nullptr, 0, nullptr);
        } else {
            CameraControl(obj, kCameraFollow, m_cameraScale, nullptr, 0, nullptr);
            // This must follow the command, which sets the flag to true on starting a trace. A
            // third-person control keeps the true value.
            m_cameraRestore = false;
        }
        return;
    }
    const float at[3] = {point.x, point.y, point.z};
    CameraControl(nullptr, kCameraAimGround, m_cameraScale, at, 0, nullptr);
    m_cameraRestore = false;
}

void BattleRecord::setAimGround(const LocRf3& point) {
    const int32_t id = steeredId();
    CityMgr* hub = city();
    VillagerBase* steered = id >= 0 && hub ? hub->findItemByID(id) : nullptr;
    // The point goes to the actor as a trigger, and only while the player steers one. During a
    // follow or a ground aim steeredId gives -1 and the call does nothing.
    if (steered) steered->TriggerOccur(15, 1, 0, &point, 0);
}

void BattleRecord::setAimWhitelist(int32_t id, int32_t count) {
    // Each entry is a first id and the length of a run of ids. An id already listed keeps its
    // first count, because emplace does not overwrite; a count below 1 removes the entry.
    if (count >= 1) m_aimWhiteLists.emplace(id, count);
    else m_aimWhiteLists.erase(id);
}

bool BattleRecord::IsAimControlList(int32_t id) const {
    if (id == steeredId()) return true;
    for (const auto& [key, count] : m_aimWhiteLists) {
        // The map is sorted by first id, so no later run can contain the id once a key exceeds it.
        // A run of 3 from 100 covers 100, 101 and 102. The sum is made in 64 bits so that a run
        // near the top of the range cannot overflow.
        if (key > id) break;
        if (int64_t(id) <= int64_t(key) + count - 1) return true;
    }
    return false;
}

float BattleRecord::CalcCameraAdaptScale(int32_t level) {
    return m_camera ? m_camera->calcCameraAdaptScale(float(level)) : 1.f;
}

// ---- circle tips ----

bool BattleRecord::circleCentre(const VillagerBase* obj, engine::Vec2& centre, float& radius) const {
    if (!obj || !obj->getArma()) return false;
    // One call delivers both results: the radius is returned and the centre is written through the
    // reference. When the actor or its armature is absent, neither output is touched.
    radius = obj->calcRedCircleRadius(centre);
    return true;
}

void BattleRecord::SetCricleTips(VillagerBase* obj) {
    CStageInfoMgr* stage = stageInfo();
    // A null object ends the circle tip and a real one starts it. The tip's path is: start here,
    // mask and tip in CircleUpdate, JackarooCallback when the tip is over, back here with null,
    // then the closing sequence.
    if (!obj) {
        if (m_guideObj < 0) return;
        m_guideSeq = 0;
        m_guideTime = 0.f;
        // Step 10 belongs to the closing sequence alone; CircleUpdate waits for it together with
        // sequence 0.
        m_guideStep = 10;
        engine::Vec2 centre;
        float radius = 0.f;
        if (circleCentre(guideObject(), centre, radius) && m_mapView) {
            const LocRf3 at = m_mapView->convert_PosL_to_LocRf3(centre);
            const float point[3] = {at.x, at.y, at.z};
            CameraControl(guideObject(), kCameraMaskCircle, kMaskOpenScale, point, 0, nullptr);
        } else {
            // The object left the stage: the mask closes where it is.
            if (stage) stage->m_nMaskState = 0;
            if (m_maskCircle) playCircleMaskAt(nullptr, kMaskClosingLimit, m_maskCircle->getPlayParam()->center, 0);
        }
        return;
    }
    // One sequence runs at a time, and the closing one counts too, so a new tip has to wait until
    // it is through.
    if (m_guideSeq != -1 || !stage) return;
    int16_t tip = -1;
    if (obj->m_iSelectCircle == 2) {
        tip = kGuideGreyTip;
    } else if (obj->m_iSelectCircle == 1) {
        if (stage->m_iStageId == 14 || stage->m_iStageId == 15) {
            stage->gsChapterChange(1, false);
            return;
        }
        tip = kGuideGreenTip;
    } else {
        return;
    }
    if (!stage->gainFirstJackaroo(tip, false)) return;
    // In the failed state the tip is not shown; no sequence is left behind to run later.
    if (stage->m_nStageState == 11) return;
    m_guideSeq = tip;
    m_guideTime = 0.f;
    m_guideStep = 0;
    m_guideObj = obj->m_mutualObjID;
    // The pause lasts through the tip and its mask; the end of the closing sequence lifts it.
    if (CityMgr* hub = city()) hub->PauseGame(true, 0);
    engine::Vec2 centre;
    float radius = 0.f;
    engine::Node* target = m_tracer ? m_tracer->getUserTarget() : nullptr;
    if (target && circleCentre(obj, centre, radius)) {
        // The camera traces the helper node placed at the circle's centre, not the actor's own
        // armature.
        target->setPosition(centre);
        m_tracer->startTrace(target, true, kDefaultGear, true, true, true);
    }
}

// ---- the scripted sequences ----

void BattleRecord::endGuideSequence() {
    m_guideSeq = -1;
    // As at the circle tip's closing: a later tip's end finds no object to close a tip on.
    m_guideObj = -1;
    if (CityMgr* hub = city()) hub->JackarooTipProcess(nullptr, -1);
}

void BattleRecord::startGuideSequence(int16_t seq, VillagerBase* obj) {
    m_guideSeq = seq;
    m_guideTime = 0.f;
    m_guideStep = 0;
    m_guideObj = obj->m_mutualObjID;
}

VillagerBase* BattleRecord::sequenceObject(VillagerBase* obj) {
    if (m_guideSeq == -1 && obj) return obj;
    if (CityMgr* hub = city()) hub->JackarooTipProcess(nullptr, -1);
    return nullptr;
}

bool BattleRecord::StartAirCraft() {
    CityMgr* hub = city();
    CStageInfoMgr* stage = stageInfo();
    VillagerBase* craft = hub && stage ? hub->findItemByID(stage->m_iAirCraft) : nullptr;
    // A craft without an armature, or with neither bit of 0x30 set, is passed on as null, so the
    // pending tip is ended instead of being left waiting.
    VillagerBase* obj = sequenceObject(craft && craft->getArma() && (craft->getState() & 0x30u) ? craft : nullptr);
    if (!obj) return false;
    startGuideSequence(kGuideAirCraft, obj);
    return true;
}

bool BattleRecord::StartSacrificeProcess() {
    CityMgr* hub = city();
    VillagerBase* obj = sequenceObject(hub ? hub->getJackarooVillCall() : nullptr);
    if (!obj) return false;
    startGuideSequence(kGuideSacrifice, obj);
    // The actor stays invisible until the first step of sacrificeStep, at 40 units, makes it
    // opaque and resumes its animation.
    if (MapObjArmature* node = obj->getArma()) node->setOpacity(0);
    if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton)
        sound->PlayEnve("ritual_of_rozuz", SD_CH_VOICE, SD_TAKE_OVER | SD_DUCK_LOWER);
    return true;
}

bool BattleRecord::StartAngelDetect() {
    CityMgr* hub = city();
    VillagerBase* obj = sequenceObject(hub ? hub->getJackarooVillCall() : nullptr);
    if (!obj) {
        if (m_redCircle) m_redCircle->cancelSelect();
        return false;
    }
    startGuideSequence(kGuideAngelDetect, obj);
    VillagerBase* selected = m_redCircle ? m_redCircle->m_selected : nullptr;
    // The camera goes to the selected actor when there is one with an id of at least 1, else to
    // the called one. The sequence itself holds the called actor in either case.
    VillagerBase* followed = selected && selected->m_mutualObjID >= 1 ? selected : obj;
    if (m_tracer && followed->getArma())
        m_tracer->startTrace(followed->getArma(), true, kDefaultGear, true, true, true);
    return true;
}

void BattleRecord::JackarooCallback(int16_t tip) {
    CStageInfoMgr* stage = stageInfo();
    switch (tip) {
        case 6:
        case 12:
            if (CityMgr* hub = city()) hub->PauseGame(false, 0);
            if (stage) stage->setUIAdjust(102);
            break;
        case 8:
            if (stage && stage->m_iStageId <= 1) {
                stage->setUIAdjust(103);
                stage->gsChapterChange(1, false);
            }
            break;
        case 54:
            if (stage && stage->m_nEndScoreStep == 13) stage->moveEndStep(14);
            break;
        // Any other tip is taken as a possible end of a circle tip. When no circle tip left an
        // actor id behind, SetCricleTips returns at once, so this does no harm.
        default: SetCricleTips(nullptr); break;
    }
}

void BattleRecord::CircleUpdate(float step) {
    // Times are totals since the sequence began, not gaps between steps, and each start resets
    // them. The branches below advance by one step per call, so a large step value catches up over
    // several calls.
    m_guideTime += step;
    VillagerBase* obj = guideObject();
    MapObjArmature* node = obj ? obj->getArma() : nullptr;
    switch (m_guideSeq) {
        case kGuideGreenTip:
        case kGuideGreyTip:
            if (m_guideStep == 0 && m_guideTime >= 100.f) {
                engine::Vec2 centre;
                float radius = 0.f;
                if (circleCentre(obj, centre, radius) && m_mapView) {
                    const LocRf3 at = m_mapView->convert_PosL_to_LocRf3(centre);
                    const float point[3] = {at.x, at.y, at.z};
                    CameraControl(obj, kCameraMaskCircle, 1.7f * radius, point, 0, nullptr);
                }
                // The step advances even if the circle could not be found, so the tip still
                // appears at 190 and the game does not stay paused waiting for a mask. With a
                // radius of 60 the mask opens to 102.
                ++m_guideStep;
            } else if (m_guideStep == 1 && m_guideTime >= 190.f) {
                const int16_t tip = m_guideSeq;
                if (CStageInfoMgr* stage = stageInfo()) stage->TriggerJackaroo(tip);
                if (CityMgr* hub = city()) hub->JackarooTipProcess(nullptr, tip);
                // The actor's id is deliberately kept here: the tip's end needs it in
                // SetCricleTips to close the mask around the same actor.
                m_guideSeq = -1;
            }
            break;
        case kGuideClosing:
            if (m_guideStep == 10 && m_guideTime >= 70.f) {
                if (m_tracer && m_tracer->getIsTracing()) m_tracer->stopTrace(1, true, true);
                m_guideSeq = -1;
                // The circle tip is over: a later tip's end does not close it again.
                m_guideObj = -1;
                if (CityMgr* hub = city()) hub->PauseGame(false, 0);
            }
            break;
        case kGuideAirCraft:
            if (m_guideStep == 0 && m_guideTime >= 60.f) {
                if (node) node->resume();
                if (obj) obj->UpdateAction();
                ++m_guideStep;
            } else if (m_guideStep == 1 && m_guideTime >= 70.f) {
                // From 70 units on, this is checked on every update without a time limit, until
                // the actor is gone, its action is 21 or it cannot act.
                if (!obj || obj->m_iAction == kActionStop || obj->m_chCDoAction == kCannotAct) endGuideSequence();
            }
            break;
        case kGuideSacrifice: sacrificeStep(obj, node); break;
        case kGuideAngelDetect:
            if (m_guideStep == 0 && m_guideTime >= 180.f) {
                if (m_tracer && m_tracer->getIsTracing()) m_tracer->stopTrace(1, true, true);
                ++m_guideStep;
            } else if (m_guideStep == 1 && m_guideTime >= 210.f) {
                if (m_redCircle) m_redCircle->cancelSelect();
                endGuideSequence();
            }
            break;
        default: break;
    }
}

void BattleRecord::sacrificeStep(VillagerBase* obj, MapObjArmature* node) {
    static constexpr float kAt[] = {40.f, 100.f, 130.f, 400.f, 500.f};
    // The step indexes the time table, so the range test has to come first. Steps 0 to 4 fall due
    // at 40, 100, 130, 400 and 500 units and send the scene close-up codes 3 to 7.
    if (m_guideStep < 0 || m_guideStep > 4 || m_guideTime < kAt[m_guideStep]) return;
    const int closeUp = 3 + m_guideStep;
    switch (m_guideStep) {
        case 0:
            if (m_scene) m_scene->onDeadSoulCloseUp(closeUp, obj);
            if (node) {
                node->setOpacity(255);
                node->resume();
            }
            break;
        case 2:
            if (m_scene) {
                m_scene->onDeadSoulCloseUp(closeUp, obj);
                if (obj) m_scene->playSoulCloseUpTalk_by_plotTalksId(obj->m_iStrategicChoice);
            }
            break;
        case 3:
            if (m_scene) m_scene->onDeadSoulCloseUp(closeUp, obj);
            if (m_deadSoul && obj) m_deadSoul->onSoulRemove(obj);
            break;
        default:
            if (m_scene) m_scene->onDeadSoulCloseUp(closeUp, obj);
            break;
    }
    // The last step ends the sequence instead of counting on to 5, which would lie outside the
    // table. The steps run on time alone, so the sequence also finishes when the actor has left.
    if (m_guideStep == 4) endGuideSequence();
    else ++m_guideStep;
}
