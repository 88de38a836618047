// The ranking panels: tabs by chapter progress, the first window at 75-high rows, the own row,
// the kills column of stage 10, the upload animation and clearing.
#include "ResultFixture.h"
#include "Scene/GameRankingList.h"
#include "engine/Armature.h"

using engine::ui::Helper;
using engine::ui::Widget;
using Touch = engine::ui::Widget::TouchEventType;

class RankingPanels : public ResultFixture {};

TEST_F(RankingPanels, TabsFollowTheChapterProgress) {
    record->getSysSave()->chapterProgress = 2;
    GameRankingList* p = GameRankingList::create();
    scene->addChild(p, 3);
    for (int t = 1; t <= 7; ++t) {
        Widget* b = Helper::seekWidgetByName(p->getLayout(),
                                             t == 7 ? std::string("btn_all") : "btn_act" + std::to_string(t));
        ASSERT_NE(b, nullptr);
        const bool usable = t == 1 || t == 7;
        EXPECT_EQ(b->isTouchEnabled(), usable) << t;
        EXPECT_EQ(b->isBright(), usable) << t;
        EXPECT_EQ(p->dataOf(t) != nullptr, usable) << t;
    }
    EXPECT_EQ(p->dataOf(1)->tableIndex, 2);
    EXPECT_EQ(p->dataOf(7)->tableIndex, 8);
    // A dark tab cannot be chosen.
    p->showRankList_byID(7);
    p->showRankList_byID(3);
    EXPECT_EQ(p->currentTab(), 7);
}

TEST_F(RankingPanels, RankNinetyFiveOpensOnTheLastTenMarked) {
    Table(8, 95);
    GameRankingList* p = GameRankingList::create();
    scene->addChild(p, 3);
    p->showFirstRankingList();
    p->showListScene(true, 50);
    const RankWindow& w = p->dataOf(7)->window;
    EXPECT_EQ(Ranks(w.rows()), Range(91, 100));
    EXPECT_EQ(w.position(), 40);
    EXPECT_FLOAT_EQ(w.innerHeight(), 10 * 75.f + 15.f);
    EXPECT_FLOAT_EQ(w.rows()[0]->getPositionY(), w.innerHeight() - 15.f - 75.f);
    EXPECT_FLOAT_EQ(w.rows()[0]->getPositionX(), 18.f);
    EXPECT_TRUE(Shown(w.rows()[4], "img_flag"));
    EXPECT_FALSE(Shown(w.rows()[3], "img_flag"));
    EXPECT_FALSE(Shown(p->getLayout(), "pn_mine"));
    EXPECT_EQ(p->getSlider()->getPercent(), 95);
    // A front-end close drops the table copies and calls back once.
    int closed = 0;
    p->closeSceneCallback([&closed] { ++closed; });
    EXPECT_TRUE(p->TryToCloseRankList());
    EXPECT_FALSE(p->TryToCloseRankList());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(p->caller(), -1);
    // Cleared, the next show builds the first window again from the current table.
    p->clearScrollData();
    EXPECT_TRUE(w.rows().empty());
    EXPECT_EQ(w.firstRank(), -1);
    Table(8, 0, 777);
    p->showRankList_byID(7);
    EXPECT_EQ(Ranks(w.rows()), Range(1, 10));
    Widget* mine = Helper::seekWidgetByName(p->getLayout(), "pn_mine");
    EXPECT_TRUE(mine->isVisible());
    EXPECT_EQ(TextOf(mine, "lb_rank"), words->GetRelativeWord(18));
    EXPECT_EQ(TextOf(mine, "lb_score"), "777");
}

TEST_F(RankingPanels, PanelScrollAndSliderRefills) {
    Table(8, 1);
    GameRankingList* p = GameRankingList::create();
    scene->addChild(p, 3);
    p->showFirstRankingList();
    RankWindow& w = p->dataOf(7)->window;
    engine::ui::ScrollView* list = w.list();
    list->setInnerContainerPosition(engine::Vec2(0.f, -1.f));  // the load's mark swallows one event
    list->setInnerContainerPosition(engine::Vec2(0.f, 0.f));
    EXPECT_EQ(Ranks(w.rows()), Range(1, 20));
    EXPECT_EQ(w.position(), 50);
    // The slider to 60 makes up to 60 at once and jumps back to the old last row.
    p->getSlider()->setPercent(60);
    w.sliderCallback(0);
    EXPECT_EQ(Ranks(w.rows()), Range(1, 60));
    EXPECT_EQ(w.position(), 33);  // 20 / 60
}

TEST_F(RankingPanels, BonusStageTenSplitsScoreAndKills) {
    _SAVE_INFO::_SAVE_EVALUTION& e = Table(10, 3, 12345);
    e.rankScores[2] = 12345;
    record->getSysSave()->reportPending = 1u << 10;
    GameRankingBonus* b = GameRankingBonus::create();
    scene->addChild(b, 3);
    b->ShowFirstBonusRank(10, true);
    b->showBonusScene(true, 51);
    Widget* row = b->data().window.rows()[0];
    EXPECT_EQ(TextOf(row, "lb_score"), "12300");
    EXPECT_EQ(TextOf(row, "lb_kills"), "45");
    EXPECT_FLOAT_EQ(Helper::seekWidgetByName(row, "lb_kills")->getPositionX(), 534.f);
    EXPECT_TRUE(Shown(b->getLayout(), "pn_title/img_kills"));
    EXPECT_TRUE(Shown(b->getLayout(), "btn_act1/Image_31"));
    // Without kills the column hides and the score stays whole; the office hides the mark.
    Table(11, 200, 12345);
    GameRankingBonus* office = GameRankingBonus::create();
    scene->addChild(office, 3);
    office->ShowFirstBonusRank(11, false);
    Widget* mine = Helper::seekWidgetByName(office->getLayout(), "pn_mine");
    EXPECT_EQ(TextOf(mine, "lb_score"), "12345");
    EXPECT_EQ(TextOf(mine, "lb_rank"), "200");
    EXPECT_FALSE(Shown(mine, "lb_kills"));
    EXPECT_FALSE(Shown(mine, "img_up"));
    EXPECT_FALSE(Shown(office->getLayout(), "btn_act1/Image_31"));
    EXPECT_FLOAT_EQ(Helper::seekWidgetByName(mine, "lb_name")->getPositionX(), 339.f);
    // A caller-51 close keeps the table copies for the result screen.
    const auto* copy = record->LockEvalution(11);
    office->showBonusScene(true, 51);
    EXPECT_TRUE(office->TryToCloseBonusRank());
    EXPECT_EQ(record->LockEvalution(11), copy);
}

TEST_F(RankingPanels, UploadAnimationStopsWithinASecondOfTheSend) {
    Table(8, 5);
    GameRankingList* p = GameRankingList::create();
    scene->addChild(p, 3);
    p->showFirstRankingList();
    p->showListScene(true, 51);
    ASSERT_NE(p->getUploadIndicator(), nullptr);
    record->scoreDue = true;
    Frames(1);
    EXPECT_TRUE(p->getUploadIndicator()->isVisible());
    EXPECT_TRUE(p->getUploadIndicator()->getAnimation()->isPlaying());
    record->scoreDue = false;
    Frames(62);
    EXPECT_FALSE(p->getUploadIndicator()->isVisible());
}
