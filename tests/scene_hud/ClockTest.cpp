// The stage clock on the HUD layout's weather panel, driven as the HUD drives it: minutes from
// the frame time, refreshes when the stage model moves the clock or the chapter.
#include <array>
#include <climits>
#include <cstring>

#include "Protocol/SaveRecords.h"
#include "Scene/GameClock.h"
#include "engine/ParticleSystem.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/Widgets.h"
#include "tests/scene_hud/HudFixture.h"

using engine::ui::Helper;
using engine::ui::Widget;

namespace hud_test {
namespace {

constexpr const char* kMenuLayout = "game_field/ui/GameMenu/RozuzGameMenu.ExportJson";

class Clock : public Hud {
protected:
    // The HUD's layout on the scene and a clock on its weather panel for a stage; hourTicks of 6 s
    // make a game minute 0.1 s (6 frames).
    GameClock* make(int stageId, int hourTicksSeconds = 6) {
        stage->m_iStageId = stageId;
        stage->m_nHourTicks = int16_t(hourTicksSeconds * 60);
        menu = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(kMenuLayout);
        EXPECT_NE(menu, nullptr);
        scene->addChild(menu);
        GameClock* c = GameClock::create();
        Widget* hearts = Helper::seekWidgetByPath(menu, "pn_hearts");
        hearts->addChild(c);
        c->getWeatherLayout(Helper::seekWidgetByPath(menu, "pn_hearts/pn_weather"));
        c->getOtherLayouts(Helper::seekWidgetByPath(menu, "pn_task"));
        return c;
    }
    Widget* w(const char* path) { return Helper::seekWidgetByPath(menu, std::string("pn_hearts/pn_weather/") + path); }
    std::string text(const char* path) {
        if (auto* bm = dynamic_cast<engine::ui::TextBMFont*>(w(path))) return bm->getString();
        if (auto* t = dynamic_cast<engine::ui::Text*>(w(path))) return t->getString();
        return "<none>";
    }
    std::string shown() { return text("txt_hour") + ":" + text("txt_min"); }
    std::string frame(const char* path) {
        auto* img = dynamic_cast<engine::ui::ImageView*>(w(path));
        return img ? img->getTextureFile() : "<none>";
    }
    // A clock refresh after the stage model's hour (countdown < 0) or hours left.
    void move(GameClock* c, int hour, int left) {
        stage->m_nClockDisc = int16_t(hour);
        stage->m_nClockCountdown = int16_t(left);
        c->resetCurHour();
    }
    void minutes(GameClock* c, int n) {
        for (int i = 0; i < n; ++i) c->updateClockTime(0.1f);
    }
    float scaleX(const char* path) { return w(path)->getScaleX(); }

