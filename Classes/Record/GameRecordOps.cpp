// The player record's operations while the game runs: applying the record at start, the play
// history, the end of a stage, names, the online services' marks and the screens' services.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/PlatClock.h"
#include "Common/PlatRandom.h"
#include "Common/UtilStr.h"
#include "Record/AchieveMgr.h"
#include "Record/GalleryTips.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Stream/LanguageWord.h"
#include "engine/Log.h"

namespace {

int32_t clampInt32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// Used for the kill fields of the file image, which are 16 bits wide: 40000 is stored as 32767
// instead of turning negative.
int16_t clampInt16(int64_t v) { return v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : int16_t(v); }

// Seconds of game time.
int64_t gameSeconds() {
    GameRecordStageView* v = game_record_env::stageView();
    return v ? int64_t(v->gameTick() / 1000) : 0;
}

}  // namespace

// ------------------------------------------------------------------------------- to-send flags

void CGameRecord::refreshSteps2to5() {
    // Derives the due marks from the saved flags and the history ring, so it has to run after
    // either changes. rankingDue is only raised here, never lowered: hourRule and
    // CompleteNetUpdate do that.
    const uint64_t f = flags();
    nameDue = (f & sys_flags::kNameToSend) != 0;
    scoreDue = (f & sys_flags::kScoresToSend) != 0;
    achieveDue = (f & sys_flags::kAchieveToSend) != 0;
    if (achieveDue) rankingDue = true;
    historyDue = m_ring && historyHead() < historyTail();
}

void CGameRecord::refreshFlags() {
    // Zero stands for "ask for the ranking now". UpdateRanking stores it after a new best score,
    // and because it lies in the saved record the request outlives a restart.
    if (m_save.netUpdateTime[1] == 0) rankingDue = true;
    refreshSteps2to5();
}

void CGameRecord::hourRule() {
    const int64_t t = _PlatGameDayTick();
    // Due once more than 3600 ticks have passed, or when the clock was set back behind the last
    // update. With last = 10000, 13600 is not due, 13601 is, and so is 9999. The sum is made in 64
    // bits so that a large stored time cannot overflow.
    auto due = [t](int32_t last) { return t > int64_t(last) + 3600 || t < int64_t(last); };
    updateDue = due(m_save.netUpdateTime[0]);
    rankingDue = due(m_save.netUpdateTime[1]);
}

void CGameRecord::UpdateNetState(bool hourly) {
    if (hourly) {
        hourRule();
    } else if (m_save.netUpdateTime[1] == 0) {
        rankingDue = true;
    }
    // Runs after the hour rule because that rule assigns rankingDue outright; achievements waiting
    // to be sent must be able to raise it again.
    refreshSteps2to5();
}

// ------------------------------------------------------------------------------------ start-up

namespace {
// The commands the record listens to: the server's error report, the packet manager's local link
// stop and the server's init packet.
constexpr uint16_t kCmdServerError = 338, kCmdLinkStop = 1, kCmdInitPkg = 4865;
}  // namespace

void CGameRecord::CloudLoad() {
    // The record takes nothing from these packets yet: its handlers do nothing.
    if (GameRecordProtocol* protocol = game_record_env::protocol()) {
        for (uint16_t cmd : {kCmdServerError, kCmdLinkStop, kCmdInitPkg})
            protocol->RegisterTasks(cmd, this, [](pelmobile::CsPkg*) {});
    }
    GameRecordPlatform& platform = game_record_env::platform();
    // The online copy is taken in before LoadInstantSnap, which reads the snapshot's mark and
    // check value from the record that this copy may replace.
    const int size = platform.GetOnlineSavingSize();
    if (size >= 1) {
        auto* buf = static_cast<unsigned char*>(std::malloc(size_t(size)));
        if (buf && platform.LoadOnlineSaving(buf, size)) {
            Loading(buf, unsigned(size));  // takes the buffer
        } else {
            std::free(buf);
        }
    }
    if (m_loaded && m_futureSave >= 0) m_futureSave = -1;
    LoadInstantSnap();
    if (m_snapBuffer) engine::log("snapshot: found at launch, stage %d", instantSnapStage());
    // The device id may have changed with the loaded record, so GetPlatformOpenID has to build its
    // text again.
    m_openIdMade = false;
}

