// The play scene's input: touches, keys and the mouse, tap picking, zoom steps and the fling.
#include <algorithm>
#include <cmath>

#include "Common/UtilNode.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualObjMgr.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/EditorRuntime.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Effect/TexturesSetting.h"
#include "GameRender/Map/ActionPlayer.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapCameraTracer.h"
#include "GameRender/Map/MapObjArmature.h"
#include "Record/GameStageStatisMgr.h"
#include "Scene/GameGallery.h"
#include "Scene/GameGalleryTip.h"
#include "Scene/GameMenu.h"
#include "Scene/GameSetup.h"
#include "Scene/GameShare.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/BattleRecord.h"
#include "Stage/CityMgr.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/InputMoveCtrl.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/PlayEditorView.h"
#include "Stage/RedCircle.h"
#include "Stage/ScenePlayStage.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/Widget.h"

namespace {
// Gives null both without a city and with a city that has no battle record, so callers need a
// single check.
BattleRecord* battle() {
    CityMgr* city = CityMgr::m_sSingleton;
    return city ? city->getBattleRecord() : nullptr;
}
}  // namespace

int ScenePlayStage::cameraControlAim() {
    // The aim is asked for afresh on each call and not cached. -1 means that no aim is being
    // controlled, which is also the answer without a battle record.
    BattleRecord* b = battle();
    return b ? b->CameraControl(nullptr, 6, -1.f, nullptr, 0, nullptr) : -1;
}

// ---- touch disable ----
bool ScenePlayStage::checkIsDisableTouch(bool forMove) const {
    // The lock blocks everything. A controlled aim blocks only movement, so taps still get through
    // to choose a target.
    if (m_bTouchLock) return true;
    if (forMove && cameraControlAim() != -1) return true;
    // While a tracer exists it alone decides, and the disable time of the key control is not
    // looked at.
    if (m_pCameraTracer) return m_pCameraTracer->isSwallowingTouches();
    return m_pInputMoveCtrl && m_pInputMoveCtrl->getDisableTime() > 0.f;
}

// ---- touches ----
void ScenePlayStage::onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event*) {
    // The pool is updated before any check can leave the method. If it were skipped while touches
    // are disabled, its finger count would be wrong for the events that follow.
    m_touchesPool.onTouchesBegan(touches);
    const int n = m_touchesPool.getTouchCount();
    if (n < 1 || checkIsDisableTouch(false)) return;
    // A new touch halts a running fling, so the camera does not slide on under the finger.
    if (m_pFlingParam && m_pFlingParam->active && m_pFlingParam->owner && m_pCamera)
        m_pCamera->getCameraTarget()->stopAction(m_pFlingParam->owner);
    std::vector<TouchesPool2::FingerData> fingers;
    if (n == 2) {
        if (m_touchesPool.getFingers(TouchesPool2::kType_Began, 2, fingers))
            m_keyZoom.begin(fingers[0].position, fingers[1].position);
        // A second finger turns the drag into a pinch. The drag is ended here so that both do not
        // move the camera at once.
        if (m_pCamera) m_pCamera->touches_translate_End(m_pCamera->get_touches_translate_touchId());
    } else if (n == 1) {
        // A finger on the map takes over from a camera move driven by the keys.
        if (m_pInputMoveCtrl) m_pInputMoveCtrl->moveBreak();
        if (!m_touchesPool.getFingers(TouchesPool2::kType_Began, 1, fingers)) return;
        m_posTouchDown = fingers[0].position;
        // Start position for the test drag, which onTouchesMoved always measures from here and not
        // from the previous move.
        if (m_bTestDrag && m_pCamera) m_posDragStart = m_pCamera->getPosition();
        if (m_bTestMove) do_test_obj_move(m_posTouchDown);
        if (m_pCamera) m_pCamera->touches_translate_Start(fingers[0].id, m_posTouchDown);
    }
}

