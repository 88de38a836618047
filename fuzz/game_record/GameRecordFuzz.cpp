// Takes outside bytes as the plain content of a player record file (the check value is set and
// the bytes scrambled first, as a save would leave them), then runs the operations that use the
// loaded numbers as rows, slots and lengths.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/ProgramConstants.h"
#include "Record/GameRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > CGameRecord::kMaxFileSize + 64) return 0;
    CGameRecord record;  // no file manager: a new player in memory
    auto* buf = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(buf, data, size);
    record.SetCRCFull(buf, unsigned(size), 9, 3);
    if (size > 7)
        record.ExtraPileUpEncrypt(unsigned(size - 7), reinterpret_cast<char*>(buf) + 7,
                                  program_constants::kSaveRecordScrambleKey);
    if (!record.Loading(buf, unsigned(size))) return 0;

    if (std::strlen(record.pageUrl()) > 511) std::abort();
    if (record.historyPending() < 0 || record.historyPending() > CGameRecord::kMaxHistory) std::abort();
    if (record.heldAchieveBlob().size() < 6 || record.heldGalleryBlob().size() < 2) std::abort();
    while (const _STAGE_PLAY* e = record.GainNextIDataHistory(false)) {
        volatile uint32_t clicks = e->clicks;
        (void)clicks;
        if (!record.GainNextIDataHistory(true)) std::abort();
    }
    _STAGE_PLAY entry{};
    for (int i = 0; i < 3; ++i) record.appendHistory(entry);
    record.CompleteChangeName(nullptr);
    for (int t = -1; t <= CGameRecord::kTables; ++t) {
        record.UpdateRanking(t, 1 << 20);
        record.CompleteNetScore(t, 0);
        record.LockEvalution(t);
    }
    record.MarkStageSelect();
    record.GetPlatformOpenID();
    return 0;
}
