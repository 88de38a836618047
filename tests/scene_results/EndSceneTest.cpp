// Rozuz's overlay: the dialogue table, the pages of a talk, the special dialogues, the failure
// talk, the win scene and the video cut-in.
#include <fstream>
#include <string>
#include <vector>

#include "ResultFixture.h"
#include "Scene/GameEndScene.h"
#include "Scene/GameMenu.h"
#include "Scene/SceneFlow.h"
#include "Stage/CityMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CCZanTaskManager.h"
#include "UI/UiColorText.h"
#include "engine/Armature.h"
#include "engine/ArmatureAnimation.h"
#include "engine/ArmatureDataManager.h"
#include "engine/Node.h"
#include "engine/ui/Widget.h"

using engine::MovementEventType;
using engine::ui::Helper;
using engine::ui::Widget;
using Touch = engine::ui::Widget::TouchEventType;

// Drives the overlay by hand in most cases: a test feeds it touch ends and movement-complete
// events, then reads back the page index, the movement name and the callbacks it fired. A talk
// sends lock event 1 when it is shown and event 2 once its "out" movement completes, so the order
// of the fed events matters. Results reach the stage model or the score callback only after the
// leaving movement. The video case runs real frames instead, and the cases that swap the data
// folder do so before the overlay is made, because the table is read at creation.
TEST(GuideDialog, LangIdxAndEmojiPages) {
    const std::pair<const char*, int> words[] = {{"[1023]", 1023}, {"[x]", 0}, {"[]", 0},
                                                 {"7", 0},         {"", 0},    {"(45)", 45}};
    // The kind of bracket does not matter, "(45)" gives 45, but a bare "7" gives 0. Text without
    // digits and empty text give 0 as well, so 0 means that no word is named.
    for (const auto& [text, id] : words) EXPECT_EQ(GameEndScene::WordOfLangIdx(text), id) << text;
    struct Case {
        const char* page;
        const char* text;
        int emoji;
    };
    // An emoji of -1 means that the page has no tag, which keeps it apart from the real emoji 0. A
    // tag cut off before its digit loses its text and gives -1; one cut off after the digit still
    // gives the digit.
    const Case pages[] = {
        {"[act_emoji_1]Greetings", "Greetings", 1},
        {"[act_emoji_0]Back", "Back", 0},
        {"[act_emoji_7]Hm", "Hm", 7},
        {"[act_emoji_", "", -1},  // ends before the digit
        {"[act_emoji_1", "", 1},  // ends within the tag
        {"[act_emoji_1]", "", 1},
        {"short", "short", -1},
        {"no tag in this page", "no tag in this page", -1},
    };
    for (const Case& c : pages) {
        const GameEndScene::Page p = GameEndScene::ParsePage(c.page);
        EXPECT_EQ(p.text, c.text) << c.page;
        EXPECT_EQ(p.emoji, c.emoji) << c.page;
    }
}

