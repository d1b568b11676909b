// Vector constants and the random points in ellipsoids and shells: where they
// fall and how many numbers they draw.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Math.h"
#include "math/Vec1f.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "MathTestUtil.h"

using mathtest::drawsBetween;

// Checks the vector constants and basic arithmetic, then the random points drawn in ellipsoids and
// in the shells between two of them. Each random test looks at two things: whether the point lies
// in its region, and how many numbers the call took from the state. The count matters because
// whatever draws next from the same state depends on it.
TEST(Vec3f, ConstantsAndPackedAxes) {
  // Addresses are compared, so defaultOrient must be another name for zAxis and not an equal copy.
  EXPECT_EQ(&Vec3f::defaultOrient, &Vec3f::zAxis);
  EXPECT_EQ(Vec3f::negYAxis, (Vec3f{0.0f, -1.0f, 0.0f}));
  EXPECT_EQ(Vec2f::negXAxis, (Vec2f{-1.0f, 0.0f}));
  EXPECT_EQ(Vec1f::negOne.x, -1.0f);
  EXPECT_EQ(Vec3_10n::xAxis.v, 523264u);
  EXPECT_EQ(Vec3_10n::yAxis.v, 535822336u);
  EXPECT_EQ(Vec3_10n::zAxis.v, 3221225472u);
  EXPECT_EQ(Vec3_10n::negZAxis.v, 0u);
  static_assert(sizeof(Vec3f) == 12 && sizeof(Vec3_10n) == 4 && sizeof(Vec2i) == 8);
}

TEST(Vec3f, ArithmeticAndNormalise) {
  Vec3f a{1.0f, 2.0f, 2.0f};
  EXPECT_EQ(a.length(), 3.0f);
  EXPECT_EQ(Vec3f::xAxis.cross(Vec3f::yAxis), Vec3f::zAxis);
  Vec3f z = Vec3f::Zero;
  // normalize returns the length from before the call. A zero vector reports 0 and stays zero
  // instead of being divided by it.
  EXPECT_EQ(z.normalize(), 0.0f);
  EXPECT_EQ(z, Vec3f::Zero);
  EXPECT_EQ(a.normalize(), 3.0f);
  EXPECT_NEAR(a.length(), 1.0f, 1e-7f);
}

namespace {
RandomState seeded(unsigned seed) {
  RandomState s;
  mt_srand(seed, s);
  return s;
}
}

