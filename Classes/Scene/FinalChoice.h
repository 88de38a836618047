#pragma once
// The final choice panel, shown once by the stage start screen after the good ending: two choices
// ("btn_save" and "btn_not") under the text of word 20. The panel plays the click sound, hides
// itself and hands every click to its owner, which records the choice; a click reported with the
// share tag opens the share card the owner handed over. Its share button stays hidden.
//
// Layout "game_field/ui/FinalChoice/FinalChoice.ExportJson" (read with the language
// redirection): "img_bg" (swallows the touches below the panel), "btn_save", "btn_not", "btn_x"
// (hidden), "btn_share" (hidden, no listener) and "img_text" (where the text goes).
//
// Main thread only.
#include <functional>

#include "engine/Node.h"
#include "engine/ui/Widget.h"

class GameShare;

class FinalChoice : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    using ClickFunc = std::function<void(engine::Ref*, TouchType)>;

    static constexpr const char* kLayout = "game_field/ui/FinalChoice/FinalChoice.ExportJson";
    enum : int { kTagSave = 20682, kTagNot = 20683, kTagShare = 20684, kTagClose = 20685 };
    static constexpr int kWordText = 20;
    static constexpr float kFontSize = 20.f;

    static FinalChoice* create();
    FinalChoice() = default;
    bool init() override;

    void setOnClickWCallback(ClickFunc f) { m_onClick = std::move(f); }
    void setShareUiData(GameShare* share) { m_pShare = share; }
    GameShare* getShareUiData() const { return m_pShare; }
    const ClickFunc& getOnClickWCallback() const { return m_onClick; }
    void onClickUiW(engine::Ref* sender, TouchType type);
    // The share button stays hidden whatever is asked.
    void showShareBtn(bool show);
    void ShowFinalScene(bool show) { setVisible(show); }
    void onClickChoiceBtn() { setVisible(false); }

    engine::ui::Widget* getLayout() const { return m_pLayout; }

private:
    void initUI();

    engine::ui::Widget* m_pLayout = nullptr;
    ClickFunc m_onClick;
    GameShare* m_pShare = nullptr;  // not owned
};
