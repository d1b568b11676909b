// Quaternion and matrix rotations agree, and convert back and forth.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Mat4x4f.h"
#include "math/Quatf.h"

namespace {
// Builds the same rotations as quaternions and as matrices and checks that they agree: on turned
// vectors, on products and after converting there and back. Since a quaternion and its negative
// stand for one rotation, quaternions that went through a conversion or a blend are compared up to
// sign, while matrices can be compared element by element. The tolerances allow for a few
// roundings in single precision.
void expectSameRotation(const Quatf& a, const Quatf& b, float tol) {
  // q and -q are the same rotation.
  float s = a.dot(b) < 0.0f ? -1.0f : 1.0f;
  EXPECT_NEAR(a.w, s * b.w, tol);
  EXPECT_NEAR(a.x, s * b.x, tol);
  EXPECT_NEAR(a.y, s * b.y, tol);
  EXPECT_NEAR(a.z, s * b.z, tol);
}

void expectNear(const Vec3f& a, const Vec3f& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The axes in the table have length 1, for example 0.48, 0.6, 0.64 with squares 0.2304 + 0.36 +
// 0.4096. New entries should keep to that.
struct AxisAngle { Vec3f axis; float angle; };
// Angles near pi take the branches of the matrix-to-quaternion conversion
// that do not divide by the trace.
const AxisAngle kRotations[] = {
    {Vec3f::xAxis, 0.0f},  {Vec3f::xAxis, 0.5f},   {Vec3f::yAxis, -1.2f},
    {Vec3f::zAxis, 2.0f},  {Vec3f::xAxis, 3.1f},   {Vec3f::yAxis, 3.14159f},
    {Vec3f::zAxis, -3.1f}, {{0.6f, 0.0f, 0.8f}, 2.9f},
    {{0.48f, 0.6f, 0.64f}, 1.0f}, {{-0.48f, 0.6f, -0.64f}, 3.0f},
};
}

TEST(Quatf, MatrixRoundTrips) {
  for (const AxisAngle& r : kRotations) {
    SCOPED_TRACE(::testing::Message() << r.axis.x << "," << r.axis.y << "," << r.axis.z << " @ " << r.angle);
    Quatf q = Quatf::fromAxisAngle(r.axis, r.angle);
    Mat4x4f m;
    m.makeRotation(q);
    expectSameRotation(Quatf::fromMatrix(m), q, 2e-6f);
    // Of the two possible signs fromMatrix answers the one whose w is not negative.
    EXPECT_GE(Quatf::fromMatrix(m).w, 0.0f);

    // The matrix and the quaternion turn vectors alike.
    for (Vec3f v : {Vec3f::xAxis, Vec3f::yAxis, Vec3f{1.0f, -2.0f, 0.5f}})
      expectNear(m.transformVector(v), q.rotate(v), 5e-6f);

    // Matrix -> quaternion -> matrix.
    Mat4x4f back;
    back.makeRotation(Quatf::fromMatrix(m));
    // All 16 elements are compared, so the last row and column must also come back as those of a
    // pure rotation.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.m[i], m.m[i], 5e-6f) << i;
  }
}

TEST(Quatf, AxisRotationsMatchTheMatrixBuilders) {
  const float a = 0.8f;
  Mat4x4f fromQ, direct;
  // A rotation in the opposite sense would flip the sine elements, about 0.717 for this angle, far
  // outside the tolerance. One axis at a time shows which builder is off.
  fromQ.makeRotation(Quatf::fromAxisAngle(Vec3f::xAxis, a));
  direct.makeRotationX(a);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(fromQ.m[i], direct.m[i], 1e-6f);
  fromQ.makeRotation(Quatf::fromAxisAngle(Vec3f::yAxis, a));
  direct.makeRotationY(a);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(fromQ.m[i], direct.m[i], 1e-6f);
  fromQ.makeRotation(Quatf::fromAxisAngle(Vec3f::zAxis, a));
  direct.makeRotationZ(a);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(fromQ.m[i], direct.m[i], 1e-6f);
}

TEST(Quatf, ProductOrderMatchesMatrixProduct) {
  // q = a * b rotates by b first; with row vectors that is M(b) * M(a).
  Quatf a = Quatf::fromAxisAngle(Vec3f::zAxis, 0.9f);
  // The two axes differ on purpose: turns about a common axis commute and would hide a swapped
  // order.
  Quatf b = Quatf::fromAxisAngle({0.0f, 0.6f, 0.8f}, -0.4f);
  Mat4x4f ma, mb, mab;
  ma.makeRotation(a);
  mb.makeRotation(b);
  mab.makeRotation(a * b);
  Mat4x4f expect = mb * ma;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(mab.m[i], expect.m[i], 2e-6f);
  // For a unit quaternion the conjugate is the inverse, so the product is no rotation at all.
  Quatf id = a * a.conjugate();
  expectSameRotation(id, Quatf::Identity, 1e-6f);
}

TEST(Quatf, IdentityNormaliseAndSlerp) {
  Mat4x4f m;
  m.makeRotation(Quatf::Identity);
  EXPECT_EQ(m, Mat4x4f::Identity);
  EXPECT_EQ(Quatf::fromMatrix(Mat4x4f::Identity), Quatf::Identity);

  Quatf zero{0.0f, 0.0f, 0.0f, 0.0f};
  // A zero quaternion has no direction to keep. It reports length 0 and becomes the identity, so
  // that the result is still a usable rotation.
  EXPECT_EQ(zero.normalize(), 0.0f);
  EXPECT_EQ(zero, Quatf::Identity);

  Quatf a = Quatf::fromAxisAngle(Vec3f::zAxis, 0.0f);
  Quatf b = Quatf::fromAxisAngle(Vec3f::zAxis, 2.0f);
  expectSameRotation(Quatf::slerp(a, b, 0.0f), a, 1e-6f);
  expectSameRotation(Quatf::slerp(a, b, 1.0f), b, 1e-6f);
  // Halfway between 0 and 2 radians about one axis is 1 radian. The ends at 0 and 1 must give back
  // the inputs.
  expectSameRotation(Quatf::slerp(a, b, 0.5f), Quatf::fromAxisAngle(Vec3f::zAxis, 1.0f), 1e-6f);
}
