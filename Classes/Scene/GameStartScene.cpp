/*
 * Runs the title screen: it builds the main buttons, labels and document links, opens the panels
 * behind them and hands over to "StageSelect". Initialize builds everything in a fixed order, with
 * m_pRoot made first because the later parts are placed on it. Touches from buttons and links meet
 * in onClickUiW, which picks the action by widget tag; starting or continuing a game ends in
 * jumpToGameScene. FrameProcess handles what must wait for other tasks, such as the notice about a
 * newer save. The record's chapter progress decides whether the player counts as new, which greys
 * buttons and skips the new-game question.
 */
#include "Scene/GameStartScene.h"

#include "Common/UtilUI.h"
#include "Net/GameLoginMgr.h"
#include "Net/PlatformSignInMgrAndroid.h"
#include "Record/GameRecord.h"
#include "Scene/GameAchievement.h"
#include "Scene/GameRankingList.h"
#include "Scene/GameService.h"
#include "Scene/GameSetup.h"
#include "Scene/SceneUtil.h"
#include "Sound/SoundEnvelope.h"
#include "Sound/SoundMixer.h"
#include "Stage/CStageInfoMgr.h"
#include "Stream/FileManagerLight.h"
#include "Stream/FileUtilsPack.h"
#include "Task/BootTask.h"
#include "UI/UIMsgBox.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiCommonMsgBox.h"
#include "UI/UiCrossWebview.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/Log.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"

using engine::Vec2;
using engine::ui::Helper;
using engine::ui::Widget;
using scene_util::Word;

const engine::Color3B GameStartScene::kLinkColor(255, 227, 138);

namespace {

constexpr float kMusicRetrySeconds = 1.f;
constexpr float kFadeSeconds = 0.7f;
constexpr unsigned kMusicFlags = SD_LOOP;  // 512
constexpr int kMusicChannel = 0;
constexpr int kNoSound = 255;
constexpr unsigned kStyleOk = UIMsgBox::STYLE_OK | UIMsgBox::STYLE_DARK;                                 // 17
constexpr unsigned kStyleOkCancel = UIMsgBox::STYLE_OK | UIMsgBox::STYLE_CANCEL | UIMsgBox::STYLE_DARK;  // 19
// Panels are full-screen nodes anchored at their corner: each is centred on the screen.
const Vec2 kMiddle(0.5f, 0.5f);
constexpr const char* kFont = "fonts/SourceHanSans-Normal.otf";

// The main buttons by tag, in the layout's names, with the word each one's text plate shows.
struct MainButton {
    int tag;
    const char* name;
    int word;
};
// Both initUI and getMainButton work from this table, so a button missing here gets no word, tag
// or listener and cannot be found by tag.
constexpr MainButton kMainButtons[] = {
    {GameStartScene::TAG_CONTINUE, "btn_continue", 70}, {GameStartScene::TAG_ACHIEVE, "btn_achiev", 72},
    {GameStartScene::TAG_SETUP, "btn_setup", 73},       {GameStartScene::TAG_RANKING, "btn_ranking", 74},
    {GameStartScene::TAG_EXIT, "btn_exit", 75},         {GameStartScene::TAG_NEW_GAME, "btn_newGame", 71},
};

// Gives null for a tag outside the table, such as those of the document links; onClickUiW uses
// that to tell main buttons from the rest.
const char* mainButtonName(int tag) {
    for (const MainButton& b : kMainButtons)
        if (b.tag == tag) return b.name;
    return nullptr;
}

// The guides the console's code 6 marks shown, in this order.
constexpr int16_t kConsoleGuides[] = {1, 2, 5, 6, 12, 7, 9, 0, 10, 11};

// The title's own instance, the one the status-line target writes to.
GameStartScene* g_title = nullptr;

// The address comes from the language words, so it is checked before it reaches the system; text
// that is not a web address is logged and dropped.
void openWordAddress(int wordId) {
    const std::string& url = Word(wordId);
    if (!UiCrossWebview::isWebAddress(url)) {
        engine::log("GameStartScene: word %d is not a web address, not opened", wordId);
        return;
    }
    engine::Device::openURL(url);
}

engine::ui::Text* makeLabel(const std::string& text, float size) {
    engine::ui::Text* label = engine::ui::Text::create(text, kFont, size);
    UtilUI::setCustomFont(label);
    UtilUI::setTextPositionOffset(label);
    return label;
}

}  // namespace

