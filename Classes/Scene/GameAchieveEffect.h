#pragma once
// Two small in-stage overlays.
//
// GameAchieveEffect: the banner that slides in when an achievement is completed during a stage
// (the achievement's icon beside the word picture). While it shows it locks the HUD's event
// pump (isLockScreen), so the HUD starts nothing else until the banner has gone: 0.5 s in, 1.5 s
// still, 0.5 s out. An achievement id the table lacks shows nothing and does not lock.
// Layout "game_field/ui/GameAchvTip/GameAchvTip.ExportJson": "pn_tip" with "img_BG", "img_icon"
// and "img_text".
//
// GameTip: a yes/no panel that pops up (0.2 s growth), takes one answer ("btn_Yes" 1, "btn_No" 0)
// and tells its callback after the 0.2 s shrink. Layout "game_field/ui/GameTip/GameTip.ExportJson"
// with "img_tip" holding the two buttons.
//
// Main thread only.
#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/Types.h"
#include "engine/ui/Widget.h"

namespace engine::ui {
class ImageView;
}

class GameAchieveEffect : public engine::Node {
public:
    static constexpr const char* kLayout = "game_field/ui/GameAchvTip/GameAchvTip.ExportJson";
    static constexpr const char* kWordPicture = "game_field/ui/MultiLanguageText/ui_ingame_acheve_word.png";
    static constexpr const char* kIconPrefix = "game_field/img/achievement/icon_mutual_";
    static constexpr float kSlideIn = 0.5f;
    static constexpr float kStill = 1.5f;
    static constexpr float kSlideOut = 0.5f;
    static constexpr float kHidden = 90.f;

    static GameAchieveEffect* create();
    bool init() override;
    void showAchieveEffect(bool show, int achieveId);
    bool isLockScreen() const { return m_bLockScreen; }
    void functionCallback();

    const std::string& iconPath() const { return m_strIcon; }
    engine::ui::Widget* getLayout() const { return m_pLayout; }
    const engine::Vec2& home() const { return m_home; }

private:
    void initUI();

    bool m_bLockScreen = false;
    engine::Vec2 m_home;
    float m_fSafeDrop = 0.f;
    engine::ui::Widget* m_pLayout = nullptr;
    std::string m_strIcon;
};

class GameTip : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    static constexpr const char* kLayout = "game_field/ui/GameTip/GameTip.ExportJson";
    static constexpr float kScaleTime = 0.2f;

    static GameTip* create();
    bool init() override;
    void setTipVisible(bool show, int result);
    void setTipCallback(std::function<void(int)> callback) { m_callback = std::move(callback); }
    void onClickUiW(engine::Ref* sender, TouchType type);
    void scaleActionFunc();

    engine::ui::Widget* getLayout() const { return m_pLayout; }
    engine::ui::ImageView* tipImage() const { return m_pTip; }
    int result() const { return m_nResult; }

private:
    void shrink();

    engine::ui::Widget* m_pLayout = nullptr;
    engine::ui::ImageView* m_pTip = nullptr;
    std::function<void(int)> m_callback;
    int m_nResult = -1;
};
