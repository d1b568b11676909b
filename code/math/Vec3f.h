// Three-component vectors in float, double and 32-bit integer form, and the
// packed direction word: plain records of x, y, z used for positions,
// directions and extents everywhere in the engine.
#pragma once

#include <cmath>
#include <cstdint>

struct RandomState;

struct Vec3f {
  float x, y, z;

  static const Vec3f Zero;
  static const Vec3f xAxis;     // (1, 0, 0)
  static const Vec3f yAxis;     // (0, 1, 0)
  static const Vec3f zAxis;     // (0, 0, 1)
  static const Vec3f negXAxis;
  static const Vec3f negYAxis;
  static const Vec3f negZAxis;
  // The default orientation axis of an object: +z.
  static const Vec3f& defaultOrient;
  // The vector of three floats in a row (a registered array value).
  static constexpr Vec3f fromArray(const float* v) { return {v[0], v[1], v[2]}; }

  constexpr Vec3f operator+(const Vec3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3f operator-(const Vec3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3f operator-() const { return {-x, -y, -z}; }
  constexpr Vec3f operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3f operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3f& operator+=(const Vec3f& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3f& operator-=(const Vec3f& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Vec3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  constexpr bool operator==(const Vec3f& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const Vec3f& o) const { return !(*this == o); }

  // Component i (0 x, 1 y, 2 z).
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  // Component-wise product.
  constexpr Vec3f mul(const Vec3f& o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr float dot(const Vec3f& o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vec3f cross(const Vec3f& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  constexpr float lengthSq() const { return x * x + y * y + z * z; }
  float length() const { return sqrtf(lengthSq()); }
  // Scales to unit length and answers the old length; a zero vector stays zero.
  float normalize() {
    float len = length();
    if (len > 0.0f) { float inv = 1.0f / len; x *= inv; y *= inv; z *= inv; }
    return len;
  }
  Vec3f normalized() const { Vec3f v = *this; v.normalize(); return v; }

  // Makes this a random point inside the ellipsoid inscribed in the box
  // min..max, drawing from state. Axes of zero extent draw nothing; a box of
  // no extent answers its point without a draw. Points gather towards the
  // centre and the poles (radius and angles are drawn uniformly).
  void ellipsoidalMinMax(const Vec3f& min, const Vec3f& max, RandomState& state);
  // Makes this a random point in the shell between the ellipsoids of radii
  // inner and outer around centre, and writes its offset from centre.
  void ellipsoidalMinMaxRadius(Vec3f& offset, const Vec3f& centre, const Vec3f& inner,
                               const Vec3f& outer, RandomState& state);
};

struct Vec3d {
  double x, y, z;

  static const Vec3d Zero;
  static const Vec3d xAxis;
  static const Vec3d yAxis;
  static const Vec3d zAxis;
  static const Vec3d negXAxis;
  static const Vec3d negYAxis;
  static const Vec3d negZAxis;

  constexpr Vec3d operator+(const Vec3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3d operator-(const Vec3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3d operator-() const { return {-x, -y, -z}; }
  constexpr Vec3d operator*(double s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3d& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const Vec3d& o) const { return !(*this == o); }
  constexpr double dot(const Vec3d& o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vec3d cross(const Vec3d& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  constexpr double lengthSq() const { return x * x + y * y + z * z; }
  double length() const { return std::sqrt(lengthSq()); }
};

struct Vec3i {
  int x, y, z;

  static const Vec3i Zero;

  constexpr Vec3i operator+(const Vec3i& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3i operator-(const Vec3i& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr bool operator==(const Vec3i& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const Vec3i& o) const { return !(*this == o); }
};

// A direction packed into one 32-bit word. Only its constants exist; nothing
// packs or unpacks one.
struct Vec3_10n {
  uint32_t v;

  static const Vec3_10n Zero;      // 0
  static const Vec3_10n xAxis;     // 511 << 10
  static const Vec3_10n yAxis;     // 511 << 20
  static const Vec3_10n zAxis;     // 511 << 30, cut to 32 bits
  static const Vec3_10n negXAxis;  // 0
  static const Vec3_10n negYAxis;  // 0
  static const Vec3_10n negZAxis;  // 0

  constexpr bool operator==(const Vec3_10n& o) const { return v == o.v; }
  constexpr bool operator!=(const Vec3_10n& o) const { return v != o.v; }
};

inline constexpr Vec3f Vec3f::Zero{0.0f, 0.0f, 0.0f};
inline constexpr Vec3f Vec3f::xAxis{1.0f, 0.0f, 0.0f};
inline constexpr Vec3f Vec3f::yAxis{0.0f, 1.0f, 0.0f};
inline constexpr Vec3f Vec3f::zAxis{0.0f, 0.0f, 1.0f};
inline constexpr Vec3f Vec3f::negXAxis{-1.0f, 0.0f, 0.0f};
inline constexpr Vec3f Vec3f::negYAxis{0.0f, -1.0f, 0.0f};
inline constexpr Vec3f Vec3f::negZAxis{0.0f, 0.0f, -1.0f};
inline constexpr const Vec3f& Vec3f::defaultOrient = Vec3f::zAxis;

inline constexpr Vec3d Vec3d::Zero{0.0, 0.0, 0.0};
inline constexpr Vec3d Vec3d::xAxis{1.0, 0.0, 0.0};
inline constexpr Vec3d Vec3d::yAxis{0.0, 1.0, 0.0};
inline constexpr Vec3d Vec3d::zAxis{0.0, 0.0, 1.0};
inline constexpr Vec3d Vec3d::negXAxis{-1.0, 0.0, 0.0};
inline constexpr Vec3d Vec3d::negYAxis{0.0, -1.0, 0.0};
inline constexpr Vec3d Vec3d::negZAxis{0.0, 0.0, -1.0};

inline constexpr Vec3i Vec3i::Zero{0, 0, 0};

inline constexpr Vec3_10n Vec3_10n::Zero{0u};
inline constexpr Vec3_10n Vec3_10n::xAxis{511u << 10};
inline constexpr Vec3_10n Vec3_10n::yAxis{511u << 20};
inline constexpr Vec3_10n Vec3_10n::zAxis{511u << 30};
inline constexpr Vec3_10n Vec3_10n::negXAxis{0u};
inline constexpr Vec3_10n Vec3_10n::negYAxis{0u};
inline constexpr Vec3_10n Vec3_10n::negZAxis{0u};
