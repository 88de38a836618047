#pragma once
// The pause menu of a stage: go on (also the close button), replay, the settings panel, and
// leaving the stage for the menu. Replay and leaving are confirmed through the shared message
// box (style 19, tag 16) first. The HUD pauses the stage before it shows the menu; the menu
// resumes it on continue or close. The play scene creates it once per stage play, wires its
// callbacks and hands it the settings panel, which gives control back when it closes.
//
// Screen lock: the menu tells the play scene 1 when it (or one of its confirmations) takes the
// screen and 2 when it gives it back. Stage life: 3 when the player leaves for the menu, before
// the synthetic click with tag 20639 reaches the click-forward callback.
//
// Layout "game_field/ui/GamePause/GamePause.ExportJson" (read with the language redirection):
// "img_ba", "img_title", "btn_replay", "btn_setup", "btn_menu", "btn_continue", "btn_X".
//
// Main thread only.
#include <functional>

#include "engine/Node.h"
#include "engine/ui/Widget.h"

class GameSetup;

class GamePause : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    using ClickFunc = std::function<void(engine::Ref*, TouchType)>;
    using LockFunc = std::function<void(engine::Node*, int)>;
    using LifeFunc = std::function<void(int)>;
    using ScoreFunc = std::function<void(bool)>;

    static constexpr const char* kLayout = "game_field/ui/GamePause/GamePause.ExportJson";
    enum : int {
        kTagReplay = 20632,
        kTagSetup = 20637,
        kTagMenu = 20638,
        kTagLeave = 20639,
        kTagContinue = 20640,
        kTagClose = 20641,
    };
    static constexpr int kMsgBoxTag = 16;
    static constexpr int kWordReplay = 7;
    static constexpr int kWordLeave = 10;
    static constexpr int kLock = 1;
    static constexpr int kUnlock = 2;
    static constexpr int kLifeLeft = 3;

    static GamePause* create();
    ~GamePause() override;
    bool init() override;

    void showPauseScene(bool show);
    void resetSceneSize(bool withReplay);
    void setSetupScene(GameSetup* setup);
    void setScoreBtnCallback(ScoreFunc f) { m_onScore = std::move(f); }
    void setStageLifeCallback(LifeFunc f) { m_onLife = std::move(f); }
    void setOnClickWCallback(ClickFunc f) { m_onClick = std::move(f); }
    void setScreenLockCallback_pause(LockFunc f) { m_onLock = std::move(f); }
    void onClickUiW(engine::Ref* sender, TouchType type);
    void tipCallback(unsigned short code);
    void replayCallback(unsigned short code);
    // The back key; true when it was used here or by the settings panel.
    bool TryToClosePauseScene();

    engine::ui::Widget* getLayout() const { return m_pLayout; }
    bool isPauseShown() const;

private:
    void lock(int event);
    void reshow();
    void confirm(int word, void (GamePause::*answer)(unsigned short));

    engine::ui::Widget* m_pLayout = nullptr;
    GameSetup* m_pSetup = nullptr;
    ScoreFunc m_onScore;
    LockFunc m_onLock;
    ClickFunc m_onClick;
    LifeFunc m_onLife;
};
