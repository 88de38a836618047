// The stage map over player-record fixtures: the main-line panels, the reveal sequences, the
// bonus, office and video entries, the connection check and the collection page.
#include <cmath>

#include "Scene/GameRankingList.h"
#include "Scene/GameSelectUI.h"
#include "SelectFixture.h"
#include "Stream/LanguageWord.h"
#include "UI/UIMsgBox.h"
#include "UI/UiColorText.h"
#include "UI/UiCommonMsgBox.h"
#include "engine/Armature.h"
#include "engine/ui/LayoutReader.h"

using engine::Vec2;

namespace {

// Whole-word masks: a test ORs them into the one flag word it hands to Player(), so each must
// touch only its own field.
constexpr uint64_t kBit0 = sys_flags::unlockPending.mask();
constexpr uint64_t kGuide = sys_flags::guideDone.mask();
constexpr uint64_t kBonus1 = sys_flags::bonus1Open.mask();
// The argument is widened to 64 bits before the shift, so the field may sit anywhere in the word
// without the shift being done in 32 bits.
uint64_t NewKills(unsigned bits) { return uint64_t(bits) << sys_flags::newTargets.shift; }
// Starting from the word 0 leaves only this field set, so the result can be ORed with the masks
// above.
uint64_t Bonus2(unsigned state) { return sys_flags::bonus2State.with(0, state); }

// The usual order in these tests is Player() and Eval() to fill the record, then Map() to build
// the map from it, then Run() or Frames() to pass time. What the map writes back is read through
// Flags().
class StageMap : public SelectFixture {
protected:
    // A panel that does not exist counts as hidden: the null test comes first, so isVisible() is
    // not called on it. The vector has kPanels entries, and a comparison with a list of another
    // length fails.
    std::vector<bool> PanelsShown(GameSelectUI* m) {
        std::vector<bool> v;
        for (int i = 0; i < GameSelectUI::kPanels; ++i) v.push_back(m->panel(i) && m->panel(i)->isVisible());
        return v;
    }
    // Counts the direct children only and does not ask whether the group itself shows. Tests that
    // depend on that check the group's own isVisible() beside this count.
    int FootsShown(Widget* group) {
        int n = 0;
        for (engine::Node* c : group->getChildren()) n += c->isVisible();
        return n;
    }
    // Calls the map's handler directly with the two phases of a tap, without hit testing. A
    // widget's touch flag therefore has to be checked on its own. A null widget ends only this
    // helper; the calling test goes on with its failure recorded.
    void Tap(GameSelectUI* m, Widget* w) {
        ASSERT_NE(w, nullptr);
        m->onClickUiW(w, Touch::BEGAN);
        m->onClickUiW(w, Touch::ENDED);
    }
};

}  // namespace

TEST_F(StageMap, LayoutHoldsEveryWidgetThePanelNames) {
    // The layout is read without a map, so a renamed widget is reported here by its path and not
    // as a failure somewhere in the map tests.
    Widget* root = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(GameSelectUI::kLayout);
    ASSERT_NE(root, nullptr);
    // Paths are written from the root down, and a widget is found only under its listed parents.
    // Moving a widget to another group breaks the match even if its name stays.
    std::vector<std::string> paths = {"btn_X",
                                      "btn_change",
                                      "btn_web",
                                      "btn_clear",
                                      "pn_stage/pn_btns/btn_stage0/txt_num",
                                      "pn_stage/pn_btns/btn_stage0/img_score",
                                      "pn_stage/pn_btns/btn_tutorial",
                                      "pn_stage/pn_btns/img_coming",
                                      "pn_stage/pn_btns/img_notClear",
                                      "pn_stage/pn_btns/img_click",
                                      "pn_stage/btn_bonus/btn_score",
                                      "pn_stage/btn_bonus1/btn_score",
                                      "pn_stage/btn_bonus1/btn_teach",
                                      "pn_stage/pn_office/btn_stage0",
                                      "pn_stage/pn_office/btn_score",
                                      "pn_stage/pn_office/img_click",
                                      "pn_stage/pn_btn_video/btn_stage0",
                                      "pn_stage/pn_btn_video/img_notClear",
                                      "pn_stage/pn_btn_video/img_click",
                                      "pn_collection/btn_click",
                                      "pn_collection/img_tip/lb_tip",
                                      "pn_collection/img_tip/img_top",
                                      "pn_collection/img_tip/img_bottom",
                                      "pn_collection/pn_bg/img_grey"};
    for (int i = 0; i < 3; ++i) paths.push_back("pn_stage/pn_btns/btn_stage0/img_star" + std::to_string(i));
    for (int i = 0; i < 6; ++i) {
        paths.push_back("pn_stage/pn_foot" + std::to_string(i));
        paths.push_back("pn_stage/pn_video_foot" + std::to_string(i));
    }
    for (int i = 0; i < 4; ++i) {
        paths.push_back("pn_toCollection/btn_changePage" + std::to_string(i));
        paths.push_back("pn_toStage/btn_changePage" + std::to_string(i));
    }
    for (const std::string& p : paths) EXPECT_NE(At(root, p), nullptr) << p;
    // A group with no footprints would give the reveal nothing to step through, so each main-line
    // group needs at least one child.
    for (int i = 0; i < 6; ++i) EXPECT_GT(At(root, "pn_stage/pn_foot" + std::to_string(i))->getChildrenCount(), 0u);
}

