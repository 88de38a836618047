// The title scene under the task manager over the sample data: its buttons for a new and a
// returning player, the new-game question, the button highlight, the back-key chain, the
// newer-save notice, the console codes and the status line on the title and the HUD.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Editor/GMCommand.h"
#include "GameRender/Map/Path/MapGridCollideMgr.h"
#include "Net/GameLoginMgr.h"
#include "Net/TcpProtocolMgr.h"
#include "Platform/Android/JniBridge.h"
#include "Record/AchieveMgr.h"
#include "Record/GameRecord.h"
#include "Scene/GameAchievement.h"
#include "Scene/GameRankingList.h"
#include "Scene/GameService.h"
#include "Scene/GameSetup.h"
#include "Scene/GameStartScene.h"
#include "Scene/SceneFlow.h"
#include "Scene/SceneUtil.h"
#include "Sound/SoundEnvelope.h"
#include "Stage/CStageInfoMgr.h"
#include "Stage/ScenePlayStage.h"
#include "Task/CCZanTaskManager.h"
#include "UI/UIMsgBox.h"
#include "UI/UiAdjRoot.h"
#include "UI/UiCommonMsgBox.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/EventDispatcher.h"
#include "engine/Renderer.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"
#include "tests/scene_screens/ScreensFixture.h"
#include "tests/support/SampleEngine.h"

using engine::ui::Helper;
using engine::ui::Widget;
using Touch = engine::ui::Widget::TouchEventType;
using scene_util::Word;

namespace {

// The task manager as the running scene with the shared message box; the title is added by
// each test once it has set up the record.
class Title : public screens_test::ManagedScreens {
protected:
    Title() : ManagedScreens("title") {}
    // The base set-up comes first because it provides the manager used below. The closing frame
    // lets the message box task run once before a test body reaches for Box().
    void SetUp() override {
        ManagedScreens::SetUp();
        // The audio list is loaded before any test opens a title, since the title starts its music
        // by itself on entering.
        SoundEnvelope::getInstance()->ReloadAudioList("game_field/config/audiolist.slk");
        manager->Add(UiCommonMsgBox::kTaskName);
        Frames(1);
    }
    // Undoes Login in reverse: the login manager goes before the protocol manager that was made
    // ahead of it. In tests that made no net or stage the pointers are empty, and reset on an
    // empty unique_ptr does nothing.
    void releaseOwn() override {
        GameLoginMgr::Release();
        net.reset();
        stage.reset();
    }
    // A returning player (chapter progress 3) who has accepted the documents, unless told.
    GameStartScene* Open(int chapter = 3, bool consent = true) {
        // Progress has to be in the record before the title is added, because the title chooses
        // its buttons from it: Open(1) gives the new player's title, Open(3) the returning
        // player's.
        record->getSysSave()->chapterProgress = uint8_t(chapter);
        // Passing false does not withdraw consent, it just leaves the record as it stands. A test
        // of the agreement dialog must therefore not have opened a title with consent before.
        if (consent) record->CheckUserPrivacy(true);
        manager->Add("GameStartScene");
        // The added task gets two frames before it is looked up. The cast gives null if the title
        // is not there, so callers assert on the result before using it.
        Frames(2);
        return dynamic_cast<GameStartScene*>(manager->GetUniqueTaskByName("GameStartScene"));
    }
    // The record as a load that met a file of a newer version leaves it.
    void MeetNewerSave() {
        // The block comes from malloc and is passed by address, so Compatible is able to put
        // another block in its place; free then takes whatever head points at after the call.
        unsigned char* head = static_cast<unsigned char*>(std::malloc(1));
        head[0] = 30;
        record->Compatible(&head, 1);
        std::free(head);
    }
    // Tests that read the status line call this before Open, as the title refreshes its tip label
    // while it enters. The protocol manager is made first and released last.
    void Login() {
        net = std::make_unique<TcpProtocolMgr>();
        GameLoginMgr::CreateInstance();
    }
    // Calls the title's handler directly, so the button's own touch-enabled flag is not consulted;
    // tests check that flag separately. ASSERT_NE needs a function returning void, and its failure
    // leaves just this helper, not the test that called it.
    static void Click(GameStartScene* t, int tag, Touch type = Touch::ENDED) {
        Widget* w = t->getMainButton(tag);
        ASSERT_NE(w, nullptr) << tag;
        t->onClickUiW(w, type);
    }
    // The buttons each have a text widget of this same name, so the search starts at the button
    // rather than at the layout, where the first match would win for every tag.
    static Widget* Text(GameStartScene* t, int tag) {
        return Helper::seekWidgetByName(t->getMainButton(tag), "btn_text");
    }
    // Sends a key release with no press before it. It goes through the dispatcher and not to the
    // title, so an open message box can take the key as well.
    void Back() {
        engine::EventKeyboard up(engine::KeyCode::KEY_BACK, false);
        engine::Director::getInstance()->getEventDispatcher()->dispatchEvent(&up);
    }
    UIMsgBox* Box() { return UiCommonMsgBox::get(); }
    // The lambda returns by value, so a test compares its own copy of the list and keeps no
    // reference into the shared Java state.
    static std::vector<std::string> Opened() {
        return android::JavaSide::get().with([](android::JavaState& s) { return s.urlsDefault; });
    }
    static int Stops() {
        return android::JavaSide::get().with([](android::JavaState& s) { return s.stopCalls; });
    }

