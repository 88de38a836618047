#pragma once
// Which vector instructions the sound code may use. SSE2 is part of every x86-64 target; AVX2
// paths are compiled beside it (with the function's own target) and taken only where the
// processor has it.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SD_SOUND_AVX2 1
#define SD_TARGET_AVX2 __attribute__((target("avx2")))

// True where the processor runs AVX2; asked once.
inline bool SoundHaveAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();  // may run before the runtime's own start-up code
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}
#endif
