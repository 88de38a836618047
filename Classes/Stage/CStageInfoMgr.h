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

namespace stage_videos {
// The video request bits a stage's row asks for, in order: stage 3 asks for video 4; stage 7 for
// 6 when stages 2 to 6 have all three goal marks (bits 0-2 of goalMasks[stage]), and then also 5
// when stage 7 itself lacks one, else for 5.
std::vector<int16_t> requests(int stage, const uint8_t goalMasks[8]);
}  // namespace stage_videos

class CStageInfoMgr : public TSingleton<CStageInfoMgr>, public GameRecordStageView {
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
    // of the current stage id.
    void WarmInit(int16_t code);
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

    // ---- the stage row (public for the readers) ---------------------------------------------
    int32_t m_iStageId = -1;
    int32_t m_iMapId = 0;
    std::string m_strStageName;
    int16_t m_nKillTarget = 0;                 // first killCount value; 0 = none
    std::vector<int16_t> m_vKillMilestones;    // further killCount values
    std::vector<int32_t> m_vKillWanted;        // object ids of the wanted targets
    std::map<int32_t, std::pair<int32_t, int32_t>> m_mSacrifices;
    int32_t m_aAreaLimit[4] = {0, 0, 0, 0};
    int16_t m_nHourTicks = 0;                  // hourTicks x 60
    int16_t m_nTimeLimit = 0;                  // game hours left
    std::vector<int16_t> m_vShaderPresets;     // by chapter
    int32_t m_iMenuControlObj = 0;
    int32_t m_iAirCraft = 0;
    int16_t m_nCutOpening = 50;
    uint32_t m_dwShownTips = 0;                // bit n: first-time guide tip n was shown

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

    NewFileReadSLK* m_pTable = nullptr;
    char m_szDescPic[kDescSize] = {};
    char m_szDescAnime[kDescSize] = {};
    char m_szBGMctrl[kMusicSize] = {};

    // ---- the play state ----------------------------------------------------------------------
public:
    float m_fSoonToEnd = -1.0f;
    int16_t m_nBeExtinct = 0;
    uint32_t m_dwTimeExtinct = 0;
    bool m_bRefresh = false;
    bool m_bSoulBooked = false;
    std::vector<int32_t> m_vWantedToShow;
    uint32_t m_dwComboStart = 0;
    uint32_t m_dwTraceEnd = 0;
    bool m_bKillChanged = false;
    int8_t m_chHeartsCode = 0;
    bool m_bClockChanged = false;
    uint8_t m_chChapterFresh = 1;
    int32_t m_iUIAdjust = 0;
    int16_t m_nGuideTip = -1;
    bool m_bAchieveWaits = false;
    uint32_t m_dwAchieveCommit = 0;
    std::vector<int32_t> m_vTabloidFresh;      // report ids of the newspaper queue, oldest first
    std::set<int32_t> m_setDoubleExtinct;
    int16_t m_nCompleteKill = 0;
    std::set<int32_t> m_setCompleteWanted;
    int32_t m_iCompleteScore = 0;
    int16_t m_nLastKillScore = 0;
    int16_t m_nMaxCombo = 0;
    int16_t m_nCurCombo = 0;
    int16_t m_nLeftHP = 3;
    int16_t m_nStageState = 9;
    int16_t m_nEndScoreStep = 13;
    int16_t m_nClockDisc = 0;
    int16_t m_nClockCountdown = -1;
    int16_t m_nClockNotice = 0;
    int32_t m_iChapter = 0;
    int16_t m_nUnsoulKill = 0;
    int16_t m_nUnsoulWanted = 0;
    int16_t m_nMistakeKill = 0;
    int32_t m_iDurationPlayed = 0;
    bool m_bManualRetry = false;
    bool m_bComboTimeout = true;
    int16_t m_nMaskState = -1;
};