    Widget* menu = nullptr;
};

TEST_F(Clock, DisplayTable) {
    const struct {
        int hour, left, counted;
        const char* shown;
        int minuteAfter;
    } cases[] = {
        {7, -1, 5, "07:05", 5},                             // clock mode
        {7, -1, 75, "07:59", 75},                           // the minute is not wrapped; the label stops at 59
        {13, -1, 0, "13:00", 0},  {0, 3, 15, "02:45", 15},  // countdown: the time left
        {0, 3, 0, "03:00", 0},    {0, 0, 1, "00:00", 0},    // nothing left: the minute goes back to 0
        {0, 0, 7, "00:00", 0},
    };
    for (const auto& c : cases) {
        GameClock* clock = make(2);
        move(clock, c.hour, c.left);
        minutes(clock, c.counted);
        EXPECT_EQ(shown(), c.shown) << c.hour << "/" << c.left << "/" << c.counted;
        EXPECT_EQ(clock->minute(), c.minuteAfter) << c.hour << "/" << c.left << "/" << c.counted;
        EXPECT_EQ(clock->countdownMode(), c.left >= 0);
        menu->removeFromParent();
    }
}

TEST_F(Clock, CountsNothingBeforeTheFirstRefreshAndDropsTheRemainder) {
    GameClock* c = make(2);
    minutes(c, 30);
    EXPECT_EQ(c->hour(), -1);
    EXPECT_EQ(c->minute(), 0);
    EXPECT_EQ(shown(), "00:00");  // the layout's own text
    move(c, 7, -1);
    c->updateClockTime(0.05f);
    EXPECT_EQ(c->minute(), 0);
    c->updateClockTime(0.09f);  // 8.4 steps of 6: one minute, the rest dropped
    EXPECT_EQ(c->minute(), 1);
    c->updateClockTime(0.05f);
    EXPECT_EQ(c->minute(), 1);
    EXPECT_EQ(dynamic_cast<engine::ui::TextBMFont*>(w("txt_hour"))->getColor(), engine::Color3B(255, 217, 0));
}

TEST_F(Clock, SnowCountdownOfTwelveMinutes) {
    Obj* snowman = object(501);
    stage->m_iMenuControlObj = 501;
    GameClock* c = make(GameClock::kStageSnow);
    EXPECT_TRUE(w("pn_type2")->isVisible());
    EXPECT_FALSE(w("pn_type2/img_next1_0")->isVisible());
    move(c, 8, -1);
    ASSERT_NE(c->snowLabel(), nullptr);
    EXPECT_EQ(c->snowLabel()->getParent(), snowman->getArma());
    EXPECT_EQ(c->snowLabel()->getString(), "00:00");
    minutes(c, 3);
    EXPECT_EQ(c->snowLabel()->getString(), "00:00");
    snowman->m_linkSkillVar[8] = 12;
    c->updateClockTime(0.f);  // the countdown begins on a frame without a minute
    EXPECT_EQ(c->snowLength(), 12);
    minutes(c, 1);
    EXPECT_EQ(c->snowLabel()->getString(), "00:11");
    minutes(c, 10);
    EXPECT_EQ(c->snowLabel()->getString(), "00:01");
    EXPECT_TRUE(snowman->interrupts.empty());
    minutes(c, 1);
    EXPECT_EQ(c->snowLabel()->getString(), "00:00");
    EXPECT_EQ(c->snowLength(), -1);
    EXPECT_EQ(snowman->m_linkSkillVar[8], 0);
    ASSERT_EQ(snowman->interrupts.size(), 1u);
    EXPECT_EQ(snowman->interrupts[0], (std::vector<int>{18, 1, 1, 0}));
}

TEST_F(Clock, SnowCountdownAcrossAnHourChange) {
    Obj* snowman = object(501);
    stage->m_iMenuControlObj = 501;
    GameClock* c = make(GameClock::kStageSnow);
    move(c, 8, -1);
    minutes(c, 50);
    snowman->m_linkSkillVar[8] = 20;
    c->updateClockTime(0.f);  // starts at minute 50
    minutes(c, 5);            // 55: 5 counted
    EXPECT_EQ(c->snowLabel()->getString(), "00:15");
    move(c, 9, -1);  // the hour change counts 60 - 50 = 10
    EXPECT_EQ(c->snowLabel()->getString(), "00:10");
}

TEST_F(Clock, SnowObjectMissingIsLookedUpAgain) {
    stage->m_iMenuControlObj = 501;
    GameClock* c = make(GameClock::kStageSnow);
    move(c, 8, -1);
    EXPECT_EQ(c->snowLabel(), nullptr);
    object(501);
    move(c, 9, -1);
    EXPECT_NE(c->snowLabel(), nullptr);
}

TEST_F(Clock, BonusStageTimeBonusAndObjectCountdown) {
    Obj* box = object(900);
    stage->m_iMenuControlObj = 900;
    stage->m_nTimeLimit = 4;
    GameClock* c = make(GameClock::kStageBonus1);
    EXPECT_EQ(c->bonusTotal(), 4);
    EXPECT_TRUE(w("pn_type4")->isVisible());
    for (const char* hidden : {"img_weatherBG", "Image_29", "txt_hour", "txt_min", "img_point"})
        EXPECT_FALSE(w(hidden)->isVisible()) << hidden;
    EXPECT_FLOAT_EQ(w("pn_type4")->getPositionX(), 640.f + 160.f);
    ASSERT_NE(c->barSpark(), nullptr);
    EXPECT_EQ(c->barSpark()->getParent(), w("pn_type4/img_BG"));

    move(c, 0, 4);  // first refresh: the object label is made
    ASSERT_NE(c->objectLabel(), nullptr);
    EXPECT_EQ(c->objectLabel()->getParent(), box->getArma());
    EXPECT_EQ(text("pn_type4/img_BG/txt_time"), "4");
    EXPECT_FLOAT_EQ(scaleX("pn_type4/img_BG/img_bar"), 1.f);
    Frames(6 * 60 + 2);  // one game hour drains one hour's share
    EXPECT_NEAR(scaleX("pn_type4/img_BG/img_bar"), 0.75f, 1e-4);

    // No per-minute display refresh; the carried items reach the counter once.
    box->m_iCarryItem = 3;
    minutes(c, 1);
    EXPECT_EQ(text("pn_type4/lb_HP"), "x 3");
    EXPECT_EQ(box->m_iCarryItem, -1);
    EXPECT_EQ(text("pn_type4/img_BG/txt_time"), "4");

    box->m_iStrategicChoice = 2;
    move(c, 0, 3);
    EXPECT_EQ(c->objectCountdown(), 2);
    EXPECT_EQ(box->m_iStrategicChoice, 0);
    EXPECT_EQ(c->objectLabel()->getString(), "02");
    minutes(c, 30);
    move(c, 0, 5);  // a time bonus of 2 hours at minute 30
    EXPECT_EQ(c->objectBase(), 5);
    EXPECT_EQ(c->objectLabel()->getString(), "02");
    EXPECT_FLOAT_EQ(scaleX("pn_type4/img_BG/img_bar"), 1.25f);  // 5 hours of a bar of 4
    Frames(3 * 60 - 6);                                         // the rest of the hour: 30 minutes, 3 s
    EXPECT_GT(scaleX("pn_type4/img_BG/img_bar"), 1.f);
    Frames(8);
    EXPECT_NEAR(scaleX("pn_type4/img_BG/img_bar"), 1.f, 1e-4);
    move(c, 0, 4);
    EXPECT_EQ(c->objectLabel()->getString(), "01");
    EXPECT_TRUE(box->interrupts.empty());
    move(c, 0, 3);
    EXPECT_EQ(c->objectLabel()->getString(), "");
    EXPECT_EQ(c->objectCountdown(), -1);
    EXPECT_EQ(box->interrupts, (std::vector<std::vector<int>>{{18, 1, 1, 0}}));
    move(c, 0, 0);
    EXPECT_EQ(text("pn_type4/img_BG/txt_time"), "");
}

TEST_F(Clock, BonusBarTotalOfZeroCountsAsOneAndATimeBonusPastTheHourNeverRunsBackwards) {
    object(900);
    stage->m_iMenuControlObj = 900;
    stage->m_nTimeLimit = 0;
    GameClock* c = make(GameClock::kStageBonus1);
    EXPECT_EQ(c->bonusTotal(), 1);
    move(c, 0, 1);
    minutes(c, 80);  // the minute is not wrapped: a bonus now has 60 - 80 minutes left
    move(c, 0, 2);
    EXPECT_FLOAT_EQ(scaleX("pn_type4/img_BG/img_bar"), 2.f);
    Frames(2);
    EXPECT_NEAR(scaleX("pn_type4/img_BG/img_bar"), 1.f, 1e-4);  // d 0: at its end at once
}

TEST_F(Clock, GiftCounterOfTheSecondBonusStage) {
    Obj* gifts = object(910);
    stage->m_iMenuControlObj = 910;
    GameClock* c = make(GameClock::kStageBonus2);
    EXPECT_TRUE(w("pn_type5")->isVisible());
    move(c, 0, 3);
    gifts->m_linkSkillVar[4] = 2;
    gifts->m_linkSkillVar[5] = 5;
    minutes(c, 1);
    EXPECT_EQ(text("pn_type5/lb_count"), "2/5");
    EXPECT_EQ(gifts->m_linkSkillVar[4], -1);
    gifts->m_linkSkillVar[5] = 6;
    minutes(c, 1);
    EXPECT_EQ(text("pn_type5/lb_count"), "2/5");
    EXPECT_EQ(text("txt_min"), "00");  // no display refresh per minute on the bonus stages
}

TEST_F(Clock, ChapterPictures) {
    struct Case {
        int stageId, chapter;
        std::vector<std::pair<const char*, const char*>> frames;
        float markerY;
    };
    const Case cases[] = {
        {GameClock::kStageSnow,
         0,
         {{"pn_type2/img_now0", "ui_ingame_current_sun.png"}, {"pn_type2/img_next0_0", "ui_ingame_next_snow.png"}},
         72.f},
        {GameClock::kStageSnow,
         1,
         {{"pn_type2/img_now1", "ui_ingame_next_high.png"}, {"pn_type2/img_next0_1", "ui_ingame_current_low.png"}},
         37.f},
        {GameClock::kStageDock,
         2,
         {{"pn_type2/img_next0_0", "ui_ingame_current_sun.png"},
          {"pn_type2/img_next0_1", "ui_ingame_current_wind.png"}},
         37.f},
        {GameClock::kStageDock,
         3,
         {{"pn_type2/img_next1_0", "ui_ingame_current_rain.png"},
          {"pn_type2/img_next1_1", "ui_ingame_current_wind.png"}},
         1.f},
        {GameClock::kStageRun, 2, {{"pn_type3/img_weather", "ui_ingame_current_wind_ur.png"}}, -1.f},
        {GameClock::kStageRun, 3, {{"pn_type3/img_weather", "ui_ingame_current_ele.png"}}, -1.f},
    };
    for (const Case& k : cases) {
        GameClock* c = make(k.stageId);
        c->showChapterChange(k.chapter);
        Frames(15);
        for (const auto& [path, picture] : k.frames) EXPECT_EQ(frame(path), picture) << k.stageId << "/" << k.chapter;
        if (k.markerY >= 0) {
            EXPECT_FLOAT_EQ(w("pn_type2/img_blue")->getPositionY(), k.markerY);
        }
        menu->removeFromParent();
    }
    // Dock chapter 1 and a negative chapter change nothing.
    GameClock* c = make(GameClock::kStageDock);
    EXPECT_FALSE(w("pn_type2/img_now1")->isVisible());
    const std::string before = frame("pn_type2/img_now0");
    c->showChapterChange(1);
    c->showChapterChange(-1);
    EXPECT_EQ(frame("pn_type2/img_now0"), before);
}

TEST_F(Clock, RunBarFillsOverTheWeatherSpanAndASpanOfZeroKeepsIt) {
    GameClock* c = make(GameClock::kStageRun);
    move(c, 0, 2);
    c->showChapterChange(1);  // span 2 hours
    EXPECT_EQ(c->weatherSpan(), 120);
    EXPECT_TRUE(c->weatherBarActive());
    minutes(c, 30);  // 1:30 left of 2:00
    EXPECT_FLOAT_EQ(scaleX("pn_type3/img_bg/img_bar"), 0.25f);
    move(c, 0, 3);  // more left than the span: clamped to an empty bar
    EXPECT_FLOAT_EQ(scaleX("pn_type3/img_bg/img_bar"), 0.f);
    c->showChapterChange(0);
    EXPECT_FALSE(c->weatherBarActive());
    EXPECT_FLOAT_EQ(scaleX("pn_type3/img_bg/img_bar"), 1.f);

    // Hours left 0 when the weather began: a span of 0 leaves the bar's scale.
    stage->m_nClockCountdown = 0;
    c->showChapterChange(2);
    EXPECT_EQ(c->weatherSpan(), 0);
    w("pn_type3/img_bg/img_bar")->setScaleX(0.4f);
    minutes(c, 3);
    EXPECT_FLOAT_EQ(scaleX("pn_type3/img_bg/img_bar"), 0.4f);
}

TEST_F(Clock, OfficeRestButton) {
    GameClock* c = make(GameClock::kStageOffice);
    EXPECT_EQ(shown(), "00:00");
    Widget* rest = w("pn_type6/btn_rest");
    EXPECT_EQ(rest->getTag(), GameClock::kTagRest);
    // Set up before any countdown ran: no span, so chapter 2 takes hours left x 60.
    EXPECT_EQ(c->weatherSpan(), 0);
    move(c, 0, 2);
    c->showChapterChange(2);
    EXPECT_EQ(c->weatherSpan(), 120);
    EXPECT_FALSE(rest->isTouchEnabled());
    EXPECT_TRUE(c->weatherBarActive());
    minutes(c, 60);  // one of two hours: half the bar
    EXPECT_FLOAT_EQ(scaleX("pn_type6/img_bar"), 0.5f);
    c->onClickUiW(rest, GameClock::TouchType::BEGAN);
    EXPECT_EQ(c->weatherSpan(), 120);
    c->onClickUiW(rest, GameClock::TouchType::ENDED);
    EXPECT_EQ(c->weatherSpan(), 0);
    EXPECT_EQ(stage->m_iChapter, 3);
    int32_t value = 0;
    int16_t code;
    while ((code = stage->getRefreshState(value, false)) != CStageInfoMgr::kRefreshNone &&
           code != CStageInfoMgr::kRefreshChapter) {
    }
    ASSERT_EQ(code, CStageInfoMgr::kRefreshChapter);
    c->showChapterChange(value);
    EXPECT_FALSE(c->weatherBarActive());
    // Again at chapter 3: only the span.
    c->onClickUiW(rest, GameClock::TouchType::ENDED);
    EXPECT_EQ(stage->m_iChapter, 3);
    EXPECT_EQ(c->weatherSpan(), 0);

    c->showChapterChange(1);
    EXPECT_FALSE(Helper::seekWidgetByPath(menu, "pn_hearts")->isVisible());
    EXPECT_FALSE(Helper::seekWidgetByPath(menu, "pn_task")->isVisible());
}

// ---- the snapshot ----

std::vector<uint8_t> Packed(const pelmobile::GameClock_Infos& r) {
    std::vector<uint8_t> out(256);
    uint64_t used = 0;
    EXPECT_EQ(r.packTLV(out.data(), out.size(), &used, true), 0);
    out.resize(used);
    return out;
}

TEST_F(Clock, SnapshotRestoresThroughTheRefreshesAndWritesTheSameBytes) {
    Obj* snowman = object(501);
    stage->m_iMenuControlObj = 501;
    GameClock* c = make(GameClock::kStageSnow);
    move(c, 8, 3);
    minutes(c, 20);
    snowman->m_linkSkillVar[8] = 30;
    c->updateClockTime(0.f);
    minutes(c, 4);
    c->showChapterChange(1);
    pelmobile::GameClock_Infos saved{};
    saved.construct();
    c->Serialization(&saved);
    EXPECT_EQ(saved.nM_curMin, 24);
    EXPECT_EQ(saved.iTrainTime, 4);
    EXPECT_EQ(saved.iObjVar8, 30);
    EXPECT_EQ(saved.iStartMin, 20);
    const std::vector<uint8_t> bytes = Packed(saved);

    pelmobile::GameClock_Infos read{};
    read.construct();
    uint64_t used = 0;
    ASSERT_EQ(read.unpackTLV(bytes.data(), bytes.size(), &used), 0);
    menu->removeFromParent();
    GameClock* back = make(GameClock::kStageSnow);
    back->Deserialization(&read);
    back->resetCurHour();        // code 24 of the stage model's restore
    back->showChapterChange(1);  // code 25
    EXPECT_EQ(back->minute(), 24);
    EXPECT_EQ(back->snowElapsed(), 4);
    EXPECT_EQ(shown(), "02:36");
    EXPECT_EQ(back->snowLabel()->getString(), "00:26");
    pelmobile::GameClock_Infos again{};
    again.construct();
    back->Serialization(&again);
    EXPECT_EQ(Packed(again), bytes);
}

TEST_F(Clock, RestoredValues) {
    const struct {
        int16_t minute;
        int32_t span, elapsed;
        int16_t minuteAfter;
        int32_t spanAfter;
    } cases[] = {
        {75, 90, 5, 75, 90},  // restored exactly
        {0, 0, 0, 0, 120},    // like a fresh hour: span = hours left x 60
        // Negations that do not fit give the largest positive value, which is no restore mark.
        {-32768, INT32_MIN, INT32_MIN, 0, 120},
        {-5, -7, 0, 0, 120},
    };
    for (const auto& k : cases) {
        GameClock* c = make(GameClock::kStageRun);
        pelmobile::GameClock_Infos r{};
        r.construct();
        r.nM_curMin = k.minute;
        r.iM_timeCountAll = k.span;
        r.iTrainTime = k.elapsed;
        c->Deserialization(&r);
        move(c, 0, 2);
        c->showChapterChange(1);
        EXPECT_EQ(c->minute(), k.minuteAfter) << k.minute;
        EXPECT_EQ(c->weatherSpan(), k.spanAfter) << k.span;
        menu->removeFromParent();
    }
}

}  // namespace
}  // namespace hud_test

