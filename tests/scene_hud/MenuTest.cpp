// The head-up display on the sample layout: the pump of the stage model's codes and what holds it
// back, the stage's end, the top bar, the wanted heads and hearts, the newspaper, the notice roll,
// the secrets button and the buttons.
#include <cmath>
#include <functional>

#include "Common/NewFileReadSLK.h"
#include "Common/PlatClock.h"
#include "Record/AchieveMgr.h"
#include "Scene/GameAchieveEffect.h"
#include "Scene/GameClock.h"
#include "Scene/GameEndScene.h"
#include "Scene/GamePause.h"
#include "Scene/GameScore.h"
#include "Scene/SceneFlow.h"
#include "UI/UIMsgBox.h"
#include "UI/UiColorText.h"
#include "UI/UiCommonMsgBox.h"
#include "clock/Clock.h"
#include "engine/Armature.h"
#include "engine/ArmatureAnimation.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/MessageBox.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widgets.h"
#include "tests/common_table/SylkText.h"
#include "tests/scene_hud/HudFixture.h"

using engine::ui::Helper;
using engine::ui::Widget;
using Touch = engine::ui::Widget::TouchEventType;

namespace hud_test {
namespace {

// Values that Build copies into the stage model, so a test changes just the fields it is about.
// The defaults fit together: the last mark equals the full count of 10, and there are three marks,
// three wanted ids and three hearts.
struct StageSetup {
    int id = 8;
    int16_t full = 10;
    // Kill counts at which a star lights. With full = 10 the second mark stands at 6/10 of the
    // bar, which StarsByStage checks as 0.6 of its width.
    std::vector<int16_t> marks = {3, 6, 10};
    // Build makes map objects for the first two ids and leaves 503 without one, so the third head
    // has a target the hub cannot find.
    std::vector<int32_t> wanted = {501, 502, 503};
    int16_t hearts = 3;
    // Goes to m_nCutOpening. Of the values tried in the skip test, 52 shows the skip button, while
    // 50 and 51 do not.
    int16_t start = 50;
};

// Fixture for the HUD tests. SetUp brings up the engine but no HUD; a test calls Build for that,
// then changes the stage model through raise, lets frames run with Step and reads the widgets or
// the events list. A test that builds more than once takes the old HUD off the scene and clears
// the hub's controller in between.
class Menu : public Hud {
protected:
    // The clock is switched and the ticks are initialised before Hud::SetUp, because that already
    // runs a frame and should do so on simulated time.
    void SetUp() override {
        platform::clock::useSimulated();
        _PlatTickInit();
        Hud::SetUp();
        RegisterSceneTasks(manager);
        manager->Add("UiCommonMsgBox");
        Frames(1);
        // The local pointer is not kept: later code reaches the manager through
        // AchieveMgr::m_sSingleton, and TearDown deletes it from there.
        auto* achieve = new AchieveMgr();
        achieve->loadSlk("no/such.slk");
        for (int id : {101, 102}) {
            // The two items get different icons so that the pop-up test can tell from iconPath()
            // which of them is showing.
            AchieveItem a(int16_t(id), uint8_t(id - 100), 1, false);
            a.icon = id == 101 ? "ach_demo" : "ach_target";
            ASSERT_TRUE(achieve->AddItem(a));
        }
    }
    void TearDown() override {
        if (city) city->setGameMenu(nullptr);
        city->setBattleRecord(nullptr);
        // The hub was given a plain pointer to the controller, so that pointer is cleared first
        // and the controller is freed after it. Both happen before Hud::TearDown, which destroys
        // the hub itself.
        battle.reset();
        delete AchieveMgr::m_sSingleton;
        Hud::TearDown();
        platform::clock::useReal();
    }
    // The stage model, a controller with two reports and an angel report, the overlays and the HUD
    // wired as the play scene wires them.
    void Build(const StageSetup& s = StageSetup()) {
        // State and end step of a stage still being played. The end tests overwrite this pair
        // after Build, since a value set earlier would be lost here.
        stage->m_nStageState = 9;
        stage->m_nEndScoreStep = 13;
        // The model has to be complete before makeHud further down, as the HUD sizes its stars,
        // heads and hearts from these values.
        stage->m_iStageId = s.id;
        stage->m_strStageName = "meadow";
        stage->m_nKillTarget = s.full;
        stage->m_vKillMilestones = s.marks;
        stage->m_vKillWanted = s.wanted;
        stage->m_nLeftHP = s.hearts;
        stage->m_nCutOpening = s.start;
        // No object has this id unless a test calls object(900); until then FindVillByID answers
        // null for it.
        stage->m_iMenuControlObj = 900;
        // On a repeated Build, object() puts a new actor under the same id. The earlier one stays
        // in owned until TearDown, so pointers to it remain valid for the rest of the test.
        for (int32_t id : s.wanted)
            if (id != 503) object(id);
        battle = std::make_unique<BattleRecord>();
        city->setBattleRecord(battle.get());
        // Four reports for the stage named above, all with limitKill 1. 7003 has an empty picture
        // and 8800001 is the angel report; ReportsComeOneAtATime relies on both.
        const std::string news = sylk_text::fromGrid({{"newsID", "UseStage", "paperPic", "limitKill"},
                                                      {"=0"},
                                                      {"=7001", "meadow", "news_7001", "=1"},
                                                      {"=7002", "meadow", "news_7002", "=1"},
                                                      {"=7003", "meadow", "", "=1"},
                                                      {"=8800001", "meadow", "news_8800001", "=1"}});
        NewFileReadSLK table;
        table.setCharsetConvert(false);
        ASSERT_TRUE(table.GetInfoFromMemory(const_cast<char*>(news.data()), unsigned(news.size())));
        battle->getTabloid()->LoadFromTable(table);
        // The members are plain pointers and the scene holds the nodes, so taking an overlay off
        // the scene gives up the hold that addChild took.
        end = GameEndScene::create();
        score = GameScore::create();
        pause = GamePause::create();
        popup = GameAchieveEffect::create();
        gallery = GameGallery::create();
        tip = GameGalleryTip::create();
        for (engine::Node* n : std::initializer_list<engine::Node*>{end, score, pause, popup, gallery, tip})
            scene->addChild(n);
        // The callbacks write what they receive to events as text, so a test can compare the order
        // of calls across the end scene, the score screen and the HUD in one list.
        end->setScreenLockCallback([this](engine::Node*, int e) { events.push_back("end lock " + std::to_string(e)); });
        score->setStageLifeCallback([this](int life) { events.push_back("score life " + std::to_string(life)); });
        score->setOnClickWCallback([this](engine::Ref* s, Touch) {
            // A sender that is not a widget is recorded with tag 0 instead of being dereferenced.
            auto* w = dynamic_cast<Widget*>(s);
            events.push_back("score click " + std::to_string(w ? w->getTag() : 0));
        });
        hud = makeHud();
        ASSERT_NE(hud, nullptr);
        // The hub learns of the HUD here, so stage-side calls such as setRollNoticeText can reach
        // it; TearDown takes the pointer back.
        city->setGameMenu(hud);
        hud->setOnClickWCallback([this](engine::Ref* s, Touch t) {
            auto* w = dynamic_cast<Widget*>(s);
            events.push_back("click " + std::to_string(w ? w->getTag() : 0) + " " + std::to_string(int(t)));
        });
        hud->setStageLifeCallback([this](int life) { events.push_back("hud life " + std::to_string(life)); });
        hud->setachieveEffect(popup);
        // The overlays are handed over before the refresh flag goes up, because the first pumped
        // frame may already need them.
        hud->setEndScene(end, score, pause);
        hud->setGalleryUI(tip, gallery);
        stage->m_bRefresh = true;
        Step(1);  // the codes a new stage starts with
        // Callbacks from the starting codes are dropped, so a test finds just the events it caused
        // itself.
        events.clear();
    }
    // Frames of 1/60 s on the simulated clock.
    void Step(int n) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the frame, so the frame sees the new time. Each step adds
            // 16667 microseconds, hence 60 steps make 1000.02 ms and a timer of exactly one second
            // has run out after them.
            platform::clock::advanceMicros(16667);
            Frames(1);
        }
    }
    Widget* w(const std::string& path) { return Helper::seekWidgetByPath(hud->getLayout(), path); }
    // A widget that is absent or of another type gives "?", which fails the comparison with a
    // readable value instead of crashing.
    std::string text(const std::string& path) {
        auto* bm = dynamic_cast<engine::ui::TextBMFont*>(w(path));
        return bm ? bm->getString() : "?";
    }
    std::string played() { return SoundEnvelope::m_sSingleton->Mixer().LastPlayed(); }
    // Applies the change first and sets the flag after it. Nothing is handed out yet: the pump
    // runs in the next frame, so a Step has to follow before anything is checked.
    void raise(std::function<void()> f) {
        f();
        stage->m_bRefresh = true;
    }
    // Sends both halves of a tap straight to the HUD's handler, without the engine's touch
    // dispatch. With a null widget the ASSERT records the failure and returns before the handler
    // is called.
    void tap(Widget* b) {
        ASSERT_NE(b, nullptr);
        hud->onClickUiW(b, Touch::BEGAN);
        hud->onClickUiW(b, Touch::ENDED);
    }
    // Counts the report on the open paper as well, since that one leaves the queue when the paper
    // closes.
    int queued() { return int(stage->m_vTabloidFresh.size()); }
    void report(int id) { stage->setTabloid(battle->FindTabloId(id)); }