// Collects what the overlay reports. The vectors belong to the fixture and gather over every
// overlay a test makes, so a test with several of them clears the vector it is about to check.
class EndScene : public ResultFixture {
protected:
    // Sets the stage id before anything of the overlay runs, then wires the win armature and its
    // button. The checks are EXPECT because gtest's ASSERT cannot be used in a function that
    // returns a value.
    GameEndScene* Make(int stageId) {
        stage->m_iStageId = stageId;
        GameEndScene* e = GameEndScene::create();
        EXPECT_NE(e, nullptr);
        scene->addChild(e);
        Widget* win = e->getWinButton();
        // The play scene loads the win armature's file.
        engine::ArmatureDataManager::getInstance()->addArmatureFileInfo(
            "game_field/arma/ui/ui_ingame_rozuz_fin.ExportJson");
        // Replaced on each call, so after a second Make the member points at the newer overlay's
        // armature.
        winArma = engine::Armature::create("ui_ingame_rozuz_fin");
        EXPECT_NE(winArma, nullptr);
        e->addChild(winArma);
        e->addWinArma_and_Btn(winArma, win);
        // Puts the overlay in its hidden state before the callbacks are set, so nothing this call
        // does is recorded in locks or scores.
        e->showEndScene(false, false);
        e->setScreenLockCallback([this](engine::Node*, int ev) { locks.push_back(ev); });
        e->setScoreCallback([this](bool w) { scores.push_back(w); });
        return e;
    }
    // Stands in for the end of an animation without running frames. The name should be that of the
    // movement now playing, as the overlay picks its next step by it.
    void Done(GameEndScene* e, const std::string& movement) {
        e->AnimeCallBack_lose(e->rozuz(), MovementEventType::COMPLETE, movement);
    }
    // Goes straight to the handler, past the widget's visible and touch flags. A tap on a hidden
    // or disabled widget would still arrive, which is why the tests check those flags separately.
    void Tap(GameEndScene* e, Widget* w) { e->onClickUiW(w, Touch::ENDED); }
    Widget* Black(GameEndScene* e) { return Helper::seekWidgetByName(e->getLayout(), "btn_black"); }
    std::vector<int> locks;
    std::vector<bool> scores;
    engine::Armature* winArma = nullptr;
};

TEST_F(EndScene, TableRowsFromTheSampleData) {
    GameEndScene* e = Make(2);
    const auto& t = e->table();
    // Every guide tip the sample stages raise has its row (the stage model's 54 after stage 2).
    for (int id : {54}) EXPECT_TRUE(t.count(id)) << id;
    ASSERT_TRUE(t.count(3));
    EXPECT_EQ(t.at(3).content, words->GetRelativeWord(45));  // lang_idx wins, the first row of 3 counts
    EXPECT_EQ(t.at(3).appear, "in");
    EXPECT_EQ(t.at(2).appear, "neurotic");
    // showGuideTalk without a row only logs.
    e->showGuideTalk(51);
    // Event 2 comes from the end of a talk, so a talk that never starts must not send event 1 or
    // the screen would stay locked.
    EXPECT_TRUE(locks.empty());
    EXPECT_EQ(Count("no dialogue row 51"), 1);
}

TEST_F(EndScene, NoTableLeavesEveryTalkSilent) {
    std::filesystem::create_directories(scratch / "empty");
    // The file access object is a singleton, so it is dropped and given a new data folder before
    // the overlay is created and looks for its table.
    engine::FileUtils::destroyInstance();
    engine::FileUtils::setDelegate(new engine::FileUtilsFolder((scratch / "empty").string(), scratch.string()));
    GameEndScene* e = GameEndScene::create();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->table().empty());
    e->showGuideTalk(0);
    e->showGuideTalk(55);
    EXPECT_EQ(e->currentDialogue(), -1);
    // Two talks were asked for, yet the message appears once and not once per talk.
    EXPECT_EQ(Count("no dialogue table"), 1);
}

// The guide tips that start a battle process only log while the hub has no battle record.
TEST_F(EndScene, BattleTipsWithoutABattleRecordOnlyLog) {
    // The scratch folder repeats the path under which the overlay looks for its table.
    const std::filesystem::path dir = scratch / "tips" / "game_field" / "config";
    std::filesystem::create_directories(dir);
    // In this SYLK text a cell without Y stays on the row of the cell before it. Row 1 holds the
    // names and row 2 the types, so the data starts at row 3 and gives three entries: 51, 52 and
    // 55. The stream is a temporary, closed and flushed at the end of the statement, before the
    // table is read.
    std::ofstream(dir / "guideDialog.slk")
        << "ID;PWXL;N;E\nC;Y1;X1;K\"dialogID\"\nC;X2;K\"content\"\nC;Y2;X1;K\"int\"\nC;X2;K\"string\"\n"
           "C;Y3;X1;K51\nC;X2;K\"a\"\nC;Y4;X1;K52\nC;X2;K\"b\"\nC;Y5;X1;K55\nC;X2;K\"c\"\nE\n";
    engine::FileUtils::destroyInstance();
    engine::FileUtils::setDelegate(new engine::FileUtilsFolder((scratch / "tips").string(), scratch.string()));
    GameEndScene* e = GameEndScene::create();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->table().size(), 3u);
    // Not read again below: the hub only has to exist while the tips run, and a new one holds no
    // battle record.
    CityMgr city;
    for (int id : {51, 52, 55}) {
        e->showGuideTalk(id);
        EXPECT_EQ(Count("no battle record, guide tip " + std::to_string(id)), 1) << id;
    }
}

