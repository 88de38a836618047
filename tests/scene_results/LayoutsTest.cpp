// The layouts hold every widget their screens look up, and a picture of the result screen.
#include "ResultFixture.h"
#include "Scene/GameScore.h"
#include "engine/Image.h"
#include "engine/Renderer.h"
#include "engine/ui/LayoutReader.h"

using engine::ui::Helper;
using engine::ui::Widget;

// Checks the sample layouts from two sides. One test loads each file alone and looks up the widget
// paths, so a missing widget is reported with its file and path and not first met as a null
// pointer inside a screen. The other opens the result screen, renders a frame and judges it by its
// pixels, which catches a widget that exists but is not drawn.
TEST_F(ResultFixture, EveryLayoutHoldsTheWidgetsItsScreenNames) {
    // A path is followed from parent to child, which keeps equal names apart: "lb_name" exists
    // under "pn_mine" and again under the row template.
    const std::pair<const char*, std::vector<const char*>> layouts[] = {
        {"game_field/ui/GameScore/GameScore.ExportJson",
         {"btn_rankList",
          "btn_mainmenu",
          "btn_replay",
          "btn_next",
          "btn_share",
          "img_black",
          "pn_kill/lb_killCount",
          "pn_kill/lb_killScore",
          "pn_kill/Image_65",
          "pn_combo/lb_comboCount",
          "pn_combo/lb_comboScore",
          "pn_wanted/lb_wantedScore",
          "pn_wanted/img_bg/img_tar0",
          "pn_wanted/img_bg/img_bg_kill",
          "pn_aoe/lb_aoeCount",
          "pn_aoe/lb_aoeScore",
          "pn_aoe/Image_66",
          "pn_hearts/lb_heartScore",
          "pn_hearts/img_heart",
          "pn_score/txt_total",
          "pn_rank/pn_mine/lb_name",
          "pn_rank/pn_mine/lb_rank",
          "pn_rank/pn_mine/lb_score",
          "pn_rank/pn_mine/img_up",
          "pn_rank/scrollview",
          "pn_rank/slider",
          "pn_rank/pn_player/img_bg",
          "pn_rank/pn_player/lb_rank",
          "pn_rank/pn_player/lb_name",
          "pn_rank/pn_player/lb_score",
          "pn_rank/pn_player/img_flag",
          "pn_rank/pn_player/img_red"}},
        {"game_field/ui/GameRankingList/GameRanking.ExportJson",
         {"btn_X",           "slider",           "scrollview",       "pn_mine/lb_name",
          "pn_mine/lb_rank", "pn_mine/lb_score", "pn_mine/img_up",   "pn_rank/img_bg",
          "pn_rank/lb_rank", "pn_rank/lb_name",  "pn_rank/lb_score", "pn_rank/img_flag",
          "pn_rank/img_red", "btn_act1",         "btn_act2",         "btn_act3",
          "btn_act4",        "btn_act5",         "btn_act6",         "btn_all"}},
        {"game_field/ui/GameRanking_bonus/GameRanking_bonus.ExportJson",
         {"btn_X", "slider", "scrollview", "pn_mine/lb_name", "pn_mine/lb_rank", "pn_mine/lb_score", "pn_mine/lb_kills",
          "pn_mine/img_up", "pn_rank/img_bg", "pn_rank/lb_rank", "pn_rank/lb_name", "pn_rank/lb_score",
          "pn_rank/lb_kills", "pn_rank/img_flag", "pn_rank/img_red", "pn_title/img_name", "pn_title/img_score",
          "pn_title/img_kills", "btn_act1/Image_31"}},
        {"game_field/ui/GameEnd/RozuzEndScene.ExportJson",
         {"btn_black", "img_talk/lb_talk", "img_talk/btn_replay", "img_talk/btn_ok", "btn_next", "pn_tip/lb_tip",
          "pn_tip/btn_next", "pn_tip/btn_continue", "pn_tip/btn_tip", "pn_tip/Image_9"}},
    };
    for (const auto& [file, paths] : layouts) {
        Widget* root = engine::ui::GUIReader::getInstance()->widgetFromJsonFile(file);
        // Without a root no lookup makes sense, so this one stops the test. The paths below use
        // EXPECT, so a single run lists every missing widget.
        ASSERT_NE(root, nullptr) << file;
        for (const char* path : paths) EXPECT_NE(Helper::seekWidgetByPath(root, path), nullptr) << file << ": " << path;
    }
    // Counted over the log of all the loads together, so a hit does not tell which layout lacks
    // its picture.
    EXPECT_EQ(Count("not found"), 0) << "a picture of the layouts is missing";
}

TEST_F(ResultFixture, PictureShowsReplayOnAFailureAndNextOnAWin) {
    // Attached before the first frame is drawn and detached at the end of the test, while the
    // director still exists; TearDown destroys it.
    engine::Renderer::getInstance()->attach(engine::Director::getInstance());
    Table(2, 5);
    stage->m_iStageId = 2;
    // Opens a fresh screen, draws it and returns plain values, so nothing refers to the picture or
    // the screen after the latter is removed.
    auto draw = [&](bool win) {
        GameScore* s = GameScore::create();
        scene->addChild(s);
        s->showScoreScene(true, win);
        Frames(1);
        engine::Image* img = engine::Renderer::getInstance()->renderFrame();
        auto at = [img](int x, int y) {
            // Callers count y from the bottom while the rows of the picture run from the top,
            // hence the flip. With a 720-high picture y 40 is row 679. Each pixel takes four
            // bytes.
            return &img->data()[size_t((img->getHeight() - 1 - y) * img->getWidth() + x) * 4];
        };
        // Inside the button shared by "btn_replay" and "btn_next", left of its title.
        const uint8_t* b = at(872, 40);
        // Exact colours work because the point lies on the flat part of the button picture; moving
        // the button or changing its picture means choosing a new point or colour here.
        const bool replay = b[0] == 200 && b[1] == 90 && b[2] == 60;
        const bool next = b[0] == 60 && b[1] == 170 && b[2] == 90;
        // The total's digits: lit pixels left of its right edge.
        int lit = 0;
        // The window is 140 by 40 pixels, and a pixel counts as lit when its red value is over
        // 128.
        for (int y = 110; y < 150; ++y)
            for (int x = 440; x < 580; ++x) lit += at(x, y)[0] > 128;
        // Removed so that the next picture holds only its own screen.
        s->removeFromParent();
        return std::make_tuple(replay, next, lit);
    };
    stage->m_iCompleteScore = 12345;
    const auto [failReplay, failNext, failLit] = draw(false);
    EXPECT_TRUE(failReplay);
    EXPECT_FALSE(failNext);
    EXPECT_GT(failLit, 0);
    stage->m_iCompleteScore = 7;
    const auto [winReplay, winNext, winLit] = draw(true);
    EXPECT_FALSE(winReplay);
    EXPECT_TRUE(winNext);
    EXPECT_GT(winLit, 0);
    // Comparing the two counts avoids tying the test to the exact shapes of the font.
    EXPECT_LT(winLit, failLit);  // one digit against five
    engine::Renderer::getInstance()->detach();
}
