#pragma once
// The play scene: the screen of one stage in play (task "ScenePlayStage").
//
// Its set-up builds the stage hub CityMgr (and through it the map, the grid, the site graph and
// every scripted object), the camera, the map style layer, the speech bubbles, the overlays, the
// map-object and building nodes, the effect player, the soul manager and the noise overlay, and
// runs the second pass of a pending stage snapshot. While it runs it steps the stage (N sub-steps
// per frame, N = the stage speed), routes touch, key and mouse input and five custom events, and
// serves the stage's managers (pause, speed, talks, close-ups, camera shakes). Its release
// deletes the hub and everything the scene owns.
//
// The scene's files: ScenePlayStage.cpp (construction, set-up, services, stage life, switches,
// release), ScenePlayStageStep.cpp (the step, the camera and the close-ups), ScenePlayStageInput.cpp
// (touch, key and mouse input, picking, zoom and fling), ScenePlayStageEvents.cpp (custom events),
// ScenePlayStageUi.cpp (the overlays), ScenePlayStageObj.cpp (map-object and building nodes) and
// ScenePlayStageDev.cpp (the editor hooks and the developer helpers).
//
// Main thread only.
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameRender/Map/ActionPlayer.h"
#include "GameRender/Map/Map45Types.h"
#include "GameRender/Map/MapCameraTracer.h"
#include "Stage/TouchesPool2.h"
#include "Task/ZanTask.h"
#include "engine/Event.h"
#include "engine/Types.h"
#include "engine/ui/Widget.h"

namespace engine {
struct ArmatureFile;
}  // namespace engine
class ArmaData;
class BuildingData;
class DeadSoulMgr;
struct EffectDataP;
class EffectPlayMgr;
class GameEndScene;
class GameGalleryTip;
class GameMenu;
class InputMoveCtrl;
class Map45SpaceView;
class PlayEditorView;
class MapCamera;
class MapObjArmature;
class MapObjSprite;
class MapStyleView;
class NodesPropertyLoader;
class RedCircle;
class TexturesSetting;
class UiAdjRoot;
class UiDialogTiny;
class UiEffectNoise1;
class UiLightGrid;
class UiMaskCircle2View;
class UiMaskCircleView;
class UiPlayableText;
class UiTipLabel;
class VillagerBase;
class VillagerMgr;
class VillagerTalkCtrl;
namespace engine {
class Armature;
class Bone;
class EventCustom;
class EventListener;
class EventMouse;
class Node;
class Touch;
enum class MovementEventType;
}  // namespace engine

class ScenePlayStage : public CCZanScene {
public:
    using TouchType = engine::ui::Widget::TouchEventType;

