#pragma once
// The result screen of a stage: the five score lines (kills, best combo, wanted targets, multi-
// kills or the office's time bonus, hearts left), the total, one portrait per wanted target with
// the killed ones marked, the player's ranking for the stage with its lazily built list, and an
// indicator that spins while scores wait to be sent. Made hidden once per play by the play scene
// and opened by the HUD at the stage's end; it reports the end of the play through its stage-life
// function (4 won, 2 failed) at most once, and forwards every finished click to the play scene,
// which changes the scene.
//
// Layout "game_field/ui/GameScore/GameScore.ExportJson".
//
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "Scene/RankWindow.h"
#include "engine/Node.h"
#include "engine/ui/Widget.h"

class CGameRecord;
class CStageInfoMgr;
class GameRankingBonus;
class GameRankingList;
class GameShare;
namespace engine {
class Armature;
}
namespace engine::ui {
class ImageView;
class ScrollView;
class Slider;
}  // namespace engine::ui

// What the score lines are computed from (the stage model's counters at the screen's opening).
struct ScoreLineInput {
    int stageId = 0;
    int kills = 0;         // K
    int lateKills = 0;     // L: counted in K, not scored
    int bestCombo = 0;     // C
    int total = 0;         // T, before the end bonus
    int wantedKilled = 0;  // N
    int lateWanted = 0;    // M
    int wrongKills = 0;    // W (office)
    int officeTime = 0;    // t (office)
    int hearts = 0;        // H
    int killTarget = 0;    // A
};

// The texts of the lines; wantedFilled false: the wanted line keeps its text (stage 9).
struct ScoreLines {
    std::string killCount, killScore, comboCount, comboScore, wantedScore, aoeCount, aoeScore, heartScore;
    bool wantedFilled = true;
    long long wantedAmount = 0;
    long long multiAmount = 0;
};

class GameScore : public engine::Node {
public:
    using TouchType = engine::ui::Widget::TouchEventType;
    using ClickFunc = std::function<void(engine::Ref*, TouchType)>;
    using LockFunc = std::function<void(engine::Node*, int)>;
    using LifeFunc = std::function<void(int)>;

    static constexpr const char* kLayout = "game_field/ui/GameScore/GameScore.ExportJson";
    static constexpr const char* kTargetFolder = "game_field/img/mutual/target/ui_target_s";
    enum : int { kTagRankList = 20630, kTagMainMenu = 20631, kTagReplay = 20633, kTagNext = 20634 };

    static GameScore* create();
    GameScore();
    ~GameScore() override;
    bool init() override;
    void update(float dt) override;

    void showScoreScene(bool show, bool win);
    void setHeartMaxCount(int count) { m_nHeartMax = count; }
    void setOnClickWCallback(ClickFunc f) { m_onClick = std::move(f); }
    void setScreenLockCallback_score(LockFunc f) { m_onLock = std::move(f); }
    void setStageLifeCallback(LifeFunc f) { m_onLife = std::move(f); }
    void setShareUiData(GameShare* share) { m_pShare = share; }
    void jumpToNextStage();
    int TryToCloseAllList();
    void rankListCallback() {}
    void onClickUiW(engine::Ref* sender, TouchType type);

    // The ranking list's operations.
    void setRankScroll(int first, int last, bool append) { m_window.setRankScroll(first, last, append); }
    void setRankingData(engine::ui::Widget* row, int rank, const std::string& name, int score);
    void scrollEvent(engine::Ref*, int type) { m_window.scrollEvent(type); }
    void sliderCallback(engine::Ref*, int type) { m_window.sliderCallback(type); }
    void checkRankListRefresh(int first, int last) { m_window.checkRankListRefresh(first, last); }

    // The lines for these counters.
    static ScoreLines ComputeLines(const ScoreLineInput& in);
    // A stage-10 score as shown: rounded down to a multiple of 100 (toward zero).
    static long long ShownScore(int stageId, long long score) { return stageId == 10 ? score / 100 * 100 : score; }

    engine::ui::Widget* getLayout() const { return m_pLayout; }
    engine::Armature* getUploadIndicator() const { return m_pUpload; }
    const RankWindow& rankWindow() const { return m_window; }
    RankWindow& rankWindow() { return m_window; }
    const std::vector<engine::ui::ImageView*>& portraits() const { return m_vPortraits; }
    GameRankingList* stageRanking() const { return m_pRankList; }
    GameRankingBonus* bonusRanking() const { return m_pRankBonus; }
    GameShare* shareCard() const { return m_pShare; }
    int wantedAmount() const { return int(m_nWantedAmount); }

private:
    void initUI();
    void initRankList();
    void initStars_and_Targets();
    void setKill_Combo_Score();
    void setTargetScore();
    void setMultiScore();
    void setHeartCount(int hearts);
    void fillOwnRow();
    ScoreLineInput counters() const;
    void setLine(const char* panel, const char* label, const std::string& text);

    int m_nHeartMax = 0;
    long long m_nWantedAmount = 0;
    CGameRecord* m_pRecord = nullptr;
    CStageInfoMgr* m_pStage = nullptr;
    ClickFunc m_onClick;
    LockFunc m_onLock;
    LifeFunc m_onLife;
    engine::ui::Widget* m_pLayout = nullptr;
    std::vector<engine::ui::ImageView*> m_vPortraits;
    std::vector<engine::ui::ImageView*> m_vHearts;
    GameRankingList* m_pRankList = nullptr;
    GameRankingBonus* m_pRankBonus = nullptr;
    RankWindow m_window;
    float m_fUploadTimer = 0.f;
    engine::Armature* m_pUpload = nullptr;
    GameShare* m_pShare = nullptr;
    bool m_bLifeReported = false;
    ScoreLines m_lines;
};
