// One-bit cell maps: pixel access, whole-map word operations and growth.
// The plain and masked growth share one pass implementation: a pass computes
// the grown word and hands it to a merge rule that writes it and says whether
// the word changed.
#include "game/core/tarnwick_bit1.h"

#include <algorithm>
#include <bit>

namespace {

inline uint32_t wordsPerRow(uint32_t n) { return n / 32u; }
inline uint32_t wordCount(uint32_t n) { return n * n / 32u; }
inline uint32_t wordIndex(uint32_t n, uint32_t x, uint32_t z) { return n * z / 32u + x / 32u; }

inline void markRow(uint32_t row, uint32_t& begin, uint32_t& end) {
  if (begin >= end) {
    begin = row;
    end = row + 1;
  } else {
    begin = std::min(begin, row);
    end = std::max(end, row + 1);
  }
}

// Plain growth: the word becomes the grown word.
struct PlainMerge {
  bool operator()(uint32_t& word, uint32_t grown, uint32_t) const {
    const bool changed = grown != word;
    word = grown;
    return changed;
  }
};

// Masked growth: old | (mask & grown); changed when (mask & grown) != old.
struct MaskMerge {
  const uint32_t* mask;
  bool operator()(uint32_t& word, uint32_t grown, uint32_t index) const {
    const uint32_t inside = mask[index] & grown;
    const bool changed = inside != word;
    word |= inside;
    return changed;
  }
};

// Every row of the range ORs in its copies shifted one cell either way,
// carrying across words inside the row; reads the row as it was.
template <class Merge>
void horizPass(uint32_t* bits, uint32_t n, uint32_t rowBegin, uint32_t rowEnd, uint32_t& changedBegin,
               uint32_t& changedEnd, const Merge& merge) {
  const uint32_t w = wordsPerRow(n);
  rowEnd = std::min(rowEnd, n);
  for (uint32_t r = rowBegin; r < rowEnd; ++r) {
    uint32_t* row = bits + r * w;
    uint32_t prevOld = 0;
    bool rowChanged = false;
    for (uint32_t i = 0; i < w; ++i) {
      const uint32_t old = row[i];
      uint32_t grown = old | (old << 1) | (old >> 1) | (prevOld >> 31);
      if (i + 1 < w) grown |= row[i + 1] << 31;
      prevOld = old;
      rowChanged |= merge(row[i], grown, r * w + i);
    }
    if (rowChanged) markRow(r, changedBegin, changedEnd);
  }
}

// Every row of the range ORs in the rows above and below as they were
// before the pass.
template <class Merge>
void vertPass(uint32_t* bits, uint32_t n, uint32_t rowBegin, uint32_t rowEnd, uint32_t& changedBegin,
              uint32_t& changedEnd, const Merge& merge) {
  const uint32_t w = wordsPerRow(n);
  rowEnd = std::min(rowEnd, n);
  if (rowBegin >= rowEnd) return;
  uint32_t rowsBegin = rowEnd, rowsEnd = rowEnd;  // rows changed, found column by column
  for (uint32_t i = 0; i < w; ++i) {
    uint32_t above = rowBegin > 0 ? bits[(rowBegin - 1) * w + i] : 0u;
    for (uint32_t r = rowBegin; r < rowEnd; ++r) {
      uint32_t& word = bits[r * w + i];
      const uint32_t old = word;
      const uint32_t below = r + 1 < n ? bits[(r + 1) * w + i] : 0u;
      if (merge(word, old | above | below, r * w + i)) markRow(r, rowsBegin, rowsEnd);
      above = old;
    }
  }
  if (rowsBegin < rowsEnd) {
    markRow(rowsBegin, changedBegin, changedEnd);
    markRow(rowsEnd - 1, changedBegin, changedEnd);
  }
}

// Runs up to `steps` growth steps from rows [rowBegin, rowEnd); each later
// step's horizontal pass covers the rows the previous step changed, its
// vertical pass those rows widened by one each side. `reached` collects every
// changed row; `onStep` runs before each step.
template <class Merge, class OnStep>
uint32_t growSteps(uint32_t* bits, uint32_t n, uint32_t steps, uint32_t rowBegin, uint32_t rowEnd,
                   const Merge& merge, uint32_t& reachedBegin, uint32_t& reachedEnd, OnStep onStep) {
  uint32_t run = 0;
  uint32_t begin = rowBegin, end = std::min(rowEnd, n);
  while (run < steps) {
    onStep();
    ++run;
    uint32_t cb = 0, ce = 0;
    horizPass(bits, n, begin, end, cb, ce, merge);
    const uint32_t vb = begin > 0 ? begin - 1 : 0;
    const uint32_t ve = std::min(end + 1, n);
    vertPass(bits, n, vb, ve, cb, ce, merge);
    if (cb >= ce) break;  // nothing changed: growth has stopped
    markRow(cb, reachedBegin, reachedEnd);
    markRow(ce - 1, reachedBegin, reachedEnd);
    begin = cb;
    end = ce;
  }
  return run;
}

}  // namespace

