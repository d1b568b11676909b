// 4x4 matrix builders, determinant and the adjugate inverse, all in single
// precision so every platform computes the same bits.
#include "math/Mat4x4f.h"

#include <cmath>

#include "math/Quatf.h"

namespace {
// Smallest |determinant| the inverse accepts; absolute, not relative to scale.
constexpr float kSingularDeterminant = 0.0005f;
}

void Mat4x4f::makeRotationX(float radians) {
  float c = cosf(radians), s = sinf(radians);
  *this = Identity;
  m[5] = c;  m[6] = s;
  m[9] = -s; m[10] = c;
}

void Mat4x4f::makeRotationY(float radians) {
  float c = cosf(radians), s = sinf(radians);
  *this = Identity;
  m[0] = c; m[2] = -s;
  m[8] = s; m[10] = c;
}

void Mat4x4f::makeRotationZ(float radians) {
  float c = cosf(radians), s = sinf(radians);
  *this = Identity;
  m[0] = c;  m[1] = s;
  m[4] = -s; m[5] = c;
}

void Mat4x4f::makeRotation(const Quatf& q) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  // Row i is the image of axis i (row vectors), the transpose of the
  // column-vector rotation matrix.
  m[0] = 1.0f - 2.0f * (yy + zz); m[1] = 2.0f * (xy + wz);        m[2] = 2.0f * (xz - wy);        m[3] = 0.0f;
  m[4] = 2.0f * (xy - wz);        m[5] = 1.0f - 2.0f * (xx + zz); m[6] = 2.0f * (yz + wx);        m[7] = 0.0f;
  m[8] = 2.0f * (xz + wy);        m[9] = 2.0f * (yz - wx);        m[10] = 1.0f - 2.0f * (xx + yy); m[11] = 0.0f;
  m[12] = 0.0f;                   m[13] = 0.0f;                   m[14] = 0.0f;                   m[15] = 1.0f;
}

void Mat4x4f::transpose() {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      float t = m[i * 4 + j];
      m[i * 4 + j] = m[j * 4 + i];
      m[j * 4 + i] = t;
    }
}

Mat3x3f Mat4x4f::submatrix(int row, int col) const {
  Mat3x3f r;
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == row) continue;
    for (int j = 0; j < 4; ++j) {
      if (j == col) continue;
      r.m[k++] = m[i * 4 + j];
    }
  }
  return r;
}

float Mat4x4f::determinant() const {
  // Along the first element of each row (m0, m4, m8, m12), signs alternating.
  float det = 0.0f;
  det += m[0] * submatrix(0, 0).determinant();
  det -= m[4] * submatrix(1, 0).determinant();
  det += m[8] * submatrix(2, 0).determinant();
  det -= m[12] * submatrix(3, 0).determinant();
  return det;
}

bool Mat4x4f::inverse(const Mat4x4f& source) {
  const Mat4x4f src = source;  // this may be source
  float det = src.determinant();
  // A NaN or infinite determinant is refused like a singular one.
  if (!(fabsf(det) >= kSingularDeterminant) || !std::isfinite(det)) return false;
  float inv = 1.0f / det;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float cof = src.submatrix(j, i).determinant();
      if ((i + j) & 1) cof = -cof;
      m[i * 4 + j] = cof * inv;
    }
  return true;
}