// Which panels show, which is marked as played last, and the stage-3 teaching picture.
TEST_F(StageMap, PanelsFollowTheChapterProgress) {
    // Panel i stands for stage i + 2 and shows once progress has reached that stage. Progress 5
    // shows panels 0 to 3, stages 2 to 5. The mark follows the last stage in the same way: 4 marks
    // panel 2, while 1 and 14 fall outside the six panels and mark none.
    const struct {
        int progress, last;
        uint64_t flags;
        std::vector<bool> shown;
        int marked;  // panel with "img_click", -1 none
    } cases[] = {
        {1, 1, 0, {false, false, false, false, false, false}, -1},
        {5, 4, kGuide | kBonus1, {true, true, true, true, false, false}, 2},
        {7, 7, kGuide | kBonus1 | Bonus2(3), {true, true, true, true, true, true}, 5},
        {3, 14, 0, {true, true, false, false, false, false}, -1},
    };
    for (const auto& c : cases) {
        // The record has to be filled before Map(), which sets the panels up from it.
        Player(c.progress, c.last, c.flags);
        GameSelectUI* m = Map();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(PanelsShown(m), c.shown) << c.progress;
        for (int i = 0; i < GameSelectUI::kPanels; ++i) {
            // With marked at -1 the comparison is false for each panel, so the mark must be hidden
            // on all six.
            EXPECT_EQ(Shown(m->panel(i), "img_click"), i == c.marked) << c.progress << " panel " << i;
            EXPECT_EQ(m->panel(i)->getTag(), 10 + i);
        }
        EXPECT_EQ(m->panel(3)->getPosition(), Vec2(545, 255));
        EXPECT_FALSE(m->maskShown());
        if (c.progress == 3) {
            // The teaching stage 3 while its guide is not done.
            EXPECT_TRUE(Shown(m->panel(1), "btn_tutorial"));
            EXPECT_FALSE(Shown(m->panel(1), "btn_stage0"));
            EXPECT_EQ(Normal(m->panel(1), "btn_tutorial"), "ui_image_stageselect_tutorial01_nor.png");
            EXPECT_EQ(At(m->panel(1), "btn_tutorial")->getTag(), GameSelectUI::TAG_STAGE);
        } else if (c.progress == 5) {
            EXPECT_EQ(Normal(m->panel(1), "btn_stage0"), "ui_image_stageselect_c02_nor.png");
            EXPECT_EQ(Picture(m->panel(2), "img_click"), "ui_image_stageselect_c03_sel.png");
        }
        // Taken off before the next case, so that two maps do not run side by side on one record.
        m->removeFromParent();
    }
}

TEST_F(StageMap, KillCountAndGradeStamp) {
    // Grade 0 leaves the count empty whatever the kills. Grades 1 to 3 choose picture 003 + grade,
    // so grade 2 gives 005. Grade 4 still has its count but no stamp. The best count is not capped
    // by the target, as 30/20 shows.
    const struct {
        int grade, best, target;
        std::string num, stamp;
    } cases[] = {
        {0, 12, 0, "", ""},
        {1, 12, 20, "12/20", "game_field/ui/MultiLanguageText/ui_image_stageselect_004.png"},
        {2, 0, 5, "0/5", "game_field/ui/MultiLanguageText/ui_image_stageselect_005.png"},
        {3, 30, 20, "30/20", "game_field/ui/MultiLanguageText/ui_image_stageselect_006.png"},
        {4, 1, 1, "1/1", ""},
    };
    for (const auto& c : cases) {
        Player(3, 2, kGuide);
        Eval(2).grade = uint8_t(c.grade);
        Eval(2).bestKills = int16_t(c.best);
        Eval(2).killMark = int16_t(c.target);
        // 5 is 0b101, one bit per star: stars 0 and 2 are lit and star 1 stays grey. The mask is
        // the same in each case, so the stars must not depend on the grade.
        Eval(2).goalMask = 5;
        GameSelectUI* m = Map();
        Widget* button = At(m->panel(0), "btn_stage0");
        EXPECT_EQ(dynamic_cast<engine::ui::TextBMFont*>(At(button, "txt_num"))->getString(), c.num) << c.grade;
        // The stamp has to be hidden as well when there is none, or the layout's own picture would
        // remain on the button.
        EXPECT_EQ(Shown(button, "img_score"), !c.stamp.empty()) << c.grade;
        if (!c.stamp.empty()) {
            EXPECT_EQ(Picture(button, "img_score"), c.stamp);
        }
        EXPECT_EQ(Picture(button, "img_star0"), "ui_image_stageselect_003_lighten.png");
        EXPECT_EQ(Picture(button, "img_star1"), "ui_image_stageselect_003_grey.png");
        EXPECT_EQ(Picture(button, "img_star2"), "ui_image_stageselect_003_lighten.png");
        m->removeFromParent();
    }
}

// The first visit after the opening: panel 0 is reached by its footprints, drops in and bounces.
TEST_F(StageMap, ANewStageIsRevealedByFootprintsAndTheDrop) {
    // Progress 2 alone would show panel 0 at once. The pending bit is what turns this set-up into
    // a reveal.
    Player(2, 2, kBit0);
    GameSelectUI* m = Map();
    Widget* p = m->panel(0);
    Widget* feet = At(m->getStagePage(), "pn_foot0");
    // The number of steps comes from the layout, so the timing below holds for any number of
    // footprints: the first shows at once and the others follow 0.2 s apart.
    const int n = int(feet->getChildrenCount());
    EXPECT_EQ(m->revealIndex(), 0);
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(m->maskShown());
    EXPECT_TRUE(Shown(p, "img_notClear"));
    EXPECT_EQ(FootsShown(feet), 1);
    Run(0.1f);  // halfway between two steps
    // Footprint k appears at 0.2 * (k - 1) s and is looked at 0.1 s later, in the middle of its
    // step. The second is due at 0.2 s and checked at 0.3 s, so frame rounding cannot move a check
    // into the next step.
    for (int k = 2; k <= n; ++k) {
        Run(0.2f);
        EXPECT_EQ(FootsShown(feet), k);
    }
    EXPECT_FALSE(p->isVisible());
    Run(0.2f);  // the last footprint's step has ended: the drop from 800 above is a quarter done
    EXPECT_TRUE(p->isVisible());
    // The drop takes 0.4 s and 0.1 s of it has passed. The wide range from 500 to 800 above home
    // accepts different easings but neither a finished drop nor one that has not begun.
    EXPECT_GT(p->getPositionY(), 285 + 500);
    EXPECT_LT(p->getPositionY(), 285 + 800);
    EXPECT_FALSE(m->getSmoke()->isVisible());
    Run(0.4f);  // landed, smoking, bouncing
    EXPECT_TRUE(m->getSmoke()->isVisible());
    // This is about 0.1 s after landing, and 345 is 60 above home. The panel has to be above its
    // place again, which tells a bounce from a plain stop.
    EXPECT_GT(p->getPositionY(), 285.f);
    EXPECT_LT(p->getPositionY(), 345.f);
    EXPECT_TRUE(m->maskShown());
    // Enough for the bounce to end. The mask must stay up until then and go down with it, or taps
    // would reach a panel that is still moving.
    Run(1.2f);
    EXPECT_FALSE(m->maskShown());
    EXPECT_TRUE(Shown(p, "btn_stage0"));
    EXPECT_TRUE(Shown(p, "img_click"));
    EXPECT_FALSE(Shown(p, "img_notClear"));
    EXPECT_EQ(p->getPosition(), Vec2(231, 285));
}