GameStartScene::GameStartScene() {
    g_title = this;
    // The target is registered before any label exists, so text arriving ahead of initUI is
    // dropped by setRightBottomTipText. The lambda goes through g_title instead of capturing this,
    // which lets it find null once the title is gone.
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipTitle, [](const std::string& text, bool warning) {
        if (g_title) g_title->setRightBottomTipText(text, warning);
    });
}

GameStartScene::~GameStartScene() {
    // The callbacks given to the message box capture this, so the scene is reported here with the
    // same pointer that Open received as its last argument, before the members go away.
    scene_util::DisownBox(this);
    if (engine::EventDispatcher* d = getEventDispatcher()) {
        if (m_pKeyboard) d->removeEventListener(m_pKeyboard);
        if (m_pGmListener) d->removeEventListener(m_pGmListener);
    }
    if (m_pKeyboard) m_pKeyboard->release();
    // Clears the shared pointer and the tip target only while they still belong to this scene. If
    // a newer title was constructed before this one is destroyed, its registration stays in place.
    if (g_title == this) {
        g_title = nullptr;
        GameLoginMgr::SetTipTarget(GameLoginMgr::eTipTitle, nullptr);
    }
}

// The order matters: initUI creates m_pRoot, which initServiceText places its labels on. The
// result is true even when the layout cannot be read; the title then runs without its main
// buttons.
bool GameStartScene::Initialize() {
    engine::log("GameStartScene: the title starts (%s player)", isNewPlayer() ? "new" : "returning");
    if (auto* boot = dynamic_cast<BootTask*>(GetUniqueTaskByName("LowLevelTask"))) boot->DelayInit();
    initUI();
    initServiceText();
    init_event();
    playMusic();
    // The lambda holds a plain this pointer, so the destructor has to remove this listener.
    if (engine::EventDispatcher* d = getEventDispatcher())
        m_pGmListener = d->addCustomEventListener(kGmEvent, [this](engine::EventCustom* e) { onGmMsgEvent(e); });
    return true;
}

void GameStartScene::onEnter() {
    if (GameLoginMgr* login = GameLoginMgr::m_sSingleton) login->SetTipsLog();
    CCZanScene::onEnter();
}

// A missing record counts as a new player too, which keeps Continue, achievements and ranking
// greyed when there is nothing to read from.
bool GameStartScene::isNewPlayer() const {
    CGameRecord* record = CGameRecord::m_sSingleton;
    return !record || record->getSysSave()->chapterProgress == 1;
}

void GameStartScene::playMusic() {
    if (SoundEnvelope* sound = SoundEnvelope::m_sSingleton) sound->PlayEnve(kMusic, kMusicChannel, kMusicFlags);
}

// ------------------------------------------------------------------------------------ the layout