// With start set, hands the loaded record to the stage model and the managers, or resets them when
// no record was loaded. Without start it only resets, and does nothing before the first start call
// has set m_ready.
void CGameRecord::UpdateStageInfo(bool start) {
    GameRecordStageView* stage = game_record_env::stageView();
    bool reset = !start;
    if (start) {
        m_ready = true;
        if (m_loaded) {
            if (stage) stage->setKeptBits(m_save.stageModelBits);
            // Without the managers the record keeps its blobs and writes them back as they came.
            if (AchieveMgr* am = AchieveMgr::m_sSingleton) {
                // The saved progress goes in before the lists are refilled. The blob is then
                // emptied, so a later start call does not put this old state over newer progress.
                if (!m_achieveBlob.empty()) am->syncRecord(m_achieveBlob.data(), m_achieveBlob.size());
                if (rankingDue) am->refullLists();
                m_achieveBlob.clear();
                m_achieveBlob.shrink_to_fit();
            }
            if (GalleryTips* gt = GalleryTips::m_sSingleton) {
                gt->LoadFromSave(std::move(m_galleryBlob));
                // A moved-from vector has no guaranteed content, so it is emptied explicitly.
                m_galleryBlob.clear();
            }
        } else {
            reset = true;
        }
    } else if (!m_ready) {
        return;
    }
    if (reset) {
        // A reset keeps tip bits 0, 10 and 11 and clears the rest: 0xFFF becomes 0xC01.
        if (stage) stage->setKeptBits(stage->keptBits() & ((1u << 0) | (1u << 10) | (1u << 11)));
        if (GalleryTips* gt = GalleryTips::m_sSingleton) gt->LoadFromSave({});
        m_galleryBlob.clear();
    }
    // 31, the highest value of the five-bit field, means that no language has been chosen yet. The
    // platform's language is then stored, so later starts keep it even if the platform's answer
    // changes.
    if (sys_flags::field(flags(), sys_flags::kLanguageShift, 5) == 31) {
        const unsigned lang = game_record_env::platform().GetBaseLanguageType() & 0x1F;
        setFlags(sys_flags::withField(flags(), sys_flags::kLanguageShift, 5, lang));
    }
    applyLanguage();
    // Set even if nothing was loaded: from here on the record in memory counts as the player's,
    // and the next start call hands it over instead of resetting.
    m_loaded = true;
}

// ---------------------------------------------------------------------------------- stage play

void CGameRecord::iDataStart() {
    m_open = std::make_unique<_STAGE_PLAY>();
    std::memset(m_open.get(), 0, sizeof(_STAGE_PLAY));
    if (GalleryTips* gt = GalleryTips::m_sSingleton) m_open->galleryAtStart = uint16_t(gt->getFoundCount());
    // While the play is open, time holds its start in game seconds; iDataOver replaces it with the
    // calendar time of the end.
    m_open->time = gameSeconds();
}

void CGameRecord::iDataClick() {
    if (m_open) m_open->clicks += 1;
}

void CGameRecord::iDataPunch() {
    GameRecordStageView* stage = game_record_env::stageView();
    if (!m_open || !stage) return;
    int64_t counter = stage->durationPlayed();
    // The entry's duration remembers the elapsed time at the last call, so only the difference is
    // added to the stage's counter; a duration of 0 adds one extra second. From a counter of 0, a
    // call at 10 s gives 0 + 1 + 10 = 11, and the next at 15 s gives 11 - 10 + 15 = 16.
    counter += m_open->duration == 0 ? 1 : -int64_t(m_open->duration);
    const int64_t elapsed = gameSeconds() - m_open->time;
    // A game time behind the start counts as 0; cast to unsigned, a negative value would become a
    // huge duration.
    m_open->duration = uint32_t(elapsed < 0 ? 0 : elapsed);
    counter += m_open->duration;
    stage->setDurationPlayed(clampInt32(counter));
}