void ScenePlayStage::onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event*) {
    m_touchesPool.onTouchesMoved(touches);
    if (checkIsDisableTouch(true) || !m_pCamera) return;
    const int n = m_touchesPool.getTouchCount();
    if (n == 1) {
        const int id = m_pCamera->get_touches_translate_touchId();
        // The drag follows the finger that started it, looked up by id. If that finger is gone and
        // another one remains, the camera stays where it is.
        const TouchesPool2::FingerData* finger = m_touchesPool.findFinger(TouchesPool2::kType_Latest, id);
        if (!finger) return;
        if (m_bTestDrag) {
            if (const TouchesPool2::FingerData* down = m_touchesPool.findFinger(TouchesPool2::kType_Began, id))
                m_pCamera->setPosition(m_posDragStart - (finger->position - down->position) * m_pCamera->getScaleX());
        }
        if (m_pCamera->is_touches_translate_start()) m_pCamera->touches_translate_Move(id, finger->position);
    } else if (n >= 2) {
        std::vector<TouchesPool2::FingerData> fingers;
        // With more than two fingers down, only the first two that the pool returns steer the
        // pinch.
        if (!m_touchesPool.getFingers(TouchesPool2::kType_Latest, 2, fingers)) return;
        int direction = 0;
        if (!checkIsDisableTouch(true) && m_keyZoom.move(fingers[0].position, fingers[1].position, direction))
            zoom_scroll_10(m_keyZoom.getPosWC(), engine::Vec2(0.f, -float(direction)));
    }
}

void ScenePlayStage::onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event*) {
    // The pool's exit step runs on every way out, so a finger lifted while touches are disabled
    // does not stay in the pool.
    TouchesEndedScope scope(m_touchesPool, touches);
    // Counted before the pool's exit step takes the lifted fingers out, so a count of 1 means that
    // the last finger is being lifted.
    const int n = m_touchesPool.getTouchCount();
    if (checkIsDisableTouch(false) || n < 1) return;
    if (n == 1) {
        const int result = m_pCamera ? m_pCamera->touches_translate_End(m_pCamera->get_touches_translate_touchId()) : 0;
        // A result above 1 means that the finger really dragged, and the release may become a
        // fling. Anything lower is a tap, which is also the case without a camera. With the editor
        // on, taps are not handled here.
        if (result > 1) {
            engine::Vec2 velocity;
            float speed = 0.f;
            if (m_touchesPool.checkIsFling(velocity, speed)) onTouchFling(velocity, speed);
        } else if (!editorOn()) {
            onTouchTap();
        }
    } else if (m_pCamera) {
        m_pCamera->touches_zoom_End(engine::Vec2(), engine::Vec2(), true, m_fZoomEnd, true);
    }
}

// ---- the tap ----
void ScenePlayStage::onTouchTap() {
    std::vector<TouchesPool2::FingerData> fingers;
    if (!m_touchesPool.getFingers(TouchesPool2::kType_Latest, 1, fingers) || !m_pMapView) return;
    const engine::Vec2 p = fingers[0].position;
    CityMgr* city = CityMgr::m_sSingleton;
    MutualObjMgr* mutual = city ? city->getMutualObjMgr() : nullptr;
    MapObjBase* selected = nullptr;
    // The object under the red circle is marked only while the nodes are ranked, because
    // findNodeByPriority reads the mark to put it first. The mark must be taken off again before
    // any return.
    if (m_pRedCircle && m_pRedCircle->m_selected && m_pRedCircle->m_selected->m_mutualObjID > 0)
        selected = m_pRedCircle->m_selected->getArma();
    if (selected) selected->setIsRedCircleState(true);
    std::vector<engine::Node*> nodes;
    const PosL local = m_pMapView->convert_posW_to_PosL(p);
    m_pMapView->findNodeByTouchRect(local, true, nodes, 0, Map45SpaceView::kCustomTagAny,
                                    Map45SpaceView::kLayer_MapObj);
    const int aim = cameraControlAim();
    engine::Node* node = findNodeByPriority(nodes, p, aim);
    if (selected) selected->setIsRedCircleState(false);
    auto* user = node ? dynamic_cast<MapObjUserObject*>(node->getUserObject()) : nullptr;
    VillagerBase* object = user ? user->villager : nullptr;
    // While the game is paused the tap ends here, before it is counted or changes any object. The
    // mark on the selected object is already off at this point.
    if (city && city->getPauseState()) return;
    const LocRf cell = m_pMapView->convert_PosL_to_LocRf(local);
    // Taps on empty ground are counted as well; the last argument tells the two apart.
    if (GameStageStatisMgr* statis = GameStageStatisMgr::m_sSingleton)
        statis->putClickLocR(int(cell.x), int(cell.y), node != nullptr);
    bool activated = false, galleryFound = false;
    // Called for empty taps too, with a null object. The two flags it fills steer the dialog and
    // the gallery tip below.
    if (mutual) mutual->setObjState_whenClick(object, activated, galleryFound);
    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    if (node) {
        // The dialog is offered only if the click did not already activate something.
        if (!activated)
            if (BattleRecord* b = battle()) b->showDialog_whenClick(object);
        if (sound) sound->PlayEnve("click", 10, 1024);
        if (m_pGameMenu) m_pGameMenu->resetGalleryTipTimer();
        if (galleryFound && object) {
            if (m_pGalleryTip) m_pGalleryTip->addGalleryTip(object);
            if (m_pEffectPlayMgr) {
                auto* base = dynamic_cast<MapObjBase*>(node);
                // The effect is placed at the middle of the touch zone, or at the node's own
                // position if it is not a map object. The result is converted to grid coordinates
                // at height 0.
                const engine::Vec2 centre = base ? base->getTouchZone().getCenter(node) : node->getPosition();
                m_pEffectPlayMgr->play(10014, LocRf3(m_pMapView->convert_PosL_to_LocRf(centre), 0.f), 0);
            }
        }
        return;
    }
    const LocRf3 q(cell, 0.f);
    // No node was picked. In normal play that is an empty click with its own effect and sound.
    // While an aim is controlled it sets the aim on the ground, and this includes taps on objects
    // that cannot be aimed at, since findNodeByPriority returns null for them.
    if (aim == -1) {
        if (mutual) mutual->showEmptyClickEffect(q);
        if (sound) sound->PlayEnve("click_invalid", 10, 1024);
    } else if (BattleRecord* b = battle()) {
        b->setAimGround(q);
    }
}

