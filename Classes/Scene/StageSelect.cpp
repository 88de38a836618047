/*
 * Runs the scene in which the player picks a stage, watches due cut-scenes and leaves for play or
 * the start menu. Initialize builds the widgets hidden, then showMovie_or_UI chooses a video or a
 * screen, and showUI_byType does the switching. Work that must wait is left in members that
 * FrameProcess polls: a pending video, the flags set when a video ends, the web view countdown and
 * the music timer. The video callbacks only set such flags, so the screen changes on the scene's
 * own update. The selected stage number passes through m_nSelectStage into the stage manager
 * before its start screen is drawn.
 */
#include "Scene/StageSelect.h"

#include <cstring>
#include <string>

#include "Common/UtilUI.h"
#include "Record/GameRecord.h"
#include "Scene/FinalChoice.h"
#include "Scene/GameGallery.h"
#include "Scene/GameMenu.h"
#include "Scene/GameSelectUI.h"
#include "Scene/GameSetup.h"
#include "Scene/GameShare.h"
#include "Scene/SceneFlow.h"
#include "Scene/SceneUtil.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Task/BootTask.h"
#include "Task/CCZanTaskManager.h"
#include "Task/ZanTask.h"
#include "UI/UIDebugText.h"
#include "UI/UIMsgBox.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiCommonMsgBox.h"
#include "UI/UiCrossWebview.h"
#include "engine/Actions.h"
#include "engine/Armature.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/InputScript.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"

using engine::Vec2;
using engine::ui::Button;
using engine::ui::ImageView;
using engine::ui::Widget;

namespace {
constexpr float kFade = 0.7f;
const Vec2 kMiddle(0.5f, 0.5f);
}  // namespace

ZAN_TASK_REGISTER(StageSelect, "StageSelect");

// Both listeners hold lambdas that capture this, so they must leave the dispatcher before the
// object is gone. The release balances the retain made in Initialize; a listener that was not
// created is null and is passed over.
StageSelect::~StageSelect() {
    engine::EventDispatcher* d = getEventDispatcher();
    for (engine::EventListener* l :
         {static_cast<engine::EventListener*>(m_pKeyboard), static_cast<engine::EventListener*>(m_pConsole)}) {
        if (!l) continue;
        if (d) d->removeEventListener(l);
        l->release();
    }
}

bool StageSelect::Initialize() {
    m_pStage = CStageInfoMgr::m_sSingleton;
    m_pRecord = CGameRecord::m_sSingleton;
    engine::EventDispatcher* d = getEventDispatcher();
    if (d) {
        m_pConsole = d->addCustomEventListener(engine::kGmCommandEvent,
                                               [this](engine::EventCustom* e) { onGmMsgEvent(e); });
        // The extra reference keeps the pointer valid for the destructor, whatever the dispatcher
        // does with its own reference in the meantime.
        if (m_pConsole) m_pConsole->retain();
    }

    if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->PlayEnve(kMusic, 0, 512);
    // This is the default choice for a replayed start screen; a snapshot, a click on the map or a
    // console command overwrites it later.
    if (m_pRecord) m_nSelectStage = m_pRecord->getSysSave()->lastStage;

    m_pKeyboard = engine::EventListenerKeyboard::create();
    m_pKeyboard->retain();
    m_pKeyboard->onKeyPressed = [this](engine::KeyCode key, engine::Event*) { onKeyPressed(key); };
    m_pKeyboard->onKeyReleased = [this](engine::KeyCode key, engine::Event*) { onKeyReleased(key); };
    if (d) d->addEventListenerWithSceneGraphPriority(m_pKeyboard, this);

    // The order matters: showMovie_or_UI uses the title layer without a null test, so initUI has
    // to come first. The share card also needs the root that initUI creates.
    initUI();
    showMovie_or_UI();
    initShareUI();
    return true;
}

