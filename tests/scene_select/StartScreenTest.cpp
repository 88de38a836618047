// The stage start screen under the task manager: the decision on entry, the videos and their end
// actions, the start screen of a stage, the web page, the back key and the console commands.
#include "Scene/FinalChoice.h"
#include "Scene/GameShare.h"
#include "Scene/StageSelect.h"
#include "SelectFixture.h"
#include "UI/UIMsgBox.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiColorText.h"
#include "UI/UiCommonMsgBox.h"
#include "UI/UiCrossWebview.h"
#include "engine/Armature.h"
#include "engine/EventDispatcher.h"
#include "engine/InputDriver.h"
#include "engine/InputScript.h"
#include "engine/ui/RichText.h"

namespace {

class StartScreen : public SelectFixture {
protected:
    StageSelect* Enter() {
        manager->Add("StageSelect");
        Frames(1);
        return dynamic_cast<StageSelect*>(manager->GetUniqueTaskByName("StageSelect"));
    }
    StartUpScene* Video() { return dynamic_cast<StartUpScene*>(manager->GetUniqueTaskByName("StartUpScene")); }
    std::string VideoName() {
        StartUpScene* v = Video();
        auto* dada = v ? dynamic_cast<VideoDada*>(v->getUserObject()) : nullptr;
        return dada ? dada->m_videoName : std::string("<none>");
    }
    bool SkipHidden() {
        StartUpScene* v = Video();
        auto* dada = v ? dynamic_cast<VideoDada*>(v->getUserObject()) : nullptr;
        return dada && dada->m_bSkipHidden;
    }
    // The video plays to its end.
    void EndVideo() {
        StartUpScene* v = Video();
        ASSERT_NE(v, nullptr);
        v->handleVideoPlayerEvent(nullptr, 3);
        Frames(1);
    }
    void AllGoals() {
        for (int s = 2; s <= 7; ++s) Eval(s).goalMask = 7;
    }
    bool MapShown(StageSelect* s) { return s->getSelectUI()->isVisible() && s->getCloseButton()->isVisible(); }
    int Errors(const std::string& part) const {
        int n = 0;
        for (const auto& b : engine::messageBoxes())
            n += b.title == "error" && b.message.find(part) != std::string::npos;
        return n;
    }
};

constexpr uint64_t kGuide = sys_flags::guideDone.mask();

}  // namespace

// First match wins: chapter progress 1, the ending due, a snapshot mark, then the replay flag.
TEST_F(StartScreen, TheEntryDecision) {
    const struct {
        int progress, last;
        bool endingDue, replay;
        unsigned snapshot;
        std::string video;  // empty: none
        int startStage;     // -1: the map
        int warmCode;
    } cases[] = {
        {1, 1, true, true, 4, "opening.", -1, 50}, {5, 4, true, true, 4, "destiny_nor.", -1, 50},
        {5, 4, false, true, 4, "", 4, 50},         {5, 8, false, true, 0, "", 8, 52},
        {5, 8, false, false, 0, "", -1, 0},
    };
    for (const auto& c : cases) {
        Player(c.progress, c.last,
               kGuide | sys_flags::snapshotStage.with(0, c.snapshot) | sys_flags::unlockPending.mask() |
                   (uint64_t(7) << 19));
        record->finalVideoDue = c.endingDue;
        record->stageViewReturn = c.replay;
        StageSelect* s = Enter();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(VideoName(), c.video.empty() ? "<none>" : c.video) << c.progress << c.endingDue << c.snapshot;
        if (!c.video.empty()) {
            EXPECT_FALSE(s->getSelectUI()->isVisible());
            EXPECT_FALSE(s->getTitleLayer()->isVisible());
            EXPECT_FLOAT_EQ(s->musicTimer(), 1.f);
        }
        if (c.startStage > 0) {
            EXPECT_TRUE(s->startScreenShown());
            EXPECT_EQ(stage->GetCurStageId(), c.startStage);
            EXPECT_EQ(stage->m_nCutOpening, c.warmCode);
            EXPECT_FALSE(MapShown(s));
        }
        if (c.video.empty() && c.startStage < 0) {
            EXPECT_TRUE(MapShown(s));
            EXPECT_FALSE(s->getTitleLayer()->isVisible());
            // The map's sequence flags are cleared right after its set-up.
            EXPECT_EQ(Flags() & (sys_flags::unlockPending.mask() | sys_flags::newTargets.mask()), 0u);
        }
        manager->Remove("StartUpScene");
        s->Terminate();
        Frames(2);
    }
}

