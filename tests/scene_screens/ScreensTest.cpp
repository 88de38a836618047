// The front-end screens on the engine stand-in with the sample data: the relay and video tasks
// under the task manager, the settings panel, the agreement dialog and the achievement list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Android/JniBridge.h"
#include "Record/AchieveMgr.h"
#include "Record/GameRecord.h"
#include "Scene/GameAchievement.h"
#include "Scene/GameService.h"
#include "Scene/GameSetup.h"
#include "Scene/SceneFlow.h"
#include "Sound/SoundEnvelope.h"
#include "Stream/LanguageWord.h"
#include "Task/CCZanTaskManager.h"
#include "Task/ZanTask.h"
#include "UI/UIMsgBox.h"
#include "UI/UiCommonMsgBox.h"
#include "UI/UiCustomVideoPlayer.h"
#include "android/JavaSide.h"
#include "android/JavaVm.h"
#include "engine/Device.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListener.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/VideoPlayer.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"
#include "tests/scene_screens/ScreensFixture.h"
#include "tests/support/SampleEngine.h"

using engine::ui::Helper;
using engine::ui::Widget;
using Touch = engine::ui::Widget::TouchEventType;

namespace {

// The task manager as the running scene over the sample data, the language table, a new player
// record, the sound engine and the Java side.
class Screens : public screens_test::ManagedScreens {
protected:
    Screens() : ManagedScreens("scene") {}
    void SetUp() override {
        // The base set-up must come first, since it makes the task manager the running scene. The
        // single frame after it means a test body starts on a manager that has already been
        // stepped, and the Frames counts in the tests are taken from there.
        ManagedScreens::SetUp();
        Frames(1);
    }
    // A reference into the live system save, not a copy: tests plant a settings word through it
    // and read back what the panel wrote.
    uint64_t& flags() { return record->getSysSave()->sysFlags; }
    static void Release(Widget* w) {
        ASSERT_NE(w, nullptr);
        w->getParent();
    }
    // Counts log lines, not occurrences: a line that holds the text twice still adds one. The log
    // is never cleared between steps of a test, so counts add up over the whole test.
    int Count(const std::string& part) const {
        int n = 0;
        for (const auto& l : log) n += l.find(part) != std::string::npos;
        return n;
    }
};

// ---- the settings word ----

TEST(SettingsWord, FieldsFollowTheBitTableWithoutOverlap) {
    // Each entry is shift and width in bits. For example language {32, 5} covers bits 32 to 36, so
    // the next field, bonus2State, starts at 37. A stored record holds this word, so a moved field
    // would make old values read as something else.
    const std::map<std::string, std::pair<int, int>> expected = {
        {"unlockPending", {0, 1}},  {"fullScreen", {1, 1}},     {"nameToSend", {2, 1}},   {"scoresToSend", {3, 1}},
        {"windowSize", {4, 2}},     {"musicLevel", {6, 4}},     {"effectLevel", {10, 4}}, {"musicMuted", {14, 1}},
        {"effectMuted", {15, 1}},   {"achieveToSend", {16, 1}}, {"guideDone", {17, 1}},   {"bonus1Open", {18, 1}},
        {"newTargets", {19, 3}},    {"finalChoice", {22, 2}},   {"webPulses", {24, 2}},   {"sound3DOff", {31, 1}},
        {"language", {32, 5}},      {"bonus2State", {37, 2}},   {"newGameMark", {39, 1}}, {"officeShown", {40, 1}},
        {"snapshotStage", {41, 4}}, {"privacy", {45, 4}}};
    // Gathers the bits of the fields checked so far. Each field is compared with it before being
    // merged in, so two fields sharing even one bit fail at the later one.
    uint64_t seen = 0;
    // Equal sizes together with the lookup by name tie the two tables one to one. A name listed
    // twice would have the same bits both times and fail the overlap check.
    ASSERT_EQ(std::size(sys_flags::kTable), expected.size());
    for (const sys_flags::Field& f : sys_flags::kTable) {
        auto it = expected.find(f.name);
        ASSERT_NE(it, expected.end()) << f.name;
        EXPECT_EQ(f.shift, it->second.first) << f.name;
        EXPECT_EQ(f.width, it->second.second) << f.name;
        EXPECT_EQ(seen & f.mask(), 0u) << f.name << " overlaps";
        seen |= f.mask();
        // Writing a field touches no other bit.
        EXPECT_EQ(f.with(~0ull, 0), ~f.mask()) << f.name;
        // The largest value that fits comes back whole, so get undoes the shift made by with and
        // the mask cuts nothing off. For a width of 4 that value is 15.
        EXPECT_EQ(f.get(f.with(0, (1ull << f.width) - 1)), (1ull << f.width) - 1) << f.name;
    }
    // Bits 26-30 and 49-63 are not used.
    EXPECT_EQ(seen & 0x7C000000ull, 0u);
    // The highest field, privacy, takes bits 45 to 48, so shifting out the lowest 49 bits must
    // leave nothing.
    EXPECT_EQ(seen >> 49, 0u);
}

// What a new game clears and sets, over the fields: the user settings survive it.
TEST(SettingsWord, NewGameKeepsTheSettingsFields) {
    // Only the masks are examined here and no new game is started. The fields named are the ones
    // that hold a game's progress; a field added to this group has to change the constant below as
    // well.
    const uint64_t cleared = sys_flags::unlockPending.mask() | sys_flags::guideDone.mask() |
                             sys_flags::bonus1Open.mask() | sys_flags::newTargets.mask() |
                             sys_flags::bonus2State.mask() | sys_flags::newGameMark.mask() |
                             sys_flags::officeShown.mask() | sys_flags::snapshotStage.mask();
    EXPECT_EQ(cleared, 0x1FE0003E0001ull);  // bits 0, 17-21 and 37-44
    // A user setting that shared a bit with the cleared mask would be lost with every new game, so
    // each is tested on its own and named on failure.
    for (const sys_flags::Field* f : {&sys_flags::musicLevel, &sys_flags::effectLevel, &sys_flags::musicMuted,
                                      &sys_flags::language, &sys_flags::sound3DOff, &sys_flags::privacy})
        EXPECT_EQ(f->mask() & cleared, 0u) << f->name;
}

// ---- the relay and the video task ----

TEST_F(Screens, RelayGivesAFreshTitleAFrameLaterAndItsObjectLivesAsLongAsTheRelay) {
    manager->Add("GameStartScene");
    // Add only queues a request; the task can be looked up by name after the next frame.
    Frames(1);
    CCZanTask* oldTitle = manager->GetUniqueTaskByName("GameStartScene");
    ASSERT_NE(oldTitle, nullptr);
    // The object carries the name of the task that the relay is to add again, here the title that
    // is about to be removed.
    DoubleWhirlTask* whirl = DoubleWhirlTask::create("GameStartScene");
    // Without this reference the object would be freed along with the relay, and the last count
    // below would read freed memory.
    whirl->retain();  // the test's own look at it
    // Both requests are queued before the frame runs, so that one frame makes the relay and drops
    // the old title. This leaves a moment with no title at all, which is why the new one is sure
    // to be a fresh task.
    manager->Add("ReloadScene", nullptr, 0, whirl, 0);
    manager->Remove("GameStartScene");
    Frames(1);  // the relay is made; the old title leaves
    EXPECT_NE(manager->GetUniqueTaskByName("ReloadScene"), nullptr);
    EXPECT_EQ(manager->GetUniqueTaskByName("GameStartScene"), nullptr);
    Frames(1);                                  // the relay runs: its add and its own removal are queued
    EXPECT_EQ(whirl->getReferenceCount(), 2u);  // the relay's node and the test
    // This frame carries out what the relay queued in the one before: the new title comes in and
    // the relay goes.
    Frames(1);
    EXPECT_EQ(manager->GetUniqueTaskByName("ReloadScene"), nullptr);
    EXPECT_NE(manager->GetUniqueTaskByName("GameStartScene"), nullptr);
    EXPECT_EQ(whirl->getReferenceCount(), 1u);  // the relay is gone, so is its reference
    whirl->release();
}

TEST(VideoRules, VersionAndVolume) {
    // The version counts as reached a little below the word's number: 0.9995 passes for 1.0 and
    // 0.99 does not. A version of -1 skips nothing, and neither does an empty word, even though
    // the version there is 0.
    const struct {
        double version;
        const char* word;
        bool skips;
    } cases[] = {{-1, "1.0", false},   {1.0, "1.0", true}, {0.9995, "1.0", true},
                 {0.99, "1.0", false}, {2, "1.0", true},   {0, "", false}};
    for (const auto& c : cases)
        EXPECT_EQ(StartUpScene::VersionSkipsVideo(c.version, c.word), c.skips) << c.version << " " << c.word;
    // Level 6 gives a volume of 6 / 10 = 0.6. The mute bit is then added to the same word, so the
    // level is still 6 and the result of 0 comes from the mute alone.
    uint64_t f = sys_flags::musicLevel.with(0, 6);
    EXPECT_FLOAT_EQ(StartUpScene::VideoVolume(f), 0.6f);
    EXPECT_FLOAT_EQ(StartUpScene::VideoVolume(sys_flags::musicMuted.with(f, 1)), 0.f);
}

// Runs the video task with an end action that counts its calls. The test holds its own reference
// to the VideoDada, so it can read the reference count after the task has gone.
class VideoTask : public Screens {
protected:
    // Queues the task and runs the one frame that makes it; the result is null if no such task
    // exists afterwards. The dada pointer is overwritten without a release, so a test that starts
    // a second time has to release the earlier object first.
    StartUpScene* start(bool skipHidden) {
        engine::VideoPlayer::setMediaDuration("opening.bin", 10.f);
        // The removal asked for here is carried out in a later frame, so the task whose event led
        // to this call is still alive when the call returns.
        dada = VideoDada::create("opening.", skipHidden, [this] {
            ++ends;
            manager->Remove("StartUpScene");
        });
        dada->retain();
        manager->Add("StartUpScene", nullptr, 0, dada, 0);
        Frames(1);
        return dynamic_cast<StartUpScene*>(manager->GetUniqueTaskByName("StartUpScene"));
    }
    void TearDown() override {
        // The pointer is null when no start has run or when the test gave the object up itself.
        // The release comes before the base class takes the manager and the engine down.
        if (dada) dada->release();
        Screens::TearDown();
    }
    VideoDada* dada = nullptr;
    int ends = 0;
};

TEST_F(VideoTask, EndActionRunsOnceAndNeverAfterRemoval) {
    StartUpScene* task = start(false);
    ASSERT_NE(task, nullptr);
    ASSERT_NE(task->GetVideoPlayer(), nullptr);
    EXPECT_TRUE(task->GetVideoPlayer()->getPlayer()->isPlaying());
    EXPECT_EQ(dada->getReferenceCount(), 2u);  // the creator's reference was given up
    // Both events arrive before a frame has carried out the removal, so the task is still there to
    // receive the second one. Only the first may run the end action.
    task->handleVideoPlayerEvent(nullptr, 2);
    task->handleVideoPlayerEvent(nullptr, 3);
    EXPECT_EQ(ends, 1);
    Frames(1);
    EXPECT_EQ(manager->GetUniqueTaskByName("StartUpScene"), nullptr);
    // The task gave up its reference when it was removed; what is left is the test's own.
    EXPECT_EQ(dada->getReferenceCount(), 1u);

    // A task removed while its video plays runs no end action afterwards.
    ends = 0;
    // The count was 1, so this frees the first object before start() replaces the pointer.
    dada->release();
    task = start(false);
    ASSERT_NE(task, nullptr);
    // Keeps the task alive past its removal, so that a late event can still be handed to it.
    // Without this the calls after the frame would use a freed task.
    task->retain();
    manager->Remove("StartUpScene");
    Frames(1);
    EXPECT_TRUE(task->IsExited());
    // The same event ended the video in a running task; here the task has already exited, and the
    // count set back to 0 must stay there.
    task->handleVideoPlayerEvent(nullptr, 3);
    EXPECT_EQ(ends, 0);
    task->release();
}

TEST_F(VideoTask, TouchSkipsOnlyWhenSkipIsShown) {
    // One event is sent in both rounds. With the skip button hidden it must leave the video
    // playing, and with the button shown it must end it.
    for (bool hidden : {true, false}) {
        ends = 0;
        // Null in the first round; in the second it is the object of the round before, which
        // start() would otherwise leak.
        if (dada) dada->release();
        StartUpScene* task = start(hidden);
        ASSERT_NE(task, nullptr);
        UiCustomVideoPlayer* player = task->GetVideoPlayer();
        EXPECT_EQ(player->getSkipButton()->isVisible(), !hidden);
        task->handleVideoPlayerEvent(nullptr, 4);
        EXPECT_EQ(ends, hidden ? 0 : 1) << hidden;
        if (hidden) {
            EXPECT_TRUE(player->getPlayer()->isPlaying());
        }
        // With the skip shown, the end action has asked for the removal already. With it hidden
        // nothing has, so this call is what clears the task before the next round.
        manager->Remove("StartUpScene");
        Frames(1);
    }
}

TEST_F(VideoTask, APlatformVersionAtWord44SkipsTheVideo) {
    // Word 44 holds 1.0; the device's version is compared to it as a fraction.
    const std::pair<double, bool> versions[] = {{2, true}, {0.9995, true}, {0.99, false}};
    for (const auto& [version, skips] : versions) {
        // Set before start(), because the comparison is made while the task starts up.
        engine::Device::state().versionId = version;
        ends = 0;
        // The returned task is not used, only the count: a skipped video goes through the same end
        // action as a finished one, within the single frame that start() runs.
        start(true);
        EXPECT_EQ(ends, skips ? 1 : 0) << version;
        manager->Remove("StartUpScene");
        Frames(1);
        EXPECT_EQ(manager->GetUniqueTaskByName("StartUpScene"), nullptr) << version;
        if (dada) dada->release();
        // Cleared after the release, so that TearDown does not release the same object again.
        dada = nullptr;
    }
}

// ---- the settings panel ----

class Setup : public Screens {
protected:
    // The word is set before the panel is created, because the panel takes its first state from
    // it. The whole word is replaced, so every field not given in f becomes 0. The panel is laid
    // out for the caller but does not count as shown until setSetupVisible is called.
    GameSetup* make(int caller, uint64_t f) {
        flags() = f;
        GameSetup* p = GameSetup::create();
        manager->addChild(p, 10);
        p->resetUIStyle(caller);
        return p;
    }
    // A level is shown by the number of visible bars, so level 6 means six of the bars are
    // visible.
    static int lit(const std::vector<engine::ui::ImageView*>& bars) {
        int n = 0;
        for (auto* b : bars) n += b->isVisible();
        return n;
    }
    Widget* w(GameSetup* p, const char* path) { return Helper::seekWidgetByPath(p->getMainLayout(), path); }
    // Calls the handler directly with the end of a touch; no touch is dispatched, so position and
    // visibility play no part. The ASSERT leaves only this helper: after a missing widget the test
    // goes on, marked as failed.
    void click(GameSetup* p, const char* path) {
        Widget* b = w(p, path);
        ASSERT_NE(b, nullptr) << path;
        p->onClickUiW(b, Touch::ENDED);
    }
    // Group 0 is the music. This reads the volume the mixer really holds, which can differ from
    // what the settings word asks for.
    int mixer(int group) { return SoundEnvelope::m_sSingleton->Mixer().TotalVolume(group); }
};

TEST_F(Setup, CallersLayOutTheirOwnRows) {
    GameSetup* p = make(GameSetup::kCallerTitle, sys_flags::musicLevel.with(0, 6));
    EXPECT_TRUE(w(p, "pn_ui")->isVisible());
    EXPECT_FLOAT_EQ(w(p, "pn_bgm")->getPositionY(), 361.f);
    EXPECT_EQ(w(p, "img_black")->getOpacity(), 200);
    // The same panel is laid out again for another caller, so the style has to set each property
    // anew and not build on the last one. The music strip sits 50 lower here, at 311 in place of
    // 361.
    p->resetUIStyle(GameSetup::kCallerPause);
    EXPECT_FALSE(w(p, "pn_ui")->isVisible());
    EXPECT_FALSE(w(p, "pn_window")->isVisible());
    EXPECT_FLOAT_EQ(w(p, "pn_bgm")->getPositionY(), 311.f);
    EXPECT_FLOAT_EQ(w(p, "btn_X")->getPositionY(), 543.f);
    EXPECT_EQ(w(p, "img_black")->getOpacity(), 120);
    EXPECT_FLOAT_EQ(w(p, "img_bg")->getContentSize().height, 400.f);
    p->resetUIStyle(12);  // another caller changes nothing
    EXPECT_FLOAT_EQ(w(p, "pn_bgm")->getPositionY(), 311.f);
}

TEST_F(Setup, MuteKeepsTheLevelAndOnlyAChangeMarksTheClose) {
    // The calls nest: the effect level 4 is written into an empty word first, then the music level
    // 6 over it. That gives 4 << 10 plus 6 << 6, which is 4096 + 384 = 4480, with both mute bits
    // clear.
    GameSetup* p = make(GameSetup::kCallerPause, sys_flags::musicLevel.with(sys_flags::effectLevel.with(0, 4), 6));
    bool paused = false;
    p->setPauseCallback([&](bool v) { paused = v; });
    std::vector<std::string> inputEvents;
    // Both names write to one vector, so the check at the end covers the order of the two events
    // and that each came exactly once.
    auto* events = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name : {"MSG_EVENT_INPUT_TEXT_START", "MSG_EVENT_INPUT_TEXT_END"})
        events->addCustomEventListener(name,
                                       [&inputEvents, name](engine::EventCustom*) { inputEvents.push_back(name); });
    p->setSetupVisible(true, GameSetup::kCallerPause);
    EXPECT_EQ(lit(p->musicBars()), 6);
    EXPECT_EQ(lit(p->effectBars()), 4);
    EXPECT_FALSE(p->soundChanged());
    // Muting sets a bit and leaves the level alone, which is how the second click can bring back
    // all six bars.
    click(p, "pn_bgm/btn_mute");
    EXPECT_EQ(lit(p->musicBars()), 0);
    EXPECT_TRUE(sys_flags::musicMuted.on(flags()));
    EXPECT_EQ(mixer(0), 0);
    click(p, "pn_bgm/btn_mute");
    EXPECT_EQ(lit(p->musicBars()), 6);
    // The mixer gets 12 for each step of the level, so 6 becomes 72.
    EXPECT_EQ(mixer(0), 72);
    EXPECT_EQ(sys_flags::musicLevel.get(flags()), 6u);
    // The mute was switched on and off again, so the word is back where it began. The mark is
    // still set, because it records that something was changed and not that the result differs.
    EXPECT_TRUE(p->soundChanged());
    click(p, "btn_X");
    EXPECT_FALSE(p->isSetupVisible());
    EXPECT_TRUE(paused);
    // Closing forgets who opened the panel; -1 stands for no caller.
    EXPECT_EQ(p->caller(), -1);
    EXPECT_EQ(inputEvents, (std::vector<std::string>{"MSG_EVENT_INPUT_TEXT_START", "MSG_EVENT_INPUT_TEXT_END"}));
    // Shown again: the marks start clear.
    p->setSetupVisible(true, GameSetup::kCallerPause);
    EXPECT_FALSE(p->soundChanged());
    EXPECT_FALSE(p->windowChanged());
}

