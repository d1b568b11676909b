// The random distributions over the engine's Mersenne Twister.
#include "game/core/tarnwick_random.h"

#include <algorithm>
#include <cmath>

namespace {
// The double nearest to 1 / 4294967295: the largest draw maps to exactly 1.
constexpr double kDrawToUnit = 1.0 / 4294967295.0;

inline double unitDraw(RandomState& state) { return static_cast<double>(mt_rand(state)) * kDrawToUnit; }

// lo + offset in wrapping arithmetic (offset below the range's width).
inline int32_t offsetFrom(int32_t lo, uint32_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(lo) + offset);
}

inline uint32_t rangeWidth(int32_t lo, int32_t hi) { return static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo); }

// The triangular real value of both triangle forms.
inline double triangle(double lo, double hi, double u) {
  const double t = u <= 0.5 ? std::sqrt(2.0 * u) - 1.0 : 1.0 - std::sqrt(2.0 * (1.0 - u));
  return lo + (hi - lo) * (t + 1.0) * 0.5;
}
}  // namespace

uint32_t RandomUint32Uniform(RandomState& state) { return mt_rand(state); }

bool RandomBool(RandomState& state) { return (mt_rand(state) & 1u) != 0; }

double RandomDoubleUniform(RandomState& state) { return unitDraw(state); }

double RandomDoubleRangeUniform(double lo, double hi, RandomState& state) { return lo + unitDraw(state) * (hi - lo); }

int32_t RandomSint32RangeUniform(int32_t lo, int32_t hi, RandomState& state) {
  const uint32_t width = rangeWidth(lo, hi);
  if (width <= 1) return lo;  // width 0 (hi == lo): lo, never a division by zero
  return offsetFrom(lo, mt_rand(state) % width);
}

int32_t RandomSint32RangeGaussianRight(int32_t lo, int32_t hi, RandomState& state) {
  const uint32_t width = rangeWidth(lo, hi);
  if (width <= 1) return lo;
  const uint32_t a = mt_rand(state) % width;
  const uint32_t b = mt_rand(state) % width;
  return offsetFrom(lo, std::min(a, b));
}

double RandomDoubleRangeTriangleRight(double lo, double hi, RandomState& state) {
  return lo + (hi - lo) * (1.0 - std::sqrt(unitDraw(state)));
}

double RandomDoubleRangeTriangle(double lo, double hi, RandomState& state) {
  return triangle(lo, hi, unitDraw(state));
}

int32_t RandomSint32RangeTriangle(int32_t lo, int32_t hi, RandomState& state) {
  return static_cast<int32_t>(triangle(lo, hi, unitDraw(state)));
}

int32_t RandomSint32RangeGaussianFast(int32_t lo, int32_t hi, RandomState& state) {
  const int32_t half = static_cast<int32_t>(static_cast<int64_t>(hi) - lo) / 2;
  uint32_t c = 0;
  // half 0 (a range of one value) would divide by zero: no deviation, as for 1.
  if (half != 1 && half != 0) {
    const uint32_t a = mt_rand(state) % static_cast<uint32_t>(half);
    const uint32_t b = mt_rand(state) % static_cast<uint32_t>(half);
    c = std::min(a, b);
  }
  if (mt_rand(state) & 1u) c = 0u - c;
  return offsetFrom(lo, static_cast<uint32_t>(half) + c);
}

int32_t RandomSint32RangeGaussian(int32_t lo, int32_t hi, RandomState& state) {
  return RandomSint32RangeGaussianFast(lo, hi, state);
}
