// The random number generator behind every script random function:
// WELL512a with a selectable tempering mask. Belongs to the main thread.
#pragma once

#include <cstdint>

void Random_SetSeed(int32_t seed);
// The last seed given to Random_SetSeed.
int32_t Random_GetSeed();
// One generator step.
uint32_t Random_Next();
// Random_Next() modulo |n|; 0 for n == 0 (without a step).
uint32_t Random_Int(int32_t n);
// A real in [0, x): one step scaled by 2^-32, times x.
double Random_Real(double x);
// True selects the old tempering mask 0xDA442D20, false the current 0xDA442D24.
void Random_UseOldVersion(bool old);
