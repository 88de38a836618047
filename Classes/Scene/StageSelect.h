#pragma once
// "StageSelect": the stage start screen. It shows either the stage map (GameSelectUI) or the
// start screen of the chosen stage (its scene picture, its loading armature and a blinking
// "click to start" over a full-screen start button), and plays the cut-scene videos between:
// the opening for a new player (chapter progress 1), then the start screen of stage 1; the final
// ending when the record says it is due ("destiny_good." when every goal of stages 2 to 7 is
// reached, else "destiny_nor."), after which a first good ending offers the final choice panel;
// and the good ending again from the map's video stage. A pending stage snapshot (settings bits
// 41-44) opens that stage's start screen; otherwise the record's replay flag picks the start
// screen of the last stage (set) or the map (clear).
//
// The start button fades to "ScenePlayStage", the map's close button to "GameStartScene". The
// final choice and the map's web button open the community page in a web view above
// everything; the page's close request removes the view two frames later.
//
// A selected stage the stage table does not know (a damaged last-stage byte or snapshot mark)
// shows the map with a content error instead of an empty start screen.
//
// The developer console's custom event "MSG_EVENT_GM_LOCAL_COMMAND" (two int32 values, code and
// value): 1 jumps to the start screen of stage VALUE (stage 1 when the table does not know it),
// 6 marks the tutorial guides shown, 7 erases the achievements.
//
// The screen registers no packet handler; its destructor removes its keyboard and console
// listeners. Main thread only.
#include <cstdint>
#include <string>

#include "Task/ZanTask.h"
#include "engine/Event.h"
#include "engine/ui/Widget.h"

namespace engine {
class EventListenerCustom;
class EventListenerKeyboard;
namespace ui {
class ImageView;
class Layout;
}  // namespace ui
}  // namespace engine
class CGameRecord;
class CStageInfoMgr;
class FinalChoice;
class GameSelectUI;
class GameShare;
class UiAdjRoot;
class UiCrossWebview;

class StageSelect : public CCZanScene {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    static constexpr const char* kMusic = "Friends_and_Neighbours";
    static constexpr const char* kTitlePicture = "game_field/ui/MultiLanguageText/ui_image_title_bg.png";
    static constexpr const char* kClickStartPicture = "game_field/ui/MultiLanguageText/ui_word_clickstart_1.png";
    // The words written on the click-to-start plate, from the language table.
    static constexpr int kWordClickStart = 17;
    static constexpr const char* kScenePictureFolder = "game_field/img/sceneInfo/";
    static constexpr const char* kLoadingFolder = "game_field/arma/ui/";
    static constexpr const char* kLoadingMovement = "ui_loading#0#1";
    static constexpr const char* kShareName = "shareUi";
    static constexpr int kTagClose = 20675;
    static constexpr int kTagStart = 0;
    static constexpr int kTagWeb = 20681;
    static constexpr int kTagChoiceSave = 20682;
    static constexpr int kTagChoiceNot = 20683;
    static constexpr int kMapNoticeTag = 11;
    enum eVideo { VIDEO_NONE = 0, VIDEO_OPENING = 1, VIDEO_FINAL = 2, VIDEO_GOOD = 3 };

    ~StageSelect() override;
    bool Initialize() override;
    void FrameProcess(float dt) override;
    void Release() override { release_Webview(); }
    void release_Webview();

    void showMovie_or_UI();
    void showUI_byType(bool startScreen);
    void checkVideo();
    void checkVideo_finalEnding();
    void checkVideo_goodEnding();
    void jumpToGameScene();

    void onClickUiW(engine::Ref* sender, TouchType type);
    void onStageClick(int index);
    void showHappyEndVideo();
    void eventSelect(engine::Ref* sender, TouchType type);

    void setVideoFlag();
    void setEndingVideoFlag();
    void setEndingVideoGoodFlag();

    void init_finalChoiceUI();
    void initShareUI();
    void init_Webview();
    void openWebview();
    void onUiCrossWebviewCallback(UiCrossWebview* view, int event);

    void onKeyPressed(engine::KeyCode key);
    void onKeyReleased(engine::KeyCode key);
    void OnClickBack_onAndroid();
    void onGmMsgEvent(engine::EventCustom* event);

    // ---- state, for tests ----
    GameSelectUI* getSelectUI() const { return m_pSelect; }
    engine::ui::Widget* getCloseButton() const { return m_pClose; }
    engine::ui::Layout* getTitleLayer() const { return m_pTitleLayer; }
    engine::ui::Widget* getStartButton() const { return m_pStartButton; }
    engine::ui::ImageView* getScenePicture() const { return m_pScenePicture; }
    engine::ui::ImageView* getClickStart() const { return m_pClickStart; }
    engine::Node* getLoadingArmature() const { return m_pLoading; }
    FinalChoice* getFinalChoice() const { return m_pFinalChoice; }
    GameShare* getShare() const;
    UiCrossWebview* getWebview() const { return m_pWebview; }
    UiAdjRoot* getRoot() const { return m_pRoot; }
    int selectedStage() const { return m_nSelectStage; }
    int pendingVideo() const { return m_nPendingVideo; }
    int webviewCountdown() const { return m_nWebviewCountdown; }
    bool startScreenShown() const { return m_bStartScreen; }
    bool goodEndingEarned() const { return m_bGoodEnding; }
    bool jumped() const { return m_bJump; }
    float musicTimer() const { return m_fMusicTimer; }

private:
    void initUI();
    void stopMusic();
    void addVideo(const char* name, bool skipHidden, void (StageSelect::*endAction)());
    bool videoReady();
    void markGuide(int id);
    bool guideNew(int id);
    void save();
    void contentError(const std::string& text);

    CStageInfoMgr* m_pStage = nullptr;
    CGameRecord* m_pRecord = nullptr;
    int m_nSelectStage = -1;
    int m_nPendingVideo = VIDEO_NONE;
    bool m_bStartScreen = false;
    bool m_bJump = false;
    bool m_bMusicPending = false;
    float m_fMusicTimer = 0.f;
    bool m_bGoodEnding = false;
    bool m_bAfterOpening = false;
    bool m_bAfterFinal = false;
    bool m_bAfterGood = false;
    UiAdjRoot* m_pRoot = nullptr;
    GameSelectUI* m_pSelect = nullptr;
    engine::ui::Widget* m_pClose = nullptr;
    FinalChoice* m_pFinalChoice = nullptr;
    engine::ui::Layout* m_pTitleLayer = nullptr;
    engine::ui::Widget* m_pStartButton = nullptr;
    engine::ui::ImageView* m_pScenePicture = nullptr;
    engine::ui::ImageView* m_pClickStart = nullptr;
    engine::Node* m_pLoading = nullptr;
    UiCrossWebview* m_pWebview = nullptr;
    int m_nWebviewCountdown = -1;
    engine::EventListenerKeyboard* m_pKeyboard = nullptr;
    engine::EventListenerCustom* m_pConsole = nullptr;
};
