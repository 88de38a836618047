/*
 * Fills a block of 624 state words from the seed, then hands them out one at a time through
 * NewRand, which tempers the word it returns and rebuilds the block in place when it is used up.
 * mtLeft and mtNext move together, so skipping must update both.
 */
#include "Common/RandMisc.h"

#include "clock/Clock.h"

namespace {
constexpr int kN = 624;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;

inline uint32_t twist(uint32_t u, uint32_t v) {
    return (((u & kUpper) | (v & kLower)) >> 1) ^ ((v & 1u) ? kMatrixA : 0u);
}
}  // namespace

RandMisc::RandMisc() { InitRand(0); }

unsigned RandMisc::CalcTick() { return static_cast<unsigned>(platform::clock::wallSeconds()); }

void RandMisc::InitRand(unsigned seed) { NewSeed(seed != 0 ? seed : CalcTick()); }

void RandMisc::NewSeed(unsigned seed) {
    mtState[0] = seed;
    for (int i = 1; i < kN; ++i)
        mtState[i] = 1812433253u * (mtState[i - 1] ^ (mtState[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // One left makes the first NewRand call regenerate, so raw seed words are never handed out.
    mtLeft = 1;
    mtNext = 0;
}

void RandMisc::regenerate() {
    uint32_t* p = mtState;
    int j = 0;
    for (; j < kN - kM; ++j) p[j] = p[j + kM] ^ twist(p[j], p[j + 1]);
    // From j = 227 on, the partner index wraps to words already rebuilt in this pass (227 + 397 -
    // 624 = 0), so the loops must run in ascending order.
    for (; j < kN - 1; ++j) p[j] = p[j + kM - kN] ^ twist(p[j], p[j + 1]);
    p[kN - 1] = p[kM - 1] ^ twist(p[kN - 1], p[0]);
    mtLeft = kN;
    mtNext = 0;
}

uint32_t RandMisc::NewRand(unsigned count) {
    if (count == 0) count = 1;
    // Skip whole outputs without tempering them; only the last one is handed out.
    while (count > 1) {
        if (--mtLeft == 0) regenerate();
        ++mtNext;
        --count;
    }
    if (--mtLeft == 0) regenerate();
    uint32_t y = mtState[mtNext++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint32_t RandMisc::Rand(unsigned n) { return NewRand(n); }
