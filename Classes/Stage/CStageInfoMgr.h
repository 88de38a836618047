#pragma once
// The stage model: which stage is played, what its row of "game_field/config/stageInfo.slk" says,
// and the score state of the current play (StageScore.cpp).
//
// A process-wide singleton made by the boot task and kept for the whole run. The stage selection
// sets the stage id and calls WarmInit before a stage is entered; readers take the stage id, map
// id, stage name and the other row values from the public fields.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/TSingleton.h"
#include "Record/GameRecordEnv.h"

class NewFileReadSLK;
struct TABLOID_INFO;
namespace pelmobile {
struct Stage_Mgr_Serialize_Infos;
}

namespace stage_videos {
// The video request bits a stage's row asks for, in order: stage 3 asks for video 4; stage 7 for
// 6 when stages 2 to 6 have all three goal marks (bits 0-2 of goalMasks[stage]), and then also 5
// when stage 7 itself lacks one, else for 5.
std::vector<int16_t> requests(int stage, const uint8_t goalMasks[8]);
}  // namespace stage_videos

// The play state of a stage with its start values (WarmInit puts them back).
struct StagePlayState {
    float m_fSoonToEnd = -1.0f;    // end countdown in step units; negative: not running
    int16_t m_nBeExtinct = 0;      // deaths booked minus bodies removed
    uint32_t m_dwTimeExtinct = 0;  // game tick of the last booked rozuz; 0: none
    bool m_bRefresh = false;
    bool m_bSoulBooked = false;
    std::vector<int32_t> m_vWantedToShow;
    uint32_t m_dwComboStart = 0;
    uint32_t m_dwTraceEnd = 0;
    bool m_bKillChanged = false;
    int8_t m_chHeartsCode = 0;  // code 22 waits with this - 1
    bool m_bClockChanged = false;
    uint8_t m_chChapterFresh = 1;  // 1 code 25 waits, 2 a chapter move waits, 4 a real one
    int32_t m_iUIAdjust = 0;
    int16_t m_nGuideTip = -1;
    bool m_bAchieveWaits = false;
    uint32_t m_dwAchieveCommit = 0;
    std::vector<int32_t> m_vTabloidFresh;  // report ids of the newspaper queue, oldest first
    std::set<int32_t> m_setDoubleExtinct;
    int16_t m_nCompleteKill = 0;  // collected souls
    std::set<int32_t> m_setCompleteWanted;
    int32_t m_iCompleteScore = 0;
    int16_t m_nLastKillScore = 0;
    int16_t m_nMaxCombo = 0;
    int16_t m_nCurCombo = 0;
    int16_t m_nLeftHP = 3;
    int16_t m_nStageState = 9;     // 9 in play, 10 cleared, 11 failed, 12 won end scene
    int16_t m_nEndScoreStep = 13;  // 13 in play .. 16 show the end, 17 clear asked for
    int16_t m_nClockDisc = 0;
    int16_t m_nClockCountdown = -1;
    int16_t m_nClockNotice = 0;
    int32_t m_iChapter = 0;
    int16_t m_nUnsoulKill = 0;
    int16_t m_nUnsoulWanted = 0;
    int16_t m_nMistakeKill = 0;
    int32_t m_iDurationPlayed = 0;
    bool m_bManualRetry = false;  // the script declared the stage failed
    bool m_bComboTimeout = true;
    float m_fEndCountdownRun = 0.0f;  // unpaused step units since the end countdown started (trace only)
};

class CStageInfoMgr : public TSingleton<CStageInfoMgr>, public GameRecordStageView, public StagePlayState {
public:
    static constexpr const char* kTablePath = "game_field/config/stageInfo.slk";
    static constexpr const char* kIndexColumn = "stageID";
    static constexpr size_t kDescSize = 255;
    static constexpr size_t kMusicSize = 100;

    // Stage id -1, no table, no tips shown, then WarmInit(50). Installs itself as the player
    // record's stage view.
    CStageInfoMgr();
    ~CStageInfoMgr() override;
    CStageInfoMgr(const CStageInfoMgr&) = delete;
    CStageInfoMgr& operator=(const CStageInfoMgr&) = delete;