// Stage 3 cleared for the first time with two wanted targets newly killed: the stars fly at 0.5 s
// and 1.0 s, the newly opened stage 4 is revealed at 1.5 s.
TEST_F(StageMap, NewKillsFlyBeforeTheReveal) {
    // Progress and last stage both read 4, yet the goals are stage 3's: without the bonus-1 bit, a
    // pending unlock means the record already names the newly opened stage.
    Player(4, 4, kBit0 | kGuide | NewKills(0b011));
    Eval(3).goalMask = 0b111;
    GameSelectUI* m = Map();
    EXPECT_TRUE(m->starsPending());
    // The step after the flight is settled during set-up and only waits for the stars, so it can
    // be read before any time has passed.
    EXPECT_EQ(m->afterFlyStep(), GameSelectUI::AFTER_REVEAL);
    EXPECT_EQ(m->revealIndex(), 2);
    EXPECT_TRUE(m->maskShown());
    Widget* feet = At(m->getStagePage(), "pn_foot2");
    // Checks fall 0.05 s on either side of each due time. Order 20 holds the flying stars and
    // order 21 the blasts where they land.
    Run(0.45f);
    EXPECT_EQ(Particles(m, 20), 0);
    Run(0.1f);
    EXPECT_EQ(Particles(m, 20), 1);
    // At 1.05 s both stars are in the air: each flies for 1 s, and the first, launched at 0.5 s,
    // lands at 1.5 s.
    Run(0.5f);
    EXPECT_EQ(Particles(m, 20), 2);
    EXPECT_EQ(Particles(m, 21), 0);
    Run(0.4f);  // 1.45 s
    EXPECT_FALSE(feet->isVisible());
    Run(0.1f);
    EXPECT_EQ(Particles(m, 21), 1);  // the first star has landed
    EXPECT_TRUE(feet->isVisible());
    EXPECT_EQ(FootsShown(feet), 1);
    EXPECT_TRUE(m->maskShown());
}

// Stage 4 cleared for the first time: its panel stays open, its stars fly from panel 2, then
// bonus stage 1 drops in; stage 5 is not shown.
TEST_F(StageMap, TheFirstClearOfStage4DropsBonusStage1AfterTheStars) {
    // The same progress and last stage as in the test before, but with the bonus-1 bit set. That
    // bit makes the new kills belong to stage 4 itself and turns the follow-up from a panel reveal
    // into the bonus drop.
    Player(4, 4, kBit0 | kGuide | kBonus1 | NewKills(0b001));
    Eval(4).goalMask = 0b001;
    GameSelectUI* m = Map();
    Widget* bonus = At(m->getStagePage(), "btn_bonus");
    // Home is read while the button is hidden and still in its place. Once the drop has started,
    // its position is no longer the one to compare with.
    const Vec2 home = bonus->getPosition();
    EXPECT_EQ(m->afterFlyStep(), GameSelectUI::AFTER_BONUS1);
    EXPECT_TRUE(m->panel(2)->isVisible());
    EXPECT_TRUE(Shown(m->panel(2), "btn_stage0"));
    EXPECT_FALSE(m->panel(3)->isVisible());
    EXPECT_FALSE(bonus->isVisible());
    Run(0.55f);
    EXPECT_EQ(Particles(m, 20), 1);
    // The follow-up comes at 0.5 s plus 0.5 s per star. One star gives 1.0 s here; the two stars
    // of the test before gave 1.5 s.
    Run(0.5f);  // 1.05 s: the drop
    EXPECT_TRUE(bonus->isVisible());
    EXPECT_GT(bonus->getPositionY(), home.y + 500);
    EXPECT_FALSE(Shown(bonus, "btn_score"));
    // No footprints lead to a bonus stage, so 0.55 s after its start the drop has ended, the
    // ranking button shows and the mask is gone.
    Run(0.5f);
    EXPECT_EQ(bonus->getPosition(), home);
    EXPECT_TRUE(Shown(bonus, "btn_score"));
    EXPECT_EQ(At(bonus, "btn_score")->getTag(), GameSelectUI::TAG_BONUS1_RANK);
    EXPECT_FALSE(m->maskShown());
}

// The last stage was bonus stage 9: the fly index names no panel, no star flies.
TEST_F(StageMap, ABonusStagePlayedLastFliesNoStar) {
    // 9 - 2 is 7, beyond the last panel index 5. Three new kills are recorded all the same, so it
    // is the index and not an empty kill field that must stop the stars.
    Player(5, 9, kGuide | kBonus1 | NewKills(0b111));
    Eval(9).goalMask = 7;
    GameSelectUI* m = Map();
    EXPECT_FALSE(m->maskShown());
    // A third star would leave at 1.5 s and fly until 2.5 s, so at 2 s at least one particle would
    // still be there if the stars had been sent.
    Run(2.f);
    EXPECT_EQ(Particles(m, 20) + Particles(m, 21), 0);
    // Only the flight is left out; a follow-up step is still chosen.
    EXPECT_EQ(m->afterFlyStep(), GameSelectUI::AFTER_VIDEO);
    EXPECT_TRUE(Shown(m->getStagePage(), "btn_bonus"));
    EXPECT_EQ(Normal(m->getStagePage(), "btn_bonus"), "ui_image_stageselect_bouns01_sel.png");
}

TEST_F(StageMap, ASecondSetUpReusesThePanelsAndTheLocks) {
    Player(6, 5, kGuide | kBonus1);
    GameSelectUI* m = Map();
    // The count and the pointers are both needed: the count would miss a panel that was replaced,
    // and the pointers would miss an extra child beside the old ones.
    const size_t children = m->getStagePage()->getChildrenCount();
    std::vector<Widget*> panels;
    for (int i = 0; i < 6; ++i) panels.push_back(m->panel(i));
    engine::Armature* lock2 = m->getBonus2Lock();
    engine::Armature* lockOffice = m->getOfficeLock();
    m->callSelectUI();
    EXPECT_EQ(m->getStagePage()->getChildrenCount(), children);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m->panel(i), panels[size_t(i)]);
    EXPECT_EQ(m->getBonus2Lock(), lock2);
    EXPECT_EQ(m->getOfficeLock(), lockOffice);
    // A lock attached again by the second set-up would raise this count.
    EXPECT_EQ(At(m->getStagePage(), "btn_bonus1")->getChildrenCount(), 3u);
}

