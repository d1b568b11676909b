// The ray-triangle pick test and the box and rectangle helpers.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "math/AABBf.h"
#include "math/Rectf.h"
#include "math/Tri3f.h"

namespace {
// In the z = 0 plane, counter-clockwise seen from +z: its front faces +z.
const Tri3f kTri{{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}};
// Runs rays against one triangle, then against triangles without area and NaN input, and checks
// how boxes and rectangles grow from empty and treat touching edges. This direction has length 1
// and meets the front of kTri head on, so from a height of 5 the distance is 5.
const Vec3f kDown{0.0f, 0.0f, -1.0f};
}

TEST(Tri3f, RayCases) {
  struct Case { const char* what; Vec3f origin, dir; bool hit; float t; };
  // The distance counts in lengths of dir: from height 6 with a direction of length 2 it is 3. A
  // hit behind the origin still counts and has a negative distance, so a caller who wants only
  // what lies ahead must check the sign. A miss writes -1, which a hit can also have, so the
  // return value decides. The slanted ray reaches (1, 1, 0) at 4.
  const Case kCases[] = {
      {"front hit", {1.0f, 1.0f, 5.0f}, kDown, true, 5.0f},
      {"distance in direction lengths", {1.0f, 1.0f, 6.0f}, {0.0f, 0.0f, -2.0f}, true, 3.0f},
      {"behind the origin", {1.0f, 1.0f, -3.0f}, kDown, true, -3.0f},
      {"from behind", {1.0f, 1.0f, -5.0f}, {0.0f, 0.0f, 1.0f}, false, -1.0f},
      {"past the long edge", {3.0f, 3.0f, 5.0f}, kDown, false, -1.0f},
      {"left of the triangle", {-0.5f, 1.0f, 5.0f}, kDown, false, -1.0f},
      {"on a corner", {0.0f, 0.0f, 2.0f}, kDown, true, 2.0f},
      {"on the long edge", {2.0f, 2.0f, 2.0f}, kDown, true, 2.0f},
      {"in the plane", {-1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false, -1.0f},
      {"slanted", {0.0f, 0.0f, 4.0f}, {0.25f, 0.25f, -1.0f}, true, 4.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A starting value that no case expects shows that misses write the distance too.
    float t = 123.0f;
    EXPECT_EQ(kTri.intersectRay(c.origin, c.dir, &t), c.hit);
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(kTri.intersectRay(c.origin, c.dir), c.hit);  // t is optional
  }
}

TEST(Tri3f, TrianglesWithoutAreaAndNaNNeverHit) {
  const Tri3f point{{1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
  // Three points on one line give edges whose cross product is zero, so there is no plane to hit.
  const Tri3f line{{0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, {4.0f, 4.0f, 0.0f}};
  float t = 0.0f;
  EXPECT_FALSE(point.intersectRay({1.0f, 1.0f, 1.0f}, kDown, &t));
  EXPECT_EQ(t, -1.0f);
  EXPECT_FALSE(line.intersectRay({2.0f, 2.0f, 1.0f}, kDown, &t));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Comparisons with NaN are false, so the range checks must refuse when a condition fails to
  // hold, not only when a bound is exceeded.
  EXPECT_FALSE(kTri.intersectRay({nan, 1.0f, 1.0f}, kDown, &t));
  EXPECT_FALSE(kTri.intersectRay({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, nan}, &t));
}

TEST(AABBf, EmptyBoxesAndInclusiveTests) {
  AABBf box = AABBf::empty();
  // An empty box is inside out, with the largest float as min and its negative as max. The first
  // point is therefore smaller than min and larger than max and sets both.
  EXPECT_EQ(box.min.x, 3.4028235e38f);
  EXPECT_EQ(box.max.z, -3.4028235e38f);
  EXPECT_TRUE(box.isEmpty());
  EXPECT_FALSE(box.intersects(AABBf{{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}}));

  box.extend(Vec3f{1.0f, 2.0f, 3.0f});
  EXPECT_FALSE(box.isEmpty());
  EXPECT_EQ(box.min, box.max);
  box.extend(AABBf::empty());  // adds nothing
  box.extend(AABBf{{0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}});
  // The point (1, 2, 3) joined with 0..2 keeps its z of 3 in max, while min drops to zero on each
  // axis.
  EXPECT_EQ(box.min, (Vec3f{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(box.max, (Vec3f{2.0f, 2.0f, 3.0f}));
  // Touching faces meet.
  EXPECT_TRUE(box.intersects(AABBf{{2.0f, 2.0f, 3.0f}, {5.0f, 5.0f, 5.0f}}));
  EXPECT_FALSE(box.intersects(AABBf{{2.001f, 0.0f, 0.0f}, {5.0f, 5.0f, 5.0f}}));
  EXPECT_TRUE(box.contains({2.0f, 0.0f, 3.0f}));
}

TEST(Rectf, WidthEmptinessAndEdges) {
  // The four numbers are two corners, (1, 2) and (5, 3), not a corner and a size: the width is 5 -
  // 1 = 4.
  Rectf r{1.0f, 2.0f, 5.0f, 3.0f};
  EXPECT_EQ(r.width(), 4.0f);
  EXPECT_EQ(r.height(), 1.0f);
  EXPECT_TRUE(r.contains(5.0f, 3.0f));
  EXPECT_FALSE(r.contains(5.01f, 3.0f));
  Rectf e = Rectf::empty();
  EXPECT_TRUE(e.isEmpty());
  EXPECT_FALSE(e.intersects(r));
  // Growing from empty() matters: a rectangle started at zero would take in the origin even if no
  // point lay there.
  e.extend(0.0f, 0.0f);
  e.extend(1.0f, 2.0f);
  EXPECT_EQ(e, (Rectf{0.0f, 0.0f, 1.0f, 2.0f}));
  EXPECT_TRUE(e.intersects(r));  // touching corner
}