// A new player: the opening waits for the video jobs, plays without a skip button the first time,
// then the start screen of stage 1 shows and guide 0 is marked.
TEST_F(StartScreen, ANewPlayerSeesTheOpeningThenStage1) {
    manager->Add("LowLevelTask");
    Frames(1);
    auto* boot = dynamic_cast<LowLevelTask*>(manager->GetUniqueTaskByName("LowLevelTask"));
    ASSERT_NE(boot, nullptr);
    boot->CombineVideos(true, 3);
    ASSERT_FALSE(boot->IsVideoReady());
    Player(1, 1, 0);
    StageSelect* s = Enter();
    Frames(3);
    EXPECT_EQ(s->pendingVideo(), StageSelect::VIDEO_OPENING);
    EXPECT_EQ(Video(), nullptr);
    EXPECT_FALSE(s->getSelectUI()->isVisible());
    manager->Remove("LowLevelTask");
    Frames(2);
    EXPECT_EQ(s->pendingVideo(), StageSelect::VIDEO_NONE);
    EXPECT_EQ(VideoName(), "opening.");
    EXPECT_TRUE(SkipHidden());
    EXPECT_EQ(Video()->getParent(), s);
    EXPECT_TRUE(stage->gainFirstJackaroo(0, false));
    EndVideo();
    Frames(1);
    EXPECT_EQ(Video(), nullptr);
    EXPECT_TRUE(s->startScreenShown());
    EXPECT_EQ(s->selectedStage(), 1);
    EXPECT_EQ(stage->GetCurStageId(), 1);
    EXPECT_FALSE(stage->gainFirstJackaroo(0, false));
    EXPECT_TRUE(s->getTitleLayer()->isVisible());
    EXPECT_FALSE(s->getCloseButton()->isVisible());

    // The start screen: the stage's picture, its loading armature and the blinking click-to-start.
    EXPECT_EQ(s->getScenePicture()->getTextureFile(), "game_field/img/sceneInfo/desc_prologue.png");
    auto* loading = dynamic_cast<engine::Armature*>(s->getLoadingArmature());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->getAnimation()->getCurrentMovementID(), "ui_loading#0#1");
    EXPECT_EQ(loading->getParent(), s->getRoot());
    EXPECT_TRUE(s->getClickStart()->isVisible());
    EXPECT_EQ(s->getClickStart()->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(s->getClickStart()->getPosition(), engine::Vec2(640, 180));

    // A second start screen puts one loading armature in place of the other.
    s->onStageClick(7);
    EXPECT_EQ(s->getScenePicture()->getTextureFile(), "game_field/img/sceneInfo/desc_meadow.png");
    int armatures = 0;
    for (engine::Node* c : s->getRoot()->getChildren()) armatures += dynamic_cast<engine::Armature*>(c) != nullptr;
    EXPECT_EQ(armatures, 1);

    // The start button fades to the play scene.
    s->eventSelect(s->getStartButton(), engine::ui::Widget::TouchEventType::ENDED);
    Frames(4);  // the fade's frames
    EXPECT_NE(manager->GetUniqueTaskByName("ScenePlayStage"), nullptr);
    EXPECT_EQ(manager->GetUniqueTaskByName("StageSelect"), nullptr);
}

// After the good ending with every goal reached and no final choice yet, the final choice panel
// shows; its choice opens the web page and leads to the map.
TEST_F(StartScreen, TheFinalChoiceFollowsTheGoodEnding) {
    AllGoals();
    Player(7, 7, kGuide | sys_flags::bonus2State.with(0, 3));
    record->finalVideoDue = true;
    StageSelect* s = Enter();
    EXPECT_EQ(VideoName(), "destiny_good.");
    EXPECT_TRUE(SkipHidden());
    EXPECT_TRUE(s->goodEndingEarned());
    EndVideo();
    Frames(1);
    EXPECT_FALSE(record->finalVideoDue);
    EXPECT_EQ(Video(), nullptr);
    ASSERT_NE(s->getFinalChoice(), nullptr);
    EXPECT_TRUE(s->getFinalChoice()->isVisible());
    EXPECT_EQ(s->getFinalChoice()->getShareUiData(), s->getShare());
    EXPECT_FALSE(stage->gainFirstJackaroo(11, false));
    EXPECT_FALSE(MapShown(s));

    // The back key does nothing while the panel shows.
    s->OnClickBack_onAndroid();
    Frames(1);
    EXPECT_EQ(manager->GetUniqueTaskByName("StageSelect"), s);

    engine::ui::Button* save = engine::ui::Button::create();
    save->setTag(StageSelect::kTagChoiceSave);
    s->getFinalChoice()->getOnClickWCallback()(save, engine::ui::Widget::TouchEventType::ENDED);
    EXPECT_EQ(sys_flags::finalChoice.get(Flags()), 1u);
    EXPECT_EQ(sys_flags::webPulses.get(Flags()), 2u);  // 3, less the pulse of the map's set-up
    ASSERT_NE(s->getWebview(), nullptr);
    EXPECT_TRUE(MapShown(s));
    EXPECT_TRUE(engine::ui::Helper::seekWidgetByPath(s->getSelectUI()->getRoot(), "btn_web")->isVisible());
}