TEST_F(Setup, CloseSavesOnlyAfterAChange) {
    GameSetup* p = make(GameSetup::kCallerPause, sys_flags::musicLevel.with(0, 6));
    record->UpdateStageInfo(true);  // the boot's step that readies the record
    ASSERT_TRUE(record->isReady());
    const char* saved = "player record: no file manager, nothing saved";  // a save reached the file layer
    p->setSetupVisible(true, GameSetup::kCallerPause);
    // Opened and closed with nothing touched, so no save may be tried.
    click(p, "btn_X");
    EXPECT_EQ(Count(saved), 0);
    p->setSetupVisible(true, GameSetup::kCallerPause);
    click(p, "pn_bgm/btn_mute");
    click(p, "btn_X");
    // The count covers the whole test. It was 0 after the first round, so this one comes from the
    // second close, and it is one save for the close as a whole.
    EXPECT_EQ(Count(saved), 1);
}

TEST_F(Setup, UnmutingALevelOfZeroIsRefused) {
    // Muted with a level of 0. Clearing the mute would leave no level to go back to, so the click
    // has to keep the bit set.
    GameSetup* p = make(GameSetup::kCallerPause, sys_flags::musicMuted.with(0, 1));
    click(p, "pn_bgm/btn_mute");
    EXPECT_TRUE(sys_flags::musicMuted.on(flags()));
    EXPECT_EQ(lit(p->musicBars()), 0);
}