    // ---- the stage table ---------------------------------------------------------------------
    // Resets the play state, empties the row's lists, stores the cut-opening code (50 play the
    // opening, 51 restarted after a skipped opening, 52 opening may be skipped) and loads the row
    // of the current stage id. False when the stage id is not in the table.
    bool WarmInit(int16_t code);
    // Loads the current stage's row (the table itself on first use). False when the table cannot
    // be read or has no row for the stage: the stage fields are then left as they were.
    bool LoadStageInfo();
    const char* getDescPic() const { return m_szDescPic; }
    const char* getDescAnime() const { return m_szDescAnime; }
    const char* getBGMSelect() const { return m_szBGMctrl; }
    // The row filter of the stage tables: the UseStage list of the reader's current row holds the
    // current stage name (exactly); `ifEmpty` when the list is empty or missing.
    bool FindNameInSlkCol(NewFileReadSLK* reader, bool ifEmpty) const;
    // Stages 2 to 7 and 11.
    bool IsMainLineStage() const;
    int GetCurStageId() const { return m_iStageId; }
    // The soul parameter of the sacrifice `id` (its second parameter through `second`), -1 (and
    // `second` untouched) when the object is no sacrifice.
    int32_t CheckSacrifice(int32_t id, int32_t& second) const;
    // The loaded table, null before the first successful load.
    NewFileReadSLK* table() const { return m_pTable; }

    // ---- scoring (StageScore.cpp) -------------------------------------------------------------
    // Event types of Ruin.
    enum : int16_t {
        kRuinRozuz = 0,        // an actor died; value: the killer's multi-kill counter, or null
        kRuinBodyRemoved = 1,  // its dead body was removed
        kRuinObjEnd = 2,       // a mutual object's life ended; value 1 breaks the combo
        kRuinCatch = 3,        // an angel caught the player
        kRuinSoul = 8,         // a soul was collected; value: its score
    };
    // Refresh codes of getRefreshState and getRefreshTabloid.
    enum : int16_t {
        kRefreshNone = 18,
        kRefreshSoul = 19,
        kRefreshWanted = 20,
        kRefreshCombo = 21,
        kRefreshHearts = 22,
        kRefreshTabloid = 23,
        kRefreshClock = 24,
        kRefreshChapter = 25,
        kRefreshUIAdjust = 26,
        kRefreshGuideTip = 27,
        kRefreshAchieve = 28,
    };
    static constexpr float kEndCountdown = 200.0f;  // step units
    static constexpr uint32_t kRozuzCloseMs = 8000;
    static constexpr uint32_t kComboTimeoutMs = 20000;
    static constexpr uint32_t kOpeningSkipMs = 1000;
    static constexpr uint32_t kAchieveDelayMs = 15000;

    // Books a stage event of object `id`.
    void Ruin(int32_t id, int16_t type, int16_t* value);
    // Once per unpaused step: the open-rozuz check, the achievement commit, the combo timeout, the
    // opening skip window and the end countdown.
    void Update(float step);
    // The next refresh code for the HUD, with its value; 18 when nothing (more) waits. With
    // clockOnly only the clock's code 24 is handed out.
    int16_t getRefreshState(int32_t& value, bool clockOnly);
    // The oldest newspaper report waiting: 23 and the report (kept) without pop, 18 after removing
    // it with pop; 18 when none waits. Reports the stage controller no longer holds are dropped.
    int16_t getRefreshTabloid(TABLOID_INFO*& report, bool pop);
    // Queues a report for the HUD (by its id).
    void setTabloid(const TABLOID_INFO* report);
    // Re-evaluates the outcome: failed (hours, hearts, the fail flag), the end by the milestones,
    // cleared by the kill target.
    void setStageState();
    // Set the outcome or the end step from outside the model (the HUD, its end scenes, the
    // result screen); a change writes its trace line ("stage: state N", "stage: end step N").
    void moveStageState(int16_t state);
    void moveEndStep(int16_t step);
    // One heart down (delta < 0) or up (delta > 0); returns the hearts.
    int16_t AdjustHpState(int32_t delta);
    void setGameFail();
    // The immediate clear; returns 1.
    int jumpEndScore();
    // -1: the clock's hour passed; another negative v: a countdown of v + 100 hours; v >= 0: the
    // hour.
    void setClockMove(int16_t value);
    // *args[0] the kill target, *args[1] ... the milestones up to the first negative one, at most
    // `count` pointers.
    void resetUIKillProcess(int32_t* const* args, size_t count);
    void setUIAdjust(int32_t value);
    // chapter >= 0: the new chapter (quiet: no real move); -1 returned. Negative: the hub's query,
    // 1 (real move) or 0 when a move waits, else -1.
    int32_t gsChapterChange(int32_t chapter, bool quiet);
    // Shows a first-time guide tip (ids 0 to 19 once per player record); false when not shown.
    bool TriggerJackaroo(int16_t tip);
    bool gainFirstJackaroo(int16_t tip, bool mark);
    // A camera trace starts (true: the combo timer stops) or ended (false: it restarts).
    void lockComboMode(bool lock);
    // From the achievements: one completed now (true) or progress that will be committed later.
    void CompleteAchievement(bool now);
    // The stage's embedded achievements: -1 the kill and combo ones, 106 the gallery's, else the
    // wanted target at that position.
    void CalcEmbeddedAchieve(int16_t index);
    void Serialization(pelmobile::Stage_Mgr_Serialize_Infos& record) const;
    void Deserialization(const pelmobile::Stage_Mgr_Serialize_Infos& record);
    // Whether the kill target (when the stage has one) is reached.
    bool KillTargetReached() const { return m_nKillTarget >= 1 && m_nCompleteKill >= m_nKillTarget; }

