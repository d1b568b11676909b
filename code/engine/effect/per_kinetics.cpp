// Particle emitter kinetics rules.
#include "engine/effect/per_kinetics.h"

#include <cmath>

#include "math/Math.h"

// Moves emitters and particles by stepping velocity, then position. Both kinds of set-up go
// through drawKinetics, which fills velocity, acceleration, drag and deviation delay; the updates
// then apply s_dragForce and, once the delay has passed, s_turn. Particle updates also read the
// birth time and render size, so these must be set beforehand. The expanding form needs the start
// position in place before its own set-up.
HX_CLASS_IMPL_EX(ParticleEmitterRules_Kinetics, "ParticleEmitterRules_Kinetics", nullptr,
                 &ParticleEmitterRules::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  // name                   member                default
  REG_VALUE("VelocityMin",        m_velocityMin);
  REG_VALUE("VelocityMax",        m_velocityMax);
  REG_VALUE("AccelMin",           m_accelMin);
  REG_VALUE("AccelMax",           m_accelMax);
  REG_VALUE("VelocityDragMinMax", m_velocityDragMinMax);
  REG_VALUE("VelocityDeviation",  m_velocityDeviation, false);
  // Degrees per second: the updates multiply the drawn value by the step length before turning.
  REG_VALUE("VelDevAngleMinMax",  m_velDevAngleMinMax);
  REG_VALUE("VelDevDelayMinMax",  m_velDevDelayMinMax);
}
// The three concrete rules register no values of their own; they differ in the methods they
// supply.
HX_CLASS_IMPL(ParticleEmitterRules_EmKinetics, ParticleEmitterRules_Kinetics) {}
HX_CLASS_IMPL(ParticleEmitterRules_PartKinetics, ParticleEmitterRules_Kinetics) {}
HX_CLASS_IMPL(ParticleEmitterRules_PartKinetics_Expanding, ParticleEmitterRules_PartKinetics) {}

namespace {
const float kDegToRad = 0.017453292f;

// The four draws every kinetics set-up makes, in order.
void drawKinetics(const ParticleEmitterRules_Kinetics& k, Vec3f& velocity, Vec3f& acceleration, float& drag,
                  float& delay, RandomState& random) {
  // The order of draws decides which random numbers each quantity gets, so swapping lines changes
  // the effect for a given random state. The delay is drawn even with deviation off, so that flag
  // does not shift later draws.
  velocity.ellipsoidalMinMax(Vec3f::fromArray(k.m_velocityMin), Vec3f::fromArray(k.m_velocityMax), random);
  acceleration.ellipsoidalMinMax(Vec3f::fromArray(k.m_accelMin), Vec3f::fromArray(k.m_accelMax), random);
  drag = Math::random(k.m_velocityDragMinMax[0], k.m_velocityDragMinMax[1], random);
  delay = Math::random(k.m_velDevDelayMinMax[0], k.m_velDevDelayMinMax[1], random);
}
}  // namespace

ParticleEmitterRules_Kinetics::ParticleEmitterRules_Kinetics()
    : m_velocityMin{0, 0, 0},
      m_velocityMax{0, 0, 0},
      m_accelMin{0, 0, 0},
      m_accelMax{0, 0, 0},
      m_velocityDragMinMax{0, 0},
      m_velocityDeviation(false),
      m_velDevAngleMinMax{0, 0},
      m_velDevDelayMinMax{0, 0} {}

Vec3f ParticleEmitterRules_Kinetics::s_dragForce(const Vec3f& v, float k) {
  if (k == 0.0f) return Vec3f::Zero;
  const float speed = v.length();
  // From here k holds the size of the force. For k = 0.5 and v = (4, 0, 0) it becomes 0.5 * 16 *
  // 0.5 = 4, and the result is (-4, 0, 0).
  k = k * speed * speed * 0.5f;
  // Catches a velocity at rest, which would otherwise divide by zero below.
  if (k == 0.0f || speed == 0.0f) return Vec3f::Zero;
  return v * (-k / speed);
}