TEST_F(EndScene, ThreePagesThenRozuzLeavesAndUnlocks) {
    GameEndScene* e = Make(2);
    e->showGuideTalk(0);
    // The lock comes with the call itself, before the appear movement has finished.
    EXPECT_EQ(locks, std::vector<int>{1});
    EXPECT_EQ(e->pages().size(), 3u);
    EXPECT_EQ(e->rozuzMovement(), "in");
    EXPECT_TRUE(Black(e)->isVisible());
    Done(e, "in");  // the first page follows the appear movement
    // The index counts the pages begun and is not zero-based: 1 on the first of three pages, 3 on
    // the last.
    EXPECT_EQ(e->pageIndex(), 1);
    EXPECT_EQ(e->rozuzMovement(), "talk");
    Tap(e, Black(e));
    Tap(e, Black(e));
    EXPECT_EQ(e->pageIndex(), 3);
    Tap(e, Black(e));  // after the last page Rozuz leaves
    EXPECT_EQ(e->rozuzMovement(), "out");
    // The bubble goes as soon as Rozuz starts to leave, while the black cover, Rozuz and the lock
    // wait for "out" to complete.
    EXPECT_FALSE(Shown(e->getLayout(), "img_talk"));
    Done(e, "out");
    EXPECT_EQ(locks, (std::vector<int>{1, 2}));
    EXPECT_FALSE(Black(e)->isVisible());
    EXPECT_FALSE(e->rozuz()->isVisible());
}

TEST_F(EndScene, LongPageScrollsByTheLineStep) {
    for (int language : {3, 9}) {
        // Replaces only the five bits of the language in the flags, and does so before Make, so
        // the new overlay takes its line step from this language.
        record->getSysSave()->sysFlags = sys_flags::withField(record->getSysSave()->sysFlags, sys_flags::kLanguageShift,
                                                              5, uint64_t(language));
        GameEndScene* e = Make(2);
        const float step = language == 9 ? 83.f : 90.f;
        EXPECT_FLOAT_EQ(e->lineStep(), step);
        e->showGuideTalk(1);
        Done(e, "in");
        const float height = e->talkText()->getContentSize().height;
        // A page that fits would need no scroll and the loop below would prove nothing, so the
        // test stops here.
        ASSERT_GT(height, 90.f) << "the long sample page fits the window";
        EXPECT_FALSE(e->pageComplete());
        int taps = 0;
        const float y0 = e->talkText()->getPositionY();
        // The limit of 20 taps ends the loop even if the page never reports itself complete.
        while (!e->pageComplete() && taps < 20) {
            Tap(e, Black(e));
            ++taps;
            // Measured from the start, so an error cannot hide in one step: the third tap stands
            // at 270 with step 90 and at 249 with step 83.
            EXPECT_FLOAT_EQ(e->talkText()->getPositionY() - y0, step * float(taps));
        }
        // The number of taps follows the 90-high window in both languages, not the step. A text
        // 200 high needs ceil(200 / 90) = 3 views, so 2 taps.
        EXPECT_EQ(taps, int(std::ceil(height / 90.f)) - 1);
        // The scrolling taps have not turned the page.
        EXPECT_EQ(e->pageIndex(), 1);
        e->removeFromParent();
    }
}

TEST_F(EndScene, EmojiPagesChooseTheMovement) {
    GameEndScene* e = Make(2);
    e->showGuideTalk(2);
    EXPECT_EQ(e->rozuzMovement(), "neurotic");
    // Row 2 appears with "neurotic" and not "in", so that is the movement whose end brings the
    // first page.
    Done(e, "neurotic");
    EXPECT_EQ(e->rozuzMovement(), "drip");
    e->showGuideTalk(5);  // a new talk starts at once
    Done(e, "in");
    EXPECT_EQ(e->rozuzMovement(), "talk");
}