    std::unique_ptr<BattleRecord> battle;
    GameMenu* hud = nullptr;
    GameEndScene* end = nullptr;
    GameScore* score = nullptr;
    GamePause* pause = nullptr;
    GameAchieveEffect* popup = nullptr;
    GameGallery* gallery = nullptr;
    GameGalleryTip* tip = nullptr;
    std::vector<std::string> events;
};

TEST_F(Menu, LayoutHoldsEveryWidgetTheHudNames) {
    Build();
    // Paths from the root of the HUD's layout. A renamed or moved widget in the layout fails here
    // with its path, before other tests fail on its null pointer.
    const char* paths[] = {"pn_task/btn_stop",
                           "pn_task/btn_replay",
                           "pn_task/img_BG/img_bar",
                           "pn_task/img_BG/txt_killcount",
                           "pn_task/txt_score",
                           "pn_task/img_scoreBG",
                           "pn_task/img_soul",
                           "pn_task/pn_stars",
                           "pn_task/img_star0",
                           "pn_task/img_star0/img_star",
                           "pn_task/img_star0/txt_count",
                           "pn_task/img_star0/img_topbar",
                           "pn_task/img_combo",
                           "pn_task/img_combo/txt_combo",
                           "pn_task/btn_tar",
                           "pn_task/pn_wantedCenter",
                           "pn_hearts/pn_weather/pn_type3/img_weather",
                           "pn_hearts/pn_weather/pn_type3/btn_obj",
                           "pn_hearts/img_heart",
                           "pn_notice/pn_cut/lb_txt",
                           "pn_paper/btn_clear",
                           "pn_paper/img_paper",
                           "pn_screenBroken/btn_clear",
                           "pn_eye/btn_eye",
                           "pn_eye/btn_eye/txt_count",
                           "pn_eye/lb_notice",
                           "pn_skip/btn_skip"};
    for (const char* p : paths) EXPECT_NE(w(p), nullptr) << p;
    for (const char* p : {"img_head", "img_killed", "img_guide"})
        EXPECT_NE(Helper::seekWidgetByName(hud->wantedHeads().at(0), p), nullptr) << p;
    // The armatures: the broken screen on its button, the angel on the paper, a trophy per star,
    // a heart per heart.
    EXPECT_NE(hud->hurtArmature(), nullptr);
    EXPECT_NE(hud->angelArmature(), nullptr);
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(hud->stars().size(), 3u);
    EXPECT_NE(hud->stars()[0]->getChildByName("arma_topbar"), nullptr);
    EXPECT_EQ(hud->hearts().size(), 3u);
    // The log also tells of pictures that could not be read and nodes that could not be made,
    // which a lookup of the widget alone would not show.
    for (const std::string& l : log) EXPECT_EQ(l.find("not read"), std::string::npos) << l;
    EXPECT_EQ(Count("not made"), 0);
}

