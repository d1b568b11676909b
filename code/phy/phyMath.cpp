// Placement matrices and transformed bounds of the physics classes.
#include "phy/phyMath.h"

// Builds placement matrices from a position and angles, and carries points and boxes through them.
// Points are row vectors, so the translation sits in elements 12 to 14.
HX_NAMESPACE_DEFINE(phy)

namespace phy {

void buildXform(const Vec3f& position, const Vec3f& rotationDeg, Mat4x4f& m) {
  if (rotationDeg.x == 0.0f && rotationDeg.y == 0.0f && rotationDeg.z == 0.0f) {
    // No turn: the table below gives exactly the identity rotation.
    m = Mat4x4f::Identity;
    m.setTranslation(position);
    return;
  }
  // Degrees to radians. A z angle of 90 gives a first row of about (0, 1, 0) and a second of about
  // (-1, 0, 0).
  const float k = 0.017453292f;
  const float a = rotationDeg.x * k;
  const float z = rotationDeg.z * k;
  const float y = -rotationDeg.y * k;
  const float cx = cosf(a), sx = sinf(a), cz = cosf(z), sz = sinf(z), cy = cosf(y), sy = sinf(y);
  m.m[0] = sy * sx * sz + cy * cz;
  m.m[1] = cx * sz;
  m.m[2] = cy * sx * sz - sy * cz;
  m.m[3] = 0.0f;
  m.m[4] = cz * sy * sx - cy * sz;
  m.m[5] = cx * cz;
  m.m[6] = sy * sz + cz * cy * sx;
  m.m[7] = 0.0f;
  m.m[8] = sy * cx;
  m.m[9] = -sx;
  m.m[10] = cy * cx;
  m.m[11] = 0.0f;
  m.m[12] = position.x;
  m.m[13] = position.y;
  m.m[14] = position.z;
  m.m[15] = 1.0f;
}

Vec3f transformPoint(const Mat4x4f& m, const Vec3f& p) {
  Vec3f r = m.transformPoint(p);
  if (m.m[15] != 1.0f) r = r / m.m[15];
  return r;
}

AABBf transformBounds(const AABBf& box, const Mat4x4f& m) {
  AABBf out = AABBf::empty();
  if (box.isEmpty()) return out;
  // The bits of i choose max or min for x, y and z: i = 5 takes max.x, min.y, max.z.
  for (int i = 0; i < 8; ++i) {
    const Vec3f corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                       (i & 4) ? box.max.z : box.min.z};
    out.extend(transformPoint(m, corner));
  }
  return out;
}

}  // namespace phy
