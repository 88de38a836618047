// The front-end screens' flat pictures: panels, bars, buttons, marks and icons as plain shapes,
// and the settings panel's sprite sheet.
//   uiart <data folder>
// writes every picture below the folder (game_field/...). Later screens add their rows here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Image.h"

namespace {

// Decides which pixels of a rectangle get colour. inside gives DISC and TICK their outline, while
// RECT and FRAME both cover the whole rectangle and differ only in the white border that paint
// adds to FRAME. A new value needs its own case in inside, or it ends at the final false and draws
// nothing.
enum Shape { RECT, FRAME, DISC, TICK };

// One row of the table of single pictures, which main paints and writes one by one. Rows are
// filled by position, so the order of the fields has to stay. The alpha stands before the shape
// here but after it in Frame, so a row moved from one table to the other has to be reordered.
struct Picture {
    // Relative, with no leading slash: joining an absolute path to the root would drop the root.
    const char* path;
    int w, h;
    unsigned char r, g, b, a;
    Shape shape;
};

// clang-format off
const Picture kPictures[] = {
    // Settings panel.
    {"game_field/ui/GameSetup/bg_frame.png",        64, 64,  40,  34,  58, 240, FRAME},
    {"game_field/ui/GameSetup/bar_blue.png",        16, 40,  60, 150, 255, 255, RECT},
    {"game_field/ui/GameSetup/btn_sound.png",       56, 56, 240, 200,  90, 255, DISC},
    {"game_field/ui/GameSetup/btn_plain.png",       64, 40, 120, 110, 150, 255, FRAME},
    {"game_field/ui/GameSetup/btn_close.png",       48, 48, 200,  60,  60, 255, DISC},
    {"game_field/ui/GameSetup/img_tick.png",        32, 32,  90, 220,  90, 255, TICK},
    {"game_field/ui/GameSetup/img_title.png",      240, 48, 250, 220, 130, 255, RECT},
    {"game_field/ui/GameSetup/img_line.png",       400,  2, 200, 200, 200, 255, RECT},
    {"game_field/ui/GameSetup/img_highlight.png",  420, 46, 255, 255, 255,  60, RECT},
    {"game_field/ui/GameSetup/img_row.png",        160, 36, 180, 180, 200, 255, FRAME},
    {"game_field/ui/GameSetup/slider_bar.png",       64,  8, 120, 120, 120, 255, RECT},
    {"game_field/ui/MultiLanguageText/ui_image_res_full.png", 160, 36, 180, 200, 180, 255, FRAME},
    // Agreement dialog.
    {"game_field/ui/GameService_new/bg_paper.png",  64, 64, 245, 240, 225, 255, FRAME},
    {"game_field/ui/GameService_new/btn_net.png",   16, 16,   0,   0, 255,   0, RECT},
    {"game_field/ui/GameService_new/slider_bar.png", 64,  8, 120, 120, 120, 255, RECT},
    {"game_field/ui/GameService_new/slider_ball.png", 16, 16, 60, 60, 60, 255, DISC},
    // The sheets of the HUD's armatures.
    {"game_field/arma/effect/fx_broken_010.png",     64, 64, 220, 230, 240, 160, FRAME},
    {"game_field/arma/effect/fx_broken_030.png",     64, 64, 240, 220, 200, 160, FRAME},
    {"game_field/arma/effect/fx_angel_come_010.png", 64, 64, 250, 250, 255, 200, DISC},
    {"game_field/arma/ui/ui_trophy010.png",          32, 32, 255, 217,   0, 255, DISC},
    {"game_field/arma/ui/ui_life_010.png",           40, 40, 230,  60,  80, 255, DISC},
    // The HUD's newspaper pages (by report) and the wanted heads of the sample stages.
    {"game_field/img/newspaper/news_7001.png",       420, 300, 235, 230, 215, 255, FRAME},
    {"game_field/img/newspaper/news_7002.png",       420, 300, 225, 225, 235, 255, FRAME},
    {"game_field/img/newspaper/news_8800001.png",    420, 300, 215, 230, 245, 255, FRAME},
    {"game_field/img/mutual/target/ui_target_s8_01_nor.png",  48, 48, 230, 190, 150, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s8_01_dead.png", 48, 48, 110,  90,  80, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s8_02_nor.png",  48, 48, 200, 170, 230, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s8_02_dead.png", 48, 48,  90,  80, 110, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s8_03_nor.png",  48, 48, 170, 220, 170, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s8_03_dead.png", 48, 48,  80, 100,  80, 255, DISC},
    // Stage 4 plays the meadow's content, with its wanted heads.
    {"game_field/img/mutual/target/ui_target_s4_01_nor.png",  48, 48, 230, 190, 150, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s4_01_dead.png", 48, 48, 110,  90,  80, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s4_02_nor.png",  48, 48, 200, 170, 230, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s4_02_dead.png", 48, 48,  90,  80, 110, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s4_03_nor.png",  48, 48, 170, 220, 170, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s4_03_dead.png", 48, 48,  80, 100,  80, 255, DISC},
    // Achievement list.
    {"game_field/ui/GameAchievement/bg_frame.png",  64, 64,  36,  40,  60, 240, FRAME},
    {"game_field/ui/GameAchievement/img_tbg.png",  300, 56,  70,  60,  90, 255, RECT},
    {"game_field/ui/GameAchievement/row_bg.png",   760, 110, 60,  64,  90, 255, RECT},
    {"game_field/ui/GameAchievement/bar_bg.png",   300, 16,  30,  30,  40, 255, RECT},
    {"game_field/ui/GameAchievement/bar_fill.png", 300, 16, 250, 200,  60, 255, RECT},
    {"game_field/ui/GameAchievement/btn_close.png", 48, 48, 200,  60,  60, 255, DISC},
    {"game_field/ui/GameAchievement/slider_bar.png", 64,  8, 120, 120, 120, 255, RECT},
    {"game_field/ui/GameAchievement/slider_ball.png", 16, 16, 200, 200, 200, 255, DISC},
    {"game_field/ui/MultiLanguageText/ui_image_ui_titlewords_achi.png", 240, 48, 250, 220, 130, 255, RECT},
    {"game_field/img/achievement/icon_mutual_ach_combo_1.png",    80, 80, 240, 120,  60, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_demo.png",       80, 80, 120, 200, 240, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_first_scoop.png", 80, 80, 240, 220, 90, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_gallery.png",    80, 80, 160, 120, 240, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_ghost.png",      80, 80, 220, 220, 240, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_target.png",     80, 80, 240,  70,  90, 255, DISC},
    // Result screen: the wanted portraits of the sample stage 2.
    {"game_field/img/mutual/target/ui_target_s2_01_nor.png",  56, 56, 220, 190, 150, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s2_02_nor.png",  56, 56, 150, 190, 220, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s2_01_dead.png", 56, 56, 110,  90,  80, 255, DISC},
    {"game_field/img/mutual/target/ui_target_s2_02_dead.png", 56, 56,  80,  90, 110, 255, DISC},
    // The armatures' sheets of the result screen and Rozuz's overlay.
    {"game_field/arma/ui/ui_ranking_upload_010.png", 32, 32, 90, 220, 120, 255, DISC},
    {"game_field/arma/ui/ui_ingame_rozuz0.png",      64, 64, 120,  40, 160, 255, DISC},
    {"game_field/arma/ui/ui_ingame_rozuz_fin0.png",  64, 64, 240, 200,  60, 255, DISC},
    // Stage clock.
    {"game_field/par/spark_dot.png",                 8,  8, 255, 255, 255, 255, DISC},
    // Achievement banner and yes/no panel.
    {"game_field/ui/MultiLanguageText/ui_ingame_acheve_word.png", 220, 40, 250, 220, 130, 255, RECT},
    {"game_field/ui/GameTip/bg_tip.png",            64, 64,  40,  34,  58, 240, FRAME},
    // Pause menu.
    {"game_field/ui/MultiLanguageText/ui_image_pause_title.png", 200, 48, 250, 220, 130, 255, RECT},
    // Title screen: the logo and the buttons' words (language pictures, beside the layout).
    {"game_field/ui/GameStart/ui_image_title_logo.png",     240, 120, 250, 200,  90, 255, DISC},
    {"game_field/ui/GameStart/ui_image_title_txt_continue.png", 210, 40, 250, 250, 235, 255, RECT},
    {"game_field/ui/GameStart/ui_image_title_txt_newgame.png",  210, 40, 250, 250, 235, 255, RECT},
    {"game_field/ui/GameStart/ui_image_title_txt_achiev.png",   210, 40, 250, 250, 235, 255, RECT},
    {"game_field/ui/GameStart/ui_image_title_txt_setup.png",    210, 40, 250, 250, 235, 255, RECT},
    {"game_field/ui/GameStart/ui_image_title_txt_ranking.png",  210, 40, 250, 250, 235, 255, RECT},
    {"game_field/ui/GameStart/ui_image_title_txt_exit.png",     210, 40, 250, 250, 235, 255, RECT},
    // Stage start screen and stage map: grade stamps, title, click-to-start, scene pictures and
    // the sheets of the map's armatures.
    {"game_field/ui/MultiLanguageText/ui_image_stageselect_004.png", 48, 48, 200, 140,  60, 255, DISC},
    {"game_field/ui/MultiLanguageText/ui_image_stageselect_005.png", 48, 48, 200, 200, 210, 255, DISC},
    {"game_field/ui/MultiLanguageText/ui_image_stageselect_006.png", 48, 48, 250, 210,  60, 255, DISC},
    {"game_field/ui/MultiLanguageText/ui_image_title_bg.png", 128, 72,  20,  18,  30, 255, RECT},
    {"game_field/ui/MultiLanguageText/ui_word_clickstart_1.png", 320, 48, 250, 240, 200, 255, FRAME},
    {"game_field/img/sceneInfo/desc_prologue.png", 640, 360,  70,  90, 140, 255, FRAME},
    {"game_field/img/sceneInfo/desc_meadow.png",   640, 360,  90, 160,  80, 255, FRAME},
    {"game_field/arma/ui/desc_prologue0.png",       64, 64, 240, 240, 240, 255, DISC},
    {"game_field/arma/ui/desc_meadow0.png",         64, 64, 240, 240, 240, 255, DISC},
    {"game_field/arma/ui/ui_stageselect_smoke010.png", 96, 48, 220, 220, 220, 180, DISC},
    {"game_field/arma/ui/ui_lock_010.png",          32, 40, 180, 150,  60, 255, RECT},
    {"game_field/arma/wanted_collection/target_prologue_010.png", 72, 96, 200, 170, 140, 255, FRAME},
    {"game_field/arma/wanted_collection/target_town_010.png",     72, 96, 170, 200, 140, 255, FRAME},
    {"game_field/arma/wanted_collection/target_town_020.png",     72, 96, 140, 170, 200, 255, FRAME},
    {"game_field/arma/wanted_collection/target_meadow_010.png",   72, 96, 150, 200, 110, 255, FRAME},
    {"game_field/arma/wanted_collection/target_meadow_020.png",   72, 96, 110, 200, 150, 255, FRAME},
    {"game_field/arma/wanted_collection/target_meadow_030.png",   72, 96, 200, 150, 110, 255, FRAME},
    // Secrets panel, found-item tips, share card and final choice panel.
    {"game_field/ui/GameGallery/bg_gallery.png",    64, 64,  30,  26,  44, 245, FRAME},
    {"game_field/ui/GameGallery/img_blood.png",    300, 64, 140,  20,  30, 255, RECT},
    {"game_field/ui/GameGallery/btn_close.png",     48, 48, 200,  60,  60, 255, DISC},
    {"game_field/ui/GameGallery/slider_bar.png",     64,  8, 120, 120, 120, 255, RECT},
    {"game_field/ui/GameGallery/slider_ball.png",   16, 16, 200, 200, 200, 255, DISC},
    {"game_field/ui/GameGallery/img_bottom.png",   200, 44,  60,  50,  80, 255, FRAME},
    {"game_field/ui/GameGallery/obj_lantern.png",  140, 140, 230, 170,  60, 255, FRAME},
    {"game_field/ui/GameGallery/obj_scarecrow.png", 140, 140, 170, 120,  70, 255, FRAME},
    {"game_field/ui/GameGallery/btn_tip.png",       40, 40,  80, 140, 240, 255, DISC},
    {"game_field/ui/MultiLanguageText/ui_image_ui_titlewords_secrets.png", 240, 48, 250, 220, 130, 255, RECT},
    {"game_field/ui/MultiLanguageText/ui_ingame_hook_s.png", 48, 48, 40, 230, 60, 255, TICK},
    {"game_field/ui/GameGalleryTip/bg_tip.png",     64, 60,  30,  30,  45, 230, FRAME},
    {"game_field/ui/GameGalleryTip/img_exclamation.png", 32, 32, 250, 200, 60, 255, DISC},
    {"game_field/ui/GameShare/btn_close.png",       48, 48, 200,  60,  60, 255, DISC},
    {"game_field/ui/GameShare/btn_chirr.png",       64, 64,  60, 170, 240, 255, DISC},
    {"game_field/ui/GameShare/btn_wendle.png",      64, 64,  90, 200,  90, 255, DISC},
    {"game_field/ui/GameShare/btn_wb.png",          64, 64, 230,  90,  70, 255, DISC},
    {"game_field/ui/GameShare/btn_facebook.png",    64, 64,  60,  90, 180, 255, DISC},
    {"game_field/ui/MultiLanguageText/act_1.png",  240, 160, 120, 170, 110, 255, FRAME},
    {"game_field/ui/MultiLanguageText/act_2.png",  240, 160, 110, 150, 190, 255, FRAME},
    {"game_field/ui/MultiLanguageText/act_3.png",  240, 160, 190, 150, 110, 255, FRAME},
    {"game_field/ui/MultiLanguageText/act_4.png",  240, 160, 220, 220, 240, 255, FRAME},
    {"game_field/ui/MultiLanguageText/act_5.png",  240, 160,  90, 120, 160, 255, FRAME},
    {"game_field/ui/MultiLanguageText/act_6.png",  240, 160, 160, 110, 160, 255, FRAME},
    {"game_field/ui/MultiLanguageText/act_7.png",  240, 160, 130, 130, 130, 255, FRAME},
    {"game_field/ui/MultiLanguageText/bonus_1.png", 240, 160, 240, 200,  80, 255, FRAME},
    {"game_field/ui/MultiLanguageText/bonus_2.png", 240, 160, 240, 130, 160, 255, FRAME},
    {"game_field/ui/MultiLanguageText/good_end.png", 240, 160, 250, 240, 180, 255, FRAME},
    {"game_field/ui/FinalChoice/bg_choice.png",     64, 64,  20,  18,  30, 235, FRAME},
    {"game_field/ui/FinalChoice/img_text.png",     400,  4, 200, 200, 200, 255, RECT},
    {"game_field/ui/FinalChoice/btn_save.png",     220, 64,  90, 170,  90, 255, FRAME},
    {"game_field/ui/FinalChoice/btn_not.png",      220, 64, 170,  90,  90, 255, FRAME},
    {"game_field/ui/FinalChoice/btn_x.png",         48, 48, 200,  60,  60, 255, DISC},
    {"game_field/ui/FinalChoice/btn_share.png",     64, 64,  60, 170, 240, 255, DISC},
};
// clang-format on

// A sprite sheet: frames packed in shelves into base + ".png", listed in base + ".json".
struct Frame {
    // Goes into the JSON as it stands, without escaping, so it must hold no quote or backslash.
    // The ".png" is only part of the name: writeSheet makes no file called that.
    std::string name;
    // w must not exceed 512, the width of a sheet, because the pixel rows of a wider frame would
    // run on into the next rows of the image. The widest frame here is ui_score_red.png with 460.
    int w, h;
    unsigned char r, g, b;
    Shape shape;
    // Last and defaulted, so a row that stops at the shape is opaque. Rows that give a value are
    // translucent, such as ui_score_black.png with 215, or fully clear with 0.
    unsigned char a = 255;
};

// A group of frames that share one picture. Their order is the packing order, so inserting or
// moving one can shift the places of those behind it; the JSON follows, because picture and list
// are made from the same vector.
struct Sheet {
    const char* base;  // below the data folder, without ".png" / ".json"
    std::vector<Frame> frames;
};

// Builds the whole set of sheets anew at each call. Fixed rows come first, and frames whose names
// follow a pattern are appended by loops. The return statement at the end decides what gets
// written: a sheet built here but left out of it would never reach main.
std::vector<Sheet> sheets() {
    // These six rows show how the packing works out. The first five take 4 * 56 + 160 = 384
    // pixels; the sixth would end at 544, past 512, and so opens a second shelf at y = 56. With
    // the 8 resolution and 26 language buttons added below, 40 frames make a sheet 632 high.
    Sheet main{"game_field/ui/GameSetup/GameSetup0",
               {{"ui_btn_setup_mute_nor.png", 56, 56, 150, 150, 150, DISC},
                {"ui_btn_setup_mute_down.png", 56, 56, 110, 110, 110, DISC},
                {"ui_btn_setup_sound_nor.png", 56, 56, 240, 200, 90, DISC},
                {"ui_btn_setup_sound_down.png", 56, 56, 200, 160, 60, DISC},
                {"ui_btn_pause_full_nor.png", 160, 48, 120, 170, 120, FRAME},
                {"ui_btn_pause_full_down.png", 160, 48, 90, 140, 90, FRAME}}};
    // This sheet and the next start empty and get their frames only from the loops below. Each
    // needs at least one, since an empty list would give writeSheet an image of height 0.
    Sheet screen{"game_field/ui/GameSetup/GameSetup_screen0", {}};
    Sheet lang{"game_field/ui/GameSetup/GameSetup_lang0", {}};
    // Each entry yields three frames: one label in screen and two button states in main. The
    // loop's bound of 4 is the length of this array, so the two have to change together.
    const char* sizes[] = {"1280x720", "1600x900", "1920x1080", "2560x1440"};
    for (int i = 0; i < 4; ++i) {
        // Red runs 120, 150, 180, 210, so the four resolutions differ in shade. The sum is an int,
        // and braces refuse to narrow it to unsigned char without the cast. A fifth entry would
        // give 240, but a sixth would need 270, which no longer fits a byte.
        const unsigned char v = static_cast<unsigned char>(120 + 30 * i);
        screen.frames.push_back({std::string(sizes[i]) + ".png", 160, 36, v, 180, 200, FRAME});
        main.frames.push_back({std::string("ui_res_nor_") + sizes[i] + ".png", 160, 48, v, 150, 220, FRAME});
        main.frames.push_back({std::string("ui_res_down_") + sizes[i] + ".png", 160, 48, v, 120, 190, FRAME});
    }
    // Read with the same i as buttons, so both arrays need the same languages in the same order
    // and the length 13 that the loop uses. Their codes agree except for the first: the labels say
    // "ch" where the buttons say "cn".
    const char* langs[] = {"ch", "tw", "en", "jp", "ko", "fr", "it", "de", "es", "tr", "ru", "po", "pt"};
    const char* buttons[] = {"cn", "tw", "en", "jp", "ko", "fr", "it", "de", "es", "tr", "ru", "po", "pt"};
    for (int i = 0; i < 13; ++i) {
        // A step of 14 keeps thirteen values within a byte: 60 for the first and 60 + 14 * 12 =
        // 228 for the last. A step of 17 would already reach 264.
        const unsigned char v = static_cast<unsigned char>(60 + 14 * i);
        // w runs against v: while red climbs from 60 to 228, blue falls from 195 to 27. The first
        // labels therefore lean towards blue and the last ones towards red.
        const unsigned char w = static_cast<unsigned char>(255 - v), d = static_cast<unsigned char>(215 - v);
        lang.frames.push_back({std::string("ui_lang_") + langs[i] + ".png", 120, 32, v, 200, w, FRAME});
        main.frames.push_back({std::string("ui_btn_lang_nor_") + buttons[i] + ".png", 160, 48, v, 160, w, FRAME});
        main.frames.push_back({std::string("ui_btn_lang_down_") + buttons[i] + ".png", 160, 48, v, 120, d, FRAME});
    }
    Sheet service{
        "game_field/ui/GameService_new/GameService_new0",
        {{"ui_btn_agree.png", 200, 60, 90, 170, 90, FRAME}, {"ui_btn_decline.png", 200, 60, 170, 90, 90, FRAME}}};
    // The tallest frame sets the height of a shelf: 64, 24 and 80 give a sheet 80 high, with clear
    // pixels below the two lower frames.
    Sheet achieve{"game_field/ui/GameAchievement/GameAchievement0",
                  {{"ui_achi_clear.png", 64, 64, 90, 220, 90, TICK},
                   {"ui_achi_hidden.png", 24, 24, 200, 120, 250, DISC},
                   {"ui_achi_icon_hide.png", 80, 80, 90, 80, 110, DISC}}};
    // The first seven frames take 468 pixels of the top shelf, so ui_score_target_kill.png, 56
    // wide, opens the next one at y = 64.
    Sheet score{"game_field/ui/GameScore/GameScore0",
                {{"ui_score_black.png", 32, 32, 10, 10, 16, RECT, 215},
                 {"ui_ingame_score_kill.png", 48, 48, 220, 80, 80, DISC},
                 {"ui_ingame_score_combo.png", 48, 48, 240, 180, 60, DISC},
                 {"ui_ingame_score_aoe.png", 48, 48, 200, 120, 240, DISC},
                 {"ui_ingame_score_cry.png", 180, 48, 120, 160, 240, FRAME},
                 {"ui_image_ui_score_clock.png", 48, 48, 230, 230, 230, DISC},
                 {"ui_score_target_bg.png", 64, 64, 70, 60, 80, FRAME},
                 {"ui_score_target_kill.png", 56, 56, 230, 40, 40, TICK},
                 {"ui_life_full.png", 44, 44, 240, 60, 90, DISC},
                 {"ui_life_empty.png", 44, 44, 80, 60, 70, DISC},
                 {"ui_score_slider_bar.png", 300, 8, 120, 120, 120, RECT},
                 {"ui_score_slider_ball.png", 20, 20, 220, 220, 220, DISC},
                 {"ui_score_row.png", 64, 64, 50, 50, 70, FRAME},
                 {"ui_score_flag.png", 24, 24, 250, 200, 60, DISC},
                 {"ui_score_red.png", 460, 68, 150, 40, 40, FRAME},
                 {"ui_score_up.png", 20, 24, 90, 220, 120, RECT},
                 {"ui_btn_score_rank.png", 160, 56, 90, 120, 200, FRAME},
                 {"ui_btn_score_menu.png", 200, 64, 120, 120, 140, FRAME},
                 {"ui_btn_score_replay.png", 200, 64, 200, 90, 60, FRAME},
                 {"ui_btn_score_next.png", 200, 64, 60, 170, 90, FRAME}}};
    // Rows shared by the two ranking sheets. rankList copies the vector in this state, and
    // afterwards it grows further for rankBonus. A frame added to these rows appears in both
    // sheets, while one pushed after the copy appears in the bonus sheet alone.
    std::vector<Frame> ranking = {{"ui_rank_frame.png", 64, 64, 36, 32, 52, FRAME},
                                  {"ui_rank_close.png", 48, 48, 200, 60, 60, DISC},
                                  {"ui_rank_slider_bar.png", 360, 8, 120, 120, 120, RECT},
                                  {"ui_rank_slider_ball.png", 20, 20, 220, 220, 220, DISC},
                                  {"ui_rank_row.png", 64, 64, 50, 50, 70, FRAME},
                                  {"ui_rank_flag.png", 24, 24, 250, 200, 60, DISC},
                                  {"ui_rank_red.png", 64, 64, 150, 40, 40, FRAME},
                                  {"ui_rank_up.png", 20, 24, 90, 220, 120, RECT},
                                  {"ui_rank_tab.png", 110, 48, 90, 120, 200, FRAME}};
    // The vector is copied here, so later pushes to ranking do not reach this sheet. It ends with
    // ten frames, the nine shared ones and the tab below. The slider ball ends at 492, so
    // ui_rank_row.png starts the second shelf at y = 64.
    Sheet rankList{"game_field/ui/GameRankingList/GameRanking0", ranking};
    // The tab of the table in view.
    rankList.frames.push_back({"ui_rank_tab_on.png", 110, 48, 240, 180, 70, FRAME});
    // Pushed only after rankList has taken its copy; moving these lines above it would put the
    // bonus frames into both sheets.
    ranking.push_back({"ui_rank_head_name.png", 90, 24, 200, 200, 200, RECT});
    ranking.push_back({"ui_rank_head_score.png", 90, 24, 200, 200, 120, RECT});
    ranking.push_back({"ui_rank_head_kills.png", 90, 24, 200, 120, 120, RECT});
    ranking.push_back({"ui_rank_head_mark.png", 24, 24, 250, 200, 60, DISC});
    ranking.push_back({"ui_btn_ranking_bouns01_nor.png", 200, 56, 90, 160, 200, FRAME});
    ranking.push_back({"ui_btn_ranking_bouns02_nor.png", 200, 56, 160, 90, 200, FRAME});
    ranking.push_back({"ui_btn_ranking_office_nor.png", 200, 56, 200, 160, 90, FRAME});
    // Has to follow the pushes, since it too copies the vector as it is at this point: sixteen
    // frames.
    Sheet rankBonus{"game_field/ui/GameRanking_bonus/GameRanking_bonus0", ranking};
    // All six frames fit one shelf: 32 + 8 + 64 + 120 + 160 + 64 = 448. The two rows with alpha 0
    // draw nothing visible, yet they take up room in the picture and get an entry in the JSON like
    // the others.
    Sheet endScene{"game_field/ui/GameEnd/RozuzEndScene0",
                   {{"bg_black.png", 32, 32, 0, 0, 0, RECT},
                    {"clear.png", 8, 8, 0, 0, 0, RECT, 0},
                    {"ui_talk_bubble.png", 64, 64, 240, 235, 220, FRAME},
                    {"ui_talk_btn.png", 120, 48, 200, 90, 60, FRAME},
                    // The win button is a clear touch area over the win armature's sign.
                    {"ui_btn_end_next.png", 160, 64, 0, 0, 0, RECT, 0},
                    {"ui_tip_bg.png", 64, 64, 40, 34, 58, FRAME}}};
    Sheet menu{"game_field/ui/GameMenu/RozuzGameMenu0",
               {{"ui_ingame_clock_bg.png", 200, 50, 40, 40, 60, FRAME},
                {"ui_ingame_clock_frame.png", 16, 16, 90, 90, 110, RECT},
                {"ui_ingame_clock_point.png", 8, 24, 255, 217, 0, RECT},
                {"ui_ingame_blue_mark.png", 20, 20, 60, 120, 255, DISC},
                {"ui_ingame_bar_bg.png", 200, 32, 30, 30, 40, RECT},
                {"ui_ingame_bar_run.png", 200, 16, 90, 200, 120, RECT},
                {"ui_ingame_bar_bonus.png", 200, 16, 240, 90, 90, RECT},
                {"ui_ingame_bonus_heart.png", 32, 32, 230, 60, 80, DISC},
                {"ui_ingame_bonus_gift.png", 32, 32, 200, 120, 240, RECT},
                {"ui_ingame_bouns_btn_work_nor.png", 64, 48, 90, 170, 90, FRAME},
                {"ui_ingame_bouns_btn_work_down.png", 64, 48, 60, 110, 60, FRAME},
                // The top bar, the wanted heads, the hearts, the notice roll and the buttons.
                {"ui_btn_obj.png", 40, 40, 240, 200, 90, FRAME},
                {"ui_ingame_heart.png", 40, 40, 230, 60, 80, DISC},
                {"ui_ingame_score_bg.png", 160, 40, 30, 30, 45, FRAME},
                {"ui_ingame_soul.png", 32, 32, 150, 230, 255, DISC},
                {"ui_btn_stop.png", 44, 44, 200, 200, 210, FRAME},
                {"ui_btn_replay.png", 44, 44, 90, 170, 240, FRAME},
                {"ui_ingame_task_bar_bg.png", 200, 32, 30, 30, 40, RECT},
                {"ui_ingame_task_bar.png", 200, 16, 220, 60, 60, RECT},
                {"ui_ingame_topbar_star_bronze_line.png", 28, 28, 120, 80, 50, DISC},
                {"ui_ingame_topbar_star_bronze.png", 28, 28, 238, 165, 100, DISC},
                {"ui_ingame_topbar_star_silver_line.png", 28, 28, 80, 110, 130, DISC},
                {"ui_ingame_topbar_star_silver.png", 28, 28, 164, 224, 255, DISC},
                {"ui_ingame_topbar_star_gold_line.png", 28, 28, 130, 110, 0, DISC},
                {"ui_ingame_topbar_star_gold.png", 28, 28, 255, 217, 0, DISC},
                {"ui_ingame_topbar_spot.png", 28, 28, 255, 255, 255, DISC},
                {"ui_ingame_combo.png", 180, 48, 240, 120, 40, FRAME},
                {"ui_btn_target.png", 56, 56, 70, 60, 80, FRAME},
                {"ui_target_killed.png", 56, 56, 230, 40, 40, TICK},
                {"ui_target_guide.png", 24, 24, 255, 230, 90, DISC},
                {"ui_btn_eye.png", 64, 64, 160, 120, 240, DISC},
                {"ui_btn_skip.png", 140, 56, 200, 200, 210, FRAME},
                {"ui_notice_bg.png", 64, 44, 20, 20, 30, FRAME}}};
    // The weather pictures: current ones bright, next ones dim.
    const struct {
        // Becomes the tail of two frame names: "sun" gives ui_ingame_current_sun.png and
        // ui_ingame_next_sun.png.
        const char* name;
        unsigned char r, g, b;
    } weathers[] = {{"sun", 250, 200, 60},  {"snow", 230, 240, 255}, {"high", 240, 120, 80},     {"low", 90, 140, 240},
                    {"rain", 80, 120, 220}, {"wind", 160, 220, 200}, {"wind_ur", 150, 200, 230}, {"ele", 250, 250, 90}};
    // Eight rows add sixteen frames behind the fixed ones. A new weather needs only a row in the
    // table, as this loop takes its bound from the array.
    for (const auto& w : weathers) {
        menu.frames.push_back({std::string("ui_ingame_current_") + w.name + ".png", 32, 32, w.r, w.g, w.b, DISC});
        // Halving each channel gives the dim shade: the sun's 250, 200, 60 become 125, 100, 30.
        // The division is done in int, so each result needs its cast before it may stand in
        // braces. Alpha is left at 255, so the picture is darker but not translucent.
        menu.frames.push_back({std::string("ui_ingame_next_") + w.name + ".png", 32, 32,
                               static_cast<unsigned char>(w.r / 2), static_cast<unsigned char>(w.g / 2),
                               static_cast<unsigned char>(w.b / 2), DISC});
    }
    Sheet achvTip{"game_field/ui/GameAchvTip/GameAchvTip0", {{"ui_ingame_achv_bg.png", 64, 64, 30, 30, 45, FRAME}}};
    Sheet tip{"game_field/ui/GameTip/GameTip0",
              {{"ui_btn_yes.png", 140, 56, 90, 170, 90, FRAME}, {"ui_btn_no.png", 140, 56, 170, 90, 90, FRAME}}};
    // Three shelves: the background, the close button and ui_btn_pause_continue.png end at 352.
    // The next two buttons fill 480 of the second shelf, and ui_btn_pause_menu.png is left alone
    // on the third.
    Sheet pause{"game_field/ui/GamePause/GamePause0",
                {{"ui_pause_bg.png", 64, 64, 200, 40, 160, RECT},
                 {"ui_btn_pause_close.png", 48, 48, 200, 60, 60, DISC},
                 {"ui_btn_pause_continue.png", 240, 60, 90, 170, 90, FRAME},
                 {"ui_btn_pause_replay.png", 240, 60, 90, 130, 200, FRAME},
                 {"ui_btn_pause_setup.png", 240, 60, 150, 150, 150, FRAME},
                 {"ui_btn_pause_menu.png", 240, 60, 200, 150, 80, FRAME}}};
    // Two buttons of 260 would need 520 pixels, so no shelf holds a pair of them. The first shares
    // its shelf with the 64-pixel background, and the last has room beside it for
    // ui_image_title_txt_disable.png: 260 + 210 = 470. The sheet comes out 490 high.
    Sheet title{"game_field/ui/GameStart/GameStart0",
                {{"ui_image_title_bg.png", 64, 64, 40, 70, 90, RECT},
                 {"ui_image_title_conuinue_img_nor.png", 260, 70, 90, 170, 90, FRAME},
                 {"ui_image_title_conuinue_img_click.png", 260, 70, 60, 120, 60, FRAME},
                 {"ui_image_title_save_img_nor.png", 260, 70, 220, 150, 60, FRAME},
                 {"ui_image_title_save_img_click.png", 260, 70, 170, 110, 40, FRAME},
                 {"ui_image_title_btn_nor.png", 260, 70, 90, 130, 200, FRAME},
                 {"ui_image_title_btn_click.png", 260, 70, 60, 90, 150, FRAME},
                 {"ui_image_title_btn_disable.png", 260, 70, 50, 50, 55, RECT},
                 {"ui_image_title_txt_disable.png", 210, 40, 170, 170, 170, RECT}}};
    // The rows named _sel with an alpha of 140 are translucent highlights. They are 12 wider and
    // 10 or 12 higher than the _nor frames of the same name, so the two sizes belong together when
    // one is changed. The bouns ones are opaque and keep the plain 110 by 80.
    Sheet select{"game_field/ui/GameSelect/GameSelect0",
                 {{"ui_image_stageselect_map.png", 64, 64, 60, 110, 70, RECT},
                  {"ui_image_stageselect_foot.png", 16, 20, 90, 60, 40, DISC},
                  {"ui_image_stageselect_coming.png", 120, 90, 70, 70, 80, FRAME},
                  {"ui_image_stageselect_notclear.png", 120, 90, 40, 40, 50, FRAME},
                  {"ui_image_stageselect_003_lighten.png", 24, 24, 250, 220, 60, DISC},
                  {"ui_image_stageselect_003_grey.png", 24, 24, 110, 110, 110, DISC},
                  {"ui_image_stageselect_tutorial01_nor.png", 120, 90, 120, 200, 220, FRAME},
                  {"ui_image_stageselect_tutorial01_sel.png", 132, 100, 255, 240, 120, FRAME, 140},
                  {"ui_image_stageselect_017.png", 110, 80, 200, 120, 200, FRAME},
                  {"ui_image_stageselect_bouns01_sel.png", 110, 80, 240, 150, 240, FRAME},
                  {"ui_image_stageselect_020.png", 110, 80, 120, 160, 220, FRAME},
                  {"ui_image_stageselect_021.png", 110, 80, 90, 90, 100, FRAME},
                  {"ui_image_stageselect_022.png", 110, 80, 90, 200, 200, FRAME},
                  {"ui_image_stageselect_bouns02_sel.png", 110, 80, 150, 200, 250, FRAME},
                  {"ui_image_stageselect_bouns03_sel.png", 110, 80, 150, 250, 250, FRAME},
                  {"ui_image_stageselect_office_nor.png", 120, 80, 200, 170, 110, FRAME},
                  {"ui_image_stageselect_office_gray.png", 120, 80, 110, 110, 110, FRAME},
                  {"ui_image_stageselect_office_sel.png", 132, 92, 255, 240, 120, FRAME, 140},
                  {"ui_image_stageselect_video_nor.png", 120, 80, 220, 80, 80, FRAME},
                  {"ui_image_stageselect_video_sel.png", 132, 92, 255, 240, 120, FRAME, 140},
                  {"ui_image_stageselect_clear.png", 8, 8, 0, 0, 0, RECT, 0},
                  {"ui_btn_stageselect_close.png", 48, 48, 200, 60, 60, DISC},
                  {"ui_btn_stageselect_score.png", 40, 32, 250, 200, 60, FRAME},
                  {"ui_btn_stageselect_teach.png", 40, 32, 90, 220, 120, FRAME},
                  {"ui_btn_stageselect_tab.png", 64, 80, 200, 180, 140, FRAME},
                  {"ui_btn_stageselect_web.png", 64, 64, 90, 140, 240, DISC},
                  {"ui_btn_map_nor.png", 72, 72, 90, 170, 90, DISC},
                  {"ui_btn_map_down.png", 72, 72, 60, 120, 60, DISC},
                  {"ui_btn_photo_nor.png", 72, 72, 200, 150, 90, DISC},
                  {"ui_btn_photo_down.png", 72, 72, 150, 110, 60, DISC},
                  {"ui_image_collection_grey.png", 32, 32, 40, 40, 40, RECT, 120},
                  {"ui_btn_collection_click.png", 8, 8, 0, 0, 0, RECT, 0},
                  {"ui_image_collection_tip.png", 64, 64, 245, 240, 225, FRAME},
                  {"ui_image_collection_tail_up.png", 24, 16, 245, 240, 225, RECT},
                  {"ui_image_collection_tail_down.png", 24, 16, 245, 240, 225, RECT}}};
    // The literal "c0" in front of the number suits one digit only. The colour sets a lower limit:
    // red is 90 + 25 * 6 = 240 for the last stage, and a seventh would need 265, more than a byte
    // holds.
    for (int i = 1; i <= 6; ++i) {
        const unsigned char v = static_cast<unsigned char>(90 + 25 * i);
        select.frames.push_back(
            {"ui_image_stageselect_c0" + std::to_string(i) + "_nor.png", 120, 90, v, 180, 120, FRAME});
        // The highlight does not use v: its yellow is the same for all six, and only the name
        // changes.
        select.frames.push_back(
            {"ui_image_stageselect_c0" + std::to_string(i) + "_sel.png", 132, 100, 255, 240, 120, FRAME, 140});
    }
    // The secrets panel, its object list and its tip: the sheets beside their layouts.
    Sheet gallery{"game_field/ui/GameGallery/GameGallery0", {{"bg_gallery.png", 64, 64, 30, 26, 44, FRAME}}};
    Sheet objList{
        "game_field/ui/GameGallery/UiObjListPos_meadow0",
        {{"obj_lantern.png", 140, 140, 230, 170, 60, FRAME}, {"obj_scarecrow.png", 140, 140, 170, 120, 70, FRAME}}};
    // The prologue has no hidden objects: its list's sheet holds one clear frame.
    Sheet objListPrologue{"game_field/ui/GameGallery/UiObjListPos_prologue0",
                          {{"obj_none.png", 8, 8, 0, 0, 0, RECT, 0}}};
    Sheet secretTip{"game_field/ui/GameGalleryTip/GameSecretTip0", {{"bg_tip.png", 64, 60, 30, 30, 45, FRAME}}};
    // The braces copy each sheet into the returned vector. The order is the order of writing, so
    // when one cannot be saved, those listed before it are already on disk.
    return {main,    screen, lang,  service, achieve, score,   rankList, rankBonus,       endScene, menu,
            achvTip, tip,    pause, title,   select,  gallery, objList,  objListPrologue, secretTip};
}

// Tests one pixel, given relative to the shape's own top left corner: x from 0 to w - 1, y from 0
// to h - 1. paint asks for each pixel of the rectangle and clears those that get false. Outlines
// are worked out from w and h, so the same code serves an 8-pixel dot and a 120-pixel logo.
bool inside(Shape s, int x, int y, int w, int h) {
    switch (s) {
        case RECT: return true;
        // The border is not a question of coverage; paint whitens it afterwards.
        case FRAME: return true;
        case DISC: {
            // For an even size the centre lies between two pixels: 55 / 2 = 27.5 for 56, with r =
            // 28. Pixel (0, 27) has a squared distance of 756.5, within 784, and is drawn; the
            // corner (0, 0) with 1512.5 is not. r comes from the shorter side, so a 240 by 120
            // picture shows a circle across columns 60 to 179 with clear space on both sides.
            const float cx = (w - 1) / 2.f, cy = (h - 1) / 2.f, r = (w < h ? w : h) / 2.f;
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        }
        case TICK: {
            // Two strokes: down to the lower third, then up to the top right.
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            // The middle line of this stroke drops from 0.5 at the left edge to 0.9 at fx = 0.4,
            // and the stroke reaches 0.15 above and below it. At 32 by 32, x = 8 gives fx = 0.25
            // and a middle of 0.75, so rows 20 to 28 are drawn.
            const bool left = fx < 0.4f && std::fabs(fy - (0.5f + fx)) < 0.15f;
            // Starts from the same 0.9 at fx = 0.4 and climbs to about 0.12 at the right edge. At
            // 32 by 32, x = 24 gives fx = 0.75 and a middle of 0.445, so rows 10 to 19 are drawn.
            // Beginning at 0.35 makes the two strokes overlap at the bend.
            const bool right = fx >= 0.35f && std::fabs(fy - (0.9f - (fx - 0.4f) * 1.3f)) < 0.15f;
            return left || right;
        }
    }
    // Reached only by a value that has no case above.
    return false;
}

// Sets the four bytes of one pixel, in the order red, green, blue, alpha. o points at the pixel's
// place in the whole image, while x and y count from the corner of the shape; this split lets the
// same function fill single pictures and sheets. Each call writes all four bytes, so nothing held
// there before shows through.
void paint(unsigned char* o, Shape shape, int x, int y, int w, int h, unsigned char r, unsigned char g, unsigned char b,
           unsigned char a) {
    if (!inside(shape, x, y, w, h)) {
        // Colour goes to 0 together with alpha. A clear RECT is different: btn_net.png keeps its
        // blue of 255 behind an alpha of 0.
        o[0] = o[1] = o[2] = o[3] = 0;
        return;
    }
    // Three pixels on each side: in a 64 by 64 frame, x or y of 0 to 2 and of 61 to 63 is white,
    // which leaves 58 by 58 pixels of the given colour.
    const bool edge = shape == FRAME && (x < 3 || y < 3 || x >= w - 3 || y >= h - 3);
    o[0] = edge ? 255 : r;
    o[1] = edge ? 255 : g;
    o[2] = edge ? 255 : b;
    // The border takes the same alpha as the middle, so a FRAME with 160 has a translucent white
    // edge too.
    o[3] = a;
}

// Works in two passes, because the image cannot be sized until the last frame has its place. The
// first pass sets frames from left to right on shelves, each shelf as high as its tallest frame;
// the second paints every frame at its place and adds it to the JSON. It needs at least one frame
// and none wider than kWidth. The result tells whether the PNG was saved.
bool writeSheet(const std::filesystem::path& base, const std::vector<Frame>& frames) {
    // Serves both as the limit for the packing and as the row length in the pixel index below, so
    // the two cannot drift apart. Only the height depends on the frames.
    constexpr int kWidth = 512;
    struct Place {
        int x, y;
    };
    // Runs parallel to frames: at[i] is the top left corner of frames[i].
    std::vector<Place> at;
    // x and y are the next free corner; shelf is the height of the tallest frame on the current
    // shelf so far.
    int x = 0, y = 0, shelf = 0;
    for (const Frame& f : frames) {
        // A frame that ends exactly at 512 still fits. In the bonus ranking sheet,
        // ui_btn_ranking_bouns02_nor.png would start at 314 and end at 514, so it moves to a new
        // shelf.
        if (x + f.w > kWidth) {
            x = 0;
            // y has to move before shelf is cleared; the other way round, the new shelf would lie
            // on top of the old one.
            y += shelf;
            shelf = 0;
        }
        at.push_back({x, y});
        // No gap is left, so the next frame begins on the very next column.
        x += f.w;
        if (f.h > shelf) shelf = f.h;
    }
    // The last shelf has not been added to y yet. With a single shelf y is still 0 and the height
    // is that of the tallest frame.
    const int height = y + shelf;
    engine::Image img;
    img.initWithSize(kWidth, height);
    auto& px = img.data();
    // paint touches only the frames' own rectangles. The ends of shelves and the space under lower
    // frames get their clear pixels from here.
    std::fill(px.begin(), px.end(), 0);
    std::string json = "{\n  \"format\": \"isogame-sheet\", \"version\": 1,\n  \"frames\": [\n";
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        // The index is the sheet row times the row length plus the column, times four bytes. For a
        // frame at (56, 0), its pixel fx = 0, fy = 1 lands at (1 * 512 + 56) * 4 = 2272. paint is
        // given fx and fy, not the place in the sheet, because outline and border are measured
        // from the frame's corner.
        for (int fy = 0; fy < f.h; ++fy)
            for (int fx = 0; fx < f.w; ++fx)
                paint(&px[size_t((at[i].y + fy) * kWidth + at[i].x + fx) * 4], f.shape, fx, fy, f.w, f.h, f.r, f.g, f.b,
                      f.a);
        // The place and size are the same values the painting used, so the list matches the
        // picture. JSON allows no comma after the last element, hence the test of i + 1.
        json += "    { \"name\": \"" + f.name + "\", \"x\": " + std::to_string(at[i].x) +
                ", \"y\": " + std::to_string(at[i].y) + ", \"w\": " + std::to_string(f.w) +
                ", \"h\": " + std::to_string(f.h) + " }" + (i + 1 < frames.size() ? ",\n" : "\n");
    }
    json += "  ]\n}\n";
    // A file stream does not create folders, so the parent has to exist before the next line.
    std::filesystem::create_directories(base.parent_path());
    // The suffix is appended to the text of base, which carries no extension of its own. The
    // stream is a temporary, so the file is flushed and closed by the end of this statement, and
    // trunc replaces an older list.
    std::ofstream(base.string() + ".json", std::ios::binary | std::ios::trunc) << json;
    return img.saveToFile(base.string() + ".png");
}

}  // namespace

// Writes the single pictures first and then the sheets, stopping at the first picture that cannot
// be saved; what was written before stays in place. The exit code is 2 for a wrong number of
// arguments and 1 for a failed write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: uiart <data folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const Picture& p : kPictures) {
        // Each row gets an image of its own size. The loops paint every pixel of it, so it needs
        // no clearing first, unlike a sheet.
        engine::Image img;
        img.initWithSize(p.w, p.h);
        // Taken by reference, so that paint fills the image's own pixels and saveToFile sees them.
        auto& px = img.data();
        for (int y = 0; y < p.h; ++y) {
            for (int x = 0; x < p.w; ++x) {
                paint(&px[size_t(y * p.w + x) * 4], p.shape, x, y, p.w, p.h, p.r, p.g, p.b, p.a);
            }
        }
        const std::filesystem::path out = root / p.path;
        // Rows lie in many different folders, so the parent is made for each; a folder that exists
        // already is no error.
        std::filesystem::create_directories(out.parent_path());
        if (!img.saveToFile(out.string())) {
            std::fprintf(stderr, "uiart: cannot write %s\n", out.string().c_str());
            return 1;
        }
    }
    // Each layout's first sheet (the layout's name + "0").
    size_t frames = 0;
    // The vector returned by sheets() is kept alive until the loop ends, so the reference stays
    // valid without a named copy.
    for (const Sheet& sheet : sheets()) {
        if (!writeSheet(root / sheet.base, sheet.frames)) {
            std::fprintf(stderr, "uiart: cannot write %s\n", sheet.base);
            return 1;
        }
        frames += sheet.frames.size();
    }
    // The row count comes from the size of the table, so a new row needs no change here. It covers
    // the table alone: the sheets' own PNG files are not in it, only their frames.
    std::printf("uiart: %zu pictures, %zu sheet frames\n", sizeof kPictures / sizeof kPictures[0], frames);
    return 0;
}
