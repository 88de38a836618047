#pragma once
// The title scene "GameStartScene": the first screen after start-up. Its start finishes the boot
// task's second stage (LowLevelTask::DelayInit), then lays out the title "pn_ui" over the layout
// "game_field/ui/GameStart/GameStart.ExportJson": the background "img_bg" filling the screen,
// the logo "img_logo" at the bottom right, the buttons "btn_continue" (20003), "btn_achiev"
// (20004), "btn_setup" (20005), "btn_ranking" (20006), the hidden "btn_exit" (20007) and
// "btn_newGame" (20017), each with a child button "btn_text" that shares its tag, listener and
// look; the version "Ver: ..." at the top left, the status tip at the bottom and the two
// document links (words 42 and 43, with word 63 between them) at the top right.
//
// A new player (chapter progress 1) sees continue, achievements and ranking greyed out and
// untouchable, and new game starts at once; later, new game asks first (word 6) and only OK
// resets the record. Continue's pictures tell a pending stage snapshot from none. Both go on to
// "StageSelect" with a 0.7 s fade. Without the player's consent the agreement dialog opens over
// the title. Once per run, the first title that sees the shared message box reports a save
// written by a newer version (word 26), as soon as no other box is up; its OK lets the record
// save again and refreshes the tip.
//
// While it exists it is the login manager's title target of the status line
// (setRightBottomTipText); on entering it asks the login manager for the line.
//
// The back key closes, in this order, the ranking list, the settings panel, the achievement list;
// is swallowed while the agreement dialog shows; closes the new-game question (a forced close,
// which leaves the record alone); and otherwise asks the platform to stop the application.
//
// The developer console's "MSG_EVENT_GM_LOCAL_COMMAND" (user data: two int32, code and value):
// 7 erases the achievement progress, 6 marks the guides shown.
//
// Main thread only.
#include <cstdint>
#include <string>

#include "Task/ZanTask.h"
#include "engine/ui/Widget.h"

class GameAchievement;
class GameRankingList;
class GameService;
class GameSetup;
class UiAdjRoot;
namespace engine {
class EventCustom;
class EventListenerCustom;
class EventListenerKeyboard;
}  // namespace engine
namespace engine::ui {
class Text;
}

class GameStartScene : public CCZanScene {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    static constexpr const char* kLayout = "game_field/ui/GameStart/GameStart.ExportJson";
    static constexpr const char* kMusic = "Friends_and_Neighbours";
    static constexpr const char* kGmEvent = "MSG_EVENT_GM_LOCAL_COMMAND";
    // Continue's pictures (sprite frames of the layout's sheet): with a pending snapshot, without.
    static constexpr const char* kSaveNormal = "ui_image_title_save_img_nor.png";
    static constexpr const char* kSavePressed = "ui_image_title_save_img_click.png";
    static constexpr const char* kContinueNormal = "ui_image_title_conuinue_img_nor.png";
    static constexpr const char* kContinuePressed = "ui_image_title_conuinue_img_click.png";
    enum eTag {
        TAG_CONTINUE = 20003,
        TAG_ACHIEVE = 20004,
        TAG_SETUP = 20005,
        TAG_RANKING = 20006,
        TAG_EXIT = 20007,
        TAG_LINK_PRIVACY = 20014,    // word 42, opens word 69
        TAG_LINK_AGREEMENT = 20015,  // word 43, opens word 68
        TAG_NEW_GAME = 20017,
    };
    static constexpr int kMsgBoxTag = 10;  // the new-game question's mark on the shared box
    static constexpr int kRankingCaller = 50;
    static const engine::Color3B kLinkColor;  // (255, 227, 138)
    // Highlight states of a main button and its text.
    enum eBtnState { BTN_NONE = -1, BTN_GREY = 0, BTN_NORMAL = 1, BTN_HIGHLIGHT = 2 };

    GameStartScene();
    ~GameStartScene() override;
    bool Initialize() override;
    void onEnter() override;
    void FrameProcess(float dt) override;

    void initUI();
    void initServiceText();
    void init_event();

    void onClickUiW(engine::Ref* sender, TouchType type);
    void setBtnTextClickState(engine::ui::Widget* widget, int state);
    void jumpToGameScene();
    void tipCallback(unsigned short code);
    // The newer-save notice's OK: the record may save again, and the tip loses the notice.
    void futureCallback(unsigned short code);
    void setRightBottomTipText(const std::string& text, bool warning);

    void onKeyPressed(int key) {}
    void onKeyReleased(int key);
    void OnClickBack_onAndroid();
    void onGmMsgEvent(engine::EventCustom* event);

    // ---- readable state (tests, the next engineer) ------------------------------------------
    engine::ui::Widget* getLayout() const { return m_pLayout; }
    UiAdjRoot* getRoot() const { return m_pRoot; }
    engine::ui::Text* getTipLabel() const { return m_pTipLabel; }
    engine::ui::Text* getVersionLabel() const { return m_pVersionLabel; }
    engine::ui::Text* getLinkLabel(int i) const { return i >= 0 && i < 3 ? m_pLinks[i] : nullptr; }
    engine::ui::Widget* getLogo() const { return m_pLogo; }
    // The main button of a tag (null for other tags).
    engine::ui::Widget* getMainButton(int tag) const;
    GameAchievement* getAchievement() const { return m_pAchievement; }
    GameSetup* getSetup() const { return m_pSetup; }
    GameRankingList* getRanking() const { return m_pRanking; }
    GameService* getService() const { return m_pService; }
    bool isNoticeDone() const { return m_bNoticeDone; }
    bool isNoticePending() const { return m_bNoticePending; }
    bool isJumping() const { return m_bJumping; }
    float getMusicTimer() const { return m_fMusicTimer; }

private:
    void playMusic();
    bool isNewPlayer() const;

    engine::ui::Widget* m_pLayout = nullptr;
    UiAdjRoot* m_pRoot = nullptr;
    engine::ui::Text* m_pTipLabel = nullptr;
    engine::ui::Text* m_pVersionLabel = nullptr;
    engine::ui::Text* m_pLinks[3] = {};
    engine::ui::Widget* m_pLogo = nullptr;
    GameAchievement* m_pAchievement = nullptr;
    GameSetup* m_pSetup = nullptr;
    GameRankingList* m_pRanking = nullptr;
    GameService* m_pService = nullptr;
    int32_t m_nLastBtnState = BTN_NONE;
    bool m_bNoticeDone = false;
    bool m_bNoticePending = false;  // checked, not yet shown (another box was up)
    bool m_bMusicPending = false;
    float m_fMusicTimer = 0.f;
    bool m_bJumping = false;
    engine::EventListenerKeyboard* m_pKeyboard = nullptr;
    engine::EventListenerCustom* m_pGmListener = nullptr;
};
