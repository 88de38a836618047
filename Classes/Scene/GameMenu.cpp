/*
 * Drives the HUD of a running stage: top bar, wanted heads, hearts, newspaper, rolling notice and
 * gallery button. initScene looks up the widgets and arranges them for the stage; it relies on
 * init having loaded the layout and on getBrokenLayout having supplied the hurt armature. After
 * that update polls CStageInfoMgr, hands waiting refresh codes to dispatch and lets stageEnd open
 * the closing dialogues. Running effects, a held sound or a locking popup make pumpHeld stop that
 * flow, so refreshes wait their turn. Touches arrive through onClickUiW, which tells the buttons
 * apart by widget tag.
 */
#include "Scene/GameMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Common/PlatClock.h"
#include "Common/UtilNode.h"
#include "Common/UtilUI.h"
#include "GameLogic/VillagerBase.h"
#include "Record/GameRecord.h"
#include "Scene/GameAchieveEffect.h"
#include "Scene/GameClock.h"
#include "Scene/GameEndScene.h"
#include "Scene/GameGallery.h"
#include "Scene/GameGalleryTip.h"
#include "Scene/GamePause.h"
#include "Scene/GameScore.h"
#include "Scene/GameSetup.h"
#include "Scene/GameShare.h"
#include "Scene/SceneFlow.h"
#include "Scene/SceneUtil.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Stage/TabloidMgr.h"
#include "Task/CCZanTaskManager.h"
#include "UI/UIMsgBox.h"
#include "UI/UiColorText.h"
#include "UI/UiCommonMsgBox.h"
#include "engine/ActionEase.h"
#include "engine/Actions.h"
#include "engine/Armature.h"
#include "engine/ArmatureAnimation.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"

using engine::Vec2;
using engine::ui::Button;
using engine::ui::Helper;
using engine::ui::ImageView;
using engine::ui::Text;
using engine::ui::TextBMFont;
using engine::ui::TextureResType;
using engine::ui::Widget;

namespace {

// Smallest combo for each voice of the same index. A combo of 4 lies between 3 and 5 and so
// belongs to index 2.
constexpr int kComboThresholds[] = {1, 2, 3, 5, 7, 10};
constexpr const char* kComboVoices[] = {"kill_firstblood", "kil_doublekill",   "kill_triplekill",
                                        "kill_megakill",   "kill_monsterkill", "kill_godlike"};
constexpr int kGodlike = 5;

// The line picture goes on the star widget itself, the star picture on its img_star child, and the
// color on the count label.
struct StarLook {
    const char* line;
    const char* star;
    engine::Color3B color;
};
const StarLook kStarLooks[] = {
    {"ui_ingame_topbar_star_bronze_line.png", "ui_ingame_topbar_star_bronze.png", engine::Color3B(238, 165, 100)},
    {"ui_ingame_topbar_star_silver_line.png", "ui_ingame_topbar_star_silver.png", engine::Color3B(164, 224, 255)},
    {"ui_ingame_topbar_star_gold_line.png", "ui_ingame_topbar_star_gold.png", engine::Color3B(255, 217, 0)},
};
// Also the cap for star indexes: a fourth or later milestone reuses the gold look instead of
// reading past the table.
constexpr int kGold = 2;

CityMgr* city() { return CityMgr::m_sSingleton; }
void pauseStage(bool pause) {
    if (CityMgr* c = city()) c->PauseGame(pause, 0);
}
uint32_t gameTick() { return CityMgr::getGameTick(); }

// Returns 255 as the handle when there is no sound envelope.
unsigned char playSound(const char* name, unsigned flags) {
    SoundEnvelope* s = SoundEnvelope::m_sSingleton;
    return s ? s->PlayEnve(name, 10, flags) : 255;
}

void show(engine::Node* n, bool on) {
    if (n) n->setVisible(on);
}
void stop(engine::Node* n) {
    if (n) n->stopAllActions();
}
bool runs(const engine::Node* n) { return n && n->getNumberOfRunningActions() > 0; }
// runs() for a node the HUD alone moves: only asked while a move it started may still run, so an
// idle frame does not look the node up in the action manager; the mark drops when the move is over.
bool stillRuns(const engine::Node* n, bool& started) {
    if (started) started = runs(n);
    return started;
}

// The two label classes are tried in turn because each has its own setString. A null or other
// widget matches neither and is left alone.
void setText(Widget* w, const std::string& text) {
    if (auto* bm = dynamic_cast<TextBMFont*>(w)) bm->setString(text);
    else if (auto* t = dynamic_cast<Text*>(w)) t->setString(text);
}

// Moves a widget to another parent, keeping it alive across the move.
void reparent(engine::Node* node, engine::Node* parent) {
    if (!node || !parent) return;
    // The old parent may hold the last reference, so removing the node could destroy it before
    // addChild. Passing false keeps its running actions.
    node->retain();
    node->removeFromParentAndCleanup(false);
    parent->addChild(node);
    node->release();
}

engine::Armature* makeArmature(const char* name) {
    engine::Armature* a = engine::Armature::create(name);
    if (!a) engine::log("GameMenu: armature \"%s\" not made", name);
    return a;
}

// The language switch is on just while the file is read and goes off again before the result is
// checked, so a failed read cannot leave it on for later loads.
void registerArmature(const char* file, bool langTrans) {
    if (langTrans) scene_util::SetLangTrans(true);
    const bool ok = engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(file);
    if (langTrans) scene_util::SetLangTrans(false);
    if (!ok) engine::log("GameMenu: armature file \"%s\" not read", file);
    UtilUI::setIsEnableAntiAlias_exportjson(file, false);
}

}  // namespace

GameMenu* GameMenu::create() {
    auto* m = new GameMenu();
    if (!m->init()) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

GameMenu::GameMenu() = default;

GameMenu::~GameMenu() {
    scene_util::DisownBox(this);
    // init retained the listener and the clock, so both need a matching release here. The listener
    // leaves the dispatcher first, because its callback captures this object.
    if (m_pKeys) {
        if (engine::EventDispatcher* d = getEventDispatcher()) d->removeEventListener(m_pKeys);
        m_pKeys->release();
    }
    // Cleared only if the city still points to this HUD; a successor that has already registered
    // itself stays in place.
    if (CityMgr* c = city(); c && c->getGameMenu() == this) c->setGameMenu(nullptr);
    if (m_pClock) m_pClock->release();
    m_onClick = nullptr;
    m_onLife = nullptr;
}

// A missing layout does not fail init: the node lives on, the panel getters return null and the
// later code skips null widgets. Only a failure of the base node makes create return null.
bool GameMenu::init() {
    if (!engine::Node::init()) return false;
    m_pStage = CStageInfoMgr::m_sSingleton;
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    if (m_pLayout) {
        UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
        m_pLayout->setAnchorPoint(Vec2(0.5f, 0.5f));
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        m_pLayout->setPosition(Vec2(visible.width / 2.f, visible.height / 2.f));
        addChild(m_pLayout, 10);
    } else {
        engine::log("GameMenu: layout \"%s\" not read; the HUD shows nothing", kLayout);
    }
    m_pClock = GameClock::create();
    if (m_pClock) {
        // An own reference, released in the destructor, keeps the clock alive independently of the
        // panel that holds it. As a child of the hearts panel it is hidden and moved along with
        // that panel.
        m_pClock->retain();
        Widget* hearts = m_pLayout ? Helper::seekWidgetByPath(m_pLayout, "pn_hearts") : nullptr;
        if (hearts) hearts->addChild(m_pClock);
        else addChild(m_pClock);
    }
    // Widened to 64 bits before adding, so the sum cannot wrap around at the end of the 32-bit
    // stage clock.
    m_nNextHint = int64_t(gameTick()) + kHintMs;
    m_pKeys = engine::EventListenerKeyboard::create();
    m_pKeys->retain();
    m_pKeys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::KEY_BACK) OnClickBack_onAndroid();
    };
    if (engine::EventDispatcher* d = getEventDispatcher()) d->addEventListenerWithSceneGraphPriority(m_pKeys, this);
    return true;
}

// ---- panels and wiring ----------------------------------------------------------------------

int GameMenu::stageId() const { return m_pStage ? m_pStage->m_iStageId : -1; }

Widget* GameMenu::panelChild(Widget* panel, const char* path) const {
    // A null panel yields null, so lookups can be chained without a check at each level, as in
    // panelChild(panelChild(task, "img_BG"), "img_bar").
    return panel ? Helper::seekWidgetByPath(panel, path) : nullptr;
}

Widget* GameMenu::eyeButton() const { return panelChild(m_pEye, "btn_eye"); }