engine::Node* ScenePlayStage::findNodeByPriority(std::vector<engine::Node*>& nodes, const engine::Vec2& point,
                                                 int aim) {
    if (nodes.empty()) return nullptr;
    // While aiming, the first node in the given order that is the aim itself or on the aim list is
    // taken. Distance plays no part, and everything else is refused.
    if (aim != -1) {
        BattleRecord* b = battle();
        for (engine::Node* n : nodes)
            if (n->getTag() == aim || (b && b->IsAimControlList(n->getTag()))) return n;
        return nullptr;
    }
    if (nodes.size() == 1) return nodes[0];
    // The centres of the touch zones are compared with the tap below, so the tap has to be in map
    // space as well.
    const engine::Vec2 p = m_pMapView ? m_pMapView->convert_posW_to_PosL(point) : point;
    for (engine::Node* n : nodes) {
        auto* base = dynamic_cast<MapObjBase*>(n);
        if (!base) continue;
        auto* user = dynamic_cast<MapObjUserObject*>(n->getUserObject());
        VillagerBase* object = user ? user->villager : nullptr;
        int priority = kPriorityOther;
        if (base->getIsRedCircleState()) priority = kPrioritySelected;
        else if (object && object->field(1) == 1) priority = kPriorityWaitsTap;
        else if (object && object->m_pArmaData && object->m_pArmaData->checkInteract(eInteract_TapDialog))
            priority = kPriorityInteract;
        const engine::Vec2 c = base->getTouchZone().getCenter(n);
        // The lowest number wins: the class comes first and the distance in whole units breaks
        // ties within it. Two objects of one class at 12.7 and 40.2 get 12 and 40 added, and the
        // nearer is taken. Classes stay apart only while distances are smaller than the gaps
        // between the constants.
        base->setTouchPriority(priority + int(std::hypot(p.x - c.x, p.y - c.y)));
    }
    auto priorityOf = [](engine::Node* n) {
        auto* base = dynamic_cast<MapObjBase*>(n);
        // Nodes that are not map objects got no priority in the loop above, so they are given one
        // behind the plain class.
        return base ? base->getTouchPriority() : kPriorityOther * 2;
    };
    // Reorders the caller's list in place. The sort is not stable, so nodes of equal priority may
    // come out in any order.
    std::sort(nodes.begin(), nodes.end(),
              [&](engine::Node* a, engine::Node* b) { return priorityOf(a) < priorityOf(b); });
    return nodes[0];
}