TEST_F(StageMap, BonusStage2States) {
    // State 0 is locked, 1 opens the teaching stage and 3 the bonus stage itself. State 2 does not
    // last through a set-up and has its own test below. A last stage of 10 picks the "_sel"
    // picture in both open states.
    const struct {
        unsigned state;
        int progress, last;
        std::string picture;
        int tag;
        bool touch, lock, buttons;
    } cases[] = {
        {0, 5, 5, "ui_image_stageselect_021.png", -1, false, true, false},
        {1, 6, 7, "ui_image_stageselect_022.png", GameSelectUI::TAG_TEACH, true, false, false},
        {1, 6, 10, "ui_image_stageselect_bouns03_sel.png", GameSelectUI::TAG_TEACH, true, false, false},
        {3, 7, 7, "ui_image_stageselect_020.png", GameSelectUI::TAG_BONUS2, true, false, true},
        {3, 7, 10, "ui_image_stageselect_bouns02_sel.png", GameSelectUI::TAG_BONUS2, true, false, true},
    };
    for (const auto& c : cases) {
        Player(c.progress, c.last, kGuide | kBonus1 | Bonus2(c.state));
        GameSelectUI* m = Map();
        Widget* b = At(m->getStagePage(), "btn_bonus1");
        EXPECT_EQ(Normal(m->getStagePage(), "btn_bonus1"), c.picture) << c.state << " " << c.last;
        // -1 means the tag is not looked at: the locked button takes no touches, so its tag is of
        // no use.
        if (c.tag >= 0) {
            EXPECT_EQ(b->getTag(), c.tag);
        }
        EXPECT_EQ(b->isTouchEnabled(), c.touch);
        EXPECT_EQ(m->getBonus2Lock()->isVisible(), c.lock);
        EXPECT_EQ(Shown(b, "btn_score"), c.buttons);
        EXPECT_EQ(Shown(b, "btn_teach"), c.buttons);
        // These are resting states, and setting up the map must leave them as they were. State 0
        // stays because progress 5 is not yet past 5.
        EXPECT_EQ(sys_flags::bonus2State.get(Flags()), c.state);
        m->removeFromParent();
    }
}

// Progress past 5 unlocks bonus stage 2: the lock opens 0.5 s later behind the mask.
TEST_F(StageMap, BonusStage2UnlocksOnceTheLockHasOpened) {
    Player(6, 7, kGuide | kBonus1);
    GameSelectUI* m = Map();
    Widget* b = At(m->getStagePage(), "btn_bonus1");
    // The new state is stored at set-up, before the lock moves. Leaving the map during the
    // animation therefore does not lose the unlock, while the picture keeps showing the locked
    // button until the lock has opened.
    EXPECT_EQ(sys_flags::bonus2State.get(Flags()), 1u);
    EXPECT_TRUE(m->maskShown());
    EXPECT_TRUE(m->TryToClosebonusRank());  // the mask swallows the back key
    EXPECT_EQ(Normal(m->getStagePage(), "btn_bonus1"), "ui_image_stageselect_021.png");
    Run(0.45f);
    EXPECT_EQ(m->getBonus2Lock()->getAnimation()->getCurrentMovementID(), "closed#0#1");
    Run(0.1f);
    EXPECT_EQ(m->getBonus2Lock()->getAnimation()->getCurrentMovementID(), "open#0#1");
    // Time for the opening movement to finish. Only its end lowers the mask, changes the picture
    // and gives the button its tag.
    Run(1.f);
    EXPECT_FALSE(m->maskShown());
    EXPECT_EQ(Normal(m->getStagePage(), "btn_bonus1"), "ui_image_stageselect_022.png");
    EXPECT_EQ(b->getTag(), GameSelectUI::TAG_TEACH);
    // With the mask down and no ranking open there is nothing to close, so the back key is left to
    // the caller.
    EXPECT_FALSE(m->TryToClosebonusRank());

    // A new main-line unlock holds the bonus-2 unlock back.
    m->removeFromParent();
    Player(6, 6, kGuide | kBonus1 | kBit0);
    m = Map();
    // The state is still 0, so the unlock is put off and not lost: progress 6 can start it on a
    // set-up with no stage pending.
    EXPECT_EQ(sys_flags::bonus2State.get(Flags()), 0u);
}

// Back from the teaching stage 15: the button drops in 0.5 s later, then its two buttons show.
TEST_F(StageMap, BonusStage2DropsInAfterTheTeachingStage) {
    // State 2 is used up by this set-up, which stores 3 at once. A second visit would find the
    // resting state and not repeat the drop.
    Player(6, 10, kGuide | kBonus1 | Bonus2(2));
    GameSelectUI* m = Map();
    Widget* b = At(m->getStagePage(), "btn_bonus1");
    EXPECT_EQ(sys_flags::bonus2State.get(Flags()), 3u);
    EXPECT_EQ(Normal(m->getStagePage(), "btn_bonus1"), "ui_image_stageselect_bouns02_sel.png");
    EXPECT_EQ(b->getTag(), GameSelectUI::TAG_BONUS2);
    // 420 is the button's home height. It waits 800 above during the 0.5 s delay and must not have
    // moved at 0.45 s.
    EXPECT_NEAR(b->getPositionY(), 420 + 800, 1.f);
    Run(0.45f);
    EXPECT_NEAR(b->getPositionY(), 420 + 800, 1.f);
    // 0.95 s in all, which is 0.45 s after the drop began and past its 0.4 s.
    Run(0.5f);
    EXPECT_NEAR(b->getPositionY(), 420, 1.f);
    EXPECT_TRUE(Shown(b, "btn_score"));
    EXPECT_EQ(At(b, "btn_score")->getTag(), GameSelectUI::TAG_BONUS2_RANK);
    EXPECT_EQ(At(b, "btn_teach")->getTag(), GameSelectUI::TAG_TEACH);
}

TEST_F(StageMap, TheOfficeOpensByStage7sGradeOnce) {
    // Progress 7 alone does not open the office. Stage 7 has no grade yet, so the lock stays and
    // no unlock starts.
    Player(7, 6, kGuide | kBonus1 | Bonus2(3));
    GameSelectUI* m = Map();
    Widget* office = At(m->getStagePage(), "pn_office");
    EXPECT_EQ(Normal(office, "btn_stage0"), "ui_image_stageselect_office_gray.png");
    EXPECT_TRUE(m->getOfficeLock()->isVisible());
    EXPECT_FALSE(At(office, "btn_stage0")->isTouchEnabled());
    EXPECT_FALSE(Shown(office, "btn_score"));
    m->removeFromParent();

    Eval(7).grade = 1;
    m = Map();
    office = At(m->getStagePage(), "pn_office");
    // The flag is set while the lock is still closed, so the unlock plays only once even if the
    // map is left early.
    EXPECT_TRUE(Flags() & sys_flags::officeShown.mask());
    EXPECT_TRUE(m->maskShown());
    Run(0.55f);
    EXPECT_EQ(m->getOfficeLock()->getAnimation()->getCurrentMovementID(), "open#0#1");
    // The office reference was taken during the unlock and is still good: its picture, touch flag
    // and ranking button change on the same widget.
    Run(1.f);
    EXPECT_FALSE(m->maskShown());
    EXPECT_EQ(Normal(office, "btn_stage0"), "ui_image_stageselect_office_nor.png");
    EXPECT_TRUE(At(office, "btn_stage0")->isTouchEnabled());
    EXPECT_FALSE(m->getOfficeLock()->isVisible());
    EXPECT_TRUE(Shown(office, "btn_score"));
    EXPECT_EQ(At(office, "btn_score")->getTag(), GameSelectUI::TAG_OFFICE_RANK);
    m->removeFromParent();

    // Open from the start on every later set-up; marked when played last.
    record->getSysSave()->lastStage = 11;
    // The record was changed in place and not refilled through Player(), so the stored officeShown
    // flag carries over. That flag is why no mask comes up here.
    m = Map();
    EXPECT_FALSE(m->maskShown());
    EXPECT_TRUE(Shown(At(m->getStagePage(), "pn_office"), "img_click"));
}