Widget* GameMenu::getTaskLayout() const { return panelChild(m_pLayout, "pn_task"); }
Widget* GameMenu::getHeartLayout() const { return panelChild(m_pLayout, "pn_hearts"); }
Widget* GameMenu::getNoticeLayout() const { return panelChild(m_pLayout, "pn_notice"); }
Widget* GameMenu::getPaperLayout() const { return panelChild(m_pLayout, "pn_paper"); }
Widget* GameMenu::getEyeLayout() const { return panelChild(m_pLayout, "pn_eye"); }
Widget* GameMenu::getSkipLayout() const { return panelChild(m_pLayout, "pn_skip"); }

Widget* GameMenu::getBrokenLayout() {
    Widget* broken = panelChild(m_pLayout, "pn_screenBroken");
    Widget* clear = panelChild(broken, "btn_clear");
    // An existing child means the armature was added by an earlier call, so the getter can be
    // called repeatedly without stacking a second one.
    if (!clear || !clear->getChildren().empty()) return broken;
    const bool office = stageId() == GameClock::kStageOffice;
    // The office stage uses its own crack file and loads it without the language switch; the other
    // stages load theirs with it.
    registerArmature(office ? kBroken3 : kBroken1, !office);
    if (engine::Armature* a = makeArmature(office ? "fx_broken_03" : "fx_broken_01")) {
        a->setAnchorPoint(Vec2(0.5f, 0.5f));
        const engine::Size& s = clear->getContentSize();
        a->setPosition(Vec2(s.width / 2.f, s.height / 2.f));
        clear->addChild(a);
    }
    return broken;
}

void GameMenu::bindButton(Widget* button, int tag) {
    if (!button) return;
    // onClickUiW reads the tag at the moment of the touch, so giving a bound button another tag
    // later changes what it does without binding it again.
    button->setTag(tag);
    button->setTouchEnabled(true);
    button->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
}

// Takes the panels from the getters and wires them. Buttons and labels are looked up first, then
// the stage switch hides or moves them, and the stars, wanted heads and hearts are built last
// because they depend on that arrangement. Several home positions are stored on the way, before an
// action can move the widgets.
void GameMenu::initScene(Widget* task, Widget* hearts, Widget* notice, Widget* paper, Widget* broken, Widget* eye,
                         Widget* skip) {
    m_pTask = task;
    m_pHeartsPanel = hearts;
    m_pNotice = notice;
    m_pPaper = paper;
    const int stage = stageId();

    m_pCombo = dynamic_cast<ImageView*>(panelChild(task, "img_combo"));
    if (m_pCombo) {
        m_pCombo->setVisible(true);
        m_pCombo->setOpacity(0);
        m_pCombo->setScale(0.7f);
        // setCombo returns the picture to this position before each run, so it has to be read
        // while the layout position is still untouched.
        m_comboHome = m_pCombo->getPosition();
    }

    if (Widget* cut = panelChild(notice, "pn_cut")) {
        // The size of the clipping panel gives rollNoticeText its starting point beyond the right
        // edge.
        m_cutSize = cut->getContentSize();
        m_pCutText = dynamic_cast<Text*>(panelChild(cut, "lb_txt"));
        if (m_pCutText) {
            UtilUI::setCustomFont(m_pCutText);
            UtilUI::setTextPositionOffset(m_pCutText);
        }
        m_pRoller = UiColorText::create();
        if (m_pRoller) cut->addChild(m_pRoller);
    }

    m_pPaperImage = dynamic_cast<ImageView*>(panelChild(paper, "img_paper"));
    if (m_pPaperImage) {
        // Scale 0 is the closed state of the paper; showPaper grows it to 1 and sets it back to 0
        // on closing.
        m_pPaperImage->setScale(0.f);
        m_pPaperImage->setRotation(0.f);
        m_pPaperHeadline = dynamic_cast<Text*>(panelChild(m_pPaperImage, "lb_headline"));
        if (m_pPaperHeadline) {
            UtilUI::setCustomFont(m_pPaperHeadline);
            UtilUI::setTextPositionOffset(m_pPaperHeadline);
        }
    }
    show(paper, false);
    bindButton(panelChild(paper, "btn_clear"), kTagPaperClose);

    Widget* replay = panelChild(task, "btn_replay");
    bindButton(panelChild(task, "btn_stop"), kTagStop);
    bindButton(replay, kTagReplay);
    Widget* barBack = panelChild(task, "img_BG");
    m_pKillBar = dynamic_cast<ImageView*>(panelChild(barBack, "img_bar"));
    m_pKillCount = dynamic_cast<TextBMFont*>(panelChild(barBack, "txt_killcount"));
    if (m_pKillCount) m_pKillCount->setString("");
    m_pScore = dynamic_cast<TextBMFont*>(panelChild(task, "txt_score"));
    Widget* scoreBack = panelChild(task, "img_scoreBG");
    m_pSoul = dynamic_cast<ImageView*>(panelChild(task, "img_soul"));
    // The office stage is left out because the switch below gives its icon a fixed place in the
    // hearts panel.
    if (stage != GameClock::kStageOffice) setSoulPos();

    m_pEye = eye;
    Widget* eyeBtn = eyeButton();
    bindButton(eyeBtn, kTagEye);
    if (auto* notice2 = dynamic_cast<Text*>(panelChild(eye, "lb_notice"))) {
        UtilUI::setCustomFont(notice2);
        UtilUI::setTextPositionOffset(notice2);
    }

    m_pSkipPanel = skip;
    m_pSkip = dynamic_cast<Button*>(panelChild(skip, "btn_skip"));
    if (m_pSkip) {
        bindButton(m_pSkip, kTagSkip);
        // The home must be stored before playActionSkipShow runs, since that moves the button away
        // and drops it back to this point.
        m_skipHome = m_pSkip->getPosition();
        if (m_pStage && m_pStage->m_nCutOpening == 52) playActionSkipShow(m_pSkip, true);
        else m_pSkip->setVisible(false);
    }

    m_pBroken = broken;
    show(broken, false);
    // The first child of btn_clear is the armature that getBrokenLayout added. If it is absent,
    // m_pHurt is not set here and showHurtEffect updates the hearts without the crack.
    if (Widget* clear = panelChild(broken, "btn_clear"); clear && !clear->getChildren().empty()) {
        m_pHurt = dynamic_cast<engine::Armature*>(clear->getChildren().at(0));
        if (m_pHurt)
            m_pHurt->getAnimation()->setMovementEventCallFunc(
                [this](engine::Armature* a, engine::MovementEventType t, const std::string& m) {
                    ArmatureCallBack(a, t, m);
                });
    }

    registerArmature(kAngelFile, true);
    // The angel is placed over the close button and stays hidden until showAngelEffect plays it.
    // Without a paper panel none is made.
    if (paper && (m_pAngel = makeArmature("fx_angel_come_01"))) {
        m_pAngel->setAnchorPoint(Vec2(0.5f, 0.5f));
        if (Widget* clear = panelChild(paper, "btn_clear")) m_pAngel->setPosition(clear->getPosition());
        m_pAngel->setVisible(false);
        paper->addChild(m_pAngel);
    }

    show(notice, false);

    Widget* weather = panelChild(hearts, "pn_weather");
    if (Widget* w = panelChild(weather, "pn_type3/img_weather")) w->setTag(kTagWeather);
    if (m_pClock) {
        m_pClock->getWeatherLayout(weather);
        m_pClock->getOtherLayouts(task);
        m_pClock->setMainCallback([this] { JumpToTitle(); });
    }

    Widget* stopBtn = panelChild(task, "btn_stop");
    Widget* stars = panelChild(task, "pn_stars");
    // Strips the bar for the guided stages and turns the replay button into the guide button. With
    // keepEye true it stops there; with false it also disables the eye button, hides its first
    // child and removes the kill bar and stars.
    auto asGuideStage = [&](bool keepEye) {
        for (Widget* w :
             {static_cast<Widget*>(m_pSoul), hearts, static_cast<Widget*>(m_pScore), scoreBack, stopBtn, replay})
            show(w, false);
        if (replay) {
            // The new tag sends the touch to the chapter change in onClickUiW instead of the
            // restart question.
            replay->setTag(kTagReplayGuide);
            replay->setPosition(Vec2(460.f, 52.f));
        }
        if (keepEye) return;
        if (eyeBtn) {
            eyeBtn->setTouchEnabled(false);
            if (!eyeBtn->getChildren().empty()) eyeBtn->getChildren().at(0)->setVisible(false);
        }
        show(barBack, false);
        show(stars, false);
    };
    switch (stage) {
        case 1: asGuideStage(false); break;
        case 14: asGuideStage(true); break;
        case 15:
            // Hidden separately, because asGuideStage(true) returns before it touches the eye
            // button.
            show(eyeBtn, false);
            asGuideStage(true);
            break;
        case GameClock::kStageBonus1:
            for (Widget* w : {notice, eye, replay, barBack, stars, scoreBack}) show(w, false);
            if (m_pScore) m_pScore->setPosition(Vec2(-260.f, 65.f));
            if (m_pSoul) m_pSoul->setPosition(Vec2(-300.f, 65.f));
            break;
        case GameClock::kStageBonus2: show(eyeBtn, false); break;
        case GameClock::kStageOffice:
            // The positions set below are relative to the hearts panel, so the widgets have to
            // change parent first.
            reparent(scoreBack, hearts);
            reparent(m_pScore, hearts);
            reparent(m_pSoul, hearts);
            if (scoreBack) scoreBack->setPosition(Vec2(239.f, -7.f));
            if (m_pScore) {
                m_pScore->setAnchorPoint(Vec2(0.f, 0.5f));
                m_pScore->setPosition(Vec2(200.f, -9.f));
            }
            if (m_pSoul) m_pSoul->setPosition(Vec2(175.f, -7.f));
            show(barBack, false);
            show(stars, false);
            break;
        default:
            for (Widget* w : {static_cast<Widget*>(m_pSoul), scoreBack, stopBtn, replay, eyeBtn}) show(w, true);
            // Stage 2 loses the hearts and the weather, stages 3 and 4 just the weather.
            // initHearts checks the weather's visibility later to decide where the row of hearts
            // starts.
            if (stage == 2) {
                show(weather, false);
                show(hearts, false);
            } else if (stage == 3 || stage == 4) {
                show(weather, false);
            }
            break;
    }

    // The order matters: initHearts creates the hearts and records the starting number before
    // setPlayerHeart draws them, and setTaskState needs the stars from initStars.
    initStars();
    initWanted();
    initHearts();
    setPlayerHeart(m_pStage ? m_pStage->m_nLeftHP : 0);
    setTaskState(0);
}

