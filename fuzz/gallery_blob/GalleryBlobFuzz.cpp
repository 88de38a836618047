// Loads outside bytes as a gallery blob, plays every stored stage over it and checks that the
// blob it keeps stays well formed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Record/GalleryTips.h"

namespace {

int16_t word(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

void checkWellFormed(GalleryTips& g) {
    const uint8_t* p = nullptr;
    const int total = g.LeadToFile(&p);
    if (total < 2 || word(p) != total) std::abort();
    int pos = 2;
    for (int s = 0; s < GalleryTips::kSlotCount; ++s) {
        if (pos + 2 > total) std::abort();
        const int len = word(p + pos);
        if (len < 2 || pos + len > total) std::abort();
        pos += len;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GalleryTips g;
    g.LoadFromSave(data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
    checkWellFormed(g);
    for (int stage : {2, 3, 4, 5, 6, 7, 11}) {
        g.LoadNewStage(stage);
        // Objects drawn from the input: id and group pairs.
        for (size_t i = 0; i + 1 < size && i < 64; i += 2) g.PushObj(data[i] * 97, data[i + 1] % 4);
        for (size_t i = 0; i < size && i < 64; i += 3) g.clickHiddenObj(data[i] * 97);
        g.FinishStage(stage);
        checkWellFormed(g);
    }
    return 0;
}
