// The play scene's editor hooks and developer helpers. The editor hooks run only with the editor
// on (never in play: its switch file is never present); the helpers are for developers and are
// called by nothing in play.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "Common/UtilNode.h"
#include "Common/UtilStr.h"
#include "GameLogic/ArmaDataMgr.h"
#include "GameLogic/MutualObj.h"
#include "GameLogic/VillagerBase.h"
#include "GameRender/EditorRuntime.h"
#include "GameRender/Effect/EffectPlayMgr.h"
#include "GameRender/Effect/TexturesSetting.h"
#include "GameRender/Map/ActionPlayer.h"
#include "GameRender/Map/AttachComponent.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapObjArmature.h"
#include "GameRender/Map/MapStyleView.h"
#include "GameRender/Map/MoveCollideComponent.h"
#include "GameRender/Map/MoveComponent.h"
#include "GameRender/Map/PostProcessNode.h"
#include "Stage/CityMgr.h"
#include "Stage/DeadSoulMgr.h"
#include "Stage/MapObjUserObject.h"
#include "Stage/PlayEditorView.h"
#include "Stage/ScenePlayStage.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiLightGrid.h"
#include "UI/UiMaskCircleView.h"
#include "UI/UiPlayableText.h"
#include "UI/UiTipLabel.h"
#include "engine/ActionEase.h"
#include "engine/Actions.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Tween.h"

// ---- editor views ----
void ScenePlayStage::init_ed_2() {
    if (!editorOn()) return;
    const int mode = EditorRuntime::getEditorMode();
    // Only these five modes have a view here. Any other mode value clears the shared enabled flag
    // and leaves before a factory is asked for.
    const bool known = mode == EditorRuntime::kModeBuilding || mode == EditorRuntime::kModeMutual ||
                       mode == EditorRuntime::kModePoint || mode == EditorRuntime::kModeLink ||
                       mode == EditorRuntime::kModeDebug;
    if (!known) {
        EditorRuntime::editorConfig.enabled = false;
        return;
    }
    // The debug view lies over a stage that otherwise runs as play.
    if (mode == EditorRuntime::kModeDebug) EditorRuntime::editorConfig.enabled = false;
    // The factory is a replaceable hook and may be null. A null factory and a factory that returns
    // no view end the same way: a log line, and m_pEditorView keeps the value it had. In debug
    // mode the enabled flag has already been cleared by then.
    EditorViewFactory factory = getEditorViewFactory();
    PlayEditorView* view = factory ? factory(mode) : nullptr;
    if (!view) {
        engine::log("ScenePlayStage: no editor view for mode %d (no editor installed)", mode);
        return;
    }
    if (!view->initView()) {
        engine::log("ScenePlayStage: the editor view of mode %d could not be set up", mode);
        return;
    }
    Map45SpaceView::setLayerIndex(view, Map45SpaceView::kLayer_EditorView);
    // init_config runs before the setters below, so it cannot rely on the layout root, map view,
    // camera or scene having been handed over.
    view->init_config();
    view->setLayoutUi(m_pAdjRoot);
    view->setHostMapView(m_pMapView);
    view->setMapCamera(m_pCamera);
    view->setScene(this);
    // Only a view of the object kind is given the style view; the other kinds must not expect one.
    if (view->getKind() == PlayEditorView::kKind_Obj) view->setMapStyleView(m_pMapStyleView);
    if (m_pMapView) {
        m_pMapView->addChild(view);
        m_pMapView->setMapBaseEditorView(view);
    }
    // Stored last, once the view has passed initView and been wired up. The key and mouse handlers
    // forward to this pointer whenever it is set, so the early returns above keep a view that
    // failed its setup from receiving input.
    m_pEditorView = view;
}