void CGameRecord::iDataRelease() { m_open.reset(); }

bool CGameRecord::CheckIDataPlaying() const {
    if (!m_open) return false;
    GameRecordStageView* stage = game_record_env::stageView();
    // The stage's own counter can be ahead of this entry, which starts at zero with each
    // iDataStart, so either one passing 18 seconds is enough. Exactly 18 is not.
    if (stage && stage->durationPlayed() > 18) return true;
    return gameSeconds() - m_open->time > 18;
}

// -1 tells "no play open" from a play that has just begun, which gives 0.
int CGameRecord::iDataSeconds() const { return m_open ? clampInt32(gameSeconds() - int64_t(m_open->time)) : -1; }

uint8_t CGameRecord::gradeOf(const std::vector<int>& killCounts, int kills) {
    uint8_t grade = 0;
    // Grade marks begin at index 2, after the kill target and the killMark value, and must be in
    // ascending order because the count stops at the first one missed. With {50, 80, 100, 150,
    // 200}, 160 kills reach 100 and 150: grade 2.
    for (size_t i = 2; i < killCounts.size() && grade < 255; ++i) {
        if (kills < killCounts[i]) break;
        ++grade;
    }
    return grade;
}

int CGameRecord::tableOfStage(int stageId) {
    // Table 8 holds the total ranking, so stage 8 must not write there. It shares table 0 with ids
    // outside 0 to 11, such as 14 and 15.
    if (stageId == 8 || stageId > 11 || stageId < 0) return 0;
    return stageId;
}

bool CGameRecord::iDataOver() {
    if (!m_open) return false;
    GameRecordStageView* stage = game_record_env::stageView();
    _STAGE_PLAY& e = *m_open;
    // Must be worked out before time is overwritten below, as the start is kept nowhere else.
    const int64_t elapsed = gameSeconds() - e.time;
    e.duration = uint32_t(elapsed < 0 ? 0 : elapsed);
    e.time = _PlatDayTick();
    if (GalleryTips* gt = GalleryTips::m_sSingleton) e.galleryAtEnd = uint16_t(gt->getFoundCount());
    if (stage) {
        e.stageId = uint8_t(stage->stageId());
        e.grade = gradeOf(stage->killCounts(), stage->completeKill());
    }
    const bool appended = appendHistory(e);
    // Saving is left to the caller; StageOver does it once at its end.
    if (appended) refreshFlags();
    m_open.reset();
    return appended;
}

