// Feeds arbitrary bytes to the readers of two saved images: the play statistics' raw report and
// the stage snapshot file's framing (size, check value, version, unscrambling). The first byte
// picks the reader; for the snapshot, the second says whether the bytes are first sealed as the
// game seals them, so that the reader also gets past its check value.
#include <cstdint>
#include <vector>

#include "Common/CommonDOVLib.h"
#include "Protocol/HotPointRecord.h"
#include "Record/GameStageStatisMgr.h"
#include "Record/InstantSave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!data || size < 2) return 0;
    std::vector<unsigned char> bytes(data + 2, data + size);
    if (data[0] & 1) {
        GameStageStatisData stats;
        if (!stats.takeImage(bytes.data(), bytes.size())) return 0;
        pelmobile::CS2OSSHotPoint report{};
        int count = 0;
        stats.genBuf(pelmobile::kHotPointMaxCells, &report, count);
        if (count < 0 || count > pelmobile::kHotPointMaxCells) __builtin_trap();
        return 0;
    }
    if (bytes.size() > instant_save::kMaxFileSize) return 0;
    CommonDOVLib lib;
    const uint16_t version = 674;
    uint32_t check = 0x12345678;
    if (data[1] & 1) check = instant_save::seal(lib, bytes.data(), unsigned(bytes.size()), version);
    const instant_save::Verdict v = instant_save::open(lib, bytes.data(), unsigned(bytes.size()), check, version);
    if ((data[1] & 1) && bytes.size() >= instant_save::kMinFileSize && v != instant_save::Verdict::Taken)
        __builtin_trap();  // what the game sealed it must take
    return instant_save::verdictText(v)[0] == 0;
}