namespace hud_test {
namespace {

// The stand-in HUD steps one real clock from the stage model's codes; the hub's snapshot carries it.
TEST_F(Hud, HubSnapshotOfASteppedClockThroughTheHud) {
    stage->m_iStageId = GameClock::kStageRun;
    stage->m_nHourTicks = 360;
    GameMenu hud;
    ASSERT_TRUE(hud.initScene(scene));
    city->setGameMenu(&hud);
    stage->m_nClockCountdown = 3;
    stage->setClockMove(7);            // code 24
    stage->gsChapterChange(1, false);  // code 25
    hud.update(0.f);
    EXPECT_EQ(hud.GetGameClock()->hour(), 3);
    EXPECT_EQ(hud.GetGameClock()->weatherSpan(), 180);
    for (int i = 0; i < 12 * 6; ++i) hud.update(1.f / 60.f);  // 12 game minutes
    hud.paused(true);
    for (int i = 0; i < 60; ++i) hud.update(1.f / 60.f);
    EXPECT_EQ(hud.GetGameClock()->minute(), 12);

    pelmobile::City_Serialize_Infos root{};
    root.construct();
    city->setStarted(true);  // nothing is written before the stage's actors are in place
    ASSERT_TRUE(city->Serialization(&root));
    EXPECT_EQ(root.stGameClock_infos.nM_curMin, 12);
    EXPECT_EQ(root.stGameClock_infos.iM_timeCountAll, 180);

    // Restored into a new HUD: the restore's codes 24 and 25 bring the values back.
    scene->removeAllChildren();
    GameMenu again;
    ASSERT_TRUE(again.initScene(scene));
    city->setGameMenu(&again);
    city->Deserialization(&root);
    stage->setClockMove(7);
    stage->gsChapterChange(2, false);
    again.update(0.f);
    EXPECT_EQ(again.GetGameClock()->minute(), 12);
    EXPECT_EQ(again.GetGameClock()->weatherSpan(), 180);
    city->setGameMenu(nullptr);
}

}  // namespace
}  // namespace hud_test