// Everything built here starts hidden, because showUI_byType decides which half is seen. The map
// sits at order 1 and the title layer at order 3, so the start screen covers the map; the loading
// armature and the share card are placed later at 4 and 5.
void StageSelect::initUI() {
    m_pRoot = UiAdjRoot::create();
    m_pRoot->setName("pn_ui");
    addChild(m_pRoot, 10);
    const float s = UiAdjRoot::getUiPanelScale();

    m_pSelect = GameSelectUI::create();
    if (m_pSelect) {
        m_pSelect->setOnClickWCallback([this](engine::Ref* w, TouchType t) { onClickUiW(w, t); });
        m_pSelect->setSelectCallback([this](int index) { onStageClick(index); }, [this]() { showHappyEndVideo(); });
        m_pSelect->setScale(s);
        m_pSelect->setAnchorPoint(kMiddle);
        m_pRoot->setRelativePosition(m_pSelect, 1, Vec2(0, 0), UiAdjRoot::LAYER_CENTER, kMiddle);
        m_pSelect->setVisible(false);
        // The close button belongs to the map panel and is only borrowed here, so without a panel
        // it stays null and its users test for that.
        m_pClose = m_pSelect->getBtnX();
    }
    if (m_pClose) {
        m_pClose->setVisible(false);
        m_pClose->setTag(kTagClose);
        m_pClose->setTouchEnabled(true);
        m_pClose->addTouchEventListener([this](engine::Ref* w, TouchType t) { eventSelect(w, t); });
    }

    m_pTitleLayer = engine::ui::Layout::create();
    m_pTitleLayer->setContentSize(engine::Size(1280, 720));
    m_pTitleLayer->setAnchorPoint(kMiddle);
    m_pRoot->setRelativePosition(m_pTitleLayer, 3, Vec2(0, 0), UiAdjRoot::LAYER_CENTER, kMiddle);
    m_pTitleLayer->setVisible(false);

    Button* start = Button::create(kTitlePicture, kTitlePicture);
    start->setAnchorPoint(kMiddle);
    start->ignoreContentAdaptWithSize(false);
    start->setContentSize(engine::Director::getInstance()->getVisibleSize());
    start->setTag(kTagStart);
    start->addTouchEventListener([this](engine::Ref* w, TouchType t) { eventSelect(w, t); });
    // This is the centre of the 1280 by 720 title layer, while the button's size comes from the
    // visible area.
    start->setPosition(Vec2(640, 360));
    start->setTouchEnabled(true);
    m_pTitleLayer->addChild(start);
    m_pStartButton = start;

    m_pScenePicture = ImageView::create();
    m_pScenePicture->setAnchorPoint(kMiddle);
    m_pScenePicture->ignoreContentAdaptWithSize(false);
    m_pScenePicture->setContentSize(engine::Size(1280, 720));
    m_pScenePicture->setScale(s);
    // The picture lies above the start button, so it must not take touches; otherwise a tap on it
    // would not reach the button below.
    m_pScenePicture->setTouchEnabled(false);
    m_pTitleLayer->addChild(m_pScenePicture, 1);

    // Language redirection is a global switch of the file layer, so it is on only while this
    // picture loads and is turned off again at once.
    scene_util::SetLangTrans(true);
    m_pClickStart = ImageView::create(kClickStartPicture);
    scene_util::SetLangTrans(false);
    UtilUI::setIsEnableAntiAlias_image(kClickStartPicture, false);
    m_pClickStart->setVisible(false);
    // The plate's words blink with it.
    m_pClickStart->setCascadeOpacityEnabled(true);
    engine::ui::Text* words = engine::ui::Text::create(scene_util::Word(kWordClickStart), "", 26.f);
    UtilUI::setCustomFont(words);
    words->setTextColor(engine::Color4B(40, 36, 30, 255));
    const engine::Size plate = m_pClickStart->getContentSize();
    words->setPosition(Vec2(plate.width * 0.5f, plate.height * 0.5f));
    UtilUI::setTextPositionOffset(words);
    m_pClickStart->addChild(words);
    m_pTitleLayer->addChild(m_pClickStart, 2);
}

void StageSelect::stopMusic() {
    if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->StopSd(0);
}

void StageSelect::save() {
    if (m_pRecord) m_pRecord->Saving(false);
}

void StageSelect::markGuide(int id) {
    if (m_pStage) m_pStage->gainFirstJackaroo(int16_t(id), true);
}