void GameStartScene::initUI() {
    const float s = UiAdjRoot::getUiPanelScale();
    // The switch covers the layout load and is turned off again before the failure is logged, so
    // it does not stay on when the layout is missing.
    scene_util::SetLangTrans(true);
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
    m_pRoot = UiAdjRoot::create();
    m_pRoot->setName("pn_ui");
    addChild(m_pRoot);
    if (m_pLayout) {
        m_pLayout->setScale(s);
        m_pRoot->setRelativePosition(m_pLayout, 1, Vec2(0.f, 0.f), UiAdjRoot::LAYER_CENTER, kMiddle);
    }
    scene_util::SetLangTrans(false);
    if (!m_pLayout) engine::log("GameStartScene: the layout %s cannot be read", kLayout);

    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    if (Widget* bg = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "img_bg") : nullptr) {
        bg->setContentSize(visible);
        // The background sits inside the scaled layout, so the inverse scale cancels it: with s =
        // 0.8 it gets 1.25, and 0.8 x 1.25 = 1 leaves it at exactly the visible size.
        bg->setScale(1.f / s);
    }
    for (const MainButton& b : kMainButtons) {
        Widget* btn = m_pLayout ? Helper::seekWidgetByName(m_pLayout, b.name) : nullptr;
        if (!btn) continue;
        Widget* text = Helper::seekWidgetByName(btn, "btn_text");
        scene_util::SetWord(text, b.word);
        // The button and its text plate are both touchable and share one tag, so a touch on either
        // leads to the same action and setBtnTextClickState can find the pair from whichever was
        // hit.
        for (Widget* w : {btn, text}) {
            if (!w) continue;
            w->setTag(b.tag);
            w->setTouchEnabled(true);
            w->addTouchEventListener([this](engine::Ref* sender, TouchType type) { onClickUiW(sender, type); });
        }
    }
    if (Widget* logo = m_pLayout ? Helper::seekWidgetByName(m_pLayout, "img_logo") : nullptr) {
        // Leaving the old parent drops that parent's reference, so one is held here until m_pRoot
        // has taken the logo; without it the logo could be deleted in between.
        logo->retain();
        logo->removeFromParent();
        const engine::Size size = logo->getContentSize();
        logo->setScale(s);
        // The anchor is the middle of the logo, so half its size is part of the offset. A logo of
        // 300 x 100 gives (-160, 60), computed from the unscaled size.
        m_pRoot->setRelativePosition(logo, 1, Vec2(-10.f - size.width / 2.f, size.height / 2.f + 10.f),
                                     UiAdjRoot::LAYER_BOTTOM_RIGHT, kMiddle);
        logo->release();
        m_pLogo = logo;
    }

    m_pTipLabel = makeLabel("", 20.f);
    m_pTipLabel->setAnchorPoint(kMiddle);
    m_pTipLabel->setScale(s);
    m_pRoot->setRelativePosition(m_pTipLabel, 1, Vec2(0.f, 15.f), UiAdjRoot::LAYER_SAFE_BOTTOM_MIDDLE,
                                 UiAdjRoot::AP_AS_DEFAULT);

    // Shifts relative to the layout's own position, so it may run only once per loaded layout; a
    // second pass would move the buttons another 30 to the right.
    for (int tag : {TAG_NEW_GAME, TAG_CONTINUE, TAG_SETUP, TAG_RANKING, TAG_ACHIEVE}) {
        if (Widget* btn = getMainButton(tag)) btn->setPositionX(btn->getPositionX() + 30.f);
    }
    if (Widget* exit = getMainButton(TAG_EXIT)) exit->setVisible(false);

    std::string version = "Ver: ";
    if (CFileManagerLight* fm = CCFileUtilsPack::subFileSys()) version += fm->getDisplayVersion();
    m_pVersionLabel = makeLabel(version, 25.f);
    m_pVersionLabel->setScale(s);
    m_pRoot->setRelativePosition(m_pVersionLabel, 2, Vec2(20.f, -30.f), UiAdjRoot::LAYER_SAFE_TOP_LEFT,
                                 Vec2(0.f, 0.5f));

    const uint64_t flags = CGameRecord::m_sSingleton ? CGameRecord::m_sSingleton->getSysSave()->sysFlags : 0;
    // A new player's path ends here, so the Continue pictures below are chosen only for a
    // returning player.
    if (isNewPlayer()) {
        for (int tag : {TAG_CONTINUE, TAG_ACHIEVE, TAG_RANKING}) setBtnTextClickState(getMainButton(tag), BTN_GREY);
        return;
    }
    if (auto* cont = dynamic_cast<engine::ui::Button*>(getMainButton(TAG_CONTINUE))) {
        // A non-zero snapshot stage in the settings word swaps Continue's two pictures for the
        // save variant; its tag and action stay the same.
        const bool snapshot = sys_flags::snapshotStage.get(flags) != 0;
        cont->loadTextureNormal(snapshot ? kSaveNormal : kContinueNormal, engine::ui::TextureResType::PLIST);
        cont->loadTexturePressed(snapshot ? kSavePressed : kContinuePressed, engine::ui::TextureResType::PLIST);
    }
    for (int tag : {TAG_CONTINUE, TAG_ACHIEVE, TAG_RANKING}) setBtnTextClickState(getMainButton(tag), BTN_NORMAL);
}

