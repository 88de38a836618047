// The play scene's step, camera and close-ups.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Common/UtilNode.h"
#include "GameLogic/VillagerBase.h"
#include "GameLogic/VillagerMgr.h"
#include "GameRender/EditorRuntime.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Effect/TexturesSetting.h"
#include "GameRender/Effect/UiEffectNoise1.h"
#include "GameRender/Map/ActionCoreMgr.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/MoveSiteComponent.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "Scene/GameGalleryTip.h"
#include "Scene/GameMenu.h"
#include "Stage/CityMgr.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/InputMoveCtrl.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/ScenePlayStage.h"
#include "Stage/VillagerTalkCtrl.h"
#include "UI/NodesPropertyLoader.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiPlayableText.h"
#include "UI/UiTipLabel.h"
#include "engine/Director.h"
#include "engine/Node.h"

// ---- the step ----
void ScenePlayStage::update(float dt) {
    if (m_pInputMoveCtrl) {
        // Input is held off both while touch is disabled and while the camera is tracing. The bit
        // is refreshed before the controller's own update, so that update works with this frame's
        // state.
        const bool disabled = checkIsDisableTouch(false) || (m_pCamera && m_pCamera->getIsTracing());
        m_pInputMoveCtrl->setIsDisableBit(InputMoveCtrl::kBit_TouchOrTrace, disabled);
        m_pInputMoveCtrl->update(dt);
    }
    CityMgr* city = CityMgr::m_sSingleton;
    // In the editor the action core gets the whole dt once, and neither the city nor the dead
    // souls advance.
    if (editorOn()) {
        if (ActionCoreMgr::hasInstance()) ActionCoreMgr::getInstance()->update(dt);
    } else if (m_nStageSpeed > 0 && city && city->getScene() == this) {
        // The dead souls take the full dt once per frame, outside the sub-step loop. A stage speed
        // of 0 stops them together with the city.
        if (m_pDeadSoul) m_pDeadSoul->update(dt);
        // The sub-steps add up to dt, so a higher speed gives finer steps within the same time: dt
        // 0.016 at speed 2 runs two steps of 0.008. The check for a speed above 0 also keeps this
        // division valid.
        const float sub = dt / float(m_nStageSpeed);
        for (int i = 0; i < m_nStageSpeed; ++i) {
            if (ActionCoreMgr::hasInstance()) ActionCoreMgr::getInstance()->update(sub);
            city->UpdateStep(sub);
        }
    }
    // Talk, gallery tip and effects are stepped outside the speed and editor branches, so they
    // keep getting dt when the stage speed is 0.
    if (m_pTalkCtrl) m_pTalkCtrl->update(dt);
    if (m_pGalleryTip) m_pGalleryTip->update(dt);
    if (m_pEffectPlayMgr) m_pEffectPlayMgr->update(dt);
}

// ---- camera shakes ----
void ScenePlayStage::playCameraShake(const engine::Vec2&, const engine::Vec2& offset) {
    if (!m_pCamera || !m_pCamera->getShakeNode()) return;
    MapCamera* camera = m_pCamera;
    // The flag stays up until the action's end callback clears it.
    camera->setIsShaking(true);
    // Centring the node first stops a shake that begins during another one from taking a displaced
    // position as its rest point.
    camera->getShakeNode()->setPosition(0.f, 0.f);
    // The callback holds a plain camera pointer, so the camera must outlive the action on its
    // shake node.
    UtilNode::playAction_MoveShakeTwice(camera->getShakeNode(), offset, 0.1f, 0.f,
                                        [camera](engine::Node*) { camera->setIsShaking(false); });
}