// ---- the fling ----
void ScenePlayStage::onTouchFling(const engine::Vec2& velocity, float speed) {
    // No fling while an aim is controlled, as with dragging.
    if (cameraControlAim() != -1 || !m_pFlingParam || !m_pCamera) return;
    engine::Node* target = m_pCamera->getCameraTarget();
    const float s = target->getScaleX();
    TouchFlingAction::Param& param = *m_pFlingParam;
    // One parameter block, owned by the scene, serves all flings. Every value left from the last
    // one is reset before the new action is given its address.
    param.duration = -1.f;
    param.frameTime = TouchFlingAction::kFirstFrameTime;
    param.active = false;
    param.owner = nullptr;
    const float length = std::hypot(velocity.x, velocity.y);
    // A unit vector against the finger's motion, because the camera goes the other way. Velocity
    // (300, 400) has length 500 and gives (-0.6, -0.8). A zero velocity gives a zero direction
    // instead of a division by 0.
    param.direction = length > 0.f ? engine::Vec2(-velocity.x / length, -velocity.y / length) : engine::Vec2();
    // The cap applies to the finger speed on screen; only then is it scaled to map units. The
    // absolute value keeps a mirrored target from turning the speed negative.
    param.speed = std::min(speed, kFlingSpeedCap) * std::fabs(s);
    param.deceleration = kFlingDeceleration;
    TouchFlingAction* fling = TouchFlingAction::create(-1.f, &param, true);
    if (!fling) return;
    fling->setTag(kTagFling);
    engine::log("camera: fling at %.0f points a second", double(param.speed));
    // A camera move still running would write the same position as the fling, so it is stopped
    // first.
    ActionPlayer::getInstance()->stopPAction_Move(target, 0);
    target->runAction(fling);
}

// ---- zoom steps ----
void ScenePlayStage::zoom_scroll_10(const engine::Vec2& point, const engine::Vec2& delta) {
    // Steps do not queue up: while one is running, further ones are dropped.
    if (m_bZoomStepRunning || !m_pCamera) return;
    const int direction = delta.y < 0.f ? 1 : -1;
    const bool pixelMode = editorOn() && EditorRuntime::editorConfig.pixel == 1;
    const float largest = pixelMode ? TouchesZoomGears::kLargestGearEditorPixel : TouchesZoomGears::kLargestGear;
    // Gears, zooms and camera scales are three different measures. The step is chosen in gears,
    // and the scale action below converts gear to zoom and takes the reciprocal to get the camera
    // scale.
    const float g = TouchesZoomGears::gearOfCameraScale(m_pCamera->getScaleX());
    const float t = TouchesZoomGears::stepTarget(g, delta.y, largest);
    // A target below the half gear is no valid step. It is refused before anything has been
    // changed.
    if (t < TouchesZoomGears::kHalfGear) return;
    setAntialias(t < 1.f);
    const engine::Vec2 to = m_pCamera->setScreenApByPosW_immediately(point);
    // Set before the actions start and cleared only by the move's callback, on stop or on
    // completion. A path that starts no move after this line would leave zooming locked.
    m_bZoomStepRunning = true;
    ActionPlayer* player = ActionPlayer::getInstance();
    ActionPlayer::ActionParam* scale = player->createActionParam();
    scale->node = m_pCamera;
    scale->duration = 0.2f;
    // Scale and move have the same duration and the same reason, so they run side by side as one
    // zoom step.
    scale->reason = kZoomReason;
    player->playPAction_Scale(scale, 1.f / MapCamera::convert_GearScale_to_ZoomScale(t));
    ActionPlayer::ActionParam* move = player->createActionParam();
    move->node = m_pCamera;
    move->duration = 0.2f;
    move->reason = kZoomReason;
    move->callback = [this, direction](engine::Node*, int event, ActionPlayer::ActionParam*) {
        if (event != ActionPlayer::kEvent_Stopped && event != ActionPlayer::kEvent_Done) return;
        m_bZoomStepRunning = false;
        // A step that was stopped releases the lock but skips the end-of-zoom work, which is only
        // for gears actually reached.
        if (event == ActionPlayer::kEvent_Done) onTouchZoomEnd(direction);
    };
    player->playPAction_Move(move, to);
}