// The cases run in order on one HUD and build on each other: 104 ends the guide that 103 began,
// and 108 hides the button that 105 showed. The number in a case's name is the code it raises,
// with the adjust value after the slash.
TEST_F(Menu, PumpHandsEachCodeToItsWidget) {
    Build();
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::function<void()> check;
    } cases[] = {
        {"19 kills and score",
         [&] {
             // One kill of the full 10 scales the bar to 1/10, the 0.1 checked below.
             stage->m_nCompleteKill = 1;
             stage->m_iCompleteScore = 120;
             stage->m_bSoulBooked = true;
         },
         [&] {
             EXPECT_EQ(text("pn_task/txt_score"), "120");
             EXPECT_FLOAT_EQ(hud->killBar()->getScaleX(), 0.1f);
         }},
        {"20 wanted kill", [&] { stage->m_vWantedToShow = {502}; },
         [&] {
             // 502 is the second wanted id, so head 1 gets the killed picture and stops taking
             // touches while head 0 stays as it was.
             EXPECT_TRUE(Helper::seekWidgetByName(hud->wantedHeads()[1], "img_killed")->isVisible());
             EXPECT_FALSE(hud->wantedHeads()[1]->isTouchEnabled());
             EXPECT_TRUE(hud->wantedHeads()[0]->isTouchEnabled());
         }},
        {"22 hearts redrawn", [&] { stage->m_chHeartsCode = 1; },
         [&] { EXPECT_EQ(hud->hearts()[2]->getAnimation()->getLastMovementID(), "full#0#1"); }},
        {"25 chapter", [&] { stage->gsChapterChange(1, false); }, [&] { EXPECT_EQ(Count("dropped"), 0); }},
        {"26/101 heart guide", [&] { stage->setUIAdjust(101); }, [&] { EXPECT_TRUE(hud->hearts()[0]->isVisible()); }},
        {"26/102 wanted guide", [&] { stage->setUIAdjust(102); },
         [&] { EXPECT_FALSE(Helper::seekWidgetByName(hud->wantedHeads()[0], "img_guide")->isVisible()); }},
        {"26/103 gallery guide", [&] { stage->setUIAdjust(103); },
         [&] { EXPECT_EQ(text("pn_eye/btn_eye/txt_count"), "1/2"); }},
        {"26/104 gallery guide ends", [&] { stage->setUIAdjust(104); },
         [&] { EXPECT_EQ(text("pn_eye/btn_eye/txt_count"), "2/" + std::to_string(gallery->getMaxCount())); }},
        {"26/105 replay guide", [&] { stage->setUIAdjust(105); },
         [&] {
             EXPECT_TRUE(w("pn_task/btn_replay")->isVisible());
             EXPECT_GT(w("pn_task/btn_replay")->getNumberOfRunningActions(), 0u);
         }},
        {"26/108 replay guide ends", [&] { stage->setUIAdjust(108); },
         [&] { EXPECT_FALSE(w("pn_task/btn_replay")->isVisible()); }},
        {"26/106 gallery shake", [&] { stage->setUIAdjust(106); },
         [&] { EXPECT_GT(w("pn_eye/btn_eye")->getNumberOfRunningActions(), 0u); }},
        {"26/107 notice of word 21", [&] { stage->setUIAdjust(107); },
         [&] {
             EXPECT_TRUE(w("pn_notice")->isVisible());
             EXPECT_EQ(dynamic_cast<engine::ui::Text*>(w("pn_notice/pn_cut/lb_txt"))->getString(),
                       CLanguageWord::m_sSingleton->GetRelativeWord(21));
             // Without this check an absent word would pass the comparison above as two equal
             // empty strings.
             EXPECT_FALSE(CLanguageWord::m_sSingleton->GetRelativeWord(21).empty());
             // -1 stands for a notice with no end time, which rolls until it is stopped.
             EXPECT_EQ(hud->noticeEndTime(), -1.0);
         }},
        {"26/109 unknown", [&] { stage->setUIAdjust(109); }, [&] {}},
        {"27 guide tip", [&] { stage->TriggerJackaroo(3); }, [&] { EXPECT_EQ(end->currentDialogue(), 3); }},
        {"21 combo",
         [&] {
             // Comes last in the table because the voice it starts holds the pump, and a case
             // after it would wait for that sound.
             stage->m_nCurCombo = 3;
             stage->m_bKillChanged = true;
         },
         [&] {
             EXPECT_EQ(text("pn_task/img_combo/txt_combo"), "3");
             EXPECT_EQ(hud->comboVoice().level, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raise(c.raise);
        // 20 steps are about 333 ms, just over the 0.3 s step of the kill bar.
        Step(20);  // the counters' and the bar's runs end
        c.check();
    }
    // The flag goes down once the pump has handed out everything, so no code of the table was left
    // waiting.
    EXPECT_EQ(stage->m_bRefresh, false);
}

TEST_F(Menu, CodesWaitForTheAnimationsTheyWouldDisturb) {
    Build();
    auto combo = [&](int c) {
        raise([&] {
            stage->m_nCurCombo = int16_t(c);
            stage->m_bKillChanged = true;
        });
    };
    // The kill bar's 0.3 s step: a second kill's code waits for it.
    raise([&] {
        stage->m_nCompleteKill = 2;
        stage->m_bSoulBooked = true;
    });
    Step(1);
    // A combo of 0 has no voice. The wait seen here can therefore come from the bar alone, and
    // taking the code starts no new hold.
    combo(0);
    Step(1);
    EXPECT_TRUE(stage->m_bKillChanged);
    // With the step before it this makes 21 frames since the code was raised, about 350 ms, so the
    // 0.3 s bar step is over.
    Step(20);
    EXPECT_FALSE(stage->m_bKillChanged);

    // A held sound (the combo voice): at most 6000 ms of game time.
    combo(5);
    Step(1);
    // If no sound were held, the waiting below would prove nothing about it.
    ASSERT_NE(hud->heldSound(), -1);
    // After 5 a combo of 6 has no voice of its own, so its release is not followed by another
    // hold.
    combo(6);
    // 300 steps are 5.0 s, still under the limit of 6000 ms; the 70 after them bring it to about
    // 6.17 s, past it.
    Step(300);
    EXPECT_TRUE(stage->m_bKillChanged) << "held for 5 s";
    Step(70);
    EXPECT_FALSE(stage->m_bKillChanged) << "released after 6 s";

    // The newspaper's fly-in.
    report(7001);
    Step(1);
    ASSERT_TRUE(hud->isPaperOpen());
    combo(0);
    Step(1);
    EXPECT_TRUE(stage->m_bKillChanged);
    // The paper is still open here: its fly-in holds the pump, but the open paper does not.
    Step(20);
    EXPECT_FALSE(stage->m_bKillChanged);
    tap(w("pn_paper/btn_clear"));
    city->PauseGame(false, 1);  // the hub's resume countdown, which no stage step runs here

    // The hurt animation.
    stage->m_nLeftHP = 2;
    // The model went from three hearts to two just before, and this loss is what makes the code
    // start the hurt animation.
    raise([&] { stage->m_chHeartsCode = 2; });
    Step(1);
    ASSERT_TRUE(hud->hurtBusy());
    combo(1);
    Step(10);
    EXPECT_TRUE(stage->m_bKillChanged);
    Step(60);
    EXPECT_FALSE(hud->hurtBusy());

    // The pop-up: two achievements of one step 2.5 s apart; the clock code is taken meanwhile.
    Step(400);  // whatever still holds from above
    AchieveMgr::m_sSingleton->pushProgress(101, 1, false);
    AchieveMgr::m_sSingleton->pushProgress(102, 1, false);
    raise([&] { stage->m_bAchieveWaits = true; });
    Step(1);
    ASSERT_TRUE(popup->isLockScreen());
    // The pump takes one achievement at a time, so the flag stays up while another is queued.
    EXPECT_TRUE(stage->m_bAchieveWaits) << "the second waits";
    stage->setClockMove(7);
    Step(1);
    EXPECT_FALSE(stage->m_bClockChanged) << "code 24 is taken while the pop-up holds";
    const std::string firstIcon = popup->iconPath();
    // Starts at 1 for the step just taken with the clock code, so the count runs from the frame
    // that opened the first pop-up.
    int frames = 1;
    // The bound of 400 turns a pop-up that does not change into a failed check instead of an
    // endless loop.
    while (popup->iconPath() == firstIcon && frames < 400) {
        Step(1);
        ++frames;
    }
    // 2.5 s at 60 frames a second are 150 frames; the margin of 3 covers rounding at either end.
    EXPECT_NEAR(frames, 150, 3);
    EXPECT_TRUE(popup->isLockScreen()) << "the second pop-up";
    EXPECT_FALSE(stage->m_bAchieveWaits);
}

// Sets end step and state by hand for one stage after another and compares the callbacks that
// follow. Each round builds its own HUD and clears up after itself, so no event or pause carries
// over.
TEST_F(Menu, StageEndOpensOneDialogueOrOneResult) {
    struct Case {
        int stage;
        int16_t step, state;
        std::vector<std::string> want;  // the events, in order
        bool paused;
    } cases[] = {
        {8, 14, 10, {}, false},               // the win sequence only
        {8, 16, 10, {"score life 4"}, true},  // the result screen
        {8, 14, 11, {"end lock 1"}, true},    // failure dialogue
        {8, 16, 11, {"end lock 1"}, true},    // failure at 16
        {1, 16, 10, {"hud life 4", "score click 0"}, false},
        {14, 16, 12, {"hud life 4", "score click 0"}, false},
        {15, 16, 10, {"hud life 4", "score click 0"}, false},
        {9, 16, 10, {"score life 4"}, true},
        {10, 16, 10, {"score life 4"}, true},
        {11, 16, 12, {"score life 4"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage) + " step " + std::to_string(c.step) + " state " +
                     std::to_string(c.state));
        StageSetup s;
        s.id = c.stage;
        Build(s);
        // Written after Build, which has just set the pair to 13 and 9.
        stage->m_nEndScoreStep = c.step;
        stage->m_nStageState = c.state;
        // Three frames rather than one, so that a dialogue or result opened again in a later frame
        // would show up as a second event.
        Step(3);
        std::vector<std::string> got;
        // rfind with position 0 tests for a prefix. It drops the HUD's own "click" entries but
        // keeps "score click", which begins with another word.
        for (const std::string& e : events)
            if (e.rfind("click", 0) != 0) got.push_back(e);
        // For these stages the tag in the event is the button's own number, so it is replaced by 0
        // before comparing.
        if (c.stage == 1 || c.stage == 14 || c.stage == 15) {
            // The next stage starts through the result screen's next button, whatever its tag.
            for (std::string& e : got)
                if (e.rfind("score click", 0) == 0) e = "score click 0";
        }
        EXPECT_EQ(got, c.want);
        // A pause may be asked for but not yet in force, and either counts as paused.
        EXPECT_EQ(city->getPauseState() || city->pauseAsked(), c.paused);
        // The win sequence consumes its codes: the state moves on to 12 and the step returns to
        // 13. Setting the step to 16 by hand then plays the part of the finished dialogue, and
        // events, empty until now, must hold a single entry.
        if (c.step == 14 && c.state == 10) {
            EXPECT_EQ(stage->m_nStageState, 12);
            EXPECT_EQ(stage->m_nEndScoreStep, 13);
            EXPECT_EQ(end->winMovement(), "in");
            stage->m_nEndScoreStep = 16;
            Step(3);
            EXPECT_EQ(events, std::vector<std::string>{"score life 4"}) << "then the result, once";
        }
        if (c.state == 11) {
            EXPECT_EQ(end->talkMode(), GameEndScene::kTalkFail);
        }
        // The overlays go too, so that the next Build's set is the one left on the scene.
        scene->removeChild(hud);
        for (engine::Node* n : std::initializer_list<engine::Node*>{end, score, pause, popup, gallery, tip})
            scene->removeChild(n);
        city->setBattleRecord(nullptr);
        battle.reset();
        // Lifts the pause a result or failure screen left behind; otherwise the next round would
        // start paused.
        city->PauseGame(false, 1);
        events.clear();
    }
}

TEST_F(Menu, ARestoredWonStageStartsItsEndDialogue) {
    Build();
    // The pair 12 and 13 is what the win sequence leaves behind. A stage that starts with it gets
    // its dialogue without passing through step 14.
    stage->m_nStageState = 12;
    stage->m_nEndScoreStep = 13;
    Step(2);
    EXPECT_EQ(end->winMovement(), "in");
    EXPECT_FALSE(hud->winDialoguePending());
    EXPECT_FALSE(w("pn_task/btn_replay")->isVisible());
}

TEST_F(Menu, ComboVoices) {
    // NextComboVoice keeps its progress in this struct, so a fresh one stands for a new stage and
    // the same one carries on a streak.
    GameMenu::ComboVoice v;
    std::vector<std::string> said;
    for (int c = 1; c <= 20; ++c)
        if (const char* voice = GameMenu::NextComboVoice(v, c)) said.push_back(std::to_string(c) + " " + voice);
    // Counts without an entry, such as 4, 6, 8 and 11 to 14, return null. The strings are sound
    // names and are compared letter by letter, "kil_doublekill" included.
    EXPECT_EQ(said, (std::vector<std::string>{"1 kill_firstblood", "2 kil_doublekill", "3 kill_triplekill",
                                              "5 kill_megakill", "7 kill_monsterkill", "9 kill_monsterkill",
                                              "10 kill_godlike", "15 kill_godlike", "20 kill_godlike"}));
    GameMenu::ComboVoice first;
    EXPECT_STREQ(GameMenu::NextComboVoice(first, 2), "kil_doublekill");
    // A count of 0 is silent and does not reset the struct, so the 1 after it cannot claim first
    // blood again.
    EXPECT_EQ(GameMenu::NextComboVoice(first, 0), nullptr);
    EXPECT_EQ(GameMenu::NextComboVoice(first, 1), nullptr) << "first blood is gone";
    GameMenu::ComboVoice fall;
    // Climbs past the third voice first; a count that falls back to 3 then gives the voice for 3
    // again instead of staying silent.
    for (int c : {1, 2, 3, 5, 7, 8}) GameMenu::NextComboVoice(fall, c);
    EXPECT_STREQ(GameMenu::NextComboVoice(fall, 3), "kill_triplekill");

    // Through the pump: the voice plays and holds the pump; stage 9 stays silent.
    Build();
    raise([&] {
        stage->m_nCurCombo = 1;
        stage->m_bKillChanged = true;
    });
    Step(1);
    EXPECT_EQ(played(), "kill_firstblood");
    EXPECT_NE(hud->heldSound(), -1);
}

TEST_F(Menu, ScoreRollsInFourTicksAndThreeKillsRunTheCount) {
    Build();
    // A first roll brings the shown score to 1000, the known start for the ticks below.
    stage->m_iCompleteScore = 1000;
    raise([&] { stage->m_bSoulBooked = true; });
    Step(30);
    ASSERT_EQ(hud->shownScore(), 1000);
    stage->m_iCompleteScore = 1237;
    stage->m_nCompleteKill = 3;
    raise([&] { stage->m_bSoulBooked = true; });
    std::vector<std::string> ticks, counts;
    for (int f = 0; f < 20; ++f) {
        Step(1);
        const std::string s = text("pn_task/txt_score");
        // Sampled every frame but stored on change, so the lists hold each shown text once,
        // however many frames it stayed.
        if (ticks.empty() || ticks.back() != s) ticks.push_back(s);
        const std::string k = text("pn_task/img_BG/txt_killcount");
        if (counts.empty() || counts.back() != k) counts.push_back(k);
    }
    // The difference of 237 is split into four ticks: 237 / 4 = 59.25, rounded up to 60. Three
    // ticks of 60 give 1180, and the last stops at 1237 instead of overshooting to 1240.
    EXPECT_EQ(ticks, (std::vector<std::string>{"1060", "1120", "1180", "1237"}));
    // The empty text is what the first frames show before the count starts running.
    EXPECT_EQ(counts, (std::vector<std::string>{"", "1", "2", "3"}));
    EXPECT_EQ(hud->killCountShown(), 3);
    // Three kills reach the first mark, 3, but not the second, 6.
    EXPECT_EQ(hud->starsShown(), 1);
    // Above the full count the bar stays full and the count stops there.
    stage->m_nCompleteKill = 14;
    raise([&] { stage->m_bSoulBooked = true; });
    Step(30);
    // 14 of 10 would scale the bar to 1.4; it is held at 1, and the count stops at 10. All three
    // marks are passed, so three stars are lit.
    EXPECT_FLOAT_EQ(hud->killBar()->getScaleX(), 1.f);
    EXPECT_EQ(text("pn_task/img_BG/txt_killcount"), "10");
    EXPECT_EQ(hud->starsShown(), 3);
}

TEST_F(Menu, StarsByStage) {
    struct Case {
        int stage;
        std::vector<bool> visible;
        std::vector<std::string> moves;
    } cases[] = {
        {8, {true, true, true}, {"copper_idle", "silver_idle", "gold_idle"}},
        {1, {true, true, true}, {"gold_idle", "gold_idle", "gold_idle"}},
        {10, {false, false, true}, {"copper_idle", "silver_idle", "gold_idle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        StageSetup s;
        s.id = c.stage;
        Build(s);
        ASSERT_EQ(hud->stars().size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(hud->stars()[i]->isVisible(), c.visible[i]) << i;
            // The armature is a child of the star widget, found by the name the HUD gave it.
            auto* arma = dynamic_cast<engine::Armature*>(hud->stars()[i]->getChildByName("arma_topbar"));
            ASSERT_NE(arma, nullptr);
            if (c.stage != 1) {
                EXPECT_EQ(arma->getAnimation()->getLastMovementID(), c.moves[i]);
            }
        }
        // The second mark is 6 of a full count of 10, so its star sits at 0.6 of the bar's width.
        EXPECT_FLOAT_EQ(hud->stars()[1]->getPositionX(), 0.6f * hud->killBar()->getContentSize().width);
        // The HUD and the controller are replaced for the next stage; this round's overlays stay
        // on the scene beside the new ones.
        scene->removeChild(hud);
        city->setBattleRecord(nullptr);
        battle.reset();
    }
}

// A stage without a kill target has no bar to fill: nothing divides by its zero, no star is
// placed or lit, and the menu-control object still hears of the kills.
TEST_F(Menu, NoKillTargetNeitherDividesNorLightsStars) {
    StageSetup s;
    s.id = 3;
    s.full = 0;
    // The five kills below pass this mark, so a star left unlit is due to the zero target and not
    // to too few kills.
    s.marks = {4};
    Build(s);
    // Made after Build under the id in m_iMenuControlObj. It is still found, so the HUD looks the
    // object up when the kills are reported.
    Obj* control = object(900);
    EXPECT_TRUE(hud->stars().empty());
    stage->m_nCompleteKill = 5;
    raise([&] { stage->m_bSoulBooked = true; });
    Step(5);
    EXPECT_FLOAT_EQ(hud->killBar()->getScaleX(), 0.f);
    EXPECT_EQ(hud->starsShown(), 0);
    EXPECT_EQ(text("pn_task/img_BG/txt_killcount"), "");
    ASSERT_FALSE(control->interrupts.empty());
    // In the order Obj stores them: type 4, delay 1, from 0, para 0.
    EXPECT_EQ(control->interrupts.back(), (std::vector<int>{4, 1, 0, 0}));
    EXPECT_TRUE(engine::messageBoxes().empty());
}

TEST_F(Menu, WantedHeadsAndTheirCentre) {
    StageSetup none;
    none.wanted = {};
    Build(none);
    // The place of the target button is the reference for all heads. It is read from the first HUD
    // and still holds for the second, which uses the same layout.
    const engine::Vec2 home = w("pn_task/btn_tar")->getPosition();
    EXPECT_TRUE(hud->wantedHeads().empty());
    EXPECT_EQ(w("pn_task/pn_wantedCenter")->getPosition(), home);
    scene->removeChild(hud);
    city->setBattleRecord(nullptr);
    battle.reset();

    Build();
    ASSERT_EQ(hud->wantedHeads().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The last head sits on the button's place and the others go left in steps of 80: home -
        // 160, home - 80, home.
        EXPECT_FLOAT_EQ(hud->wantedHeads()[size_t(i)]->getPositionX(), home.x - float(2 - i) * 80.f);
        EXPECT_EQ(hud->wantedHeads()[size_t(i)]->getTag(), 20500 + i);
    }
    EXPECT_EQ(Helper::seekWidgetByTag(hud->getLayout(), 20511), w("pn_task/pn_wantedCenter"));
    // The middle of three heads 80 apart, hence one step left of the button.
    EXPECT_FLOAT_EQ(w("pn_task/pn_wantedCenter")->getPositionX(), home.x - 80.f);
    auto* face = dynamic_cast<engine::ui::ImageView*>(Helper::seekWidgetByName(hud->wantedHeads()[1], "img_head"));
    // The file name carries the stage, 8, and the head's number counted from 1 in two digits, so
    // index 1 gives 02.
    EXPECT_EQ(face->getTextureFile(), "game_field/img/mutual/target/ui_target_s8_02_nor.png");

    // Bound to their map objects; a head whose target is missing flashes the dead picture for 1 s
    // and gives no guide tip.
    hud->bindWantedKill();
    // The binding keeps the object found by the hub as the head's user data. 503 has none, so the
    // third head keeps null, and the callback below decides by that.
    EXPECT_EQ(hud->wantedHeads()[0]->getUserData(), objects.actors[501]);
    EXPECT_EQ(hud->wantedHeads()[2]->getUserData(), nullptr);
    // Replaces the recording callback from Build. The tap on the third head reaches
    // WantedNotCreate through it.
    hud->setOnClickWCallback([this](engine::Ref* s, Touch) {
        auto* head = dynamic_cast<Widget*>(s);
        if (!head->getUserData()) hud->WantedNotCreate(head);
    });
    tap(hud->wantedHeads()[2]);
    auto* third = dynamic_cast<engine::ui::ImageView*>(Helper::seekWidgetByName(hud->wantedHeads()[2], "img_head"));
    EXPECT_EQ(third->getTextureFile(), "game_field/img/mutual/target/ui_target_s8_03_dead.png");
    EXPECT_EQ(stage->m_nGuideTip, -1);
    // 62 steps are about 1033 ms, just past the second for which the dead picture shows.
    Step(62);
    EXPECT_EQ(third->getTextureFile(), "game_field/img/mutual/target/ui_target_s8_03_nor.png");
    tap(hud->wantedHeads()[0]);
    EXPECT_EQ(stage->m_nGuideTip, 6) << "a head on the map gives the wanted guide tip once";

    stage->m_setCompleteWanted.insert(501);
    // Even when asked to enable the heads, it leaves one whose target is in the completed set
    // switched off.
    hud->resetWantedClickState(true);
    EXPECT_FALSE(hud->wantedHeads()[0]->isTouchEnabled());
    EXPECT_TRUE(hud->wantedHeads()[1]->isTouchEnabled());
}

TEST_F(Menu, HeartsBreakThroughTheHurtScreen) {
    Build();
    // The loss has to be in the model before the code is raised: the HUD compares the hearts left
    // with those it shows.
    stage->m_nLeftHP = 2;
    raise([&] { stage->m_chHeartsCode = 2; });
    Step(1);
    EXPECT_EQ(played(), "glass_bloken01");
    EXPECT_TRUE(w("pn_screenBroken")->isVisible());
    EXPECT_EQ(hud->hurtArmature()->getAnimation()->getLastMovementID(), "idle#0#1");
    // The broken screen hides first and the heart breaks after it. With two hearts left it is the
    // one at index 2 that breaks, and 25 steps later it rests as empty.
    Step(50);
    EXPECT_FALSE(w("pn_screenBroken")->isVisible());
    EXPECT_EQ(hud->hearts()[0]->getAnimation()->getLastMovementID(), "full#0#1");
    EXPECT_EQ(hud->hearts()[1]->getAnimation()->getLastMovementID(), "full#0#1");
    EXPECT_EQ(hud->hearts()[2]->getAnimation()->getLastMovementID(), "broken#0#1");
    Step(25);
    EXPECT_EQ(hud->hearts()[2]->getAnimation()->getLastMovementID(), "empty#0#1");

    // A hurt code without a loss only redraws.
    raise([&] { stage->m_chHeartsCode = 2; });
    // The model still says two hearts, as already shown, so the same code starts no hurt
    // animation.
    Step(1);
    EXPECT_FALSE(hud->hurtBusy());
    EXPECT_FALSE(w("pn_screenBroken")->isVisible());
}

TEST_F(Menu, ReportsComeOneAtATimeAndAnAngelReportWaitsForTheAngel) {
    Build();
    report(7001);
    report(7003);  // no picture: moved on without the paper
    report(7002);
    report(8800001);
    // Four reports are queued, yet one step opens just the first.
    Step(1);
    EXPECT_TRUE(hud->isPaperOpen());
    EXPECT_EQ(hud->paperNewsId(), 7001);
    EXPECT_TRUE(city->getPauseState());
    EXPECT_EQ(played(), "newspaper_flyout");
    // Half a second lets the fly-in end before the paper is tapped.
    Step(30);
    EXPECT_EQ(queued(), 4);
    tap(w("pn_paper/btn_clear"));
    EXPECT_FALSE(hud->isPaperOpen());
    // A single step passes over 7003 and opens 7002. Of the four, 7001 and 7003 are gone, which
    // leaves 7002 and 8800001 in the queue.
    Step(1);
    EXPECT_EQ(hud->paperNewsId(), 7002) << "the report without a picture is moved on";
    EXPECT_EQ(queued(), 2);
    EXPECT_GE(Count("report 7003 has no picture"), 1);
    Step(30);
    tap(w("pn_paper/btn_clear"));
    Step(1);
    ASSERT_EQ(hud->paperNewsId(), 8800001);
    Step(30);
    // On an angel report the tap does not close the paper: it shrinks to nothing and the angel
    // starts. The paper counts as open, and the report stays queued, until the angel is done.
    tap(w("pn_paper/btn_clear"));
    EXPECT_FLOAT_EQ(dynamic_cast<Widget*>(w("pn_paper/img_paper"))->getScale(), 0.f);
    EXPECT_TRUE(hud->angelArmature()->isVisible());
    EXPECT_EQ(played(), "angle_hlly");
    EXPECT_TRUE(hud->isPaperOpen());
    tap(w("pn_paper/btn_clear"));  // nothing while the angel plays
    Step(20);
    EXPECT_TRUE(hud->isPaperOpen());
    EXPECT_EQ(queued(), 1);
    // Together with the 20 steps before it about 1.7 s, after which the angel hides and the paper
    // closes without another tap.
    Step(80);
    EXPECT_FALSE(hud->angelArmature()->isVisible());
    EXPECT_FALSE(hud->isPaperOpen());
    EXPECT_FALSE(w("pn_paper")->isVisible());
    EXPECT_EQ(queued(), 0);
}

TEST_F(Menu, NoticeKeepsItsTimeAcrossAPause) {
    Build();
    // Through the stage controller, 300 frames: 5 s.
    battle->setRollNoticeText(1, 21, 300);
    // No step lies between the call and this reading, so both see the same tick and the end time
    // can be compared exactly.
    const double started = double(_PlatTickCount());
    EXPECT_DOUBLE_EQ(hud->noticeEndTime(), started + 5000.0);
    EXPECT_TRUE(w("pn_notice")->isVisible());
    Step(120);
    hud->paused(true);
    Step(60);
    hud->paused(false);
    // The second spent in pause moves the end from 5 s to 6 s. 120 + 60 + 175 = 355 steps are 5.92
    // s, so the notice still shows; ten more reach 6.08 s and it is gone.
    Step(175);
    EXPECT_TRUE(w("pn_notice")->isVisible()) << "one second later for the pause";
    Step(10);
    EXPECT_FALSE(w("pn_notice")->isVisible());
    EXPECT_EQ(hud->noticeEndTime(), -1.0);

    battle->setRollNoticeText(1, 21, -1);
    // 15 s, three times the length of the timed notice above.
    Step(900);
    EXPECT_TRUE(w("pn_notice")->isVisible()) << "rolls until stopped";
    EXPECT_GT(hud->noticeRoller()->getNumberOfRunningActions(), 0u);
    battle->setRollNoticeText(0, 0, 0);
    EXPECT_FALSE(w("pn_notice")->isVisible());
    // Hiding the panel is not enough: the rolling action has to stop as well.
    EXPECT_EQ(hud->noticeRoller()->getNumberOfRunningActions(), 0u);
}

// After hours of platform time the end time still counts whole milliseconds.
TEST_F(Menu, NoticeEndTimeKeepsMillisecondsLate) {
    Build();
    // Puts the tick count above 18,000,007 ms. A float holds each whole number just up to
    // 16,777,216 and beyond that steps by 2, so an end time kept as float would miss odd
    // milliseconds.
    platform::clock::advanceMicros(uint64_t(5) * 3600 * 1000000 + 7000);
    hud->showPaperRolling("late", 0.5f);
    EXPECT_DOUBLE_EQ(hud->noticeEndTime(), double(_PlatTickCount()) + 500.0);
    // 29 steps are 483 ms, short of the 500, and the two after them make 517 ms.
    Step(29);
    EXPECT_TRUE(w("pn_notice")->isVisible());
    Step(2);
    EXPECT_FALSE(w("pn_notice")->isVisible());
}

TEST_F(Menu, SecretsButtonCountAndWobble) {
    Build();
    gallery->forceSetUI(2, false);  // a stage with two secrets
    hud->updateGalleryCount(1);
    EXPECT_EQ(text("pn_eye/btn_eye/txt_count"), "1/2");
    EXPECT_TRUE(hud->hintsActive());
    Widget* eye = w("pn_eye/btn_eye");
    // 14 s, one less than the wobble's wait; the 62 steps after it bring the total to about 15.03
    // s.
    Step(60 * 14);
    EXPECT_EQ(eye->getNumberOfRunningActions(), 0u);
    Step(62);
    EXPECT_GT(eye->getNumberOfRunningActions(), 0u) << "the wobble after 15 s";
    // Lets the wobble run out, so that any action seen later would come from a new one.
    Step(60);
    hud->resetGalleryTipTimer();
    Step(60 * 14);
    EXPECT_EQ(eye->getNumberOfRunningActions(), 0u) << "a tap on the map postpones it";
    // With both secrets found the hints end, and 20 s without a wobble go past the wait of 15 s.
    hud->updateGalleryCount(2);
    EXPECT_FALSE(hud->hintsActive());
    Step(60 * 20);
    EXPECT_FLOAT_EQ(eye->getRotation(), 0.f);
    tap(eye);
    EXPECT_TRUE(gallery->isVisible());
    EXPECT_EQ(played(), "nom_button_click_6");
}

TEST_F(Menu, SkipOnlyWhileTheOpeningMaySkip) {
    for (int16_t start : {50, 51, 52}) {
        SCOPED_TRACE(start);
        StageSetup s;
        s.start = start;
        Build(s);
        EXPECT_EQ(hud->skipButton()->isVisible(), start == 52);
        if (start == 52) {
            // The button moves in, so its height is compared after a second.
            Step(60);
            EXPECT_FLOAT_EQ(hud->skipButton()->getPositionY(), w("pn_skip/btn_skip")->getPositionY());
        }
        // Reports whether it skipped. From 52 the opening moves to 51 and the scene is reloaded;
        // from other values it returns false and leaves the model alone.
        const bool skipped = hud->skipStageCutin();
        EXPECT_EQ(skipped, start == 52);
        EXPECT_EQ(stage->m_nCutOpening, start == 52 ? 51 : start);
        if (skipped) {
            EXPECT_FALSE(hud->skipButton()->isVisible());
            // Lets the task manager carry out the relay, which ends in the idle scene installed
            // under that name in SetUp.
            Frames(3);
            // Count searches the whole log, so one entry also shows that 50 and 51 caused no
            // reload.
            EXPECT_EQ(Count("ReloadScene: relays \"ScenePlayStage\""), 1);
        }
        scene->removeChild(hud);
        city->setBattleRecord(nullptr);
        battle.reset();
    }
}

TEST_F(Menu, BackKeyAndTheReplayConfirmation) {
    Build();
    hud->OnClickBack_onAndroid();  // nothing open
    EXPECT_FALSE(city->getPauseState());
    tap(w("pn_task/btn_replay"));
    UIMsgBox* box = UiCommonMsgBox::get();
    ASSERT_TRUE(box->IsShown());
    // The message box is shared by the whole program; the tag marks the HUD's own question.
    EXPECT_EQ(box->getTag(), GameMenu::kMsgBoxTag);
    EXPECT_TRUE(city->getPauseState());
    hud->OnClickBack_onAndroid();
    EXPECT_FALSE(box->IsShown());
    EXPECT_FALSE(city->pauseAsked()) << "the stage resumes";
    // "score life 2" would mean that a replay was started, so the back key counts as a no.
    EXPECT_TRUE(std::find(events.begin(), events.end(), "score life 2") == events.end());

    // With another box up the confirmation cannot show: the stage goes on at once.
    box->InitTexts(nullptr, "busy");
    ASSERT_TRUE(box->Show());
    // Another tag than the HUD's, so the box passes for someone else's.
    box->setTag(0);
    // Clears any pause first, so the check after the tap speaks for the tap alone.
    city->PauseGame(false, 1);
    tap(w("pn_task/btn_replay"));
    EXPECT_FALSE(city->pauseAsked());
    EXPECT_GE(Count("replay confirmation cannot show"), 1);
    // Left open, this box would still be up when the back key is tried below.
    box->CloseMandatory();

    // The stop button opens the pause menu over a paused stage; the released back key closes it.
    tap(w("pn_task/btn_stop"));
    EXPECT_TRUE(pause->isPauseShown());
    EXPECT_TRUE(city->pauseAsked());
    // The flag tells press from release. The HUD acts on the release, so one stroke of the key
    // closes one thing.
    engine::EventKeyboard press(engine::KeyCode::KEY_BACK, true), release(engine::KeyCode::KEY_BACK, false);
    engine::Director::getInstance()->getEventDispatcher()->dispatchEvent(&press);
    EXPECT_TRUE(pause->isPauseShown()) << "a press does nothing";
    engine::Director::getInstance()->getEventDispatcher()->dispatchEvent(&release);
    EXPECT_FALSE(pause->isPauseShown());

    // The secrets panel comes first in the chain.
    tap(w("pn_eye/btn_eye"));
    ASSERT_TRUE(gallery->isVisible());
    hud->OnClickBack_onAndroid();
    EXPECT_FALSE(gallery->isVisible());
}

TEST_F(Menu, SoulsFlyToTheKillCount) {
    Build();
    engine::Vec2 at;
    ASSERT_TRUE(hud->getSoulIconPosW(at));
    const engine::Size size = hud->killCountText()->getContentSize();
    // The souls' goal is the middle of the count's text in world coordinates, taken through the
    // text node so that its parents' offsets are included.
    const engine::Vec2 want = hud->killCountText()->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    EXPECT_FLOAT_EQ(at.x, want.x);
    EXPECT_FLOAT_EQ(at.y, want.y);
    hud->showSoulAnime();
    // After 0.1 s the text is swollen; at 18 steps, 0.3 s, it must be back at exactly its normal
    // size, or repeated souls would leave it larger.
    Step(6);
    EXPECT_GT(hud->killCountText()->getScale(), 1.f);
    Step(12);
    EXPECT_FLOAT_EQ(hud->killCountText()->getScale(), 1.f);
}

}  // namespace
}  // namespace hud_test
