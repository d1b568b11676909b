// Quaternions in float and double, scalar part first (w, x, y, z); a unit
// quaternion is a rotation, and converts to and from the matrix rotation.
#pragma once

#include <cmath>

#include "math/Vec3f.h"

struct Mat4x4f;

struct Quatf {
  float w, x, y, z;

  static const Quatf Identity;  // 1, 0, 0, 0

  // The rotation by `radians` about a unit axis.
  static Quatf fromAxisAngle(const Vec3f& axis, float radians) {
    float h = radians * 0.5f, s = sinf(h);
    return {cosf(h), axis.x * s, axis.y * s, axis.z * s};
  }
  // The rotation part of a matrix whose upper 3x3 is a pure rotation
  // (row-vector convention); the answer is unit length with w >= 0.
  static Quatf fromMatrix(const Mat4x4f& m);

  // Hamilton product: (a * b) rotates by b first, then by a.
  constexpr Quatf operator*(const Quatf& o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
  }
  constexpr Quatf conjugate() const { return {w, -x, -y, -z}; }
  constexpr float dot(const Quatf& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
  constexpr float lengthSq() const { return dot(*this); }
  float length() const { return sqrtf(lengthSq()); }
  // Scales to unit length and answers the old length; a zero quaternion
  // becomes the identity.
  float normalize() {
    float len = length();
    if (len > 0.0f) {
      float inv = 1.0f / len;
      w *= inv; x *= inv; y *= inv; z *= inv;
    } else {
      *this = Identity;
    }
    return len;
  }
  // v rotated by this unit quaternion (q v q*).
  constexpr Vec3f rotate(const Vec3f& v) const {
    Vec3f u{x, y, z};
    Vec3f t = u.cross(v) * 2.0f;
    return v + t * w + u.cross(t);
  }
  // Spherical interpolation along the shorter arc; t in [0, 1].
  static Quatf slerp(const Quatf& a, const Quatf& b, float t);

  constexpr bool operator==(const Quatf& o) const {
    return w == o.w && x == o.x && y == o.y && z == o.z;
  }
  constexpr bool operator!=(const Quatf& o) const { return !(*this == o); }
};

struct Quatd {
  double w, x, y, z;

  static const Quatd Identity;

  constexpr Quatd operator*(const Quatd& o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
  }
  constexpr Quatd conjugate() const { return {w, -x, -y, -z}; }
  constexpr bool operator==(const Quatd& o) const {
    return w == o.w && x == o.x && y == o.y && z == o.z;
  }
  constexpr bool operator!=(const Quatd& o) const { return !(*this == o); }
};

inline constexpr Quatf Quatf::Identity{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Quatd Quatd::Identity{1.0, 0.0, 0.0, 0.0};