// With the editor on and a map present, builds one blinking test object that the test helpers fall
// back on. The last line stands outside that condition, so the map's own init_obj runs in play
// too.
void ScenePlayStage::init_obj_test() {
    if (editorOn() && m_pMapView) {
        engine::ArmatureDataManager::getInstance()->addArmatureFileInfo("game_field/arma/obj/npc_man2.ExportJson");
        // The scene owns both the type row and the actor, while the actor refers to the row by raw
        // pointer. The row must therefore stay alive as long as the actor uses it, and replacing
        // one means replacing both.
        m_pTestType = std::make_unique<ArmaData>();
        m_pTestType->armaName = "npc_man2";
        m_pTestActor = std::make_unique<VillagerBase>();
        m_pTestActor->m_mutualObjID = kTagTestObject;
        m_pTestActor->SetLuaPath("test", nullptr);
        m_pTestActor->m_pArmaData = m_pTestType.get();
        if (MapObjArmature* node = createMapObjArmature(m_pTestActor.get())) {
            node->setTag(kTagTestObject);
            node->setTouchZone(TouchZone(-10.f, -20.f, 15.f, 20.f));
            node->setLocRf3(LocRf3(0.5f, 0.5f, 0.f));
            node->setOpacity(128);
            // Each cycle takes 0.8 seconds: 0.4 to tint down to black and 0.4 to come back to the
            // untinted white, repeated without end.
            auto* blink = engine::Sequence::create(engine::TintTo::create(0.4f, 0, 0, 0),
                                                   engine::TintTo::create(0.4f, 255, 255, 255), nullptr);
            node->runAction(engine::RepeatForever::create(blink));
            node->playActMov("walk", 1, -1, -1);
            node->setIsEnableUpdateAngle2D(true);
            // The editor view can be told of the test object only if init_ed_2 has already set
            // m_pEditorView, so that call has to come first.
            if (m_pEditorView) m_pEditorView->select_test(node);
            m_pTestObject = node;
            if (engine::Sprite* star = engine::Sprite::create("game_field/img/ui/stage/ui_star_full.png")) {
                star->setScale(0.4f);
                AttachData data;
                data.node = star;
                // The star hangs 50 units above the node's attach origin and is held by the attach
                // component, not added as a plain child here.
                data.offset = engine::Vec2(0.f, 50.f);
                node->createAttachComponent()->addNode(data);
            }
        }
    }
    if (m_pMapView) m_pMapView->init_obj();
}

// ---- free zooms ----
float ScenePlayStage::calcFreeZoom(float z, float dy, bool capped) {
    // Works on the zoom, which is the reciprocal of the camera scale. Each unit of dy changes it
    // by a tenth, and a negative dy enlarges it: z = 1 with dy = -1 gives 1.1.
    float next = z * (1.f - 0.1f * dy);
    // The probe looks 0.3 further per unit of dy than the step itself, so the zoom catches on 1 or
    // 2 slightly before reaching it. From z = 0.8 with dy = -1 the step is 0.88 and the probe
    // 1.18; the probe has passed 1, so the result is exactly 1.
    const float probe = next - 0.3f * dy;
    // The comparison is strict, so a zoom already standing on 1 or 2 gives a product of 0 and is
    // not caught again. Without that, the zoom could not leave the mark.
    auto across = [](float a, float b, float w) { return (a - w) * (b - w) < 0.f; };
    // 1 is tested before 2, so a step large enough to pass both marks ends at 1 in either
    // direction.
    if (across(z, probe, 1.f)) next = 1.f;
    else if (across(z, probe, 2.f)) next = 2.f;
    // The cap comes after the snapping and limits only the upper end. A dy of 10 or more from a
    // zoom of 1 or below gives 0 or less, which callers must reject before dividing by it.
    if (capped) next = std::min(next, 3.f);
    return next;
}

void ScenePlayStage::zoom_scroll_1(const engine::Vec2& point, const engine::Vec2& delta) {
    // Written as a negated comparison so that a scale that is not a number is refused along with
    // zero and negative ones. The next line divides by it.
    if (!m_pCamera || !(m_pCamera->getScaleX() > 0.f)) return;
    const float z = 1.f / m_pCamera->getScaleX();
    const float next = calcFreeZoom(z, delta.y, !editorOn());
    if (!(next > 0.f)) return;
    // The camera takes a scale, so the zoom is turned back into its reciprocal. The anti-alias
    // binding follows, once the new scale has been applied.
    m_pCamera->zoom(point, 1.f / next, engine::Vec2());
    bindCameraTextureAntiAlias();
}

