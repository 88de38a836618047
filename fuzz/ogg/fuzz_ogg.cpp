// Any bytes given to the Ogg Vorbis decoder are refused or decoded, never read out of bounds.
#include "fuzz/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzSoundDecoder(&OpenOggDecoder, data, size);
}
