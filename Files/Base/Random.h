// The engine's one random generator: WELL512 with the tempering mask
// 0xDA442D20. At program start it stands in the state that seeding with 0
// gives.
#pragma once

#include "Base/Types.h"

void Random_SetSeed(u32 seed);
u32 Random_GetSeed();
u32 Random_Next();
// The next word × 2^-32 × x: in [0, x).
double Random_Real(double x);
// The next word modulo |n| (unsigned); n = 0 returns the word itself.
u32 Random_Int(int n);

// Copies the 16 state words (for tests and saved diagnostics).
void Random_GetState(u32 out[16]);
