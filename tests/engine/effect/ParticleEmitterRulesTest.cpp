// The emitter rules on a bare instance and particle: deviation slices, the
// signed rotation drag, angles of motion, the expanding velocity, the zero
// scale warning, the drag force, and the element-relative emitter placement.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectItemFixture.h"
#include "engine/effect/per_kinetics.h"
#include "engine/effect/per_placement.h"
#include "engine/effect/per_rotation.h"
#include "engine/effect/per_scale.h"
#include "engine/ui/uiContainer.h"
#include "math/Math.h"
#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"

namespace {

// A bare instance with one particle and its render record.
struct Bare {
  // The particle writes its visible state through render, so pointing it at r lets a test read the
  // outcome there. The pointer refers to this very object, so a copied Bare would still write to
  // the record of its source. The fixed seed makes the draws repeatable.
  Bare() {
    p.render = &r;
    mt_srand(42u, random);
  }
  eiParticle2dEmitter item;
  eiParticle2dEmitter::Instance instance;
  eiParticle2dEmitter::Instance::Particle p{};
  enParticleList2d::Record r{};
  RandomState random;
};

// Each slice draws its own turning rate in degrees per second, and the heading is the sum of rate
// times slice length. With rates up to 90 over 1.2 s the total is at most 108 degrees, which atan2
// returns without wrapping at 180.
TEST(ParticleEmitterRulesTest, DeviationTurnsLongStepsInHalfSecondSlices) {
  Bare b;
  ParticleEmitterRules_PartKinetics k;
  k.m_velocityDeviation = true;
  k.m_velDevAngleMinMax[0] = 0.0f;
  k.m_velDevAngleMinMax[1] = 90.0f;
  b.p.velocity = {10.0f, 0.0f, 0.0f};
  b.r.size = 1.0f;
  // Taken before the update, the copy replays the very draws the rule is about to make.
  RandomState copy = b.random;
  float expected = 0.0f;
  for (float h : {0.5f, 0.5f, 0.2f}) expected += Math::random(0.0f, 90.0f, copy) * h;
  ASSERT_TRUE(k.updateParticle(&b.item, &b.instance, &b.p, 1.2f, b.random));
  // Three draws, no more: both states go on alike.
  EXPECT_EQ(mt_rand(b.random), mt_rand(copy));
  EXPECT_NEAR(std::atan2(b.p.velocity.y, b.p.velocity.x) * 57.29578f, expected, 1e-3f);
  // The deviation only turns the velocity; its length stays 10.
  EXPECT_NEAR(b.p.velocity.length(), 10.0f, 1e-4f);
  // Before the delay has passed nothing turns and nothing is drawn.
  b.p.deviationDelay = 5.0f;
  // Copied afresh so that this check does not depend on the outcome of the one above.
  copy = b.random;
  k.updateParticle(&b.item, &b.instance, &b.p, 1.2f, b.random);
  EXPECT_EQ(mt_rand(b.random), mt_rand(copy));
}

// The speed grows when drag and angular velocity have the same sign and shrinks when they differ:
// 10 with 0.1 and -10 with -0.1 both spin faster.
TEST(ParticleEmitterRulesTest, RotationDragKeepsItsSign) {
  struct Case {
    float omega, drag;
    bool faster;
  } cases[] = {{10.0f, 0.1f, true}, {10.0f, -0.1f, false}, {-10.0f, 0.1f, false}, {-10.0f, -0.1f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.omega << " " << c.drag);
    Bare b;
    ParticleEmitterRules_Rotation rot;
    b.r.size = 1.0f;
    b.p.angularVelocity = c.omega;
    b.p.angularDrag = c.drag;
    rot.updateParticle(&b.item, &b.instance, &b.p, 0.1f, b.random);
    EXPECT_EQ(std::fabs(b.p.angularVelocity) > std::fabs(c.omega), c.faster);
    // The rotation starts at 0 and is advanced with the velocity after the drag, not with the one
    // set above.
    EXPECT_FLOAT_EQ(b.r.rotation, b.p.angularVelocity * 0.1f);
  }
}

// The angle is in degrees and is measured from the negative y axis, so motion along +y gives -180
// and motion along +x gives -90. No motion gives 0.
TEST(ParticleEmitterRulesTest, RotateByDirectionAngles) {
  EXPECT_FLOAT_EQ(ParticleEmitterRules_RotateDir::s_angle(0.0f, 5.0f), -180.0f);
  EXPECT_FLOAT_EQ(ParticleEmitterRules_RotateDir::s_angle(5.0f, 0.0f), -90.0f);
  EXPECT_FLOAT_EQ(ParticleEmitterRules_RotateDir::s_angle(0.0f, 0.0f), 0.0f);
  // The particle's own motion in its step.
  Bare b;
  ParticleEmitterRules_RotateDir dir;
  // The expected angle comes from the difference of the record's position and velocity fields, (1,
  // 4) - (1, 1) = (0, 3), which points straight along +y. Neither (1, 1) nor (1, 4) taken alone as
  // a direction would give -180.
  b.r.velocity = {1.0f, 1.0f, 0.0f};
  b.r.position = {1.0f, 4.0f, 0.0f};
  dir.updateParticle(&b.item, &b.instance, &b.p, 0.1f, b.random);
  EXPECT_FLOAT_EQ(b.r.rotation, -180.0f);
}

TEST(ParticleEmitterRulesTest, ExpandingVelocityPointsAwayFromTheEmitter) {
  Bare b;
  ParticleEmitterRules_PartKinetics_Expanding out;
  // Only the x component is set, and it acts as the speed along the outward direction. The
  // position (0, -3, 4) has length 5, so its direction is (0, -0.6, 0.8), and times 5 that gives
  // (0, -3, 4).
  for (int i = 0; i < 3; ++i) out.m_velocityMin[i] = out.m_velocityMax[i] = i == 0 ? 5.0f : 0.0f;
  b.r.position = {0.0f, -3.0f, 4.0f};
  out.setupParticle(&b.item, &b.instance, &b.p, b.random);
  EXPECT_FLOAT_EQ(b.p.velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(b.p.velocity.y, -3.0f);
  EXPECT_FLOAT_EQ(b.p.velocity.z, 4.0f);
  // A particle exactly on the emitter has no outward direction; it must get a zero velocity and
  // not the NaN of a division by zero length.
  b.r.position = Vec3f::Zero;
  out.setupParticle(&b.item, &b.instance, &b.p, b.random);
  EXPECT_EQ(b.p.velocity.length(), 0.0f);
}

TEST(ParticleEmitterRulesTest, ZeroScaleIsWarnedAndBecomesOne) {
  Bare b;
  ParticleEmitterRules_Scale s;
  s.m_startMinMax[0] = s.m_startMinMax[1] = 0.0f;
  const int level = logServer::s_getLogLevel();
  // The level is set so that the warning gets through to the capture, and it is put back before
  // the checks so that other tests keep their own level.
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  logClient_Capture capture;
  s.setupParticle(&b.item, &b.instance, &b.p, b.random);
  logServer::s_setLogLevel(level);
  EXPECT_EQ(b.r.size, 1.0f);
  EXPECT_NE(capture.text().find("Scale is zero!"), std::string::npos);
}

TEST(ParticleEmitterRulesTest, DragForceOpposesTheVelocity) {
  const Vec3f d = ParticleEmitterRules_Kinetics::s_dragForce({3.0f, 4.0f, 0.0f}, 0.2f);
  // k |v|^2 / 2 = 2.5 against the direction (0.6, 0.8).
  EXPECT_FLOAT_EQ(d.x, -1.5f);
  EXPECT_FLOAT_EQ(d.y, -2.0f);
  // A zero velocity has no direction to oppose, so the force must be zero and not NaN.
  EXPECT_EQ(ParticleEmitterRules_Kinetics::s_dragForce(Vec3f::Zero, 0.2f).length(), 0.0f);
}

// Unlike the rules above, relative placement needs a frame laid out under a real root, hence the
// fixture.
class EmitterPlacementTest : public EffectItemFixture {};

TEST_F(EmitterPlacementTest, RelativeFractionsSpanTheInnerRectangle) {
  uiFrame* frame = new uiFrame;
  frame->_setName("Panel");
  frame->setWidth(200.0f);
  frame->setHeight(100.0f);
  ASSERT_TRUE(root->_addChild(frame, nullptr));
  // The rectangles follow from the size just set, so they are updated before the inner one is
  // read.
  frame->updateTotalRect();
  // Fractions refer to the relative root, which is the frame itself if it carries that state and
  // otherwise the element it names.
  uiElement* rel = frame->hasState(uiElement::STATE_RELATIVE_ROOT) ? frame : frame->getRelativeRoot();
  ASSERT_NE(rel, nullptr);
  Rectf inner;
  rel->getInnerRect(inner);
  // With an empty rectangle every fraction would land on the same x, and the cases below would
  // prove nothing.
  ASSERT_LT(inner.x0, inner.x1);
  // Each axis has its own flag: 0.5 relative in x is the middle of the inner width, while 0.25 not
  // relative in y stays a plain 0.25.
  struct Case {
    float x, y;
    bool relX, relY;
    Vec3f at;
  } cases[] = {
      {0.0f, 0.0f, true, true, {inner.x0, inner.y0, 0.0f}},
      {1.0f, 1.0f, true, true, {inner.x1, inner.y1, 0.0f}},
      {0.5f, 0.25f, true, false, {inner.x0 + 0.5f * (inner.x1 - inner.x0), 0.25f, 0.0f}},
      {0.5f, 0.25f, false, false, {0.5f, 0.25f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.relX << c.relY);
    ParticleEmitterRules_EmPlacement place;
    // Equal bounds leave the draw no room, so the generator needs no seed here.
    place.m_startMin[0] = place.m_startMax[0] = c.x;
    place.m_startMin[1] = place.m_startMax[1] = c.y;
    place.m_posXRel = c.relX;
    place.m_posYRel = c.relY;
    eiParticle2dEmitter item;
    eiParticle2dEmitter::Instance instance;
    instance.m_target = frame;
    RandomState random;
    place.setupEmitter(&item, &instance, random);
    EXPECT_FLOAT_EQ(instance.m_emitterPosition.x, c.at.x);
    EXPECT_FLOAT_EQ(instance.m_emitterPosition.y, c.at.y);
    // The frame was only lent to the instance, so it is taken back before the instance is
    // destroyed.
    instance.m_target = nullptr;
  }
  // A spread from 0 to 1 lands across the whole width.
  ParticleEmitterRules_EmPlacement spread;
  spread.m_startMax[0] = 1.0f;
  spread.m_posXRel = true;
  eiParticle2dEmitter item;
  float lo = 1e9f, hi = -1e9f;
  RandomState random;
  mt_srand(9u, random);
  for (int i = 0; i < 400; ++i) {
    eiParticle2dEmitter::Instance instance;
    instance.m_target = frame;
    spread.setupEmitter(&item, &instance, random);
    lo = std::min(lo, instance.m_emitterPosition.x);
    hi = std::max(hi, instance.m_emitterPosition.x);
    instance.m_target = nullptr;
  }
  // The draws must stay inside the rectangle and also reach the outer tenth on both sides. With
  // 400 even draws the chance of missing one such tenth is 0.9^400, about 5e-19, and the fixed
  // seed makes the outcome the same on each run.
  EXPECT_GE(lo, inner.x0);
  EXPECT_LE(hi, inner.x1);
  EXPECT_LT(lo, inner.x0 + 0.1f * (inner.x1 - inner.x0));
  EXPECT_GT(hi, inner.x1 - 0.1f * (inner.x1 - inner.x0));
}

}  // namespace