    // ---- the stage row (public for the readers) ---------------------------------------------
    int32_t m_iStageId = -1;
    int32_t m_iMapId = 0;
    std::string m_strStageName;
    int16_t m_nKillTarget = 0;               // first killCount value; 0 = none
    std::vector<int16_t> m_vKillMilestones;  // further killCount values
    std::vector<int32_t> m_vKillWanted;      // object ids of the wanted targets
    std::map<int32_t, std::pair<int32_t, int32_t>> m_mSacrifices;
    int32_t m_aAreaLimit[4] = {0, 0, 0, 0};
    int16_t m_nHourTicks = 0;               // hourTicks x 60
    int16_t m_nTimeLimit = 0;               // game hours left
    std::vector<int16_t> m_vShaderPresets;  // by chapter
    int32_t m_iMenuControlObj = 0;
    int32_t m_iAirCraft = 0;
    int16_t m_nCutOpening = 50;
    uint32_t m_dwShownTips = 0;  // bit n: first-time guide tip n was shown

    // ---- the player record's view --------------------------------------------------------------
    int stageId() const override { return m_iStageId; }
    void setStageId(int id) override { m_iStageId = id; }
    int stageState() const override { return m_nStageState; }
    int completeScore() const override { return m_iCompleteScore; }
    void setCompleteScore(int score) override { m_iCompleteScore = score; }
    int completeKill() const override { return m_nCompleteKill; }
    int maxCombo() const override { return m_nMaxCombo; }
    int leftHP() const override { return m_nLeftHP; }
    int mistakeKill() const override { return m_nMistakeKill; }
    int unsoulKill() const override { return m_nUnsoulKill; }
    int durationPlayed() const override { return m_iDurationPlayed; }
    void setDurationPlayed(int seconds) override { m_iDurationPlayed = seconds; }
    std::vector<int> killCounts() const override;
    std::vector<int> killWanted() const override { return {m_vKillWanted.begin(), m_vKillWanted.end()}; }
    bool goalReached(int goal) const override { return m_setCompleteWanted.count(goal) != 0; }
    uint32_t keptBits() const override { return m_dwShownTips; }
    void setKeptBits(uint32_t bits) override { m_dwShownTips = bits; }
    uint32_t gameTick() const override;

protected:
    // The play state's start values.
    void ResetPlayState();
    // The stage videos of the loaded row.
    void RequestStageVideos();
    // Kills or combo changed (code 21), hearts changed (code 22 with value 1).
    void KillsChanged();
    void HeartsChanged();
    // The end countdown starts over (200 step units).
    void startEndCountdown();

    NewFileReadSLK* m_pTable = nullptr;
    char m_szDescPic[kDescSize] = {};
    char m_szDescAnime[kDescSize] = {};
    char m_szBGMctrl[kMusicSize] = {};

public:
    // 1 while a circular camera mask is open, 0 after it closed, -1 before (the stage
    // controller's).
    int16_t m_nMaskState = -1;
};
