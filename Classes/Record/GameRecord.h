#pragma once
// CGameRecord: the player record, the player's whole progress outside a stage in play: chapter
// progress, settings, one ranking table per stage, name and device id, achievement and gallery
// progress, the play history waiting for upload and the marks of what the online services still
// have to send.
//
// The files. The record alternates between "sysSave1.bin" and "sysSave2.bin": every save raises
// saveCount and goes to "sysSave2.bin" when the count is odd, else "sysSave1.bin"; at start the
// valid file with the higher count wins (equal counts: the first). A file is
//
//   0       _SAVE_INFO (35,121 bytes, GameRecordImage.h)
//   35,121  int16 L = page address length + 2, then the address (L - 2 bytes, no NUL)
//   ...     achievement blob (its first int16 is its length A, at least 6)
//   ...     gallery blob (its first int16 is its length G, at least 2)
//   ...     uint8 n (0 to 99), then n _STAGE_PLAY entries, oldest first
//
// and is exactly that long. The check value covers bytes 9 to the end and is stored at byte 3;
// bytes 7 to the end are then scrambled (ExtraPileUp under kSaveRecordScrambleKey). A file is
// checked for its size first, then unscrambled and summed, then every length of the tail is
// checked against its place, and only then taken.
//
// A save never goes over the only valid copy: the record remembers which file holds its last
// verified copy (the file it was loaded from, or the last one written), and when the parity of
// the raised count would pick that file, the count is raised once more. The loader does not look
// at parity, so every older file still loads. The write replaces the file atomically. A
// synchronous save returns its result; an asynchronous one is queued on the file thread, and its
// result comes back with the frame's delivery of completed file tasks: only a written file becomes
// the verified copy, and a failed write is logged. A synchronous save cancels the record's queued
// writes first, so an older queued save can never land after it (they all go to the other file
// than the verified copy, which therefore stays untouched whatever became of them).
//
// All operations run on the main thread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/CommonDOVLib.h"
#include "Common/TSingleton.h"
#include "Record/GameRecordImage.h"

namespace pelmobile {
struct City_Serialize_Infos;
}