bool StageSelect::guideNew(int id) { return m_pStage && m_pStage->gainFirstJackaroo(int16_t(id), false); }

void StageSelect::contentError(const std::string& text) {
    engine::log("StageSelect: %s", text.c_str());
    engine::MessageBox(text.c_str(), "error");
}

// The first match wins: opening video, final ending, stage snapshot, then the record's return
// flag. The two video branches return before the save at the end, since the screen is chosen only
// after the video. Without a record no screen is chosen at all.
void StageSelect::showMovie_or_UI() {
    if (!m_pRecord) return;
    _SAVE_INFO* s = m_pRecord->getSysSave();
    if (s->chapterProgress == 1) {
        // A timer above zero fails the music test in FrameProcess, so the silence during the video
        // does not itself request the tune again.
        m_fMusicTimer = 1.f;
        stopMusic();
        m_nPendingVideo = VIDEO_OPENING;
        checkVideo();
        return;
    }
    if (m_pRecord->finalVideoDue) {
        if (m_pSelect) m_pSelect->setVisible(false);
        m_fMusicTimer = 1.f;
        stopMusic();
        m_nPendingVideo = VIDEO_FINAL;
        checkVideo_finalEnding();
        return;
    }
    // Zero means no snapshot is pending; another value is the stage number itself, so 4 opens the
    // start screen of stage 4.
    const int p = int(sys_flags::snapshotStage.get(s->sysFlags));
    if (p != 0) {
        m_nSelectStage = p;
        m_bJump = true;
        showUI_byType(true);
    } else {
        showUI_byType(m_pRecord->stageViewReturn);
    }
    save();
}

// Only a BootTask that reports its video side as unready holds a video back. If no such task is
// found, the answer is yes.
bool StageSelect::videoReady() {
    auto* boot = dynamic_cast<BootTask*>(GetUniqueTaskByName("LowLevelTask"));
    return !boot || boot->IsVideoReady();
}

// The end action is a member pointer called through the captured this. The setVideoFlag family
// passed here only records the end and removes the video task; FrameProcess then does the rest.
void StageSelect::addVideo(const char* name, bool skipHidden, void (StageSelect::*endAction)()) {
    // The creator's reference is given up by the video task when it first reads the object.
    VideoDada* video = VideoDada::create(name, skipHidden, [this, endAction]() { (this->*endAction)(); });
    Add("StartUpScene", nullptr, 0, video, 0);
}

// While the video side is not ready this returns with m_nPendingVideo untouched, and FrameProcess
// calls it again on the next frame. Clearing the value before the video is added keeps it from
// being added twice. The two ending variants below work the same way.
void StageSelect::checkVideo() {
    if (!videoReady()) return;
    m_nPendingVideo = VIDEO_NONE;
    if (m_pStage) {
        m_pStage->setStageId(1);
        m_pStage->WarmInit(50);
    }
    addVideo("opening.", guideNew(0), &StageSelect::setVideoFlag);
    save();
}

void StageSelect::checkVideo_finalEnding() {
    if (!videoReady()) return;
    m_nPendingVideo = VIDEO_NONE;
    // The good ending needs a goal mask of exactly 7, the three lowest bits, in each of stages 2
    // to 7. One stage with mask 5 is enough to choose the normal ending, and so is a missing
    // record. The result is kept because FrameProcess needs it after the video to decide on the
    // choice panel.
    bool earned = m_pRecord != nullptr;
    for (int stage = 2; stage <= 7 && m_pRecord; ++stage)
        earned = earned && m_pRecord->getSysSave()->evalutions[CGameRecord::tableOfStage(stage)].goalMask == 7;
    m_bGoodEnding = earned;
    addVideo(earned ? "destiny_good." : "destiny_nor.", guideNew(earned ? 11 : 10), &StageSelect::setEndingVideoFlag);
    save();
}

// A replay from the map does not judge the goals again and leaves m_bGoodEnding alone. It ends
// through its own flag, so FrameProcess returns to a screen without offering the final choice.
void StageSelect::checkVideo_goodEnding() {
    if (!videoReady()) return;
    m_nPendingVideo = VIDEO_NONE;
    addVideo("destiny_good.", guideNew(11), &StageSelect::setEndingVideoGoodFlag);
}

