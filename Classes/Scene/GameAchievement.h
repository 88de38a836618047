#pragma once
// The achievement list of the title screen: one row per achievement of AchieveMgr (icon, title,
// description, and a progress bar with "progress/goal" or the completed mark), the secret ones
// not yet completed counted in one closing row, and a header with "completed/total" and its bar.
// The list is rebuilt from the manager on every opening; the slider and the scroll view follow
// each other. A goal of 0 or less shows an empty progress bar, and an empty table a header of
// "0/0" with an empty bar.
//
// Layout "game_field/ui/GameAchievement/GameAchievement.ExportJson" ("img_bg"/"img_tBG"/
// "img_title", "btn_X", "slider", "scrollview", the row template "pn_chieve" and the header
// "pn_allCount").
//
// Main thread only.
#include <string>

#include "engine/Node.h"
#include "engine/ui/Widget.h"

class AchieveItem;
namespace engine::ui {
class ScrollView;
class Slider;
}  // namespace engine::ui

class GameAchievement : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    static constexpr const char* kLayout = "game_field/ui/GameAchievement/GameAchievement.ExportJson";
    static constexpr const char* kTitlePicture = "game_field/ui/MultiLanguageText/ui_image_ui_titlewords_achi.png";
    static constexpr int kTitleWord = 72;  // "Achievements" on the title plate
    static constexpr const char* kIconFolder = "game_field/img/achievement/icon_mutual_";
    static constexpr int kCloseTag = 20697;
    static constexpr float kRowHeight = 120.f;

    static GameAchievement* create();
    GameAchievement();
    bool init() override;

    void showAchievement(bool show);
    bool TryToCloseAchv();
    void onClickUiW(engine::Ref* sender);
    void sliderCallback(engine::Ref* sender, int event);
    void scrollEvent(engine::Ref* sender, int event);

    // Word 5 with its first "%d" replaced, as text, by the count.
    static std::string SecretText(const std::string& word5, int count);
    // The fraction a bar shows for progress of a goal: 0 for a goal of 0 or less.
    static float BarScale(int progress, int goal);

    engine::ui::Widget* getLayout() const { return m_pRoot; }
    engine::ui::ScrollView* getScroll() const { return m_pScroll; }
    int currentPercent() const { return m_nPercent; }

private:
    void initUI();
    void initScrollview();
    void setAchieveData(engine::ui::Widget* row, const AchieveItem* item, int secretCount);

    engine::ui::Widget* m_pRoot = nullptr;
    engine::ui::Slider* m_pSlider = nullptr;
    engine::ui::ScrollView* m_pScroll = nullptr;
    bool m_bIgnoreNextScroll = false;
    int m_nPercent = -1;
};