// The settings word sysFlags: one field per row (bit 0 is the least significant bit of the 64-bit
// word). Every writer reads the whole word, changes its field and writes the whole word back;
// screens use the fields' accessors.
namespace sys_flags {
struct Field {
    int shift;
    int width;
    const char* name;
    constexpr uint64_t mask() const { return ((width >= 64 ? ~0ull : (1ull << width) - 1)) << shift; }
    constexpr uint64_t get(uint64_t flags) const { return (flags & mask()) >> shift; }
    constexpr uint64_t with(uint64_t flags, uint64_t value) const {
        return (flags & ~mask()) | ((value << shift) & mask());
    }
    constexpr bool on(uint64_t flags) const { return get(flags) != 0; }
};

inline constexpr Field unlockPending{0, 1, "unlockPending"};  // a new unlock waits for the map
inline constexpr Field fullScreen{1, 1, "fullScreen"};
inline constexpr Field nameToSend{2, 1, "nameToSend"};  // changed name not confirmed
inline constexpr Field scoresToSend{3, 1, "scoresToSend"};
inline constexpr Field windowSize{4, 2, "windowSize"};     // 0-3: 1280x720 .. 2560x1440
inline constexpr Field musicLevel{6, 4, "musicLevel"};     // 0-10
inline constexpr Field effectLevel{10, 4, "effectLevel"};  // 0-10
inline constexpr Field musicMuted{14, 1, "musicMuted"};
inline constexpr Field effectMuted{15, 1, "effectMuted"};
inline constexpr Field achieveToSend{16, 1, "achieveToSend"};
inline constexpr Field guideDone{17, 1, "guideDone"};    // the guide stage is finished
inline constexpr Field bonus1Open{18, 1, "bonus1Open"};  // stage 9 is open
inline constexpr Field newTargets{19, 3, "newTargets"};  // first-time wanted kills
inline constexpr Field finalChoice{22, 2, "finalChoice"};
inline constexpr Field webPulses{24, 2, "webPulses"};  // community button pulses left
inline constexpr Field sound3DOff{31, 1, "sound3DOff"};
inline constexpr Field language{32, 5, "language"};  // 0-12, 31 = not chosen
inline constexpr Field bonus2State{37, 2, "bonus2State"};
inline constexpr Field newGameMark{39, 1, "newGameMark"};
inline constexpr Field officeShown{40, 1, "officeShown"};
inline constexpr Field snapshotStage{41, 4, "snapshotStage"};  // stage of a pending snapshot
inline constexpr Field privacy{45, 4, "privacy"};              // 1 = agreed

// Every field, lowest bit first.
inline constexpr Field kTable[] = {unlockPending, fullScreen,  nameToSend,    scoresToSend,  windowSize, musicLevel,
                                   effectLevel,   musicMuted,  effectMuted,   achieveToSend, guideDone,  bonus1Open,
                                   newTargets,    finalChoice, webPulses,     sound3DOff,    language,   bonus2State,
                                   newGameMark,   officeShown, snapshotStage, privacy};
inline constexpr unsigned kLanguageNone = 31;

// The older names of the same bits.
inline constexpr uint64_t kUnlockPending = unlockPending.mask();
inline constexpr uint64_t kFullScreen = fullScreen.mask();
inline constexpr uint64_t kNameToSend = nameToSend.mask();
inline constexpr uint64_t kScoresToSend = scoresToSend.mask();
inline constexpr int kWindowShift = windowSize.shift;
inline constexpr int kMusicShift = musicLevel.shift;
inline constexpr int kEffectShift = effectLevel.shift;
inline constexpr uint64_t kMusicMuted = musicMuted.mask();
inline constexpr uint64_t kEffectMuted = effectMuted.mask();
inline constexpr uint64_t kAchieveToSend = achieveToSend.mask();
inline constexpr uint64_t kGuidedPlayDone = guideDone.mask();
inline constexpr uint64_t kStage9Unlocked = bonus1Open.mask();
inline constexpr int kNewGoalShift = newTargets.shift;
inline constexpr int kChoiceShift = finalChoice.shift;
inline constexpr int kWebCountdownShift = webPulses.shift;
inline constexpr uint64_t kSound3DOff = sound3DOff.mask();
inline constexpr int kLanguageShift = language.shift;
inline constexpr int kBonus2Shift = bonus2State.shift;
inline constexpr uint64_t kResetMark = newGameMark.mask();
inline constexpr uint64_t kOfficeShown = officeShown.mask();
inline constexpr int kSnapshotStageShift = snapshotStage.shift;
inline constexpr int kPrivacyShift = privacy.shift;
inline constexpr uint64_t kNewPlayer = 0x9F00002203ull;

inline uint64_t field(uint64_t flags, int shift, int bits) { return (flags >> shift) & ((1ull << bits) - 1); }
inline uint64_t withField(uint64_t flags, int shift, int bits, uint64_t value) {
    const uint64_t mask = ((1ull << bits) - 1) << shift;
    return (flags & ~mask) | ((value << shift) & mask);
}
}  // namespace sys_flags

class CGameRecord : public CommonDOVLib, public TSingleton<CGameRecord> {
public:
    static constexpr uint8_t kVersion = 29;
    static constexpr uint8_t kFutureVersion = 30;
    static constexpr size_t kImageSize = sizeof(_SAVE_INFO);
    static constexpr size_t kPageBufferSize = 512;
    static constexpr int kRingSlots = 100;
    static constexpr int kMaxHistory = kRingSlots - 1;
    static constexpr int kTables = 12;
    static constexpr int kTotalTable = 8;
    static constexpr int kMinAchieveBlob = 6;
    static constexpr int kMinGalleryBlob = 2;
    // The shortest and the longest file the layout allows.
    static constexpr size_t kMinFileSize = kImageSize + 2 + kMinAchieveBlob + kMinGalleryBlob + 1;
    static constexpr size_t kMaxFileSize = kImageSize + (kPageBufferSize + 1) + 32767 + 32767 + 1 + 22 * kMaxHistory;
    static constexpr const char* kFileNames[2] = {"sysSave1.bin", "sysSave2.bin"};

    // Becomes the instance, picks the newest valid file (or makes a new player) and computes the
    // to-send flags.
    CGameRecord();
    ~CGameRecord() override;