TEST_F(StageMap, TheVideoStageShowsAtOnceOrAfterTheStarsAndItsFootprints) {
    // Three goals in each of the six stages make the 18 targets that open the video stage.
    for (int s = 2; s <= 7; ++s) Eval(s).goalMask = 7;
    // No new kills, or new kills of stage 7: shown at once, without footprints.
    for (int last : {5, 7}) {
        // Stage 7 is the exception among the main-line stages: new kills there do not hold the
        // video stage back.
        Player(7, last, kGuide | kBonus1 | Bonus2(3) | (last == 7 ? NewKills(1) : 0));
        GameSelectUI* m = Map();
        EXPECT_TRUE(Shown(m->getStagePage(), "pn_btn_video")) << last;
        EXPECT_FALSE(m->videoPending());
        EXPECT_EQ(At(m->getStagePage(), "pn_btn_video")->getPosition(), Vec2(914, 565));
        m->removeFromParent();
    }
    // The last of the 18 targets killed in stage 5: a star flies from panel 3, then the footprints
    // of "pn_video_foot3" lead to the video stage, which drops in; the office unlock waits for it.
    Eval(7).grade = 1;
    // Stage 5 is panel 3, and one bit gives one star. Grade 1 on stage 7 also qualifies the
    // office, so two unlocks compete and the video reveal has to go first.
    Player(7, 5, kGuide | kBonus1 | Bonus2(3) | NewKills(0b100));
    GameSelectUI* m = Map();
    Widget* video = At(m->getStagePage(), "pn_btn_video");
    Widget* feet = At(m->getStagePage(), "pn_video_foot3");
    EXPECT_TRUE(m->videoPending());
    EXPECT_FALSE(video->isVisible());
    // The main-line footprints to the same panel must stay hidden, since only the video group
    // leads to the new stage.
    EXPECT_FALSE(Shown(m->getStagePage(), "pn_foot3"));
    EXPECT_FALSE(Flags() & sys_flags::officeShown.mask());
    Run(0.55f);
    EXPECT_EQ(Particles(m, 20), 1);
    EXPECT_FALSE(feet->isVisible());
    Run(0.5f);  // 1.05 s
    EXPECT_TRUE(feet->isVisible());
    EXPECT_EQ(FootsShown(feet), 1);
    EXPECT_TRUE(m->maskShown());
    // 0.2 s per footprint, 0.4 s for the drop and 1.2 s for the bounce, so the whole reveal has
    // ended whatever the layout's footprint count.
    Run(0.2f * float(feet->getChildrenCount()) + 0.4f + 1.2f);
    EXPECT_TRUE(video->isVisible());
    EXPECT_TRUE(Shown(video, "btn_stage0"));
    EXPECT_FALSE(Shown(video, "img_notClear"));
    EXPECT_FALSE(m->videoPending());
    EXPECT_TRUE(Flags() & sys_flags::officeShown.mask());  // the office unlock started from the reveal

    // Its tap reports stage 7 before the final choice and calls the ending afterwards.
    std::vector<int> picked;
    int endings = 0;
    m->setSelectCallback([&](int i) { picked.push_back(i); }, [&] { ++endings; });
    // Lets the office unlock, which began when the reveal ended, finish before the taps.
    Run(2.f);
    Tap(m, At(video, "btn_stage0"));
    // Only the choice field changes between the two taps, so the different result comes from it
    // alone.
    Flags() = sys_flags::finalChoice.with(Flags(), 2);
    Tap(m, At(video, "btn_stage0"));
    // The callback gets the stage number less one, so stage 7 arrives as 6. One entry shows that
    // the second tap did not report the stage again.
    EXPECT_EQ(picked, std::vector<int>{6});
    EXPECT_EQ(endings, 1);
}

// The connection check before a stage: refused shows word 24 and reports nothing; undecided waits
// with word 16 and repeats the tap when the answer comes; a cancel drops it.
TEST_F(StageMap, TheConnectionCheckHasThreeAnswers) {
    Player(5, 4, kGuide | kBonus1);
    GameSelectUI* m = Map();
    Run(1.f);
    std::vector<int> picked;
    m->setSelectCallback([&](int i) { picked.push_back(i); }, nullptr);
    // -1 refuses, 0 is undecided and 1 allows. The check captures this variable by reference, so
    // the test can change the answer between frames without setting a new check.
    int answer = -1;
    m->setConnectCheck([&] { return answer; });
    UIMsgBox* box = UiCommonMsgBox::get();
    ASSERT_NE(box, nullptr);
    Widget* stage3 = At(m->panel(1), "btn_stage0");

    Tap(m, stage3);
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(box->getTag(), GameSelectUI::kMsgBoxTag);
    EXPECT_EQ(box->GetMessageText(), CLanguageWord::m_sSingleton->GetRelativeWord(24));
    EXPECT_FALSE(m->waitingForConnection());
    // Closed by hand because a box that is still up would be left alone by the next tap, and the
    // waiting case would not begin.
    box->CloseMandatory();

    answer = 0;
    Tap(m, stage3);
    EXPECT_TRUE(m->waitingForConnection());
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(box->GetMessageText(), CLanguageWord::m_sSingleton->GetRelativeWord(16));
    // The answer is asked for again while frames pass. Three undecided frames must neither close
    // the box nor report the stage.
    Frames(3);
    EXPECT_TRUE(box->IsShown());
    answer = 1;
    // One frame is enough: the box closes, the waiting ends and the remembered tap goes through
    // without a second touch.
    Frames(1);
    EXPECT_FALSE(box->IsShown());
    EXPECT_FALSE(m->waitingForConnection());
    EXPECT_EQ(picked, std::vector<int>{2});

    answer = 0;
    Tap(m, At(m->getStagePage(), "btn_bonus"));
    // Cancelling forgets the tap. The answer then turns to 1, and two more frames must still not
    // report the bonus stage.
    box->Close(UIMsgBox::CODE_CANCEL);
    answer = 1;
    Frames(2);
    EXPECT_EQ(picked, std::vector<int>{2});
    Tap(m, At(m->getStagePage(), "btn_bonus"));
    Tap(m, At(m->panel(0), "btn_stage0"));
    // Again the stage number less one: 8 is bonus stage 9 and 1 is stage 2. The first entry is
    // left from the waiting case, so nothing was reported twice.
    EXPECT_EQ(picked, (std::vector<int>{2, 8, 1}));
    EXPECT_FALSE(UiCommonMsgBox::get()->IsShown());
}

