/*
 * Runs the guide's talks and the closing sequence of a won or lost stage. showGuideTalk and a lost
 * showEndScene both lead to StartDialog, which cuts the text into pages and plays the guide's
 * entrance; the end of that movement, and later each tap on the black cover, calls showNextAnime
 * for the next step. When the guide's "out" movement ends, AnimeCallBack_lose reports to the stage
 * or calls m_onScore. A win uses no talk but an armature and button handed in beforehand, with a
 * question box before the score. m_nTalkMode, m_nPageIndex and m_bPageComplete carry the talk's
 * state between these callbacks.
 */
#include "Scene/GameEndScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Common/NewFileReadSLK.h"
#include "Common/PlatRandom.h"
#include "Common/UtilUI.h"
#include "Record/GameRecord.h"
#include "Scene/GameGallery.h"
#include "Scene/GameMenu.h"
#include "Scene/GameSetup.h"
#include "Scene/GameShare.h"
#include "Scene/SceneFlow.h"
#include "Scene/SceneUtil.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/BattleRecord.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CCZanTaskManager.h"
#include "UI/UiColorText.h"
#include "engine/Armature.h"
#include "engine/ArmatureAnimation.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Director.h"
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

// The words of the talk's OK and of the win question's two buttons.
constexpr int kWordOk = 0, kWordToResult = 76, kWordStay = 77;
// update draws its index with PlatRangeRand(6), so the number there has to change together with
// this list.
constexpr const char* kIdles[] = {"idle#1", "idle#2", "idle#4", "idle#5", "idle#6", "idle#7"};

void show(engine::Node* w, bool on) {
    if (w) w->setVisible(on);
}

CStageInfoMgr* stage() { return CStageInfoMgr::m_sSingleton; }

int stageId() { return stage() ? stage()->m_iStageId : -1; }

}  // namespace

// Separates a leading movement tag from the text: "[act_emoji_1]Hello" gives emoji 1 and "Hello".
// Without a tag emoji is -1 and the text is the whole page. Exactly one character is read as the
// number, and text in front of the tag is dropped.
GameEndScene::Page GameEndScene::ParsePage(const std::string& page) {
    Page out{page, -1};
    static constexpr const char kTag[] = "[act_emoji_";
    static constexpr size_t kTagLength = sizeof(kTag) - 1;  // the digit follows
    static constexpr size_t kWhole = 13;                    // the tag with its digit and ']'
    if (page.size() < 11) return out;
    const size_t at = page.find(kTag);
    if (at == std::string::npos) return out;
    if (at + kTagLength < page.size() && page[at + kTagLength] >= '0' && page[at + kTagLength] <= '9')
        out.emoji = page[at + kTagLength] - '0';
    else if (at + kTagLength < page.size()) out.emoji = 10;  // a character that is no digit: no movement of its own
    // A page that breaks off inside the tag yields an empty text; substr with a start beyond the
    // end would throw.
    out.text = at + kWhole <= page.size() ? page.substr(at + kWhole) : std::string();
    return out;
}

// Drops the first and last character and reads the number between them, so "[123]" gives 123. Text
// that is too short or holds no number gives word 0.
int GameEndScene::WordOfLangIdx(const std::string& text) {
    if (text.size() < 3) return 0;
    return std::atoi(text.substr(1, text.size() - 2).c_str());
}

GameEndScene* GameEndScene::create() {
    auto* g = new GameEndScene();
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    return g;
}

GameEndScene::GameEndScene() = default;

