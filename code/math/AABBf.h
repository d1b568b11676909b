// Axis-aligned box: min and max corners. An empty box has its min at the
// largest float and its max at its negative, so extending it by a point gives
// that point and it meets nothing.
#pragma once

#include <cfloat>

#include "math/Vec3f.h"

struct AABBf {
  Vec3f min, max;

  static constexpr AABBf empty() { return {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}}; }
  void setEmpty() { *this = empty(); }
  // True when min exceeds max on some axis (nothing has been added).
  constexpr bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }

  void extend(const Vec3f& p) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
  }
  void extend(const AABBf& o) {
    if (o.isEmpty()) return;
    extend(o.min);
    extend(o.max);
  }
  // Inclusive on every axis: touching boxes meet.
  constexpr bool intersects(const AABBf& o) const {
    return max.x >= o.min.x && o.max.x >= min.x && max.y >= o.min.y && o.max.y >= min.y &&
           max.z >= o.min.z && o.max.z >= min.z;
  }
  constexpr bool contains(const Vec3f& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
  constexpr Vec3f centre() const { return (min + max) * 0.5f; }
  constexpr Vec3f size() const { return max - min; }
};
