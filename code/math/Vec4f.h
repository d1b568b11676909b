// Four-component float vector: x, y, z, w, the homogeneous point and the
// layout every four-float value shares.
#pragma once

#include <cmath>

// Plain aggregate whose operators treat w like the other three components, with no division by w
// anywhere. A homogeneous point must therefore be divided through by its caller.
struct Vec4f {
  float x, y, z, w;

  static const Vec4f Zero;

  constexpr Vec4f operator+(const Vec4f& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  constexpr Vec4f operator-(const Vec4f& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  constexpr Vec4f operator-() const { return {-x, -y, -z, -w}; }
  constexpr Vec4f operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  constexpr bool operator==(const Vec4f& o) const {
    return x == o.x && y == o.y && z == o.z && w == o.w;
  }
  constexpr bool operator!=(const Vec4f& o) const { return !(*this == o); }
  constexpr float dot(const Vec4f& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
  // Includes w: (1, 2, 2, 1) gives 10, not the 9 of its first three components.
  constexpr float lengthSq() const { return dot(*this); }
  float length() const { return sqrtf(lengthSq()); }
};

inline constexpr Vec4f Vec4f::Zero{0.0f, 0.0f, 0.0f, 0.0f};
