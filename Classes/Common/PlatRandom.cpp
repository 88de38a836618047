/*
 * Keeps two generators, created when first needed, and a two-slot store of protected draws in one
 * state object. PlatNextRand takes its value from the shared generator or, while protection is on,
 * from that store, and PlatRangeRand reduces whatever it gets. BattleRangeRand uses its own
 * sequence once BattleInitRand has run, so battle draws then leave the shared one where it was.
 */
#include "Common/PlatRandom.h"

#include <memory>

#include "Common/CommonDOVLib.h"
#include "Common/PlatClock.h"

namespace {

struct RandomState {
    std::unique_ptr<CommonDOVLib> shared;
    std::unique_ptr<CommonDOVLib> battle;
    unsigned char battleCount = 0;
    std::function<bool(unsigned char, short)> battleCallback;
    bool protectOn = false;
    uint32_t heldRand = 0;
    uint32_t savedRand = 0;
};

RandomState& state() {
    static RandomState s;
    return s;
}

CommonDOVLib& sharedRandom() {
    RandomState& s = state();
    if (!s.shared) s.shared = std::make_unique<CommonDOVLib>();
    return *s.shared;
}

// Hands out heldRand and refills it from savedRand, which stays as it is: held 7 and saved 9 give
// 7, 9, 9 and so on.
uint32_t protectedDraw() {
    RandomState& s = state();
    uint32_t v = s.heldRand;
    s.heldRand = s.savedRand;
    return v;
}

}  // namespace

void PlatInitRand(unsigned seed) {
    // InitRand(0) takes the current second, which is what an unrecorded boot second means.
    sharedRandom().InitRand(seed != 0 ? seed : static_cast<unsigned>(_PlatBootSecond()));
}

uint32_t PlatNextRand() {
    if (state().protectOn) return protectedDraw();
    return sharedRandom().Rand(1);
}

short PlatRangeRand(short n) {
    if (n == 0) return 0;
    int draw = static_cast<int>(PlatNextRand() & 0x7FFF);
    return static_cast<short>(draw % n);
}

void PlatSetProtect(bool on) { state().protectOn = on; }

// There is one saved slot, so a second push overwrites what the first one saved. With protection
// already on nothing is drawn and the held value stays.
uint32_t PlatPushProtect() {
    RandomState& s = state();
    s.savedRand = s.heldRand;
    if (!s.protectOn) s.heldRand = sharedRandom().Rand(1);
    return s.heldRand;
}

uint32_t PlatPopProtect() {
    RandomState& s = state();
    uint32_t v = s.heldRand;
    s.heldRand = s.savedRand;
    return v;
}

void BattleInitRand(unsigned seed) {
    RandomState& s = state();
    if (!s.battle) s.battle = std::make_unique<CommonDOVLib>();
    s.battle->InitRand(seed);
    s.battleCount = 0;
}

// The fallback neither counts the draw nor calls the callback. For n = 0 this returns the 15-bit
// draw itself, where PlatRangeRand returns 0.
short BattleRangeRand(short n, unsigned char tag) {
    RandomState& s = state();
    if (!s.battle) return PlatRangeRand(n);
    ++s.battleCount;
    int d = static_cast<int>(s.battle->Rand(1) & 0x7FFF);
    short result = static_cast<short>(n == 0 ? d : d % n);
    if (s.battleCallback) s.battleCallback(tag, result);
    return result;
}

unsigned char getBattleRandCount() { return state().battleCount; }

void setBattleRandCallback(std::function<bool(unsigned char, short)> callback) {
    state().battleCallback = std::move(callback);
}

// The battle callback is dropped as well.
void PlatRandomForgetSeeds() { state() = RandomState(); }