// Computes the zoom a step would lead to without moving the camera. The result is a zoom, not a
// camera scale, and the sign is turned round: a positive x enlarges it. At camera scale 0.5, x = 1
// goes from zoom 2 to 2.2. Without a usable camera it returns 1.
float ScenePlayStage::calc_camera_zoom_scale(float x) {
    if (!m_pCamera || !(m_pCamera->getScaleX() > 0.f)) return 1.f;
    return calcFreeZoom(1.f / m_pCamera->getScaleX(), -x, !editorOn());
}

void ScenePlayStage::zoom_scroll(const engine::Vec2& point, const engine::Vec2& delta) {
    if (!m_pCamera) return;
    // This variant steps the camera scale directly instead of its reciprocal, so a positive
    // delta.y enlarges the scale, and there is no catching at 1 or 2.
    float scale = m_pCamera->getScaleX() * (1.f + 0.1f * delta.y);
    // A smallest scale of one third is the same limit as the largest zoom of 3 in calcFreeZoom.
    // From 0.35 with delta.y = -1 the step gives 0.315, which is raised to about 0.333.
    if (!editorOn()) scale = std::max(scale, 1.f / 3.f);
    if (!(scale > 0.f)) return;
    m_pCamera->zoom(point, scale, engine::Vec2());
    bindCameraTextureAntiAlias();
}

void ScenePlayStage::zoom_scroll_0(const engine::Vec2& point, const engine::Vec2& delta) {
    if (!m_pCamera || !(m_pCamera->getScaleX() > 0.f)) return;
    const float next = calcFreeZoom(1.f / m_pCamera->getScaleX(), delta.y, !editorOn());
    if (!(next > 0.f)) return;
    m_pCamera->zoom(point, 1.f / next, engine::Vec2());
    // Takes the same step as zoom_scroll_1 but decides anti-aliasing here, from the new zoom
    // alone: on below 1, off from 1 upwards.
    setAntialias(next < 1.f);
}

float ScenePlayStage::calcStepZoom2(float z, float dy, bool capped, float cap) {
    // A step is a tenth of the zoom while the result stays below 1: 0.8 with a positive dy gives
    // 0.72. A dy of 0 counts as positive.
    float next = dy < 0.f ? z * 1.1f : z * 0.9f;
    // From 1 upwards the result is pushed on by one and cut to a whole number, so zooms of 1 and
    // more land on integers. From 1 with a negative dy: 1.1, then 2.1, then 2.
    if (next >= 1.f) next = std::floor(dy < 0.f ? next + 1.f : next - 1.f);
    if (capped) next = std::min(next, cap);
    // A step that would end at a zoom of 0 (or below) keeps the current zoom.
    return next > 0.f ? next : z;
}

void ScenePlayStage::zoom_scroll_2(const engine::Vec2& point, const engine::Vec2& delta) {
    if (!m_pCamera || !(m_pCamera->getScaleX() > 0.f)) return;
    // No check of the result is needed before the division: the current zoom is positive here, and
    // calcStepZoom2 returns either a positive step or that same zoom.
    const float next = calcStepZoom2(1.f / m_pCamera->getScaleX(), delta.y, !editorOn(), m_fZoomEnd);
    m_pCamera->zoom(point, 1.f / next, engine::Vec2());
    setAntialias(next < 1.f);
}