bool GameEndScene::init() {
    if (!engine::Node::init()) return false;
    // The translation switch is on for this one load only and is turned off even if the layout
    // comes back null.
    scene_util::SetLangTrans(true);
    m_pLayout = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kLayout);
    scene_util::SetLangTrans(false);
    if (m_pLayout) {
        UtilUI::setIsEnableAntiAlias_exportjson(kLayout, false);
        addChild(m_pLayout, 1);
        setContentSize(m_pLayout->getContentSize());
    }
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // Half the height beyond 720; guide and bubble are lowered by it. A height of 960 gives 120,
    // which puts the guide at y 60 instead of 180.
    const float e = visible.height > 720.f ? (visible.height - 720.f) / 2.f : 0.f;
    // The armature data has to be registered before Armature::create can find it by name.
    engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(kRozuzFile);
    UtilUI::setIsEnableAntiAlias_exportjson(kRozuzFile, false);
    m_pRozuz = engine::Armature::create("ui_ingame_rozuz");
    if (m_pRozuz && m_pLayout) {
        m_pLayout->addChild(m_pRozuz, 1);
        m_pRozuz->setPosition(engine::Vec2(-160.f, 180.f - e));
        m_pRozuz->setVisible(false);
        // The ends of the guide's movements drive the talk: without this callback the first page
        // would wait for a tap and "out" would never finish the talk.
        m_pRozuz->getAnimation()->setMovementEventCallFunc(
            [this](engine::Armature* a, engine::MovementEventType t, const std::string& n) {
                AnimeCallBack_lose(a, t, n);
            });
        m_pRozuz->setScale(3.f);
    } else {
        engine::log("GameEndScene: no armature ui_ingame_rozuz");
    }
    // Gives a widget the tag by which onClickUiW recognises it. The listener captures this, so the
    // widget must not be touched after the scene object is gone.
    auto wire = [this](Widget* w, int tag) {
        if (!w) return;
        w->setTag(tag);
        w->setTouchEnabled(true);
        w->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    };
    if (m_pLayout) {
        m_pTalk = Helper::seekWidgetByName(m_pLayout, "img_talk");
        m_pBubbleReplay = Helper::seekWidgetByPath(m_pLayout, "img_talk/btn_replay");
        m_pBubbleOk = Helper::seekWidgetByPath(m_pLayout, "img_talk/btn_ok");
        m_pBlack = Helper::seekWidgetByName(m_pLayout, "btn_black");
        m_pTip = Helper::seekWidgetByName(m_pLayout, "pn_tip");
    }
    for (auto [w, tag] : {std::pair{m_pBubbleReplay, int(kTagBubbleReplay)}, std::pair{m_pBubbleOk, int(kTagBubbleOk)},
                          std::pair{m_pBlack, int(kTagBlack)}}) {
        show(w, false);
        wire(w, tag);
    }
    for (Widget* w : {m_pBubbleReplay, m_pBubbleOk}) scene_util::SetWord(w, kWordOk);
    if (m_pBlack) {
        // With content adaptation on, the button would snap back to the size of its picture, also
        // when StartDialog changes that picture, and would no longer cover the screen.
        m_pBlack->ignoreContentAdaptWithSize(false);
        m_pBlack->setContentSize(engine::Size(1600.f, 960.f));
    }
    if (m_pTip) {
        show(m_pTip, false);
        wire(Helper::seekWidgetByName(m_pTip, "btn_next"), kTagTipNext);
        wire(Helper::seekWidgetByName(m_pTip, "btn_continue"), kTagTipContinue);
        scene_util::SetWord(Helper::seekWidgetByName(m_pTip, "btn_next"), kWordToResult);
        scene_util::SetWord(Helper::seekWidgetByName(m_pTip, "btn_continue"), kWordStay);
        fitTipBox();
    }
    // The talk window: a clipping panel inside the bubble holding the label's style and the text.
    if (m_pTalk) {
        m_pWindow = engine::ui::Layout::create();
        m_pWindow->setClippingEnabled(true);
        m_pWindow->setContentSize(engine::Size(kWindowWidth, kWindowHeight));
        m_pWindow->setPosition(engine::Vec2(3.f, 10.f));
        m_pTalk->addChild(m_pWindow);
        m_pTalkLabel = Helper::seekByName<engine::ui::Text>(m_pTalk, "lb_talk");
        if (m_pTalkLabel) {
            // Holds the label while it changes parents; removeFromParent could otherwise release
            // the last reference and destroy it.
            engine::RefPtr<engine::ui::Text> keep(m_pTalkLabel);
            UtilUI::setCustomFont(m_pTalkLabel);
            m_pTalkLabel->setFontSize(20.f);
            m_pTalkLabel->removeFromParent();
            m_pWindow->addChild(m_pTalkLabel);
            m_pTalkLabel->setPositionY(m_pTalkLabel->getPositionY() - 9.f);
            UtilUI::setTextPositionOffset(m_pTalkLabel);
        }
        m_pTalkText = UiColorText::create();
        m_pWindow->addChild(m_pTalkText);
        m_pTalk->setPosition(engine::Vec2(620.f, 100.f - e));
        m_pTalk->setVisible(false);
    }
    const int language = CGameRecord::m_sSingleton
                             ? int(sys_flags::field(CGameRecord::m_sSingleton->getSysSave()->sysFlags,
                                                    sys_flags::kLanguageShift, 5))
                             : 0;
    // How far showNextAnime moves the text up per tap; two of the languages use a smaller step.
    m_fLineStep = language == 9 || language == 11 ? 83.f : 90.f;
    loadDialogSlk();
    return true;
}