    // Filled by Login and held until releaseOwn has released the login manager.
    std::unique_ptr<TcpProtocolMgr> net;
    // Made by the two console tests, before they open the title, to read which guides are marked
    // as shown.
    std::unique_ptr<CStageInfoMgr> stage;
};

TEST_F(Title, TheLayoutHoldsEveryWidgetAndPlacesTheLabels) {
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->getLayout(), nullptr);
    EXPECT_EQ(t->getRoot()->getName(), "pn_ui");
    for (const char* name :
         {"img_bg", "btn_continue", "btn_achiev", "btn_setup", "btn_ranking", "btn_exit", "btn_newGame"})
        EXPECT_NE(Helper::seekWidgetByName(t->getLayout(), name), nullptr) << name;
    // A button and its text are expected to carry the same tag, so a touch reported by either one
    // names the same pair. The highlight test depends on this when it touches the text.
    for (int tag : {20003, 20004, 20005, 20006, 20007, 20017}) {
        ASSERT_NE(t->getMainButton(tag), nullptr) << tag;
        EXPECT_EQ(t->getMainButton(tag)->getTag(), tag);
        ASSERT_NE(Text(t, tag), nullptr) << tag;
        EXPECT_EQ(Text(t, tag)->getTag(), tag);
    }
    // The exit button is still part of the layout, as the search by name above finds it, but it
    // stays hidden.
    EXPECT_FALSE(t->getMainButton(GameStartScene::TAG_EXIT)->isVisible());
    // The logo left the layout for the bottom-right corner.
    ASSERT_NE(t->getLogo(), nullptr);
    EXPECT_EQ(t->getLogo()->getParent(), t->getRoot());
    EXPECT_EQ(Helper::seekWidgetByName(t->getLayout(), "img_logo"), nullptr);
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means the label begins with this prefix; otherwise the result is npos.
    EXPECT_EQ(t->getVersionLabel()->getString().rfind("Ver: ", 0), 0u);
    // The links: word 42, " " + word 63 + " ", word 43, from the right.
    EXPECT_EQ(t->getLinkLabel(0)->getString(), "Privacy policy");
    EXPECT_EQ(t->getLinkLabel(1)->getString(), " and ");
    EXPECT_EQ(t->getLinkLabel(2)->getString(), "User agreement");
    EXPECT_EQ(t->getLinkLabel(0)->getTag(), GameStartScene::TAG_LINK_PRIVACY);
    EXPECT_EQ(t->getLinkLabel(2)->getTag(), GameStartScene::TAG_LINK_AGREEMENT);
    EXPECT_FALSE(t->getLinkLabel(1)->isTouchEnabled());
    // Label 2 is leftmost and label 0 rightmost, so the row reads "User agreement and Privacy
    // policy" although the indices run the other way. The joining word between them takes no
    // touches.
    EXPECT_LT(t->getLinkLabel(2)->getPositionX(), t->getLinkLabel(1)->getPositionX());
    EXPECT_LT(t->getLinkLabel(1)->getPositionX(), t->getLinkLabel(0)->getPositionX());
    // With consent given no agreement dialog is made.
    EXPECT_EQ(t->getService(), nullptr);
}

