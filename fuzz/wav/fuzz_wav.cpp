// Any bytes given to the WAV decoder are refused or decoded, never read out of bounds.
#include <cstdint>
#include <vector>

#include "Sound/SoundDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::string error;
    auto decoder = OpenWavDecoder(bytes, &error);
    if (!decoder) return 0;
    // Through the mixer's source: widening, resampling and one loop round.
    SoundSource source(std::move(decoder), true);
    std::vector<int16_t> out(2 * 1024);
    int64_t total = 0;
    for (int i = 0; i < 64 && !source.Finished(); ++i) total += source.Produce(out.data(), 1024);
    return total < 0;
}
