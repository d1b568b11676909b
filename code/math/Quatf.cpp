// Quaternion conversions from rotation matrices and interpolation.
#include "math/Quatf.h"

#include "math/Mat4x4f.h"

Quatf Quatf::fromMatrix(const Mat4x4f& mat) {
  // r(i, j) is the column-vector rotation, the transpose of the stored rows.
  const float* m = mat.m;
  auto r = [m](int i, int j) { return m[j * 4 + i]; };
  float trace = r(0, 0) + r(1, 1) + r(2, 2);
  Quatf q;
  // Shepperd's choice: divide by the largest of the four candidates.
  if (trace > 0.0f) {
    float s = sqrtf(trace + 1.0f) * 2.0f;  // 4w
    q = {0.25f * s, (r(2, 1) - r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s, (r(1, 0) - r(0, 1)) / s};
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    float s = sqrtf(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0f;  // 4x
    q = {(r(2, 1) - r(1, 2)) / s, 0.25f * s, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s};
  } else if (r(1, 1) > r(2, 2)) {
    float s = sqrtf(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0f;  // 4y
    q = {(r(0, 2) - r(2, 0)) / s, (r(0, 1) + r(1, 0)) / s, 0.25f * s, (r(1, 2) + r(2, 1)) / s};
  } else {
    float s = sqrtf(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0f;  // 4z
    q = {(r(1, 0) - r(0, 1)) / s, (r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, 0.25f * s};
  }
  if (q.w < 0.0f) q = {-q.w, -q.x, -q.y, -q.z};
  q.normalize();
  return q;
}

Quatf Quatf::slerp(const Quatf& a, const Quatf& b0, float t) {
  Quatf b = b0;
  float c = a.dot(b);
  if (c < 0.0f) { b = {-b.w, -b.x, -b.y, -b.z}; c = -c; }
  float ka, kb;
  if (c > 0.9995f) {
    // Nearly parallel: a normalised linear blend avoids dividing by sin ~ 0.
    ka = 1.0f - t;
    kb = t;
  } else {
    float theta = acosf(c), s = sinf(theta);
    ka = sinf((1.0f - t) * theta) / s;
    kb = sinf(t * theta) / s;
  }
  Quatf r{a.w * ka + b.w * kb, a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb};
  r.normalize();
  return r;
}