void ScenePlayStage::test_scroll_zoom_to_1(const engine::Vec2& point, const engine::Vec2& delta) {
    // zoom_scroll_10 holds this flag while its animated step runs. Setting the scale directly in
    // that time would compete with the running scale action.
    if (m_bZoomStepRunning || !m_pCamera || !(m_pCamera->getScaleX() > 0.f)) return;
    const float z = 1.f / m_pCamera->getScaleX();
    // Enlarging goes to the next whole zoom, reducing goes down by 1, or by a half from 1 and
    // below. 2.5 goes up to 3, and 1 goes down to 0.5.
    const float t = delta.y < 0.f ? std::floor(z + 1.f) : (z <= 1.f ? z - 0.5f : z - 1.f);
    // A target outside 0.5 to 3 drops the whole step; it is not clamped. 3 cannot go up to 4, and
    // 1.4 cannot go down to 0.4.
    if (t > 3.f || t < 0.5f) return;
    setAntialias(t < 1.f);
    // Comes before the scale change, as in zoom_scroll_10. There the returned position becomes the
    // target of a camera move; here it is dropped and the scale is set at once.
    m_pCamera->setScreenApByPosW_immediately(point);
    m_pCamera->setScale(1.f / t);
}

// The sign is reversed because the step methods read a negative delta.y as direction 1. A positive
// d therefore steps in that direction.
void ScenePlayStage::onTouchZoom(const engine::Vec2& point, float d) { zoom_scroll_10(point, engine::Vec2(0.f, -d)); }

// ---- test moves ----
MapObjArmature* ScenePlayStage::getSelectNode_test() const {
    // The editor's selection wins over the test object built by init_obj_test. Both can be
    // missing, so callers have to check for null.
    if (m_pEditorView && m_pEditorView->getSelectOne_test()) return m_pEditorView->getSelectOne_test();
    return m_pTestObject;
}

void ScenePlayStage::do_test_obj_move(const engine::Vec2& point) {
    MapObjArmature* node = getSelectNode_test();
    if (!node || !node->getMoveComponent()) return;
    MoveComponent* move = node->getMoveComponent();
    move->setIsEnableMultipleLocEnd(false);
    std::vector<LocRf3> points;
    // The path comes from the editor's config string; the touched point is not used. At least two
    // points are needed, the first as start and the second as end, and further ones are ignored.
    UtilStr::str_brackets_to_vec3s(EditorRuntime::editorConfig.str, points);
    if (points.size() < 2) return;
    std::vector<BezierCurveItem3d> items;
    MoveComponent::calcBezierDropCurve(points[0], points[1], items);
    move->bezierTo(items, 2345, 0.5f, -1.f, 0, 4);
}

void ScenePlayStage::test_paraTo_1(const engine::Vec2& point) {
    MapObjArmature* node = getSelectNode_test();
    if (!node || !node->getMoveComponent() || !m_pMapView) return;
    // The target is the touched point put on the ground, at height 0 in map coordinates.
    node->getMoveComponent()->paraTo(m_pMapView->convert_posW_to_LocRf3(point, 0.f), 0.f, 0, 10.f, -1.f, 8);
}

void ScenePlayStage::test_ActionPlayer_1() {
    MapObjArmature* node = getSelectNode_test();
    if (!node || !m_pMapView) return;
    ActionPlayer* player = ActionPlayer::getInstance();
    ActionPlayer::ActionParam* param = player->createActionParam();
    param->node = node;
    param->duration = 5.f;
    // The target is where the mouse was last pressed, as stored by onMouseDown. It is kept in
    // world coordinates and converted only now, so a camera move in between changes the spot it
    // refers to.
    player->playPAction_Move(param, m_pMapView->convert_posW_to_PosL(m_posMouseDown));
}

// ---- small helpers ----
void ScenePlayStage::init_post_process_sub() {
    if (!m_pMapView) return;
    PostProcessNode2* node = PostProcessNode2::create();
    if (!node) return;
    node->setTargetNode(m_pMapView);
    node->setShaderFile(PostProcessNode2::kVertexFile, PostProcessNode2::kFragmentFile);
    node->setAnchorPoint(engine::Vec2());
    node->setPosition(0.f, 0.f);
    // The node becomes a child of the scene, not of the map view it targets, with a z order one
    // above the map view's own.
    addChild(node, m_pMapView->getLocalZOrder() + 1);
}

void ScenePlayStage::update_after(float dt) {
    if (m_pMapView) m_pMapView->update_after(dt);
}

void ScenePlayStage::setDebugInfoVisible(bool on) {
    if (m_pDebugLabel) m_pDebugLabel->setVisible(on);
}