// A box another screen has up keeps its text, callback and tag through either unsure answer.
TEST_F(StageMap, TheConnectionCheckLeavesABoxThatIsUpAlone) {
    Player(5, 4, kGuide | kBonus1);
    GameSelectUI* m = Map();
    Run(1.f);
    std::vector<int> picked;
    m->setSelectCallback([&](int i) { picked.push_back(i); }, nullptr);
    UIMsgBox* box = UiCommonMsgBox::get();
    ASSERT_NE(box, nullptr);
    // Both answers need the shared box for their message, which is why neither may use it while
    // another screen has it.
    for (int answer : {-1, 0}) {
        m->setConnectCheck([answer] { return answer; });
        // Declared anew for each answer and captured by reference, so the box has to be closed
        // before the round ends.
        std::vector<unsigned short> codes;
        ASSERT_TRUE(box->Open(
            UIMsgBox::STYLE_OK, nullptr, "another screen's notice", [&](unsigned short code) { codes.push_back(code); },
            77));
        Tap(m, At(m->panel(1), "btn_stage0"));
        EXPECT_EQ(box->GetMessageText(), "another screen's notice") << answer;
        EXPECT_EQ(box->getTag(), 77) << answer;
        EXPECT_EQ(box->GetStyle(), unsigned(UIMsgBox::STYLE_OK)) << answer;
        // Without its own message up the map must not wait, even when undecided. Otherwise the
        // stage would start later with nothing on screen to cancel it.
        EXPECT_FALSE(m->waitingForConnection()) << answer;
        box->Close(UIMsgBox::CODE_OK);
        // Exactly one code means the other screen's callback was neither replaced nor called
        // early.
        EXPECT_EQ(codes, std::vector<unsigned short>{UIMsgBox::CODE_OK}) << answer;
        Frames(2);
        EXPECT_TRUE(picked.empty()) << answer;
    }
}

TEST_F(StageMap, RankingButtonsOpenTheBonusRankingAndTheBackKeyClosesIt) {
    // The officeShown bit is set in advance, so no unlock raises the mask. A raised mask would
    // swallow the back key and make the checks below pass for the wrong reason.
    Player(7, 7, kGuide | kBonus1 | Bonus2(3) | sys_flags::officeShown.mask());
    GameSelectUI* m = Map();
    Run(1.f);
    EXPECT_FALSE(m->TryToClosebonusRank());
    Tap(m, At(m->getStagePage(), "btn_bonus1/btn_score"));
    ASSERT_NE(m->getBonusRank(), nullptr);
    EXPECT_EQ(m->getBonusRank()->stageId(), 10);
    EXPECT_TRUE(m->getBonusRank()->killsMode());
    GameRankingBonus* rank = m->getBonusRank();
    // The second ranking button reuses the panel that is already there and only changes its stage,
    // from 10 to 11.
    Tap(m, At(m->getStagePage(), "pn_office/btn_score"));
    EXPECT_EQ(m->getBonusRank(), rank);
    EXPECT_EQ(rank->stageId(), 11);
    EXPECT_TRUE(m->TryToClosebonusRank());
}