void GameMenu::setEndScene(GameEndScene* end, GameScore* score, GamePause* pause) {
    m_pEnd = end;
    if (m_pEnd) {
        m_pEnd->setScoreCallback([this](bool win) { showScoreScene(win); });
        if (Widget* replay = panelChild(m_pTask, "btn_replay")) {
            // The end scene gets its own copy of the button, so showing or hiding the copy leaves
            // the one in the bar as it is. The copy lives in the task panel and starts hidden.
            Widget* copy = replay->clone();
            copy->setPosition(replay->getPosition());
            copy->setVisible(false);
            m_pTask->addChild(copy);
            m_pEnd->addWinButton_forBonus(copy);
        }
    }
    m_pScoreScene = score;
    // The hearts left at this moment become the maximum of the score scene, so this call belongs
    // before the first loss.
    if (m_pScoreScene) m_pScoreScene->setHeartMaxCount(m_pStage ? m_pStage->m_nLeftHP : 0);
    m_pPause = pause;
    if (m_pPause) {
        m_pPause->setScoreBtnCallback([this](bool win) { showScoreScene(win); });
        if (stageId() == GameClock::kStageBonus1) m_pPause->resetSceneSize(false);
    }
}

void GameMenu::setGalleryUI(GameGalleryTip* tip, GameGallery* gallery) {
    m_pGallery = gallery;
    if (m_pGallery) {
        std::string name = m_pStage ? m_pStage->m_strStageName : std::string();
        // The stage name selects the object list. Without a stage the name is empty.
        m_pGallery->loadObjJson(name);
        m_pGallery->setGalleryVisible(false);
    }
    m_pGalleryTip = tip;
    if (m_pGalleryTip) m_pGalleryTip->setGalleryBtnCallback([this](int found) { updateGalleryCount(found); });
}

void GameMenu::setachieveEffect(GameAchieveEffect* popup) {
    m_pPopup = popup;
    // Frame updates are scheduled here and not in init. The call is needed even with a null popup,
    // or update would not be scheduled by this class.
    scheduleUpdate();
}

// ---- the per-frame pump ---------------------------------------------------------------------

void GameMenu::holdSound(unsigned char handle) {
    // Remembers a sound that the refresh pump has to wait for, with the stage time at which the
    // wait began. Holding a new sound replaces the old one.
    SoundEnvelope* s = SoundEnvelope::m_sSingleton;
    m_nHeldSound = s ? s->ConvMultiHandles(handle, false) : -1;
    m_dwHeldStart = gameTick();
}

bool GameMenu::heldSoundPlays() {
    if (m_nHeldSound == -1) return false;
    SoundEnvelope* s = SoundEnvelope::m_sSingleton;
    // State 255 means the sound is over. The time limit releases the pump as well, so a sound that
    // never reports its end cannot block the refreshes for good.
    const int state = s ? s->CheckSoundState(s->ConvMultiHandles(m_nHeldSound, false)) : 255;
    if (state != 255 && gameTick() <= m_dwHeldStart + kHeldSoundMs) return true;
    m_nHeldSound = -1;
    return false;
}

// True while refresh codes must wait: during the hurt effect, a moving kill bar or paper, a held
// sound, or a popup that locks the screen. This keeps the effects one after another instead of on
// top of each other.
bool GameMenu::pumpHeld() {
    if (m_bHurtBusy || stillRuns(m_pKillBar, m_bKillBarMoves) || stillRuns(m_pPaperImage, m_bPaperMoves)) return true;
    if (heldSoundPlays()) return true;
    return m_pPopup && m_pPopup->isLockScreen();
}

// Everything above the pumpHeld check keeps running while effects play: skip button, clock,
// notice, newspaper and eye hint. The refresh codes and the end of the stage come after it and
// wait.
void GameMenu::update(float dt) {
    if (m_pSkip && m_pSkip->isVisible() && !(m_pStage && m_pStage->m_nCutOpening == 52)) m_pSkip->setVisible(false);
    if (!m_bPaused && m_pClock) m_pClock->updateClockTime(dt);
    if (m_dNoticeEnd > 0.0) {
        if (m_bPaused) {
            // The end time is on the platform clock, which runs on during a pause, so each paused
            // frame pushes it back by its own length. With an end at 5000, a paused frame of 0.016
            // s makes it 5016.
            m_dNoticeEnd += double(dt) * 1000.0;
        } else if (m_dNoticeEnd < double(_PlatTickCount())) {
            stopPaperRolling();
            m_dNoticeEnd = -1.0;
        }
    }
    if (!m_pStage) return;
    if (!m_bPaperOpen && !m_pStage->m_vTabloidFresh.empty()) {
        TABLOID_INFO* report = nullptr;
        // Passing false reads the waiting report and leaves it in place; it is moved on when the
        // paper closes. The loop therefore stops at the first report with a picture and goes past
        // those without one.
        while (m_pStage->getRefreshTabloid(report, false) == CStageInfoMgr::kRefreshTabloid && report) {
            if (!report->paperPic.empty()) {
                // The page carries the report's headline from the table.
                if (m_pPaperHeadline) m_pPaperHeadline->setString(report->text);
                showPaper(true, report->newsID, report->paperPic);
                break;
            }
            // A report without a picture cannot be shown; it is moved on so the reports behind it come.
            const int32_t id = report->newsID;
            engine::log("GameMenu: newspaper report %d has no picture; moved on without the paper", int(id));
            m_pStage->getRefreshTabloid(report, true);
            if (CityMgr* c = city()) c->newsMoveon(id);
        }
    }
    checkBtnAction();
    int32_t value = 0;
    // Nothing is asked of the model while it has no refresh waiting.
    if (m_pStage->m_bRefresh && m_pStage->getRefreshState(value, true) == CStageInfoMgr::kRefreshClock && m_pClock)
        m_pClock->resetCurHour();
    if (pumpHeld()) return;
    // One frame can handle several codes. A popup that locks the screen ends the loop at once;
    // other effects started by a code hold the pump from the next frame on.
    for (int16_t code;
         m_pStage->m_bRefresh && (code = m_pStage->getRefreshState(value, false)) != CStageInfoMgr::kRefreshNone;) {
        dispatch(code, value);
        if (m_pPopup && m_pPopup->isLockScreen()) break;
    }
    stageEnd();
}