engine::Vec2 ScenePlayStage::convert_posF_to_posW(const engine::Vec2& p) const {
    return UtilNode::convert_posF_to_posW(p);
}

bool ScenePlayStage::checkIsThridPersonControlMode(int& aim) const {
    // The out value is written on both outcomes: the aim while the mode is on, -1 when it is off.
    aim = cameraControlAim();
    return aim != -1;
}

engine::Node* ScenePlayStage::test_find_mapobj(const engine::Vec2& point) {
    if (!m_pMapView) return nullptr;
    if (!m_findRule) {
        // The rule keeps the point of its first call.
        const PosL first = m_pMapView->convert_posW_to_PosL(point);
        // The point is captured by value because the rule is stored in a member and outlives this
        // call.
        m_findRule = [first](engine::Node* n) {
            if (!n->isVisible() || n->getCustomTag() != MapObjArmature::kCustomTag) return false;
            auto* base = dynamic_cast<MapObjArmature*>(n);
            if (!base || base->getLockEdit() != 0) return false;
            auto* user = dynamic_cast<MapObjUserObject*>(n->getUserObject());
            if (!user || !user->villager || user->villager->field(1) == 0) return false;
            const TouchZone& zone = base->getTouchZone();
            // A touch zone without width or height rules the object out before any rectangle is
            // worked out.
            if (zone.right - zone.left == 0.f || zone.top - zone.bottom == 0.f) return false;
            engine::Rect rect;
            zone.calcRect(n, false, rect);
            return rect.containsPoint(first);
        };
    }
    return m_pMapView->findNodeByCustom(m_findRule, Map45SpaceView::kLayer_MapObj);
}

float ScenePlayStage::tween_1(float x) {
    // Each half of the range is stretched to 0..1, eased, and shrunk back to half height. The
    // curve slows towards the middle and speeds up after it. x = 0.75 hands 0.5 to easeIn; x = 0.5
    // itself belongs to the second half.
    if (x < 0.5f) return engine::tweenfunc::easeOut(2.f * x, 2.f) / 2.f;
    return engine::tweenfunc::easeIn(2.f * (x - 0.5f), 2.f) / 2.f + 0.5f;
}

std::string ScenePlayStage::test_tween_func() {
    std::string out;
    char item[32];
    // Eleven samples, from 0.0 to 1.0. Counting in integers and dividing keeps rounding errors
    // from adding up and makes the last sample exactly 1. Each value is followed by a comma, the
    // last one too.
    for (int i = 0; i <= 10; ++i) {
        std::snprintf(item, sizeof item, "%.4f,", tween_1(float(i) / 10.f));
        out += item;
    }
    return out;
}

void ScenePlayStage::test_find_node_by_path() {
    engine::Vec2 centre;
    // The centre is used only if the path was found, and the path is searched only if there is a
    // circle to play.
    if (m_pMaskCircle && findNodePosW("ui/name/#32/name/#344", centre))
        m_pMaskCircle->play(centre, engine::Vec2(100.f, 50.f), -1.f, true);
}

void ScenePlayStage::test_weather_rain(bool on) {
    if (!m_pMapStyleView) return;
    if (on) m_pMapStyleView->start_weather(MapStyleView::kWeather_Rain, nullptr);
    else m_pMapStyleView->stop_weather(MapStyleView::kWeather_Rain);
}

void ScenePlayStage::test_UiLightGrid(UiLightGrid* grid) {
    if (!grid || !m_pMapView) return;
    UiLightGrid::Shape* shape = grid->getShape();
    // The corners run round the square in order, so consecutive points form its sides. They are
    // grid cells and have to be converted to map positions for the shape.
    const Loc corners[4] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
    for (int i = 0; i < 4; ++i) shape->points[i] = m_pMapView->convert_Loc_to_PosL(corners[i]);
    grid->start();
}

void ScenePlayStage::test_effectPlayMgr_pause(int n) {
    if (!m_pEffectPlayMgr) return;
    // Only 1 pauses; every other value resumes.
    if (n == 1) m_pEffectPlayMgr->pause_LogicEffect();
    else m_pEffectPlayMgr->resume_LogicEffect();
}