void CGameRecord::StageOver() {
    finalVideoDue = false;
    GameRecordStageView* stage = game_record_env::stageView();
    if (!stage) {
        engine::log("record: no stage to book");
        return;
    }
    const int id = stage->stageId();
    const int kills = stage->completeKill();

    // End bonus, in 64 bits: no count of hearts, combos or seconds can overflow it.
    int64_t bonus;
    if (id == 11) {
        // Example: 3 hearts, combo 40, 5 mistakes and 200 seconds give 4800 + 35000 + 5000 =
        // 44800. The time part shrinks to 50 at 299 seconds and is gone from 300 on.
        bonus = int64_t(stage->leftHP()) * 1600 + (int64_t(stage->maxCombo()) - stage->mistakeKill()) * 1000;
        const int64_t secs = stage->durationPlayed();
        if (secs <= 299) bonus += (300 - secs) * 50;
    } else {
        bonus = int64_t(stage->maxCombo()) * 500 + int64_t(stage->leftHP()) * 800;
        if (id == 10) bonus += int64_t(kills) - stage->unsoulKill();
    }
    const int32_t score = clampInt32(int64_t(stage->completeScore()) + bonus);
    // The stage now holds the score with its bonus, so this method must run once per play: a
    // second run would add the bonus again.
    stage->setCompleteScore(score);

    if (GalleryTips* gt = GalleryTips::m_sSingleton) gt->FinishStage(id);

    m_save.lastStage = int8_t(id);
    uint64_t f = flags();
    if (const int marked = instantSnapStage()) engine::log("snapshot: mark cleared, stage %d", marked);
    // New-goal marks describe the latest play only, and a finished play must not be resumed.
    // Clearing the snapshot mark is enough for that, since LoadInstantSnap ignores the file
    // without it.
    f = sys_flags::withField(f, sys_flags::kNewGoalShift, 3, 0);
    f = sys_flags::withField(f, sys_flags::kSnapshotStageShift, 4, 0);
    setFlags(f);

    // Comes before the progress rules because the history entry reads the stage id from the stage,
    // and a cleared stage 14 changes that id to 3 below.
    iDataOver();

    const std::vector<int> killCounts = stage->killCounts();
    // Cleared: 10, or 12 once the win dialogue has started, which is the state every clear has
    // when its result screen opens.
    const bool cleared = stage->stageState() == 10 || stage->stageState() == 12;
    engine::log("record: stage %d booked as %s (state %d, kills %d, score %d)", id, cleared ? "cleared" : "not cleared",
                stage->stageState(), kills, int(score));
    if (cleared) {
        const int p = m_save.chapterProgress;
        f = flags();
        // Stage 9 lies between chapters 4 and 5: clearing stage 4 unlocks it, and clearing it
        // moves progress to 5. Replaying a stage behind the current progress moves nothing.
        if (id == 9) {
            if (p == 4) {
                m_save.chapterProgress = 5;
                m_save.lastStage = 5;
                f |= sys_flags::kUnlockPending;
            }
        } else if (id == 14) {
            m_save.lastStage = int8_t(p);
            f |= sys_flags::kUnlockPending | sys_flags::kGuidedPlayDone;
            // Only the stage model goes on as stage 3. The local id stays 14, so the results below
            // are booked in table 0.
            stage->setStageId(3);
        } else if (id == 15) {
            if (sys_flags::field(f, sys_flags::kBonus2Shift, 2) == 1)
                f = sys_flags::withField(f, sys_flags::kBonus2Shift, 2, 2);
            m_save.lastStage = 10;
        } else if (id == p) {
            if (p == 4) {
                if (!(f & sys_flags::kStage9Unlocked)) {
                    m_save.lastStage = 9;
                    f |= sys_flags::kUnlockPending | sys_flags::kStage9Unlocked;
                }
            } else if (p == 7) {
                // Chapter 7 is the last, so progress stays and the final video is requested
                // instead.
                finalVideoDue = true;
            } else if (p >= 1 && p <= 6) {
                m_save.chapterProgress = int8_t(p + 1);
                m_save.lastStage = int8_t(p + 1);
                f |= sys_flags::kUnlockPending;
            }
        }
        setFlags(f);

        const int t = tableOfStage(id);
        _SAVE_INFO::_SAVE_EVALUTION& e = m_save.evalutions[t];
        if (killCounts.size() >= 2) e.killMark = clampInt16(killCounts[1]);
        // Kills and grade are replaced together, so the grade belongs to the play with the most
        // kills: after a best of 120, a play with 100 changes neither.
        if (kills > e.bestKills) {
            e.bestKills = clampInt16(kills);
            e.grade = gradeOf(killCounts, kills);
        }
        if (t != 0 && t != 11) {
            const std::vector<int> goals = stage->killWanted();
            f = flags();
            // The goal byte has eight bits and the settings word three: later goals mark nothing.
            for (size_t i = 0; i < goals.size() && i < 8; ++i) {
                const uint8_t bit = uint8_t(1u << i);
                // A goal already in the mask is skipped, so the new-goal bits show just those
                // reached for the first time.
                if (!stage->goalReached(goals[i]) || (e.goalMask & bit)) continue;
                e.goalMask |= bit;
                if (i < 3) f |= 1ull << (sys_flags::kNewGoalShift + int(i));
            }
            setFlags(f);
        }
        if (score > e.bestScore) {
            e.bestScore = score;
            UpdateRanking(t, score);
            int64_t sum = 0;
            // The total is the sum of the best scores of stages 2 to 7. Six 32-bit scores can
            // exceed 32 bits, hence the wide sum and the clamp.
            for (int s = 2; s <= 7; ++s) sum += m_save.evalutions[s].bestScore;
            m_save.evalutions[kTotalTable].bestScore = clampInt32(sum);
            UpdateRanking(kTotalTable, m_save.evalutions[kTotalTable].bestScore);
        }
    } else if (id == 11) {
        m_save.evalutions[11].grade = 1;
    }

    Saving(false);
    game_record_env::platform().StoreAchievementData();
}