void GameMenu::dispatch(int16_t code, int32_t value) {
    switch (code) {
        case CStageInfoMgr::kRefreshSoul:
            // Stops the previous count-up, so two chains of setScore do not advance the number
            // together.
            stop(m_pScore);
            setTaskState(m_pStage->m_nCompleteKill);
            playSound("ui_score_get", 1024);
            // A quarter of the missing points, rounded up, so the count-up takes at most four
            // steps. From 100 to 250 the step is 38.
            m_nScoreStep = int32_t(std::ceil(double(m_pStage->m_iCompleteScore - m_nShownScore) * 0.25));
            setScore();
            break;
        case CStageInfoMgr::kRefreshWanted: setWantedState(value); break;
        case CStageInfoMgr::kRefreshCombo: setCombo(m_pStage->m_nCurCombo); break;
        case CStageInfoMgr::kRefreshHearts:
            // Value 1 asks for the hurt effect, which redraws the hearts when it ends; value 0
            // redraws them at once. Other values do nothing.
            if (value == 1) showHurtEffect();
            else if (value == 0) setPlayerHeart(m_pStage->m_nLeftHP);
            break;
        // Nothing to do here, because update reads the reports from m_vTabloidFresh itself.
        case CStageInfoMgr::kRefreshTabloid: break;
        case CStageInfoMgr::kRefreshClock:
            if (m_pClock) m_pClock->resetCurHour();
            break;
        case CStageInfoMgr::kRefreshChapter:
            if (m_pClock) m_pClock->showChapterChange(value);
            break;
        case CStageInfoMgr::kRefreshUIAdjust: refreshUI(value); break;
        case CStageInfoMgr::kRefreshGuideTip:
            if (m_pEnd) m_pEnd->showGuideTalk(value);
            else engine::log("GameMenu: guide tip %d has no end overlay to show it", int(value));
            break;
        case CStageInfoMgr::kRefreshAchieve:
            if (m_pPopup) m_pPopup->showAchieveEffect(true, value);
            break;
        default: engine::log("GameMenu: refresh code %d dropped", int(code)); break;
    }
}

void GameMenu::refreshUI(int code) {
    switch (code) {
        case 100:
            // The counters go back to zero before the bar is filled again, so the kill count
            // climbs from the start up to the current number.
            m_nPrevKills = 0;
            m_nKillCountShown = 0;
            initStars();
            setTaskState(m_pStage ? m_pStage->m_nCompleteKill : 0);
            show(panelChild(m_pTask, "img_BG"), true);
            show(panelChild(m_pTask, "pn_stars"), true);
            break;
        case 101: showHeartGuide(); break;
        case 102: showWantedGuide(); break;
        case 103: showGalleryGuide(0); break;
        case 104: showGalleryGuide(1); break;
        case 105: showReplayGuide(true); break;
        case 106: showGalleryShake(); break;
        case 107:
            startNoticeRoll(scene_util::Word(kWordNotice));
            // No end time: this notice rolls until something stops it, as code 103 does through
            // showGalleryGuide(0).
            m_dNoticeEnd = -1.0;
            break;
        case 108: showReplayGuide(false); break;
        default: break;
    }
}

void GameMenu::hideReplay() {
    show(panelChild(m_pTask, "btn_replay"), false);
    if (m_pPause) m_pPause->resetSceneSize(false);
}

void GameMenu::failDialogue() {
    if (m_pEnd) m_pEnd->showEndScene(true, false);
    // Keeps stageEnd from opening the dialogue again on the next frame, since step and state may
    // stay the same.
    m_bEndShown = true;
    pauseStage(true);
}

void GameMenu::startWinDialogue() {
    m_bWinPending = false;
    hideReplay();
    if (m_pEnd) m_pEnd->showEndScene(true, true);
    // Stays false so that step 16 can still open the score scene after this dialogue.
    m_bEndShown = false;
}

// Decides from the stage's step and state which closing screen comes next. A loss (state 11) shows
// the fail dialogue at step 14 or 16. A win (state 10) at step 14 shows the win dialogue and asks
// for state 12 and step 13; at step 16 the score scene follows. m_bEndShown makes each of these
// happen once.
void GameMenu::stageEnd() {
    const int16_t step = m_pStage->m_nEndScoreStep;
    const int16_t state = m_pStage->m_nStageState;
    if (step == 14) {
        if (m_bEndShown) return;
        if (state == 11) {
            failDialogue();
        } else if (state == 10) {
            startWinDialogue();
            m_pStage->moveStageState(12);
            m_pStage->moveEndStep(13);
            if (stageId() == GameClock::kStageOffice) m_pStage->gsChapterChange(1, false);
        }
    } else if (step == 16) {
        if (m_bEndShown) return;
        if (state == 11) {
            failDialogue();
        } else if (state == 10 || state == 12) {
            hideReplay();
            showScoreScene(true);
            m_bEndShown = true;
        }
    } else if (step == 13) {
        // A win dialogue marked as pending is started here once the stage has reached state 12.
        if (state == 12 && m_bWinPending) startWinDialogue();
    }
}

void GameMenu::showScoreScene(bool win) {
    const int stage = stageId();
    // These stages have no score screen: they report kLifeWon and go straight to the next stage,
    // whatever the value of win.
    if (stage == 1 || stage == 14 || stage == 15) {
        if (m_onLife) m_onLife(kLifeWon);
        if (m_pScoreScene) m_pScoreScene->jumpToNextStage();
        return;
    }
    pauseStage(true);
    if (m_pScoreScene) m_pScoreScene->showScoreScene(true, win);
}

// ---- buttons and keys -----------------------------------------------------------------------

void GameMenu::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    // Armed before the outside callback runs. If WantedNotCreate is called during it, the flag
    // drops and the head branch below does not start the guide tip.
    m_bClickArmed = true;
    if (m_onClick) m_onClick(sender, TouchType::ENDED);
    auto* w = dynamic_cast<Widget*>(sender);
    if (!w) return;
    const int tag = w->getTag();
    const bool head = tag >= kTagHead && tag <= kTagHeadLast;
    if (head) playSound("starman_lock", 5120);
    else if (tag == kTagEye) playSound("nom_button_click_6", 5120);
    else if (tag != kTagPaperClose) playSound("nom_button_click", 5120);
    if (head) {
        if (!m_bClickArmed || !m_pStage) return;
        // The same guide numbers as in initWanted, which uses them to decide whether the heads
        // carry a hint mark. The two places must stay in step.
        const int16_t guide = stageId() == GameClock::kStageOffice ? 12 : 6;
        if (m_pStage->TriggerJackaroo(guide)) {
            pauseStage(true);
            if (CityMgr* c = city()) c->JackarooTipProcess(nullptr, guide);
        }
        return;
    }
    switch (tag) {
        case kTagStop:
            pauseStage(true);
            if (m_pPause) m_pPause->showPauseScene(true);
            break;
        case kTagReplay:
            // With another box up the confirmation cannot show: the stage goes on as after Cancel.
            if (!scene_util::ShowConfirm(
                    kWordReplay, kMsgBoxTag, [this](unsigned short code) { replayCallback_menu(code); }, this)) {
                engine::log("GameMenu: the replay confirmation cannot show; the stage goes on");
                replayCallback_menu(UIMsgBox::CODE_CANCEL);
                break;
            }
            // The pause comes after the box is known to be up; replayCallback_menu lifts it
            // whichever button is pressed.
            pauseStage(true);
            break;
        case kTagPaperClose:
            // Touches are ignored while the paper is still flying in, so it cannot be closed
            // halfway through its move.
            if (!runs(m_pPaperImage)) showPaper(false, m_nPaperNews, std::string());
            break;
        case kTagSkip: skipStageCutin(); break;
        case kTagReplayGuide:
            // The guide pulse repeats forever and can be cut off at any size, hence the reset to
            // 1.
            w->stopAllActions();
            w->setScale(1.f);
            if (m_pStage) m_pStage->gsChapterChange(5, false);
            break;
        case kTagEye:
            // Opening the gallery restarts the wait, so the eye does not shake right after the
            // player has used it.
            m_nNextHint = int64_t(gameTick()) + kHintMs;
            if (m_pGallery) m_pGallery->setGalleryVisible(true);
            break;
        default: break;
    }
}

void GameMenu::replayCallback_menu(unsigned short code) {
    // Lifts the pause of the confirmation for each answer. After OK, showScoreScene pauses again
    // by itself on stages that have a score screen.
    pauseStage(false);
    if (code == UIMsgBox::CODE_OK) showScoreScene(false);
}