void ScenePlayStage::playCameraShakeFree(const engine::Vec2&, float amplitude) {
    if (!m_pCamera || !m_pCamera->getShakeNode()) return;
    MapCamera* camera = m_pCamera;
    camera->setIsShaking(true);
    camera->getShakeNode()->setPosition(0.f, 0.f);
    // The end callback recentres the node before it clears the flag, so no leftover offset stays
    // on the view once the camera counts as still.
    UtilNode::playAction_MoveShakeFree(camera->getShakeNode(), amplitude, 0.08f, 0.f, [camera](engine::Node* n) {
        n->setPosition(0.f, 0.f);
        camera->setIsShaking(false);
    });
}

// ---- filtering and frame-skipping by gear ----
void ScenePlayStage::setAntialias(bool smooth) {
    // All the filtering switches below end here, so this one test lets the editor keep its own
    // filtering whatever the gear or the tracer asks for.
    if (m_pTextures && !editorKeepsFiltering()) m_pTextures->setIsEnableAntialias(smooth);
}

// Smoothing is on below gear 1 and off from 1 upwards: 0.8 gives true, and exactly 1.0 gives
// false.
void ScenePlayStage::bindCameraTextureAntiAlias_forGearScale(float gear) { setAntialias(gear < 1.f); }

void ScenePlayStage::bindCameraTextureAntiAlias() {
    if (m_pCamera) bindCameraTextureAntiAlias_forGearScale(m_pCamera->getGearScale());
}

void ScenePlayStage::setIsEnableMapObjTextureAA(bool on, bool) { setAntialias(on); }

void ScenePlayStage::bindOptCullingUpdateBones() {
    if (!m_pCamera) return;
    // The same threshold as for filtering, seen from the other side: gear 1.0 turns culling on and
    // picks frame-skip level 2, while 0.7 turns culling off and picks level 1.
    const bool whole = m_pCamera->getGearScale() >= 1.f;
    engine::Director* d = engine::Director::getInstance();
    // With the master switch off, both culling flags keep their values. The frame-skip level below
    // is set regardless of it.
    if (d->cullingUpdate.master) {
        d->cullingUpdate.cullDraw = whole;
        d->cullingUpdate.skipUpdateWhenNotDrawn = whole;
    }
    const int level = whole ? 2 : 1;
    if (d->frameSkip.level != level) d->frameSkip.level = level;
}

// ---- the camera tracer ----
engine::Node* ScenePlayStage::getHudLayout(int index) const {
    // The order of this array is the meaning of the index, so moving an entry changes what callers
    // receive.
    engine::Node* const layouts[] = {m_pTaskLayout,  m_pHeartLayout, m_pNoticeLayout,
                                     m_pPaperLayout, m_pEyeLayout,   m_pSkipLayout};
    // The bound 6 must follow the array's length. Null comes back for an index out of range and
    // also for a panel that was not built.
    return index >= 0 && index < 6 ? layouts[index] : nullptr;
}

void ScenePlayStage::moveHudLayouts(bool forBars) {
    if (!m_pAdjRoot) return;
    struct Move {
        engine::Node* node;
        float dy;
    };
    // The top panels go down and the bottom ones go up, 42 units each, to leave room for the bars.
    // The paper panel is left out and stays where it is.
    const Move moves[] = {{m_pTaskLayout, -42.f},
                          {m_pHeartLayout, -42.f},
                          {m_pNoticeLayout, 42.f},
                          {m_pEyeLayout, 42.f},
                          {m_pSkipLayout, 42.f}};
    for (const Move& m : moves) {
        engine::Vec2 home;
        // Panels that were not built, or for which the root has no home position, are skipped.
        if (!m.node || !m_pAdjRoot->findPosInit(m.node, home)) continue;
        // The target is worked out from the stored home position, not from where the panel is now,
        // so repeated starts do not add up: a home y of 700 gives 658 each time, and the return
        // goes to exactly 700.
        UtilNode::playAction_Move(m.node, forBars ? home + engine::Vec2(0.f, m.dy) : home, 0.5f);
    }
}