    // ---- the file -------------------------------------------------------------------------
    // With data null: reads file number `size` (1 or 2). With data: takes that malloc'd buffer of
    // `size` bytes (an online copy), and frees it in every case. True when the record was
    // replaced.
    bool Loading(unsigned char* data, unsigned size);
    // Writes the record: sync true before returning, false on the file thread (written before
    // returning when the task table is full). True when the file was written (sync) or queued;
    // false when nothing was written (not ready, saving blocked, no file manager, a blob that would
    // not read back) or the write failed: the record in memory is kept, and the file of its last
    // verified copy is untouched.
    bool Saving(bool sync);
    // The result of a queued write, from the file manager's delivery on the main thread.
    void WriteFinished(unsigned taskId, bool written);
    int pendingWrites() const { return int(m_pendingWrites.size()); }
    // Resets progress; makes a new player when no record was loaded.
    void CleanAll();
    _SAVE_INFO* getSysSave() { return &m_save; }
    const _SAVE_INFO* getSysSave() const { return &m_save; }
    // Sets the future-save state to 0 when the buffer's first byte is 30 or more; returns size.
    unsigned Compatible(unsigned char** data, unsigned size);

    // ---- start-up -------------------------------------------------------------------------
    // Installs the file manager's reader of the stored update version: the record's
    // updatedResVersion, the record created on first use (the version check while the archives
    // are mounted at launch is that first use when the package lists archives).
    static void InstallUpdateVersionReader();
    void CloudLoad();
    // Checks the stage snapshot file against the record (GameRecordInstant.cpp); the argument
    // is not used.
    void LoadInstantSnap(int unused = 0);
    void UpdateStageInfo(bool start);
    void IniManage(bool flag) {}
    void UpdateNetState(bool hourly);

    // ---- stage play -----------------------------------------------------------------------
    void iDataStart();
    void iDataClick();
    void iDataPunch();
    void iDataRelease();
    bool CheckIDataPlaying() const;
    // Seconds of game time since the open play entry began; -1 without one.
    int iDataSeconds() const;
    void StageOver();
    // The replay flag (not saved): while set, the stage start screen restarts the stage kept in
    // the record. Set by the stage selection and the result screen's replay, cleared when a stage
    // is won or left from the pause menu.
    void setReplay(bool on) { m_bReplay = on; }
    bool getReplay() const { return m_bReplay; }
    // Appends a ready-made entry to the history, refreshes the flags and saves; nothing when the
    // history is full.
    void iDataException(const _STAGE_PLAY& entry, bool sync);
    void GMSetStage(int chapter);

    // ---- names ----------------------------------------------------------------------------
    void RollName();
    void CompleteChangeName(const char* name);

    // ---- online services ------------------------------------------------------------------
    const _STAGE_PLAY* GainNextIDataHistory(bool take);
    // The cloud copy of the achievements: byte 0 = 29, then the blob. Returns its length, 0 when
    // there is no blob to give (then nothing is marked as offered).
    int GainSysAchieveBin(std::vector<uint8_t>& out);
    int GainSysAchieveBin(uint8_t* out, size_t capacity);
    bool PushSysAchieveBin(const uint8_t* data, size_t size);
    void CommitAchieve(bool uploaded);
    void CompleteNetScore(int table, int score);
    void CompleteNetUpdate(int slot);
    const char* GetPlatformOpenID();

    // ---- front-end screens ----------------------------------------------------------------
    // A cached copy of one table; an index above 11, or negative, gives the total ranking (8).
    const _SAVE_INFO::_SAVE_EVALUTION* LockEvalution(int table);
    void UnlockAllEvalution();
    void MarkStageSelect();
    bool CheckUserPrivacy(bool accept);
    int16_t ExecFutureProtect(bool allow, bool mark);
    float ExecWindowModeSacle(float scale);
    void GM_EraseAchieve();

    // ---- the pieces of the above, open for the stage selection and tests ------------------
    // Ranking update of table t after its best score was raised to b.
    void UpdateRanking(int table, int32_t best);
    // Closes the open entry (iDataOver) and appends it; false when the history was full.
    bool iDataOver();
    // Finds the slot for a new entry (FragmentClean) and writes it; false when full.
    bool appendHistory(const _STAGE_PLAY& entry);
    void refreshFlags();
    // The table a stage's results go to.
    static int tableOfStage(int stageId);
    // Number of consecutive grade marks (killCount values from the third on) that kills reach.
    static uint8_t gradeOf(const std::vector<int>& killCounts, int kills);