// Restarts the stage without its opening. It works only while the opening value is 52 and the
// button is visible, and returns false otherwise. The instant save is cleaned and the stage
// prepared with WarmInit(51) before the task that builds the new play scene is queued. The button
// is hidden first, so a second touch ends at the check.
bool GameMenu::skipStageCutin() {
    if (!m_pStage || m_pStage->m_nCutOpening != 52 || !m_pSkip || !m_pSkip->isVisible()) return false;
    m_pSkip->setVisible(false);
    engine::log("HUD: the opening cut-in skipped; the stage starts again");
    pauseStage(true);
    if (CGameRecord* record = CGameRecord::m_sSingleton) record->CutCleanInstantSave();
    m_pStage->WarmInit(51);
    CCZanTaskManager* manager = CCZanTaskManager::getInstance();
    manager->Add("ReloadScene", nullptr, 0, DoubleWhirlTask::create("ScenePlayStage"), 0);
    manager->Remove("ScenePlayStage", nullptr);
    return true;
}

void GameMenu::OnClickBack_onAndroid() {
    // The overlays are each asked to close and decide for themselves whether they are open. The
    // message box is closed just when it carries this HUD's tag, so a box shown by other code
    // stays up.
    if (m_pGallery) m_pGallery->TryToCloseGallery();
    if (m_pPause) m_pPause->TryToClosePauseScene();
    if (m_pScoreScene) m_pScoreScene->TryToCloseAllList();
    UIMsgBox* box = UiCommonMsgBox::get();
    if (box && box->IsShown() && box->getTag() == kMsgBoxTag) box->CloseMandatory();
}

// ---- top bar --------------------------------------------------------------------------------

int GameMenu::fullKills() const {
    // Returns 0 when there are no milestones or no positive target. Callers treat 0 as no bar and
    // no stars, which also protects their divisions.
    if (!m_pStage || m_pStage->m_vKillMilestones.empty()) return 0;
    return m_pStage->m_nKillTarget > 0 ? m_pStage->m_nKillTarget : 0;
}

void GameMenu::setSoulPos() {
    if (!m_pSoul || !m_pScore) return;
    // Keeps the icon 20 units left of the number. With the score at x 300 and 80 wide it moves to
    // 200, and it shifts further left as the number gets wider.
    m_pSoul->setPositionX(m_pScore->getPositionX() - m_pScore->getContentSize().width - 20.f);
}

// Counts the shown score up by one step and calls itself again after 0.02 s until the target is
// reached. With step 38 from 100 to 250 the label shows 138, 176, 214 and then 250, because 252 is
// cut to the target.
void GameMenu::setScore() {
    if (!m_pScore || !m_pStage) return;
    const int32_t target = m_pStage->m_iCompleteScore;
    if (m_nShownScore == target) {
        m_pScore->stopAllActions();
        return;
    }
    m_nShownScore += m_nScoreStep;
    // A step of zero or less would never arrive, so the number jumps to the target. This also
    // covers a target below the shown score.
    if (m_nShownScore > target || m_nScoreStep <= 0) m_nShownScore = target;
    m_pScore->setString(std::to_string(m_nShownScore));
    m_pScore->runAction(
        engine::Sequence::create(engine::DelayTime::create(0.02f), engine::CallFunc::create([this] { setScore(); })));
    if (stageId() != GameClock::kStageOffice) setSoulPos();
}

// Updates the stars, the kill bar and the climbing kill count for a number of kills. Calling it
// again with the same number starts no new move, because both the stars and the bar are compared
// with what is shown.
void GameMenu::setTaskState(int kills) {
    if (!m_pStage || stageId() == GameClock::kStageBonus1) return;
    if (m_pStage->m_vKillMilestones.empty() || kills < 0) return;
    // A list without a full count (no kill target) has no bar to fill and no stars to light.
    if (const int full = fullKills(); full > 0) {
        // Kills beyond the target neither stretch the bar nor raise the number further.
        const int k = std::min(kills, full);
        // Counts milestones up to the first one above k, which relies on an ascending list. With
        // marks 5, 10 and 15 and k at 12, two are reached.
        size_t reached = 0;
        while (reached < m_pStage->m_vKillMilestones.size() && m_pStage->m_vKillMilestones[reached] <= k) ++reached;
        const int n = int(std::min(reached, m_vStars.size()));
        if (n != m_nStarsShown) {
            scene_util::SetLangTrans(true);
            // Begins at the stars already lit, so the get animation and its sound run just for the
            // newly reached ones.
            for (int i = m_nStarsShown; i < n; ++i)
                setTextOnStar(dynamic_cast<engine::Armature*>(m_vStars[size_t(i)]->getChildByName("arma_topbar")),
                              short(i), true);
            scene_util::SetLangTrans(false);
            m_nStarsShown = n;
        }
        const float share = float(k) / float(full);
        if (m_pKillBar && m_pKillBar->getScaleX() != share) {
            m_pKillBar->stopAllActions();
            m_pKillBar->runAction(engine::ScaleTo::create(0.3f, share, 1.f));
            // Tells stillRuns to check the bar, which holds the refresh pump until the move is
            // over.
            m_bKillBarMoves = true;
            if (m_pKillCount) {
                if (k == 0) {
                    m_pKillCount->setString("");
                    m_pKillCount->setPositionX(m_pKillBar->getPositionX());
                }
                // showKillCountAnime adds one per step, so the counter must begin at the previous
                // number.
                m_nKillCountShown = m_nPrevKills;
                if (k > m_nPrevKills) {
                    engine::Vector<engine::FiniteTimeAction*> steps;
                    // The single steps share the 0.3 s of the bar move, so number and bar arrive
                    // together. Going from 2 to 5 kills gives three steps of 0.1 s.
                    const float each = 0.3f / float(k - m_nPrevKills);
                    const float width = m_pKillBar->getContentSize().width;
                    for (int v = m_nPrevKills + 1; v <= k; ++v) {
                        // Places the number at the end of the filled part. With a bar 200 wide and
                        // a target of 10, the third kill lands 60 to the right of the bar's x.
                        const Vec2 to(float(v) / float(full) * width + m_pKillBar->getPositionX(),
                                      m_pKillCount->getPositionY());
                        steps.pushBack(engine::MoveTo::create(each, to));
                        steps.pushBack(engine::CallFunc::create([this] { showKillCountAnime(); }));
                    }
                    m_pKillCount->runAction(engine::Sequence::create(steps));
                }
            }
            m_nPrevKills = k;
        }
    }
    const int stage = stageId();
    // Uses the stage's own kill count, not the argument, so the controlled object is triggered on
    // each call once a kill has been made.
    if (m_pStage->m_nCompleteKill >= 1 && (stage == 3 || stage == GameClock::kStageRun)) {
        if (VillagerBase* obj = city() ? city()->findItemByID(m_pStage->m_iMenuControlObj) : nullptr)
            obj->TriggerOccur(4, 1, 0, nullptr, 0);
    }
}

void GameMenu::showKillCountAnime() {
    ++m_nKillCountShown;
    if (m_pKillCount) m_pKillCount->setString(std::to_string(m_nKillCountShown));
}

void GameMenu::lookStar(ImageView* star, int look) const {
    const StarLook& l = kStarLooks[look];
    star->loadTexture(l.line, TextureResType::PLIST);
    if (auto* inner = dynamic_cast<ImageView*>(Helper::seekWidgetByName(star, "img_star")))
        inner->loadTexture(l.star, TextureResType::PLIST);
    if (Widget* count = Helper::seekWidgetByName(star, "txt_count")) count->setColor(l.color);
}

// Builds one star per milestone from the template. It can run again, as refresh code 100 does, so
// old stars are dropped first; m_vStars holds plain pointers to the holder's children and must be
// emptied along with them.
void GameMenu::initStars() {
    registerArmature(kTrophyFile, false);
    m_vStars.clear();
    Widget* holder = panelChild(m_pTask, "pn_stars");
    if (holder) holder->removeAllChildren();
    Widget* tmpl = panelChild(m_pTask, "img_star0");
    show(tmpl, false);
    const int full = fullKills();
    if (!holder || !tmpl || full <= 0) return;
    const int stage = stageId();
    const std::vector<int16_t>& marks = m_pStage->m_vKillMilestones;
    const float width = m_pKillBar ? m_pKillBar->getContentSize().width : 0.f;
    for (size_t i = 0; i < marks.size(); ++i) {
        auto* star = dynamic_cast<ImageView*>(tmpl->clone());
        if (!star) return;
        holder->addChild(star);
        // The clone is made from a template that was just hidden, so it has to be shown
        // explicitly.
        star->setVisible(true);
        // Places the star in proportion to its milestone. A mark of 5 out of 20 on a bar 200 wide
        // lands at x 50.
        star->setPosition(Vec2(float(marks[i]) / float(full) * width, 35.f));
        setText(Helper::seekWidgetByName(star, "txt_count"), std::to_string(marks[i]));
        engine::Armature* arma = makeArmature("ui_trophy01");
        if (Widget* spot = Helper::seekWidgetByName(star, "img_topbar")) {
            // This widget just marks the place where the trophy armature goes.
            spot->setVisible(false);
            if (arma) arma->setPosition(spot->getPosition());
        }
        if (arma) {
            // setTaskState finds the armature again by this name to play the get animation.
            arma->setName("arma_topbar");
            star->addChild(arma);
        }
        const bool last = i + 1 == marks.size();
        if (stage == 1 || stage == 14) {
            lookStar(star, kGold);
        } else if (stage == GameClock::kStageBonus2) {
            show(arma, false);
            // All stars are still created and stored here, so indexes keep matching the
            // milestones, but just the last one is visible.
            star->setVisible(last);
            if (last) lookStar(star, kGold);
        } else {
            lookStar(star, std::min(int(i), kGold));
        }
        setTextOnStar(arma, short(i), false);
        m_vStars.push_back(star);
    }
}

