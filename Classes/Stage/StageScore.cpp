// The stage model's play state: booking stage events, the outcome, the end sequence, hearts, the
// clock, chapters, guide tips, achievements, the HUD's refresh codes and the snapshot.
#include "Stage/CStageInfoMgr.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "Protocol/SaveRecordUtil.h"
#include "Protocol/SaveRecords.h"
#include "Record/AchieveMgr.h"
#include "Record/GameRecord.h"
#include "Stage/CityMgr.h"
#include "Stage/StageDebugText.h"
#include "Stage/TabloidMgr.h"
#include "engine/Log.h"

// Assigns a default-constructed StagePlayState over that base part only: each play field returns
// to its initial value, while members declared in CStageInfoMgr itself keep theirs.
void CStageInfoMgr::ResetPlayState() { static_cast<StagePlayState&>(*this) = StagePlayState(); }

namespace {

uint32_t now() { return CityMgr::getGameTick(); }

// A tick stored as a mark or timer: 0 means "off", so a mark taken at tick 0 is stored as 1.
uint32_t markOf(uint32_t tick) { return tick == 0 ? 1 : tick; }

// Whether `tick` is more than `ms` after `mark`, across the 32-bit wrap.
bool moreThanAfter(uint32_t tick, uint32_t mark, uint32_t ms) { return int32_t(tick - mark) > int32_t(ms); }

// Clamps where a plain cast would wrap: 40000 becomes 32767 instead of a negative number.
int16_t saturate16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// m_bRefresh is the gate getRefreshState tests first; a change flag set without it would stay
// unseen until something else opened the gate.
void CStageInfoMgr::KillsChanged() {
    m_bKillChanged = true;
    m_bRefresh = true;
}

// The code is one above the value the HUD receives: 2 is delivered as 1, while a restore books 1,
// which is delivered as 0. Zero means nothing is pending.
void CStageInfoMgr::HeartsChanged() {
    m_chHeartsCode = 2;
    m_bRefresh = true;
}

// ---------------------------------------------------------------------------------------------
// Booking

void CStageInfoMgr::Ruin(int32_t id, int16_t type, int16_t* value) {
    if (type == kRuinRozuz) engine::log("stage model: rozuz of object %d booked (Ruin type 0)", int(id));
    else if (type == kRuinSoul)
        engine::log("stage model: soul worth %d collected (Ruin type 8)", value ? int(*value) : 0);
    // In state 11 the stage has already stopped. A soul arriving now still raises the kill count
    // and the late counters, but adds no score and triggers no outcome check. Other events only
    // clear the last kill score, so hearts, combo and the open body count stay as they were.
    if (m_nStageState == 11) {
        if (type == kRuinSoul && value && *value >= 1) {
            ++m_nCompleteKill;
            ++m_nUnsoulKill;
            if (*value > 1000) ++m_nUnsoulWanted;
            CalcEmbeddedAchieve(-1);
            engine::log("stage: late kill: kills %d, late kills %d, late wanted kills %d, score %d",
                        int(m_nCompleteKill), int(m_nUnsoulKill), int(m_nUnsoulWanted), int(m_iCompleteScore));
        }
        m_nLastKillScore = 0;
        return;
    }
    switch (type) {
        case kRuinRozuz: {
            // Rises with each rozuz and falls with each kRuinBodyRemoved; Update forces it back to
            // zero when the close time runs out.
            ++m_nBeExtinct;
            int32_t score = 300;
            if (value) {
                // value is both input and output: the incoming count is read first, then raised by
                // 4. With 5 coming in, 9 goes back and the score is 300 + 800 = 1100; with 8 it is
                // 300 + 400 = 700; below 4 it stays 300. Stage 11 raises the count too but gives
                // no bonus.
                const int16_t c = *value;
                *value = saturate16(int32_t(c) + 4);
                if (m_iStageId != 11) {
                    if (c >= 4 && c <= 7) score += 800;
                    else if (c >= 8) score += 400;
                }
            }
            KillsChanged();
            // One mark restarts two timeouts in Update: the one that ends the combo and the one
            // that gives up on unclosed bodies.
            m_dwComboStart = m_dwTimeExtinct = markOf(now());
            m_setDoubleExtinct.insert(id);
            bool wanted = false;
            // A wanted id is paid for by one rozuz only. The test stands outside the loop because
            // the loop itself inserts the id; testing per position would skip later positions that
            // list the same id.
            if (!m_setCompleteWanted.count(id)) {
                // Each position that lists the id counts on its own.
                for (size_t i = 0; i < m_vKillWanted.size(); ++i) {
                    if (m_vKillWanted[i] != id) continue;
                    wanted = true;
                    CalcEmbeddedAchieve(int16_t(i));
                    m_setCompleteWanted.insert(id);
                    m_vWantedToShow.push_back(id);
                    // The set already holds this id, so the first target adds 1000 and the second
                    // 2000. An id listed at two positions adds the same amount twice, since the
                    // second insert leaves the size unchanged.
                    score += 1000 * int32_t(m_setCompleteWanted.size());
                }
            }
            m_nLastKillScore = saturate16(score);
            // In stage 11 a kill that matched no wanted position is a mistake: it costs a heart,
            // earns no score and ends the combo.
            if (m_iStageId == 11 && !wanted) {
                ++m_nMistakeKill;
                // Set to -1 because the shared increment below brings it to 0; setting 0 here
                // would start a new combo of 1 with the mistaken kill.
                m_nCurCombo = -1;
                m_nLastKillScore = 0;
                if (m_nLeftHP >= 1) {
                    --m_nLeftHP;
                    HeartsChanged();
                }
                setStageState();
            }
            ++m_nCurCombo;
            if (m_nCurCombo > m_nMaxCombo) m_nMaxCombo = m_nCurCombo;
            // Runs after the maximum has been raised, because the combo achievements read
            // m_nMaxCombo.
            CalcEmbeddedAchieve(-1);
            break;
        }
        case kRuinBodyRemoved:
            // Works as a toggle: a removal takes out the id its rozuz put in, and a removal
            // without a listed rozuz puts the id in. Whatever is left at the timeout therefore
            // names an unmatched event.
            if (!m_setDoubleExtinct.erase(id)) m_setDoubleExtinct.insert(id);
            --m_nBeExtinct;
            if (m_nBeExtinct <= 0) setStageState();
            break;
        case kRuinObjEnd:
            if (value && *value == 1 && m_nCurCombo >= 1) {
                m_nCurCombo = 0;
                KillsChanged();
            }
            break;
        case kRuinCatch:
            // A catch breaks a running combo and takes one heart, never going below zero. The
            // outcome check follows even when nothing was left to take.
            if (m_nCurCombo >= 1) {
                m_nCurCombo = 0;
                KillsChanged();
            }
            if (m_nLeftHP >= 1) {
                --m_nLeftHP;
                HeartsChanged();
            }
            engine::log("stage model: angel catch booked, hearts %d (Ruin type 3)", int(m_nLeftHP));
            setStageState();
            break;
        case kRuinSoul:
            // The kill and its score are booked when the soul is collected, not at the rozuz,
            // which only fills m_nLastKillScore. A null, zero or negative worth books nothing.
            if (!value || *value < 1) break;
            ++m_nCompleteKill;
            m_iCompleteScore += *value;
            // Needs the kill count raised above, since the target and milestone achievements
            // compare against it.
            CalcEmbeddedAchieve(-1);
            m_bSoulBooked = true;
            m_bRefresh = true;
            setStageState();
            break;
        default: break;
    }
}

void CStageInfoMgr::moveStageState(int16_t state) {
    if (state == m_nStageState) return;
    m_nStageState = state;
    engine::log("stage: state %d", int(state));
}

// Moves the end step and logs real changes only. Update changes the step directly when the
// countdown runs out and writes its own log line there.
void CStageInfoMgr::moveEndStep(int16_t step) {
    if (step == m_nEndScoreStep) return;
    m_nEndScoreStep = step;
    engine::log("stage: end step %d", int(step));
}

// Starts the wait that Update counts down. m_fEndCountdownRun adds up the time really spent and is
// used for the log line at the end of the wait.
void CStageInfoMgr::startEndCountdown() {
    m_fSoonToEnd = kEndCountdown;
    m_fEndCountdownRun = 0.0f;
}

// Decides the outcome from hearts, hours, retry flag and kills, so it must run after those fields
// are updated. It may be called at any time: the end step is pushed to 15 only from 14 or below,
// and the state leaves 9 only once, so repeated calls do not restart a running countdown.
void CStageInfoMgr::setStageState() {
    // Only an hour limit of exactly 0 fails the stage; a negative limit never does, and
    // setClockMove does not count it down.
    const bool failed = m_nTimeLimit == 0 || m_nLeftHP < 1 || m_bManualRetry;
    bool stop = failed;
    const size_t n = m_vKillMilestones.size();
    // Four or more milestones whose first and last are equal stop the stage at that number of
    // kills: with 10, 10, 10, 10 the tenth kill sets stop, even with hearts and hours left.
    if (n >= 4 && m_vKillMilestones.front() == m_vKillMilestones.back() && m_nCompleteKill >= m_vKillMilestones.front())
        stop = true;
    if (stop && m_nEndScoreStep <= 14) {
        startEndCountdown();
        moveEndStep(15);
    }
    if (m_nStageState == 9) {
        // The order of the two tests decides the result: stop proposes 11, then a reached kill
        // target overrides it with 10. The end step may already stand at 15 in both cases.
        int16_t state = 9;
        if (stop) state = 11;
        // A clear counts even when the last heart or hour went in the same event.
        if (KillTargetReached()) state = 10;
        if (state != 9) {
            moveStageState(state);
            engine::log("stage: kills %d of %d, score %d, hearts %d, hours left %d", int(m_nCompleteKill),
                        int(m_nKillTarget), int(m_iCompleteScore), int(m_nLeftHP), int(m_nTimeLimit));
            startEndCountdown();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The step

void CStageInfoMgr::Update(float step) {
    const uint32_t t = now();
    // The time runs from the latest rozuz, so a series of kills keeps postponing this check. A
    // count other than zero is reported, then count, mark and ids are cleared together so that the
    // next rozuz starts from a clean balance.
    if (m_dwTimeExtinct != 0 && moreThanAfter(t, m_dwTimeExtinct, kRozuzCloseMs)) {
        if (m_nBeExtinct > 0) {
            StageDebugText("vill rozuz unclosed!: num = %d", int(m_nBeExtinct));
            if (!m_setDoubleExtinct.empty()) StageDebugText("Suspicious vill is %d", *m_setDoubleExtinct.begin());
        } else if (m_nBeExtinct < 0) {
            StageDebugText("vill rozuz overflow!: num = %d", -int(m_nBeExtinct));
        }
        m_nBeExtinct = 0;
        m_dwTimeExtinct = 0;
        m_setDoubleExtinct.clear();
    }
    // This field holds the time the commit is due, not the time it was requested, hence the margin
    // of 0 ms. A commit due now runs on the first update with a later tick.
    if (m_dwAchieveCommit != 0 && moreThanAfter(t, m_dwAchieveCommit, 0)) {
        if (CGameRecord* record = CGameRecord::m_sSingleton) record->CommitAchieve(false);
        m_dwAchieveCommit = 0;
    }
    // A zero start mark means the combo is locked, so it cannot time out until
    // lockComboMode(false) sets a new mark.
    if (m_nCurCombo >= 1 && m_dwComboStart != 0 && moreThanAfter(t, m_dwComboStart, kComboTimeoutMs)) {
        m_nCurCombo = 0;
        KillsChanged();
    }
    if (m_nCutOpening == 52 && m_dwTraceEnd != 0 && moreThanAfter(t, m_dwTraceEnd, kOpeningSkipMs)) m_nCutOpening = 53;
    if (m_fSoonToEnd > 0.0f) {
        m_fSoonToEnd -= step;
        m_fEndCountdownRun += step;
        if (m_fSoonToEnd <= 0.0f) {
            // Below zero marks the countdown as spent. The test above for a positive value then
            // keeps this block from running again until startEndCountdown.
            m_fSoonToEnd = -1.0f;
            const int16_t before = m_nEndScoreStep;
            // Stage 2, once cleared, does not advance the step here but posts tip 54 and hands it
            // to the hub.
            if (m_iStageId == 2 && m_nStageState == 10) {
                // The stage controller moves the end step on when this tip ends.
                m_nGuideTip = 54;
                m_bRefresh = true;
                if (CityMgr* city = CityMgr::m_sSingleton) city->JackarooTipProcess(nullptr, 54);
            } else if (m_nEndScoreStep == 17) {
                // Step 17 is entered by jumpEndScore from 13 and leads back to 16; other steps go
                // up by one, such as 15 to 16.
                m_nEndScoreStep = 16;
            } else {
                ++m_nEndScoreStep;
            }
            if (m_nEndScoreStep != before)
                engine::log("stage: end step %d after %.0f units", int(m_nEndScoreStep), double(m_fEndCountdownRun));
        }
    }
}

// Skips ahead in the end sequence. With no countdown running, a decided stage goes straight to
// step 16 and an undecided one is left alone. During a countdown only step 13 reacts, moving to
// 17, and the countdown itself keeps running. The result is 1 in every case.
int CStageInfoMgr::jumpEndScore() {
    if (m_fSoonToEnd <= 0.0f) {
        if (m_nStageState != 9) moveEndStep(16);
    } else if (m_nEndScoreStep == 13) {
        moveEndStep(17);
    }
    return 1;
}

// The flag stays set, so each later outcome check counts as failed too. If the kill target is
// already met while the state is still 9, the stage nevertheless ends as 10.
void CStageInfoMgr::setGameFail() {
    m_bManualRetry = true;
    setStageState();
}

// ---------------------------------------------------------------------------------------------
// Hearts, clock, kill target, chapters

int16_t CStageInfoMgr::AdjustHpState(int32_t delta) {
    // Only the sign of delta matters: -3 takes one heart, just as -1 does. Hearts stay within 0 to
    // 3, and a call that hits either limit returns early without a HUD refresh or an outcome
    // check.
    if (delta == 0) return m_nLeftHP;
    if (delta < 0) {
        if (--m_nLeftHP < 0) {
            m_nLeftHP = 0;
            return m_nLeftHP;
        }
    } else if (++m_nLeftHP >= 4) {
        m_nLeftHP = 3;
        return m_nLeftHP;
    }
    HeartsChanged();
    setStageState();
    return m_nLeftHP;
}

// The argument selects one of three actions: -1 advances the clock by an hour, another negative
// value sets the countdown to value + 100 (-95 gives 5), and zero or more sets the dial directly.
void CStageInfoMgr::setClockMove(int16_t value) {
    m_bClockChanged = true;
    m_bRefresh = true;
    m_nClockNotice = 1;
    if (value == -1) {
        m_nClockDisc = int16_t((m_nClockDisc + 1) % 24);
        // The countdown is lowered first because the limit then copies it: with countdown 5 and
        // limit 9, both become 4. A negative countdown is off, and the limit goes from 9 to 8 on
        // its own. On reaching 0 the outcome check below fails the stage.
        if (m_nClockCountdown >= 1) --m_nClockCountdown;
        if (m_nTimeLimit >= 1) m_nTimeLimit = m_nClockCountdown < 0 ? int16_t(m_nTimeLimit - 1) : m_nClockCountdown;
        setStageState();
    } else if (value < 0) {
        m_nClockCountdown = int16_t(value + 100);
    } else {
        m_nClockDisc = value;
    }
}

// Takes the kill target from the first pointer and the milestones from the rest, up to a null
// pointer or a negative number. Kills and combo restart at zero, but the score is kept. Without a
// first argument nothing changes.
void CStageInfoMgr::resetUIKillProcess(int32_t* const* args, size_t count) {
    if (!args || count == 0 || !args[0]) return;
    m_nKillTarget = int16_t(*args[0]);
    m_vKillMilestones.clear();
    for (size_t i = 1; i < count && args[i] && *args[i] >= 0; ++i) m_vKillMilestones.push_back(int16_t(*args[i]));
    m_nCompleteKill = 0;
    m_nCurCombo = 0;
    m_nMaxCombo = 0;
    m_iUIAdjust = 100;
    m_bRefresh = true;
}

// Only a positive value is delivered; zero or less drops an adjustment not yet fetched.
void CStageInfoMgr::setUIAdjust(int32_t value) {
    m_iUIAdjust = value;
    m_bRefresh = true;
}

// With a chapter of 0 or more this sets it; with a negative one it asks for news. The flag bits
// are 1 for the HUD, 2 for this query and 4 for a change that was not quiet. The query gives 1 for
// a normal change, 0 for a quiet one and -1 when there is nothing new.
int32_t CStageInfoMgr::gsChapterChange(int32_t chapter, bool quiet) {
    if (chapter >= 0) {
        if (chapter != m_iChapter) {
            m_iChapter = chapter;
            m_chChapterFresh = quiet ? 3 : 7;
            m_bRefresh = true;
        }
        return -1;
    }
    if (!(m_chChapterFresh & 2)) return -1;
    const int32_t real = (m_chChapterFresh & 4) ? 1 : 0;
    // Clears bits 2 and 4 so the change is answered once, and leaves bit 1 for getRefreshState,
    // which may run before or after.
    m_chChapterFresh &= uint8_t(~6u);
    return real;
}

// ---------------------------------------------------------------------------------------------
// Guide tips, combo lock, achievements

bool CStageInfoMgr::TriggerJackaroo(int16_t tip) {
    if (m_nStageState == 11) return false;
    // Tips 0 to 19 each own a bit and show once; higher tips may repeat. There is a single slot,
    // so a new tip replaces one the HUD has not fetched yet.
    if (tip >= 0 && tip <= 19) {
        if (m_dwShownTips & (1u << tip)) return false;
        m_dwShownTips |= 1u << tip;
    }
    m_nGuideTip = tip;
    m_bRefresh = true;
    return true;
}

// With mark set, records the tip as shown and returns false; otherwise tells whether it is still
// unshown. Tips above 19 have no bit and return true either way.
bool CStageInfoMgr::gainFirstJackaroo(int16_t tip, bool mark) {
    if (tip > 19) return true;
    const uint32_t bit = tip >= 0 ? 1u << tip : 0;
    if (mark) {
        m_dwShownTips |= bit;
        return false;
    }
    return !(m_dwShownTips & bit);
}

// Locking clears both marks, which stops the combo timeout and the opening skip in Update.
// Unlocking starts both waits afresh, so locked time is not counted.
void CStageInfoMgr::lockComboMode(bool lock) {
    const uint32_t mark = lock ? 0 : markOf(now());
    m_dwComboStart = mark;
    m_dwTraceEnd = mark;
}

// A completed achievement makes the commit due at once, even if a delayed one is pending. Mere
// progress waits kAchieveDelayMs, and further progress does not push a pending commit back.
void CStageInfoMgr::CompleteAchievement(bool completedNow) {
    if (completedNow) {
        m_bAchieveWaits = true;
        m_bRefresh = true;
        m_dwAchieveCommit = markOf(now());
    } else if (m_dwAchieveCommit == 0) {
        m_dwAchieveCommit = markOf(now() + kAchieveDelayMs);
    }
}

// Applies to stages 2 to 7. A negative index tests the kill and combo totals, 106 is passed
// through as its own number, and any other index is a position in the wanted list.
void CStageInfoMgr::CalcEmbeddedAchieve(int16_t index) {
    if (m_iStageId < 2 || m_iStageId > 7) return;
    AchieveMgr* achieve = AchieveMgr::m_sSingleton;
    if (!achieve) return;
    if (index < 0) {
        if (KillTargetReached()) achieve->pushProgress(103, m_iStageId, false);
        if (!m_vKillMilestones.empty() && m_nCompleteKill >= m_vKillMilestones.back())
            achieve->pushProgress(104, m_iStageId, false);
        if (m_nMaxCombo >= 1) achieve->pushProgress(100, 0, false);
        if (m_nMaxCombo >= 5) achieve->pushProgress(101, 0, false);
        if (m_nMaxCombo >= 10) achieve->pushProgress(102, 0, false);
    } else if (index == 106) {
        achieve->pushProgress(106, m_iStageId, false);
    } else {
        // Five numbers per stage: position 2 in stage 3 gives 2 + 15 = 17. Positions 0 to 4
        // therefore never collide between stages.
        achieve->pushProgress(105, index + 5 * m_iStageId, false);
    }
}

// ---------------------------------------------------------------------------------------------
// The HUD's refresh codes

int16_t CStageInfoMgr::getRefreshState(int32_t& value, bool clockOnly) {
    // Hands out one pending change per call, in a fixed order, and clears it. The gate closes only
    // when a full call finds nothing left, so the HUD has to keep asking until kRefreshNone.
    if (!m_bRefresh) return kRefreshNone;
    if (m_bClockChanged) {
        m_bClockChanged = false;
        value = -1;
        return kRefreshClock;
    }
    // The clock is tested before this line so that a clock-only caller gets it; everything else
    // stays pending with the gate open.
    if (clockOnly) return kRefreshNone;
    if (m_bSoulBooked) {
        m_bSoulBooked = false;
        value = 0;
        return kRefreshSoul;
    }
    if (!m_vWantedToShow.empty()) {
        value = m_vWantedToShow.front();
        m_vWantedToShow.erase(m_vWantedToShow.begin());
        return kRefreshWanted;
    }
    if (m_bKillChanged) {
        m_bKillChanged = false;
        value = 0;
        return kRefreshCombo;
    }
    if (m_chHeartsCode > 0) {
        value = m_chHeartsCode - 1;
        m_chHeartsCode = 0;
        return kRefreshHearts;
    }
    if (m_chChapterFresh & 1) {
        m_chChapterFresh &= uint8_t(~1u);
        value = m_iChapter;
        return kRefreshChapter;
    }
    if (m_iUIAdjust > 0) {
        value = m_iUIAdjust;
        m_iUIAdjust = 0;
        return kRefreshUIAdjust;
    }
    if (m_nGuideTip >= 0) {
        value = m_nGuideTip;
        m_nGuideTip = -1;
        return kRefreshGuideTip;
    }
    if (m_bAchieveWaits) {
        AchieveMgr* achieve = AchieveMgr::m_sSingleton;
        value = achieve ? achieve->nextQueue() : AchieveMgr::kQueueEmpty;
        // Stays set while the queue has more entries, so each call delivers one achievement.
        m_bAchieveWaits = achieve && !achieve->IsQueueEmpty();
        return kRefreshAchieve;
    }
    m_bRefresh = false;
    return kRefreshNone;
}

// Looking and removing are separate calls: without pop the front report is returned and stays
// queued, and a later call with pop takes it out. Ids whose report can no longer be found are
// dropped on the way.
int16_t CStageInfoMgr::getRefreshTabloid(TABLOID_INFO*& report, bool pop) {
    report = nullptr;
    if (pop) {
        if (!m_vTabloidFresh.empty()) m_vTabloidFresh.erase(m_vTabloidFresh.begin());
        return kRefreshNone;
    }
    while (!m_vTabloidFresh.empty()) {
        CityMgr* city = CityMgr::m_sSingleton;
        report = city && city->getBattleRecord() ? city->getBattleRecord()->FindTabloId(m_vTabloidFresh.front())
                                                 : nullptr;
        if (report) return kRefreshTabloid;
        engine::log("stage model: newspaper report %d is gone, dropped from the queue", m_vTabloidFresh.front());
        m_vTabloidFresh.erase(m_vTabloidFresh.begin());
    }
    return kRefreshNone;
}

void CStageInfoMgr::setTabloid(const TABLOID_INFO* report) {
    // Keeps the id, not the pointer, because TabloidMgr may erase the report before the HUD asks
    // for it.
    if (report) m_vTabloidFresh.push_back(report->newsID);
}

// ---------------------------------------------------------------------------------------------
// The snapshot

void CStageInfoMgr::Serialization(pelmobile::Stage_Mgr_Serialize_Infos& r) const {
    using pelmobile::SaveRecordUtil;
    r.fSoon_toend = m_fSoonToEnd;
    r.nBeExtinct = m_nBeExtinct;
    r.iTimeExtinct = int32_t(m_dwTimeExtinct);
    SaveRecordUtil::fillCapped(r.doubleExtinctID, r.iDoubleExtinctID_Size, m_setDoubleExtinct.begin(),
                               m_setDoubleExtinct.end());
    r.dwCompleteKill = SaveRecordUtil::widenToRecord(m_nCompleteKill);
    SaveRecordUtil::fillCapped(r.completeWanted, r.iCompleteWanted_Size, m_setCompleteWanted.begin(),
                               m_setCompleteWanted.end());
    r.iCompleteScore = m_iCompleteScore;
    r.dwMaxCombo = SaveRecordUtil::widenToRecord(m_nMaxCombo);
    r.dwCurCombo = SaveRecordUtil::widenToRecord(m_nCurCombo);
    r.dwLeftHP = SaveRecordUtil::widenToRecord(m_nLeftHP);
    // dwGameover carries the stage state and dwGameduel the end step; Deserialization reads them
    // back the same way.
    r.dwGameover = SaveRecordUtil::widenToRecord(m_nStageState);
    r.dwGameduel = SaveRecordUtil::widenToRecord(m_nEndScoreStep);
    r.nClockDisc = m_nClockDisc;
    r.dwClockCountdown = SaveRecordUtil::widenToRecord(m_nClockCountdown);
    r.iChapter = m_iChapter;
    r.dwUnsoulKill = SaveRecordUtil::widenToRecord(m_nUnsoulKill);
    r.dwUnsoulWanted = SaveRecordUtil::widenToRecord(m_nUnsoulWanted);
    r.iManualRetry = m_bManualRetry ? 1 : 0;
    r.chChapterFresh = int8_t(m_chChapterFresh);
    r.nMistakeKill = m_nMistakeKill;
    r.iDurationPlayed = m_iDurationPlayed;
    r.nCutOpening = m_nCutOpening;
    SaveRecordUtil::fillCapped(r.tabloidFresh, r.iTabloidFresh_size, m_vTabloidFresh.begin(), m_vTabloidFresh.end());
    r.dwClockNotice = SaveRecordUtil::widenToRecord(m_nClockNotice);
    r.nTimeLeft = m_nTimeLimit;
}

// Restores the play fields, then raises the HUD flags for what differs from a fresh stage, and
// checks the outcome last, when hearts, hours and kills are all in place.
void CStageInfoMgr::Deserialization(const pelmobile::Stage_Mgr_Serialize_Infos& r) {
    using pelmobile::SaveRecordUtil;
    // Bounds a stored count to its array: -1 becomes 0 and an oversized count becomes the
    // capacity, so the loops never read past the end.
    auto countOf = [](int32_t n, size_t cap) { return size_t(std::clamp<int64_t>(n, 0, int64_t(cap))); };
    m_fSoonToEnd = r.fSoon_toend;
    m_nBeExtinct = r.nBeExtinct;
    // The saved tick belongs to an earlier clock, so only its being nonzero is used; the close
    // time starts again from now.
    m_dwTimeExtinct = r.iTimeExtinct != 0 ? markOf(now()) : 0;

    m_vTabloidFresh.clear();
    CityMgr* city = CityMgr::m_sSingleton;
    const size_t tabloids = countOf(r.iTabloidFresh_size, std::size(r.tabloidFresh));
    for (size_t i = 0; i < tabloids; ++i)
        if (city && city->getBattleRecord() && city->getBattleRecord()->FindTabloId(r.tabloidFresh[i]))
            m_vTabloidFresh.push_back(r.tabloidFresh[i]);

    m_setDoubleExtinct.clear();
    const size_t open = countOf(r.iDoubleExtinctID_Size, std::size(r.doubleExtinctID));
    m_setDoubleExtinct.insert(r.doubleExtinctID, r.doubleExtinctID + open);
    m_setCompleteWanted.clear();
    const size_t wanted = countOf(r.iCompleteWanted_Size, std::size(r.completeWanted));
    for (size_t i = 0; i < wanted; ++i) m_setCompleteWanted.insert(int32_t(r.completeWanted[i]));

    m_nCompleteKill = SaveRecordUtil::narrowFromRecord(r.dwCompleteKill);
    m_iCompleteScore = r.iCompleteScore;
    m_nMaxCombo = SaveRecordUtil::narrowFromRecord(r.dwMaxCombo);
    m_nCurCombo = SaveRecordUtil::narrowFromRecord(r.dwCurCombo);
    m_nLeftHP = SaveRecordUtil::narrowFromRecord(r.dwLeftHP);
    m_nStageState = SaveRecordUtil::narrowFromRecord(r.dwGameover);
    m_nEndScoreStep = SaveRecordUtil::narrowFromRecord(r.dwGameduel);
    m_nClockDisc = r.nClockDisc;
    m_nClockCountdown = SaveRecordUtil::narrowFromRecord(r.dwClockCountdown);
    m_nClockNotice = SaveRecordUtil::narrowFromRecord(r.dwClockNotice);
    m_nUnsoulKill = SaveRecordUtil::narrowFromRecord(r.dwUnsoulKill);
    m_nUnsoulWanted = SaveRecordUtil::narrowFromRecord(r.dwUnsoulWanted);
    m_nMistakeKill = r.nMistakeKill;
    m_iDurationPlayed = r.iDurationPlayed;
    m_nCutOpening = r.nCutOpening;
    m_bManualRetry = r.iManualRetry == 1;
    // The hours left; a snapshot written before they were kept leaves the table's limit.
    using Record = pelmobile::Stage_Mgr_Serialize_Infos;
    // A negative value becomes 0, which the outcome check at the end treats as time run out.
    if (SaveRecordUtil::fieldCame<Record::TesselF_nTimeLeft>(r)) m_nTimeLimit = std::max<int16_t>(r.nTimeLeft, 0);
    m_bComboTimeout = true;  // the record has no field for it; it is always set
    // The combo's start is not kept: a combo that runs times out from the restore on.
    m_dwComboStart = m_nCurCombo >= 1 ? markOf(now()) : 0;

    if (m_nLeftHP != 3) m_chHeartsCode = 1;
    if (m_nCompleteKill > 0) m_bSoulBooked = true;
    for (int32_t id : m_setCompleteWanted)
        if (id != 0) m_vWantedToShow.push_back(id);
    if (m_nClockNotice > 0) m_bClockChanged = true;

    const uint8_t saved = uint8_t(r.chChapterFresh);
    const uint8_t flags = (saved & 4) ? 7 : 3;
    // Forgetting the current chapter makes the comparison below differ, so a change saved before
    // the query fetched it is announced again even when the number is the same.
    if (saved & 4) m_iChapter = -1;
    if (r.iChapter >= 0 && r.iChapter != m_iChapter) {
        m_iChapter = r.iChapter;
        m_chChapterFresh = flags;
    } else if (r.iChapter < 0 && (m_chChapterFresh & 2)) {
        m_chChapterFresh &= uint8_t(~6u);
    }
    m_bRefresh = true;
    setStageState();
}
