// Shapes: the contact rules (sphere-sphere, sphere-box, the centre inside a
// box), mass and inertia formulas, the once-per-class-pair report for box and
// plane firsts, world data from the actor's matrix, and refused values.
#include <cfloat>

#include "PhyTestSupport.h"
#include "phy/phyError.h"
#include "support/LogCapture.h"

using namespace phy;

namespace {

// Compares each component on its own with an absolute tolerance. The checks are non-fatal, so one
// bad vector reports all its wrong components at once.
void expectVec(const Vec3f& v, const Vec3f& want, float tol = 1e-6f) {
  EXPECT_NEAR(v.x, want.x, tol);
  EXPECT_NEAR(v.y, want.y, tol);
  EXPECT_NEAR(v.z, want.z, tol);
}

// The world axes, so the box in the sphere-box cases is unrotated and world coordinates can be
// read as box coordinates.
const Vec3f kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

}  // namespace

TEST(PhyShape, SphereSphereContacts) {
  struct Case {
    float dx;
    bool contact;
    Vec3f point, normal;
    float depth;
  };
  // Two unit spheres, the first at the origin. At dx 1.5 the surfaces cross between x 0.5 and 1,
  // so the depth is 2 - 1.5 = 0.5 and the point is the middle, 0.75. The normal points from the
  // second sphere to the first. Exactly touching at 2.0 still counts as a contact, with depth 0.
  // Coinciding centres give no direction, so +x is expected.
  const Case kCases[] = {
      {1.5f, true, {0.75f, 0, 0}, {-1, 0, 0}, 0.5f},
      {2.0f, true, {1.0f, 0, 0}, {-1, 0, 0}, 0.0f},
      {2.01f, false, {}, {}, 0.0f},
      {0.0f, true, {0, 0, 0}, {1, 0, 0}, 2.0f},  // one centre
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dx);
    NarrowPhaseData data;
    ContactPair pair{};
    EXPECT_EQ(collideSphereSphere({0, 0, 0}, 1.0f, {c.dx, 0, 0}, 1.0f, &pair, &data), c.contact);
    // Fatal on purpose: the checks below dereference pair.first, which needs a contact to be
    // there.
    ASSERT_EQ(pair.count, c.contact ? 1 : 0);
    if (!c.contact) continue;
    expectVec(pair.first->point, c.point);
    expectVec(pair.first->normal, c.normal);
    EXPECT_NEAR(pair.first->depth, c.depth, 1e-6f);
  }
}

TEST(PhyShape, SphereBoxContacts) {
  struct Case {
    Vec3f centre;
    bool contact;
    Vec3f point, normal;
    float depth;
  };
  // The sphere has radius 1 and the box reaches 0.5 each way. At y 1.2 the gap to the top face is
  // 0.7, so the depth is 1 - 0.7 = 0.3. The point is the centre minus one radius along the normal:
  // 1.2 - 1 = 0.2. From inside, the distance to the face is added instead: 0.1 to the -x face
  // gives 1 + 0.1 = 1.1.
  const Case kCases[] = {
      {{0, 2.0f, 0}, false, {}, {}, 0},
      {{0, 1.2f, 0}, true, {0, 0.2f, 0}, {0, 1, 0}, 0.3f},
      // Centre inside the box, nearest the -x face: pushed out along -x.
      {{-0.4f, 0.1f, 0}, true, {0.6f, 0.1f, 0}, {-1, 0, 0}, 1.1f},
      // Centre on the +z face.
      {{0, 0, 0.5f}, true, {0, 0, -0.5f}, {0, 0, 1}, 1.0f},
  };
  const Vec3f half{0.5f, 0.5f, 0.5f};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.centre.y);
    NarrowPhaseData data;
    ContactPair pair{};
    EXPECT_EQ(collideSphereBox(c.centre, 1.0f, {0, 0, 0}, half, kAxes, &pair, &data), c.contact);
    ASSERT_EQ(pair.count, c.contact ? 1 : 0);
    if (!c.contact) continue;
    expectVec(pair.first->point, c.point, 1e-5f);
    expectVec(pair.first->normal, c.normal);
    EXPECT_NEAR(pair.first->depth, c.depth, 1e-5f);
    // With the centre on or inside the box the nearest box point is the centre itself; normalising
    // that zero offset would give NaN.
    EXPECT_TRUE(std::isfinite(pair.first->normal.x));
  }
}

TEST(PhyShape, MassVolumeAndInertia) {
  phytest::setUpClasses();
  ShapeSphere sphere;
  sphere.setRadius(2.0f);
  // 4.1887903 is 4/3 pi, multiplied by the radius cubed, 8, at the default density of 1: about
  // 33.51.
  EXPECT_FLOAT_EQ(sphere._calculateMass(), 2.0f * (2.0f * (2.0f * 4.1887903f)));
  // A derived mass ignores a later density until the mass is set to 0.
  const float mass = sphere.getMass();
  sphere.setDensity(5.0f);
  EXPECT_EQ(sphere._calculateMass(), mass);
  sphere.setMass(0.0f);
  EXPECT_FLOAT_EQ(sphere._calculateMass(), 5.0f * mass);
  Vec3f inertia;
  sphere.setMass(2.0f);
  sphere._calcInertiaTensorDiag(inertia);
  // A solid sphere has 2/5 m r^2: 0.4 * 2 * 4 = 3.2.
  EXPECT_FLOAT_EQ(inertia.x, 0.8f * 4.0f);

  ShapeBox box;
  box.setDimensions({1, 2, 3});
  EXPECT_FLOAT_EQ(box._calculateMass(), 6.0f);
  box._calcInertiaTensorDiag(inertia);
  // A solid box has m/12 times the sum of the squares of the other two sides. For x that is 4 + 9
  // = 13, giving 6.5; y gives 5 and z 2.5.
  EXPECT_FLOAT_EQ(inertia.x, 6.0f * 0.083333336f * 13.0f);
  EXPECT_FLOAT_EQ(inertia.y, 6.0f * 0.083333336f * 10.0f);
  EXPECT_FLOAT_EQ(inertia.z, 6.0f * 0.083333336f * 5.0f);

  ShapePlane plane;
  EXPECT_EQ(plane._calculateMass(), FLT_MAX);
  AABBf bounds = AABBf::empty();
  plane._buildLocalAABB(bounds);
  // A plane has no finite extent, so the box that went in empty must still be empty.
  EXPECT_TRUE(bounds.isEmpty());
}

