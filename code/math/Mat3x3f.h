// 3x3 matrices in float and double: nine elements as three rows of three,
// the same row-vector convention as the 4x4 matrices (v' = v * M).
#pragma once

#include "math/Vec3f.h"

struct Mat3x3f {
  float m[9];

  static const Mat3x3f Zero;
  static const Mat3x3f Identity;

  float& at(int row, int col) { return m[row * 3 + col]; }
  float at(int row, int col) const { return m[row * 3 + col]; }

  // Expanded along the first row from the 2x2 minors of the other two.
  constexpr float determinant() const {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
  }
  constexpr Mat3x3f transposed() const {
    return {{m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}};
  }
  // this = a * b (apply a, then b).
  void multiply(const Mat3x3f& a, const Mat3x3f& b) {
    Mat3x3f r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
    *this = r;
  }
  Mat3x3f operator*(const Mat3x3f& o) const { Mat3x3f r; r.multiply(*this, o); return r; }
  // v * M.
  constexpr Vec3f transform(const Vec3f& v) const {
    return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
  }
  bool operator==(const Mat3x3f& o) const {
    for (int i = 0; i < 9; ++i) if (m[i] != o.m[i]) return false;
    return true;
  }
  bool operator!=(const Mat3x3f& o) const { return !(*this == o); }
};

struct Mat3x3d {
  double m[9];

  static const Mat3x3d Zero;
  static const Mat3x3d Identity;

  constexpr double determinant() const {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
  }
  bool operator==(const Mat3x3d& o) const {
    for (int i = 0; i < 9; ++i) if (m[i] != o.m[i]) return false;
    return true;
  }
  bool operator!=(const Mat3x3d& o) const { return !(*this == o); }
};

inline constexpr Mat3x3f Mat3x3f::Zero{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Mat3x3f Mat3x3f::Identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
inline constexpr Mat3x3d Mat3x3d::Zero{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Mat3x3d Mat3x3d::Identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