TEST_F(StageMap, PageSwitchAndTheTabAlreadyInFront) {
    Player(3, 2, kGuide);
    GameSelectUI* m = Map();
    Widget* change = At(m->getRoot(), "btn_change");
    EXPECT_EQ(change->getTag(), GameSelectUI::TAG_TO_COLLECTION);
    // The tabs under "pn_toStage" lead to the collection page, whatever their digit: 2 here and 0
    // further down.
    Tap(m, At(m->getRoot(), "pn_toStage/btn_changePage2"));
    EXPECT_EQ(m->currentPage(), 1);
    // The collection is built when its page is first opened, not during the map's set-up.
    EXPECT_TRUE(m->targetsBuilt());
    EXPECT_EQ(change->getTag(), GameSelectUI::TAG_TO_STAGE);
    EXPECT_EQ(Normal(m->getRoot(), "btn_change"), "ui_btn_map_nor.png");
    // Long enough for the page switch to end; the drawing order and the resting height are checked
    // only then.
    Run(0.5f);
    EXPECT_EQ(m->getCollectionPage()->getLocalZOrder(), 5);
    EXPECT_EQ(m->getStagePage()->getLocalZOrder(), 4);
    EXPECT_EQ(m->getCollectionPage()->getPositionY(), -7.f);
    // Again the collection tab: nothing moves.
    Tap(m, At(m->getRoot(), "pn_toStage/btn_changePage0"));
    // A switch to the page already in front would start new moves on both pages, so no running
    // action is the sign that the tap was ignored.
    EXPECT_EQ(m->getCollectionPage()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(m->getStagePage()->getNumberOfRunningActions(), 0u);
    Tap(m, change);
    EXPECT_EQ(m->currentPage(), 0);
    Run(0.5f);
    EXPECT_EQ(m->getStagePage()->getLocalZOrder(), 5);
    EXPECT_EQ(At(m->getRoot(), "pn_toCollection")->getLocalZOrder(), 7);
}

TEST_F(StageMap, TheWebButtonShowsAfterTheFinalChoiceAndPulses) {
    Player(7, 7, kGuide);
    GameSelectUI* m = Map();
    EXPECT_FALSE(Shown(m->getRoot(), "btn_web"));
    m->removeFromParent();
    Player(7, 7, kGuide | sys_flags::finalChoice.with(0, 1) | sys_flags::webPulses.with(0, 3));
    m = Map();
    EXPECT_TRUE(Shown(m->getRoot(), "btn_web"));
    // Each set-up with pulses left uses up one, so 3 becomes 2, and the pulse is the one action on
    // the button.
    EXPECT_EQ(sys_flags::webPulses.get(Flags()), 2u);
    EXPECT_EQ(At(m->getRoot(), "btn_web")->getNumberOfRunningActions(), 1u);
    Tap(m, At(m->getRoot(), "btn_web"));
    // A tap ends the reminder at once: the two pulses left are cleared and not counted down.
    EXPECT_EQ(sys_flags::webPulses.get(Flags()), 0u);
}

// A star whose start and end coincide flies no curve: the control points stay on the point.
TEST(StarFly, CurveAndTheZeroVector) {
    const engine::BezierConfig same = GameSelectUI::flyPath(Vec2(10, 20), Vec2(10, 20));
    for (const Vec2& p : {same.controlPoint_1, same.controlPoint_2, same.endPosition}) {
        // Checked apart from the equality below because dividing by a zero length would give
        // values that are not finite.
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_EQ(p, Vec2(10, 20));
    }
    // The zero vector has no direction, so it is returned as it is and not scaled to length 1.
    EXPECT_EQ(GameSelectUI::unitPerp(Vec2(0, 0)), Vec2(0, 0));
    // A to B = (0, 0) to (300, 0): P = (200, 0); the first control point lies below, the second above.
    const engine::BezierConfig c = GameSelectUI::flyPath(Vec2(0, 0), Vec2(300, 0));
    EXPECT_EQ(c.endPosition, Vec2(300, 0));
    // P splits the way into 200 and 100. The first control point lies under the middle of A to P,
    // 100 down; the second over the middle of P to B, 50 up. Each offset is half the length of its
    // part.
    EXPECT_NEAR(c.controlPoint_1.x, 100.f, 1e-4f);
    EXPECT_NEAR(c.controlPoint_1.y, -100.f, 1e-4f);
    EXPECT_NEAR(c.controlPoint_2.x, 250.f, 1e-4f);
    EXPECT_NEAR(c.controlPoint_2.y, 50.f, 1e-4f);
}

// ---- the collection page ----

class CollectionPage : public StageMap {
protected:
    // A portrait is an armature on the page, and its button is the widget among the armature's
    // children. Both casts are needed to leave out the page's other children and the armature's
    // other parts. The tags come in child order.
    std::vector<int> PortraitTags(GameSelectUI* m) {
        std::vector<int> tags;
        for (engine::Node* c : m->getCollectionPage()->getChildren())
            if (dynamic_cast<engine::Armature*>(c))
                for (engine::Node* t : c->getChildren())
                    if (dynamic_cast<Widget*>(t)) tags.push_back(t->getTag());
        return tags;
    }
    // Null when no portrait has the tag. Tag 20 + row names the button, so the number of a row
    // left out is simply not found.
    Widget* PortraitButton(GameSelectUI* m, int tag) {
        for (engine::Node* c : m->getCollectionPage()->getChildren())
            if (dynamic_cast<engine::Armature*>(c))
                for (engine::Node* t : c->getChildren())
                    if (t->getTag() == tag) return dynamic_cast<Widget*>(t);
        return nullptr;
    }
    void Open(GameSelectUI* m) { Tap(m, At(m->getRoot(), "pn_toStage/btn_changePage0")); }
};

TEST_F(CollectionPage, RowsUpToTheChapterPlaceholdersAndTips) {
    // The order is number, stage, picture, the two words, the two tip texts and the position.
    // Number 0 makes a placeholder. A tip text that is present wins over the words; empty ones
    // fall back to them, as rows 0 and 1 show.
    WriteCollection({{1, 2, "target_town_01", "80,81", "", "", "100,500"},
                     {2, 2, "target_town_02", "82", "alive A", "dead A", "200,501"},
                     {0, 2, "", "", "", "", "0,0"},
                     {3, 2, "target_town_01", "80,81,82", "alive B", "dead B", "300,300,7"},
                     {4, 3, "target_town_02", "84,85", "", "", "400,300"},
                     {5, 4, "target_town_01", "86,87", "", "", "500,300"},
                     {6, 3, "target_town_01", "86,87", "", "", "600,300"}});
    Player(3, 3, kGuide);
    Eval(2).goalMask = 0b101;
    Eval(3).goalMask = 0b001;
    GameSelectUI* m = Map();
    // All seven rows are read whatever the progress. The chapter limits only which of them get a
    // portrait.
    ASSERT_EQ(m->targets().size(), 7u);
    const auto& t = m->targets();
    EXPECT_EQ(t[0]->tipNotKilled, CLanguageWord::m_sSingleton->GetRelativeWord(80));
    EXPECT_EQ(t[0]->tipKilled, CLanguageWord::m_sSingleton->GetRelativeWord(81));
    EXPECT_EQ(t[1]->tipNotKilled, "alive A");
    EXPECT_EQ(t[3]->tipKilled, "dead B");
    EXPECT_EQ(t[3]->x, 300.f);
    EXPECT_EQ(t[3]->y, 300.f);
    // -1 means not yet counted, which differs from a count of 0. The count is made when the page
    // opens.
    EXPECT_EQ(m->killedTargets(), -1);
    Open(m);
    // Rows 0, 1, 3 and 4; the placeholder keeps its tag number, the rows after stage 4's stop.
    EXPECT_EQ(PortraitTags(m), (std::vector<int>{20, 21, 23, 24}));
    // Bits 0, 1, 2 of stage 2 for rows 0, 1, 3; bit 0 (k = 3) of stage 3 for row 4.
    EXPECT_TRUE(t[0]->killed);
    EXPECT_FALSE(t[1]->killed);
    EXPECT_TRUE(t[3]->killed);
    EXPECT_TRUE(t[4]->killed);
    EXPECT_EQ(m->killedTargets(), 3);
    auto* portrait = dynamic_cast<engine::Armature*>(PortraitButton(m, 20)->getParent());
    EXPECT_EQ(portrait->getAnimation()->getCurrentMovementID(), "starpose#0#2");
    EXPECT_EQ(portrait->getPosition(), Vec2(100, 500));
    EXPECT_EQ(PortraitButton(m, 20)->getContentSize(), portrait->getContentSize());

    // y 500 stands above, 501 hangs below.
    Widget* tip = At(m->getCollectionPage(), "img_tip");
    Tap(m, PortraitButton(m, 20));
    Frames(1);
    EXPECT_TRUE(m->tipShown());
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(Shown(tip, "img_bottom"));
    EXPECT_FALSE(Shown(tip, "img_top"));
    const float h = tip->getContentSize().height;
    EXPECT_NEAR(tip->getPositionY(), 500 + h / 2 + 70, 0.01f);
    // The tip is as wide as its text plus 53, so it has to be sized after the text is set and
    // before its place is worked out from its height.
    EXPECT_EQ(tip->getContentSize().width, m->getTipText()->getTextSize().width + 53);
    Tap(m, PortraitButton(m, 21));
    EXPECT_FALSE(Shown(tip, "img_bottom"));
    EXPECT_TRUE(Shown(tip, "img_top"));
    EXPECT_NEAR(tip->getPositionY(), 501 - 120 + tip->getContentSize().height, 0.01f);

    // The tip closes by itself after 5 s, or at once on the page background.
    Run(4.9f);
    // 4.9 s is just short of the limit, and the next 0.2 s passes it.
    EXPECT_TRUE(m->tipShown());
    Run(0.2f);
    EXPECT_FALSE(m->tipShown());
    EXPECT_FALSE(tip->isVisible());
    Tap(m, PortraitButton(m, 23));
    Frames(1);
    EXPECT_TRUE(tip->isVisible());
    Tap(m, m->getCollectionPage());
    EXPECT_FALSE(tip->isVisible());
    // A later set-up does not rebuild the portraits.
    m->callSelectUI();
    Tap(m, At(m->getRoot(), "btn_change"));
    Open(m);
    // Portraits built a second time would make eight.
    EXPECT_EQ(PortraitTags(m).size(), 4u);
}

TEST_F(CollectionPage, RowsFrom31OpenNoTip) {
    std::vector<Row> rows;
    // Rows 0 to 32 get the tags 20 to 52, so tag 50 is row 30 and tag 51 is row 31, the two sides
    // of the limit. The portraits themselves are still built past it.
    for (int r = 0; r < 33; ++r) rows.push_back({r + 1, 2, "target_town_01", "80,81", "", "", "100,100"});
    WriteCollection(rows);
    Player(2, 2, kGuide);
    GameSelectUI* m = Map();
    Open(m);
    ASSERT_NE(PortraitButton(m, 50), nullptr);
    ASSERT_NE(PortraitButton(m, 52), nullptr);
    Tap(m, PortraitButton(m, 51));
    EXPECT_FALSE(m->tipShown());
    Tap(m, PortraitButton(m, 50));
    EXPECT_TRUE(m->tipShown());
    // 33 is one past the last row and -1 lies before the first. Nothing is expected beyond a
    // return without touching the table.
    m->showTargetTip(33);
    m->showTargetTip(-1);
}

// The grey veil fades when all 18 targets are killed, each time the page comes to the front.
TEST_F(CollectionPage, TheVeilFadesAt18KilledTargets) {
    // Three rows for each of six stages. Their numbers start at 20, because a 0 would make a
    // placeholder.
    std::vector<Row> rows;
    for (int s = 2; s <= 7; ++s)
        for (int j = 0; j < 3; ++j) rows.push_back({s * 10 + j, s, "target_town_01", "80,81", "", "", "100,100"});
    WriteCollection(rows);
    for (int killed : {17, 18}) {
        Player(7, 7, kGuide | kBonus1 | Bonus2(3) | sys_flags::officeShown.mask());
        for (int s = 2; s <= 7; ++s) Eval(s).goalMask = 7;
        // 3 is 0b011, so stage 7 lacks one of its three goals and the total is 17.
        if (killed == 17) Eval(7).goalMask = 3;
        GameSelectUI* m = Map();
        Run(1.f);
        Open(m);
        EXPECT_EQ(m->killedTargets(), killed);
        Run(0.5f);
        Widget* grey = At(m->getCollectionPage(), "pn_bg/img_grey");
        // Half a second in, the fade is still running. It must be missing at 17 kills and not
        // merely shorter.
        EXPECT_EQ(grey->getNumberOfRunningActions(), killed == 18 ? 1u : 0u);
        Run(3.f);
        EXPECT_EQ(grey->getOpacity(), killed == 18 ? 0 : 255);
        m->removeFromParent();
    }
}

TEST_F(CollectionPage, AMissingTableLeavesThePageEmpty) {
    Player(7, 7, kGuide);
    // The layout cannot be found under this path. create() is called directly here so that its
    // null result can be checked.
    engine::FileUtils::getInstance()->setSearchPaths({scratch.string() + "/nothing/"});
    GameSelectUI* m = GameSelectUI::create();
    EXPECT_EQ(m, nullptr);  // without its layout the panel is not made
    engine::FileUtils::getInstance()->setSearchPaths(
        {fixture.string() + "/", (test_support::sourceDir() / "data").string() + "/"});
    // The layout can be found again, and only the table is empty. This tells a missing layout,
    // which stops the map, from a table without rows, which does not.
    Write(GameSelectUI::kCollectionTable, "");
    m = Map();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->targets().empty());
    Open(m);
    // 0 and not -1: the page was opened and counted, with nothing in it.
    EXPECT_EQ(m->killedTargets(), 0);
}

