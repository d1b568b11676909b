// Two-component vectors in float, double and 32-bit integer form: plain
// records of x then y, used for screen positions, sizes and grid cells.
#pragma once

#include <cmath>

// Plain aggregate: the operators build their results with braces and there is no constructor, so a
// local declared without an initialiser holds indeterminate values. The binary operators return a
// new vector, the compound ones change this one in place, and normalize() rests on length(), which
// rests on lengthSq().
struct Vec2f {
  float x, y;

  // Only declared here, because the type is still incomplete inside its own body; the values
  // follow below the structs.
  static const Vec2f Zero;      // (0, 0)
  static const Vec2f xAxis;     // (1, 0)
  static const Vec2f yAxis;     // (0, 1)
  static const Vec2f negXAxis;  // (-1, 0)
  static const Vec2f negYAxis;  // (0, -1)

  constexpr Vec2f operator+(const Vec2f& o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2f operator-(const Vec2f& o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2f operator-() const { return {-x, -y}; }
  constexpr Vec2f operator*(float s) const { return {x * s, y * s}; }
  // Does not check s: dividing by zero gives infinities or NaN in IEEE arithmetic.
  constexpr Vec2f operator/(float s) const { return {x / s, y / s}; }
  Vec2f& operator+=(const Vec2f& o) { x += o.x; y += o.y; return *this; }
  Vec2f& operator-=(const Vec2f& o) { x -= o.x; y -= o.y; return *this; }
  Vec2f& operator*=(float s) { x *= s; y *= s; return *this; }
  Vec2f& operator/=(float s) { x /= s; y /= s; return *this; }
  // Exact comparison without tolerance: 0 equals -0, and a vector with a NaN component is unequal
  // even to itself.
  constexpr bool operator==(const Vec2f& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const Vec2f& o) const { return !(*this == o); }

  // Component-wise product.
  constexpr Vec2f mul(const Vec2f& o) const { return {x * o.x, y * o.y}; }
  // Zero for perpendicular vectors, for example (3, 4) and (4, -3): 12 - 12 = 0.
  constexpr float dot(const Vec2f& o) const { return x * o.x + y * o.y; }
  // z of the 3D cross product: positive when o lies counter-clockwise of this.
  constexpr float cross(const Vec2f& o) const { return x * o.y - y * o.x; }
  // Comparing squared lengths saves the root. The squares overflow to infinity once a component
  // passes about 1.8e19.
  constexpr float lengthSq() const { return x * x + y * y; }
  float length() const { return sqrtf(lengthSq()); }
  // Scales to unit length and answers the old length; a zero vector stays zero.
  float normalize() {
    float len = length();
    // The test guards the division and is also false for a NaN length. (3, 4) has length 5 and
    // becomes about (0.6, 0.8).
    if (len > 0.0f) { float inv = 1.0f / len; x *= inv; y *= inv; }
    return len;
  }
};

// Double counterpart with a smaller set of operations; it has no conversion to or from Vec2f, so
// callers convert component by component.
struct Vec2d {
  double x, y;

  static const Vec2d Zero;
  static const Vec2d xAxis;
  static const Vec2d yAxis;
  static const Vec2d negXAxis;
  static const Vec2d negYAxis;

  constexpr Vec2d operator+(const Vec2d& o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2d operator-(const Vec2d& o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2d operator-() const { return {-x, -y}; }
  constexpr Vec2d operator*(double s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2d& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const Vec2d& o) const { return !(*this == o); }
  constexpr double dot(const Vec2d& o) const { return x * o.x + y * o.y; }
  constexpr double lengthSq() const { return x * x + y * y; }
  double length() const { return std::sqrt(lengthSq()); }
};

// Integer form with exact equality. Sums and products must stay within int, since signed overflow
// is undefined.
struct Vec2i {
  int x, y;

  static const Vec2i Zero;   // (0, 0)
  static const Vec2i xAxis;  // (1, 0)
  static const Vec2i yAxis;  // (0, 1)

  constexpr Vec2i operator+(const Vec2i& o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2i operator-(const Vec2i& o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2i operator-() const { return {-x, -y}; }
  constexpr Vec2i operator*(int s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2i& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const Vec2i& o) const { return !(*this == o); }
};

// Being inline, these definitions can sit in a header that several source files include without
// clashing at link time.
inline constexpr Vec2f Vec2f::Zero{0.0f, 0.0f};
inline constexpr Vec2f Vec2f::xAxis{1.0f, 0.0f};
inline constexpr Vec2f Vec2f::yAxis{0.0f, 1.0f};
inline constexpr Vec2f Vec2f::negXAxis{-1.0f, 0.0f};
inline constexpr Vec2f Vec2f::negYAxis{0.0f, -1.0f};

inline constexpr Vec2d Vec2d::Zero{0.0, 0.0};
inline constexpr Vec2d Vec2d::xAxis{1.0, 0.0};
inline constexpr Vec2d Vec2d::yAxis{0.0, 1.0};
inline constexpr Vec2d Vec2d::negXAxis{-1.0, 0.0};
inline constexpr Vec2d Vec2d::negYAxis{0.0, -1.0};

inline constexpr Vec2i Vec2i::Zero{0, 0};
inline constexpr Vec2i Vec2i::xAxis{1, 0};
inline constexpr Vec2i Vec2i::yAxis{0, 1};
