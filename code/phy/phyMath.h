// The transforms that actors and shapes share: the placement matrix built
// from a position and angles in degrees, points carried through a matrix
// (divided by its last element when that is not 1) and boxes carried through
// a matrix as the bounds of their eight corners.
#pragma once

#include <cmath>

#include "math/AABBf.h"
#include "math/Mat4x4f.h"
#include "platform/reflect/Register.h"

HX_NAMESPACE_DECLARE(phy)

namespace phy {

// Rows of four with the translation in the last row; the y angle is negated.
void buildXform(const Vec3f& position, const Vec3f& rotationDeg, Mat4x4f& m);
Vec3f transformPoint(const Mat4x4f& m, const Vec3f& p);
// The bounds of the eight transformed corners; an empty box stays empty.
AABBf transformBounds(const AABBf& box, const Mat4x4f& m);

inline bool isFinite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline Vec3f toVec(const float* v) { return Vec3f::fromArray(v); }
inline void fromVec(float* out, const Vec3f& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

}  // namespace phy