    // ---- fixed values ----
    static constexpr const char* kTaskName = "ScenePlayStage";
    enum eStageLife : int { kLife_Started = 1, kLife_Failed = 2, kLife_Left = 3, kLife_Won = 4 };
    enum eDebugInfoMode : int32_t { kDebugInfo_None = 0, kDebugInfo_MapLoc = 1 };
    // Tap priorities of the candidates under a finger.
    static constexpr int kPrioritySelected = 0;
    static constexpr int kPriorityWaitsTap = 10000;
    static constexpr int kPriorityInteract = 20000;
    static constexpr int kPriorityOther = 30000;
    // Node tags.
    static constexpr int kTagSmallDialog = 20616;
    static constexpr int kTagCameraTracer = 20617;
    static constexpr int kTagMapStyle = 20618;
    static constexpr int kTagLightGrid = 20619;
    static constexpr int kTagRedCircle = 20620;
    static constexpr int kTagMaskCircle = 20705;
    static constexpr int kTagMaskCircle2 = 20706;
    static constexpr int kTagNoise = 20707;
    static constexpr int kTagUserTarget = 20708;
    static constexpr int kTagTestObject = 100100;
    static constexpr int kTagSickle = 123456;
    static constexpr int kTagFling = 12001;
    static constexpr int kZoomReason = 1212107;
    static constexpr int kSiteLegMoveId = 1561564;
    // The click tags of the HUD and its panels.
    static constexpr int kClickRestart[4] = {20627, 20631, 20633, 20634};
    static constexpr int kClickMainMenu = 20639;
    static constexpr int kClickSpecialObj = 20023;
    static constexpr int kClickWantedFirst = 20500;
    static constexpr int kClickWantedLast = 20510;
    static constexpr float kTapDistance = 24.f;
    static constexpr float kFlingSpeedCap = 3200.f;
    static constexpr float kFlingDeceleration = -2000.f;
    static constexpr float kKeyCameraSpeed = 600.f;
    static constexpr float kFadeSeconds = 0.7f;
    static constexpr const char* kEditorSwitchFile = "editor/editor.txt";
    static constexpr const char* kObjArmatureFormat = "game_field/arma/obj/%s.ExportJson";
    static constexpr const char* kBuildingImageFormat = "game_field/img/map/map_%d/%s.png";
    static constexpr const char* kSickleFile = "game_field/arma/ui/eff_office_sickle_01.ExportJson";
    static constexpr const char* kSickleName = "eff_office_sickle_01";
    static constexpr const char* kKillMarkImage = "game_field/img/ui/stage/ui_killmark.png";
    static constexpr const char* kNoiseTexture = "game_field/img/ui/stage/effect_noise_0.png";
    static constexpr const char* kFrameImage = "game_field/img/ui/stage/ui_black_sp9.png";
    static constexpr const char* kWinArmatureFile = "game_field/arma/ui/ui_ingame_rozuz_fin.ExportJson";
    static constexpr const char* kWinArmatureName = "ui_ingame_rozuz_fin";
    // The custom events the scene listens to.
    static constexpr const char* kEventEffectAction = "msg_event_effect_action";
    static constexpr const char* kEventGmCommand = "MSG_EVENT_GM_LOCAL_COMMAND";
    static constexpr const char* kEventInputTextStart = "MSG_EVENT_INPUT_TEXT_START";
    static constexpr const char* kEventInputTextEnd = "MSG_EVENT_INPUT_TEXT_END";
    static constexpr const char* kEventCameraTraceStop = "MSG_EVENT_CAMERA_TRACE_STOP";
    // The record a console command event carries.
    struct GmCommand {
        int32_t code = 0;
        int32_t value = 0;
    };

    // The editor's views are made by the editor, which installs this factory; without one (always
    // in play) no view is made. Returns an autoreleased view for the mode, or null.
    using EditorViewFactory = std::function<PlayEditorView*(int mode)>;
    static void setEditorViewFactory(EditorViewFactory factory);
    static EditorViewFactory getEditorViewFactory();
    // Makes the render node of an object in place of createMapObjArmature's own (for tools and
    // tests that build nodes outside a stage); empty: the scene's own.
    using ArmatureMaker = std::function<MapObjArmature*(VillagerBase*)>;
    void setArmatureMaker(ArmatureMaker maker) { m_armatureMaker = std::move(maker); }

    ScenePlayStage();
    ~ScenePlayStage() override;
    ScenePlayStage(const ScenePlayStage&) = delete;
    ScenePlayStage& operator=(const ScenePlayStage&) = delete;

    // ---- task and engine hooks ----
    // The set-up below; true whatever it does.
    bool Initialize() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void FrameProcess(float dt) override;
    void update(float dt) override;
    void Release() override;

    // ---- set-up steps (in the order Initialize runs them) ----
    void init_ed_1();
    // False when the stage hub refused the stage (the scene then goes back to the selection).
    bool init_core();
    void init_map();
    void init_ui();
    bool init_obj();
    void init_ed_2();
    void init_obj_test();
    void init_effect();
    void init_post_process();
    void init_input();