void StageSelect::setVideoFlag() {
    m_bAfterOpening = true;
    Remove("StartUpScene");
}

void StageSelect::setEndingVideoFlag() {
    m_bAfterFinal = true;
    // The due mark must be cleared here, or the next showMovie_or_UI would start the ending once
    // more.
    if (m_pRecord) m_pRecord->finalVideoDue = false;
    Remove("StartUpScene");
}

void StageSelect::setEndingVideoGoodFlag() {
    m_bAfterGood = true;
    if (m_pRecord) m_pRecord->finalVideoDue = false;
    Remove("StartUpScene");
}

void StageSelect::FrameProcess(float dt) {
    // The countdown rests at -1 and is started at 2: the first frame makes it 1, the second makes
    // it 0 and removes the view. Returning it to -1 lets a later close request start it again.
    if (m_nWebviewCountdown > 0 && --m_nWebviewCountdown == 0) {
        m_nWebviewCountdown = -1;
        release_Webview();
    }
    switch (m_nPendingVideo) {
        case VIDEO_GOOD: checkVideo_goodEnding(); break;
        case VIDEO_FINAL: checkVideo_finalEnding(); break;
        case VIDEO_OPENING: checkVideo(); break;
        default: break;
    }
    if (m_bAfterOpening) {
        // The flag is cleared only after the call, because onStageClick reads it to mark guide 0
        // and save. Index 0 leads to the start screen of stage 1.
        onStageClick(0);
        m_bAfterOpening = false;
    }
    if (m_bAfterFinal) {
        m_bAfterFinal = false;
        // Back at zero, the timer lets the test below request the stage music again once channel 0
        // reports state 255.
        m_fMusicTimer = 0.f;
        const uint64_t f = m_pRecord ? m_pRecord->getSysSave()->sysFlags : 0;
        // The panel is offered only while no choice is stored and the goals were met. A stored 1
        // or 2 leads straight to the screen the record asks for.
        if (sys_flags::finalChoice.get(f) == 0 && m_bGoodEnding) {
            markGuide(11);
            init_finalChoiceUI();
        } else {
            markGuide(10);
            showUI_byType(m_pRecord && m_pRecord->stageViewReturn);
            save();
        }
    }
    if (m_bAfterGood) {
        m_bAfterGood = false;
        showUI_byType(m_pRecord && m_pRecord->stageViewReturn);
    }
    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    // The tune is not restarted at once: the request sets the pending flag, and the timer then
    // adds up frame times until it passes 1. From zero with steps of 0.25 it plays on the fifth
    // frame, since 1.0 itself is not enough.
    if (sound && sound->CheckSoundState(0) == 255 && m_fMusicTimer <= 0.f) m_bMusicPending = true;
    if (m_bMusicPending) {
        m_fMusicTimer += dt;
        if (m_fMusicTimer > 1.f) {
            if (sound) sound->PlayEnve(kMusic, 0, 512);
            m_bMusicPending = false;
        }
    }
}

void StageSelect::onStageClick(int index) {
    if (m_bAfterOpening) {
        markGuide(0);
        save();
    }
    // The flag makes showUI_byType call WarmInit with 50 instead of 52. This class sets it for a
    // map click, a snapshot and a console jump and does not clear it.
    m_bJump = true;
    // The map counts from 0 and the stage table from 1, so index 3 selects stage 4.
    m_nSelectStage = index + 1;
    showUI_byType(true);
}

// The video is tried right away; if it cannot start yet, the pending value set just before makes
// FrameProcess repeat the attempt.
void StageSelect::showHappyEndVideo() {
    if (m_pSelect) m_pSelect->setVisible(false);
    m_fMusicTimer = 1.f;
    stopMusic();
    m_nPendingVideo = VIDEO_GOOD;
    checkVideo_goodEnding();
}

