// Actors: the placement matrix, mass and inertia of one and two spheres,
// gravity and forces over one sub-frame, the Runge-Kutta variant, sleeping,
// user-kinematic actors, shapes of no mass and refused values.
#include "PhyTestSupport.h"
#include "support/LogCapture.h"

using namespace phy;

namespace {

class PhyActor : public ::testing::Test {
protected:
  void SetUp() override {
    phytest::setUpClasses();
    m_scene = new Scene;
    m_scene->setGravity({0, -9.8f, 0});
  }
  void TearDown() override { m_scene->destroy(); }

  ActorDynamic* sphereAt(const Vec3f& pos, float mass) {
    ActorDynamic* a = phytest::addSphere(*m_scene, pos, 1.0f);
    a->findChild<ShapeSphere>()->setMass(mass);
    a->m_sleepLinearMag = a->m_sleepAngularMag = 0.0f;
    EXPECT_TRUE(a->_update_PhysicalProperties());
    return a;
  }

  Scene* m_scene = nullptr;
};

}  // namespace

TEST_F(PhyActor, MatrixNegatesTheYAngle) {
  Actor a;
  a.setRotation({0, 90, 0});
  a.setPosition({1, 2, 3});
  Mat4x4f m;
  a._buildXform(m);
  // y = -90 degrees: row 0 is (cy, 0, -sy) = (0, 0, 1).
  EXPECT_NEAR(m.m[0], 0.0f, 1e-6f);
  EXPECT_NEAR(m.m[2], 1.0f, 1e-6f);
  EXPECT_EQ(m.getTranslation(), (Vec3f{1, 2, 3}));
}

TEST_F(PhyActor, MassCentreAndInertiaOfOneAndTwoSpheres) {
  ActorDynamic* one = phytest::addSphere(*m_scene, {0, 0, 0}, 1.0f, "One");
  ShapeSphere* s1 = one->findChild<ShapeSphere>();
  s1->setMass(2.0f);
  s1->setLocalPosition({1, 0, 0});
  ASSERT_TRUE(one->_update_PhysicalProperties());
  EXPECT_EQ(one->m_mass, 2.0f);
  EXPECT_EQ(one->m_invMass, 0.5f);
  EXPECT_EQ(one->getCenterOfMass(), (Vec3f{1, 0, 0}));
  Vec3f own;
  s1->_calcInertiaTensorDiag(own);
  EXPECT_EQ(one->getInertia(), own);
  EXPECT_FALSE(one->testFlags(Actor::UF_PROPERTIES));

  ShapeSphere* s2 = new ShapeSphere;
  s2->setMass(2.0f);
  s2->setLocalPosition({-1, 0, 0});
  one->_addChild(s2, nullptr);
  EXPECT_TRUE(one->testFlags(Actor::UF_PROPERTIES));
  ASSERT_TRUE(one->_update_PhysicalProperties());
  EXPECT_EQ(one->getCenterOfMass(), (Vec3f{0, 0, 0}));
  // Parallel axes: x has no offset term, y and z add m * 1 per sphere.
  EXPECT_FLOAT_EQ(one->getInertia().x, 2.0f * own.x);
  EXPECT_FLOAT_EQ(one->getInertia().y, 2.0f * (own.y + 2.0f));
  EXPECT_FLOAT_EQ(one->getInertia().z, 2.0f * (own.z + 2.0f));

  // The centre-of-mass matrix adds the centre times the last element, unrotated.
  one->setRotation({0, 0, 90});
  s2->setLocalPosition({3, 0, 0});
  ASSERT_TRUE(one->_update_PhysicalProperties());
  Mat4x4f m;
  one->_buildComXform(m);
  EXPECT_FLOAT_EQ(m.m[12], 2.0f);
}

TEST_F(PhyActor, GravityAndForcesOverOneSubFrame) {
  const float dt = 1.0f / 480.0f;
  ActorDynamic* a = sphereAt({0, 10, 0}, 1.0f);
  ASSERT_TRUE(a->_update_EulerIntegration(dt));
  EXPECT_FLOAT_EQ(a->getLinearVelocity().y, -9.8f / 480.0f);
  EXPECT_FLOAT_EQ(a->getPosition().y, 10.0f + dt * a->getLinearVelocity().y);

  // Mode 4 acts for one sub-frame only: the accumulators are cleared.
  m_scene->setGravity({0, 0, 0});
  ActorDynamic* b = sphereAt({0, 0, 0}, 2.0f);
  b->applyForce(FM_FORCE, {480.0f, 0, 0});
  ASSERT_TRUE(b->_update_EulerIntegration(dt));
  EXPECT_FLOAT_EQ(b->getLinearVelocity().x, 0.5f);  // 480 / 2 * dt
  ASSERT_TRUE(b->_update_EulerIntegration(dt));
  EXPECT_FLOAT_EQ(b->getLinearVelocity().x, 0.5f);
  // Mode 6 scales by the sub-frames and the mass.
  b->applyForce(FM_ACCELERATION, {1.0f, 0, 0});
  EXPECT_EQ(b->m_force.x, 8.0f * 2.0f);
  b->applyForce(2, {1.0f, 0, 0});  // modes below 4 do nothing
  EXPECT_EQ(b->m_force.x, 16.0f);

  // Runge-Kutta equals Euler up to rounding.
  m_scene->setGravity({0, -9.8f, 0});
  ActorDynamic* e = sphereAt({0, 0, 5}, 3.0f);
  ActorDynamic* r = sphereAt({0, 0, 5}, 3.0f);
  for (int i = 0; i < 8; ++i) {
    e->_update_EulerIntegration(dt);
    r->_update_RungeKuttaIntegration(dt);
  }
  EXPECT_NEAR(e->getLinearVelocity().y, r->getLinearVelocity().y, 1e-6f);
}