void ScenePlayStage::onCameraTracerEventCallback(MapCameraTracer* tracer,
                                                 MapCameraTracer::eCameraTracerEventType event) {
    switch (event) {
        case MapCameraTracer::kEvent_TraceStart:
            // Smoothing is forced on for the trace whatever the gear; the two later events hand
            // the choice back to the gear rule.
            setAntialias(true);
            moveHudLayouts(true);
            if (m_pTalkCtrl) m_pTalkCtrl->stop();
            if (m_pGalleryTip) m_pGalleryTip->pauseEffect(true);
            // A trace meant for a soul begins the close-up here with step 1, which needs no
            // object, hence the null.
            if (tracer && tracer->getStartTraceParam().soulCloseUp) onDeadSoulCloseUp(1, nullptr);
            break;
        case MapCameraTracer::kEvent_TargetReached: bindCameraTextureAntiAlias(); break;
        case MapCameraTracer::kEvent_Stopped: {
            bindCameraTextureAntiAlias();
            // Culling and frame skipping are matched to the gear when the trace stops, not when
            // the target is reached.
            bindOptCullingUpdateBones();
            moveHudLayouts(false);
            CityMgr* city = CityMgr::m_sSingleton;
            // Talk and tip, halted at the start of the trace, resume unless the city is paused.
            // Having no city counts as not paused.
            if (!city || !city->getPauseState()) {
                if (m_pTalkCtrl) m_pTalkCtrl->start();
                if (m_pGalleryTip) m_pGalleryTip->pauseEffect(false);
            }
            break;
        }
        default: break;
    }
}

// ---- the soul close-up ----
void ScenePlayStage::onDeadSoulCloseUp(int step, VillagerBase* object) {
    // Steps 1 and 7 also work without an object; steps 3 and 6 then do nothing.
    MapObjArmature* node = object ? object->getArma() : nullptr;
    switch (step) {
        case 1:
            if (m_pNoise) {
                m_pNoise->setMix(0.24f);
                m_pNoise->play();
            }
            if (m_pNodesVisible) {
                // Visibility is saved before everything is hidden, so step 7 can bring back what
                // was shown and leave hidden what was already hidden.
                m_pNodesVisible->saveProp_visible();
                m_pNodesVisible->setProps_visible(false);
            }
            if (m_pEffectPlayMgr) m_pEffectPlayMgr->setAllEffectVisible(false);
            break;
        case 3: {
            if (!node || !m_pMapView || !node->getParent()) return;
            engine::Director* d = engine::Director::getInstance();
            const engine::Vec2 origin = d->getVisibleOrigin();
            const engine::Size size = d->getVisibleSize();
            // The point lies 60% across and slightly above the middle: a 1280 by 720 view with
            // origin 0 gives (768, 372.8).
            const engine::Vec2 targetW(origin.x + 0.6f * size.width,
                                       origin.y + 0.5f * size.height + 0.01f * size.width);
            // The extra reference keeps the node alive between leaving its parent and being added
            // again. Passing false for cleanup keeps its running actions.
            node->retain();
            node->removeFromParentAndCleanup(false);
            Map45SpaceView::setLayerIndex(node, Map45SpaceView::kLayer_MapStyle);
            m_pMapView->addChild(node);
            node->release();
            node->setZOrderOffset(1);
            // This must follow the re-adding, because the target has to be in the space of the
            // parent the node has now.
            const engine::Vec2 target = UtilNode::convertToNodeSpace(node->getParent(), targetW);
            // A short nudge of (20, 10) comes first, and its end callback starts the move and
            // scale to the target. The target is captured by value, since this function has
            // returned by then.
            UtilNode::playAction_Move(
                node, node->getPosition() + engine::Vec2(20.f, 10.f), 0.36f, 0.f,
                [target](engine::Node* n) { UtilNode::playAction_MoveScale(n, target, 1.2f, 2.f, 1.24f); });
            break;
        }
        case 6:
            if (node) node->playActMov("disappear", 1, -1, -1);
            break;
        case 7:
            // The node goes back to the map object layer if it can. The restoring below runs even
            // without a node, so the screen does not stay in its close-up state.
            if (node && m_pMapView && node->getParent()) {
                node->retain();
                node->removeFromParentAndCleanup(false);
                Map45SpaceView::setLayerIndex(node, Map45SpaceView::kLayer_MapObj);
                m_pMapView->addChild(node);
                node->release();
            }
            if (m_pNoise) {
                m_pNoise->setMix(0.f);
                m_pNoise->stop();
            }
            if (m_pNodesVisible) m_pNodesVisible->loadProp_visible();
            if (m_pEffectPlayMgr) m_pEffectPlayMgr->setAllEffectVisible(true);
            break;
        default: break;
    }
}

