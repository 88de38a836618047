// Feeds arbitrary bytes to the engine's PNG reader and touches every pixel it returns.
#include <cstdint>

#include "engine/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* img = new engine::Image();
    if (img->initWithImageData(data, size)) {
        unsigned sum = 0;
        for (uint8_t b : img->getData()) sum += b;
        if (img->getData().size() != static_cast<size_t>(img->getWidth()) * img->getHeight() * 4) __builtin_trap();
        (void)sum;
    }
    img->release();
    return 0;
}