TEST_F(StartScreen, TheNormalEndingAndTheGoodEndingAgain) {
    Player(7, 7, kGuide | sys_flags::bonus2State.with(0, 3));
    record->finalVideoDue = true;
    record->stageViewReturn = false;
    StageSelect* s = Enter();
    EXPECT_EQ(VideoName(), "destiny_nor.");
    EndVideo();
    Frames(1);
    EXPECT_EQ(s->getFinalChoice(), nullptr);
    EXPECT_FALSE(stage->gainFirstJackaroo(10, false));
    EXPECT_TRUE(MapShown(s));

    // The map's video stage plays the good ending again, then the map comes back.
    s->showHappyEndVideo();
    Frames(1);
    EXPECT_FALSE(s->getSelectUI()->isVisible());
    EXPECT_EQ(VideoName(), "destiny_good.");
    EXPECT_TRUE(SkipHidden());
    record->finalVideoDue = true;
    EndVideo();
    Frames(1);
    EXPECT_FALSE(record->finalVideoDue);
    EXPECT_TRUE(MapShown(s));
}

// A stage the table does not know (a damaged last-stage byte) shows the map with a content error.
TEST_F(StartScreen, AnUnknownStageShowsTheMapWithAContentError) {
    Player(5, 99, kGuide);
    record->stageViewReturn = true;
    StageSelect* s = Enter();
    EXPECT_EQ(Errors("stage 99 is not in the stage table"), 1);
    EXPECT_FALSE(s->startScreenShown());
    EXPECT_TRUE(MapShown(s));
    EXPECT_FALSE(s->getTitleLayer()->isVisible());
    s->Terminate();
    Frames(1);

    // The same for a snapshot mark naming a stage without a row.
    engine::clearMessageBoxes();
    Player(5, 4, kGuide | sys_flags::snapshotStage.with(0, 12));
    s = Enter();
    EXPECT_EQ(Errors("stage 12 is not in the stage table"), 1);
    EXPECT_TRUE(MapShown(s));
}

// The page asking to close twice in a row starts one countdown; the view goes two frames later.
TEST_F(StartScreen, TheWebViewClosesOnceTwoFramesLater) {
    Player(5, 4, kGuide);
    StageSelect* s = Enter();
    engine::ui::Button* web = engine::ui::Button::create();
    web->setTag(StageSelect::kTagWeb);
    s->onClickUiW(web, engine::ui::Widget::TouchEventType::BEGAN);
    EXPECT_EQ(s->getWebview(), nullptr);
    s->onClickUiW(web, engine::ui::Widget::TouchEventType::ENDED);
    UiCrossWebview* view = s->getWebview();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getParent(), s);

    s->onUiCrossWebviewCallback(view, 2);
    {
        // The card's text: the player's name, then the good-ending words with the page's value.
        std::string shown;
        for (engine::ui::RichElement* e : s->getShare()->getColorText()->getRichText()->getElements())
            if (e->getType() == engine::ui::RichElement::Type::TEXT)
                shown += static_cast<engine::ui::RichElementText*>(e)->getText();
        EXPECT_EQ(shown.rfind(std::string(record->getSysSave()->playerName), 0), 0u) << shown;
        EXPECT_NE(shown.find("1%"), std::string::npos) << shown;
    }

    s->onUiCrossWebviewCallback(view, 4);
    EXPECT_EQ(s->webviewCountdown(), 2);
    Frames(1);
    s->onUiCrossWebviewCallback(view, 4);
    EXPECT_EQ(s->webviewCountdown(), 1);
    Frames(1);
    EXPECT_EQ(s->webviewCountdown(), -1);
    EXPECT_EQ(s->getWebview(), nullptr);
}

