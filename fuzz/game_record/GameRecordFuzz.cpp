// Takes outside bytes as the plain content of a player record file (the check value is set and
// the bytes scrambled first, as a save would leave them), then runs the operations that use the
// loaded numbers as rows, slots and lengths.
//
// The scramble here marks no runs of equal bytes: its chain head is 0 and the rest is only the key
// and neighbour XOR, which the loader's unscramble undoes exactly. A save's own scramble also fills
// long runs with random bytes, byte by byte, which cost more than the whole load; the unscramble of
// marked runs is fuzzed on its own (fuzz_common_unscramble).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/ProgramConstants.h"
#include "Record/GameRecord.h"

namespace {

// What the record's scramble gives for bytes that hold no run: the run chain's head (the first two
// bytes) 0, then every byte XORed with the one before it and with the key's two bytes in turn.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
void scrambleWithoutRuns(unsigned char* b, size_t n, uint32_t key) {
    if (n < 2) return;
    const unsigned char k1 = static_cast<unsigned char>(key >> 4), k2 = static_cast<unsigned char>(key >> 12);
    b[0] = b[1] = 0;
    for (size_t i = n - 1; i >= 1; --i) b[i] = static_cast<unsigned char>(b[i] ^ b[i - 1] ^ (i % 2 == 0 ? k1 : k2));
    b[0] ^= k1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > CGameRecord::kMaxFileSize + 64) return 0;
    CGameRecord record;  // no file manager: a new player in memory
    auto* buf = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(buf, data, size);
    record.SetCRCFull(buf, unsigned(size), 9, 3);
    if (size > 7) scrambleWithoutRuns(buf + 7, size - 7, program_constants::kSaveRecordScrambleKey);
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