void ScenePlayStage::onTouchZoomEnd(int direction) {
    if (!m_pCamera) return;
    const float initial = m_pCamera->getGearScaleInit(), gear = m_pCamera->getGearScale();
    engine::log("camera: zoom gear %g", double(gear));
    // With the editor on the gallery tip is not told about the zoom.
    if (!editorOn() && m_pGalleryTip) m_pGalleryTip->setZoomedOut(TouchesZoomGears::zoomedPastInitial(initial, gear));
    // The gear state is updated whether or not there is sound. Its return value decides if the
    // wind is played, and the volume is read only after that update.
    if (m_zoomGears.onZoomEnd(initial, gear, direction))
        if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) sound->CreateWindySd(1, m_zoomGears.windVolume());
    // Runs after each completed step, whatever happened to the sound, because the scale has
    // changed.
    bindOptCullingUpdateBones();
}

// ---- keys ----
void ScenePlayStage::onKeyPressed(engine::KeyCode key, engine::Event* event) {
    // The editor view gets a key first, if it takes host keys, but it does not consume it: the key
    // control sees the same key.
    if (m_pEditorView && PlayEditorView::getHostKeys()) m_pEditorView->onKeyPressed(key, event);
    if (m_pInputMoveCtrl) m_pInputMoveCtrl->onKeyPressed(key, event);
    if (editorOn()) return;
    // The back key (shared with Escape) and F10 skip the HUD's cut-in.
    if ((key == engine::KeyCode::KEY_BACK || key == engine::KeyCode::KEY_F10) && m_pGameMenu)
        m_pGameMenu->skipStageCutin();
}

void ScenePlayStage::onKeyReleased(engine::KeyCode key, engine::Event* event) {
    if (m_pEditorView && PlayEditorView::getHostKeys()) m_pEditorView->onKeyReleased(key, event);
    if (m_pInputMoveCtrl) m_pInputMoveCtrl->onKeyReleased(key, event);
}

void ScenePlayStage::onInputMoveCtrlEventCallback(InputMoveCtrl* ctrl, int event) {
    if (event == InputMoveCtrl::kEvent_MoveStart) engine::log("camera: key move started");
    if (event == InputMoveCtrl::kEvent_MoveStop) engine::log("camera: key move stopped");
    if (event != InputMoveCtrl::kEvent_Moving || !ctrl || !m_pCamera) return;
    // A camera trace or a running fling goes before the keys; otherwise two sources would set the
    // camera position in the same frame.
    if (m_pCamera->getIsTracing() || (m_pFlingParam && m_pFlingParam->active)) return;
    const float frame = float(engine::Director::getInstance()->getAnimationInterval());
    // The speed is per second and is multiplied by the director's set frame interval, not by the
    // time really passed. At an interval of 1/60 one call moves the camera by a sixtieth of the
    // speed times the velocity.
    m_pCamera->setPosition(m_pCamera->getPosition() + ctrl->getVelocity() * (kKeyCameraSpeed * frame));
}

// ---- the mouse ----
void ScenePlayStage::onMouseDown(engine::EventMouse* event) {
    if (m_pEditorView) m_pEditorView->onMouseDown(event);
    const engine::Vec2 p = UtilNode::convert_mouseEvent_to_posW(event);
    m_bMouseDown = true;
    // Kept for later use as well: test_ActionPlayer_1 moves its node to this point.
    m_posMouseDown = p;
    using Button = engine::EventMouse::MouseButton;
    const Button button = event->getMouseButton();
    if (button == Button::BUTTON_MIDDLE) {
        // The middle button uses the same camera drag as a finger, under the fixed touch id 0.
        // onMouseMove and onMouseUp have to pass the same id.
        if (m_pCamera) m_pCamera->touches_translate_Start(0, p);
    } else if (button == Button::BUTTON_LEFT || (button == Button::BUTTON_RIGHT && !editorOn())) {
        if (m_pMapView) m_pMapView->select_locRf_by_posw(p);
        bindDebugInfo_MapLoc();
    }
}

void ScenePlayStage::onMouseUp(engine::EventMouse* event) {
    if (m_pEditorView) m_pEditorView->onMouseUp(event);
    // The release of any button clears the flag, even if another one is still held.
    m_bMouseDown = false;
    if (event->getMouseButton() == engine::EventMouse::MouseButton::BUTTON_MIDDLE && m_pCamera)
        m_pCamera->touches_translate_End(0);
}