void ParticleEmitterRules_Kinetics::s_turn(Vec3f& v, float degrees) {
  const float speed = v.length();
  // A velocity of (2, 0, 0) turned by 90 degrees becomes about (0, 2, 0).
  const float theta = std::atan2(v.y, v.x) + degrees * kDegToRad;
  v.x = speed * std::cos(theta);
  v.y = speed * std::sin(theta);
}

void ParticleEmitterRules_EmKinetics::setupEmitter(const eiParticle2dEmitter*, perInstance* instance,
                                                   RandomState& random) {
  drawKinetics(*this, instance->m_emitterVelocity, instance->m_emitterAcceleration, instance->m_emitterDrag,
               instance->m_emitterDeviationDelay, random);
}

void ParticleEmitterRules_EmKinetics::updateEmitter(const eiParticle2dEmitter*, perInstance* instance, float s,
                                                    RandomState& random) {
  Vec3f& v = instance->m_emitterVelocity;
  const Vec3f d = s_dragForce(v, instance->m_emitterDrag);
  // Velocity is stepped first and the position then uses the new value; swapping the two lines
  // would delay acceleration by one step.
  v = v + (d + instance->m_emitterAcceleration) * s;
  instance->m_emitterPosition = instance->m_emitterPosition + v * s;
  // The turn comes after the move, so it shows in the position from the next update on.
  if (m_velocityDeviation && instance->m_time >= instance->m_emitterDeviationDelay)
    s_turn(v, Math::random(m_velDevAngleMinMax[0], m_velDevAngleMinMax[1], random) * s);
}

void ParticleEmitterRules_PartKinetics::setupParticle(const eiParticle2dEmitter*, perInstance*, perParticle* p,
                                                      RandomState& random) {
  drawKinetics(*this, p->velocity, p->acceleration, p->drag, p->deviationDelay, random);
}

bool ParticleEmitterRules_PartKinetics::updateParticle(const eiParticle2dEmitter*, perInstance* instance,
                                                       perParticle* p, float s, RandomState& random) {
  Vec3f& v = p->velocity;
  // Drag grows with the current render size: at size 2 a particle feels twice the drag it has at
  // size 1.
  const Vec3f d = s_dragForce(v, p->drag * p->render->size);
  v = v + (d + p->acceleration) * s;
  p->render->position = p->render->position + v * s;
  // The delay counts from the particle's birth, whereas the emitter's delay is compared with the
  // clock directly.
  if (m_velocityDeviation && instance->m_time >= p->birthTime + p->deviationDelay) {
    // Slices of at most half a second, each with its own rate.
    for (float r = s; r > 0.0f;) {
      // A step of 1.2 turns in slices of 0.5, 0.5 and about 0.2, with three draws; a step of 0
      // makes none. The last slice equals r, so r ends at exactly zero.
      const float h = r < 0.5f ? r : 0.5f;
      s_turn(v, Math::random(m_velDevAngleMinMax[0], m_velDevAngleMinMax[1], random) * h);
      r -= h;
    }
  }
  // Kinetics never ends a particle.
  return true;
}

void ParticleEmitterRules_PartKinetics_Expanding::setupParticle(const eiParticle2dEmitter* emitter,
                                                                perInstance* instance, perParticle* p,
                                                                RandomState& random) {
  ParticleEmitterRules_PartKinetics::setupParticle(emitter, instance, p, random);
  const float speed = p->velocity.length();
  const Vec3f at = p->render->position;
  const float distance = at.length();
  // Keeps the drawn speed but replaces the direction: speed 6 at position (3, 4, 0), distance 5,
  // gives (3.6, 4.8, 0). A particle exactly at the origin has no outward direction and gets zero
  // velocity, though its drawn acceleration still applies.
  p->velocity = (speed == 0.0f || distance == 0.0f) ? Vec3f::Zero : at * (speed / distance);
}