TEST_F(Setup, AStoredLevelAbove10) {
    // A value that no rule of the panel would produce. If the mixer clamped a volume that is too
    // high, or set it to 0, the 50 would be gone.
    SoundEnvelope::m_sSingleton->SetTotalVolume(0, 50);
    // The field is 4 bits wide and can hold up to 15, while the panel shows at most 10 bars. The
    // volume becomes 15 * 12 = 180, which is above the mixer's limit.
    GameSetup* p = make(GameSetup::kCallerTitle, sys_flags::musicLevel.with(0, 15));
    EXPECT_EQ(GameSetup::volumeFor(GameSetup::kChannelMusic), 180);
    EXPECT_EQ(mixer(0), 50);  // the mixer ignores a value above 127
    EXPECT_EQ(lit(p->musicBars()), 10);
    // The video volume is not limited either: 15 / 10 = 1.5.
    EXPECT_FLOAT_EQ(StartUpScene::VideoVolume(flags()), 1.5f);
    // Showing the panel does not correct the stored level; it stays as it was read.
    EXPECT_EQ(sys_flags::musicLevel.get(flags()), 15u);
}

TEST_F(Setup, BackKeyWithTheNameEntryOpenStoresTheNameAndClosesAll) {
    GameSetup* p = make(GameSetup::kCallerTitle, 0);
    // With the panel not shown there is nothing to close. The false result tells the caller that
    // the back key was not used up here.
    EXPECT_FALSE(p->TryToCloseSetupScene());
    p->setSetupVisible(true, GameSetup::kCallerTitle);
    // The language list is opened as well as the name entry, so the single back key has more than
    // one part to close.
    click(p, "pn_ui/btn_lang");
    click(p, "pn_name/btn_write");
    EXPECT_TRUE(w(p, "pn_write")->isVisible());
    // The text is put in the field and its OK button is not pressed, so the name can only reach
    // the record through the closing itself.
    dynamic_cast<engine::ui::TextField*>(w(p, "pn_write/txt_name"))->setString("Mira");
    EXPECT_TRUE(p->TryToCloseSetupScene());
    EXPECT_FALSE(p->isSetupVisible());
    EXPECT_FALSE(w(p, "langSetting")->isVisible());
    EXPECT_FALSE(w(p, "pn_write")->isVisible());
    EXPECT_STREQ(record->getSysSave()->playerName, "Mira");
    // A stored name is also marked as still to be sent.
    EXPECT_TRUE(sys_flags::nameToSend.on(flags()));
    EXPECT_EQ(dynamic_cast<engine::ui::Text*>(w(p, "pn_name/lb_name"))->getString(), "Mira");
}