void ScenePlayStage::playSoulCloseUpTalk(const std::string& text) {
    if (!m_pPlayableText) return;
    UiPlayableText::UiData* data = m_pPlayableText->getUiData();
    // The data object belongs to the text view and is reused, so values from the previous talk are
    // cleared before the new ones are set.
    data->reset();
    data->holdTime = 3.f;
    data->text = text;
    data->revealTime = 3.f;
    // The text hides itself when its hold time ends, so each talk has to show it again.
    m_pPlayableText->setVisible(true);
    m_pPlayableText->playText(data);
}

void ScenePlayStage::playSoulCloseUpTalk_by_plotTalksId(int id) {
    std::string text;
    // An unknown id, or no talk controller, leaves the screen as it is.
    if (m_pTalkCtrl && m_pTalkCtrl->findPlotTalksMsgById(id, text)) playSoulCloseUpTalk(text);
}

// ---- sound pan ----
float ScenePlayStage::soundPanOf(float worldX, float centreX, float halfWidth) {
    // Written as a negation so that NaN is turned away along with zero and negative widths; the
    // sound then plays in the centre.
    if (!(halfWidth > 0.f)) return 0.f;
    const float x = (worldX - centreX) / halfWidth;
    const float y = std::clamp(x, -1.f, 1.f);
    // Squaring softens the pan near the centre, and the sign is put back afterwards. With centre
    // 640 and half width 640, x 960 gives 0.25, 320 gives -0.25, and 1600 is clamped to 1.
    return (x < 0.f ? -1.f : x > 0.f ? 1.f : 0.f) * y * y;
}

float ScenePlayStage::calcSoundPanValue(const LocRf3& position) {
    if (!m_pMapView) return 0.f;
    const engine::Vec2 world = m_pMapView->convertToWorldSpace(m_pMapView->convert_LocRf3_to_PosL(position));
    engine::Director* d = engine::Director::getInstance();
    const engine::Size size = d->getVisibleSize();
    // The origin is added because the visible area need not start at 0.
    const engine::Vec2 centre = d->getVisibleOrigin() + engine::Vec2(size.width / 2.f, size.height / 2.f);
    return soundPanOf(world.x, centre.x, size.width / 2.f);
}

// ---- node lookup ----
bool ScenePlayStage::findNodePosW(const std::string& path, engine::Vec2& out) {
    engine::Node* node = UtilNode::findNodeByPath(path, this, 0);
    if (!node) return false;
    const engine::Size size = node->getContentSize();
    // The result is the middle of the node's content box in world space. On failure out keeps its
    // old value.
    out = UtilNode::convertToWorldSpace(node, engine::Vec2(size.width / 2.f, size.height / 2.f));
    return true;
}

