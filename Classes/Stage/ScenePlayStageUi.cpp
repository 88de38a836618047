// The play scene's overlays: the safe-area root with the HUD and its panels, the portrait dialog,
// the spotlight masks, the close-up text, the developer label, the camera tracer and the frame.
#include "Common/UtilUI.h"
#include "GameRender/EditorRuntime.h"
#include "GameRender/Map/Map45SpaceView.h"
#include "GameRender/Map/MapCamera.h"
#include "GameRender/Map/MapCameraTracer.h"
#include "Scene/GameAchieveEffect.h"
#include "Scene/GameEndScene.h"
#include "Scene/GameGallery.h"
#include "Scene/GameGalleryTip.h"
#include "Scene/GameMenu.h"
#include "Scene/GamePause.h"
#include "Scene/GameScore.h"
#include "Scene/GameSetup.h"
#include "Scene/GameShare.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "UI/NodesPropertyLoader.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiDialogTiny.h"
#include "UI/UiMaskCircleView.h"
#include "UI/UiPlayableText.h"
#include "UI/UiTipLabel.h"
#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"

namespace {
// Alignment points as fractions of a box: x runs from 0 at the left to 1 at the right, y from 0 at
// the bottom to 1 at the top.
const engine::Vec2 kTopLeft(0.f, 1.f), kTopRight(1.f, 1.f), kBottomLeft(0.f, 0.f), kBottomRight(1.f, 0.f),
    kMiddle(0.5f, 0.5f), kMiddleBottom(0.5f, 0.f), kMiddleRight(1.f, 0.5f);
}  // namespace

