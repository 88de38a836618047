// The achievement banner and the yes/no panel on the engine's clock.
#include "Record/AchieveMgr.h"
#include "Scene/GameAchieveEffect.h"
#include "engine/ui/Helper.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"
#include "tests/scene_hud/HudFixture.h"

using engine::ui::Helper;
using engine::ui::Widget;
using Touch = engine::ui::Widget::TouchEventType;

namespace hud_test {
namespace {

// Steps the achievement banner frame by frame over a table of two entries, 101 and 102, so that
// lock, visibility and position can be read after a known number of frames. The base SetUp runs
// before anything is added to the inherited scene, and TearDown frees the table before the base
// cleans up.
class Banner : public Hud {
protected:
    void SetUp() override {
        Hud::SetUp();
        auto* mgr = new AchieveMgr();
        mgr->loadSlk("no/such.slk");
        // The table is filled by hand, and the two entries get different icons so that iconPath()
        // tells which one the banner took.
        for (int id : {101, 102}) {
            AchieveItem a(int16_t(id), uint8_t(id - 100), 1, false);
            a.icon = id == 101 ? "ach_demo" : "ach_target";
            ASSERT_TRUE(mgr->AddItem(a));
        }
        banner = GameAchieveEffect::create();
        scene->addChild(banner);
    }
    void TearDown() override {
        // The fixture keeps no pointer to the table, so it is freed through the singleton pointer.
        delete AchieveMgr::m_sSingleton;
        Hud::TearDown();
    }
    // Frames until the banner unlocks; -1 when it is still locked after `most`.
    int FramesUntilUnlocked(int most) {
        // The lock is read after each frame and not before the first, so a banner that was never
        // locked gives 1, not 0.
        for (int i = 1; i <= most; ++i) {
            Frames(1);
            if (!banner->isLockScreen()) return i;
        }
        return -1;
    }
    Widget* tip() { return Helper::seekWidgetByPath(banner->getLayout(), "pn_tip"); }
    GameAchieveEffect* banner = nullptr;
};

TEST_F(Banner, LocksForTwoAndAHalfSecondsAndComesBackOutOfSight) {
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(banner->isLockScreen());
    const engine::Vec2 home = banner->home();
    // Out of sight means 90 units below home in y. The same offset is checked again at the end, so
    // the banner is ready for another run.
    EXPECT_FLOAT_EQ(tip()->getPositionY(), home.y - 90.f);
    banner->showAchieveEffect(true, 101);
    EXPECT_TRUE(banner->isLockScreen());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->iconPath(), "game_field/img/achievement/icon_mutual_ach_demo.png");
    Frames(60);  // halfway through the still part: at home
    EXPECT_NEAR(tip()->getPositionY(), home.y, 1e-3);
    EXPECT_TRUE(banner->isLockScreen());
    const int more = FramesUntilUnlocked(200);
    // The 60 frames already run are added back: about 90 more makes 150, or 2.5 seconds at 60
    // frames a second. A banner that stays locked gives 60 - 1 = 59 and fails here.
    EXPECT_NEAR(60 + more, 150, 2);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_NEAR(tip()->getPositionY(), home.y - 90.f, 1e-3);
}

// An id without an entry must leave the lock alone, because a lock with no banner running would
// have nothing to end it.
TEST_F(Banner, AnUnknownIdNeitherShowsNorLocks) {
    banner->showAchieveEffect(true, 999);
    EXPECT_FALSE(banner->isLockScreen());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_GE(Count("achievement 999 is not in the table"), 1);
}

TEST_F(Banner, TwoInARowShowOneAfterTheOther) {
    // The HUD takes the next code only once the banner has unlocked.
    banner->showAchieveEffect(true, 101);
    const int first = FramesUntilUnlocked(200);
    banner->showAchieveEffect(true, 102);
    EXPECT_EQ(banner->iconPath(), "game_field/img/achievement/icon_mutual_ach_target.png");
    const int second = FramesUntilUnlocked(200);
    EXPECT_NEAR(first, 150, 2);
    EXPECT_NEAR(second, 150, 2);
    banner->showAchieveEffect(true, 101);
    // Hiding works within the call: no frame runs before the two checks, although the banner for
    // 101 had just locked the screen.
    banner->showAchieveEffect(false, 0);
    EXPECT_FALSE(banner->isLockScreen());
    EXPECT_FALSE(banner->isVisible());
}

// Collects every result the yes/no panel reports, in order. Comparing the whole list shows a
// missing answer, a wrong one and a repeated one alike.
class Tip : public Hud {
protected:
    void SetUp() override {
        Hud::SetUp();
        tip = GameTip::create();
        scene->addChild(tip);
        tip->setTipCallback([this](int r) { answers.push_back(r); });
    }
    Widget* button(const char* name) {
        return Helper::seekWidgetByPath(tip->getLayout(), std::string("img_tip/") + name);
    }
    GameTip* tip = nullptr;
    std::vector<int> answers;
};

// Six frames leave the panel between scale 0 and 1. The click must turn it round from that scale,
// and the answer 1 may arrive only once the shrink is over, not at the click.
TEST_F(Tip, AnAnswerDuringTheGrowthShrinksWithThatAnswer) {
    EXPECT_FALSE(tip->getLayout()->isVisible());
    tip->setTipVisible(true, -1);
    EXPECT_TRUE(tip->getLayout()->isVisible());
    Frames(6);
    const float grown = tip->tipImage()->getScale();
    EXPECT_GT(grown, 0.f);
    EXPECT_LT(grown, 1.f);
    tip->onClickUiW(button("btn_Yes"), Touch::BEGAN);
    tip->onClickUiW(button("btn_Yes"), Touch::ENDED);
    // Three frames are enough to see the scale fall below the value at the click, yet too few for
    // the answer.
    Frames(3);
    EXPECT_LT(tip->tipImage()->getScale(), grown);
    EXPECT_TRUE(answers.empty());
    Frames(12);
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_FALSE(tip->getLayout()->isVisible());
}

// Each row opens the panel fully and then closes it in one way: a direct hide with result 0, No
// for 0, or Yes for 1. All three must keep the same timing.
TEST_F(Tip, HidingWithAPresetResultReportsItAfterTheShrink) {
    const struct {
        const char* button;
        int expected;
    } cases[] = {{nullptr, 0}, {"btn_No", 0}, {"btn_Yes", 1}};
    for (const auto& c : cases) {
        answers.clear();
        tip->setTipVisible(true, -1);
        // Fifteen frames complete the growth, so the shrink below starts from full scale.
        Frames(15);
        EXPECT_FLOAT_EQ(tip->tipImage()->getScale(), 1.f);
        // Only ENDED is sent here, so the answer does not depend on a BEGAN before it.
        if (c.button) tip->onClickUiW(button(c.button), Touch::ENDED);
        else tip->setTipVisible(false, 0);
        Frames(10);
        // After 10 frames the list is still empty and after 14 it holds one answer, so the report
        // falls in frames 11 to 14.
        EXPECT_EQ(answers, std::vector<int>{}) << (c.button ? c.button : "hide");
        Frames(4);
        EXPECT_EQ(answers, std::vector<int>{c.expected}) << (c.button ? c.button : "hide");
        EXPECT_FALSE(tip->getLayout()->isVisible());
    }
}

TEST_F(Hud, OverlayLayoutsHoldEveryNamedWidget) {
    // Full paths are needed because names repeat: img_bar occurs under pn_type3, pn_type4 and
    // pn_type6. Spelling counts as well, as with img_bg in one panel and img_BG in another.
    const std::map<std::string, std::vector<std::string>> layouts = {
        {GameAchieveEffect::kLayout, {"pn_tip", "pn_tip/img_BG", "pn_tip/img_icon", "pn_tip/img_text"}},
        {GameTip::kLayout, {"img_tip", "img_tip/btn_Yes", "img_tip/btn_No"}},
        {"game_field/ui/GameMenu/RozuzGameMenu.ExportJson",
         {"pn_hearts/pn_weather/img_point",
          "pn_hearts/pn_weather/txt_hour",
          "pn_hearts/pn_weather/txt_min",
          "pn_hearts/pn_weather/img_weatherBG",
          "pn_hearts/pn_weather/Image_29",
          "pn_hearts/pn_weather/pn_type0",
          "pn_hearts/pn_weather/pn_type2/img_now0",
          "pn_hearts/pn_weather/pn_type2/img_now1",
          "pn_hearts/pn_weather/pn_type2/img_next0_0",
          "pn_hearts/pn_weather/pn_type2/img_next0_1",
          "pn_hearts/pn_weather/pn_type2/img_next1_0",
          "pn_hearts/pn_weather/pn_type2/img_next1_1",
          "pn_hearts/pn_weather/pn_type2/img_blue",
          "pn_hearts/pn_weather/pn_type3/img_weather",
          "pn_hearts/pn_weather/pn_type3/img_bg/img_bar",
          "pn_hearts/pn_weather/pn_type4/img_BG/img_bar",
          "pn_hearts/pn_weather/pn_type4/img_BG/txt_time",
          "pn_hearts/pn_weather/pn_type4/img_heart",
          "pn_hearts/pn_weather/pn_type4/lb_HP",
          "pn_hearts/pn_weather/pn_type5/lb_count",
          "pn_hearts/pn_weather/pn_type6/btn_rest",
          "pn_hearts/pn_weather/pn_type6/img_bar",
          "pn_task"}},
    };
    for (const auto& [file, names] : layouts) {
        Widget* root = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(file);
        // A layout that does not load ends the test here, before its null root is searched. A
        // missing widget only records a failure, so one run lists them all.
        ASSERT_NE(root, nullptr) << file;
        for (const auto& n : names) EXPECT_NE(Helper::seekWidgetByPath(root, n), nullptr) << file << ": " << n;
    }
}

}  // namespace
}  // namespace hud_test