void GameMenu::setTextOnStar(engine::Armature* armature, short index, bool reached) {
    if (!armature) return;
    const int stage = stageId();
    const int look = (stage == 1 || stage == 14 || stage == 15) ? kGold : std::min(int(index), kGold);
    static const char* const prefixes[] = {"copper_", "silver_", "gold_"};
    // The animation name is joined from look and state, for example "silver_" and "get" for the
    // second star when it is reached.
    armature->getAnimation()->play(std::string(prefixes[look]) + (reached ? "get" : "idle"), -1, -1);
    if (reached) {
        static const char* const sounds[] = {"score_achieve_01", "score_achieve_02", "score_achieve_03"};
        playSound(sounds[look], 1024);
    }
}

// Chooses the voice for a combo, or null for silence. From level 0, combo 2 gives "kil_doublekill"
// and 3 gives "kill_triplekill"; 4 is still in the range of 3, so the level falls to 0 without a
// voice, and 5 gives "kill_megakill".
const char* GameMenu::NextComboVoice(ComboVoice& state, int combo) {
    if (combo == 0) {
        state.level = 0;
        return nullptr;
    }
    int lvl = 0;
    for (int i = 0; i < 6; ++i)
        if (kComboThresholds[i] <= combo) lvl = i;
    const char* voice = nullptr;
    if (state.level == kGodlike && combo >= kComboThresholds[kGodlike]) {
        if (combo >= state.nextGodlike) {
            // Rounds up to the next multiple of five above the combo. Level 5 reached at 10 speaks
            // again at 15, then at 20; a jump from 13 to 17 speaks at 17 and sets 20.
            state.nextGodlike = combo / 5 * 5 + 5;
            voice = kComboVoices[kGodlike];
        }
    } else {
        const int n = lvl == std::max(state.level, 0) ? 0 : lvl;
        if (n != state.level) {
            state.level = n;
            state.nextGodlike = combo / 5 * 5 + 5;
            // The voice of index 0 is spoken only while firstBlood is still set; the flag drops
            // after the first nonzero combo. Later returns to index 0 are silent.
            voice = n == 0 && !state.firstBlood ? nullptr : kComboVoices[n];
        }
    }
    state.firstBlood = false;
    return voice;
}

void GameMenu::setCombo(int combo) {
    // Zero resets the voice level and leaves the picture alone, so a combo still on screen fades
    // out in its own time.
    if (combo == 0) {
        NextComboVoice(m_combo, 0);
        return;
    }
    if (m_pCombo) {
        // The previous run may be stopped halfway, so opacity, position and scale are all set back
        // before the new one starts.
        m_pCombo->stopAllActions();
        m_pCombo->setOpacity(0);
        m_pCombo->setPosition(m_comboHome);
        m_pCombo->setScale(0.7f);
        setText(Helper::seekWidgetByName(m_pCombo, "txt_combo"), std::to_string(combo));
        // The fade takes 0.7 s and the other two moves 0.5 s, so showFadeout begins after 0.7 s.
        m_pCombo->runAction(
            engine::Sequence::create(engine::Spawn::create(engine::ScaleTo::create(0.5f, 1.f),
                                                           engine::MoveTo::create(0.5f, m_comboHome + Vec2(0.f, 30.f)),
                                                           engine::FadeIn::create(0.7f)),
                                     engine::CallFunc::create([this] { showFadeout(); })));
    }
    if (stageId() == GameClock::kStageBonus1) return;
    // Holding the voice makes the next refresh codes wait until it is over.
    if (const char* voice = NextComboVoice(m_combo, combo)) holdSound(playSound(voice, 1024));
}

void GameMenu::showFadeout() {
    if (m_pCombo) m_pCombo->runAction(engine::FadeOut::create(0.5f));
}

bool GameMenu::getSoulIconPosW(Vec2& out) const {
    if (!m_pKillCount) return false;
    const engine::Node* node = stageId() == GameClock::kStageOffice ? static_cast<engine::Node*>(m_pSoul)
                                                                    : m_pKillCount;
    if (!node) return false;
    const engine::Size& s = node->getContentSize();
    // Gives the center of the node in world coordinates. When the method returns false, out is
    // left unchanged.
    out = UtilNode::convertToWorldSpace(node, Vec2(s.width / 2.f, s.height / 2.f));
    return true;
}

// One beat takes twice the given seconds and ends at scale 1. An endless pulse must be stopped by
// the caller, who also has to restore the scale if it matters.
void GameMenu::pulse(engine::Node* node, float scale, float seconds, bool forever) {
    if (!node) return;
    auto* once = engine::Sequence::create(engine::ScaleTo::create(seconds, scale),
                                          engine::ScaleTo::create(seconds, 1.f));
    node->runAction(forever ? static_cast<engine::Action*>(engine::RepeatForever::create(once)) : once);
}

void GameMenu::showSoulAnime() {
    pulse(stageId() == GameClock::kStageOffice ? static_cast<engine::Node*>(m_pSoul) : m_pKillCount, 1.3f, 0.1f, false);
}

// ---- wanted targets and hearts --------------------------------------------------------------

std::string GameMenu::HeadPicture(int stageId, int n, bool killed) {
    // The target number starts at 1, not 0: stage 5, first target, alive, gives "5_01_nor.png" in
    // the head folder.
    return std::string(kHeadFolder) + std::to_string(stageId) + "_0" + std::to_string(n) +
           (killed ? "_dead.png" : "_nor.png");
}

// Makes one head button per wanted target. The layout's own button serves as the first and is
// cloned for the rest. m_vHeads and m_vWantedIds are filled together, so an index means the same
// target in both.
void GameMenu::initWanted() {
    auto* tmpl = dynamic_cast<Button*>(panelChild(m_pTask, "btn_tar"));
    if (!tmpl || !m_pStage) return;
    const int stage = stageId();
    int16_t guide = 6;
    if (stage == GameClock::kStageOffice) {
        tmpl->setPositionY(52.f);
        guide = 12;
    }
    const bool hint = m_pStage->gainFirstJackaroo(guide, false);
    const Vec2 home = tmpl->getPosition();
    std::vector<int32_t> ids = m_pStage->m_vKillWanted;
    if (ids.empty()) return;
    // The heads take consecutive tags from kTagHead on. More targets than tags would run into tags
    // outside the head range, so the list is cut.
    const size_t most = size_t(kTagHeadLast - kTagHead + 1);
    if (ids.size() > most) {
        engine::log("GameMenu: %d wanted targets, the HUD shows the first %d", int(ids.size()), int(most));
        ids.resize(most);
    }
    const int count = int(ids.size());
    for (int i = 0; i < count; ++i) {
        Button* head = i == 0 ? tmpl : dynamic_cast<Button*>(tmpl->clone());
        if (!head) break;
        if (i > 0) m_pTask->addChild(head);
        show(Helper::seekWidgetByName(head, "img_killed"), false);
        head->setVisible(true);
        m_vHeads.push_back(head);
        m_vWantedIds.push_back(ids[size_t(i)]);
        // The last head stays at the layout position and the others line up to its left. With
        // three heads and home x 500 they stand at 340, 420 and 500.
        head->setPosition(Vec2(home.x - float(count - 1 - i) * 80.f, home.y));
        bindButton(head, kTagHead + i);
        if (auto* face = dynamic_cast<ImageView*>(Helper::seekWidgetByName(head, "img_head"))) {
            const std::string path = HeadPicture(stage, i + 1, false);
            face->loadTexture(path);
            UtilUI::setIsEnableAntiAlias_image(path, false);
        }
        if (Widget* mark = Helper::seekWidgetByName(head, "img_guide")) {
            mark->setVisible(hint);
            if (hint) pulse(mark, 0.8f, 0.5f, true);
        }
    }
    if (Widget* centre = panelChild(m_pTask, "pn_wantedCenter"); centre && !m_vHeads.empty()) {
        // The center lies midway between the first and last head, and the tag lets other code find
        // it.
        centre->setTag(kTagWantedCenter);
        centre->setPosition((m_vHeads.front()->getPosition() + m_vHeads.back()->getPosition()) * 0.5f);
    }
}