TEST_F(Setup, AWindowChoiceShowsTheNoticeAndTheBackKeyClosesEverything) {
    // The message box is a task of its own. It has to exist before the panel wants to show its
    // notice, hence the Add and the frame before the panel is made.
    manager->Add("UiCommonMsgBox");
    Frames(1);
    GameSetup* p = make(GameSetup::kCallerTitle, sys_flags::windowSize.with(0, 0));
    Widget* screen = w(p, "screenSetting");
    // Only the design size and full screen are usable at 1280 x 720.
    EXPECT_FALSE(Helper::seekWidgetByPath(Helper::seekWidgetByTag(screen, 63), "img_black")->isVisible());
    // The img_black of a row is the shade over a choice that cannot be used, and img_hock is the
    // mark of the current one. Rows are tagged from 63 upwards.
    EXPECT_TRUE(Helper::seekWidgetByPath(Helper::seekWidgetByTag(screen, 64), "img_black")->isVisible());
    EXPECT_FALSE(Helper::seekWidgetByPath(Helper::seekWidgetByTag(screen, 67), "img_black")->isVisible());
    EXPECT_TRUE(Helper::seekWidgetByPath(Helper::seekWidgetByTag(screen, 63), "img_hock")->isVisible());
    p->setSetupVisible(true, GameSetup::kCallerTitle);
    click(p, "pn_window/btn_screen");
    EXPECT_TRUE(screen->isVisible());
    // Row 4 has tag 63 + 4 = 67 and is the full screen choice.
    p->onClickUiW(Helper::seekWidgetByTag(screen, GameSetup::TAG_WINDOW_ROW0 + 4), Touch::ENDED);
    EXPECT_TRUE(sys_flags::fullScreen.on(flags()));
    EXPECT_TRUE(p->windowChanged());
    EXPECT_TRUE(Helper::seekWidgetByPath(Helper::seekWidgetByTag(screen, 67), "img_hock")->isVisible());
    EXPECT_FALSE(Helper::seekWidgetByPath(Helper::seekWidgetByTag(screen, 63), "img_hock")->isVisible());
    UIMsgBox* box = UiCommonMsgBox::get();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsShown());
    // The tag is what tells the panel's own notice apart from a box that another screen has
    // opened.
    EXPECT_EQ(box->getTag(), GameSetup::kMsgBoxTag);
    EXPECT_EQ(box->GetMessageText(), words->GetRelativeWord(3));
    // One call closes the notice, the window list and the panel together.
    EXPECT_TRUE(p->TryToCloseSetupScene());
    EXPECT_FALSE(box->IsShown());
    EXPECT_FALSE(screen->isVisible());
    EXPECT_FALSE(p->isSetupVisible());
}