void ScenePlayStage::onMouseMove(engine::EventMouse* event) {
    if (m_pEditorView) m_pEditorView->onMouseMove(event);
    // The editor view has already had the event; only the scene's own reaction is held back while
    // touches are disabled.
    if (checkIsDisableTouch(false)) return;
    const engine::Vec2 p = UtilNode::convert_mouseEvent_to_posW(event);
    using Button = engine::EventMouse::MouseButton;
    const Button button = event->getMouseButton();
    if (!m_bMouseDown) {
        // With no button held, the pointer only matters to the dead souls.
        if (m_pDeadSoul) m_pDeadSoul->onMouseMove(p);
    } else if (button == Button::BUTTON_MIDDLE) {
        if (m_pCamera && m_pCamera->is_touches_translate_start()) m_pCamera->touches_translate_Move(0, p);
    } else if (button == Button::BUTTON_LEFT || (button == Button::BUTTON_RIGHT && !editorOn())) {
        if (m_pMapView) m_pMapView->select_locRf_by_posw(p);
        bindDebugInfo_MapLoc();
    }
}

void ScenePlayStage::onMouseScroll(engine::EventMouse* event) {
    if (m_pEditorView) m_pEditorView->onMouseScroll(event);
    if (checkIsDisableTouch(true)) return;
    const engine::Vec2 p = UtilNode::convert_mouseEvent_to_posW(event);
    const engine::Vec2 delta(event->getScrollX(), event->getScrollY());
    // In play and in the editor's pixel mode the wheel moves in animated gear steps. Otherwise the
    // editor gets the free zoom, which has no upper cap there.
    if (!editorOn() || EditorRuntime::editorConfig.pixel == 1) zoom_scroll_10(p, delta);
    else zoom_scroll_1(p, delta);
}

// ---- HUD clicks ----
void ScenePlayStage::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED || !sender) return;
    auto* widget = dynamic_cast<engine::ui::Widget*>(sender);
    if (!widget) return;
    const int tag = widget->getTag();
    if (std::find(std::begin(kClickRestart), std::end(kClickRestart), tag) != std::end(kClickRestart)) {
        restart();
        return;
    }
    if (tag == kClickMainMenu) {
        jumpToMainmenu();
        return;
    }
    // Beyond restart and main menu, only the special object and the range of wanted entries are
    // handled. The cast on the next line relies on widgets with these tags carrying a VillagerBase
    // pointer as user data.
    if (tag != kClickSpecialObj && (tag < kClickWantedFirst || tag > kClickWantedLast)) return;
    auto* target = static_cast<VillagerBase*>(widget->getUserData());
    // A target without a node has no place on the map to focus on, so the HUD is told that it has
    // not been created yet.
    if (!target || !target->getArma()) {
        if (m_pGameMenu) m_pGameMenu->WantedNotCreate(widget);
        return;
    }
    if (target->m_iRozuzType >= 0 || !m_pCameraTracer || !m_pMapView) return;
    if (m_pInputMoveCtrl) m_pInputMoveCtrl->moveBreak();
    MapObjArmature* node = target->getArma();
    // Entries of the wanted range get the star once the focus is done. For the special object the
    // callback stays empty.
    const bool head = tag != kClickSpecialObj;
    std::function<void(engine::Node*, int)> done;
    if (head) {
        // The node is looked up again when the focus ends: the target may have gone meanwhile.
        const int32_t id = target->m_mutualObjID;
        done = [this, id](engine::Node*, int event) {
            // Nothing is shown if the focus ends in any other way than completion.
            if (event != ActionPlayer::kEvent_Done) return;
            CityMgr* city = CityMgr::m_sSingleton;
            VillagerBase* still = city ? city->findItemByID(id) : nullptr;
            if (still && still->getArma()) showMapObjUpStar(still->getArma());
        };
    }
    m_pCameraTracer->startFocusTo(true, true, m_pMapView->convert_LocRf3_to_PosL(node->getLocRf3()), 2.f, true, done);
}

void ScenePlayStage::onGuidTalkEventCallback(engine::Node*, int event) {
    // Event 1 sets the lock that checkIsDisableTouch looks at first, and event 2 lifts it. If the
    // second never came, touches would stay blocked.
    if (event == 1) m_bTouchLock = true;
    if (event == 2) m_bTouchLock = false;
}

void ScenePlayStage::onThridPersonControlModeChanged() {
    const int aim = cameraControlAim();
    // The wanted entries react normally only while no aim is controlled. Entering the mode also
    // breaks off a camera move driven by the keys.
    if (m_pGameMenu) m_pGameMenu->resetWantedClickState(aim == -1);
    if (aim != -1 && m_pInputMoveCtrl) m_pInputMoveCtrl->moveBreak();
}