TEST_F(PhyActor, TurningStopsOnAxesWithoutInertia) {
  ActorDynamic* a = sphereAt({0, 0, 0}, 1.0f);
  m_scene->setGravity({0, 0, 0});
  a->m_inertia[2] = 0.0f;
  a->applyTorque(FM_FORCE, {1.0f, 0, 1.0f});
  ASSERT_TRUE(a->_update_EulerIntegration(0.5f));
  EXPECT_GT(a->getAngularVelocity().x, 0.0f);
  EXPECT_EQ(a->getAngularVelocity().z, 0.0f);
  EXPECT_TRUE(std::isfinite(a->getRotation().z));
}

TEST_F(PhyActor, SleepingAndKinematicActors) {
  ActorDynamic* a = sphereAt({0, 0, 0}, 1.0f);
  m_scene->setGravity({0, 0, 0});
  a->m_sleepLinearMag = 0.1f;
  a->m_sleepAngularMag = 0.1f;
  // Strict thresholds: exactly the threshold stays awake.
  a->setLinearVelocity({0.1f, 0, 0});
  a->_resetForces();
  EXPECT_FALSE(a->testFlags(Actor::UF_SLEEPING));
  a->setLinearVelocity({0.05f, 0, 0});
  a->_resetForces();
  EXPECT_TRUE(a->testFlags(Actor::UF_SLEEPING));
  EXPECT_EQ(a->getLinearVelocity(), (Vec3f{0, 0, 0}));
  // A sleeper does not move; a force wakes it.
  const Vec3f at = a->getPosition();
  a->_update_EulerIntegration(1.0f);
  EXPECT_EQ(a->getPosition(), at);
  a->applyForce(FM_FORCE, {100, 0, 0});
  EXPECT_FALSE(a->testFlags(Actor::UF_SLEEPING));

  // Setting the same position keeps it asleep.
  a->raiseFlags(Actor::UF_SLEEPING);
  a->setPosition(a->getPosition());
  EXPECT_TRUE(a->testFlags(Actor::UF_SLEEPING));

  // A user-kinematic actor is not integrated, its forces are cleared, and it falls asleep.
  ActorDynamic* k = sphereAt({0, 0, 0}, 1.0f);
  k->m_sleepLinearMag = k->m_sleepAngularMag = 0.1f;
  k->raiseFlags(Actor::UF_USER_KINEMATIC);
  k->applyForce(FM_FORCE, {100, 0, 0});
  ASSERT_TRUE(k->_update_EulerIntegration(1.0f));
  EXPECT_EQ(k->getPosition(), (Vec3f{0, 0, 0}));
  EXPECT_EQ(k->m_force, (Vec3f{0, 0, 0}));
  EXPECT_TRUE(k->testFlags(Actor::UF_SLEEPING));
}

TEST_F(PhyActor, ShapesWithoutMassDoNotMove) {
  ActorDynamic* a = sphereAt({0, 0, 0}, 0.0f);
  a->findChild<ShapeSphere>()->setDensity(0.0f);
  a->findChild<ShapeSphere>()->setMass(0.0f);
  ASSERT_TRUE(a->_update_PhysicalProperties());
  EXPECT_EQ(a->m_invMass, 0.0f);
  EXPECT_EQ(a->getCenterOfMass(), (Vec3f{0, 0, 0}));
  a->applyForce(FM_FORCE, {5, 0, 0});
  ASSERT_TRUE(a->_update_EulerIntegration(0.1f));
  EXPECT_EQ(a->getPosition(), (Vec3f{0, 0, 0}));
}

TEST_F(PhyActor, NonFiniteValuesAreRefused) {
  ActorDynamic* a = sphereAt({1, 2, 3}, 1.0f);
  twtest::LogCapture log;
  EXPECT_FALSE(a->setPosition({NAN, 0, 0}));
  EXPECT_FALSE(a->setRotation({0, INFINITY, 0}));
  EXPECT_FALSE(a->applyForce(FM_FORCE, {NAN, 0, 0}));
  EXPECT_FALSE(a->applyTorque(FM_FORCE, {0, 0, -INFINITY}));
  EXPECT_EQ(a->getPosition(), (Vec3f{1, 2, 3}));
  EXPECT_EQ(a->m_force, (Vec3f{0, 0, 0}));
  EXPECT_TRUE(log.contains("non-finite"));
}