    // ---- services to the stage's managers ----
    void game_pause();
    void game_resume();
    void setStageSpeed(int16_t n);
    int16_t getStageSpeed() const { return m_nStageSpeed; }
    void onStageLifeChange(int life);
    void onStyleRefresh(int32_t style);
    void onSaturationRefresh();
    void showBuildingGroupByManualOpt(int option, int group);
    void showTalk(VillagerBase* object, int talk);
    Map45SpaceView* GetMap45SpaceView() const { return m_pMapView; }
    bool getIsEdiorMode() const;
    void onDeadActStart(VillagerBase* victim, VillagerBase* killer) {}
    void restart();
    void jumpToMainmenu();
    void reload();
    // While the scene is entered it is the login manager's status-line target: the last text and
    // colour (the HUD shows them).
    static void setRightBottomTipText(const std::string& text, bool red);
    static std::string s_tipText;
    static bool s_tipRed;
    // Every stage-hub service received, in order ("setStageSpeed 2", "game_pause", "showTalk 7
    // 266", ...): the scene's trace for the developer.
    std::vector<std::string>& hubCalls() { return m_hubCalls; }

    // ---- map-object nodes ----
    MapObjArmature* createMapObjArmature(VillagerBase* object);
    MapObjSprite* createMapObjSprite(BuildingData* building);
    void onMapObjRemove(VillagerBase* object, bool removeNode);
    void onMapObjCreate(VillagerBase* object);
    void onBuidingCreate(MapObjSprite* sprite);
    void onBuidingRemove(MapObjSprite* sprite);
    bool checkIsWantedKill(VillagerBase* object) const;
    void showMapObjUpStar(MapObjArmature* node);
    void createMapObjUpStar_Tiny(MapObjArmature* node);
    void setIsShowMapObjUpStar_Tiny(MapObjArmature* node, bool visible);
    void playAction_building_wave(engine::Node* node, float delay, const engine::Vec2& offset);
    // The scale an image name asks for: 1 / x of "name[x]", else 1 (also for x of 0 or less).
    static float buildingScaleOfName(const std::string& name);
    // The wave settings of a building's argument text: false when no wave plays.
    static bool buildingWaveOfArgs(const std::string& args, float& delay, engine::Vec2& offset);
    // The depth offset of a building of those flag bits.
    static int buildingZOrderOffset(int32_t zOrderOffset, int32_t flags);