void StageSelect::showUI_byType(bool startScreen) {
    if (startScreen) {
        bool known = false;
        // The number goes into the stage manager before WarmInit looks it up. Since known can
        // become true only inside this block, the code after the check may use m_pStage without
        // another null test.
        if (m_pStage) {
            m_pStage->setStageId(m_nSelectStage);
            known = m_pStage->WarmInit(m_bJump ? 50 : 52);
        }
        if (!known) {
            // A stage the table does not know has no start screen: the map instead.
            contentError("stage " + std::to_string(m_nSelectStage) +
                         " is not in the stage table; the stage map is shown instead");
            // The call goes only one level deep, because the map branch does no stage lookup.
            showUI_byType(false);
            return;
        }
        m_bStartScreen = true;
        if (m_pSelect) m_pSelect->setVisible(false);
        if (m_pClose) m_pClose->setVisible(false);
        // Opacity is reset first so that the one-second fade begins from transparent, even when
        // the layer was already shown before.
        m_pTitleLayer->setOpacity(0);
        m_pTitleLayer->setVisible(true);
        m_pTitleLayer->runAction(engine::FadeIn::create(1.f));

        const float s = UiAdjRoot::getUiPanelScale();
        // Redirection covers both the scene picture and the armature files. No path returns before
        // it is switched off below; an early exit added in between would leave it on for other
        // loads.
        scene_util::SetLangTrans(true);
        const std::string picture = std::string(kScenePictureFolder) + m_pStage->getDescPic() + ".png";
        if (!m_pScenePicture->loadTexture(picture)) engine::log("StageSelect: no scene picture %s", picture.c_str());
        UtilUI::setIsEnableAntiAlias_image(picture, false);
        m_pScenePicture->setPosition(
            Vec2(m_pTitleLayer->getContentSize().width / 2, m_pTitleLayer->getContentSize().height / 2));
        // The start screen can be shown more than once in a scene, and the armature hangs on the
        // root instead of the title layer. The previous one is therefore removed first, and the
        // pointer is cleared because the new stage may have no animation.
        if (m_pLoading) {
            m_pLoading->removeFromParent();
            m_pLoading = nullptr;
        }
        const std::string anime = m_pStage->getDescAnime();
        if (!anime.empty()) {
            const std::string file = std::string(kLoadingFolder) + anime + ".ExportJson";
            engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(file);
            UtilUI::setIsEnableAntiAlias_exportjson(file, false);
            if (engine::Armature* loading = engine::Armature::create(anime)) {
                loading->getAnimation()->play(kLoadingMovement, -1, 1);
                loading->setScale(s);
                m_pRoot->setRelativePosition(loading, 4, Vec2(-40, 0), UiAdjRoot::LAYER_SAFE_RIGHT_MIDDLE,
                                             Vec2(1.f, 0.5f));
                m_pLoading = loading;
            }
        }
        scene_util::SetLangTrans(false);

        const engine::Size layer = m_pTitleLayer->getContentSize();
        // On the 1280 by 720 layer this puts the plate at (640, 180), a quarter of the height.
        m_pClickStart->setPosition(Vec2(layer.width * 0.5f, layer.height * 0.25f));
        m_pClickStart->setVisible(true);
        // An earlier blink would otherwise go on beside the new one and both would drive the
        // opacity. One full cycle takes 3 seconds.
        m_pClickStart->stopAllActions();
        m_pClickStart->runAction(engine::RepeatForever::create(
            engine::Sequence::create(engine::FadeIn::create(1.5f), engine::FadeOut::create(1.5f))));
        m_fMusicTimer = 1.f;
        stopMusic();
        return;
    }
    if (m_pSelect) m_pSelect->setVisible(true);
    if (m_pClose) m_pClose->setVisible(true);
    m_pTitleLayer->setVisible(false);
    if (m_pSelect) m_pSelect->callSelectUI();
    if (m_pRecord) m_pRecord->MarkStageSelect();
}

// Only the end of a touch counts, so one tap acts once. The Android back path calls this too,
// passing the close button and ENDED, and so gets the same sound, fade and scene change.
void StageSelect::eventSelect(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    if (w->getTag() == kTagClose) {
        scene_util::PlayClick("nom_button_click_2");
        unscheduleUpdate();
        FadeAnim(nullptr, kFade);
        CCZanTaskManager::getInstance()->Add("GameStartScene");
        Terminate();
    } else if (w->getTag() == kTagStart) {
        scene_util::PlayClick("nom_click_to_begin");
        jumpToGameScene();
    }
}

