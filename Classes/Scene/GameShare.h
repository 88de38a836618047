#pragma once
// The share card: the player's name with a line about the stage and rank (or the good ending),
// the kill count, the score and a picture of the stage, beside a panel of four share targets.
// Tapping a target hides the five buttons, captures the whole screen with the card into
// "VelloryShare.png" in the write path (overwritten by each capture) and closes the card when the
// capture is done, whether it succeeded or not. The card does nothing further with the picture.
//
// Layout "game_field/ui/GameShare/GameShare.ExportJson": "btn_X" (close), "pn_black" (the
// backdrop), "pn_btns" with "btn_chirr", "btn_wendle", "btn_wb", "btn_facebook" (the targets; the
// creating scene moves the panel under its own root), and "pn_share" with "img_share", "lb_share"
// (the place and look of the card's colour text), "lb_kill" and "lb_soul".
//
// Texts: the name and any value from a web page are escaped before they go into the markup (a
// name holding "[img=...]" shows as typed); "%d" in the language words is replaced as text, the
// first by the stage label and the next by the rank (or by the good ending's value), and never in
// the name.
//
// A capture that completes after the card is gone does nothing.
//
// Main thread only.
#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/ui/Widget.h"

class UiColorText;

class GameShare : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;

    static constexpr const char* kLayout = "game_field/ui/GameShare/GameShare.ExportJson";
    static constexpr const char* kPictureFolder = "game_field/ui/MultiLanguageText/";
    static constexpr const char* kShareFile = "VelloryShare.png";
    enum : int { kTagClose = 20700, kTagChirr = 20701, kTagWendle = 20702, kTagWb = 20703, kTagFacebook = 20704 };
    static constexpr int kWordNoRank = 18;
    static constexpr int kWordStage = 48;
    static constexpr int kWordGoodEnd = 49;
    static constexpr int kWordGoodEndMore = 50;
    static constexpr int kStyle = 55;

    static GameShare* create();
    bool init() override;
    ~GameShare() override;

    engine::ui::Widget* getBtnLayout() const { return m_pBtns; }
    // The backdrop covers the screen at the card's scale: 1.1 x the visible size / the scale.
    void ResetUIState();
    void setShareData_Score(std::string& name, int stageId, int rank, int kills, int score);
    void setShareData_GoodEnd(std::string& name, std::string& value);
    void ShowShareScene(bool show);
    void onClickUiW(engine::Ref* sender, TouchType type);
    void ShotScreen();
    void afterCapture(bool succeed, const std::string& path);

    engine::ui::Widget* getLayout() const { return m_pLayout; }
    UiColorText* getColorText() const { return m_pText; }
    // The stage label and picture file of a stage result ("2" and "act_2.png" for stage 3).
    static void stageLabel(int stage, int stageId, std::string& label, std::string& picture);
    // Replaces the first "%d" at or after from with the text; returns where the search goes on
    // (npos when there was none).
    static size_t replaceMark(std::string& text, const std::string& with, size_t from = 0);

private:
    void initUI();
    void showText(const std::string& text);
    void showPicture(const std::string& file);
    void setButtonsVisible(bool visible);

    engine::ui::Widget* m_pLayout = nullptr;
    engine::ui::Widget* m_pBtns = nullptr;  // one reference held here: the scene moves it
    UiColorText* m_pText = nullptr;
    // Expires with the card: a late capture completion finds it expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
