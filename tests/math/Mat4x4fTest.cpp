// The 4x4 inverse with its absolute singularity threshold, and the row-vector
// layout the graphics driver relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/Mat4x4f.h"

namespace {
// Checks how matrices combine, transform, invert and expand into determinants, against answers
// known by hand or found by multiplying back. diag() gives matrices whose determinant is the
// product of four chosen numbers, which puts the threshold cases exactly where they are wanted.
// marker() fills the destination before an inverse, so a refusal that still wrote something is
// noticed. Comparisons are exact unless rotations or general inverses bring in rounding; those go
// through a tolerance.
Mat4x4f diag(float a, float b, float c, float d) {
  Mat4x4f m = Mat4x4f::Zero;
  m.m[0] = a; m.m[5] = b; m.m[10] = c; m.m[15] = d;
  return m;
}

void expectNear(const Mat4x4f& a, const Mat4x4f& b, float tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// A marker that inverse must leave alone when it refuses.
Mat4x4f marker() {
  Mat4x4f m;
  for (int i = 0; i < 16; ++i) m.m[i] = float(i) + 0.25f;
  return m;
}
}

TEST(Mat4x4f, LayoutTakesRowVectorsWithTranslationInTheLastRow) {
  Mat4x4f t;
  t.makeTranslation({1.0f, 2.0f, 3.0f});
  EXPECT_EQ(t.m[12], 1.0f);
  EXPECT_EQ(t.m[13], 2.0f);
  EXPECT_EQ(t.m[14], 3.0f);
  EXPECT_EQ(t.transformPoint({1.0f, 1.0f, 1.0f}), (Vec3f{2.0f, 3.0f, 4.0f}));
  // A direction ignores the translation row, so the same matrix that moves a point leaves it
  // unchanged.
  EXPECT_EQ(t.transformVector({1.0f, 1.0f, 1.0f}), (Vec3f{1.0f, 1.0f, 1.0f}));

  // a * b applies a first: scale by 2, then move by (1, 2, 3).
  Mat4x4f s;
  s.makeScale({2.0f, 2.0f, 2.0f});
  // Scale first: (1, 0, 0) becomes (2, 0, 0), then (3, 2, 3). In the other order the move gives
  // (2, 2, 3) and the scale doubles it to (4, 4, 6).
  EXPECT_EQ((s * t).transformPoint({1.0f, 0.0f, 0.0f}), (Vec3f{3.0f, 2.0f, 3.0f}));
  EXPECT_EQ((t * s).transformPoint({1.0f, 0.0f, 0.0f}), (Vec3f{4.0f, 4.0f, 6.0f}));

  Mat4x4f r;
  // A quarter turn takes +x to +y, which fixes the sense of rotation. The float angle is not
  // exactly pi / 2, so x only comes near 0.
  r.makeRotationZ(1.5707964f);
  Vec3f y = r.transformPoint(Vec3f::xAxis);
  EXPECT_NEAR(y.x, 0.0f, 1e-6f);
  EXPECT_NEAR(y.y, 1.0f, 1e-6f);
}

TEST(Mat4x4f, InverseOfIdentityAndTranslation) {
  Mat4x4f inv = marker();
  ASSERT_TRUE(inv.inverse(Mat4x4f::Identity));
  EXPECT_EQ(inv, Mat4x4f::Identity);

  Mat4x4f t;
  t.makeTranslation({3.0f, -4.5f, 7.25f});
  ASSERT_TRUE(inv.inverse(t));
  Mat4x4f expect;
  expect.makeTranslation({-3.0f, 4.5f, -7.25f});
  EXPECT_EQ(inv, expect);
}

TEST(Mat4x4f, InverseThresholdIsAbsolute) {
  struct Case { const char* what; Mat4x4f m; bool ok; };
  // The limit is 0.0005 on the determinant's magnitude, and the limit itself passes. It does not
  // scale with the matrix: a uniform scale of 0.05 is invertible in theory but has 0.05 * 0.05 *
  // 0.05 = 0.000125 and is refused.
  const Case kCases[] = {
      {"uniform scale 0.1, det 0.001", diag(0.1f, 0.1f, 0.1f, 1.0f), true},
      {"uniform scale 0.05, det 0.000125", diag(0.05f, 0.05f, 0.05f, 1.0f), false},
      {"det 0.0004", diag(0.0004f, 1.0f, 1.0f, 1.0f), false},
      {"det exactly 0.0005", diag(0.0005f, 1.0f, 1.0f, 1.0f), true},
      {"det -0.0004", diag(-0.0004f, 1.0f, 1.0f, 1.0f), false},
      {"det -0.001", diag(-0.1f, 0.1f, 0.1f, 1.0f), true},
      {"zero matrix", Mat4x4f::Zero, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Mat4x4f dst = marker();
    EXPECT_EQ(dst.inverse(c.m), c.ok);
    if (!c.ok) {
      // Callers can rely on a refused inverse leaving the destination as it was.
      EXPECT_EQ(dst, marker());
    }
  }
}

TEST(Mat4x4f, SingularAndNonFiniteMatricesAreRefused) {
  Mat4x4f rank3 = Mat4x4f::Identity;  // two equal rows
  rank3.m[4] = 1.0f; rank3.m[5] = 0.0f;
  Mat4x4f nan = Mat4x4f::Identity;
  // Comparisons with NaN are false, so a check that only rejected small determinants would let
  // this one through. The infinite case is refused although it is far from small.
  nan.m[6] = std::numeric_limits<float>::quiet_NaN();
  Mat4x4f inf = diag(std::numeric_limits<float>::infinity(), 1.0f, 1.0f, 1.0f);
  for (const Mat4x4f& m : {rank3, nan, inf}) {
    Mat4x4f dst = marker();
    EXPECT_FALSE(dst.inverse(m));
    EXPECT_EQ(dst, marker());
  }
}

TEST(Mat4x4f, GeneralInverseTimesSourceIsIdentityAndWorksInPlace) {
  Mat4x4f rx, rz, s, t, m;
  rx.makeRotationX(0.7f);
  rz.makeRotationZ(-1.3f);
  s.makeScale({2.0f, 0.5f, 3.0f});
  t.makeTranslation({10.0f, -20.0f, 5.0f});
  m = s * rx * rz * t;
  // With the last column no longer (0, 0, 0, 1), an inverse that assumed an affine matrix would
  // fail here.
  m.m[3] = 0.1f;  // a projective column too
  m.m[11] = -0.2f;

  // Single precision with translations of tens: errors of a few ulps of 20.
  Mat4x4f inv;
  ASSERT_TRUE(inv.inverse(m));
  expectNear(m * inv, Mat4x4f::Identity, 3e-4f);
  expectNear(inv * m, Mat4x4f::Identity, 3e-4f);
  EXPECT_NEAR(m.determinant() * inv.determinant(), 1.0f, 1e-4f);

  Mat4x4f self = m;
  // Source and destination are the same object, so the source must not be overwritten while it is
  // still being read.
  ASSERT_TRUE(self.inverse(self));
  EXPECT_EQ(self, inv);
}

TEST(Mat4x4f, DeterminantExpandsWithAlternatingSigns) {
  Mat4x4f m = {{2, 0, 0, 1,
                0, 3, 1, 0,
                1, 0, 1, 0,
                0, 2, 0, 4}};
  // The same determinant expanded along the second column instead.
  float expect = 0.0f;
  // Only rows 1 and 3 have a nonzero entry in this column: 3 * 8 + 2 * -1 = 22.
  for (int r = 0; r < 4; ++r) {
    float c = m.submatrix(r, 1).determinant();
    expect += ((r + 1) & 1 ? -1.0f : 1.0f) * m.at(r, 1) * c;
  }
  EXPECT_EQ(m.determinant(), expect);
  EXPECT_EQ(m.determinant(), 22.0f);
  EXPECT_EQ(diag(2, 3, 4, 5).determinant(), 120.0f);
}