void ScenePlayStage::test_particle_free_1(const engine::Vec2& point) {
    if (!m_pEffectPlayMgr || !m_pMapView) return;
    EffectDataP* effect = m_pEffectPlayMgr->play(10009, m_pMapView->convert_posW_to_LocRf3(point, 0.f), 0);
    // The parent is needed below, to convert the end point into the space the node moves in.
    if (!effect || !effect->node || !effect->node->getParent()) return;
    engine::Director* d = engine::Director::getInstance();
    const engine::Vec2 o = d->getVisibleOrigin();
    const engine::Size s = d->getVisibleSize();
    // The end point lies right of the screen centre by 7% of the width and above it by 44% of the
    // height. For a visible area of 1000 by 500 at origin 0 that is (570, 470), close to the top
    // edge.
    const engine::Vec2 endW(o.x + s.width / 2.f + 0.07f * s.width, o.y + s.height / 2.f + 0.44f * s.height);
    engine::Node* node = effect->node;
    const engine::Vec2 from = node->getPosition();
    // The Bezier action moves the node in its parent's space, so the end point must be in that
    // space like the start.
    const engine::Vec2 to = UtilNode::convertToNodeSpace(node->getParent(), endW);
    const float side = (std::rand() & 1) ? 1.f : -1.f;
    engine::Vec2 c1, c2;
    DeadSoulMgr::flightControls(from, to, side, c1, c2);
    engine::BezierConfig curve;
    curve.controlPoint_1 = c1;
    curve.controlPoint_2 = c2;
    curve.endPosition = to;
    // The callback keeps the id and looks the manager up again, because the effect or the manager
    // may be gone when the one-second flight ends.
    const int32_t id = effect->incId;
    auto* fly = engine::EaseQuadraticActionOut::create(engine::BezierTo::create(1.f, curve));
    node->runAction(engine::Sequence::create(fly, engine::CallFunc::create([id] {
                                                 if (EffectPlayMgr* m = EffectPlayMgr::m_sSingleton) m->stop(id);
                                             }),
                                             nullptr));
}

void ScenePlayStage::test_particle_free_2(const engine::Vec2& point) {
    if (!m_pDeadSoul || !m_pMapView) return;
    m_pDeadSoul->test_soul_blast_and_takein_1(m_pMapView->convert_posW_to_LocRf3(point, 0.f), point);
}

void ScenePlayStage::test_showDamageZone(VillagerBase* object, int mode) {
    if (!m_pLightGrid || !object || !m_pMapView || !object->m_pArmaData) return;
    LocRect rect;
    if (mode == 0) {
        auto* mutual = dynamic_cast<MutualObj*>(object);
        // Mode 0 shows the collision rectangle. An object's own dynamic collider goes before its
        // type's rectangle, but only if it has a width.
        rect = mutual && mutual->m_stDynCollider.w > 0 ? mutual->m_stDynCollider : object->m_pArmaData->collideLocRect;
    } else if (mode == 1) {
        rect = object->m_pArmaData->effectLocRect;
    }
    MapObjArmature* node = object->getArma();
    // An object without a node is drawn as if it stood on cell (0, 0).
    Loc at = node ? node->getLoc() : Loc(0, 0);
    MoveCollideComponent* collide = node ? node->getMoveCollideComponent() : nullptr;
    if (mode != 0 && mode != 1) {
        if (object->field(5) == 1 && collide) {
            // A mover on the collision grid: its box, centred on the cell the grid holds it at.
            const Loc box = collide->getBoxSize();
            // x and y are the offset of the object's cell inside the box, not a place on the map.
            // A box 5 wide gets offset 2, so it reaches from 2 cells before the object's cell to
            // the edge 3 after it.
            rect = LocRect(int16_t(box.x / 2), int16_t(box.y / 2), box.x, box.y);
            at = collide->getLoc();
        } else {
            // Objects that are not such movers get a 5 by 5 box with offset 4, which puts their
            // own cell in its last row and column.
            rect = LocRect(4, 4, 5, 5);
        }
    }
    // The sums are done in int and narrowed only when the corners are built. x1 and y1 are the far
    // edges, one past the last cell covered.
    const int x0 = at.x - rect.x, y0 = at.y - rect.y, x1 = x0 + rect.w, y1 = y0 + rect.h;
    const Loc corners[4] = {Loc(int16_t(x0), int16_t(y0)), Loc(int16_t(x1), int16_t(y0)), Loc(int16_t(x1), int16_t(y1)),
                            Loc(int16_t(x0), int16_t(y1))};
    UiLightGrid::Shape* shape = m_pLightGrid->getShape();
    for (int i = 0; i < 4; ++i) shape->points[i] = m_pMapView->convert_Loc_to_PosL(corners[i]);
    m_pLightGrid->start();
    UiLightGrid* grid = m_pLightGrid;
    // The outline is taken down after 3 seconds. The lambda holds the grid pointer alone, not the
    // scene, and the delay is run on that same grid.
    UtilNode::playAction_Delay(grid, 3.f, [grid](engine::Node*) { grid->stop(); });
}

