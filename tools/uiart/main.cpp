// The front-end screens' flat pictures: panels, bars, buttons, marks and icons as plain shapes.
//   uiart <data folder>
// writes every picture below the folder (game_field/...). Later screens add their rows here.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/Image.h"

namespace {

enum Shape { RECT, FRAME, DISC, TICK };

struct Picture {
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
    {"game_field/ui/GameSetup/slider_bar.png",       8, 64, 120, 120, 120, 255, RECT},
    {"game_field/ui/MultiLanguageText/ui_image_res_full.png", 160, 36, 180, 200, 180, 255, FRAME},
    // Agreement dialog.
    {"game_field/ui/GameService_new/bg_paper.png",  64, 64, 245, 240, 225, 255, FRAME},
    {"game_field/ui/GameService_new/btn_agree.png", 200, 60, 90, 170,  90, 255, FRAME},
    {"game_field/ui/GameService_new/btn_decline.png", 200, 60, 170, 90, 90, 255, FRAME},
    {"game_field/ui/GameService_new/btn_net.png",   16, 16,   0,   0, 255,   0, RECT},
    {"game_field/ui/GameService_new/slider_bar.png", 8, 64, 120, 120, 120, 255, RECT},
    {"game_field/ui/GameService_new/slider_ball.png", 16, 16, 60, 60, 60, 255, DISC},
    // Achievement list.
    {"game_field/ui/GameAchievement/bg_frame.png",  64, 64,  36,  40,  60, 240, FRAME},
    {"game_field/ui/GameAchievement/img_tbg.png",  300, 56,  70,  60,  90, 255, RECT},
    {"game_field/ui/GameAchievement/row_bg.png",   760, 110, 60,  64,  90, 255, RECT},
    {"game_field/ui/GameAchievement/bar_bg.png",   300, 16,  30,  30,  40, 255, RECT},
    {"game_field/ui/GameAchievement/bar_fill.png", 300, 16, 250, 200,  60, 255, RECT},
    {"game_field/ui/GameAchievement/img_clear.png", 64, 64,  90, 220,  90, 255, TICK},
    {"game_field/ui/GameAchievement/img_hidden.png", 24, 24, 200, 120, 250, 255, DISC},
    {"game_field/ui/GameAchievement/icon_hide.png", 80, 80, 90,  80, 110, 255, DISC},
    {"game_field/ui/GameAchievement/btn_close.png", 48, 48, 200,  60,  60, 255, DISC},
    {"game_field/ui/GameAchievement/slider_bar.png", 8, 64, 120, 120, 120, 255, RECT},
    {"game_field/ui/GameAchievement/slider_ball.png", 16, 16, 200, 200, 200, 255, DISC},
    {"game_field/ui/MultiLanguageText/ui_image_ui_titlewords_achi.png", 240, 48, 250, 220, 130, 255, RECT},
    {"game_field/img/achievement/icon_mutual_ach_combo_1.png",    80, 80, 240, 120,  60, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_demo.png",       80, 80, 120, 200, 240, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_first_scoop.png", 80, 80, 240, 220, 90, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_gallery.png",    80, 80, 160, 120, 240, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_ghost.png",      80, 80, 220, 220, 240, 255, DISC},
    {"game_field/img/achievement/icon_mutual_ach_target.png",     80, 80, 240,  70,  90, 255, DISC},
};
// clang-format on

bool inside(Shape s, int x, int y, int w, int h) {
    switch (s) {
        case RECT:
            return true;
        case FRAME:
            return true;
        case DISC: {
            const float cx = (w - 1) / 2.f, cy = (h - 1) / 2.f, r = (w < h ? w : h) / 2.f;
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        }
        case TICK: {
            // Two strokes: down to the lower third, then up to the top right.
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            const bool left = fx < 0.4f && std::fabs(fy - (0.5f + fx)) < 0.15f;
            const bool right = fx >= 0.35f && std::fabs(fy - (0.9f - (fx - 0.4f) * 1.3f)) < 0.15f;
            return left || right;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: uiart <data folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const Picture& p : kPictures) {
        engine::Image img;
        img.initWithSize(p.w, p.h);
        auto& px = img.data();
        for (int y = 0; y < p.h; ++y) {
            for (int x = 0; x < p.w; ++x) {
                unsigned char* o = &px[size_t(y * p.w + x) * 4];
                if (!inside(p.shape, x, y, p.w, p.h)) {
                    o[0] = o[1] = o[2] = o[3] = 0;
                    continue;
                }
                const bool edge = p.shape == FRAME && (x < 3 || y < 3 || x >= p.w - 3 || y >= p.h - 3);
                o[0] = edge ? 255 : p.r;
                o[1] = edge ? 255 : p.g;
                o[2] = edge ? 255 : p.b;
                o[3] = p.a;
            }
        }
        const std::filesystem::path out = root / p.path;
        std::filesystem::create_directories(out.parent_path());
        if (!img.saveToFile(out.string())) {
            std::fprintf(stderr, "uiart: cannot write %s\n", out.string().c_str());
            return 1;
        }
    }
    std::printf("uiart: %zu pictures\n", sizeof kPictures / sizeof kPictures[0]);
    return 0;
}