// The stage manager already holds the chosen stage, set by showUI_byType before the start button
// became visible. The next task is added before this one ends itself.
void StageSelect::jumpToGameScene() {
    FadeAnim(nullptr, kFade);
    CCZanTaskManager::getInstance()->Add("ScenePlayStage");
    Terminate();
}

// Serves both the map panel and the final choice panel, which is why it tells buttons apart by
// tag.
void StageSelect::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const int tag = w->getTag();
    if (tag == kTagChoiceSave || tag == kTagChoiceNot) {
        if (m_pRecord) {
            uint64_t& f = m_pRecord->getSysSave()->sysFlags;
            // Stores 1 or 2, never 0, because 0 is what FrameProcess reads as no choice made yet.
            f = sys_flags::finalChoice.with(f, tag == kTagChoiceSave ? 1 : 2);
            f = sys_flags::webPulses.with(f, 3);
        }
        openWebview();
        // The scene moves on beneath the page. The ending is not chosen again, as its due mark was
        // cleared when the video ended, and the save at the end of that method writes the choice
        // made above.
        showMovie_or_UI();
    } else if (tag == kTagWeb) {
        openWebview();
    }
}

// ---- web page, final choice and share card ----

void StageSelect::init_Webview() {
    // An existing view is reused; after release_Webview the pointer is null, so the next opening
    // builds a new one.
    if (m_pWebview) return;
    m_pWebview = UiCrossWebview::create();
    if (!m_pWebview) return;
    addChild(m_pWebview, 100000);
    m_pWebview->setUiCrossWebviewCallback([this](UiCrossWebview* v, int e) { onUiCrossWebviewCallback(v, e); });
}

void StageSelect::openWebview() {
    init_Webview();
    if (!m_pWebview) return;
    UiCrossWebview::Param* param = m_pWebview->getParam();
    param->fullScreen = m_pRecord && sys_flags::fullScreen.on(m_pRecord->getSysSave()->sysFlags);
    param->url = UiCrossWebview::getPageUrl();
    m_pWebview->open(param);
}

void StageSelect::release_Webview() {
    if (!m_pWebview) return;
    m_pWebview->removeFromParent();
    m_pWebview = nullptr;
}

void StageSelect::onUiCrossWebviewCallback(UiCrossWebview* view, int event) {
    if (event == 4) {
        // Only the first close request starts the countdown; repeats while it runs are ignored.
        // The touch layer is hidden at once, but removal waits for FrameProcess so the view is not
        // taken away inside its own callback.
        if (m_nWebviewCountdown == -1) {
            if (m_pWebview) m_pWebview->setTouchLayerVisible(false);
            m_nWebviewCountdown = 2;
        }
    } else if (event == 2) {
        std::string value = m_pWebview ? m_pWebview->getCookie("GameEndSeq") : std::string();
        if (value.empty()) value = "1%";
        std::string name;
        if (m_pRecord) {
            const char* raw = m_pRecord->getSysSave()->playerName;
            // The name is a fixed-size array, so the length is capped at its size in case it is
            // filled without a terminator.
            name.assign(raw, strnlen(raw, sizeof m_pRecord->getSysSave()->playerName));
        }
        if (GameShare* share = getShare()) share->setShareData_GoodEnd(name, value);
        if (m_pFinalChoice) m_pFinalChoice->showShareBtn(true);
    }
}

// The card is found by name under the root, so initShareUI must have named it; otherwise this
// returns null, which callers have to expect.
GameShare* StageSelect::getShare() const {
    return m_pRoot ? dynamic_cast<GameShare*>(m_pRoot->getChildByName(kShareName)) : nullptr;
}

