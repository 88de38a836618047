#pragma once
// The shared random generator that all game randomness goes through, seeded once at boot, with a
// protection switch under which draws do not advance the shared sequence; and the battle
// generator, which falls back to the shared one until BattleInitRand creates it. Main thread only.
#include <cstdint>
#include <functional>

void PlatInitRand(unsigned seed);  // 0: the boot second (or the current second before boot)
uint32_t PlatNextRand();
short PlatRangeRand(short n);  // 0 to |n| - 1 from a 15-bit draw; 0 for n = 0 without a draw
void PlatSetProtect(bool on);
uint32_t PlatPushProtect();
uint32_t PlatPopProtect();

void BattleInitRand(unsigned seed);
short BattleRangeRand(short n, unsigned char tag);
unsigned char getBattleRandCount();
void setBattleRandCallback(std::function<bool(unsigned char, short)> callback);

// Forgets both generators' seeds and draws and the protection state: back to the state at process
// start (a new run in the same process, such as a test, starts from there).
void PlatRandomForgetSeeds();
