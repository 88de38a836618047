// The player record's side of the stage snapshot file "InstantSave.bin" (InstantSave.h): writing
// it with its mark, checking it at start, handing it out once, and dropping it.
//
// The mark (sysFlags bits 41-44) and the check value reach the record's file before
// TriggerInstantSave returns, so a process killed right after the write cannot leave a snapshot
// that the next start does not know; a process killed between the two writes leaves the old
// mark, whose check value the new file does not match, so the file is dropped. A file that fails
// a check is deleted along with its mark, a copy of it kept first (DamagedSave.h).
#include <cstdlib>
#include <vector>

#include "Record/DamagedSave.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Record/InstantSave.h"
#include "Stream/FileManagerLight.h"
#include "engine/Log.h"

int CGameRecord::instantSnapStage() const { return int(sys_flags::field(flags(), sys_flags::kSnapshotStageShift, 4)); }

void CGameRecord::dropInstantSnap(bool deleteFile, const char* why) {
    if (why) engine::log("stage snapshot dropped: %s", why);
    if (const int marked = instantSnapStage()) engine::log("snapshot: mark cleared, stage %d", marked);
    setFlags(sys_flags::withField(flags(), sys_flags::kSnapshotStageShift, 4, 0));
    m_snapBuffer.reset();
    m_snapSize = 0;
    if (!deleteFile) return;
    if (CFileManagerLight* fm = game_record_env::fileManager())
        fm->WriteCacheSync(instant_save::kFileName, nullptr, 0, 0, -1);
}

bool CGameRecord::TriggerInstantSave(unsigned char* buffer, unsigned size) {
    CFileManagerLight* fm = game_record_env::fileManager();
    GameRecordStageView* stage = game_record_env::stageView();
    if (!buffer || size < instant_save::kMinFileSize || size > instant_save::kMaxFileSize || !fm || !stage)
        return false;
    const unsigned mark = unsigned(stage->stageId()) & 0xFu;
    if (mark == 0) return false;  // a stage id the mark cannot tell from "none"

    const uint32_t check = instant_save::seal(*this, buffer, size, uint16_t(fm->getDynamicVersion()));
    if (fm->WriteCacheSync(instant_save::kFileName, buffer, size, 0, -1) == 0) {
        engine::log("stage snapshot: writing %s failed", instant_save::kFileName);
        return false;
    }
    // A buffer checked at start belongs to the file just replaced.
    m_snapBuffer.reset();
    m_snapSize = 0;
    m_save.snapshotChecksum = check;
    setFlags(sys_flags::withField(flags(), sys_flags::kSnapshotStageShift, 4, mark));
    const bool saved = Saving(true);
    engine::log("snapshot: marked, stage %u%s", mark, saved ? "" : ", record not saved");
    return saved;
}

void CGameRecord::LoadInstantSnap(int) {
    m_snapBuffer.reset();
    m_snapSize = 0;
    if (instantSnapStage() == 0) return;
    CFileManagerLight* fm = game_record_env::fileManager();
    if (!fm) return;
    void* data = nullptr;
    unsigned size = 0;
    {
        SyncRead r = fm->ReadCacheSyncGuarded(instant_save::kFileName, nullptr, 0, 0, 0, 0);
        if (r) size = r.Take(&data);
    }
    if (!data) {
        dropInstantSnap(false, "no file");
        return;
    }
    std::unique_ptr<unsigned char, void (*)(void*)> bytes(static_cast<unsigned char*>(data), std::free);
    // The bytes as they lie on disk: the check unscrambles the buffer in place.
    const std::vector<unsigned char> asOnDisk(bytes.get(), bytes.get() + size);
    const instant_save::Verdict v = instant_save::open(*this, bytes.get(), size, m_save.snapshotChecksum,
                                                       uint16_t(fm->getDynamicVersion()));
    // A snapshot of another resource version is whole, only no longer playable: no copy of it.
    if (v != instant_save::Verdict::Taken && v != instant_save::Verdict::OtherVersion)
        damaged_save::keep(*fm, instant_save::kFileName, asOnDisk.data(), asOnDisk.size(),
                           instant_save::verdictText(v));
    if (v != instant_save::Verdict::Taken) {
        dropInstantSnap(true, instant_save::verdictText(v));
        return;
    }
    m_snapBuffer = std::move(bytes);
    m_snapSize = size;
}

unsigned CGameRecord::TriggerInstantLoad(unsigned char** out) {
    if (out) *out = nullptr;
    if (instantSnapStage() == 0) {
        m_snapBuffer.reset();
        m_snapSize = 0;
        return 0;
    }
    if (!m_snapBuffer) LoadInstantSnap();  // written in this run, or not checked yet
    if (!m_snapBuffer) {
        Saving(true);
        return 0;
    }
    GameRecordStageView* stage = game_record_env::stageView();
    if (stage && (unsigned(stage->stageId()) & 0xFu) != unsigned(instantSnapStage())) {
        dropInstantSnap(true, "taken in another stage");
        Saving(true);
        return 0;
    }
    // The mark goes first: a crash during the restore does not restore the snapshot again.
    const unsigned size = m_snapSize;
    unsigned char* bytes = m_snapBuffer.release();
    m_snapSize = 0;
    engine::log("snapshot: mark cleared, stage %d", instantSnapStage());
    setFlags(sys_flags::withField(flags(), sys_flags::kSnapshotStageShift, 4, 0));
    Saving(true);
    if (out) {
        *out = bytes;
    } else {
        std::free(bytes);
    }
    return size;
}

void CGameRecord::CutCleanInstantSave() {
    dropInstantSnap(false, nullptr);
    Saving(true);
}