void GameStartScene::initServiceText() {
    const float s = UiAdjRoot::getUiPanelScale();
    const struct {
        std::string text;
        bool link;
        int tag;
    } labels[] = {
        {Word(42), true, TAG_LINK_PRIVACY}, {" " + Word(63) + " ", false, -1}, {Word(43), true, TAG_LINK_AGREEMENT}};
    // The labels are laid from right to left, each anchored at its right edge, so the first entry
    // ends up rightmost. x then moves by the scaled width, because getContentSize ignores the
    // scale: with s = 0.5 and a width of 200 it goes from -20 to -120.
    float x = -20.f;
    for (int i = 0; i < 3; ++i) {
        engine::ui::Text* label = makeLabel(labels[i].text, 20.f);
        label->setScale(s);
        if (labels[i].link) {
            label->setTextColor(engine::Color4B(kLinkColor.r, kLinkColor.g, kLinkColor.b, 255));
            label->setTag(labels[i].tag);
            label->setTouchEnabled(true);
            label->addTouchEventListener([this](engine::Ref* sender, TouchType type) { onClickUiW(sender, type); });
        } else {
            label->setTextColor(engine::Color4B(166, 166, 166, 255));
            label->setTouchEnabled(false);
        }
        m_pRoot->setRelativePosition(label, 1, Vec2(x, -30.f), UiAdjRoot::LAYER_SAFE_TOP_RIGHT, Vec2(1.f, 0.5f));
        x -= s * label->getContentSize().width;
        m_pLinks[i] = label;
    }
    CGameRecord* record = CGameRecord::m_sSingleton;
    // The links above are in place in either case; the service panel is created only when there is
    // a record and its privacy check returns false.
    if (!record || record->CheckUserPrivacy(false)) return;
    m_pService = GameService::create();
    if (!m_pService) return;
    m_pService->setScale(s);
    m_pRoot->setRelativePosition(m_pService, 1, Vec2(0.f, 0.f), UiAdjRoot::LAYER_CENTER, kMiddle);
    m_pService->showService(true, 10);
}

void GameStartScene::init_event() {
    m_pKeyboard = engine::EventListenerKeyboard::create();
    // This reference keeps m_pKeyboard valid until the destructor, which first removes the
    // listener from the dispatcher and then releases it.
    m_pKeyboard->retain();
    m_pKeyboard->onKeyPressed = [this](engine::KeyCode key, engine::Event*) { onKeyPressed(int(key)); };
    m_pKeyboard->onKeyReleased = [this](engine::KeyCode key, engine::Event*) { onKeyReleased(int(key)); };
    if (engine::EventDispatcher* d = getEventDispatcher()) d->addEventListenerWithSceneGraphPriority(m_pKeyboard, this);
}

Widget* GameStartScene::getMainButton(int tag) const {
    const char* name = mainButtonName(tag);
    return name && m_pLayout ? Helper::seekWidgetByName(m_pLayout, name) : nullptr;
}

// ----------------------------------------------------------------------------------- the touches

void GameStartScene::setBtnTextClickState(Widget* widget, int state) {
    if (!widget) return;
    Widget* btn = getMainButton(widget->getTag());
    if (!btn) return;
    Widget* text = Helper::seekWidgetByName(btn, "btn_text");
    for (Widget* w : {btn, text}) {
        if (!w) continue;
        if (state == BTN_HIGHLIGHT) {
            w->setBrightStyle(Widget::BrightStyle::HIGHLIGHT);
        } else if (state == BTN_NORMAL) {
            if (!w->isBright()) w->setBright(true);
            w->setBrightStyle(Widget::BrightStyle::NORMAL);
        } else if (state == BTN_GREY) {
            // Grey also switches touch off, and BTN_NORMAL restores only the look. Code that
            // brings a greyed button back must enable touch on both widgets itself.
            w->setBright(false);
            w->setTouchEnabled(false);
        }
    }
}