void ScenePlayStage::test_armature_display_error_1() {
    MapObjArmature* node = m_pTestObject;
    // The test object exists only after init_obj_test has built it with the editor on; otherwise
    // nothing happens here.
    if (!node) return;
    node->playActMov("idle", 1, -1, -1);
    // A set, so a texture shared by several display nodes is counted once.
    std::set<int> textures;
    UtilNode::getArmatureTextureId_by_DisplayRenderNode(node, textures);
    const std::vector<std::string> acts = {"idle", "closed", "opened"};
    engine::log("test: %zu textures shown for %s", textures.size(), acts.front().c_str());
}

void ScenePlayStage::test_show_armature_textutre_1(int typeId) {
    CityMgr* city = CityMgr::m_sSingleton;
    ArmaDataMgr* types = city ? city->getArmaDataMgr() : nullptr;
    ArmaData* row = types ? types->getObjData_byID(typeId) : nullptr;
    // One check covers a missing city, a missing type manager and an unknown type id, since each
    // of them leaves the row null.
    if (!row || !m_pMapView) return;
    // The armature file has to be registered first, so that the manager can name its texture files
    // on the next line.
    engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(format(kObjArmatureFormat, row->armaName.c_str()));
    const std::vector<std::string> files = engine::ArmatureDataManager::getInstance()->getTextureFiles(row->armaName);
    if (files.empty()) return;
    engine::Sprite* sprite = engine::Sprite::create(files.front());
    if (!sprite) return;
    sprite->setTag(156184561);
    sprite->setPosition(m_pMapView->getCenterPosL());
    // Only the first texture file is shown, at the centre of the map and with a very high z order
    // to lie above the map's other children. Each call adds another sprite.
    m_pMapView->addChild(sprite, 100000);
}

void ScenePlayStage::test_UiPlayableText_1() {
    std::string text = engine::FileUtils::getInstance()->getStringFromFile("res/text/cn_1.txt");
    // Drops the UTF-8 byte order mark, three bytes, if the file starts with one.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    const size_t at = text.find("text=");
    if (at == std::string::npos) return;
    // Skips the five characters of the marker and passes on everything after its first occurrence,
    // to the end of the file.
    playSoulCloseUpTalk(text.substr(at + 5));
}

void ScenePlayStage::test_loc_to_locRf3() {
    if (!m_pMapView) return;
    const Loc cell = m_pMapView->convert_LocRf3_to_Loc(LocRf3(21.f, 33.f, 44.f));
    // Goes from the cell back to a grid position to show what the rounding to a cell does. That
    // way back yields no height, so the 44 is put in again by hand.
    const LocRf3 centre(m_pMapView->convert_PosL_to_LocRf(m_pMapView->convert_Loc_to_PosL(cell)), 44.f);
    engine::log("test: (21, 33, 44) lies in cell (%d, %d), whose centre is (%.2f, %.2f, %.0f)", int(cell.x),
                int(cell.y), centre.x, centre.y, centre.z);
}
