// The stage model's play state: booking stage events, the outcome, the end sequence, hearts, the
// clock, chapters, guide tips, achievements, the HUD's refresh codes and the snapshot.
#include "Stage/CStageInfoMgr.h"

void CStageInfoMgr::ResetPlayState() {
    m_fSoonToEnd = -1.0f;
    m_nBeExtinct = 0;
    m_dwTimeExtinct = 0;
    m_bRefresh = false;
    m_bSoulBooked = false;
    m_vWantedToShow.clear();
    m_dwComboStart = 0;
    m_dwTraceEnd = 0;
    m_bKillChanged = false;
    m_chHeartsCode = 0;
    m_bClockChanged = false;
    m_chChapterFresh = 1;
    m_iUIAdjust = 0;
    m_nGuideTip = -1;
    m_bAchieveWaits = false;
    m_dwAchieveCommit = 0;
    m_vTabloidFresh.clear();
    m_setDoubleExtinct.clear();
    m_nCompleteKill = 0;
    m_setCompleteWanted.clear();
    m_iCompleteScore = 0;
    m_nLastKillScore = 0;
    m_nMaxCombo = 0;
    m_nCurCombo = 0;
    m_nLeftHP = 3;
    m_nStageState = 9;
    m_nEndScoreStep = 13;
    m_nClockDisc = 0;
    m_nClockCountdown = -1;
    m_nClockNotice = 0;
    m_iChapter = 0;
    m_nUnsoulKill = 0;
    m_nUnsoulWanted = 0;
    m_nMistakeKill = 0;
    m_iDurationPlayed = 0;
    m_bManualRetry = false;
    m_bComboTimeout = true;
}
