#pragma once
// 32-bit Mersenne Twister (MT19937) with the reference seeding, twist and tempering: the outputs
// for a seed are exactly the reference sequence. Seeds of 0 given to InitRand (and the
// constructor) take the clock's current whole second instead.
#include <cstdint>

class RandMisc {
public:
    RandMisc();
    ~RandMisc() = default;

    void InitRand(unsigned seed);      // 0: the clock's current second
    void NewSeed(unsigned seed);       // the seed as given, 0 included
    uint32_t Rand(unsigned n);         // the n-th next output (0 counts as 1)
    uint32_t NewRand(unsigned count);  // advances by count outputs (0 counts as 1), returns the last
    static unsigned CalcTick();        // the clock's current whole seconds (low 32 bits)

private:
    void regenerate();

    uint32_t mtState[624];
    uint32_t mtLeft = 1;
    uint32_t mtNext = 0;
};