void GameEndScene::fitTipBox() {
    auto* label = Helper::seekByName<engine::ui::Text>(m_pTip, "lb_tip");
    if (!label) return;
    UtilUI::setCustomFont(label);
    UtilUI::setTextPositionOffset(label);
    // Set without a text area first, so the size measured below is that of the unwrapped text.
    label->setString(scene_util::Word(2));
    Widget* tipButton = Helper::seekWidgetByName(m_pTip, "btn_tip");
    if (tipButton) {
        tipButton->ignoreContentAdaptWithSize(false);
        tipButton->setContentSize(engine::Size(1600.f, 960.f));
    }
    const float W = label->getContentSize().width, h = label->getContentSize().height;
    if (W <= 540.f) return;
    float width = 540.f;
    // The number of lines needed at a width of 540; text that fits on one line has already
    // returned above.
    int n = int(std::ceil(W / 540.f));
    // From three lines on, a text block less than twice as wide as high is made wider by taking
    // away lines. With W 3200 and h 50 there are 6 lines and 540 / 300 is 1.8; 5 lines give a
    // width of 640, and 640 / 250 is 2.56, so it stops there.
    if (h > 0.f && n >= 3 && 540.f / (h * float(n)) < 2.f) {
        while (true) {
            const int m = n - 1;
            width = W / float(m);
            // From two lines it goes to a single line of full width and ends, which also keeps m
            // from reaching 0 as a divisor.
            if (n < 3) break;
            const float ratio = width / (h * float(m));
            n = m;
            if (ratio >= 2.f) break;
        }
    }
    label->setTextAreaSize(engine::Size(width, 0.f));
    label->setString(scene_util::Word(2));
    // Measured again because wrapping has changed the height; box and buttons are placed by this
    // value.
    const float H = label->getContentSize().height;
    if (Widget* bg = Helper::seekWidgetByName(m_pTip, "Image_9")) {
        bg->ignoreContentAdaptWithSize(false);
        bg->setContentSize(engine::Size(std::max(width + 30.f, 620.f), std::max(H + 120.f, 200.f)));
    }
    Widget* next = Helper::seekWidgetByName(m_pTip, "btn_next");
    // Puts the buttons just below the text but never higher than 312: y grows upwards, so the
    // smaller value is the lower place and a tall text pushes the buttons down.
    const float y = std::min(label->getPositionY() - H / 2.f - (next ? next->getContentSize().height : 0.f) / 2.f,
                             312.f);
    for (const char* name : {"btn_next", "btn_continue"})
        if (Widget* b = Helper::seekWidgetByName(m_pTip, name)) b->setPositionY(y);
}

