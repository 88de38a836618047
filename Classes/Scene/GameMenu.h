#pragma once
// The head-up display of a stage in play: the score with its rolling counter, the kill bar with
// the trophy stars and the kill count, the combo pop-up with the announcer's voices, the heads of
// the wanted targets, the hearts and the broken-screen animation, the stage clock, the newspaper
// (with the angel's appearance), the notice roll, the status line, the secrets button with its
// periodic hint, and the buttons for pause, replay and skipping the opening cut-in.
//
// The HUD drains the stage model's refresh codes and newspaper reports once a frame (after
// setachieveEffect) and turns the stage's end step into Rozuz's end dialogue or the result
// screen. The pump holds back while an animation the codes would disturb runs: the hurt
// animation, the kill bar's step, the newspaper's fly-in, a held sound (a combo voice, the hurt
// or the angel sound, at most 6000 ms of game time) and the achievement pop-up.
//
// Layout "game_field/ui/GameMenu/RozuzGameMenu.ExportJson": the panels "pn_task", "pn_hearts",
// "pn_notice", "pn_paper", "pn_screenBroken", "pn_eye" and "pn_skip", which the play scene
// places on its safe-area root before initScene.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Types.h"
#include "engine/ui/Widget.h"

class CStageInfoMgr;
class GameAchieveEffect;
class GameClock;
class GameEndScene;
class GameGallery;
class GameGalleryTip;
class GamePause;
class GameScore;
class UiColorText;
namespace engine {
class Action;
class Armature;
class EventListenerKeyboard;
enum class MovementEventType;
}  // namespace engine
namespace engine::ui {
class Button;
class ImageView;
class Text;
class TextBMFont;
}  // namespace engine::ui