    // ---- the step, the camera and the close-ups ----
    void playCameraShake(const engine::Vec2& position, const engine::Vec2& offset);
    void playCameraShakeFree(const engine::Vec2& position, float amplitude);
    void onCameraTracerEventCallback(MapCameraTracer* tracer, MapCameraTracer::eCameraTracerEventType event);
    void onDeadSoulCloseUp(int step, VillagerBase* object);
    void playSoulCloseUpTalk(const std::string& text);
    void playSoulCloseUpTalk_by_plotTalksId(int id);
    float calcSoundPanValue(const LocRf3& position);
    // The pan of a world x for a screen centre and half width.
    static float soundPanOf(float worldX, float centreX, float halfWidth);
    bool findNodePosW(const std::string& path, engine::Vec2& out);
    void onMoveComponentEventCallback(int32_t event, engine::Node* node, int32_t moveId);
    void onMoveSiteComponentEventCallback(int32_t event, engine::Node* node, int32_t value);
    void onArmatureEvent_Obj(MapObjArmature* armature, engine::MovementEventType event, const std::string& name);
    void onArmatureFrameEvent_Obj(engine::Bone* bone, const std::string& event, int origin, int current) {}
    void onArmaturePlayEvent_Effect(int event, EffectDataP* effect) {}
    void onArmatureFrameEvent_Effect(engine::Bone* bone, const std::string& event, int origin, int current) {}
    void onDeadSoulTakeInEnd(VillagerBase* object);
    void focusToLoc(const Loc& loc);
    void focusToLocRf3(const LocRf3& p);
    void bindDebugInfo_MapLoc();
    void setDebugInfoText(int32_t mode, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Texture filtering and frame-skipping by the camera's gear.
    void bindCameraTextureAntiAlias();
    void bindCameraTextureAntiAlias_forGearScale(float gear);
    void bindOptCullingUpdateBones();
    void setIsEnableMapObjTextureAA(bool on, bool ignored);

    // ---- input ----
    void onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event);
    void onTouchesCancelled(const std::vector<engine::Touch*>& touches, engine::Event* event) {
        onTouchesEnded(touches, event);
    }
    void onKeyPressed(engine::KeyCode key, engine::Event* event);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);
    void onMouseDown(engine::EventMouse* event);
    void onMouseUp(engine::EventMouse* event);
    void onMouseMove(engine::EventMouse* event);
    void onMouseScroll(engine::EventMouse* event);
    void onInputMoveCtrlEventCallback(InputMoveCtrl* ctrl, int event);
    void onClickUiW(engine::Ref* sender, TouchType type);
    void onGuidTalkEventCallback(engine::Node* node, int event);
    bool checkIsDisableTouch(bool forMove) const;
    void onTouchTap();
    engine::Node* findNodeByPriority(std::vector<engine::Node*>& nodes, const engine::Vec2& point, int aim);
    void onTouchFling(const engine::Vec2& velocity, float speed);
    void zoom_scroll_10(const engine::Vec2& point, const engine::Vec2& delta);
    void onTouchZoomEnd(int direction);
    void onThridPersonControlModeChanged();
    // The guide's camera aim: the id a guide sequence wants tapped, -1 when none.
    static int cameraControlAim();

    // ---- custom events ----
    void onMsgEvent(engine::EventCustom* event);

    // ---- overlays ----
    void onUiMaskCircleViewEventCallback(UiMaskCircleView* view, int event) {}
    void onUiMaskCircle2ViewEventCallback(UiMaskCircle2View* view, int event) {}

    // ---- editor hooks and developer helpers ----
    void zoom_scroll_1(const engine::Vec2& point, const engine::Vec2& delta);
    void do_test_obj_move(const engine::Vec2& point);
    const engine::Vec2& getPosW_touchDown() const { return m_posTouchDown; }
    const engine::Vec2& getPosW_mouseDown() const { return m_posMouseDown; }
    // The free zoom's target for zoom scale z and wheel delta dy (no cap in the editor).
    static float calcFreeZoom(float z, float dy, bool capped);
    float calc_camera_zoom_scale(float x);
    void zoom_scroll(const engine::Vec2& point, const engine::Vec2& delta);
    void zoom_scroll_0(const engine::Vec2& point, const engine::Vec2& delta);
    void zoom_scroll_2(const engine::Vec2& point, const engine::Vec2& delta);
    // zoom_scroll_2's target for zoom scale z: the current zoom kept where the step would give 0.
    static float calcStepZoom2(float z, float dy, bool capped, float cap);
    void zoom_scroll_3(const engine::Vec2& point, const engine::Vec2& delta) {}
    void test_scroll_zoom_to_1(const engine::Vec2& point, const engine::Vec2& delta);
    void onTouchZoom(const engine::Vec2& point, float d);
    void init_debug() {}
    void init_test() {}
    void init_click_obj_info() {}
    void show_click_obj_info(VillagerBase* object) {}
    void onClickMenu(engine::Ref* sender) {}
    void stopTouchFlingAction() {}
    void test_serialize_city(int n) {}
    void test_play_effect() {}
    void test_stop_effect() {}
    void test_convert_c_to_h() {}
    void onArmatureEvent_Test(engine::Armature*, engine::MovementEventType, const std::string&) {}
    void onArmatureFrameEvent_Test(engine::Bone*, const std::string&, int, int) {}
    void init_antialias();
    void release_antialias();
    void release_event();
    void release_obj();
    void release_core();
    void release_input();
    void release_layout();
    void release_effect();
    void init_post_process_sub();
    void update_after(float dt);
    void setIsTouchLogEnable(bool on) { m_bTouchLog = on; }
    bool getIsTouchLogEnable() const { return m_bTouchLog; }
    void setDebugInfoVisible(bool on);
    MapObjArmature* getSelectNode_test() const;
    engine::Vec2 convert_posF_to_posW(const engine::Vec2& p) const;
    bool checkIsThridPersonControlMode(int& aim) const;
    engine::Node* test_find_mapobj(const engine::Vec2& point);  // the node found, or null
    std::string test_tween_func();
    static float tween_1(float x);
    static float tween_2(float x) { return tween_1(x); }
    void test_find_node_by_path();
    void test_weather_rain(bool on);
    void test_UiLightGrid(UiLightGrid* grid);
    void test_effectPlayMgr_pause(int n);
    void test_paraTo_1(const engine::Vec2& point);
    void test_particle_free_1(const engine::Vec2& point);
    void test_particle_free_2(const engine::Vec2& point);
    void test_showDamageZone(VillagerBase* object, int mode);
    void test_ActionPlayer_1();
    void test_armature_display_error_1();
    void test_show_armature_textutre_1(int typeId);
    void test_UiPlayableText_1();
    void test_loc_to_locRf3();

    // ---- readers ----
    MapCamera* getMapCamera() const { return m_pCamera; }
    MapCameraTracer* getCameraTracer() const { return m_pCameraTracer; }
    PlayEditorView* getEditorView() const { return m_pEditorView; }
    VillagerMgr* getVillagerMgr() const { return m_pVillagerMgr; }
    UiAdjRoot* getAdjRoot() const { return m_pAdjRoot; }
    UiTipLabel* getDebugLabel() const { return m_pDebugLabel; }
    RedCircle* getRedCircle() const { return m_pRedCircle; }
    MapStyleView* getMapStyleView() const { return m_pMapStyleView; }
    UiDialogTiny* getDialogTiny() const { return m_pDialogTiny; }
    UiMaskCircleView* getMaskCircle() const { return m_pMaskCircle; }
    UiMaskCircle2View* getMaskCircle2() const { return m_pMaskCircle2; }
    UiPlayableText* getPlayableText() const { return m_pPlayableText; }
    UiLightGrid* getLightGrid() const { return m_pLightGrid; }
    UiEffectNoise1* getNoise() const { return m_pNoise; }
    GameMenu* getGameMenu() const { return m_pGameMenu; }
    GameEndScene* getEndScene() const { return m_pEndScene; }
    GameGalleryTip* getGalleryTip() const { return m_pGalleryTip; }
    engine::Node* getHudLayout(int index) const;  // 0 task, 1 heart, 2 notice, 3 paper, 4 eye, 5 skip
    NodesPropertyLoader* getNodesVisible() const { return m_pNodesVisible.get(); }
    TexturesSetting* getTexturesSetting() const { return m_pTextures.get(); }
    DeadSoulMgr* getDeadSoulMgr() const { return m_pDeadSoul.get(); }
    VillagerTalkCtrl* getTalkCtrl() const { return m_pTalkCtrl.get(); }
    InputMoveCtrl* getInputMoveCtrl() const { return m_pInputMoveCtrl.get(); }
    TouchesPool2& getTouchesPool() { return m_touchesPool; }
    TouchesKeyZoom& getTouchesKeyZoom() { return m_keyZoom; }
    TouchFlingAction::Param* getFlingParam() const { return m_pFlingParam.get(); }
    const std::vector<engine::EventListener*>& getListeners() const { return m_listeners; }
    const std::vector<std::string>& getArmatureFiles() const { return m_armatureFiles; }
    bool getTouchLock() const { return m_bTouchLock; }
    bool getIsInputTextClosed() const { return m_bInputTextClosed; }
    bool getIsZoomStepRunning() const { return m_bZoomStepRunning; }
    float getWindFactor() const { return m_zoomGears.getWindFactor(); }
    uint32_t getVisitedGears() const { return m_zoomGears.getVisited(); }
    TouchesZoomGears& getZoomGears() { return m_zoomGears; }
    int64_t getPlayStartTime() const { return m_llPlayStartTime; }
    int32_t getDebugInfoMode() const { return m_iDebugInfoMode; }
    MapObjArmature* getTestObject() const { return m_pTestObject; }
    const char* getTextBuffer() const { return m_szText; }