void GameStartScene::onClickUiW(engine::Ref* sender, TouchType type) {
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const int tag = w->getTag();
    if (mainButtonName(tag)) {
        if (type == TouchType::BEGAN) {
            // Forgetting the last look makes the first move of a new touch apply its state; later
            // moves change the widgets only when the highlight flips, not on every event.
            m_nLastBtnState = BTN_NONE;
            setBtnTextClickState(w, BTN_HIGHLIGHT);
        } else if (type == TouchType::MOVED) {
            const int want = w->isHighlighted() ? BTN_HIGHLIGHT : BTN_NORMAL;
            if (m_nLastBtnState != want) {
                setBtnTextClickState(w, want);
                m_nLastBtnState = want;
            }
        } else {
            // Reached by an ended and by a cancelled touch, so the highlight does not stick when a
            // touch is taken away. Only the ended one goes on to an action.
            setBtnTextClickState(w, BTN_NORMAL);
        }
    }
    if (type != TouchType::ENDED) return;
    scene_util::PlayClick(tag == TAG_CONTINUE || tag == TAG_NEW_GAME ? "nom_button_click_5" : "nom_button_click");
    const float s = UiAdjRoot::getUiPanelScale();
    switch (tag) {
        case TAG_ACHIEVE:
            // Panels are made on the first tap and kept for later ones. If create fails the
            // pointer stays null, so the next tap tries again.
            if (!m_pAchievement) {
                m_pAchievement = GameAchievement::create();
                if (!m_pAchievement) return;
                m_pAchievement->setScale(s);
                m_pRoot->setRelativePosition(m_pAchievement, 1, Vec2(0.f, 0.f), UiAdjRoot::LAYER_CENTER, kMiddle);
            }
            m_pAchievement->showAchievement(true);
            return;
        case TAG_SETUP:
            if (!m_pSetup) {
                m_pSetup = GameSetup::create();
                if (!m_pSetup) return;
                m_pSetup->setScale(s);
                m_pSetup->resetUIStyle(GameSetup::kCallerTitle);
                m_pRoot->setRelativePosition(m_pSetup, 1, Vec2(0.f, 0.f), UiAdjRoot::LAYER_CENTER, kMiddle);
            }
            m_pSetup->setSetupVisible(true, GameSetup::kCallerTitle);
            return;
        case TAG_RANKING:
            if (m_pRanking) {
                // A list that already exists still holds rows from its last showing, so they are
                // cleared before the first list is requested again.
                m_pRanking->clearScrollData();
            } else {
                m_pRanking = GameRankingList::create();
                if (!m_pRanking) return;
                m_pRanking->setScale(s);
                m_pRoot->setRelativePosition(m_pRanking, 3, Vec2(0.f, 0.f), UiAdjRoot::LAYER_CENTER, kMiddle);
            }
            m_pRanking->showFirstRankingList();
            m_pRanking->showListScene(true, kRankingCaller);
            return;
        case TAG_LINK_PRIVACY: openWordAddress(69); return;
        case TAG_LINK_AGREEMENT: openWordAddress(68); return;
        case TAG_NEW_GAME:
            // A returning player has progress to lose and is asked first; the record is reset in
            // tipCallback. When the box cannot open, nothing is reset and the player has to tap
            // again.
            if (!isNewPlayer()) {
                UIMsgBox* box = UiCommonMsgBox::get();
                if (!box || !box->Open(
                                kStyleOkCancel, nullptr, Word(6).c_str(),
                                [this](unsigned short code) { tipCallback(code); }, kMsgBoxTag, this))
                    engine::log("GameStartScene: the new-game question cannot show now");
                return;
            }
            // Without earlier progress there is nothing to confirm, so the record is reset at once
            // and the game starts.
            if (CGameRecord* record = CGameRecord::m_sSingleton) record->CleanAll();
            jumpToGameScene();
            return;
        case TAG_CONTINUE: jumpToGameScene(); return;
        default: return;
    }
}

// Any answer but OK leaves the record and the title as they are. The reset comes before the jump
// so that the next scene starts from the clean record.
void GameStartScene::tipCallback(unsigned short code) {
    if (code != UIMsgBox::CODE_OK) return;
    if (CGameRecord* record = CGameRecord::m_sSingleton) record->CleanAll();
    engine::log("GameStartScene: new game, the record was reset");
    jumpToGameScene();
}

void GameStartScene::jumpToGameScene() {
    // The title stays up during the fade, so another tap could get here again; the flag keeps
    // "StageSelect" from being added twice.
    if (m_bJumping) return;
    m_bJumping = true;
    unscheduleUpdate();
    FadeAnim(nullptr, kFadeSeconds);
    Add("StageSelect");
    Terminate();
    engine::log("GameStartScene: on to StageSelect");
}

void GameStartScene::setRightBottomTipText(const std::string& text, bool warning) {
    if (!m_pTipLabel) return;
    m_pTipLabel->setString(text);
    m_pTipLabel->setTextColor(warning ? engine::Color4B(255, 0, 0, 255) : engine::Color4B(255, 255, 255, 255));
}