TEST(Vec3fEllipsoid, BoxWithoutExtentAnswersItsPointAndDrawsNothing) {
  RandomState s = seeded(1u);
  const RandomState before = s;
  Vec3f p;
  p.ellipsoidalMinMax({1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, s);
  EXPECT_EQ(p, (Vec3f{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(drawsBetween(before, s), 0);
}

TEST(Vec3fEllipsoid, DrawCountsAndRegionByShape) {
  struct Case { const char* what; Vec3f min, max; int draws; };
  // One flat axis saves a draw, but a segment still takes two although only one axis has extent.
  const Case kCases[] = {
      {"full box", {-2.0f, 0.0f, 1.0f}, {2.0f, 6.0f, 2.0f}, 3},
      {"flat in z", {-2.0f, -1.0f, 5.0f}, {4.0f, 1.0f, 5.0f}, 2},
      {"flat in x", {3.0f, -1.0f, -1.0f}, {3.0f, 1.0f, 3.0f}, 2},
      {"segment on y", {0.0f, -3.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, 2},
      // max below min on the one axis: the value is drawn by Math::random.
      {"reversed segment on x", {4.0f, 1.0f, 1.0f}, {-2.0f, 1.0f, 1.0f}, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RandomState s = seeded(77u);
    // For the reversed segment half is -3 on x. That does no harm, as the quotient is squared
    // below.
    Vec3f centre = (c.min + c.max) * 0.5f, half = (c.max - c.min) * 0.5f;
    for (int i = 0; i < 300; ++i) {
      const RandomState before = s;
      Vec3f p;
      p.ellipsoidalMinMax(c.min, c.max, s);
      ASSERT_EQ(drawsBetween(before, s), c.draws);
      float e = 0.0f;
      for (int k = 0; k < 3; ++k) {
        // A flat axis must answer its coordinate exactly, and skipping it also avoids dividing by
        // zero.
        if (half[k] == 0.0f) {
          ASSERT_EQ(p[k], centre[k]);
        } else {
          // Scaled to a unit sphere: x = 1 in a box from -2 to 2 gives 0.5 and adds 0.25 to a sum
          // that may reach 1.
          float q = (p[k] - centre[k]) / half[k];
          e += q * q;
        }
      }
      ASSERT_LE(e, 1.0f + 1e-5f) << "point outside the ellipsoid";
    }
  }
}

TEST(Vec3fEllipsoid, OneAxisNegatesTwoTimesInThree) {
  RandomState s = seeded(5u);
  int negative = 0;
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    Vec3f p;
    p.ellipsoidalMinMax({0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, s);
    // centre 1, offset in [-1, 1]
    if (p.x < 1.0f) ++negative;
  }
  // The spread of this fraction over 3000 points is about 0.009, so 0.04 leaves ample room, yet an
  // even split of 0.5 would clearly fail.
  EXPECT_NEAR(double(negative) / n, 2.0 / 3.0, 0.04);
}

TEST(Vec3fEllipsoid, SameSeedReplaysTheSamePoints) {
  RandomState a = seeded(314u), b = seeded(314u);
  for (int i = 0; i < 50; ++i) {
    Vec3f p, q;
    p.ellipsoidalMinMax({-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f}, a);
    q.ellipsoidalMinMax({-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f}, b);
    ASSERT_EQ(p, q);
  }
}

TEST(Vec3fShell, PointsLieBetweenTheEllipsoidsAndOffsetIsReturned) {
  struct Case { const char* what; Vec3f inner, outer; int draws; };
  // The outer radii decide which axes take part: with all of them zero nothing is drawn, even
  // though the inner ones are 1. Equal radii on a segment save one of its two draws.
  const Case kCases[] = {
      {"sphere shell", {1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}, 3},
      {"ellipse shell", {1.0f, 0.5f, 0.0f}, {3.0f, 1.0f, 0.0f}, 2},
      {"segment", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 4.0f}, 2},
      {"reversed segment", {0.0f, 4.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 2},
      {"segment of no width", {0.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, 1},
      {"no extent", {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 0},
  };
  const Vec3f centre{10.0f, -5.0f, 2.0f};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RandomState s = seeded(8u);
    for (int i = 0; i < 300; ++i) {
      const RandomState before = s;
      Vec3f p, off;
      p.ellipsoidalMinMaxRadius(off, centre, c.inner, c.outer, s);
      ASSERT_EQ(drawsBetween(before, s), c.draws);
      // The offset handed back must be the very one used for the point, hence the exact
      // comparison.
      ASSERT_EQ(p, centre + off);
      // Along the drawn direction the offset's scale lies between the radii.
      float eIn = 0.0f, eOut = 0.0f;
      bool any = false;
      for (int k = 0; k < 3; ++k) {
        if (c.outer[k] == 0.0f) {
          ASSERT_EQ(off[k], 0.0f);
          continue;
        }
        any = true;
        // Sorting the radii lets reversed cases share the check. lo is a divisor, so a case with a
        // nonzero outer radius on an axis needs a nonzero inner one there too.
        float lo = std::fmin(std::fabs(c.inner[k]), std::fabs(c.outer[k]));
        float hi = std::fmax(std::fabs(c.inner[k]), std::fabs(c.outer[k]));
        // On the segment from 1 to 4 an offset of 2 gives 4 against the inner radius and 0.25
        // against the outer, so it lies between them.
        eIn += (off[k] / lo) * (off[k] / lo);
        eOut += (off[k] / hi) * (off[k] / hi);
      }
      // Without extent both sums stay 0, and the inner check would fail for a correct point.
      if (any) {
        ASSERT_LE(eOut, 1.0f + 1e-4f);
        ASSERT_GE(eIn, 1.0f - 1e-4f);
      }
    }
  }
}
