// Random points in ellipsoids and ellipsoidal shells, for particle emitters.
// The number and order of draws is part of the behaviour: an effect replays
// the same particles from the same seed.
#include "math/Vec3f.h"

#include <cmath>

#include "math/Math.h"

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Lists the axes whose extent is not zero, in x, y, z order; answers how many.
int listAxes(const Vec3f& extent, int axes[3]) {
  int k = 0;
  for (int i = 0; i < 3; ++i)
    if (extent[i] != 0.0f) axes[k++] = i;
  return k;
}

// A direction for k = 3 (on the sphere, angles drawn uniformly) or k = 2 (on
// the circle of the two listed axes, the third component 0).
Vec3f drawDirection(int k, const int axes[3], RandomState& state) {
  float theta = Math::unitFloat(state) * kTwoPi;
  if (k == 3) {
    float phi = Math::unitFloat(state) * kPi;
    float sinPhi = sinf(phi);
    return {cosf(theta) * sinPhi, sinf(theta) * sinPhi, cosf(phi)};
  }
  Vec3f d = Vec3f::Zero;
  d[axes[0]] = cosf(theta);
  d[axes[1]] = sinf(theta);
  return d;
}

// Negates v two times in three (one draw).
float randomSign(float v, RandomState& state) {
  return (mt_rand(state) % 3u != 0u) ? -v : v;
}
}

void Vec3f::ellipsoidalMinMax(const Vec3f& min, const Vec3f& max, RandomState& state) {
  Vec3f half = (max - min) / 2.0f;
  Vec3f centre = (max + min) / 2.0f;
  int axes[3];
  int k = listAxes(half, axes);
  Vec3f offset = Vec3f::Zero;
  if (k >= 2) {
    Vec3f dir = drawDirection(k, axes, state);
    float t = Math::unitFloat(state);
    offset = dir.mul(half) * t;
  } else if (k == 1) {
    float h = half[axes[0]];
    float v = h < 0.0f ? Math::random(h, 0.0f, state) : h * Math::unitFloat(state);
    offset[axes[0]] = randomSign(v, state);
  }
  *this = centre + offset;
}

void Vec3f::ellipsoidalMinMaxRadius(Vec3f& offset, const Vec3f& centre, const Vec3f& inner,
                                    const Vec3f& outer, RandomState& state) {
  int axes[3];
  int k = listAxes(outer, axes);
  Vec3f off = Vec3f::Zero;
  if (k >= 2) {
    Vec3f dir = drawDirection(k, axes, state);
    Vec3f in = dir.mul(inner);
    Vec3f out = dir.mul(outer);
    float t = Math::unitFloat(state);
    off = in + (out - in) * t;
  } else if (k == 1) {
    float a = inner[axes[0]], b = outer[axes[0]];
    float v;
    if (b < a) v = Math::random(b, a, state);
    else if (b - a > 0.0f) v = a + (b - a) * Math::unitFloat(state);
    else v = a;
    off[axes[0]] = randomSign(v, state);
  }
  // The result is formed before either write, so offset may alias centre.
  Vec3f result = centre + off;
  offset = off;
  *this = result;
}
