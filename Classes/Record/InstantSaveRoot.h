#pragma once
// Taking and restoring a stage snapshot with its root record City_Serialize_Infos. Header-only:
// the root record's operations live in the protocol library, which builds on this one, so code
// that takes or restores a snapshot links both.
//
// Taking (the background handler, which must finish before the application is suspended):
// when a snapshot is due (instant_save::snapshotDue) the play entry is brought up to date and
// the stage's discoveries are stored, a zeroed root on the heap is filled by the stage hub, packed
// in its varint form behind the 4-byte prefix, and handed to CGameRecord::TriggerInstantSave,
// which writes the file and the record before returning. A root that the stage hub refuses to
// fill (a stage script text that does not fit its field) or that does not pack writes nothing.
//
// Restoring (the stage hub, at a stage's start): CGameRecord::TriggerInstantLoad (the mark is
// cleared and saved first), then the record is unpacked from byte 4 on into a root on the heap,
// kept in the player record with the restore-pending flag until the second restore pass ends
// (releaseRestore). A snapshot that does not unpack is dropped and the stage starts fresh.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Protocol/SaveRecords.h"
#include "Record/GalleryTips.h"
#include "Record/GameRecord.h"
#include "Record/GameRecordEnv.h"
#include "Record/InstantSave.h"
#include "engine/Log.h"

static_assert(instant_save::kPackCapacity == pelmobile::kSnapshotBufferSize, "one packing buffer size");

// What taking a snapshot asks of the stage in play.
class InstantSaveStage {
public:
    virtual ~InstantSaveStage() = default;
    // The play scene task "ScenePlayStage" exists.
    virtual bool playSceneExists() const = 0;
    // The stage controller allows a camera restore.
    virtual bool cameraRestore() const = 0;
    // Fills the zeroed root (the stage hub's Serialization); false refuses the snapshot.
    virtual bool Serialization(pelmobile::City_Serialize_Infos& root) = 0;
};

namespace instant_save {

enum class TakeResult { NotDue, Refused, PackFailed, WriteFailed, Written };

// The stage script's state text into the root, cut to the field's 3071 bytes (the script reads
// the cut text back on restore); the number of bytes kept. Nothing changes for a null text with a
// length.
inline size_t setLuaData(pelmobile::City_Serialize_Infos& root, const char* text, size_t length) {
    if (length && !text) return 0;
    length = std::min(length, sizeof root.szLua_data - 1);
    if (length) std::memcpy(root.szLua_data, text, length);
    root.szLua_data[length] = 0;
    return length;
}

// Packs the root behind the prefix of a buffer of kBufferSize bytes; the file's length, 0 when
// packing failed (rc receives the codec's code).
inline unsigned packRoot(const pelmobile::City_Serialize_Infos& root, unsigned char* buffer, int* rc) {
    std::memset(buffer, 0, kPrefixSize);
    uint64_t used = 0;
    const int r = root.packTLV(buffer + kPrefixSize, kPackCapacity, &used, true);
    if (rc) *rc = r;
    return r == 0 ? unsigned(used) + kPrefixSize : 0;
}

// Trace lines of the snapshot ("snapshot: ..."), kept short and stable for the scripts that read them.
inline TakeResult take(CGameRecord& record, InstantSaveStage& stage, int* packError = nullptr) {
    GameRecordStageView* view = game_record_env::stageView();
    if (!view) return TakeResult::NotDue;
    const bool played = record.CheckIDataPlaying();
    const bool scene = stage.playSceneExists();
    const bool camera = stage.cameraRestore();
    if (!snapshotDue(played, view->stageId(), scene, camera)) {
        // Without a play scene no stage is in play, and the caller says so.
        if (scene)
            engine::log("snapshot: not due, stage %d, played %d s%s%s%s", view->stageId(), record.iDataSeconds(),
                        played ? "" : ", not more than 18 s", isMainLineStage(view->stageId()) ? "" : ", not main-line",
                        camera ? "" : ", no camera restore");
        return TakeResult::NotDue;
    }
    record.iDataPunch();
    if (GalleryTips* gallery = GalleryTips::m_sSingleton) gallery->FinishStage(view->stageId());

    auto root = std::make_unique<pelmobile::City_Serialize_Infos>();
    root->construct();
    if (!stage.Serialization(*root)) {
        engine::log("instant save refused: the stage state does not fit the snapshot");
        return TakeResult::Refused;
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
    int rc = 0;
    const unsigned size = packRoot(*root, buffer.get(), &rc);
    if (packError) *packError = rc;
    if (size == 0) {
        engine::log("instant save failed: %d!", rc);
        return TakeResult::PackFailed;
    }
    root.reset();
    if (!record.TriggerInstantSave(buffer.get(), size)) return TakeResult::WriteFailed;
    engine::log("snapshot: written, stage %d, played %d s", view->stageId(), view->durationPlayed());
    return TakeResult::Written;
}

// The snapshot of the stage being started as a root record kept in the player record, or null.
inline std::shared_ptr<pelmobile::City_Serialize_Infos> restore(CGameRecord& record, int* unpackError = nullptr) {
    unsigned char* bytes = nullptr;
    const unsigned size = record.TriggerInstantLoad(&bytes);
    if (size == 0 || !bytes) return nullptr;
    std::unique_ptr<unsigned char, void (*)(void*)> file(bytes, std::free);
    auto root = std::make_shared<pelmobile::City_Serialize_Infos>();
    root->construct();
    uint64_t used = 0;
    const int rc = root->unpackTLV(file.get() + kPrefixSize, size - kPrefixSize, &used);
    if (unpackError) *unpackError = rc;
    if (rc != 0) {
        engine::log("stage snapshot dropped: it does not unpack (%d)", rc);
        return nullptr;
    }
    record.setInstantRestore(root);
    return root;
}

// After the second restore pass.
inline void releaseRestore(CGameRecord& record) { record.releaseInstantRestore(); }

}  // namespace instant_save