// Puts the player's best score into a table kept in descending order and moves the row up to its
// place. With 900, 800 and 700 at ranks 3 to 5 and the player at 5, a best of 850 passes 800,
// stops below 900 and gives rank 4.
void CGameRecord::UpdateRanking(int table, int32_t best) {
    if (table < 0 || table >= kTables) return;
    _SAVE_INFO::_SAVE_EVALUTION& e = m_save.evalutions[table];
    int r = e.playerRank;
    if (r >= 1 && r <= 100) {
        // The row already bears the player's name, which CompleteChangeName keeps current, so only
        // the score changes.
        e.rankScores[r - 1] = best;
    } else if (best > e.rankScores[99]) {
        r = 100;
        e.rankScores[99] = best;
        std::memcpy(e.rankNames[99], m_save.playerName, sizeof e.rankNames[99]);
        e.rankNames[99][24] = 0;
    } else {
        r = 0;
    }
    // The comparison is strict, so on equal scores the player stays below the row that was there
    // first.
    while (r > 1 && e.rankScores[r - 1] > e.rankScores[r - 2]) {
        const int32_t score = e.rankScores[r - 1];  // packed fields: no references
        e.rankScores[r - 1] = e.rankScores[r - 2];
        e.rankScores[r - 2] = score;
        char tmp[25];
        std::memcpy(tmp, e.rankNames[r - 1], 25);
        std::memcpy(e.rankNames[r - 1], e.rankNames[r - 2], 25);
        std::memcpy(e.rankNames[r - 2], tmp, 25);
        --r;
    }
    e.playerRank = r;
    // Tables 0 and 1 and the total are not reported. For the others, bit n stays set until
    // CompleteNetScore confirms the score; table 5 sets 0x20.
    if (table >= 2 && table <= 11 && table != kTotalTable) {
        m_save.reportPending = uint16_t(m_save.reportPending | (1u << table));
        setFlags(flags() | sys_flags::kScoresToSend);
        m_save.netUpdateTime[1] = 0;
        rankingDue = true;
        scoreDue = true;
        refreshSteps2to5();
    }
}

void CGameRecord::iDataException(const _STAGE_PLAY& entry, bool sync) {
    // Books a finished entry without touching the open play. If the ring does not take it, nothing
    // has changed and no save is needed.
    if (!appendHistory(entry)) return;
    refreshFlags();
    Saving(sync);
}

void CGameRecord::GMSetStage(int chapter) {
    // Moves progress forward only, up to chapter 7. The stage 9 flag is set along with it, because
    // normal play reaches chapter 5 by way of stage 9. Nothing is saved here.
    if (chapter > 7 || chapter <= m_save.chapterProgress) return;
    m_save.chapterProgress = int8_t(chapter);
    uint64_t f = flags() & ~sys_flags::kUnlockPending;
    if (chapter > 4) f |= sys_flags::kStage9Unlocked;
    if (chapter == 7) f |= sys_flags::kOfficeShown;
    setFlags(f);
}

