// The pack index loader on arbitrary bytes: as given, and again with the check value made right
// so the parser behind it is reached too. A loaded index is then looked up, grown and shrunk.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/CommonDOVLib.h"
#include "Stream/PackIndex.h"

namespace {

void exercise(PackIndex& idx, const uint8_t* data, size_t size) {
    unsigned char d[16] = {};
    for (size_t i = 0; i < 8; i++) {
        std::memcpy(d, data + (size ? (i * 7) % size : 0), size ? std::min<size_t>(16, size - (i * 7) % size) : 0);
        d[0] ^= (unsigned char)i;
        bool found = false;
        uint32_t slot = idx.Lookup(d, &found);
        if (found) idx.Erase(idx.entryAt(slot));
        else if (slot != pack_index::kNoSlot) idx.Add(slot, d);
    }
    idx.RebuildIfFlagged();
    idx.setRebuildFlag();
    idx.RebuildIfFlagged();
    for (uint32_t e = 1; e < idx.entryCount(); e++) {
        bool found = false;
        idx.Lookup(idx.entry((uint16_t)e)->digest, &found);
        if (!found) __builtin_trap();  // every entry is found again after a rebuild
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CommonDOVLib lib;
    uint32_t version = 0;
    {
        PackIndex idx;
        if (idx.Load(lib, data, size, version) == PackIndex::LoadResult::Ok) exercise(idx, data, size);
    }
    if (size >= 6 && size <= (1u << 20)) {
        std::vector<unsigned char> fixed(data, data + size);
        lib.SetCRCFull(fixed.data(), (unsigned)fixed.size(), 6, 2);
        PackIndex idx;
        if (idx.Load(lib, fixed.data(), fixed.size(), version) == PackIndex::LoadResult::Ok) exercise(idx, data, size);
    }
    return 0;
}
