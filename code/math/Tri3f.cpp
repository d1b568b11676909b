// Ray against triangle: the determinant form with unnormalised barycentrics,
// no division until a hit is certain.
#include "math/Tri3f.h"

bool Tri3f::intersectRay(const Vec3f& origin, const Vec3f& direction, float* t) const {
  if (t) *t = -1.0f;
  Vec3f e1 = p1 - p0;
  Vec3f e2 = p2 - p0;
  Vec3f pvec = direction.cross(e2);
  float det = e1.dot(pvec);
  // det < 0: the back of the triangle. det = 0: a ray in the triangle's plane
  // or a triangle of no area, which has no front to meet (and no defined t).
  if (!(det > 0.0f)) return false;
  Vec3f tvec = origin - p0;
  float u = tvec.dot(pvec);
  // Written as negated range tests so NaN never passes.
  if (!(u >= 0.0f && u <= det)) return false;
  Vec3f qvec = tvec.cross(e1);
  float v = direction.dot(qvec);
  if (!(v >= 0.0f && u + v <= det)) return false;
  if (t) *t = e2.dot(qvec) / det;
  return true;
}