TEST_F(Title, TheLinksOpenTheirDocumentsAddresses) {
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    t->onClickUiW(t->getLinkLabel(0), Touch::BEGAN);
    EXPECT_TRUE(Opened().empty()) << "only the end acts";
    t->onClickUiW(t->getLinkLabel(0), Touch::ENDED);
    t->onClickUiW(t->getLinkLabel(2), Touch::ENDED);
    // Label 0 leads to word 69 and label 2 to word 68, in the order of the taps. Whole lists are
    // compared, so an address opened twice would fail too.
    const std::vector<std::string> want = {Word(69), Word(68)};
    EXPECT_EQ(Opened(), want);
}

// The music starts with the title; when its channel falls silent it is played again after a
// second, once per title.
TEST_F(Title, TheMusicRestartsOnceAfterASilentSecond) {
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    SoundEnvelope* sound = SoundEnvelope::m_sSingleton;
    // CheckSoundState answers 255 for a silent channel, as the check after the stop below
    // confirms; any other value counts as playing.
    EXPECT_NE(sound->CheckSoundState(0), 255);
    // Round 0 expects the music to come back. Round 1 silences it again on the same title and
    // expects it to stay silent, since the one restart is used up.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        sound->StopSdImmediately(0);
        ASSERT_EQ(sound->CheckSoundState(0), 255);
        // 30 frames fall short of the second of silence, and the 40 that follow bring the total to
        // 70, which is past it.
        Frames(30);
        EXPECT_EQ(sound->CheckSoundState(0), 255) << "not before a second";
        Frames(40);
        EXPECT_EQ(sound->CheckSoundState(0) != 255, round == 0);
    }
}

TEST_F(Title, ANewPlayerGetsNoContinueAndStartsAtOnce) {
    GameStartScene* t = Open(1);
    ASSERT_NE(t, nullptr);
    for (int tag : {GameStartScene::TAG_CONTINUE, GameStartScene::TAG_ACHIEVE, GameStartScene::TAG_RANKING}) {
        // The text reports touches just as its button does, so both must be dimmed and closed to
        // touch; otherwise a tap on the words would still get through.
        for (Widget* w : {t->getMainButton(tag), Text(t, tag)}) {
            EXPECT_FALSE(w->isBright()) << tag;
            EXPECT_FALSE(w->isTouchEnabled()) << tag;
        }
    }
    EXPECT_TRUE(t->getMainButton(GameStartScene::TAG_NEW_GAME)->isTouchEnabled());
    // A value other than 2 is planted first, so that reading 2 after the click proves the reset
    // has run.
    record->getSysSave()->lastStage = 5;  // CleanAll puts it back to 2
    Click(t, GameStartScene::TAG_NEW_GAME);
    EXPECT_FALSE(Box()->IsShown());
    EXPECT_TRUE(t->isJumping());
    EXPECT_EQ(int(record->getSysSave()->lastStage), 2);
    Click(t, GameStartScene::TAG_NEW_GAME);  // a second tap during the fade
    // Long enough for the fade to end and the title to leave. The size check below then shows that
    // the second tap did not add another stage selection.
    Frames(90);
    EXPECT_EQ(manager->GetUniqueTaskByName("GameStartScene"), nullptr);
    ASSERT_NE(manager->GetTaskByName("StageSelect"), nullptr);
    EXPECT_EQ(manager->GetTaskByName("StageSelect")->size(), 1u);
}

