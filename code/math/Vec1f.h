// One-component float vector: the scalar member of the vector family, kept so
// serialised one-float values share the vector types' conventions.
#pragma once

struct Vec1f {
  float x;

  static const Vec1f Zero;    // 0
  static const Vec1f One;     // 1
  static const Vec1f negOne;  // -1

  constexpr Vec1f operator+(const Vec1f& o) const { return {x + o.x}; }
  constexpr Vec1f operator-(const Vec1f& o) const { return {x - o.x}; }
  constexpr Vec1f operator-() const { return {-x}; }
  constexpr Vec1f operator*(float s) const { return {x * s}; }
  constexpr bool operator==(const Vec1f& o) const { return x == o.x; }
  constexpr bool operator!=(const Vec1f& o) const { return x != o.x; }
};

inline constexpr Vec1f Vec1f::Zero{0.0f};
inline constexpr Vec1f Vec1f::One{1.0f};
inline constexpr Vec1f Vec1f::negOne{-1.0f};