TEST_F(EndScene, DialoguesFiftyFourAndSixtySetTheEnd) {
    GameEndScene* e = Make(2);
    e->showGuideTalk(54);
    Done(e, "in");
    Widget* ok = Helper::seekWidgetByPath(e->getLayout(), "img_talk/btn_ok");
    EXPECT_FALSE(ok->isVisible());
    Tap(e, Black(e));
    Tap(e, Black(e));
    EXPECT_TRUE(ok->isVisible());  // with the last page
    Tap(e, Black(e));              // does not make Rozuz leave
    EXPECT_EQ(e->rozuzMovement(), "talk");
    Tap(e, ok);
    EXPECT_EQ(e->rozuzMovement(), "out");
    Done(e, "out");
    // The step is set by the end of the leaving movement, so it is checked after "out".
    EXPECT_EQ(stage->m_nEndScoreStep, 14);

    e->showGuideTalk(60);
    Done(e, "in");
    // This talk has no button to wait for: one tap on the black cover sends Rozuz away.
    Tap(e, Black(e));
    Done(e, "out");
    EXPECT_EQ(stage->m_nStageState, 10);
    EXPECT_EQ(stage->m_nEndScoreStep, 16);
}

TEST_F(EndScene, FailureTalkPerStageOpensTheResultAsFailed) {
    // Each pair is a stage id and the number of the word its failure talk shows.
    const std::pair<int, int> cases[] = {{2, 1}, {10, 28}, {11, 45}};
    for (const auto& [id, word] : cases) {
        GameEndScene* e = Make(id);
        scores.clear();
        e->showEndScene(true, false);
        EXPECT_EQ(e->talkMode(), GameEndScene::kTalkFail);
        // The word's pages, split at each "|".
        std::vector<std::string> pages(1);
        for (char ch : words->GetRelativeWord(word)) {
            if (ch == '|') pages.emplace_back();
            else pages.back() += ch;
        }
        EXPECT_EQ(e->pages(), pages) << id;
        // Either movement is accepted, so the one chosen is read back and its end is fed under the
        // same name.
        const std::string mood = e->rozuzMovement();
        EXPECT_TRUE(mood == "defeated" || mood == "neurotic");
        Done(e, mood);
        // One tap more than turning the pages needs: with three pages two taps reach the last and
        // the third has to change nothing.
        for (size_t i = 0; i < pages.size(); ++i)
            Tap(e, Black(e));  // past the last page only the bubble's button leads on
        Widget* replay = Helper::seekWidgetByPath(e->getLayout(), "img_talk/btn_replay");
        EXPECT_TRUE(replay->isVisible());
        // Neither the taps nor the button's appearance report a result; that waits for "out" after
        // the replay tap.
        EXPECT_TRUE(scores.empty());
        Tap(e, replay);
        Done(e, "out");
        EXPECT_EQ(scores, std::vector<bool>{false}) << id;
        e->removeFromParent();
    }
}