// --------------------------------------------------------------------------------------- names

void CGameRecord::RollName() {
    std::snprintf(m_save.playerName, sizeof m_save.playerName, "reaper#%d", int(PlatRangeRand(10000)));
}

void CGameRecord::CompleteChangeName(const char* name) {
    if (name) {
        // Whole UTF-8 characters only, at most 24 bytes.
        const size_t len = utf8FitLength(name, 24);
        if (len > 0) {
            // Clearing all 25 bytes first leaves no tail of a longer old name and ends a 24-byte
            // name with its NUL.
            std::memset(m_save.playerName, 0, sizeof m_save.playerName);
            std::memcpy(m_save.playerName, name, len);
        }
    }
    for (auto& e : m_save.evalutions) {
        // Rank 0 means not listed and would index the row before the table. The loop also runs for
        // a null or empty name, writing the unchanged name again.
        if (e.playerRank >= 1 && e.playerRank <= 100)
            std::memcpy(e.rankNames[e.playerRank - 1], m_save.playerName, sizeof m_save.playerName);
    }
    refreshFlags();
    Saving(false);
}

// ----------------------------------------------------------------------------- online services

const _STAGE_PLAY* CGameRecord::GainNextIDataHistory(bool take) {
    if (!m_ring || historyHead() >= historyTail()) return nullptr;
    const int head = historyHead();
    const _STAGE_PLAY* entry = ringSlot(head);
    // Without take this is a mere look, and the next call returns the same entry. Taking moves the
    // head on and saves, so the entry is not offered again after a restart.
    if (take) {
        setHead(head + 1);
        refreshFlags();
        Saving(false);
    }
    return entry;
}

int CGameRecord::GainSysAchieveBin(std::vector<uint8_t>& out) {
    AchieveMgr* am = AchieveMgr::m_sSingleton;
    if (!am) return 0;
    // The 1 leaves room for the version byte in front of the data, so the result is one byte
    // longer than what leadout reports.
    const int t = am->leadout(out, 1);
    if (t <= 0) return 0;
    out[0] = kVersion;
    achieveOffered = true;
    return t + 1;
}

int CGameRecord::GainSysAchieveBin(uint8_t* out, size_t capacity) {
    AchieveMgr* am = AchieveMgr::m_sSingleton;
    if (!am || !out || capacity < 1) return 0;
    const int t = am->leadout(out + 1, capacity - 1);
    if (t <= 0) return 0;
    out[0] = kVersion;
    achieveOffered = true;
    return t + 1;
}

bool CGameRecord::PushSysAchieveBin(const uint8_t* data, size_t size) {
    // The version byte must match exactly. Once GM_EraseAchieve has run, pushed data is refused,
    // since it could bring the erased progress back.
    if (!data || size < 1 || data[0] != kVersion || achieveErased) return false;
    AchieveMgr* am = AchieveMgr::m_sSingleton;
    if (!am) return false;
    return am->syncRecord(data + 1, size - 1);
}

void CGameRecord::CommitAchieve(bool uploaded) {
    if (!uploaded) {
        setFlags(flags() | sys_flags::kAchieveToSend);
        // The to-send flag is cleared only for data handed out by GainSysAchieveBin since the last
        // failure or erase. A success report without such data leaves it set.
        achieveOffered = false;
    } else if (achieveOffered) {
        setFlags(flags() & ~sys_flags::kAchieveToSend);
    }
    refreshFlags();
    Saving(false);
}

void CGameRecord::CompleteNetScore(int table, int score) {
    if (table < 0 || table >= kTables) return;
    // The confirmed score is older than the current best, so the better one still has to be
    // reported: with a best of 5000, a confirmation of 4500 keeps the bit.
    if (m_save.evalutions[table].bestScore > score) return;
    const uint16_t bit = uint16_t(1u << table);
    if (!(m_save.reportPending & bit)) return;
    m_save.reportPending = uint16_t(m_save.reportPending & ~bit);
    if (m_save.reportPending == 0) {
        setFlags(flags() & ~sys_flags::kScoresToSend);
        refreshFlags();
    }
    Saving(false);
}

