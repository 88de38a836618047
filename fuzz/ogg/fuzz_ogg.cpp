// Any bytes given to the Ogg Vorbis decoder are refused or decoded, never read out of bounds.
#include "fuzz/SoundFuzz.h"

// libvorbisfile itself loses a few bytes on some chained streams whose later links are broken
// (its own reference reader does the same on those inputs). Leaks whose stack passes through that
// library are not ours; every other leak still fails the run. LeakSanitizer reads this at start.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzSoundDecoder(&OpenOggDecoder, data, size);
}