class GameMenu : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    using ClickFunc = std::function<void(engine::Ref*, TouchType)>;
    using LifeFunc = std::function<void(int)>;

    static constexpr const char* kLayout = "game_field/ui/GameMenu/RozuzGameMenu.ExportJson";
    static constexpr const char* kBroken1 = "game_field/arma/effect/fx_broken_01.ExportJson";
    static constexpr const char* kBroken3 = "game_field/arma/effect/fx_broken_03.ExportJson";
    static constexpr const char* kAngelFile = "game_field/arma/effect/fx_angel_come_01.ExportJson";
    static constexpr const char* kTrophyFile = "game_field/arma/ui/ui_trophy01.ExportJson";
    static constexpr const char* kLifeFile = "game_field/arma/ui/ui_life_01.ExportJson";
    static constexpr const char* kPaperFolder = "game_field/img/newspaper/";
    static constexpr const char* kHeadFolder = "game_field/img/mutual/target/ui_target_s";

    enum : int {
        kTagStop = 20018,
        kTagReplay = 20019,
        kTagPaperClose = 20021,
        kTagObj = 20023,
        kTagSkip = 20025,
        kTagHead = 20500,  // + head index, up to 20510
        kTagHeadLast = 20510,
        kTagWantedCenter = 20511,
        kTagHeart = 20600,  // + heart index
        kTagWeather = 20611,
        kTagReplayGuide = 20612,
        kTagEye = 20613,
    };
    static constexpr int kMsgBoxTag = 15;
    static constexpr int kWordReplay = 7;
    static constexpr int kWordNotice = 21;
    static constexpr int kLifeWon = 4;
    static constexpr uint32_t kHintMs = 15000;
    static constexpr uint32_t kHeldSoundMs = 6000;
    static constexpr int kSkipActionTag = 233;

    static GameMenu* create();
    GameMenu();
    ~GameMenu() override;
    bool init() override;
    void update(float dt) override;

    // ---- wiring by the play scene
    void setOnClickWCallback(ClickFunc f) { m_onClick = std::move(f); }
    void setStageLifeCallback(LifeFunc f) { m_onLife = std::move(f); }
    engine::ui::Widget* getTaskLayout() const;
    engine::ui::Widget* getHeartLayout() const;
    engine::ui::Widget* getNoticeLayout() const;
    engine::ui::Widget* getPaperLayout() const;
    // Also puts the broken-screen armature of the stage on the panel's "btn_clear".
    engine::ui::Widget* getBrokenLayout();
    engine::ui::Widget* getEyeLayout() const;
    engine::ui::Widget* getSkipLayout() const;
    void initScene(engine::ui::Widget* task, engine::ui::Widget* hearts, engine::ui::Widget* notice,
                   engine::ui::Widget* paper, engine::ui::Widget* broken, engine::ui::Widget* eye,
                   engine::ui::Widget* skip);
    void setachieveEffect(GameAchieveEffect* popup);
    void setEndScene(GameEndScene* end, GameScore* score, GamePause* pause);
    void setGalleryUI(GameGalleryTip* tip, GameGallery* gallery);
    void paused(bool pause) { m_bPaused = pause; }
    GameClock* GetGameClock() const { return m_pClock; }

    // ---- event pump and stage end
    void refreshUI(int code);
    void showScoreScene(bool win);
    bool skipStageCutin();
    void replayCallback_menu(unsigned short code);
    void OnClickBack_onAndroid();
    void onClickUiW(engine::Ref* sender, TouchType type);
    void JumpToTitle() {}

    // ---- top bar: score, kill bar, stars, combo, soul icon
    void setScore();
    void setTaskState(int kills);
    void showKillCountAnime();
    void initStars();
    void setTextOnStar(engine::Armature* armature, short index, bool reached);
    void setCombo(int combo);
    void showFadeout();
    bool getSoulIconPosW(engine::Vec2& out) const;
    void showSoulAnime();
    void setSoulPos();

    // ---- wanted targets, hearts and the hurt screen
    void initWanted();
    void bindWantedKill();
    void setWantedState(int id);
    void WantedNotCreate(engine::ui::Widget* head);
    void resetWantedClickState(bool enable);
    void showWantedGuide();
    void initHearts();
    void setPlayerHeart(int hearts);
    void showHurtEffect();
    void ArmatureCallBack(engine::Armature* armature, engine::MovementEventType type, const std::string& movement);
    void showHeartGuide();

    // ---- newspaper, notices and hints
    void showPaper(bool show, int newsId, const std::string& picture);
    void showAngelEffect();
    void AngelCallBack(engine::Armature* armature, engine::MovementEventType type, const std::string& movement);
    void showPaperRolling(const std::string& text, float seconds);
    void stopPaperRolling();
    void rollNoticeText();
    void setRightBottomTipText(const std::string& text, bool warning);
    void updateGalleryCount(int found);
    void checkBtnAction();
    void resetGalleryTipTimer();
    void showGalleryGuide(int mode);
    void showGalleryShake();
    void showReplayGuide(bool on);
    void playActionSkipShow(engine::Node* button, bool show);
    engine::Action* createActionSkipShake3() const;

    // The voice of a combo for the announcer's state (level -1 at a new HUD, next godlike, first
    // blood); empty when none plays. The state moves as setCombo moves it.
    struct ComboVoice {
        int level = -1;
        int nextGodlike = 0;
        bool firstBlood = true;
    };
    static const char* NextComboVoice(ComboVoice& state, int combo);
    // The picture of wanted head n (1 on) of a stage, alive or killed.
    static std::string HeadPicture(int stageId, int n, bool killed);

    // ---- what a test looks at
    engine::ui::Widget* getLayout() const { return m_pLayout; }
    bool isPaperOpen() const { return m_bPaperOpen; }
    int paperNewsId() const { return m_nPaperNews; }
    double noticeEndTime() const { return m_dNoticeEnd; }
    int shownScore() const { return m_nShownScore; }
    int starsShown() const { return m_nStarsShown; }
    int killCountShown() const { return m_nKillCountShown; }
    int heldSound() const { return m_nHeldSound; }
    bool hurtBusy() const { return m_bHurtBusy; }
    bool endShown() const { return m_bEndShown; }
    bool winDialoguePending() const { return m_bWinPending; }
    bool clickArmed() const { return m_bClickArmed; }
    int64_t nextHintTime() const { return m_nNextHint; }
    bool hintsActive() const { return m_bHintsActive; }
    const std::vector<int32_t>& wantedIds() const { return m_vWantedIds; }
    const std::vector<engine::ui::Button*>& wantedHeads() const { return m_vHeads; }
    const std::vector<engine::Armature*>& hearts() const { return m_vHearts; }
    const std::vector<engine::ui::ImageView*>& stars() const { return m_vStars; }
    engine::Armature* hurtArmature() const { return m_pHurt; }
    engine::Armature* angelArmature() const { return m_pAngel; }
    UiColorText* noticeRoller() const { return m_pRoller; }
    engine::ui::ImageView* killBar() const { return m_pKillBar; }
    engine::ui::TextBMFont* killCountText() const { return m_pKillCount; }
    engine::ui::TextBMFont* scoreText() const { return m_pScore; }
    engine::ui::ImageView* comboImage() const { return m_pCombo; }
    engine::ui::Button* skipButton() const { return m_pSkip; }
    const ComboVoice& comboVoice() const { return m_combo; }

