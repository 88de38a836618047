// The pause menu with the shared message box and the settings panel it opens.
#include "Scene/GamePause.h"
#include "Scene/GameSetup.h"
#include "UI/UIMsgBox.h"
#include "UI/UiCommonMsgBox.h"
#include "engine/Image.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"
#include "tests/scene_hud/HudFixture.h"

using engine::ui::Helper;
using engine::ui::Widget;
using Touch = engine::ui::Widget::TouchEventType;

namespace hud_test {
namespace {

// Wires the pause menu to the settings panel and the shared message box, and writes every callback
// into one list of strings. With a single list a test can check the order across callbacks, such
// as the life report before the click. Each test starts with the game paused, the menu open and
// the list empty.
class Pause : public Hud {
protected:
    void SetUp() override {
        Hud::SetUp();
        manager->Add("UiCommonMsgBox");
        Frames(1);
        setup = GameSetup::create();
        scene->addChild(setup, 5);
        setup->resetUIStyle(GameSetup::kCallerPause);
        menu = GamePause::create();
        scene->addChild(menu, 4);
        menu->resetSceneSize(true);
        menu->setSetupScene(setup);
        menu->setOnClickWCallback([this](engine::Ref* s, Touch t) {
            // Only ENDED is recorded, so a tap, which sends BEGAN and ENDED, adds one click entry.
            if (t == Touch::ENDED) events.push_back("click " + std::to_string(dynamic_cast<Widget*>(s)->getTag()));
        });
        menu->setStageLifeCallback([this](int life) { events.push_back("life " + std::to_string(life)); });
        menu->setScreenLockCallback_pause([this](engine::Node* n, int e) {
            EXPECT_EQ(n, menu);
            events.push_back("lock " + std::to_string(e));
        });
        menu->setScoreBtnCallback([this](bool b) { events.push_back(std::string("score ") + (b ? "true" : "false")); });
        menu->showPauseScene(false);
        // As the HUD's stop button does it.
        city->PauseGame(true, 0);
        menu->showPauseScene(true);
        // Opening the menu reports a lock of its own, so the list is emptied last.
        events.clear();
    }
    Widget* button(const char* name) { return Helper::seekWidgetByName(menu->getLayout(), name); }
    // Calls the handler directly, so it works on a hidden menu too; several tests tap again after
    // the menu has closed. The ASSERT leaves only this helper, and the calling test goes on.
    void tap(const char* name) {
        Widget* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        menu->onClickUiW(b, Touch::BEGAN);
        menu->onClickUiW(b, Touch::ENDED);
    }
    UIMsgBox* box() { return UiCommonMsgBox::get(); }
    std::string played() { return SoundEnvelope::m_sSingleton->Mixer().LastPlayed(); }
    using E = std::vector<std::string>;