void GameEndScene::loadDialogSlk() {
    m_table.clear();
    NewFileReadSLK* reader = NewFileReadSLK::OptimizeRead(kTable);
    if (!reader) {
        engine::log("GameEndScene: no dialogue table %s, the guide talks stay silent", kTable);
        // Only the guide's talks need the table. The talk after a lost stage takes its text from
        // the word list and still works.
        return;
    }
    for (int row = reader->GetSecondRow(); row != -1; row = reader->GetNextRow()) {
        const int id = reader->GetInt("dialogID");
        if (m_table.count(id)) continue;  // the first row of an id counts
        GuideDialogRow r;
        const std::string lang = reader->GetString("lang_idx");
        // A word reference in "lang_idx" takes precedence over the plain "content" column.
        r.content = lang.empty() ? std::string(reader->GetString("content")) : scene_util::Word(WordOfLangIdx(lang));
        r.appear = reader->GetString("appear_anime");
        if (r.appear.empty()) r.appear = "in";
        m_table.emplace(id, std::move(r));
    }
    NewFileReadSLK::OptimizeClose(reader);
}

// The pointer leads into m_table and is valid until loadDialogSlk clears it.
const GuideDialogRow* GameEndScene::rowOf(int id) const {
    auto it = m_table.find(id);
    return it == m_table.end() ? nullptr : &it->second;
}

// 1 is sent when a talk or video begins and 2 when it ends; each path that sends the first has to
// reach the second.
void GameEndScene::lock(int event) {
    if (m_onLock) m_onLock(this, event);
}

// The name is recorded even without an armature, because showNextAnime tests it to see whether the
// guide is already leaving.
void GameEndScene::playRozuz(const std::string& movement) {
    m_strRozuzMove = movement;
    if (m_pRozuz) m_pRozuz->getAnimation()->play(movement);
}

void GameEndScene::playWin(const std::string& movement) {
    m_strWinMove = movement;
    if (m_pWin) m_pWin->getAnimation()->play(movement);
}

// Keeps the handle so that the voice can be stopped later. Without sound it is -1, and the users
// of it act only on 1 or more.
void GameEndScene::playVoice(const char* name) {
    SoundEnvelope* s = SoundEnvelope::m_sSingleton;
    m_nVoice = s ? s->ConvMultiHandles(s->PlayEnve(name, 10, 1024), false) : -1;
}

// The id selects what happens: 51, 52 and 55 start a battle event without any talk, 21 to 49 play
// the video named in the row's content, and the rest open a talk. All of them need a row in the
// table, even the battle events.
void GameEndScene::showGuideTalk(int id) {
    const GuideDialogRow* row = rowOf(id);
    if (!row) {
        engine::log("GameEndScene: no dialogue row %d", id);
        return;
    }
    if (id == 55 || id == 52 || id == 51) {
        BattleRecord* b = CityMgr::m_sSingleton ? CityMgr::m_sSingleton->getBattleRecord() : nullptr;
        if (!b) {
            engine::log("GameEndScene: no battle record, guide tip %d starts nothing", id);
            return;
        }
        if (id == 51) b->StartAirCraft();
        if (id == 52) b->StartSacrificeProcess();
        if (id == 55) b->StartAngelDetect();
        return;
    }
    // Comes after the battle events have returned, since those have no closing step that would
    // send the matching 2.
    lock(1);
    // AnimeCallBack_lose and pageDone treat some ids specially and read them from here.
    m_nCurDialog = id;
    if (id >= 21 && id <= 49) {
        VideoDada* video = VideoDada::create(row->content, true, [this] { VideoCallBack(); });
        if (CCZanTaskManager* m = CCZanTaskManager::m_pManager) {
            m->Add("StartUpScene", nullptr, 0, video, 0);
        } else {
            engine::log("GameEndScene: no task manager, video %s not played", row->content.c_str());
            // With no manager to take the video, its reference is given up here.
            video->release();
        }
        if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->CreateWindySd(0, 0);
        return;
    }
    // StartDialog chooses its text by the mode, so the mode is set first.
    m_nTalkMode = kTalkGuide;
    StartDialog(id);
}

