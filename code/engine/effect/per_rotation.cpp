// Particle emitter rotation rules.
#include "engine/effect/per_rotation.h"

#include <cmath>

#include "math/Math.h"

namespace {
// Sets the render rotation of particles in degrees, in one of two ways. Rotation draws a start
// angle, spin, acceleration and drag at set-up and steps them in each update. RotateDir draws
// nothing: s_angle turns a displacement into an angle, at set-up from the emitter's last world
// movement, and every update replaces it. Neither way ends a particle.
const float c_startMinMax_d[2] = {0.0f, 0.0f};
}

HX_CLASS_IMPL_EX(ParticleEmitterRules_RotationBase, "ParticleEmitterRules_RotationBase", nullptr,
                 &ParticleEmitterRules::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL(ParticleEmitterRules_Rotation, ParticleEmitterRules_RotationBase) {
  // name                   member                default
  REG_VALUE("StartMinMax",        m_startMinMax,        c_startMinMax_d);
  REG_VALUE("VelocityMinMax",     m_velocityMinMax);
  REG_VALUE("VelocityDragMinMax", m_velocityDragMinMax);
  REG_VALUE("AccelMinMax",        m_accelMinMax);
}
HX_CLASS_IMPL(ParticleEmitterRules_RotateDir, ParticleEmitterRules_RotationBase) {}

ParticleEmitterRules_Rotation::ParticleEmitterRules_Rotation()
    : m_startMinMax{0, 0}, m_velocityMinMax{0, 0}, m_velocityDragMinMax{0, 0}, m_accelMinMax{0, 0} {}

void ParticleEmitterRules_Rotation::setupParticle(const eiParticle2dEmitter*, perInstance*, perParticle* p,
                                                  RandomState& random) {
  p->render->rotation = Math::random(m_startMinMax[0], m_startMinMax[1], random);
  p->angularVelocity = Math::random(m_velocityMinMax[0], m_velocityMinMax[1], random);
  // Acceleration is drawn before drag, unlike the order of registration; swapping the draws
  // changes the results for a given random state.
  p->angularAcceleration = Math::random(m_accelMinMax[0], m_accelMinMax[1], random);
  p->angularDrag = Math::random(m_velocityDragMinMax[0], m_velocityDragMinMax[1], random);
}

bool ParticleEmitterRules_Rotation::updateParticle(const eiParticle2dEmitter*, perInstance*, perParticle* p, float s,
                                                   RandomState&) {
  // With w = 4, drag -0.5, size 1, no acceleration and a step of 0.1, the drag term is 4 * 2 *
  // -0.5 = -4 and w becomes 3.6. A positive spin is therefore slowed by a negative drag.
  float& w = p->angularVelocity;
  // The drag term keeps the drag's sign whatever the sign of w.
  w = w + (p->angularAcceleration + w * (w * 0.5f) * p->angularDrag * p->render->size) * s;
  // Uses the spin just updated, so acceleration acts on the angle within the same step.
  p->render->rotation += w * s;
  return true;
}

float ParticleEmitterRules_RotateDir::s_angle(float dx, float dy) {
  // Without this test a displacement of zero would come out as -90 degrees, since atan2 gives 0
  // there.
  if (dx == 0.0f && dy == 0.0f) return 0.0f;
  // Motion along negative y gives 0 degrees and motion along positive x gives -90.
  return (std::atan2(-dy, dx) - 1.5707964f) * 57.29578f;
}

void ParticleEmitterRules_RotateDir::setupParticle(const eiParticle2dEmitter*, perInstance* instance, perParticle* p,
                                                   RandomState&) {
  // Particles set up between two emitter moves share one angle, and a resting emitter gives 0.
  p->render->rotation = s_angle(instance->m_emitterWsPosition.x - instance->m_prevEmitterWsPosition.x,
                                instance->m_emitterWsPosition.y - instance->m_prevEmitterWsPosition.y);
}

bool ParticleEmitterRules_RotateDir::updateParticle(const eiParticle2dEmitter*, perInstance*, perParticle* p, float,
                                                    RandomState&) {
  p->render->rotation = s_angle(p->render->position.x - p->render->velocity.x,
                                p->render->position.y - p->render->velocity.y);
  return true;
}
