#pragma once
// Rozuz's overlay in a stage: the guide talks of "game_field/config/guideDialog.slk" (paged by
// taps on the backdrop), the video cut-ins of dialogues 21-49, the stage controller's guide
// sequences 51, 52 and 55, the failure talk after a lost stage, and the win scene with its
// question ("btn_next" goes on to the result screen, "btn_continue" back to the stage). The play
// screen is locked (1) while a talk or a video runs and unlocked (2) when Rozuz has left or the
// video has ended; the result screen opens through the score function.
//
// Layout "game_field/ui/GameEnd/RozuzEndScene.ExportJson".
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/ui/Widget.h"

class UiColorText;
namespace engine {
class Armature;
enum class MovementEventType;
}  // namespace engine
namespace engine::ui {
class Button;
class ImageView;
class Layout;
class Text;
}  // namespace engine::ui

struct GuideDialogRow {
    std::string content;  // the talk, or a video name
    std::string appear;   // Rozuz's appear movement
};

class GameEndScene : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    using ScoreFunc = std::function<void(bool)>;
    using LockFunc = std::function<void(engine::Node*, int)>;
    using ClickFunc = std::function<void(engine::Ref*, TouchType)>;

    static constexpr const char* kLayout = "game_field/ui/GameEnd/RozuzEndScene.ExportJson";
    static constexpr const char* kTable = "game_field/config/guideDialog.slk";
    static constexpr const char* kRozuzFile = "game_field/arma/ui/ui_ingame_rozuz.ExportJson";
    static constexpr uint16_t kTalkGuide = 0, kTalkFail = 2, kTalkNone = 65535;
    enum : int {
        kTagWin = 20622,
        kTagBubbleReplay = 20623,
        kTagBlack = 20624,
        kTagTipNext = 20625,
        kTagTipContinue = 20626,
        kTagBubbleOk = 20628,
        kTagBonus = 20629,
    };
    static constexpr float kWindowWidth = 480.f, kWindowHeight = 90.f;

    static GameEndScene* create();
    GameEndScene();
    bool init() override;
    void update(float dt) override;

    void showGuideTalk(int id);
    void showEndScene(bool show, bool win);
    void StartDialog(int id);
    void showNextAnime();
    void AnimeCallBack_lose(engine::Armature* armature, engine::MovementEventType type, const std::string& name);
    void AnimeCallBack_win(engine::Armature* armature, engine::MovementEventType type, const std::string& name);
    void VideoCallBack();
    void onClickUiW(engine::Ref* sender, TouchType type);
    void loadDialogSlk();
    void addWinArma_and_Btn(engine::Armature* armature, engine::ui::Widget* button);
    void addWinButton_forBonus(engine::ui::Widget* button);
    engine::ui::Widget* getWinButton() const;
    void setScoreCallback(ScoreFunc f) { m_onScore = std::move(f); }
    void setScreenLockCallback(LockFunc f) { m_onLock = std::move(f); }
    void setOnClickWCallback(ClickFunc f) { m_onClick = std::move(f); }

    // A page as shown: the text behind an emoji tag "[act_emoji_N]" (13 characters from the tag's
    // start; empty when the page ends within them) and the tag's digit, -1 without a tag or when
    // the page ends before the digit. Pages under 11 characters carry no tag.
    struct Page {
        std::string text;
        int emoji = -1;
    };
    static Page ParsePage(const std::string& page);
    // The word id of a "lang_idx" text: the characters between the first and the last read as a
    // decimal number; 0 when that is no number or the text is shorter than three characters.
    static int WordOfLangIdx(const std::string& text);

    const std::map<int, GuideDialogRow>& table() const { return m_table; }
    const std::vector<std::string>& pages() const { return m_pages; }
    int pageIndex() const { return m_nPageIndex; }
    bool pageComplete() const { return m_bPageComplete; }
    float lineStep() const { return m_fLineStep; }
    float scrolledHeight() const { return m_fScrolled; }
    uint16_t talkMode() const { return m_nTalkMode; }
    int currentDialogue() const { return m_nCurDialog; }
    int voiceHandle() const { return m_nVoice; }
    const std::string& rozuzMovement() const { return m_strRozuzMove; }
    const std::string& winMovement() const { return m_strWinMove; }
    engine::ui::Widget* getLayout() const { return m_pLayout; }
    engine::Armature* rozuz() const { return m_pRozuz; }
    UiColorText* talkText() const { return m_pTalkText; }

private:
    void fitTipBox();
    void playRozuz(const std::string& movement);
    void playWin(const std::string& movement);
    void playVoice(const char* name);
    void lock(int event);
    void pageDone();
    const GuideDialogRow* rowOf(int id) const;

    uint16_t m_nTalkMode = kTalkNone;
    ScoreFunc m_onScore;
    float m_fIdle = 0.f;
    int m_nCurDialog = -1;
    int m_nPageIndex = 0;
    std::map<int, GuideDialogRow> m_table;
    std::vector<std::string> m_pages;
    engine::ui::Widget* m_pLayout = nullptr;
    engine::ui::Widget* m_pTip = nullptr;
    engine::ui::Widget* m_pTalk = nullptr;
    engine::ui::Widget* m_pBonus = nullptr;
    engine::ui::Text* m_pTalkLabel = nullptr;
    engine::ui::Widget* m_pWinButton = nullptr;
    engine::ui::Widget* m_pBubbleReplay = nullptr;
    engine::ui::Widget* m_pBubbleOk = nullptr;
    engine::ui::Widget* m_pBlack = nullptr;
    engine::Armature* m_pWin = nullptr;
    engine::Armature* m_pRozuz = nullptr;
    int m_nVoice = -1;
    UiColorText* m_pTalkText = nullptr;
    ClickFunc m_onClick;
    LockFunc m_onLock;
    engine::ui::Layout* m_pWindow = nullptr;
    bool m_bPageComplete = true;
    float m_fScrolled = 0.f;
    float m_fLineStep = 90.f;
    std::string m_strAppear = "in";
    std::string m_strRozuzMove;
    std::string m_strWinMove;
};