TEST_F(Title, NewGameAsksAReturningPlayerAndOnlyOkResets) {
    GameStartScene* t = Open(3);
    ASSERT_NE(t, nullptr);
    enum How { OK, CANCEL, FORCED, BACK };
    // OK has to come last: it drops the progress from 3 to 1 and starts the jump, while the other
    // three ways of closing must leave the title as it was for the next round.
    for (How how : {CANCEL, FORCED, BACK, OK}) {
        SCOPED_TRACE(how);
        Click(t, GameStartScene::TAG_NEW_GAME);
        ASSERT_TRUE(Box()->IsShown());
        EXPECT_EQ(Box()->GetMessageText(), "Start a new game? The progress you saved is lost.");
        EXPECT_EQ(Box()->GetStyle(), 19u);
        EXPECT_EQ(Box()->getTag(), GameStartScene::kMsgBoxTag);
        if (how == OK) Box()->Close(UIMsgBox::CODE_OK);
        if (how == CANCEL) Box()->Close(UIMsgBox::CODE_CANCEL);
        if (how == FORCED) Box()->CloseMandatory();
        if (how == BACK) Back();
        EXPECT_FALSE(Box()->IsShown());
        EXPECT_EQ(int(record->getSysSave()->chapterProgress), how == OK ? 1 : 3);
        EXPECT_EQ(t->isJumping(), how == OK);
    }
    // The BACK round sent a back key while the box was up. The box took it, so no request to stop
    // the application was made.
    EXPECT_EQ(Stops(), 0);
}

TEST_F(Title, ContinueShowsTheSnapshotPicturesWhenOneIsPending) {
    // Stage 0 stands for no pending snapshot and 8 for a pending one. The field is replaced inside
    // sysFlags, and the resulting word is stored back so the other flags keep their values.
    for (unsigned stageId : {0u, 8u}) {
        record->getSysSave()->sysFlags = sys_flags::snapshotStage.with(record->getSysSave()->sysFlags, stageId);
        GameStartScene* t = Open(3);
        ASSERT_NE(t, nullptr);
        auto* cont = dynamic_cast<engine::ui::Button*>(t->getMainButton(GameStartScene::TAG_CONTINUE));
        ASSERT_NE(cont, nullptr);
        EXPECT_EQ(cont->getNormalTexture().file,
                  stageId ? GameStartScene::kSaveNormal : GameStartScene::kContinueNormal);
        EXPECT_EQ(cont->getPressedTexture().file,
                  stageId ? GameStartScene::kSavePressed : GameStartScene::kContinuePressed);
        EXPECT_TRUE(cont->isBright());
        EXPECT_TRUE(cont->isTouchEnabled());
        // Continue goes straight on, and leaves the record as it is.
        Click(t, GameStartScene::TAG_CONTINUE);
        EXPECT_TRUE(t->isJumping());
        EXPECT_EQ(int(record->getSysSave()->chapterProgress), 3);
        Frames(90);
        EXPECT_EQ(manager->GetUniqueTaskByName("GameStartScene"), nullptr);
        // Clears the scene that Continue led to, with two frames for the removal, so that the
        // second round opens its title from the same state as the first.
        manager->Remove("StageSelect");
        Frames(2);
    }
}

