// One-bit square cell maps: side n (a multiple of 32), n * n / 32 words row
// after row, cell (x, z) is bit x & 31 of word z * n / 32 + x / 32. The power
// and water layers spread coverage with them. The caller owns the array and
// the functions trust the side and coordinates they are given.
#pragma once

#include <cstdint>

void Bit1_PixelSet(uint32_t* bits, uint32_t n, uint32_t x, uint32_t z);
void Bit1_PixelClear(uint32_t* bits, uint32_t n, uint32_t x, uint32_t z);
// 1 when the cell's bit is set, else 0.
uint32_t Bit1_PixelTest(const uint32_t* bits, uint32_t n, uint32_t x, uint32_t z);
void Bit1_Clear(uint32_t* bits, uint32_t n);
uint32_t Bit1_Count(const uint32_t* bits, uint32_t n);
void Bit1_Copy(uint32_t* dst, const uint32_t* src, uint32_t n);        // dst = src
void Bit1_Xor(uint32_t* dst, const uint32_t* src, uint32_t n);         // dst ^= src
void Bit1_SelectionSet(uint32_t* dst, const uint32_t* src, uint32_t n);  // dst |= src

// Dilation: each step grows every set cell into its 3 by 3 square (a
// horizontal pass, then a vertical pass). Stops early after a step that
// changed no word; returns the steps run (a step that changed nothing counts).
uint32_t Bit1_Grow(uint32_t* bits, uint32_t n, uint32_t steps);
// The same starting from rows [rowBegin, rowEnd): each later step works only
// around the rows the previous step changed.
uint32_t Bit1_Grow(uint32_t* bits, uint32_t n, uint32_t steps, uint32_t rowBegin, uint32_t rowEnd);

// Grows sel inside mask: after each pass a word becomes old | (mask & grown);
// a word counts as changed when (mask & grown) differs from the old word, so
// selected cells outside the mask keep the steps running. Returns the steps
// run and widens rowBegin / rowEnd (end exclusive) to the rows it reached.
uint32_t Bit1_SelectionGrow(uint32_t* sel, const uint32_t* mask, uint32_t n, uint32_t steps, uint32_t& rowBegin,
                            uint32_t& rowEnd);
