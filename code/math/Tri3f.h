// Triangle of three corners p0, p1, p2 with the ray test the city view uses
// to pick what lies under a touch.
#pragma once

#include "math/Vec3f.h"

struct Tri3f {
  Vec3f p0, p1, p2;

  // Whether the ray from origin along direction meets the front of the
  // triangle (the side (p1 - p0) x (p2 - p0) points to; edges and corners
  // count as hits; a ray in the triangle's plane and a triangle of no area
  // never hit). When t is given it is set to -1 first and, on a
  // hit, to the distance along the ray in units of direction's length; a
  // triangle behind the origin also answers true, with a negative t. Single
  // precision without tolerance.
  bool intersectRay(const Vec3f& origin, const Vec3f& direction, float* t = nullptr) const;
};