TEST_F(Title, AButtonAndItsTextFollowTheFinger) {
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    Widget* btn = t->getMainButton(GameStartScene::TAG_SETUP);
    Widget* text = Text(t, GameStartScene::TAG_SETUP);
    auto both = [&](Widget::BrightStyle style) {
        return btn->getBrightStyle() == style && text->getBrightStyle() == style;
    };
    // The text reports the touch: the pair changes together.
    t->onClickUiW(text, Touch::BEGAN);
    EXPECT_TRUE(both(Widget::BrightStyle::HIGHLIGHT));
    // The handler is called directly here, so the test sets by hand the highlight that a finger
    // leaving the widget would change. MOVED then carries the state of the touched widget over to
    // its partner: off gives NORMAL for both, on gives HIGHLIGHT for both.
    text->setHighlighted(false);
    t->onClickUiW(text, Touch::MOVED);
    EXPECT_TRUE(both(Widget::BrightStyle::NORMAL));
    text->setHighlighted(true);
    t->onClickUiW(text, Touch::MOVED);
    EXPECT_TRUE(both(Widget::BrightStyle::HIGHLIGHT));
    t->onClickUiW(text, Touch::CANCELED);
    EXPECT_TRUE(both(Widget::BrightStyle::NORMAL));
    EXPECT_EQ(t->getSetup(), nullptr) << "only the end acts";
    // This time the button reports the touch instead of the text, and the pair must still change
    // together. ENDED both clears the highlight and opens the setup panel.
    t->onClickUiW(btn, Touch::BEGAN);
    t->onClickUiW(btn, Touch::ENDED);
    EXPECT_TRUE(both(Widget::BrightStyle::NORMAL));
    ASSERT_NE(t->getSetup(), nullptr);
    EXPECT_TRUE(t->getSetup()->isSetupVisible());
}

TEST_F(Title, TheBackKeyClosesTheTopmostThingFirst) {
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    Click(t, GameStartScene::TAG_ACHIEVE);
    Click(t, GameStartScene::TAG_SETUP);
    Click(t, GameStartScene::TAG_RANKING);
    ASSERT_NE(t->getRanking(), nullptr);
    ASSERT_NE(t->getAchievement(), nullptr);
    // This call closes the list as well as reporting that it was open, which is why the ranking
    // button is clicked again before the first back key.
    EXPECT_TRUE(t->getRanking()->TryToCloseRankList()) << "the ranking list was open";
    Click(t, GameStartScene::TAG_RANKING);
    Back();
    EXPECT_TRUE(t->getSetup()->isSetupVisible()) << "the ranking list goes first";
    Back();
    EXPECT_FALSE(t->getSetup()->isSetupVisible());
    // The third key is meant for the achievements. TryToCloseAchv returns false when it finds
    // nothing open, so the check below shows that this key had already closed them.
    Back();
    EXPECT_FALSE(t->getAchievement()->TryToCloseAchv()) << "already closed by the third key";
    EXPECT_EQ(Stops(), 0);
    // Nothing open: the application is asked to stop.
    Back();
    EXPECT_EQ(Stops(), 1);
}

TEST_F(Title, TheAgreementOpensWithoutConsentAndSwallowsTheBackKey) {
    GameStartScene* t = Open(1, false);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->getService(), nullptr);
    EXPECT_TRUE(t->getService()->CheckVisible());
    EXPECT_EQ(t->getService()->GetDocument(), 10);
    // With the agreement up, the key neither closes the dialog nor reaches the step that asks the
    // application to stop.
    Back();
    EXPECT_EQ(Stops(), 0);
    EXPECT_TRUE(t->getService()->CheckVisible());
}

TEST_F(Title, TheNewerSaveNoticeItsOkLetsTheRecordSaveAgain) {
    Login();
    // The record must hold the newer save before the title opens, as the notice is already
    // expected on screen when Open returns.
    MeetNewerSave();
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isNoticeDone());
    ASSERT_TRUE(Box()->IsShown());
    EXPECT_EQ(Box()->GetStyle(), 17u);
    EXPECT_EQ(Box()->GetMessageText(), Word(26));
    // While the newer save is held the tip says so, in red.
    EXPECT_EQ(t->getTipLabel()->getString(), Word(25) + " " + Word(12));
    EXPECT_EQ(t->getTipLabel()->getTextColor(), engine::Color4B(255, 0, 0, 255));
    Box()->Close(UIMsgBox::CODE_OK);
    // The return value tells whether the newer save is still held: -1 here after the player's OK,
    // against 1 after a forced close in the once-per-run test.
    EXPECT_EQ(record->ExecFutureProtect(false, false), -1);
    EXPECT_EQ(t->getTipLabel()->getString(), Word(12));
    EXPECT_EQ(t->getTipLabel()->getTextColor(), engine::Color4B(255, 255, 255, 255));
}

