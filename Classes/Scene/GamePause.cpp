/*
 * Runs the pause panel: it builds the buttons from a layout and turns their taps into actions on
 * the stage. Each tap that onClickUiW handles hides the panel, then resumes the stage, opens the
 * settings or asks for a confirmation; Cancel, or the settings panel through its callback, brings
 * the panel back. Hiding alone does not give up the screen: each show reports kLock, while kUnlock
 * goes out only on the two paths that resume the stage. The back key takes the same routes through
 * TryToClosePauseScene.
 */
#include "Scene/GamePause.h"

#include "Scene/GameGallery.h"
#include "Scene/GameMenu.h"
#include "Scene/GameSetup.h"
#include "Scene/GameShare.h"
#include "Scene/SceneUtil.h"
#include "Stage/BattleRecord.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "UI/UIMsgBox.h"
#include "UI/UiCommonMsgBox.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace {
// The words of the panel's title and buttons.
constexpr int kWordTitle = 88, kWordContinueButton = 70, kWordReplayButton = 78, kWordSetupButton = 73,
              kWordMenuButton = 79;
}  // namespace

GamePause* GamePause::create() {
    auto* p = new GamePause();
    if (!p->init()) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

// confirm() hands the shared message box a lambda that captures this, so the box must let go of
// the node before it dies.
GamePause::~GamePause() { scene_util::DisownBox(this); }

bool GamePause::init() {
    if (!engine::Node::init()) return false;
    scene_util::SetLangTrans(true);
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    // Switched off before the null check, so a failed read cannot leave the redirection on for the
    // next layout.
    scene_util::SetLangTrans(false);
    if (!m_pLayout) {
        engine::log("GamePause: layout \"%s\" not read", kLayout);
        // An unread layout still counts as success: the node lives without a panel, which is why
        // the other methods test m_pLayout.
        return true;
    }
    addChild(m_pLayout);
    setContentSize(m_pLayout->getContentSize());
    const std::pair<const char*, int> buttons[] = {{"btn_replay", kTagReplay},
                                                   {"btn_continue", kTagContinue},
                                                   {"btn_X", kTagClose},
                                                   {"btn_setup", kTagSetup},
                                                   {"btn_menu", kTagMenu}};
    for (const auto& [name, tag] : buttons) {
        if (Widget* b = Helper::seekWidgetByName(m_pLayout, name)) {
            // onClickUiW tells the buttons apart by these tags alone; a name the layout lacks is
            // skipped.
            b->setTag(tag);
            b->setTouchEnabled(true);
            b->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
        }
    }
    scene_util::SetWords(m_pLayout, {{"img_title/lb_title", kWordTitle},
                                     {"btn_continue", kWordContinueButton},
                                     {"btn_replay", kWordReplayButton},
                                     {"btn_setup", kWordSetupButton},
                                     {"btn_menu", kWordMenuButton}});
    return true;
}

bool GamePause::isPauseShown() const { return m_pLayout && m_pLayout->isVisible(); }

void GamePause::lock(int event) {
    if (m_onLock) m_onLock(this, event);
}

void GamePause::showPauseScene(bool show) {
    if (m_pLayout) m_pLayout->setVisible(show);
    // Hiding reports nothing, because a confirmation or the settings panel may take over the
    // screen. Showing reports kLock again even if the panel was already visible.
    if (show) lock(kLock);
}

void GamePause::reshow() { showPauseScene(true); }

void GamePause::resetSceneSize(bool withReplay) {
    if (!m_pLayout) return;
    if (Widget* bg = Helper::seekWidgetByName(m_pLayout, "img_ba"))
        bg->setContentSize(engine::Size(413.f, withReplay ? 440.f : 360.f));
    if (Widget* title = Helper::seekWidgetByName(m_pLayout, "img_title")) title->setPositionY(539.f);
    if (Widget* replay = Helper::seekWidgetByName(m_pLayout, "btn_replay")) replay->setVisible(withReplay);
}

void GamePause::setSetupScene(GameSetup* setup) {
    m_pSetup = setup;
    // The settings panel returns control through this callback: true shows the menu again and so
    // repeats kLock.
    if (m_pSetup) m_pSetup->setPauseCallback([this](bool show) { showPauseScene(show); });
}

void GamePause::confirm(int word, void (GamePause::*answer)(unsigned short)) {
    // A box that cannot show (another one is up) would leave a paused stage with nothing to tap:
    // the menu comes back as after Cancel.
    if (!scene_util::ShowConfirm(
            word, kMsgBoxTag, [this, answer](unsigned short code) { (this->*answer)(code); }, this)) {
        engine::log("GamePause: confirmation %d cannot show; the menu stays", word);
        reshow();
    }
}

void GamePause::onClickUiW(engine::Ref* sender, TouchType type) {
    // Forwarded before the filter below, so the listener hears every touch phase, and hears a
    // finished tap before the menu acts on it.
    if (m_onClick) m_onClick(sender, type);
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const int tag = w->getTag();
    scene_util::PlayClick(tag == kTagClose ? "nom_button_click_2" : "nom_button_click");
    switch (tag) {
        case kTagReplay:
            showPauseScene(false);
            confirm(kWordReplay, &GamePause::replayCallback);
            break;
        case kTagSetup:
            showPauseScene(false);
            if (m_pSetup) m_pSetup->setSetupVisible(true, GameSetup::kCallerPause);
            break;
        case kTagMenu:
            showPauseScene(false);
            confirm(kWordLeave, &GamePause::tipCallback);
            break;
        case kTagContinue:
        case kTagClose:
            if (CityMgr* city = CityMgr::m_sSingleton) city->PauseGame(false, 0);
            showPauseScene(false);
            lock(kUnlock);
            break;
        default: break;
    }
}

// Replay leaves the panel hidden and passes false to the score callback. Codes other than OK and
// Cancel change nothing.
void GamePause::replayCallback(unsigned short code) {
    if (code == UIMsgBox::CODE_OK) {
        showPauseScene(false);
        if (m_onScore) m_onScore(false);
    } else if (code == UIMsgBox::CODE_CANCEL) {
        reshow();
    }
}

void GamePause::tipCallback(unsigned short code) {
    if (code == UIMsgBox::CODE_OK) {
        if (BattleRecord* battle = CityMgr::m_sSingleton ? CityMgr::m_sSingleton->getBattleRecord() : nullptr)
            battle->GatherSouls();
        if (m_onLife) m_onLife(kLifeLeft);
        // A bare widget stands in as the sender, so the listener can read kTagLeave as it would
        // from a real button. Going straight to m_onClick skips the click sound and the switch in
        // onClickUiW.
        Widget* leave = Widget::create();
        leave->setTag(kTagLeave);
        if (m_pLayout) m_pLayout->addChild(leave);
        if (m_onClick) m_onClick(leave, TouchType::ENDED);
    } else if (code == UIMsgBox::CODE_CANCEL) {
        reshow();
    }
}

bool GamePause::TryToClosePauseScene() {
    if (isPauseShown()) {
        if (Widget* close = Helper::seekWidgetByName(m_pLayout, "btn_X")) {
            onClickUiW(close, TouchType::ENDED);
        } else {
            // Without a close button the stage is resumed directly, with the same three steps as
            // the kTagClose case.
            if (CityMgr* city = CityMgr::m_sSingleton) city->PauseGame(false, 0);
            showPauseScene(false);
            lock(kUnlock);
        }
        return true;
    }
    bool used = false;
    UIMsgBox* box = UiCommonMsgBox::get();
    // The box is shared, so the tag check keeps the back key from closing a question that another
    // scene asked.
    if (box && box->IsShown() && box->getTag() == kMsgBoxTag) {
        box->CloseMandatory();
        reshow();
        used = true;
    }
    // The call stands left of || so that the settings panel gets its turn even when the box has
    // already used the key.
    if (m_pSetup) used = m_pSetup->TryToCloseSetupScene() || used;
    return used;
}