// Undoes what showGuideTalk set up for a video: it unlocks, lets the tip process go on, removes
// the task by the name it was added under and releases the sound.
void GameEndScene::VideoCallBack() {
    lock(2);
    if (CityMgr* city = CityMgr::m_sSingleton) city->JackarooTipProcess(nullptr, -1);
    if (CCZanTaskManager* m = CCZanTaskManager::m_pManager) m->Remove("StartUpScene");
    if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->ReleaseWindySd(0);
}

void GameEndScene::StartDialog(int id) {
    m_pages.clear();
    m_strAppear = "in";
    std::string content;
    bool split = false;
    if (m_nTalkMode == kTalkFail) {
        // The guide enters a lost stage with one of two movements; AnimeCallBack_lose knows both
        // by name and opens the first page after either.
        m_strAppear = PlatRangeRand(2) == 1 ? "defeated" : "neurotic";
        const int s = stageId();
        content = scene_util::Word(s == 10 ? 28 : s == 11 ? 45 : 1);
        split = true;
    } else if (m_nTalkMode == kTalkGuide) {
        if (const GuideDialogRow* row = rowOf(id)) {
            m_strAppear = row->appear;
            content = row->content;
            split = true;
        }
    }
    // Cuts at each bar, so "a|b" gives two pages. An empty content still gives one empty page, and
    // a bar at the end adds an empty last one.
    if (split) {
        size_t from = 0;
        while (true) {
            const size_t bar = content.find('|', from);
            m_pages.push_back(content.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
    }
    if (auto* black = dynamic_cast<engine::ui::Button*>(m_pBlack)) {
        const char* picture = stage() && stage()->m_nMaskState == 1 ? "clear.png" : "bg_black.png";
        // Pressed and normal get the same picture, so the cover does not flicker when it is
        // tapped.
        black->loadTextureNormal(picture, engine::ui::TextureResType::PLIST);
        black->loadTexturePressed(picture, engine::ui::TextureResType::PLIST);
    }
    m_nPageIndex = 0;
    // There is no unfinished page yet; false would make the first step scroll a text instead of
    // opening page 0.
    m_bPageComplete = true;
    show(m_pBlack, true);
    show(m_pRozuz, true);
    // No page is opened here: the end of this movement does it through AnimeCallBack_lose, or an
    // earlier tap on the cover.
    playRozuz(m_strAppear);
    playVoice(m_strAppear == "in" ? "rozuz_flyin_slow" : "rozuz_flyin");
}

void GameEndScene::pageDone() {
    m_bPageComplete = true;
    // Dialogue 54 is the one that closes by its OK button, shown with the last page. The test
    // needs the index of the page just finished, so it comes before the increment.
    show(m_pBubbleOk, m_nCurDialog == 54 && m_nTalkMode == kTalkGuide && m_nPageIndex + 1 == int(m_pages.size()));
    ++m_nPageIndex;
}

// Takes one step per call: it opens the next page, scrolls on in a page taller than the window, or
// closes the talk once the pages are used up.
void GameEndScene::showNextAnime() {
    const int P = int(m_pages.size());
    if (m_nPageIndex < P && m_bPageComplete) {
        const Page page = ParsePage(m_pages[size_t(m_nPageIndex)]);
        const char* voice = "talk_rozuz_short";
        const char* movement = "talk";
        if (page.emoji == 1) {
            movement = "drip";
            voice = "rozuz_deathpower";
        } else if (page.emoji > 1) {
            // Numbers above 1, including the 10 for an unreadable tag, leave the guide in the
            // movement already playing. No tag and 0 both mean "talk".
            movement = nullptr;
        }
        if (movement) playRozuz(movement);
        show(m_pTalk, true);
        if (m_pTalkText) {
            m_pTalkText->setPositionY(0.f);
            m_pTalkText->setColorText(52, m_pTalkLabel, page.text, engine::Size());
        }
        SoundEnvelope* s = SoundEnvelope::m_sSingleton;
        // The old voice has to be dealt with before playVoice, which overwrites its handle.
        if (s && m_nVoice >= 1) s->StopSdInstead(m_nVoice);
        playVoice(voice);
        if (s) s->CleanInstead();
        const float height = m_pTalkText ? m_pTalkText->getContentSize().height : 0.f;
        if (height > kWindowHeight) {
            m_bPageComplete = false;
            // The part visible at once counts as the first window. A text 2.5 windows high then
            // takes two more taps, as the count goes to 2 and then 3.
            m_fScrolled = kWindowHeight;
        } else {
            pageDone();
        }
        return;
    }
    if (m_nPageIndex < P) {
        m_fScrolled += kWindowHeight;
        if (m_pTalkText) m_pTalkText->setPositionY(m_pTalkText->getPositionY() + m_fLineStep);
        if (m_fScrolled >= (m_pTalkText ? m_pTalkText->getContentSize().height : 0.f)) pageDone();
        return;
    }
    // The guide is already leaving; another tap must not start the movement again and delay its
    // end callback.
    if (m_strRozuzMove == "out") return;
    // After a lost stage the talk waits for the replay button. A guide talk leaves by itself,
    // except 54, which falls through both branches and waits for OK.
    if (m_nTalkMode == kTalkFail) {
        if (m_pTalkText) m_pTalkText->setColorText(52, m_pTalkLabel, "", engine::Size());
        show(m_pBubbleReplay, true);
    } else if (m_nTalkMode == kTalkGuide && m_nCurDialog != 54) {
        if (m_pTalkText) m_pTalkText->setColorText(52, m_pTalkLabel, "", engine::Size());
        playRozuz("out");
        show(m_pTalk, false);
        scene_util::PlayClick("rozuz_flyout");
    }
    if (m_nVoice >= 1) {
        if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->StopSdImmediately(m_nVoice);
        // Forgetting the handle keeps a further tap from stopping the same voice again.
        m_nVoice = -1;
    }
}

void GameEndScene::AnimeCallBack_lose(engine::Armature*, engine::MovementEventType type, const std::string& name) {
    if (type != engine::MovementEventType::COMPLETE) return;
    if (m_nTalkMode == kTalkGuide) {
        // The talk is over only when the guide has left the picture, so the stage is moved on here
        // and not at the tap. Dialogue 54 and 60 to 62 also advance the end sequence.
        if (name == "out") {
            lock(2);
            show(m_pBlack, false);
            show(m_pRozuz, false);
            if (CityMgr* city = CityMgr::m_sSingleton) city->JackarooTipProcess(nullptr, -1);
            if (CStageInfoMgr* s = stage()) {
                if (m_nCurDialog == 54) s->moveEndStep(14);
                if (m_nCurDialog >= 60 && m_nCurDialog <= 62) {
                    s->moveStageState(10);
                    s->moveEndStep(16);
                }
            }
        } else if (name == m_strAppear) {
            showNextAnime();
        }
    } else if (m_nTalkMode == kTalkFail) {
        if (name == "defeated" || name == "neurotic") {
            showNextAnime();
        } else if (name == "out" && m_onScore) {
            // The lock is lifted before the score function runs, since that may replace this
            // scene.
            lock(2);
            m_onScore(false);
        }
    }
}

void GameEndScene::showEndScene(bool show_, bool win) {
    if (!show_) return;
    const int s = stageId();
    if (!win) {
        lock(1);
        m_nTalkMode = kTalkFail;
        // In fail mode no table row is looked up, so the id is a mere filler.
        StartDialog(-1);
    } else if (s == 10) {
        // Stage 10 shows its bonus button instead of the win armature; a win in stage 9 or 15
        // shows nothing from here.
        show(m_pBonus, true);
    } else if (s != 9 && s != 15) {
        if (m_pWinButton) m_pWinButton->setTouchEnabled(true);
        show(m_pBubbleReplay, false);
        show(m_pWin, true);
        playWin("in");
    }
}

void GameEndScene::AnimeCallBack_win(engine::Armature*, engine::MovementEventType type, const std::string& name) {
    if (type != engine::MovementEventType::COMPLETE) return;
    if (name == "in") {
        playWin("idle#1");
        // The idle timer starts only after the entrance, so an idle movement cannot cut it short.
        scheduleUpdate();
    } else if (name == "click_out" && m_onScore) {
        m_onScore(true);
    }
}

void GameEndScene::update(float dt) {
    m_fIdle += dt;
    // A new idle movement is chosen after more than 15 seconds, and the count then starts again
    // from 0.
    if (m_fIdle <= 15.f) return;
    playWin(kIdles[PlatRangeRand(6)]);
    m_fIdle = 0.f;
}

void GameEndScene::onClickUiW(engine::Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    auto* w = dynamic_cast<Widget*>(sender);
    switch (w ? w->getTag() : 0) {
        case kTagWin:
            if (SoundEnvelope* s = SoundEnvelope::m_sSingleton) s->PlayEnve("nom_button_click_4", 10, 5120);
            // The game is held while the question is open. "btn_continue" resumes it, while
            // "btn_next" leaves it paused and goes on to the score.
            if (CityMgr* city = CityMgr::m_sSingleton) city->PauseGame(true, 0);
            show(m_pTip, true);
            break;
        // Both buttons only send the guide away; what follows is decided in AnimeCallBack_lose by
        // the talk mode when "out" ends.
        case kTagBubbleReplay:
        case kTagBubbleOk:
            scene_util::PlayClick("nom_button_click");
            show(m_pTalk, false);
            playRozuz("out");
            scene_util::PlayClick("rozuz_flyout");
            break;
        case kTagBlack:
            if (m_pBlack && m_pBlack->isVisible()) showNextAnime();
            break;
        case kTagTipNext:
            show(m_pTip, false);
            playWin("click_out");
            // An idle movement started now would replace "click_out", and the end of that movement
            // is what calls m_onScore.
            unscheduleUpdate();
            break;
        case kTagTipContinue:
            scene_util::PlayClick("nom_button_click");
            if (CityMgr* city = CityMgr::m_sSingleton) city->PauseGame(false, 0);
            show(m_pTip, false);
            break;
        case kTagBonus:
            unscheduleUpdate();
            if (m_onScore) m_onScore(true);
            else engine::log("GameEndScene: no score function set, the bonus button opens nothing");
            break;
        default: break;
    }
}

// Has to be called before showEndScene reports a win. The end of "in" and "click_out" arrives
// through the callback set here, so without an armature the win never reaches the score by this
// button.
void GameEndScene::addWinArma_and_Btn(engine::Armature* armature, Widget* button) {
    m_pWin = armature;
    if (m_pWin) {
        m_pWin->setVisible(false);
        m_pWin->getAnimation()->setMovementEventCallFunc([this](engine::Armature* a, engine::MovementEventType t,
                                                                const std::string& n) { AnimeCallBack_win(a, t, n); });
    }
    m_pWinButton = button;
    if (m_pWinButton) {
        // The button ignores taps until showEndScene enables it for a win.
        m_pWinButton->setTouchEnabled(false);
        m_pWinButton->setTag(kTagWin);
        m_pWinButton->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    }
}

// Leaves the widget's visibility as it is; showEndScene makes it visible on a win in stage 10.
void GameEndScene::addWinButton_forBonus(Widget* button) {
    m_pBonus = button;
    if (m_pBonus) {
        m_pBonus->setTag(kTagBonus);
        m_pBonus->setTouchEnabled(true);
        m_pBonus->addTouchEventListener([this](engine::Ref* s, TouchType t) { onClickUiW(s, t); });
    }
}

// getChildByName looks at direct children only, which is what keeps the button of the same name
// inside "pn_tip" out; a recursive search as in init could return that one.
Widget* GameEndScene::getWinButton() const {
    // The layout's own "btn_next", not the question's.
    return m_pLayout ? dynamic_cast<Widget*>(m_pLayout->getChildByName("btn_next")) : nullptr;
}