// Attaches the world objects to the head buttons as plain pointers. Without a city the pointers
// are null, so this has to run once the objects exist.
void GameMenu::bindWantedKill() {
    CityMgr* c = city();
    for (size_t i = 0; i < m_vHeads.size(); ++i)
        m_vHeads[i]->setUserData(c ? c->findItemByID(m_vWantedIds[i]) : nullptr);
    if (stageId() == GameClock::kStageRun && m_pStage) {
        if (Widget* obj = panelChild(m_pHeartsPanel, "pn_weather/pn_type3/btn_obj"))
            obj->setUserData(c ? c->findItemByID(m_pStage->m_iMenuControlObj) : nullptr);
    }
}

void GameMenu::setWantedState(int id) {
    // Goes through the whole list without stopping at a match, so an id listed twice marks both
    // heads.
    for (size_t i = 0; i < m_vHeads.size(); ++i) {
        if (m_vWantedIds[i] != id) continue;
        Button* head = m_vHeads[i];
        if (auto* face = dynamic_cast<ImageView*>(Helper::seekWidgetByName(head, "img_head")))
            face->loadTexture(HeadPicture(stageId(), int(i) + 1, true));
        show(Helper::seekWidgetByName(head, "img_killed"), true);
        head->setTouchEnabled(false);
        Widget* mark = Helper::seekWidgetByName(head, "img_guide");
        stop(mark);
        show(mark, false);
    }
}

void GameMenu::WantedNotCreate(Widget* head) {
    // Tells onClickUiW, which may be in the middle of this very touch, not to start the guide tip.
    m_bClickArmed = false;
    if (!head) return;
    // Turns the tag back into the picture number: the first head, tagged kTagHead, gives 1.
    const int n = head->getTag() - (kTagHead - 1);
    auto* face = dynamic_cast<ImageView*>(Helper::seekWidgetByName(head, "img_head"));
    if (!face) return;
    const int stage = stageId();
    face->loadTexture(HeadPicture(stage, n, true));
    // The dead picture stays for one second, then the normal one returns. The delay runs on the
    // head, which contains the face, so it ends together with the widget it changes.
    UtilNode::playAction_Delay(head, 1.f,
                               [face, stage, n](engine::Node*) { face->loadTexture(HeadPicture(stage, n, false)); });
}

void GameMenu::resetWantedClickState(bool enable) {
    for (size_t i = 0; i < m_vHeads.size(); ++i) {
        // Targets already taken remain untouchable even when the others are enabled again.
        const bool taken = m_pStage && m_pStage->m_setCompleteWanted.count(m_vWantedIds[i]) != 0;
        m_vHeads[i]->setTouchEnabled(enable && !taken);
    }
}

// Ends the hint: it stops the pulsing marks on the heads and hides them.
void GameMenu::showWantedGuide() {
    for (Button* head : m_vHeads) {
        Widget* mark = Helper::seekWidgetByName(head, "img_guide");
        stop(mark);
        show(mark, false);
    }
}

void GameMenu::initHearts() {
    if (!m_pHeartsPanel || !m_pStage) return;
    Widget* weather = panelChild(m_pHeartsPanel, "pn_weather");
    // The row moves left when no weather panel stands in front of it. The weather's visibility
    // must therefore be settled before this runs.
    const Vec2 start = weather && weather->isVisible() ? Vec2(180.f, 58.f) : Vec2(50.f, 58.f);
    m_nPrevHearts = m_pStage->m_nLeftHP;
    registerArmature(kLifeFile, false);
    show(panelChild(m_pHeartsPanel, "img_heart"), false);
    const int stage = stageId();
    // Outside the bonus stages the hearts start hidden while the first-time guide 1 is still to
    // come; showHeartGuide then reveals them.
    const bool visible = stage != GameClock::kStageBonus1 && stage != GameClock::kStageBonus2 &&
                         !m_pStage->gainFirstJackaroo(1, false);
    for (int i = 0; i < m_nPrevHearts; ++i) {
        engine::Armature* heart = makeArmature("ui_life_01");
        if (!heart) break;
        m_pHeartsPanel->addChild(heart);
        heart->setAnchorPoint(Vec2(0.5f, 0.5f));
        heart->setTag(kTagHeart + i);
        heart->setVisible(visible);
        heart->getAnimation()->play("full#0#1");
        // Hearts stand 60 apart: with the weather shown, the third one is at 180 + 120 = 300.
        heart->setPosition(Vec2(start.x + 60.f * float(i), start.y));
        heart->getAnimation()->setMovementEventCallFunc([this](engine::Armature* a, engine::MovementEventType t,
                                                               const std::string& m) { ArmatureCallBack(a, t, m); });
        m_vHearts.push_back(heart);
    }
    bindButton(panelChild(weather, "pn_type3/btn_obj"), kTagObj);
}

void GameMenu::setPlayerHeart(int hearts) {
    const int m = std::max(hearts, 0);
    for (size_t i = 0; i < m_vHearts.size(); ++i) {
        const int n = int(i);
        // Hearts below the new number are full, those lost since the last call break, and the rest
        // are empty. Going from 3 to 2 leaves the first two full and breaks the third, which
        // ArmatureCallBack then sets to empty.
        m_vHearts[i]->getAnimation()->play(n < m ? "full#0#1" : n < m_nPrevHearts ? "broken#0#1" : "empty#0#1");
    }
    m_nPrevHearts = m;
}

void GameMenu::showHurtEffect() {
    const int hearts = m_pStage ? m_pStage->m_nLeftHP : 0;
    // With no heart lost, or no crack armature to play, the hearts are redrawn directly. Setting
    // the busy flag here without an animation would leave the pump waiting for an end that never
    // comes.
    if (hearts >= m_nPrevHearts || !m_pHurt) {
        setPlayerHeart(hearts);
        return;
    }
    holdSound(playSound(stageId() == GameClock::kStageOffice ? "office_heartdown" : "glass_bloken01", 1088));
    m_bHurtBusy = true;
    show(m_pBroken, true);
    m_pHurt->getAnimation()->play("idle#0#1");
}

// Serves both the screen crack and the hearts. The end of the crack hides the panel and redraws
// the hearts, which starts the breaking animation of the lost one; the end of that leaves the
// heart empty.
void GameMenu::ArmatureCallBack(engine::Armature* armature, engine::MovementEventType type,
                                const std::string& movement) {
    if (type != engine::MovementEventType::COMPLETE || !armature) return;
    if (movement == "idle#0#1" && armature == m_pHurt) {
        show(m_pBroken, false);
        setPlayerHeart(m_pStage ? m_pStage->m_nLeftHP : 0);
        m_bHurtBusy = false;
    } else if (movement == "broken#0#1") {
        armature->getAnimation()->play("empty#0#1");
        m_bHurtBusy = false;
    }
}

void GameMenu::showHeartGuide() {
    for (engine::Armature* heart : m_vHearts) {
        heart->setVisible(true);
        pulse(heart, 1.5f, 0.2f, false);
    }
}

// ---- newspaper, notices and hints -----------------------------------------------------------

void GameMenu::showPaper(bool open, int newsId, const std::string& picture) {
    // While the angel plays, both opening and closing are refused, so touches cannot close the
    // report a second time.
    if (m_pAngel && m_pAngel->isVisible() && m_pAngel->getAnimation()->isPlaying()) return;
    if (open && !picture.empty()) {
        playSound("newspaper_flyout", 5120);
        // The stage stands still while the paper is open; the closing branch resumes it.
        pauseStage(true);
        m_bPaperOpen = true;
        m_nPaperNews = newsId;
        show(m_pPaper, true);
        if (m_pPaperImage) {
            const std::string path = std::string(kPaperFolder) + picture + ".png";
            scene_util::SetLangTrans(true);
            m_pPaperImage->loadTexture(path);
            scene_util::SetLangTrans(false);
            UtilUI::setIsEnableAntiAlias_image(path, false);
            // A full turn ends at the same angle, so the paper stands upright when it has grown to
            // full size.
            m_pPaperImage->runAction(
                engine::Spawn::create(engine::RotateBy::create(0.3f, 360.f), engine::ScaleTo::create(0.3f, 1.f)));
            m_bPaperMoves = true;
        }
        return;
    }
    if (m_pPaperImage) {
        m_pPaperImage->stopAllActions();
        m_pPaperImage->setScale(0.f);
        m_pPaperImage->setRotation(0.f);
    }
    // Reports in this id range show the angel first. The paper counts as open until AngelCallBack
    // calls back with id -1, which falls outside the range and reaches the branch below with
    // m_nPaperNews still set.
    if (newsId >= 8800000 && newsId <= 8899999) {
        showAngelEffect();
    } else if (m_nPaperNews != -1) {
        TABLOID_INFO* none = nullptr;
        if (m_pStage) m_pStage->getRefreshTabloid(none, true);
        pauseStage(false);
        const int32_t id = m_nPaperNews;
        // The id is saved and the paper marked closed before newsMoveon is called, so that call
        // already finds the HUD without an open paper. The value -1 also makes a repeated close do
        // nothing here.
        m_nPaperNews = -1;
        m_bPaperOpen = false;
        show(m_pPaper, false);
        if (CityMgr* c = city()) c->newsMoveon(id);
    }
}