// ---- move and animation callbacks ----
void ScenePlayStage::onMoveComponentEventCallback(int32_t event, engine::Node* node, int32_t moveId) {
    auto* arma = dynamic_cast<MapObjArmature*>(node);
    // A leg of a site move goes first to the grid collision manager and then to the armature's
    // site component.
    if (moveId == kSiteLegMoveId && arma) {
        if (CityMgr* city = CityMgr::m_sSingleton; city && city->getMapGridCollideMgr())
            city->getMapGridCollideMgr()->onMoveComponentCallback(event, node, moveId);
        if (MoveSiteComponent* site = arma->getMoveSiteComponent()) site->onMoveComponentCallback(event, node, moveId);
        // For such a leg, pause and resume also go on to the general handling below. Other events
        // stop here, so the end of one leg is not taken for the end of the whole move.
        if (event != MoveComponent::kEvent_Pause && event != MoveComponent::kEvent_Resume) return;
    }
    if (editorOn() || !node || node->getTag() == kTagTestObject) return;
    auto* user = dynamic_cast<MapObjUserObject*>(node->getUserObject());
    VillagerBase* object = user ? user->villager : nullptr;
    CityMgr* city = CityMgr::m_sSingleton;
    // A villager with an action under way is reported to the villager manager. Objects without a
    // villager, and villagers whose action is 0, go to the mutual object manager.
    if (object && object->m_iAction != 0) {
        if (m_pVillagerMgr) m_pVillagerMgr->onMapObjEventMoveEndCallback(node, MoveComponent::eEventType(event));
    } else if (city && city->getMutualObjMgr()) {
        city->getMutualObjMgr()->onMapObjEventMoveEndCallback(node, MoveComponent::eEventType(event));
    }
}

void ScenePlayStage::onMoveSiteComponentEventCallback(int32_t event, engine::Node* node, int32_t) {
    if (editorOn() || !node || node->getTag() == kTagTestObject) return;
    if (m_pVillagerMgr) m_pVillagerMgr->onMapObjEventMoveSiteCallback(node, MoveSiteComponent::eEventType(event));
}

void ScenePlayStage::onArmatureEvent_Obj(MapObjArmature* armature, engine::MovementEventType event,
                                         const std::string& name) {
    if (m_pVillagerMgr) m_pVillagerMgr->onArmatureEvent(armature, event, name);
}

void ScenePlayStage::onDeadSoulTakeInEnd(VillagerBase* object) {
    if (m_pGameMenu) m_pGameMenu->showSoulAnime();
    if (CityMgr* city = CityMgr::m_sSingleton) city->getBattleRecord()->PushSoul(object, -1);
}

// ---- developer focus ----
void ScenePlayStage::focusToLoc(const Loc& loc) {
    if (!m_pMapView || !m_pCamera) return;
    m_pMapView->setIsShowGrid(true);
    if (m_pDebugLabel) m_pDebugLabel->setVisible(true);
    // With the screen anchor in the middle, the camera's target appears at the centre of the view.
    m_pCamera->setScreenAp(engine::Vec2(0.5f, 0.5f));
    const PosL p = m_pMapView->convert_Loc_to_PosL(loc);
    UtilNode::playAction_Move(m_pCamera, p, 0.f);
    // Selection takes a world position, so the map-local point is converted first.
    m_pMapView->select_locRf_by_posw(m_pMapView->convertToWorldSpace(p));
}

void ScenePlayStage::focusToLocRf3(const LocRf3& p) {
    if (m_pMapView) focusToLoc(m_pMapView->convert_LocRf3_to_Loc(p));
}

void ScenePlayStage::bindDebugInfo_MapLoc() {
    // The text is refreshed just while this mode is current, so it does not replace another mode's
    // text. Passing it through "%s" keeps percent signs in it from being read as formats.
    if (m_iDebugInfoMode == kDebugInfo_MapLoc && m_pMapView && m_pMapView->getIsShowGrid())
        setDebugInfoText(kDebugInfo_MapLoc, "%s", m_pMapView->getDebugInfo());
}

void ScenePlayStage::setDebugInfoText(int32_t mode, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // Text that is too long is cut to the buffer and still ends with a zero.
    std::vsnprintf(m_szText, sizeof m_szText - 1, fmt, args);
    va_end(args);
    m_iDebugInfoMode = mode;
    if (m_pDebugLabel) m_pDebugLabel->setText(m_szText);
}