// The panel is built on first use and only made visible again afterwards, so its callback and
// share data are set once.
void StageSelect::init_finalChoiceUI() {
    if (m_pFinalChoice) {
        m_pFinalChoice->setVisible(true);
        return;
    }
    m_pFinalChoice = FinalChoice::create();
    if (!m_pFinalChoice) return;
    m_pFinalChoice->setScale(UiAdjRoot::getUiPanelScale());
    m_pRoot->setRelativePosition(m_pFinalChoice, 1, Vec2(0, 0), UiAdjRoot::LAYER_CENTER, UiAdjRoot::AP_AS_DEFAULT);
    m_pFinalChoice->setOnClickWCallback([this](engine::Ref* w, TouchType t) { onClickUiW(w, t); });
    m_pFinalChoice->setShareUiData(getShare());
}

void StageSelect::initShareUI() {
    GameShare* share = GameShare::create();
    if (!share) return;
    const float s = UiAdjRoot::getUiPanelScale();
    share->setName(kShareName);
    share->setScale(s);
    m_pRoot->setRelativePosition(share, 5, Vec2(0, 0), UiAdjRoot::LAYER_CENTER, kMiddle);
    if (engine::Node* buttons = share->getBtnLayout()) {
        // The button row is anchored separately from the card so that it follows the lower right
        // safe corner, and therefore needs its own scale.
        buttons->setScale(s);
        m_pRoot->setRelativePosition(buttons, 5, Vec2(0, 0), UiAdjRoot::LAYER_SAFE_BOTTOM_RIGHT, Vec2(1.f, 0.f));
    }
    share->ResetUIState();
}

// ---- keys and the console ----

void StageSelect::onKeyPressed(engine::KeyCode key) {
    if (int(key) == 140 && m_pSelect) m_pSelect->onKeyBoardPressed(int(key));
}

void StageSelect::onKeyReleased(engine::KeyCode key) {
    if (int(key) == 6) OnClickBack_onAndroid();
}

// Each press does one thing, topmost first: close the map notice, then the bonus rank panel. A
// running video or a visible choice panel swallows the press. Last comes the close button, which
// is hidden on the start screen, so back does nothing there.
void StageSelect::OnClickBack_onAndroid() {
    UIMsgBox* box = UiCommonMsgBox::get();
    if (box && box->IsShown() && box->getTag() == kMapNoticeTag) {
        box->CloseMandatory();
        return;
    }
    if (m_pSelect && m_pSelect->TryToClosebonusRank()) return;
    if (GetUniqueTaskByName("StartUpScene")) return;
    if (m_pFinalChoice && m_pFinalChoice->isVisible()) return;
    if (m_pClose && m_pClose->isVisible()) eventSelect(m_pClose, TouchType::ENDED);
}

void StageSelect::onGmMsgEvent(engine::EventCustom* event) {
    const auto* args = event ? static_cast<const int32_t*>(event->getUserData()) : nullptr;
    if (!args) return;
    // The console's value goes on as a 16-bit number (a stage id), as the play scene takes it.
    const int32_t code = args[0], value = int16_t(args[1]);
    if (code == 7) {
        if (m_pRecord) m_pRecord->GM_EraseAchieve();
    } else if (code == 6) {
        for (int guide : {1, 2, 5, 6, 12, 7, 9}) markGuide(guide);
        if (m_pRecord) m_pRecord->getSysSave()->sysFlags |= sys_flags::guideDone.mask();
    } else if (code == 1) {
        if (m_pRecord) m_pRecord->GMSetStage(value);
        m_nSelectStage = value;
        bool known = false;
        if (m_pStage) {
            // The stage is tried here before showUI_byType sees it, so an unknown number falls
            // back to stage 1 instead of ending at the map with a content error.
            m_pStage->setStageId(value);
            known = m_pStage->WarmInit(50);
        }
        if (!known) {
            if (UIDebugText* text = UIDebugText::getInstance())
                text->SetFormatDebugInfo(255, char(255), "StageID is illegal! Check Slk! sid: %d", value);
            engine::log("StageSelect: StageID is illegal! Check Slk! sid: %d", value);
            m_nSelectStage = 1;
            if (m_pStage) {
                m_pStage->setStageId(1);
                m_pStage->WarmInit(50);
            }
        }
        m_bJump = true;
        showUI_byType(true);
        save();
    }
}