// --------------------------------------------------------------------------------- each frame

void GameStartScene::FrameProcess(float dt) {
    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    if (sound && !m_bMusicPending && m_fMusicTimer <= 0.f && sound->CheckSoundState(kMusicChannel) == kNoSound)
        m_bMusicPending = true;
    if (m_bMusicPending) {
        m_fMusicTimer += dt;
        if (m_fMusicTimer > kMusicRetrySeconds) {
            playMusic();
            m_bMusicPending = false;
        }
    }
    // Waits until the message box task exists, because the notice needs it. The flag is set first,
    // so the record is queried once per title and not on every frame.
    if (!m_bNoticeDone && GetUniqueTaskByName(UiCommonMsgBox::kTaskName)) {
        m_bNoticeDone = true;
        CGameRecord* record = CGameRecord::m_sSingleton;
        m_bNoticePending = record && record->ExecFutureProtect(false, true) == 0;
        if (m_bNoticePending)
            engine::log("GameStartScene: a save of a newer version was met; saving waits for the player's OK");
    }
    // The notice waits while another box is up: without its OK the record would not save all run.
    if (m_bNoticePending) {
        UIMsgBox* box = UiCommonMsgBox::get();
        // Stays pending for as long as Open fails, so the notice is offered again on each frame
        // and stops only once a box has accepted it.
        m_bNoticePending = !(box && box->Open(
                                        kStyleOk, nullptr, Word(26).c_str(),
                                        [this](unsigned short code) { futureCallback(code); }, INVALID_TAG, this));
    }
}

// The OK is what lets the record save again; with any other code this returns early and the
// protection stays on.
void GameStartScene::futureCallback(unsigned short code) {
    if (code != UIMsgBox::CODE_OK) return;
    if (CGameRecord* record = CGameRecord::m_sSingleton) record->ExecFutureProtect(true, false);
    engine::log("GameStartScene: the newer save was acknowledged, the record saves again");
    if (GameLoginMgr* login = GameLoginMgr::m_sSingleton) login->SetTipsLog();
}

// --------------------------------------------------------------------------- back key, console

void GameStartScene::onKeyReleased(int key) {
    if (key == int(engine::KeyCode::KEY_BACK)) OnClickBack_onAndroid();
}

// Closes one thing per key press. The panels are asked in turn, and the first that returns true
// uses up the key; the application stops only when none of them does and the new-game question is
// not open.
void GameStartScene::OnClickBack_onAndroid() {
    if (m_pRanking && m_pRanking->TryToCloseRankList()) return;
    if (m_pSetup && m_pSetup->TryToCloseSetupScene()) return;
    if (m_pAchievement && m_pAchievement->TryToCloseAchv()) return;
    if (m_pService && m_pService->CheckVisible()) return;
    UIMsgBox* box = UiCommonMsgBox::get();
    // The tag limits this to the new-game question. The newer-save notice is opened with
    // INVALID_TAG, so the back key does not dismiss it in place of the player's OK.
    if (box && box->getTag() == kMsgBoxTag) {
        box->CloseMandatory();
        return;
    }
    engine::log("GameStartScene: back key with nothing open, the application stops");
    PlatformSignInMgrAndroid::getInstance()->stopApplication();
}

void GameStartScene::onGmMsgEvent(engine::EventCustom* event) {
    // The user data arrives as an untyped pointer and is read as int32_t without a check, so
    // whoever sends this event must pass at least one such value. Codes other than 6 and 7 are
    // ignored.
    const auto* data = event ? static_cast<const int32_t*>(event->getUserData()) : nullptr;
    if (!data) return;
    const int32_t code = data[0];
    if (code == 7) {
        if (CGameRecord* record = CGameRecord::m_sSingleton) record->GM_EraseAchieve();
        engine::log("GameStartScene: console code 7, achievement progress erased");
    } else if (code == 6) {
        CStageInfoMgr* stage = CStageInfoMgr::m_sSingleton;
        if (!stage) return;
        for (int16_t guide : kConsoleGuides) stage->gainFirstJackaroo(guide, true);
        engine::log("GameStartScene: console code 6, the guides marked shown");
    }
}

ZAN_TASK_REGISTER(GameStartScene, "GameStartScene");