private:
    void bindButton(engine::ui::Widget* button, int tag);
    void holdSound(unsigned char handle);
    bool heldSoundPlays();
    bool pumpHeld();
    void dispatch(int16_t code, int32_t value);
    void stageEnd();
    void startWinDialogue();
    void failDialogue();
    void hideReplay();
    void startNoticeRoll(const std::string& text);
    void pulse(engine::Node* node, float scale, float seconds, bool forever);
    void lookStar(engine::ui::ImageView* star, int look) const;
    // Full-bar kills (entry 0 of the milestone list), 0 when the list cannot give a bar.
    int fullKills() const;
    int stageId() const;
    engine::ui::Widget* panelChild(engine::ui::Widget* panel, const char* path) const;
    engine::ui::Widget* eyeButton() const;

    GameEndScene* m_pEnd = nullptr;
    GameScore* m_pScoreScene = nullptr;
    GamePause* m_pPause = nullptr;
    CStageInfoMgr* m_pStage = nullptr;
    bool m_bPaused = false;
    bool m_bEndShown = false;
    bool m_bWinPending = true;
    bool m_bClickArmed = false;
    engine::ui::Widget* m_pLayout = nullptr;
    engine::ui::Widget* m_pTask = nullptr;
    engine::ui::Widget* m_pHeartsPanel = nullptr;
    engine::ui::Widget* m_pNotice = nullptr;
    engine::ui::Widget* m_pPaper = nullptr;
    engine::ui::Widget* m_pBroken = nullptr;
    engine::ui::Widget* m_pEye = nullptr;
    engine::ui::Widget* m_pSkipPanel = nullptr;
    engine::ui::ImageView* m_pCombo = nullptr;
    engine::ui::ImageView* m_pKillBar = nullptr;
    engine::ui::ImageView* m_pPaperImage = nullptr;
    engine::ui::Text* m_pPaperHeadline = nullptr;  // the report's headline on the page
    engine::ui::Text* m_pCutText = nullptr;
    engine::ui::TextBMFont* m_pScore = nullptr;
    engine::ui::TextBMFont* m_pKillCount = nullptr;
    int32_t m_nStarsShown = 0;
    int32_t m_nHeldSound = -1;
    uint32_t m_dwHeldStart = 0;
    engine::Vec2 m_comboHome;
    engine::Size m_cutSize;
    std::vector<int32_t> m_vWantedIds;
    std::vector<engine::ui::Button*> m_vHeads;
    std::vector<engine::Armature*> m_vHearts;
    std::vector<engine::ui::ImageView*> m_vStars;
    engine::Armature* m_pHurt = nullptr;
    int32_t m_nPrevHearts = -1;
    bool m_bHurtBusy = false;
    bool m_bKillBarMoves = false;  // the kill bar's move was started and was not seen over yet
    bool m_bPaperMoves = false;    // likewise the newspaper's fly-in
    int32_t m_nShownScore = 0;
    int32_t m_nPrevKills = 0;
    int32_t m_nKillCountShown = 0;
    engine::ui::ImageView* m_pSoul = nullptr;
    int32_t m_nScoreStep = 0;
    ComboVoice m_combo;
    bool m_bPaperOpen = false;
    int32_t m_nPaperNews = -1;
    engine::Armature* m_pAngel = nullptr;
    UiColorText* m_pRoller = nullptr;
    GameClock* m_pClock = nullptr;
    // The platform tick in ms at which the notice roll closes, -1 for none. A double keeps whole
    // milliseconds however long the platform has run.
    double m_dNoticeEnd = -1.0;
    engine::ui::Button* m_pSkip = nullptr;
    GameAchieveEffect* m_pPopup = nullptr;
    bool m_bHintsActive = false;
    int64_t m_nNextHint = -1;
    GameGalleryTip* m_pGalleryTip = nullptr;
    GameGallery* m_pGallery = nullptr;
    ClickFunc m_onClick;
    LifeFunc m_onLife;
    engine::EventListenerKeyboard* m_pKeys = nullptr;
    engine::Vec2 m_skipHome;
};