// On a map that is scaled and moved, a star still lands where its blast shows: on the tab.
TEST_F(StageMap, AStarLandsOnTheTabOfAScaledMap) {
    Player(4, 4, kBit0 | kGuide | NewKills(0b001));
    Eval(3).goalMask = 0b001;
    // false leaves the set-up to the test. The scale and position have to be in place before
    // callSelectUI() below.
    GameSelectUI* m = Map(false);
    m->setScale(0.5f);
    m->setPosition(Vec2(200, 100));
    m->callSelectUI();
    Run(0.55f);
    engine::Node* star = nullptr;
    // At 0.55 s the only star has just left. It is a particle system at order 20, and the type
    // check leaves out any other child at that order.
    for (engine::Node* c : m->getChildren())
        if (dynamic_cast<engine::ParticleSystem*>(c) && c->getLocalZOrder() == 20) star = c;
    ASSERT_NE(star, nullptr);
    // Keeps the star readable even if the map drops it when it lands.
    star->retain();
    // 1.49 s in all, while the star lands at 1.5 s. The tolerance of 3 below covers the small rest
    // of the way.
    Run(0.94f);  // just before the end of its 1 s flight
    Widget* tab = At(m->getRoot(), "pn_toStage/btn_changePage0");
    // The offset is added in world space and then converted, so on a map at half scale it counts
    // double in the map's own units, as long as the parents are not scaled.
    const Vec2 target = m->convertToNodeSpace(tab->convertToWorldSpace(Vec2()) + Vec2(40, 20));
    EXPECT_NEAR(star->getPositionX(), target.x, 3.f);
    EXPECT_NEAR(star->getPositionY(), target.y, 3.f);
    star->release();
}