// A box that is up first keeps its text and callback: new game asks nothing meanwhile, and the
// newer-save notice follows once the box is closed.
TEST_F(Title, TheNewerSaveNoticeWaitsForABoxThatIsUp) {
    MeetNewerSave();
    // The box is shared, so the test fills and shows it before the title exists. The title then
    // finds it taken and marks its notice as pending.
    UIMsgBox* box = Box();
    box->SetStyle(UIMsgBox::STYLE_OK);
    box->InitTexts(nullptr, "first");
    int firstClosed = 0;
    box->SetCallback([&](unsigned short) { ++firstClosed; });
    ASSERT_TRUE(box->Show());
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isNoticePending());
    // Without a check for a box already up, this click would replace the text and callback of the
    // first one; the unchanged message shows that it does not.
    Click(t, GameStartScene::TAG_NEW_GAME);
    EXPECT_EQ(box->GetMessageText(), "first");
    box->Close(UIMsgBox::CODE_OK);
    EXPECT_EQ(firstClosed, 1);
    // The title gets one frame to find the box free and put up its waiting notice.
    Frames(1);
    EXPECT_FALSE(t->isNoticePending());
    ASSERT_TRUE(box->IsShown());
    EXPECT_EQ(box->GetMessageText(), Word(26));
    box->Close(UIMsgBox::CODE_OK);
    EXPECT_EQ(record->ExecFutureProtect(false, false), -1);
    // Still 1 after the second close: the notice brought its own callback, so the first owner is
    // not called again.
    EXPECT_EQ(firstClosed, 1);
}

TEST_F(Title, TheNewerSaveNoticeIsToldOncePerRun) {
    MeetNewerSave();
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(Box()->IsShown());
    Box()->CloseMandatory();
    EXPECT_EQ(record->ExecFutureProtect(false, false), 1) << "a forced close is not the player's OK";
    // A rebuilt title does not tell again.
    manager->Remove("GameStartScene");
    Frames(2);
    // The newer save is still held at this point, yet no box appears. The note that the player was
    // told must therefore outlive the title object that showed it.
    t = Open();
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(Box()->IsShown());
}

TEST_F(Title, ConsoleCodesSixAndSeven) {
    stage = std::make_unique<CStageInfoMgr>();
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    engine::EventDispatcher* d = engine::Director::getInstance()->getEventDispatcher();
    // The payload is a pair of integers with the code in front. It can live on the stack because
    // the dispatch calls its listeners before it returns.
    int32_t guides[2] = {6, 0};
    d->dispatchCustomEvent(GameStartScene::kGmEvent, guides);
    // gainFirstJackaroo returns false for a guide already marked as shown. Guide 3 answers true
    // below, which proves that code 6 marks a fixed set and not every guide.
    for (int16_t g : {1, 2, 5, 6, 12, 7, 9, 0, 10, 11})
        EXPECT_FALSE(stage->gainFirstJackaroo(g, false)) << "guide " << g << " is marked shown";
    EXPECT_TRUE(stage->gainFirstJackaroo(3, false)) << "guide 3 is not in the list";
    int32_t erase[2] = {7, 0};
    d->dispatchCustomEvent(GameStartScene::kGmEvent, erase);
    EXPECT_TRUE(record->achieveErased);
    int32_t other[2] = {1, 5};
    // Another code and a null payload are sent with no expectation of their own: the handler has
    // to come through both, so it must test the pointer before reading a code.
    d->dispatchCustomEvent(GameStartScene::kGmEvent, other);
    d->dispatchCustomEvent(GameStartScene::kGmEvent, nullptr);
    // The listener goes with the scene.
    manager->Remove("GameStartScene");
    Frames(2);
    // The flag is cleared first, so a listener left behind by the removed title would show itself
    // by setting it again.
    record->achieveErased = false;
    d->dispatchCustomEvent(GameStartScene::kGmEvent, erase);
    EXPECT_FALSE(record->achieveErased);
}