private:
    // Formats into the text buffer (at most 254 characters).
    const char* format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void hub(std::string call) { m_hubCalls.push_back(std::move(call)); }
    bool editorOn() const;
    // The editor is on without its pixel setting: the game's texture filtering is left alone.
    bool editorKeepsFiltering() const;
    void setAntialias(bool smooth);
    void moveHudLayouts(bool forBars);
    void listen();
    void switchTo(const char* task);
    // The stage hub refused the stage: its pending snapshot is dropped, back to the selection.
    void refuseStage();

    Map45SpaceView* m_pMapView = nullptr;
    MapCamera* m_pCamera = nullptr;
    MapCameraTracer* m_pCameraTracer = nullptr;
    PlayEditorView* m_pEditorView = nullptr;
    VillagerMgr* m_pVillagerMgr = nullptr;
    UiAdjRoot* m_pAdjRoot = nullptr;
    UiTipLabel* m_pDebugLabel = nullptr;
    RedCircle* m_pRedCircle = nullptr;
    MapStyleView* m_pMapStyleView = nullptr;
    UiDialogTiny* m_pDialogTiny = nullptr;
    UiMaskCircleView* m_pMaskCircle = nullptr;
    UiMaskCircle2View* m_pMaskCircle2 = nullptr;
    UiPlayableText* m_pPlayableText = nullptr;
    EffectPlayMgr* m_pEffectPlayMgr = nullptr;
    UiLightGrid* m_pLightGrid = nullptr;
    GameMenu* m_pGameMenu = nullptr;
    GameEndScene* m_pEndScene = nullptr;
    engine::Node* m_pTaskLayout = nullptr;
    engine::Node* m_pHeartLayout = nullptr;
    engine::Node* m_pNoticeLayout = nullptr;
    engine::Node* m_pPaperLayout = nullptr;
    engine::Node* m_pEyeLayout = nullptr;
    engine::Node* m_pSkipLayout = nullptr;
    GameGalleryTip* m_pGalleryTip = nullptr;
    std::unique_ptr<NodesPropertyLoader> m_pNodesVisible;
    bool m_bTestDrag = false;
    bool m_bTestMove = false;
    engine::Vec2 m_posDragStart;
    engine::Vec2 m_posTouchDown;
    bool m_bMouseDown = false;
    engine::Vec2 m_posMouseDown;
    int32_t m_iDebugInfoMode = kDebugInfo_MapLoc;
    MapObjArmature* m_pTestObject = nullptr;
    std::vector<engine::EventListener*> m_listeners;
    std::unique_ptr<VillagerTalkCtrl> m_pTalkCtrl;
    char m_szText[256] = {};
    TouchesPool2 m_touchesPool;
    bool m_bTouchLock = false;
    bool m_bInputTextClosed = true;
    UiEffectNoise1* m_pNoise = nullptr;
    std::unique_ptr<TexturesSetting> m_pTextures;
    float m_fZoomEnd = 3.f;
    bool m_bZoomStepRunning = false;
    int16_t m_nStageSpeed = 1;
    std::unique_ptr<DeadSoulMgr> m_pDeadSoul;
    TouchesKeyZoom m_keyZoom;
    std::unique_ptr<TouchFlingAction::Param> m_pFlingParam;
    std::unique_ptr<InputMoveCtrl> m_pInputMoveCtrl;
    std::vector<std::string> m_armatureFiles;
    std::vector<std::shared_ptr<const engine::ArmatureFile>> m_armatureHolds;  // the files above, held
    int64_t m_llPlayStartTime = 0;
    TouchesZoomGears m_zoomGears;  // the wind factor and the visited gears
    bool m_bTouchLog = false;

    // Own bookkeeping.
    engine::Node* m_pBrokenLayout = nullptr;  // only for the node visibility list
    std::unique_ptr<ArmaData> m_pTestType;    // the editor test object's type and object
    std::unique_ptr<VillagerBase> m_pTestActor;
    std::vector<engine::EventListener*> m_inputListeners;  // touch, key and mouse (removed with the node)
    bool m_bReleased = false;
    std::function<bool(engine::Node*)> m_findRule;  // test_find_mapobj's rule, made on its first call
    ArmatureMaker m_armatureMaker;
    std::vector<std::string> m_hubCalls;
};

// The link list of the stage's tasks ("ScenePlayStage"): the start-up calls it beside
// LinkFrameTasks() before the registrations are replayed. Returns how many registrations it holds.
size_t LinkStageTasks();
