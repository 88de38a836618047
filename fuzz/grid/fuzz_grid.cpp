// The grid file loader on arbitrary bytes: into a grid that was never sized and into a sized one.
// An accepted file must write back to bytes that load to the same cells.
#include <cstdint>
#include <cstdlib>

#include "GameRender/Map/Path/MapGridData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MapGridData fresh;
    if (fresh.loadFromBytes(data, size, false, nullptr)) {
        std::vector<uint8_t> bytes = fresh.saveToBytes();
        MapGridData again;
        if (!again.loadFromBytes(bytes.data(), bytes.size(), false, nullptr) || again.saveToBytes() != bytes)
            std::abort();
    }
    MapGridData sized;
    if (!sized.init(7, 5, 1, nullptr)) std::abort();
    sized.loadFromBytes(data, size, true, nullptr);
    if (sized.getWidth() != 7 || sized.getHeight() != 5 || sized.getStoredMapId() != 1) std::abort();
    return 0;
}