TEST_F(Setup, AWindowChoiceLeavesABoxThatIsUpAlone) {
    manager->Add("UiCommonMsgBox");
    Frames(1);
    GameSetup* p = make(GameSetup::kCallerTitle, sys_flags::windowSize.with(0, 0));
    p->setSetupVisible(true, GameSetup::kCallerTitle);
    click(p, "pn_window/btn_screen");
    UIMsgBox* box = UiCommonMsgBox::get();
    ASSERT_NE(box, nullptr);
    std::vector<unsigned short> codes;
    // Another screen's question is already open, with its own tag and a callback that records the
    // answer. Replacing it would lose the question and leave its owner without an answer.
    ASSERT_TRUE(box->Open(
        UIMsgBox::STYLE_OK | UIMsgBox::STYLE_CANCEL, nullptr, "another screen's question",
        [&](unsigned short code) { codes.push_back(code); }, 77));
    p->onClickUiW(Helper::seekWidgetByTag(w(p, "screenSetting"), GameSetup::TAG_WINDOW_ROW0 + 4), Touch::ENDED);
    EXPECT_TRUE(sys_flags::fullScreen.on(flags()));  // the choice itself is taken
    EXPECT_EQ(box->GetMessageText(), "another screen's question");
    EXPECT_EQ(box->getTag(), 77);
    // The callback still belongs to the first owner, and it gets its answer exactly once.
    box->Close(UIMsgBox::CODE_CANCEL);
    EXPECT_EQ(codes, std::vector<unsigned short>{UIMsgBox::CODE_CANCEL});
}

TEST_F(Setup, NoLanguageChosenMarksNoRow) {
    // The language field then holds the value for no choice, which must not match any row index,
    // so no row may carry the mark.
    GameSetup* p = make(GameSetup::kCallerTitle, sys_flags::language.with(0, sys_flags::kLanguageNone));
    Widget* list = w(p, "langSetting");
    for (int i = 0; i < GameSetup::kLanguages; ++i)
        EXPECT_FALSE(Helper::seekWidgetByPath(Helper::seekWidgetByTag(list, 50 + i), "img_hock")->isVisible()) << i;
}

TEST_F(Setup, ALanguageChangeRebuildsTheTitleAndTheSameLanguageDoesNot) {
    manager->Add("GameStartScene");
    Frames(1);
    CCZanTask* title = manager->GetUniqueTaskByName("GameStartScene");
    GameSetup* p = make(GameSetup::kCallerTitle, sys_flags::language.with(0, 2));
    // The panel is used again after the rebuild, so the test keeps a reference of its own and
    // gives it up at the end.
    p->retain();
    p->setSetupVisible(true, GameSetup::kCallerTitle);
    Widget* list = w(p, "langSetting");
    // Row 2 is the language already set. Choosing it must leave the mark clear, or closing would
    // rebuild the title for nothing.
    p->onClickUiW(Helper::seekWidgetByTag(list, GameSetup::TAG_LANG_ROW0 + 2), Touch::ENDED);
    EXPECT_FALSE(p->languageChanged());
    p->onClickUiW(Helper::seekWidgetByTag(list, GameSetup::TAG_LANG_ROW0 + 5), Touch::ENDED);
    EXPECT_TRUE(p->languageChanged());
    EXPECT_EQ(sys_flags::language.get(flags()), 5u);
    EXPECT_TRUE(Helper::seekWidgetByPath(Helper::seekWidgetByTag(list, 55), "img_hock")->isVisible());
    EXPECT_FALSE(Helper::seekWidgetByPath(Helper::seekWidgetByTag(list, 52), "img_hock")->isVisible());
    // The choice itself only sets the mark and the word; the rebuild is asked for when the panel
    // closes.
    click(p, "btn_X");
    // Three frames, as the relay needs: one makes it and drops the old title, one lets it run, and
    // one brings in the new title and removes the relay.
    Frames(3);
    CCZanTask* fresh = manager->GetUniqueTaskByName("GameStartScene");
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, title);
    EXPECT_EQ(manager->GetUniqueTaskByName("ReloadScene"), nullptr);
    p->removeFromParent();
    p->release();
}

TEST_F(Setup, PictureShowsTheLitBars) {
    // Frames can only be drawn once the renderer is attached; the fixture detaches it in TearDown,
    // before the director is destroyed.
    engine::Renderer::getInstance()->attach(engine::Director::getInstance());
    GameSetup* p = make(GameSetup::kCallerTitle, sys_flags::musicLevel.with(0, 6));
    p->setSetupVisible(true, GameSetup::kCallerTitle);
    // The bars' colour along a line just above their foot (strip at 361, bars from 20 up).
    auto barsOnLine = [&] {
        // A frame has to run first, so that the picture shows the bars as the last click left
        // them.
        Frames(1);
        engine::Image* img = engine::Renderer::getInstance()->renderFrame();
        // Image rows count from the top and scene positions from the bottom, so the line is turned
        // over. At a height of 720 this is 720 - 1 - 383 = row 336.
        const int row = img->getHeight() - 1 - (361 + 22);
        int runs = 0;
        bool in = false;
        for (int x = 0; x < img->getWidth(); ++x) {
            const uint8_t* px = &img->data()[size_t(row * img->getWidth() + x) * 4];
            const bool blue = px[0] < 90 && px[1] > 120 && px[1] < 180 && px[2] > 230;
            // Adds one only where the colour begins, so a bar many pixels wide counts once. This
            // relies on the gaps between bars, since two touching bars would be one run.
            runs += blue && !in;
            in = blue;
        }
        return runs;
    };
    EXPECT_EQ(barsOnLine(), 6);
    click(p, "pn_bgm/btn_mute");
    EXPECT_EQ(barsOnLine(), 0);
}

// ---- the agreement dialog ----

