// 4x4 matrices in float and double: sixteen elements m0..m15 as four rows of
// four, used with row vectors (p' = p * M) and the translation in elements
// 12, 13, 14. This is the order the graphics driver loads unchanged.
#pragma once

#include "math/Mat3x3f.h"
#include "math/Vec3f.h"
#include "math/Vec4f.h"

struct Quatf;

struct Mat4x4f {
  float m[16];

  static const Mat4x4f Zero;
  static const Mat4x4f Identity;

  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
  float& at(int row, int col) { return m[row * 4 + col]; }
  float at(int row, int col) const { return m[row * 4 + col]; }

  // this = a * b: a point taken through the result goes through a, then b.
  // Either argument may be this matrix.
  void multiply(const Mat4x4f& a, const Mat4x4f& b) {
    Mat4x4f r;
    for (int i = 0; i < 4; ++i) {
      const float* ra = a.m + i * 4;
      for (int j = 0; j < 4; ++j)
        r.m[i * 4 + j] = ra[0] * b.m[j] + ra[1] * b.m[4 + j] + ra[2] * b.m[8 + j] + ra[3] * b.m[12 + j];
    }
    *this = r;
  }
  Mat4x4f operator*(const Mat4x4f& o) const { Mat4x4f r; r.multiply(*this, o); return r; }

  // (x, y, z, 1) * M without the division by w.
  constexpr Vec3f transformPoint(const Vec3f& p) const {
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
  }
  // (x, y, z, 0) * M: directions ignore the translation.
  constexpr Vec3f transformVector(const Vec3f& v) const {
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
  }
  constexpr Vec4f transform(const Vec4f& v) const {
    return {v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12],
            v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
            v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
            v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]};
  }

  constexpr Vec3f getTranslation() const { return {m[12], m[13], m[14]}; }
  void setTranslation(const Vec3f& t) { m[12] = t.x; m[13] = t.y; m[14] = t.z; }

  // Builders: each makes this the whole matrix named.
  void setIdentity() { *this = Identity; }
  void makeTranslation(const Vec3f& t) { *this = Identity; setTranslation(t); }
  void makeScale(const Vec3f& s) { *this = Identity; m[0] = s.x; m[5] = s.y; m[10] = s.z; }
  // Rotations by an angle in radians, counter-clockwise looking down the axis.
  void makeRotationX(float radians);
  void makeRotationY(float radians);
  void makeRotationZ(float radians);
  // The rotation of a unit quaternion (no translation).
  void makeRotation(const Quatf& q);

  void transpose();
  // The 3x3 matrix left when row `row` and column `col` are taken out.
  Mat3x3f submatrix(int row, int col) const;
  float determinant() const;
  // Makes this the inverse of source and answers true; answers false and
  // leaves this unchanged when |determinant| < 0.0005 (an absolute test:
  // a uniform scale of 0.1 inverts, one of 0.05 does not). source may be this.
  bool inverse(const Mat4x4f& source);

  bool operator==(const Mat4x4f& o) const {
    for (int i = 0; i < 16; ++i) if (m[i] != o.m[i]) return false;
    return true;
  }
  bool operator!=(const Mat4x4f& o) const { return !(*this == o); }
};

struct Mat4x4d {
  double m[16];

  static const Mat4x4d Zero;
  static const Mat4x4d Identity;

  double& at(int row, int col) { return m[row * 4 + col]; }
  double at(int row, int col) const { return m[row * 4 + col]; }
  void multiply(const Mat4x4d& a, const Mat4x4d& b) {
    Mat4x4d r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        r.m[i * 4 + j] = a.m[i * 4] * b.m[j] + a.m[i * 4 + 1] * b.m[4 + j] +
                         a.m[i * 4 + 2] * b.m[8 + j] + a.m[i * 4 + 3] * b.m[12 + j];
    *this = r;
  }
  constexpr Vec3d transformPoint(const Vec3d& p) const {
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
  }
  bool operator==(const Mat4x4d& o) const {
    for (int i = 0; i < 16; ++i) if (m[i] != o.m[i]) return false;
    return true;
  }
  bool operator!=(const Mat4x4d& o) const { return !(*this == o); }
};

inline constexpr Mat4x4f Mat4x4f::Zero{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Mat4x4f Mat4x4f::Identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
inline constexpr Mat4x4d Mat4x4d::Zero{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Mat4x4d Mat4x4d::Identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
