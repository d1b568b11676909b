// The random distributions the simulation draws from. Every function draws
// only from the state it is given (mt_rand), and each makes a fixed number of
// draws (noted per function): the draw order is part of the simulation.
#pragma once

#include <cstdint>

#include "math/RandomState.h"

// The raw 32-bit draw (1 draw).
uint32_t RandomUint32Uniform(RandomState& state);
// 0 to n - 1: 0 without drawing when n is 1 (or 0), else draw % n (1 draw).
// Inline, so a constant n costs a multiplication instead of a division (the
// whole-map passes draw once per occupied cell). n 0 has no valid answer; it
// gets the one-value answer instead of a division by zero.
inline uint32_t RandomUint32Uniform(uint32_t n, RandomState& state) { return n <= 1 ? 0 : mt_rand(state) % n; }
// Lowest bit of a draw (1 draw).
bool RandomBool(RandomState& state);
// u = draw * (double nearest to 1 / 4294967295), 0 <= u <= 1 (1 draw).
double RandomDoubleUniform(RandomState& state);
// lo + u * (hi - lo) (1 draw).
double RandomDoubleRangeUniform(double lo, double hi, RandomState& state);
// lo to hi - 1: lo without drawing when hi - lo is 1 (or 0), else
// lo + draw % (hi - lo), the modulo taken unsigned (1 draw).
int32_t RandomSint32RangeUniform(int32_t lo, int32_t hi, RandomState& state);
// Skewed toward lo: lo without drawing when hi - lo is 1 (or 0), else lo +
// the smaller of two draws each taken modulo (hi - lo) (2 draws).
int32_t RandomSint32RangeGaussianRight(int32_t lo, int32_t hi, RandomState& state);
// lo + (hi - lo) * (1 - sqrt(u)), dense near lo (1 draw).
double RandomDoubleRangeTriangleRight(double lo, double hi, RandomState& state);
// Triangular on [lo, hi], peak in the middle (1 draw).
double RandomDoubleRangeTriangle(double lo, double hi, RandomState& state);
// The triangular value truncated toward zero (1 draw).
int32_t RandomSint32RangeTriangle(int32_t lo, int32_t hi, RandomState& state);
// Clustered at lo + (hi - lo) / 2, deviation below half: half = (hi - lo) / 2;
// the deviation is the smaller of two draws modulo half (2 draws, none when
// half is 1 or 0), then one draw picks its sign (1 draw).
int32_t RandomSint32RangeGaussianFast(int32_t lo, int32_t hi, RandomState& state);
// Same as RandomSint32RangeGaussianFast.
int32_t RandomSint32RangeGaussian(int32_t lo, int32_t hi, RandomState& state);