void Bit1_PixelSet(uint32_t* bits, uint32_t n, uint32_t x, uint32_t z) {
  bits[wordIndex(n, x, z)] |= 1u << (x & 31u);
}

void Bit1_PixelClear(uint32_t* bits, uint32_t n, uint32_t x, uint32_t z) {
  bits[wordIndex(n, x, z)] &= ~(1u << (x & 31u));
}

uint32_t Bit1_PixelTest(const uint32_t* bits, uint32_t n, uint32_t x, uint32_t z) {
  return (bits[wordIndex(n, x, z)] >> (x & 31u)) & 1u;
}

void Bit1_Clear(uint32_t* bits, uint32_t n) { std::fill(bits, bits + wordCount(n), 0u); }

uint32_t Bit1_Count(const uint32_t* bits, uint32_t n) {
  uint32_t count = 0;
  for (uint32_t i = 0, e = wordCount(n); i < e; ++i) count += static_cast<uint32_t>(std::popcount(bits[i]));
  return count;
}

void Bit1_Copy(uint32_t* dst, const uint32_t* src, uint32_t n) { std::copy(src, src + wordCount(n), dst); }

void Bit1_Xor(uint32_t* dst, const uint32_t* src, uint32_t n) {
  for (uint32_t i = 0, e = wordCount(n); i < e; ++i) dst[i] ^= src[i];
}

void Bit1_SelectionSet(uint32_t* dst, const uint32_t* src, uint32_t n) {
  for (uint32_t i = 0, e = wordCount(n); i < e; ++i) dst[i] |= src[i];
}

uint32_t Bit1_Grow(uint32_t* bits, uint32_t n, uint32_t steps) { return Bit1_Grow(bits, n, steps, 0, n); }

uint32_t Bit1_Grow(uint32_t* bits, uint32_t n, uint32_t steps, uint32_t rowBegin, uint32_t rowEnd) {
  uint32_t rb = 0, re = 0;
  return growSteps(bits, n, steps, rowBegin, rowEnd, PlainMerge{}, rb, re, [] {});
}

uint32_t Bit1_SelectionGrow(uint32_t* sel, const uint32_t* mask, uint32_t n, uint32_t steps, uint32_t& rowBegin,
                            uint32_t& rowEnd) {
  uint32_t reachedBegin = 0, reachedEnd = 0;
  auto widen = [&] {
    if (reachedBegin < reachedEnd) {
      rowBegin = std::min(rowBegin, reachedBegin);
      rowEnd = std::max(rowEnd, reachedEnd);
    }
  };
  const uint32_t run = growSteps(sel, n, steps, rowBegin, rowEnd, MaskMerge{mask}, reachedBegin, reachedEnd, widen);
  widen();
  return run;
}