void ScenePlayStage::init_ui() {
    using R = UiAdjRoot;
    // The root comes first because nearly everything below is placed on it, and its z values
    // decide what covers what.
    m_pAdjRoot = UiAdjRoot::create();
    m_pAdjRoot->setName("ui");
    addChild(m_pAdjRoot, 100);
    // One scale for the panels; the win figure and its button multiply it by 1.2, so 0.8 becomes
    // 0.96 for them.
    const float p = UiAdjRoot::getUiPanelScale();

    m_pMaskCircle = UiMaskCircleView::create();
    m_pMaskCircle->setTag(kTagMaskCircle);
    // This callback and most of those below capture the scene itself, so the scene must outlive
    // the views that hold them.
    m_pMaskCircle->setUiMaskCircleViewEventCallback(
        [this](UiMaskCircleView* v, int e) { onUiMaskCircleViewEventCallback(v, e); });
    // Starting and then closing at once gives the mask a first centre, size and opacity while
    // leaving it closed when the stage begins.
    m_pMaskCircle->start(UiMaskCircleView::getScreenCenterPosW(), engine::Vec2(1000.f, 1000.f), 0.72f);
    m_pMaskCircle->close();
    m_pAdjRoot->setRelativePosition(m_pMaskCircle, 2003, engine::Vec2(), R::LAYER_BOTTOM_LEFT, kBottomLeft);

    // The second mask is a child of the map, not of the root, so it works in map coordinates and
    // moves with the map. Without a map view it is not built.
    if (m_pMapView) {
        m_pMaskCircle2 = UiMaskCircle2View::create();
        m_pMaskCircle2->setTag(kTagMaskCircle2);
        m_pMaskCircle2->setUiMaskCircle2ViewEventCallback(
            [this](UiMaskCircle2View* v, int e) { onUiMaskCircle2ViewEventCallback(v, e); });
        const engine::Size canvas = m_pMapView->getPlayCanvasSize();
        // Three times the canvas in each direction lets the mask reach well past the map's edges:
        // 2000 by 1000 becomes 6000 by 3000.
        m_pMaskCircle2->setCanvasSize(engine::Size(canvas.width * 3.f, canvas.height * 3.f));
        m_pMaskCircle2->start(m_pMapView->getCenterPosL(), 1000.f, 0.72f);
        m_pMaskCircle2->close();
        // This is the layer the soul close-up moves its figure to in step 3.
        Map45SpaceView::setLayerIndex(m_pMaskCircle2, Map45SpaceView::kLayer_MapStyle);
        m_pMapView->addChild(m_pMaskCircle2, 0);
    }

    m_pPlayableText = UiPlayableText::create();
    m_pPlayableText->setContentSize(engine::Size(540.f, 320.f));
    m_pPlayableText->setAnchorPoint(kTopLeft);
    m_pAdjRoot->setRelativePosition(m_pPlayableText, 2005, engine::Vec2(0.f, 40.f), R::LAYER_CENTER, R::AP_AS_DEFAULT);
    m_pPlayableText->setContentDimensions(engine::Size(540.f, 320.f));
    // The view hides itself once the hold time is over, which is why playSoulCloseUpTalk shows it
    // before each text. Nothing is captured; the node arrives as an argument.
    m_pPlayableText->setUiPlayableTextCallback([](engine::Node* node, int event) {
        if (event == UiPlayableText::EVENT_HOLD_END && node) node->setVisible(false);
    });
    m_pPlayableText->setVisible(false);

    m_pDebugLabel = UiTipLabel::create();
    m_pDebugLabel->setAnchorPoint(engine::Vec2(0.f, 0.f));
    m_pDebugLabel->setPosition(10.f, 660.f);
    // This z value is far above the others on the root, so the developer text stays readable over
    // any panel.
    m_pAdjRoot->addChild(m_pDebugLabel, 100000);

    // The HUD and its panels are built in play and in the editor's debug mode. In other editor
    // modes this block is skipped, so code that uses these members has to allow for null.
    if (!editorOn() || EditorRuntime::getEditorMode() == EditorRuntime::kModeDebug) {
        m_pGameMenu = GameMenu::create();
        m_pGameMenu->setOnClickWCallback([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
        m_pGameMenu->setStageLifeCallback([this](int life) { onStageLifeChange(life); });
        m_pAdjRoot->addChild(m_pGameMenu, 1002);
        // The panels are fetched once, before any is moved to the root, and these pointers are
        // used from here on.
        engine::ui::Widget* task = m_pGameMenu->getTaskLayout();
        engine::ui::Widget* hearts = m_pGameMenu->getHeartLayout();
        engine::ui::Widget* notice = m_pGameMenu->getNoticeLayout();
        engine::ui::Widget* paper = m_pGameMenu->getPaperLayout();
        engine::ui::Widget* broken = m_pGameMenu->getBrokenLayout();
        engine::ui::Widget* eye = m_pGameMenu->getEyeLayout();
        engine::ui::Widget* skip = m_pGameMenu->getSkipLayout();
        // These members are what getHudLayout hands out and what moveHudLayouts shifts when a
        // camera trace starts and stops.
        m_pTaskLayout = task;
        m_pHeartLayout = hearts;
        m_pNoticeLayout = notice;
        m_pPaperLayout = paper;
        m_pEyeLayout = eye;
        m_pSkipLayout = skip;
        for (engine::Node* n : std::initializer_list<engine::Node*>{
                 m_pHeartLayout, m_pTaskLayout, m_pNoticeLayout, m_pPaperLayout, broken, m_pEyeLayout, m_pSkipLayout})
            if (n) n->setScale(p);
        struct Place {
            engine::Node* node;
            int z;
            engine::Vec2 offset;
            int layer;
            engine::Vec2 align;
        };
        // Corner panels align to the safe area, while the paper and broken panels sit in the
        // centre above the camera tracer's 2000. The eye and skip panels share a corner and an
        // offset, with skip far higher in z, over the end scene's neighbours below 5002.
        const Place places[] = {
            {m_pHeartLayout, 1003, {16.f, -4.f}, R::LAYER_SAFE_TOP_LEFT, kTopLeft},
            {m_pTaskLayout, 1004, {78.f, -11.f}, R::LAYER_SAFE_TOP_RIGHT, kTopRight},
            {m_pNoticeLayout, 1005, {1.f, 4.f}, R::LAYER_SAFE_BOTTOM_LEFT, kBottomLeft},
            {m_pPaperLayout, 2001, {16.f, 16.f}, R::LAYER_CENTER, kMiddle},
            {broken, 2002, {16.f, 16.f}, R::LAYER_CENTER, kMiddle},
            {m_pEyeLayout, 1004, {78.f, 24.f}, R::LAYER_SAFE_BOTTOM_RIGHT, kBottomRight},
            {m_pSkipLayout, 5001, {78.f, 24.f}, R::LAYER_SAFE_BOTTOM_RIGHT, kBottomRight},
        };
        // A panel the HUD does not have is passed over.
        for (const Place& pl : places)
            if (pl.node) m_pAdjRoot->setRelativePosition(pl.node, pl.z, pl.offset, pl.layer, pl.align);
        // The panels as taken above: once placed on the root they are no longer in the HUD's own
        // layout, so asking the HUD for them again would find none, and the HUD would bind nothing
        // (its full-screen newspaper panel would stay shown and hold every touch).
        m_pGameMenu->initScene(task, hearts, notice, paper, broken, eye, skip);
        // The city receives the HUD after initScene, so it gets one whose panels are already
        // bound.
        if (CityMgr* city = CityMgr::m_sSingleton) city->setGameMenu(m_pGameMenu);

        GamePause* pause = GamePause::create();
        if (pause) {
            pause->setScale(p);
            m_pAdjRoot->setRelativePosition(pause, 5004, engine::Vec2(), R::LAYER_CENTER, kMiddle);
            pause->resetSceneSize(true);
            // The pause panel is built now but starts hidden.
            pause->showPauseScene(false);
            pause->setOnClickWCallback([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
            pause->setStageLifeCallback([this](int life) { onStageLifeChange(life); });
        }
        GameSetup* setup = GameSetup::create();
        if (setup) {
            setup->setScale(p);
            m_pAdjRoot->setRelativePosition(setup, 5006, engine::Vec2(), R::LAYER_CENTER, kMiddle);
            setup->resetUIStyle(11);
            // The setup panel is handed to the pause panel, and its z of 5006 puts it over the
            // pause panel's 5004 when both are open.
            if (pause) pause->setSetupScene(setup);
        }
        if (pause)
            pause->setScreenLockCallback_pause([this](engine::Node* n, int e) { onGuidTalkEventCallback(n, e); });

        // The armature file has to be registered before an armature can be created from it by
        // name.
        engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(kWinArmatureFile);
        // Filtering is switched off for this file's textures.
        UtilUI::setIsEnableAntiAlias_exportjson(kWinArmatureFile, false);
        engine::Armature* win = engine::Armature::create(kWinArmatureName);
        // The figure can be missing, in which case it is not placed.
        if (win) {
            win->setScale(1.2f * p);
            m_pAdjRoot->setRelativePosition(win, 5003, engine::Vec2(80.f, -290.f), R::LAYER_SAFE_TOP_RIGHT, kMiddle);
        }
        m_pEndScene = GameEndScene::create();
        if (m_pEndScene) {
            m_pEndScene->setScale(p);
            m_pAdjRoot->setRelativePosition(m_pEndScene, 5002, engine::Vec2(), R::LAYER_CENTER, kMiddle);
            // The button is taken out of the end scene and placed on the root, so that it can
            // follow the safe top right corner while the end scene itself stays centred.
            engine::ui::Widget* button = m_pEndScene->getWinButton();
            if (button) {
                button->setScale(1.2f * p);
                m_pAdjRoot->setRelativePosition(button, 5003, engine::Vec2(10.f, -250.f), R::LAYER_SAFE_TOP_RIGHT,
                                                kMiddle);
            }
            // Figure and button now sit on the root as separate nodes, so the end scene is given
            // both to control them. This comes before the first showEndScene call, which sets the
            // starting state.
            m_pEndScene->addWinArma_and_Btn(win, button);
            m_pEndScene->showEndScene(false, false);
            m_pEndScene->setOnClickWCallback([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
            m_pEndScene->setScreenLockCallback([this](engine::Node* n, int e) { onGuidTalkEventCallback(n, e); });
        }
        GameScore* score = GameScore::create();
        if (score) {
            score->setScale(p);
            // At 5007 the score lies over the end, pause, gallery and setup panels, and below the
            // achievement and share panels.
            m_pAdjRoot->setRelativePosition(score, 5007, engine::Vec2(), R::LAYER_CENTER, kMiddle);
            score->showScoreScene(false, true);
            score->setOnClickWCallback([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
            score->setScreenLockCallback_score([this](engine::Node* n, int e) { onGuidTalkEventCallback(n, e); });
            score->setStageLifeCallback([this](int life) { onStageLifeChange(life); });
        }
        GameAchieveEffect* achieve = GameAchieveEffect::create();
        if (achieve) {
            achieve->setScale(p);
            m_pAdjRoot->setRelativePosition(achieve, 5008, engine::Vec2(), R::LAYER_BOTTOM_MIDDLE, kMiddleBottom);
        }
        // The HUD is given the panels it has to open, after they have been placed and put in their
        // starting state.
        m_pGameMenu->setachieveEffect(achieve);
        m_pGameMenu->setEndScene(m_pEndScene, score, pause);

        m_pGalleryTip = GameGalleryTip::create();
        m_pGalleryTip->setScale(p);
        // The tip stays low at 1006, among the HUD panels, while the gallery goes to 5005 and
        // covers them.
        m_pAdjRoot->setRelativePosition(m_pGalleryTip, 1006, engine::Vec2(60.f, 0.f), R::LAYER_SAFE_RIGHT_MIDDLE,
                                        kMiddleRight);
        GameGallery* gallery = GameGallery::create();
        gallery->setScale(p);
        m_pAdjRoot->setRelativePosition(gallery, 5005, engine::Vec2(), R::LAYER_CENTER, kMiddle);
        gallery->setScreenLockCallback_gallery([this](engine::Node* n, int e) { onGuidTalkEventCallback(n, e); });
        m_pGameMenu->setGalleryUI(m_pGalleryTip, gallery);
        // In the editor's debug mode the tip is built but held. The tracer is disabled there too,
        // so the end of a trace does not set it going again.
        if (editorOn()) m_pGalleryTip->pauseEffect(true);

        GameShare* share = GameShare::create();
        share->setScale(p);
        m_pAdjRoot->setRelativePosition(share, 5009, engine::Vec2(), R::LAYER_CENTER, kMiddle);
        // The share buttons are placed on the root separately, because they belong in the safe
        // bottom right corner while the share panel is centred.
        if (engine::Node* buttons = share->getBtnLayout()) {
            buttons->setScale(p);
            m_pAdjRoot->setRelativePosition(buttons, 5009, engine::Vec2(), R::LAYER_SAFE_BOTTOM_RIGHT, kBottomRight);
        }
        share->ResetUIState();
        if (score) score->setShareUiData(share);
        // Kept for the visibility list at the end of this method.
        m_pBrokenLayout = broken;
    }

    m_pDialogTiny = UiDialogTiny::create();
    if (m_pDialogTiny) {
        m_pDialogTiny->setTag(kTagSmallDialog);
        m_pAdjRoot->addChild(m_pDialogTiny);
        m_pDialogTiny->setAnchorPoint(kMiddle);
        // The dialog's own parameter object is reset to defaults, given a target and passed back
        // to show, so nothing from earlier use remains in it.
        UiDialogTiny::ShowParam* hide = m_pDialogTiny->getShowParam();
        *hide = UiDialogTiny::ShowParam();
        hide->target = engine::Vec2(20.f, 70.f);
        m_pDialogTiny->show(hide);
        m_pAdjRoot->setRelativePosition(m_pDialogTiny, 1007, engine::Vec2(166.f, -74.f), R::LAYER_SAFE_TOP_LEFT,
                                        kTopLeft);
        // This has to follow the placing on the root, because it records the resulting position as
        // the dialog's starting point.
        m_pDialogTiny->setInitPosL(m_pDialogTiny->getPosition());
    }

    m_pCameraTracer = MapCameraTracer::create();
    m_pCameraTracer->setTag(kTagCameraTracer);
    m_pAdjRoot->addChild(m_pCameraTracer, 2000);
    // The camera has to be set before this method runs, since the tracer is given the pointer as
    // it is now.
    m_pCameraTracer->setMapCamera(m_pCamera);
    // In the editor the tracer exists but is disabled.
    m_pCameraTracer->setIsEnabled(!editorOn());
    // Trace events reach the scene through this callback, which moves the HUD, holds the talk and
    // can begin a soul close-up.
    m_pCameraTracer->setCameraTracerEventCallback(
        [this](MapCameraTracer* t, MapCameraTracer::eCameraTracerEventType e) { onCameraTracerEventCallback(t, e); });

    if (m_pMapView) {
        // An empty node that draws nothing and serves as a movable target for the tracer. It
        // starts at the map's centre and lives in the map, so its position is in map coordinates.
        engine::Node* user = engine::Node::create();
        user->setTag(kTagUserTarget);
        user->setPosition(m_pMapView->getCenterPosL());
        Map45SpaceView::setLayerIndex(user, Map45SpaceView::kLayer_View);
        m_pMapView->addChild(user);
        m_pCameraTracer->setUserTarget(user);
    }

    if (!editorOn()) {
        engine::ui::ImageView* frame = engine::ui::ImageView::create(kFrameImage);
        if (frame) {
            frame->setScale9Enabled(true);
            // The stretchable part is a single pixel at (255, 255). The corners keep their size
            // and that pixel's row and column fill the rest, so the border is not distorted on
            // wide screens.
            frame->setCapInsets(engine::Rect(255.f, 255.f, 1.f, 1.f));
            frame->setContentSize(m_pAdjRoot->getContentSize());
            // At 1001 the frame lies under the HUD at 1002 and the panels above it.
            m_pAdjRoot->setRelativePosition(frame, 1001, engine::Vec2(), R::LAYER_CENTER, kMiddle);
        }
        // These are the nodes a soul close-up hides and later restores. The skip panel is left
        // out, so the close-up does not hide it. The list object must exist by now, and in the
        // editor it gets no nodes here.
        for (engine::Node* n :
             {m_pTaskLayout, m_pHeartLayout, m_pNoticeLayout, m_pPaperLayout, m_pBrokenLayout, m_pEyeLayout})
            m_pNodesVisible->addNode(n);
        m_pNodesVisible->addNode(m_pEndScene);
    }
    // Grid and developer label start hidden; focusToLoc turns both on.
    if (m_pMapView) m_pMapView->setIsShowGrid(false);
    m_pDebugLabel->setVisible(false);
}