TEST_F(EndScene, WinSceneAsksAndGoesOnOrBack) {
    GameEndScene* e = Make(3);
    Widget* win = e->getWinButton();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->getTag(), GameEndScene::kTagWin);
    // Make has called showEndScene(false, false), which leaves the button dead until the win scene
    // is shown.
    EXPECT_FALSE(win->isTouchEnabled());
    e->showEndScene(true, true);
    EXPECT_TRUE(win->isTouchEnabled());
    EXPECT_TRUE(winArma->isVisible());
    EXPECT_EQ(e->winMovement(), "in");
    e->AnimeCallBack_win(winArma, MovementEventType::COMPLETE, "in");
    EXPECT_EQ(e->winMovement(), "idle#1");
    Widget* tip = Helper::seekWidgetByName(e->getLayout(), "pn_tip");
    // The first tap only asks. Continue closes the question and leaves the scene as it was, so the
    // same tap can ask again.
    Tap(e, win);
    EXPECT_TRUE(tip->isVisible());
    Tap(e, Helper::seekWidgetByPath(e->getLayout(), "pn_tip/btn_continue"));
    EXPECT_FALSE(tip->isVisible());
    Tap(e, win);  // asks again
    EXPECT_TRUE(tip->isVisible());
    Tap(e, Helper::seekWidgetByPath(e->getLayout(), "pn_tip/btn_next"));
    // The answer starts the leaving movement, and the win is reported when that completes.
    EXPECT_EQ(e->winMovement(), "click_out");
    e->AnimeCallBack_win(winArma, MovementEventType::COMPLETE, "click_out");
    EXPECT_EQ(scores, std::vector<bool>{true});
    EXPECT_TRUE(locks.empty());  // the win scene neither locks nor unlocks

    // Stage 10 shows only the bonus button; stages 9 and 15 nothing.
    GameEndScene* bonus = Make(10);
    auto* button = engine::ui::Button::create();
    button->setVisible(false);
    bonus->addWinButton_forBonus(button);
    bonus->showEndScene(true, true);
    EXPECT_TRUE(button->isVisible());
    // This is the armature of the overlay made for stage 10, not the one shown above.
    EXPECT_FALSE(winArma->isVisible());
    scores.clear();
    // The bonus button reports the win at once, with no question and no leaving movement.
    Tap(bonus, button);
    EXPECT_EQ(scores, std::vector<bool>{true});
    for (int id : {9, 15}) {
        GameEndScene* none = Make(id);
        none->showEndScene(true, true);
        EXPECT_FALSE(winArma->isVisible()) << id;
    }
}

TEST_F(EndScene, VideoRowLocksUntilTheVideoEnds) {
    CCZanTaskManager* manager = CCZanTaskManager::getInstance();
    RegisterSceneTasks(manager);
    // The manager is itself a scene, and one frame lets the director make the switch before the
    // overlay is hung on it. Its tasks are registered first, so that the video can be started.
    engine::Director::getInstance()->replaceScene(manager);
    Frames(1);
    GameEndScene* e = GameEndScene::create();
    ASSERT_NE(e, nullptr);
    manager->addChild(e);
    e->setScreenLockCallback([this](engine::Node*, int ev) { locks.push_back(ev); });
    e->showGuideTalk(30);
    EXPECT_EQ(locks, std::vector<int>{1});
    EXPECT_EQ(e->currentDialogue(), 30);
    EXPECT_TRUE(e->pages().empty());
    // The video task plays the sample video and its end calls the overlay back.
    for (int i = 0; i < 1200 && locks.size() < 2; ++i) Frames(1);
    EXPECT_EQ(locks, (std::vector<int>{1, 2}));
    // Gives the manager one more frame to drop the finished task before it is looked up by name.
    Frames(1);
    EXPECT_EQ(manager->GetUniqueTaskByName("StartUpScene"), nullptr);
}

TEST_F(EndScene, TipBoxFitsItsQuestion) {
    GameEndScene* e = Make(2);
    Widget* tip = Helper::seekWidgetByName(e->getLayout(), "pn_tip");
    auto* label = Helper::seekByName<engine::ui::Text>(tip, "lb_tip");
    Widget* bg = Helper::seekWidgetByName(tip, "Image_9");
    // The label's width depends on the font and the words, so both outcomes are allowed. Up to 540
    // wide it fits the 620 box with 40 left on each side; a wider one may only make the box grow.
    if (label->getContentSize().width <= 540.f) {
        EXPECT_FLOAT_EQ(bg->getContentSize().width, 620.f);  // the layout's box
        EXPECT_FLOAT_EQ(bg->getContentSize().height, 200.f);
    } else {
        EXPECT_GE(bg->getContentSize().width, 620.f);
        EXPECT_GE(bg->getContentSize().height, 200.f);
    }
    EXPECT_FALSE(tip->isVisible());
}