    GameSetup* setup = nullptr;
    GamePause* menu = nullptr;
    std::vector<std::string> events;
};

TEST_F(Pause, ButtonsTagsAndSounds) {
    const struct {
        const char* button;
        int tag;
        const char* sound;
    } cases[] = {
        {"btn_replay", 20632, "nom_button_click"}, {"btn_setup", 20637, "nom_button_click"},
        {"btn_menu", 20638, "nom_button_click"},   {"btn_continue", 20640, "nom_button_click"},
        {"btn_X", 20641, "nom_button_click_2"},
    };
    for (const auto& c : cases) {
        // Earlier rows leave things open: replay and menu leave a confirmation, setup leaves the
        // settings panel. A box still up would keep the next confirmation from showing.
        if (box()->IsShown()) box()->CloseMandatory();
        setup->setSetupVisible(false, -1);
        menu->showPauseScene(true);
        EXPECT_EQ(button(c.button)->getTag(), c.tag);
        menu->onClickUiW(button(c.button), Touch::ENDED);
        EXPECT_EQ(played(), c.sound) << c.button;
        EXPECT_EQ(SoundEnvelope::m_sSingleton->Mixer().LastPlayedFlags(), 1024u);
        EXPECT_FALSE(menu->isPauseShown()) << c.button;
    }
}

TEST_F(Pause, ContinueAndCloseResumeAndUnlock) {
    for (const char* name : {"btn_continue", "btn_X"}) {
        // The previous round resumed the game and closed the menu, so both are set up again before
        // the list is cleared.
        city->PauseGame(true, 0);
        menu->showPauseScene(true);
        events.clear();
        tap(name);
        EXPECT_FALSE(city->pauseAsked()) << name;
        EXPECT_FALSE(menu->isPauseShown());
        EXPECT_EQ(events, (E{"click " + std::to_string(button(name)->getTag()), "lock 2"}));
    }
}

// Three taps, three endings: Cancel brings the menu back with lock 1, OK reports score false and
// leaves it hidden, and a forced close adds nothing after its click.
TEST_F(Pause, ReplayConfirmation) {
    tap("btn_replay");
    ASSERT_TRUE(box()->IsShown());
    EXPECT_EQ(box()->getTag(), GamePause::kMsgBoxTag);
    EXPECT_EQ(box()->GetStyle(), 19u);
    EXPECT_EQ(box()->GetMessageText(), words->GetRelativeWord(7));
    EXPECT_EQ(box()->GetCaptionText(), "");
    box()->Close(UIMsgBox::CODE_CANCEL);
    EXPECT_TRUE(menu->isPauseShown());
    EXPECT_TRUE(city->pauseAsked());
    tap("btn_replay");
    box()->Close(UIMsgBox::CODE_OK);
    EXPECT_FALSE(menu->isPauseShown());
    tap("btn_replay");
    box()->CloseMandatory();  // closed by another screen: nothing
    EXPECT_FALSE(menu->isPauseShown());
    EXPECT_EQ(events, (E{"click 20632", "lock 1", "click 20632", "score false", "click 20632"}));
}

// The menu goes while its confirmation is up: the box goes with it and answers no one.
TEST_F(Pause, AMenuThatGoesTakesItsConfirmationAlong) {
    tap("btn_replay");
    ASSERT_TRUE(box()->IsShown());
    // The settings panel outlives the menu in this test, so its callback is cleared before the
    // menu is removed.
    setup->setPauseCallback(nullptr);
    menu->removeFromParent();
    menu = nullptr;
    Frames(1);
    EXPECT_FALSE(box()->IsShown());
    // An OK that still reached the menu would add "score false" to the list, as in the replay
    // test.
    box()->Close(UIMsgBox::CODE_OK);
    EXPECT_EQ(events, E{"click 20632"}) << "no answer reached the freed menu";
}

// OK gives "life 3" and then a click with tag 20639, which differs from the menu button's own
// 20638. A listener therefore has the life before it handles the leave click.
TEST_F(Pause, LeaveConfirmationReportsTheStageLifeBeforeTheClick) {
    tap("btn_menu");
    EXPECT_EQ(box()->GetMessageText(), words->GetRelativeWord(10));
    box()->Close(UIMsgBox::CODE_CANCEL);
    EXPECT_TRUE(menu->isPauseShown());
    tap("btn_menu");
    box()->CloseMandatory();
    EXPECT_FALSE(menu->isPauseShown());
    tap("btn_menu");
    box()->Close(UIMsgBox::CODE_OK);
    EXPECT_EQ(events, (E{"click 20638", "lock 1", "click 20638", "click 20638", "life 3", "click 20639"}));
}

TEST_F(Pause, BackKeyInEachState) {
    // Menu open: as the close button.
    EXPECT_TRUE(menu->TryToClosePauseScene());
    EXPECT_FALSE(city->pauseAsked());
    EXPECT_EQ(events, (E{"click 20641", "lock 2"}));
    EXPECT_EQ(played(), "nom_button_click_2");

    // A confirmation open: it closes, the menu comes back, the screen stays locked.
    for (const char* name : {"btn_replay", "btn_menu"}) {
        city->PauseGame(true, 0);
        menu->showPauseScene(true);
        tap(name);
        // Clearing after the tap leaves only what the back key causes: one "lock 1" from the
        // returning menu, and no "lock 2", since the game stays paused.
        events.clear();
        EXPECT_TRUE(menu->TryToClosePauseScene());
        EXPECT_FALSE(box()->IsShown());
        EXPECT_TRUE(menu->isPauseShown());
        EXPECT_TRUE(city->pauseAsked());
        EXPECT_EQ(events, (E{"lock 1"})) << name;
    }

    // The settings panel open: it closes and hands the menu back.
    tap("btn_setup");
    EXPECT_TRUE(setup->isSetupVisible());
    EXPECT_FALSE(menu->isPauseShown());
    events.clear();
    EXPECT_TRUE(menu->TryToClosePauseScene());
    EXPECT_FALSE(setup->isSetupVisible());
    EXPECT_TRUE(menu->isPauseShown());
    EXPECT_EQ(events, (E{"lock 1"}));

    // Nothing of the menu open: the key is not used here.
    menu->showPauseScene(false);
    // False tells the caller that the key was not used, whereas the three states above return
    // true.
    EXPECT_FALSE(menu->TryToClosePauseScene());
}

// The failed confirmation must leave the other screen's text alone and must not strand the player
// in a paused game without a menu. The 7 in the message is the word number of the replay question.
TEST_F(Pause, AConfirmationThatCannotShowBringsTheMenuBack) {
    // Another screen's box is up.
    box()->SetStyle(17);
    box()->InitTexts(nullptr, "other");
    ASSERT_TRUE(box()->Show());
    box()->setTag(13);
    tap("btn_replay");
    EXPECT_TRUE(menu->isPauseShown());
    EXPECT_EQ(box()->GetMessageText(), "other");
    EXPECT_EQ(events, (E{"click 20632", "lock 1"}));
    EXPECT_GE(Count("confirmation 7 cannot show"), 1);
}

// The small form is 80 units lower, 360 instead of 440, and drops the replay button; the width
// stays 413.
TEST_F(Pause, TwoSizes) {
    Widget* bg = button("img_ba");
    EXPECT_EQ(bg->getContentSize(), engine::Size(413, 440));
    EXPECT_TRUE(button("btn_replay")->isVisible());
    menu->resetSceneSize(false);
    EXPECT_EQ(bg->getContentSize(), engine::Size(413, 360));
    EXPECT_FALSE(button("btn_replay")->isVisible());
    EXPECT_FLOAT_EQ(button("img_title")->getPositionY(), 539.f);
}

// The menu's background in a rendered frame: its magenta rows and columns.
TEST_F(Pause, PictureOfTheBackgroundInBothSizes) {
    engine::Renderer::getInstance()->attach(engine::Director::getInstance());
    // The settings panel is kept out of the picture so that it cannot cover the pixels being
    // counted.
    setup->setVisible(false);
    auto measure = [&]() {
        Frames(1);
        engine::Image* img = engine::Renderer::getInstance()->renderFrame();
        auto magenta = [&](int x, int y) {
            // Each pixel takes four bytes, so the index is (y * width + x) * 4. The limits ask for
            // strong red and blue with little green, which allows for some shading.
            const uint8_t* px = &img->data()[size_t(y * img->getWidth() + x) * 4];
            return px[0] > 110 && px[2] > 80 && px[1] < 70;
        };
        // Matching pixels are counted along one column and one row, not as an unbroken run, so
        // anything drawn over the background on those lines lowers the count. The row is given
        // from the bottom: in an image 640 high, 260 means row 379.
        int rows = 0, cols = 0;
        for (int y = 0; y < img->getHeight(); ++y) rows += magenta(480, y);
        for (int x = 0; x < img->getWidth(); ++x)
            cols += magenta(x, img->getHeight() - 1 - 260);  // between two buttons
        return std::pair{cols, rows};
    };
    const auto [w1, h1] = measure();
    EXPECT_NEAR(w1, 413, 2);
    EXPECT_NEAR(h1, 440, 2);
    menu->resetSceneSize(false);
    const auto [w2, h2] = measure();
    EXPECT_NEAR(w2, 413, 2);
    EXPECT_NEAR(h2, 360, 2);
}

// Looks the widgets up by name alone, as the fixture's button() does, so a renamed widget shows
// here before it breaks the tests above.
TEST_F(Hud, PauseLayoutHoldsEveryNamedWidget) {
    Widget* root = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(GamePause::kLayout);
    ASSERT_NE(root, nullptr);
    for (const char* n : {"img_ba", "img_title", "btn_replay", "btn_setup", "btn_menu", "btn_continue", "btn_X"})
        EXPECT_NE(Helper::seekWidgetByName(root, n), nullptr) << n;
}

}  // namespace
}  // namespace hud_test