TEST(PhyShape, BoxAndPlaneFirstReportOncePerClassPair) {
  phytest::setUpClasses();
  ShapeBox box;
  ShapePlane plane;
  ShapeSphere sphere;
  NarrowPhaseData data;
  ContactPair pair{};
  twtest::LogCapture log;
  // Six calls over two class pairs, box-sphere and plane-box: every call must refuse, but only the
  // first of each pair may log, hence the count of 2 below.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(box.collide(&data, &pair, &sphere));
    EXPECT_FALSE(plane.collide(&data, &pair, &box));
  }
  EXPECT_EQ(pair.count, 0);
  const std::string& t = log.text();
  size_t n = 0;
  for (size_t at = t.find("ERR_NOT_IMPLEMENTED"); at != std::string::npos; at = t.find("ERR_NOT_IMPLEMENTED", at + 1)) ++n;
  EXPECT_EQ(n, 2u);
  EXPECT_TRUE(log.contains("Shape->collide(): "));
}

TEST(PhyShape, WorldDataFollowsTheActor) {
  phytest::setUpClasses();
  Actor* actor = new Actor;
  actor->setPosition({10, 0, 0});
  actor->setRotation({0, 0, 90});
  ShapeBox* box = new ShapeBox;
  box->setLocalPosition({1, 0, 0});
  actor->_addChild(box, nullptr);
  // World centre, axes and bounds are read only after this call, which comes once the position,
  // the rotation and the child are all in place.
  actor->_transformShapes();
  // The actor turns a quarter about z: its local x becomes world y.
  expectVec(box->getWorldCenter(), {10, 1, 0}, 1e-5f);
  expectVec(box->getAxis(0), {0, 1, 0}, 1e-6f);
  // The default box is a unit cube and a quarter turn maps it onto itself, so the bounds are the
  // world centre (10, 1, 0) plus and minus 0.5.
  expectVec(box->getBounds().min, {9.5f, 0.5f, -0.5f}, 1e-5f);
  expectVec(box->getBounds().max, {10.5f, 1.5f, 0.5f}, 1e-5f);
  actor->destroy();
}

TEST(PhyShape, RefusedValuesKeepThePreviousOnes) {
  phytest::setUpClasses();
  twtest::LogCapture log;
  ShapeSphere sphere;
  ShapeBox box;
  ShapePlane plane;
  EXPECT_FALSE(sphere.setRadius(-1.0f));
  EXPECT_FALSE(sphere.setRadius(NAN));
  EXPECT_FALSE(sphere.setDensity(INFINITY));
  EXPECT_FALSE(sphere.setMass(-2.0f));
  EXPECT_FALSE(sphere.setLocalPosition({NAN, 0, 0}));
  // One negative component is enough to refuse the whole vector.
  EXPECT_FALSE(box.setDimensions({1, -1, 1}));
  EXPECT_FALSE(plane.setNormal({0, 0, 0}));
  // Nothing valid was set before, so the previous values are the constructor's defaults.
  EXPECT_EQ(sphere.getRadius(), 1.0f);
  EXPECT_EQ(sphere.getDensity(), 1.0f);
  EXPECT_EQ(box.getDimensions(), (Vec3f{1, 1, 1}));
  EXPECT_EQ(plane.getNormal(), (Vec3f{0, 0, 1}));
  EXPECT_TRUE(log.contains("refused"));

  // The same from a scene file: the loader keeps the defaults.
  Scene* scene = phytest::loadScene("bad_values.gvf");
  ASSERT_NE(scene, nullptr);
  Actor* a = scene->getFirstActor();
  ASSERT_NE(a, nullptr);
  ShapeSphere* s = a->findChild<ShapeSphere>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getRadius(), 1.0f);
  EXPECT_EQ(s->getDensity(), 1.0f);
  EXPECT_EQ(a->findChild<ShapeBox>()->getDimensions(), (Vec3f{1, 1, 1}));
  EXPECT_EQ(a->findChild<ShapePlane>()->getNormal(), (Vec3f{0, 0, 1}));
  EXPECT_EQ(scene->getFrameTime(), 1.0f / 60.0f);
  // The plane holds its moving actor static: no overflow, no refused line.
  const Vec3f start = a->getPosition();
  phy::Module* m = phytest::makeModule(0);
  m->addScene(scene);
  // The refusals logged so far would make the check for "refused" below fail.
  log.clear();
  for (int f = 0; f < 3; ++f) ASSERT_TRUE(phytest::frame(m, 1.0f / 30.0f));
  // Compared exactly, without a tolerance: a held actor may not drift at all.
  EXPECT_EQ(a->getPosition(), start);
  EXPECT_TRUE(log.contains("the actor is held static")) << log.text();
  EXPECT_FALSE(log.contains("refused")) << log.text();
  scene->destroy();
  phytest::destroyModule(m);
}