void CGameRecord::CompleteNetUpdate(int slot) {
    if (slot != 0 && slot != 1) return;
    // hourRule measures the next hour from this time. For slot 1 it also overwrites the zero with
    // which UpdateRanking requested a ranking update.
    m_save.netUpdateTime[slot] = _PlatGameDayTick();
    (slot == 0 ? updateDue : rankingDue) = false;
    Saving(false);
}

const char* CGameRecord::GetPlatformOpenID() {
    if (!m_openIdMade) {
        Byte2String(m_openId, m_save.deviceId, 16);
        m_openIdMade = true;
    }
    return m_openId;
}

// ---------------------------------------------------------------------------- front-end screens

const _SAVE_INFO::_SAVE_EVALUTION* CGameRecord::LockEvalution(int table) {
    if (table < 0 || table >= kTables) table = kTotalTable;
    // Screens get a copy that stays the same while the record goes on changing. Further calls
    // return that copy until UnlockAllEvalution frees it, after which the pointer must not be
    // used.
    if (!m_locked[table]) m_locked[table] = std::make_unique<_SAVE_INFO::_SAVE_EVALUTION>(m_save.evalutions[table]);
    return m_locked[table].get();
}

void CGameRecord::UnlockAllEvalution() {
    for (auto& p : m_locked) p.reset();
}

void CGameRecord::MarkStageSelect() {
    // The unlock and new-goal marks set by StageOver count as seen once the stage selection has
    // shown them. The change stays in memory until the next save.
    uint64_t f = flags() & ~sys_flags::kUnlockPending;
    setFlags(sys_flags::withField(f, sys_flags::kNewGoalShift, 3, 0));
}

bool CGameRecord::CheckUserPrivacy(bool accept) {
    if (accept) {
        setFlags(sys_flags::withField(flags(), sys_flags::kPrivacyShift, 4, 1));
        Saving(false);
    }
    // Calling with accept false only asks; it does not withdraw an earlier consent.
    return sys_flags::field(flags(), sys_flags::kPrivacyShift, 4) == 1;
}

int16_t CGameRecord::ExecFutureProtect(bool allow, bool mark) {
    if (allow) {
        m_futureSave = -1;
        return -1;
    }
    const int16_t state = m_futureSave;
    // The state from before the marking is returned, so the first marking caller gets 0 and later
    // ones get 1. -1 means there is nothing to protect.
    if (state == 0 && mark) m_futureSave = 1;
    return state;
}

float CGameRecord::ExecWindowModeSacle(float scale) {
    if (scale > 0) {
        // Maps 1, 1.25, 1.5 and 2 to the two-bit values 0 to 3; the 0.01 keeps rounding from
        // dropping a step. For 2.0, int(8.01) - 4 = 4, which is moved to 3. A scale of 1.75 also
        // gives 3 and so reads back as 2.0.
        int m = int(scale * 4 + 0.01f) - 4;
        if (m == 4) m = 3;
        setFlags(sys_flags::withField(flags(), sys_flags::kWindowShift, 2, uint64_t(m) & 3));
    }
    static constexpr float kScales[4] = {1.0f, 1.25f, 1.5f, 2.0f};
    return kScales[sys_flags::field(flags(), sys_flags::kWindowShift, 2)];
}

void CGameRecord::GM_EraseAchieve() {
    achieveErased = true;
    if (AchieveMgr* am = AchieveMgr::m_sSingleton) am->cleanProgress();
    setFlags(flags() | sys_flags::kAchieveToSend);
    // An upload still under way carries the old progress; its success report must not clear the
    // flag just set.
    achieveOffered = false;
    refreshFlags();
    Saving(false);
}
