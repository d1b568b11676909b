// Particle emitter rotation rules: a drawn start angle, angular velocity,
// acceleration and signed drag, or the angle of the direction of motion.
#pragma once

#include "engine/effect/per_flow.h"

class ParticleEmitterRules_RotationBase : public ParticleEmitterRules {
  HX_CLASS(ParticleEmitterRules_RotationBase)
public:
  virtual void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                             RandomState& random) = 0;
  virtual bool updateParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                              float seconds, RandomState& random) = 0;
};

class ParticleEmitterRules_Rotation : public ParticleEmitterRules_RotationBase {
  HX_CLASS(ParticleEmitterRules_Rotation)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  ParticleEmitterRules_Rotation();
  void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                     RandomState& random) override;
  bool updateParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle, float seconds,
                      RandomState& random) override;
  float m_startMinMax[2];         // "StartMinMax" (degrees)
  float m_velocityMinMax[2];      // "VelocityMinMax"
  float m_velocityDragMinMax[2];  // "VelocityDragMinMax"
  float m_accelMinMax[2];         // "AccelMinMax"
};

class ParticleEmitterRules_RotateDir : public ParticleEmitterRules_RotationBase {
  HX_CLASS(ParticleEmitterRules_RotateDir)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // The angle of a motion (dx, dy): 0 without motion, else
  // (atan2(-dy, dx) - pi/2) in degrees.
  static float s_angle(float dx, float dy);
  void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                     RandomState& random) override;
  bool updateParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle, float seconds,
                      RandomState& random) override;
};
