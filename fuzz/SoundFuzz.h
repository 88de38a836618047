#pragma once
// The common body of the sound decoder fuzz targets: the bytes go to one decoder, and whatever it
// accepts is played through the mixer's source (widening, resampling and one loop round).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Sound/SoundDecoder.h"

using OpenDecoderFn = std::unique_ptr<SoundDecoder> (*)(const SoundBytes&, std::string*);

inline int FuzzSoundDecoder(OpenDecoderFn open, const uint8_t* data, size_t size) {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::string error;
    auto decoder = open(bytes, &error);
    if (!decoder) return 0;
    SoundSource source(std::move(decoder), true);
    std::vector<int16_t> out(2 * 1024);
    int64_t total = 0;
    for (int i = 0; i < 64 && !source.Finished(); ++i) total += source.Produce(out.data(), 1024);
    return total < 0;
}