    // ---- the stage snapshot "InstantSave.bin" (InstantSave.h, GameRecordInstant.cpp) ------
    // Seals and writes the buffer (prefix and packed record, `size` bytes; scrambled in place,
    // the caller keeps it) synchronously; only when the file was written, the check value and
    // the stage id go into the record, which is saved before returning. False when nothing was
    // written, or the record could not be saved.
    bool TriggerInstantSave(unsigned char* buffer, unsigned size);
    // The verified snapshot for the stage being started: hands the file's bytes to the caller
    // (freed with free()), clears the mark and saves, and returns the size; 0 when there is none.
    // A snapshot of another stage is dropped.
    unsigned TriggerInstantLoad(unsigned char** out);
    // Drops the snapshot (the player skipped the opening cut-in) and saves.
    void CutCleanInstantSave();
    void BackupInstantSave() {}
    // The stage id of the pending snapshot, 0 for none.
    int instantSnapStage() const;
    bool instantSnapHeld() const { return m_snapBuffer != nullptr; }
    // The restored root record, kept by the stage hub until the second restore pass has run.
    void setInstantRestore(std::shared_ptr<pelmobile::City_Serialize_Infos> root) {
        m_restoreRoot = std::move(root);
        m_restorePending = m_restoreRoot != nullptr;
    }
    void releaseInstantRestore() {
        m_restorePending = false;
        m_restoreRoot.reset();
    }
    bool instantRestorePending() const { return m_restorePending; }
    const std::shared_ptr<pelmobile::City_Serialize_Infos>& instantRestoreRoot() const { return m_restoreRoot; }

    // ---- state ----------------------------------------------------------------------------
    bool isReady() const { return m_ready; }
    bool isLoaded() const { return m_loaded; }
    int16_t futureSaveState() const { return m_futureSave; }
    // The file (1 or 2) that holds the last verified copy, 0 for none.
    int verifiedFile() const { return m_verifiedFile; }
    const char* pageUrl() const { return m_pageUrl; }
    // Keeps at most 511 bytes.
    void setPageUrl(const char* url);
    bool hasOpenEntry() const { return m_open != nullptr; }
    const _STAGE_PLAY* openEntry() const { return m_open.get(); }
    int historyHead() const;
    int historyTail() const;
    int historyPending() const { return historyTail() - historyHead(); }
    const _STAGE_PLAY* historyEntry(int slot) const;
    // Blobs read from the file and not yet handed over (empty: none).
    const std::vector<uint8_t>& heldAchieveBlob() const { return m_achieveBlob; }
    const std::vector<uint8_t>& heldGalleryBlob() const { return m_galleryBlob; }

    // Run-time flags.
    bool updateDue = false, rankingDue = false, nameDue = false, scoreDue = false, achieveDue = false,
         historyDue = false;
    bool stageViewReturn = false;
    bool finalVideoDue = false;
    bool achieveErased = false;
    bool achieveOffered = false;

private:
    void hourRule();
    void refreshSteps2to5();
    bool acceptBuffer(unsigned char* data, unsigned size, std::string* why);
    void applyLanguage();
    void makeRing();
    _STAGE_PLAY* ringSlot(int i) { return &m_ring[size_t(i)]; }
    void setHead(int v);
    void setTail(int v);
    uint64_t flags() const { return m_save.sysFlags; }
    void setFlags(uint64_t f) { m_save.sysFlags = f; }

    _SAVE_INFO m_save{};
    bool m_ready = false;
    bool m_loaded = false;
    int16_t m_futureSave = -1;
    int m_verifiedFile = 0;
    char m_pageUrl[kPageBufferSize] = {};
    std::vector<uint8_t> m_achieveBlob;
    std::vector<uint8_t> m_galleryBlob;
    std::unique_ptr<_STAGE_PLAY[]> m_ring;  // kRingSlots slots; slot 0 holds head and tail
    std::unique_ptr<_STAGE_PLAY> m_open;
    std::unique_ptr<_SAVE_INFO::_SAVE_EVALUTION> m_locked[kTables];
    std::vector<std::pair<unsigned, int>> m_pendingWrites;  // queued write id, file number
    void dropInstantSnap(bool deleteFile, const char* why);
    std::unique_ptr<unsigned char, void (*)(void*)> m_snapBuffer{nullptr, std::free};
    unsigned m_snapSize = 0;
    bool m_restorePending = false;
    std::shared_ptr<pelmobile::City_Serialize_Infos> m_restoreRoot;
    bool m_openIdMade = false;
    char m_openId[33] = {};
    bool m_bReplay = false;
};
