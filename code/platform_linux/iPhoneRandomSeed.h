// The seed of the program's clock-seeded randomness: the clock's reading,
// unless the program was given a seed (`--seed S`), which then serves every
// such draw and makes a run repeatable.
#pragma once

#include <cstdint>

// Fixes the seed for the rest of the run.
void iphone_setRandomSeed(uint32_t seed);
// The given seed, else the low 32 bits of the microsecond clock.
uint32_t iphone_randomSeed();