TEST_F(Title, ConsoleTextsReachTheTitle) {
    stage = std::make_unique<CStageInfoMgr>();
    ASSERT_NE(Open(), nullptr);
    auto* console = static_cast<GMCommand*>(GMCommand::createForCover());
    // Holds a reference for the length of the test; the release at the end gives it back.
    console->retain();
    console->send_gm_to_client("close guide");
    // The same ten guides as for code 6, in another order, so the typed text must lead to the same
    // result as the event.
    for (int16_t g : {0, 1, 2, 5, 6, 7, 9, 10, 11, 12})
        EXPECT_FALSE(stage->gainFirstJackaroo(g, false)) << "guide " << g << " is marked shown";
    EXPECT_TRUE(stage->gainFirstJackaroo(3, false));
    // A command that has nothing to do with achievements must leave the erase flag alone, so that
    // the change after the next command can be put down to that one.
    console->send_gm_to_client("set stage speed 4");
    EXPECT_FALSE(record->achieveErased);
    console->send_gm_to_client("erase achieve");
    EXPECT_TRUE(record->achieveErased);
    console->release();
}

TEST_F(Title, TheStatusLineGoesToTheTitleElseToTheHud) {
    Login();
    // Set before the title opens, because the refresh on entering already reads the device
    // version.
    engine::Device::state().versionId = 0;
    GameStartScene* t = Open();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTipLabel()->getString(), Word(12)) << "refreshed on entering";
    EXPECT_EQ(t->getTipLabel()->getTextColor(), engine::Color4B(255, 255, 255, 255));
    // A device version at the one of word 44 (within a thousandth below it) adds word 46, in red.
    engine::Device::state().versionId = std::atof(Word(44).c_str()) - 0.0005;
    // Changing the device version does not update any label by itself; the line is worked out
    // again on each call of SetTipsLog.
    GameLoginMgr::m_sSingleton->SetTipsLog();
    EXPECT_EQ(t->getTipLabel()->getString(), Word(12) + Word(46));
    EXPECT_EQ(t->getTipLabel()->getTextColor(), engine::Color4B(255, 0, 0, 255));
    // Emptied so that an empty text after the next refresh proves the HUD was passed over.
    ScenePlayStage::s_tipText.clear();
    // A play scene whose stage is set up makes its HUD the second target (no stage is played here).
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, &ScenePlayStage::setRightBottomTipText);
    GameLoginMgr::m_sSingleton->SetTipsLog();
    EXPECT_EQ(ScenePlayStage::s_tipText, "") << "the title wins while it exists";
    // Once the title is gone the same call falls through to the HUD, with the same text and the
    // red flag set.
    manager->Remove("GameStartScene");
    Frames(2);
    GameLoginMgr::m_sSingleton->SetTipsLog();
    EXPECT_EQ(ScenePlayStage::s_tipText, Word(12) + Word(46));
    EXPECT_TRUE(ScenePlayStage::s_tipRed);
    engine::Device::state().versionId = 0;
    GameLoginMgr::m_sSingleton->SetTipsLog();
    EXPECT_FALSE(ScenePlayStage::s_tipRed);
    // The target was set on the class and not on an instance, so it is taken back here rather than
    // left for later tests.
    GameLoginMgr::SetTipTarget(GameLoginMgr::eTipHud, nullptr);
}

}  // namespace