void GameMenu::showAngelEffect() {
    holdSound(playSound("angle_hlly", 1088));
    if (!m_pAngel) {
        // Without the angel the report closes at once.
        AngelCallBack(nullptr, engine::MovementEventType::COMPLETE, "idle#0#1");
        return;
    }
    m_pAngel->setVisible(true);
    m_pAngel->getAnimation()->setMovementEventCallFunc(
        [this](engine::Armature* a, engine::MovementEventType t, const std::string& m) { AngelCallBack(a, t, m); });
    m_pAngel->getAnimation()->play("idle#0#1");
}

void GameMenu::AngelCallBack(engine::Armature* armature, engine::MovementEventType type, const std::string& movement) {
    if (type != engine::MovementEventType::COMPLETE || movement != "idle#0#1") return;
    if (m_pAngel) {
        // Must come before showPaper, which returns at its first line while the angel is visible
        // and playing.
        m_pAngel->setVisible(false);
        m_pAngel->getAnimation()->stop();
    }
    showPaper(false, -1, std::string());
}

void GameMenu::startNoticeRoll(const std::string& text) {
    show(m_pNotice, true);
    if (m_pCutText) {
        m_pCutText->setString(text);
        // The plain label stays hidden and serves for its measured width in rollNoticeText; the
        // roller shows the colored text.
        m_pCutText->setVisible(false);
    }
    if (m_pRoller) m_pRoller->setColorText(UiColorText::STYLE_NOTICE, m_pCutText, text, engine::Size());
    rollNoticeText();
}

void GameMenu::showPaperRolling(const std::string& text, float seconds) {
    startNoticeRoll(text);
    // A duration of -1 means the notice has no end. The comparison allows a small tolerance
    // because the value is a float.
    m_dNoticeEnd = std::fabs(seconds + 1.f) > 0.001f ? double(_PlatTickCount()) + double(seconds) * 1000.0 : -1.0;
}

// Rolls the text from just beyond the right edge until its own width has passed the left edge,
// waits one second and begins again through its own callback. Each pass takes 8 s whatever the
// length, so longer texts move faster.
void GameMenu::rollNoticeText() {
    if (!m_pRoller) return;
    m_pRoller->stopAllActions();
    m_pRoller->setPosition(Vec2(m_cutSize.width + 10.f, 13.f));
    const float width = m_pCutText ? m_pCutText->getContentSize().width : 0.f;
    m_pRoller->runAction(engine::Sequence::create(engine::MoveTo::create(8.f, Vec2(-width, 13.f)),
                                                  engine::DelayTime::create(1.f),
                                                  engine::CallFunc::create([this] { rollNoticeText(); })));
}

void GameMenu::stopPaperRolling() {
    show(m_pNotice, false);
    stop(m_pRoller);
}

void GameMenu::setRightBottomTipText(const std::string& text, bool warning) {
    auto* line = dynamic_cast<Text*>(panelChild(m_pEye, "lb_notice"));
    if (!line) return;
    line->setString(text);
    line->setTextColor(warning ? engine::Color4B(255, 0, 0, 255) : engine::Color4B::WHITE);
}

void GameMenu::updateGalleryCount(int found) {
    Widget* eye = eyeButton();
    const int most = m_pGallery ? m_pGallery->getMaxCount() : 0;
    setText(panelChild(eye, "txt_count"), std::to_string(found) + "/" + std::to_string(most));
    // Hints run just while something is left to find. Without a gallery the maximum is 0, which
    // turns them off.
    m_bHintsActive = found < most;
    if (found > 0 && eye) {
        eye->stopAllActions();
        pulse(eye, 1.3f, 0.1f, false);
    }
}

void GameMenu::checkBtnAction() {
    if (!m_bHintsActive || m_nNextHint < 1) return;
    const int64_t now = gameTick();
    if (now < m_nNextHint) return;
    // Counted from now and not from the missed time, so a long gap leads to a single shake instead
    // of several in a row.
    m_nNextHint = now + kHintMs;
    Widget* eye = eyeButton();
    if (!eye) return;
    eye->stopAllActions();
    engine::Vector<engine::FiniteTimeAction*> turns;
    // Swings right, left and right again, passing through 0 each time, and ends upright after 0.6
    // s.
    for (float deg : {20.f, 0.f, -20.f, 0.f, 20.f, 0.f}) turns.pushBack(engine::RotateTo::create(0.1f, deg));
    eye->runAction(engine::Sequence::create(turns));
}

void GameMenu::resetGalleryTipTimer() { m_nNextHint = int64_t(gameTick()) + kHintMs; }

void GameMenu::showGalleryGuide(int mode) {
    std::string text;
    if (mode == 0) {
        if (m_pGallery) m_pGallery->forceSetUI(2, true);
        stopPaperRolling();
        text = "1/" + std::to_string(m_pGallery ? m_pGallery->getMaxCount() : 0);
    } else if (mode == 1) {
        // The first number is read before forceSetUI and the second after it; keep this order in
        // case that call changes the maximum.
        text = std::to_string(m_pGallery ? m_pGallery->getMaxCount() : 0);
        if (m_pGallery) m_pGallery->forceSetUI(-1, false);
        text += "/" + std::to_string(m_pGallery ? m_pGallery->getMaxCount() : 0);
    }
    Widget* eye = eyeButton();
    if (!eye) return;
    eye->setTouchEnabled(true);
    // Brings back the first child and the touch that asGuideStage(false) took from the button at
    // the start of the stage.
    if (!eye->getChildren().empty()) eye->getChildren().at(0)->setVisible(true);
    setText(panelChild(eye, "txt_count"), text);
}

void GameMenu::showGalleryShake() {
    Widget* eye = eyeButton();
    if (!eye) return;
    eye->runAction(engine::Sequence::create(engine::ScaleTo::create(0.3f, 1.3f), engine::ScaleTo::create(0.3f, 1.f),
                                            engine::ScaleTo::create(0.3f, 1.3f), engine::ScaleTo::create(0.3f, 1.f)));
}

void GameMenu::showReplayGuide(bool on) {
    Widget* replay = panelChild(m_pTask, "btn_replay");
    if (!replay) return;
    if (on) {
        replay->setVisible(true);
        pulse(replay, 1.3f, 0.3f, true);
    } else {
        // The pulse never ends by itself, so it has to be stopped when the button is hidden.
        replay->stopAllActions();
        replay->setVisible(false);
    }
}

engine::Action* GameMenu::createActionSkipShake3() const {
    // Three beats of 0.6 s each, ending at normal size.
    return engine::Repeat::create(
        engine::Sequence::create(engine::ScaleTo::create(0.3f, 1.3f), engine::ScaleTo::create(0.3f, 1.f)), 3);
}

void GameMenu::playActionSkipShow(engine::Node* button, bool visible) {
    if (!button) return;
    // Stops just the earlier entrance by its tag, so other actions on the button go on.
    button->stopActionByTag(kSkipActionTag);
    button->setVisible(visible);
    if (!visible) {
        button->setPosition(m_skipHome);
        return;
    }
    const float height = engine::Director::getInstance()->getVisibleSize().height;
    // The drop begins one screen height above the home position. With the bounce of 1 s, the rest
    // of 0.5 s and the shakes of 1.8 s, the entrance takes 3.3 s.
    button->setPosition(m_skipHome + Vec2(0.f, height));
    engine::Action* entrance = engine::Sequence::create(
        engine::EaseBounceOut::create(engine::MoveTo::create(1.f, m_skipHome)), engine::DelayTime::create(0.5f),
        static_cast<engine::FiniteTimeAction*>(createActionSkipShake3()));
    entrance->setTag(kSkipActionTag);
    button->runAction(entrance);
}