TEST(ServiceText, Segments) {
    using S = std::vector<std::pair<std::string, int>>;
    // Kind 0 is plain text and 1 is a link. The part before the first tag is always kept, even
    // when empty, so "(txt_nor)plain" gives two segments and an empty text gives one. A tag that
    // is not understood loses only its "(txt_" and the rest stays as plain text.
    const struct {
        const char* text;
        S expected;
    } cases[] = {
        {"Read the (txt_link)terms(txt_nor) now.", {{"Read the ", 0}, {"terms", 1}, {" now.", 0}}},
        {"(txt_nor)plain", {{"", 0}, {"plain", 0}}},
        {"a (txt_bold)b", {{"a ", 0}, {"bold)b", 0}}},  // unknown style: the whole segment
        {"a (txt_link no close", {{"a ", 0}, {"link no close", 0}}},
        {"a (txt_)x", {{"a ", 0}, {")x", 0}}},  // ")" first: plain text
        {"", {{"", 0}}},
    };
    for (const auto& c : cases) {
        S got;
        for (const auto& s : GameService::SplitParagraph(c.text)) got.emplace_back(s.text, s.kind);
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST_F(Screens, AgreementAcceptsBothDocumentsThenStoresTheConsent) {
    GameService* g = GameService::create();
    manager->addChild(g, 10);
    g->showService(true, 10);
    ASSERT_TRUE(g->CheckVisible());
    ASSERT_EQ(g->getParagraphs().size(), 3u);
    // The middle paragraph has a link between two plain parts. The kinds run in step with the
    // elements of the text, so element 1 is the one in the link colour.
    EXPECT_EQ(g->getParagraphs()[1].kinds, (std::vector<int>{0, 1, 0}));
    const auto& elements = g->getParagraphs()[1].text->getElements();
    EXPECT_EQ(elements.at(1)->getColor(), GameService::kLinkColor);
    EXPECT_EQ(elements.at(0)->getColor(), engine::Color3B(0, 0, 0));
    int areas = 0;
    // The places that react to a touch are separate children of the scroll view, known by their
    // tag. A link that wraps has more than one, so only a lower bound is checked.
    for (auto* c : g->getScroll()->getChildren()) areas += c->getTag() == GameService::TAG_LINK_AREA;
    EXPECT_GE(areas, 1);

    Widget* agree = Helper::seekWidgetByName(g->getLayout(), "btn_agree");
    // The first agreement only moves on from document 10 to 11; the consent is stored by the
    // second. Nothing may be recorded in between, or a player who stops halfway would count as
    // having agreed.
    g->onClickUiW(agree, Touch::ENDED);
    EXPECT_EQ(g->GetDocument(), 11);
    EXPECT_TRUE(g->CheckVisible());
    EXPECT_FALSE(record->CheckUserPrivacy(false));
    g->onClickUiW(agree, Touch::ENDED);
    EXPECT_FALSE(g->CheckVisible());
    EXPECT_TRUE(record->CheckUserPrivacy(false));
}

TEST_F(Screens, AgreementLinksOpenOnlyWebAddressesAndDeclineStops) {
    GameService* g = GameService::create();
    manager->addChild(g, 10);
    g->showService(true, 10);
    Widget* link = Helper::seekWidgetByName(g->getLayout(), "lb_link");
    // With the native library loaded the address goes to the Java side, else the engine keeps it.
    auto opened = [] {
        // Joins both places an address can end up in, so the test holds whichever way it is sent.
        std::vector<std::string> urls = engine::Device::state().openedUrls;
        android::JavaSide::get().with(
            [&](android::JavaState& s) { urls.insert(urls.end(), s.urlsDefault.begin(), s.urlsDefault.end()); });
        return urls;
    };
    // Only the growth of the list is compared, so addresses opened earlier do not matter.
    const size_t before = opened().size();
    g->onClickUiW(link, Touch::ENDED);
    ASSERT_EQ(opened().size(), before + 1);
    EXPECT_EQ(opened().back(), "https://www.example.com/agreement");
    // The link line is pressed again with no address behind it, and the list must not grow.
    g->showService(true, 12);  // another document: no address
    g->onClickUiW(link, Touch::ENDED);
    EXPECT_EQ(opened().size(), before + 1);
    g->onClickUiW(Helper::seekWidgetByName(g->getLayout(), "btn_disagree"), Touch::ENDED);
    EXPECT_EQ(android::JavaSide::get().with([](android::JavaState& s) { return s.stopCalls; }), 1);
}

TEST_F(Screens, AnAddressThatIsNotAWebAddressIsNotOpened) {
    // A small word table with ids in column 1 and the English text in column 4. Word 65 is the
    // only text with a link in it, and 68 and 69 stand where the web addresses are expected.
    const std::string table =
        "UTF8ID;PWXL;N;E\nC;Y1;X1;K\"Name\"\nC;X4;K\"EN\"\n"
        "C;Y2;X1;K100000\nC;X4;K\"lead\"\n"
        "C;Y3;X1;K65\nC;X4;K\"see (txt_link)here\"\n"
        "C;Y4;X1;K68\nC;X4;K\"javascript:alert(1)\"\n"
        "C;Y5;X1;K69\nC;X4;K\"file:///etc/passwd\"\nE\n";
    std::ofstream(scratch / "words.slk", std::ios::binary) << table;
    words->Initialize((scratch / "words.slk").string().c_str());
    // The language is chosen after the new table is loaded, so that words are read from its EN
    // column.
    words->Reset(eLangEN);
    // Shows that the new table is the one in use. With the sample words still loaded, the rest of
    // the test would check the wrong addresses.
    ASSERT_EQ(words->GetRelativeWord(68), "javascript:alert(1)");
    GameService* g = GameService::create();
    manager->addChild(g, 10);
    for (int document : {10, 11}) {
        g->showService(true, document);
        g->onClickUiW(Helper::seekWidgetByName(g->getLayout(), "lb_link"), Touch::ENDED);
        int areas = 0;
        for (auto* c : g->getScroll()->getChildren())
            if (c->getTag() == GameService::TAG_LINK_AREA) {
                ++areas;
                // An area in the text is pressed as well as the link line, because both lead to an
                // address and both must refuse it.
                g->onClickUiW(c, Touch::ENDED);
            }
        EXPECT_EQ(areas, document == 10 ? 1 : 0) << g->getParagraphs().size();
    }
    EXPECT_TRUE(engine::Device::state().openedUrls.empty());
    EXPECT_EQ(Count("is not a web address, not opened"), 3);  // both link lines and document 10's area
}

// Areas of the link areas in the scroll view, left to right edges.
std::vector<std::pair<float, float>> LinkAreas(GameService* g) {
    // The pairs keep the order of the scroll view's children. For a wrapped link the first pair is
    // the piece on the upper line and the second the piece below it.
    std::vector<std::pair<float, float>> out;
    for (auto* c : g->getScroll()->getChildren())
        if (c->getTag() == GameService::TAG_LINK_AREA)
            out.emplace_back(c->getPositionX(), c->getPositionX() + c->getContentSize().width);
    return out;
}

TEST_F(Screens, AWrappingLinkGetsTwoAreasAndAShortBodyHidesTheSlider) {
    GameService* g = GameService::create();
    manager->addChild(g, 10);
    g->showService(true, 12);
    bool wrapped = false, straight = false;
    std::string filler;
    // The text before the link grows by three characters a round, which pushes the link along the
    // line until it has been seen both whole and wrapped. The limit of 120 stops the loop if one
    // of the two never turns up.
    for (int n = 0; n < 120 && !(wrapped && straight); ++n) {
        filler += "ab ";
        g->resetServiceText("t", filler + "(txt_link)read the terms", "l");
        ASSERT_EQ(g->getParagraphs().size(), 1u);
        const auto& ends = g->getParagraphs()[0].text->getElementEnds();
        // There is one end for each element. The filler's end, ends[0], is also where the link
        // starts, and ends[1] is where the link stops.
        ASSERT_EQ(ends.size(), 2u);
        const auto areas = LinkAreas(g);
        if (ends[1].line > ends[0].line) {
            wrapped = true;
            ASSERT_EQ(areas.size(), 2u) << n;
            // The upper piece runs from the link's start to the right edge at 500, and the lower
            // one from 0 to the link's end. The areas lie 5 further right than the positions in
            // the text.
            EXPECT_FLOAT_EQ(areas[0].first, ends[0].x + 5.f);
            EXPECT_FLOAT_EQ(areas[0].second, 500.f);
            EXPECT_FLOAT_EQ(areas[1].first, 0.f);
            EXPECT_FLOAT_EQ(areas[1].second, ends[1].x + 5.f);
        } else {
            straight = true;
            ASSERT_EQ(areas.size(), 1u) << n;
            EXPECT_FLOAT_EQ(areas[0].first, ends[0].x + 5.f);
            EXPECT_FLOAT_EQ(areas[0].second, ends[1].x + 5.f);
        }
    }
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(straight);
    // Short: the slider hides and the text sits at the top of the view.
    auto* slider = Helper::seekWidgetByName(g->getLayout(), "slider");
    EXPECT_FALSE(slider->isVisible());
    // The inner height equals the height of the view, so there is nothing to scroll.
    EXPECT_FLOAT_EQ(g->getScroll()->getInnerContainerSize().height, g->getScroll()->getContentSize().height);
    // Positions count from the bottom, so the top of the view is its full height, less a margin of
    // 10.
    EXPECT_FLOAT_EQ(g->getParagraphs()[0].text->getPositionY(), g->getScroll()->getContentSize().height - 10.f);
    // Empty: no paragraph, no area.
    g->resetServiceText("t", "", "l");
    EXPECT_TRUE(g->getParagraphs().empty());
    EXPECT_TRUE(LinkAreas(g).empty());
    // Long: the slider shows.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "line " + std::to_string(i) + "\n";
    g->resetServiceText("t", many, "l");
    // Forty lines are taller than the view, so the slider hidden by the short text has to come
    // back.
    EXPECT_TRUE(slider->isVisible());
    EXPECT_GT(g->getScroll()->getInnerContainerSize().height, g->getScroll()->getContentSize().height);
}

TEST_F(Screens, PictureDrawsTheLinkTextInItsColour) {
    engine::Renderer::getInstance()->attach(engine::Director::getInstance());
    GameService* g = GameService::create();
    manager->addChild(g, 10);
    // Shows a document, draws it and counts the pixels in the link's hue. The frame between the
    // two lets the new text reach the picture.
    auto linkPixels = [&](int document) {
        g->showService(true, document);
        Frames(1);
        engine::Image* img = engine::Renderer::getInstance()->renderFrame();
        // Inside the scroll view only (the link line below it has the colour too).
        const engine::Vec2 o = g->getScroll()->convertToWorldSpace(engine::Vec2(0, 0));
        const engine::Size s = g->getScroll()->getContentSize();
        int n = 0;
        for (int y = int(o.y); y < int(o.y + s.height); ++y)
            for (int x = int(o.x); x < int(o.x + s.width); ++x) {
                // y counts from the bottom as in the scene, so it is turned over to find the image
                // row; each pixel takes four bytes.
                const uint8_t* px = &img->data()[size_t((img->getHeight() - 1 - y) * img->getWidth() + x) * 4];
                // Glyph edges are blended with the page, so take the link's hue, not its exact value.
                n += px[0] < 90 && px[1] < 90 && px[2] > 200;
            }
        return n;
    };
    EXPECT_GT(linkPixels(10), 0);
    // The counterpart to the check above: with no link the count is 0, so the pixels found in
    // document 10 come from the link and not from the page.
    EXPECT_EQ(linkPixels(12), 0);  // no document: no link
}

// ---- the achievement list ----

TEST(AchievementText, SecretWordAndBars) {
    // Only the first %d takes the number and a later one stays as text.
    EXPECT_EQ(GameAchievement::SecretText("%d left, %d more", 3), "3 left, %d more");
    EXPECT_EQ(GameAchievement::SecretText("%s %x 100%", 3), "%s %x 100%");  // never a format
    EXPECT_FLOAT_EQ(GameAchievement::BarScale(3, 10), 0.3f);
    // A target of zero or below gives an empty bar in place of a division by it.
    EXPECT_FLOAT_EQ(GameAchievement::BarScale(3, 0), 0.f);
    EXPECT_FLOAT_EQ(GameAchievement::BarScale(0, -2), 0.f);
}

TEST_F(Screens, AnEmptyAchievementTableReadsNoughtOfNought) {
    AchieveMgr* mgr = new AchieveMgr();
    // There is no such file, so the table stays empty. The test does not delete mgr: TearDown
    // deletes the manager held in AchieveMgr::m_sSingleton.
    mgr->loadSlk("no/such.slk");
    GameAchievement* list = GameAchievement::create();
    manager->addChild(list, 10);
    list->showAchievement(true);
    EXPECT_EQ(Helper::seekByPath<engine::ui::TextBMFont>(list->getLayout(), "pn_allCount/txt_number")->getString(),
              "0/0");
    EXPECT_FLOAT_EQ(Helper::seekWidgetByName(list->getLayout(), "img_percent")->getScaleX(), 0.f);
    EXPECT_TRUE(list->getScroll()->getChildren().empty());
}

TEST_F(Screens, AchievementListCountsTheSecretRow) {
    AchieveMgr* mgr = new AchieveMgr();
    mgr->loadSlk("no/such.slk");
    auto item = [&](int id, bool secret, int sum, int progress, bool done) {
        AchieveItem a(int16_t(id), uint8_t(id - 1), int16_t(sum), false);
        a.secret = secret;
        a.title = "t" + std::to_string(id);
        a.icon = "ach_demo";
        ASSERT_TRUE(mgr->AddItem(a));
        // Progress as the player record would have merged it (adding starts from none).
        auto* held = const_cast<AchieveItem*>(mgr->getItem(id));
        held->progress = int16_t(progress);
        held->completed = done;
    };
    // One open item at 3 of 10, one secret item already completed, and three secret items not yet
    // completed. The first two get rows of their own, and items 3 to 5 are folded into one.
    item(1, false, 10, 3, false);
    item(2, true, 1, 1, true);
    item(3, true, 5, 0, false);
    item(4, true, 5, 1, false);
    item(5, true, 5, 2, false);
    GameAchievement* list = GameAchievement::create();
    manager->addChild(list, 10);
    list->showAchievement(true);
    std::vector<Widget*> rows;
    // Children that are not widgets are left out, so the row count is of rows alone.
    for (auto* c : list->getScroll()->getChildren())
        if (auto* r = dynamic_cast<Widget*>(c)) rows.push_back(r);
    ASSERT_EQ(rows.size(), 3u);  // 1, 2 and the secret row
    auto text = [](Widget* r, const char* name) { return Helper::seekByName<engine::ui::Text>(r, name)->getString(); };
    EXPECT_EQ(Helper::seekByPath<engine::ui::TextBMFont>(rows[0], "pn_ing/txt_number")->getString(), "3/10");
    EXPECT_FLOAT_EQ(Helper::seekWidgetByName(rows[0], "img_bar")->getScaleX(), 0.3f);
    // A completed secret keeps its hidden mark but is listed on its own, along with the clear
    // mark.
    EXPECT_TRUE(Helper::seekWidgetByName(rows[1], "img_hidden")->isVisible());
    EXPECT_TRUE(Helper::seekWidgetByName(rows[1], "img_clear")->isVisible());
    EXPECT_EQ(text(rows[2], "lb_name"), words->GetRelativeWord(4));
    // The folded row gives the number of secrets left, 3, at the start of its text and again as
    // "+3".
    EXPECT_EQ(text(rows[2], "lb_complete").substr(0, 2), "3 ");
    EXPECT_EQ(text(rows[2], "lb_count"), "+3");
    EXPECT_EQ(Helper::seekByPath<engine::ui::TextBMFont>(list->getLayout(), "pn_allCount/txt_number")->getString(),
              "1/5");
    // The first call closes the list and says so; the second finds nothing open and returns false,
    // which leaves the back key to others.
    EXPECT_TRUE(list->TryToCloseAchv());
    EXPECT_FALSE(list->TryToCloseAchv());
}

// ---- the layouts ----

TEST_F(Screens, LayoutsHoldEveryWidgetTheScreensName) {
    // The screens find their widgets by these names and paths while running, so a widget renamed
    // in a layout file still builds and only fails in use. A path that a screen starts to use
    // belongs in this table too.
    const std::map<std::string, std::vector<std::string>> layouts = {
        {GameSetup::kLayout,
         {"btn_X",
          "img_bg",
          "img_black",
          "img_title",
          "pn_name/lb_name",
          "pn_name/btn_write",
          "pn_bgm/btn_mute",
          "pn_bgm/img_blue",
          "pn_bgm/btn_add",
          "pn_bgm/btn_minus",
          "pn_bgm/scrollview",
          "pn_sfx/btn_mute",
          "pn_sfx/img_blue",
          "pn_sfx/btn_add",
          "pn_sfx/btn_minus",
          "pn_sfx/scrollview",
          "pn_window/btn_screen",
          "pn_window/btn_3dSFX/img_ok",
          "pn_write/txt_name",
          "pn_write/lb_tip",
          "pn_write/btn_close",
          "pn_write/btn_ok",
          "pn_ui/btn_lang"}},
        {GameSetup::kScreenLayout,
         {"btn_X", "pn_1x/btn_lang", "pn_1x/img_full", "pn_1x/img_highlight", "pn_1x/img_hock", "pn_1x/img_line",
          "pn_1x/img_black"}},
        {GameSetup::kLangLayout,
         {"btn_X", "scrollview", "slider", "pn_lang/btn_lang", "pn_lang/img_lang", "pn_lang/img_black",
          "pn_lang/img_highlight", "pn_lang/img_hock"}},
        {GameService::kLayout,
         {"lb_title", "lb_link", "btn_agree/lb_btn", "btn_disagree/lb_btn", "scroll", "slider", "btn_net"}},
        {GameAchievement::kLayout,
         {"img_bg/img_tBG/img_title", "btn_X", "slider", "scrollview", "pn_chieve/img_bg", "pn_chieve/lb_name",
          "pn_chieve/lb_date", "pn_chieve/img_icon", "pn_chieve/img_icon_hide/lb_count", "pn_chieve/img_hidden",
          "pn_chieve/img_clear", "pn_chieve/pn_ing/lb_ing", "pn_chieve/pn_ing/txt_number",
          "pn_chieve/pn_ing/img_bg/img_bar", "pn_chieve/lb_complete", "pn_allCount/txt_number",
          "pn_allCount/img_BG/img_percent"}},
    };
    for (const auto& [file, names] : layouts) {
        Widget* root = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(file);
        // A layout that cannot be read ends the test, since there is no root to search. A missing
        // widget does not, so one run names every widget that is missing.
        ASSERT_NE(root, nullptr) << file;
        for (const auto& n : names) EXPECT_NE(Helper::seekWidgetByPath(root, n), nullptr) << file << ": " << n;
    }
}

}  // namespace