// The back key: the map's notice, the map's own panels, a video, then the close button.
TEST_F(StartScreen, TheBackKeyChain) {
    Player(6, 5, kGuide);
    StageSelect* s = Enter();
    UIMsgBox* box = UiCommonMsgBox::get();
    // The bonus-2 unlock runs behind the mask: the key is swallowed.
    EXPECT_TRUE(s->getSelectUI()->maskShown());
    s->OnClickBack_onAndroid();
    Frames(1);
    EXPECT_EQ(manager->GetUniqueTaskByName("StageSelect"), s);
    Frames(120);
    ASSERT_FALSE(s->getSelectUI()->maskShown());

    // The map's refused-connection notice (tag 11) closes first.
    s->getSelectUI()->setConnectCheck([] { return -1; });
    s->getSelectUI()->onClickUiW(engine::ui::Helper::seekWidgetByPath(s->getSelectUI()->panel(0), "btn_stage0"),
                                 engine::ui::Widget::TouchEventType::ENDED);
    ASSERT_TRUE(box->IsShown());
    s->OnClickBack_onAndroid();
    EXPECT_FALSE(box->IsShown());
    Frames(1);
    EXPECT_EQ(manager->GetUniqueTaskByName("StageSelect"), s);

    // During a video the key is ignored.
    s->showHappyEndVideo();
    Frames(1);
    ASSERT_NE(Video(), nullptr);
    s->OnClickBack_onAndroid();
    Frames(1);
    EXPECT_EQ(manager->GetUniqueTaskByName("StageSelect"), s);
    EndVideo();
    Frames(1);
    ASSERT_TRUE(s->getCloseButton()->isVisible());

    // The back key through the keyboard: the close button's way to the title screen.
    engine::InputDriver keys;
    keys.keyDown(engine::KeyCode(6));
    keys.keyUp(engine::KeyCode(6));
    Frames(4);
    EXPECT_EQ(manager->GetUniqueTaskByName("StageSelect"), nullptr);
    EXPECT_NE(manager->GetUniqueTaskByName("GameStartScene"), nullptr);
}

// The back key leaves the map while its connection wait box is up: the box goes with the panel, and
// nothing the box does later reaches the freed panel.
TEST_F(StartScreen, LeavingUnderTheConnectionWaitBoxClosesIt) {
    Player(5, 4, kGuide);
    StageSelect* s = Enter();
    Frames(120);
    ASSERT_FALSE(s->getSelectUI()->maskShown());
    UIMsgBox* box = UiCommonMsgBox::get();
    s->getSelectUI()->setConnectCheck([] { return 0; });
    s->getSelectUI()->onClickUiW(engine::ui::Helper::seekWidgetByPath(s->getSelectUI()->panel(0), "btn_stage0"),
                                 engine::ui::Widget::TouchEventType::ENDED);
    ASSERT_TRUE(box->IsShown());
    ASSERT_TRUE(s->getSelectUI()->waitingForConnection());
    s->OnClickBack_onAndroid();
    Frames(4);
    ASSERT_EQ(manager->GetUniqueTaskByName("StageSelect"), nullptr);
    EXPECT_FALSE(box->IsShown());
    box->Close(UIMsgBox::CODE_CANCEL);
    Frames(1);
    EXPECT_NE(manager->GetUniqueTaskByName("GameStartScene"), nullptr);
}

// The console: 1 jumps to a stage's start screen (stage 1 when the table lacks it), 6 marks the
// tutorial guides, 7 erases the achievements.
TEST_F(StartScreen, ConsoleCommandsFromTheHostsLine) {
    Player(5, 4, kGuide);
    StageSelect* s = Enter();
    ASSERT_TRUE(MapShown(s));
    engine::InputDriver console;
    console.console(1, 8);
    EXPECT_TRUE(s->startScreenShown());
    EXPECT_TRUE(s->jumped());
    EXPECT_EQ(s->selectedStage(), 8);
    EXPECT_EQ(stage->GetCurStageId(), 8);
    EXPECT_EQ(stage->m_nCutOpening, 50);
    EXPECT_EQ(s->getScenePicture()->getTextureFile(), "game_field/img/sceneInfo/desc_meadow.png");

    console.console(1, 99);
    EXPECT_EQ(Count("StageID is illegal! Check Slk! sid: 99"), 1);
    EXPECT_EQ(s->selectedStage(), 1);
    EXPECT_EQ(stage->GetCurStageId(), 1);
    EXPECT_TRUE(s->startScreenShown());
    EXPECT_EQ(Errors("not in the stage table"), 0);

    // The value is taken as a 16-bit number: 65536 + 8 is stage 8.
    console.console(1, 65536 + 8);
    EXPECT_EQ(s->selectedStage(), 8);
    EXPECT_EQ(stage->GetCurStageId(), 8);

    // GMSetStage moves the chapter progress on.
    console.console(1, 6);
    EXPECT_EQ(record->getSysSave()->chapterProgress, 6);
    EXPECT_EQ(stage->GetCurStageId(), 6);

    Flags() &= ~kGuide;
    console.console(6, 0);
    EXPECT_TRUE(Flags() & kGuide);
    for (int g : {1, 2, 5, 6, 12, 7, 9}) EXPECT_FALSE(stage->gainFirstJackaroo(int16_t(g), false)) << g;
    EXPECT_TRUE(stage->gainFirstJackaroo(3, false));

    console.console(7, 0);
    EXPECT_TRUE(record->achieveErased);
    console.console(42, 1);
}
