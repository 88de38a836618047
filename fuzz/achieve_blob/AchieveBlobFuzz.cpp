// Merges outside bytes as an achievement blob into a small table, then checks that the progress
// writes back as a well-formed blob that merges whole. Negative counted values come back as their
// low byte (the one-byte form), so the bytes settle after one more pass, and must then stay.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Record/AchieveMgr.h"

namespace {

void fill(AchieveMgr& m) {
    m.AddItem(AchieveItem(1, 0, 50, true));
    m.AddItem(AchieveItem(2, 1, 5, false));
    m.AddItem(AchieveItem(3, 5, 1, false));
    m.AddItem(AchieveItem(4, 9, 300, false));
    m.AddItem(AchieveItem(5, 17, 3, true));
    m.AddItem(AchieveItem(6, 30, 3, true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AchieveMgr m;
    fill(m);
    m.syncRecord(data, size);
    std::vector<uint8_t> blob;
    if (m.leadout(blob, 0) <= 0) return 0;
    if (AchieveZip::checkBlob(blob.data(), blob.size()) != int(blob.size())) std::abort();
    AchieveMgr again;
    fill(again);
    if (!again.syncRecord(blob.data(), blob.size())) std::abort();
    std::vector<uint8_t> second;
    if (again.leadout(second, 0) <= 0) std::abort();
    AchieveMgr third;
    fill(third);
    if (!third.syncRecord(second.data(), second.size())) std::abort();
    std::vector<uint8_t> last;
    third.leadout(last, 0);
    if (last != second) std::abort();
    return 0;
}
