// Particle emitter kinetics rules: start velocity, constant acceleration, a
// speed-squared drag and a wandering direction, for the emitter or for each
// particle (the expanding form points each particle away from the emitter).
#pragma once

#include "engine/effect/per_flow.h"

class ParticleEmitterRules_Kinetics : public ParticleEmitterRules {
  HX_CLASS(ParticleEmitterRules_Kinetics)
public:
  ParticleEmitterRules_Kinetics();
  // The drag force on a velocity for coefficient k: -k |v|^2 / 2 along v.
  static Vec3f s_dragForce(const Vec3f& v, float k);
  // Turns v in the x-y plane by degrees, keeping its speed (all three axes).
  static void s_turn(Vec3f& v, float degrees);

  float m_velocityMin[3], m_velocityMax[3];  // "VelocityMin", "VelocityMax"
  float m_accelMin[3], m_accelMax[3];        // "AccelMin", "AccelMax"
  float m_velocityDragMinMax[2];             // "VelocityDragMinMax"
  bool m_velocityDeviation;                  // "VelocityDeviation"
  float m_velDevAngleMinMax[2];              // "VelDevAngleMinMax"
  float m_velDevDelayMinMax[2];              // "VelDevDelayMinMax"
};

class ParticleEmitterRules_EmKinetics : public ParticleEmitterRules_Kinetics {
  HX_CLASS(ParticleEmitterRules_EmKinetics)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  virtual void setupEmitter(const eiParticle2dEmitter* emitter, perInstance* instance, RandomState& random);
  virtual void updateEmitter(const eiParticle2dEmitter* emitter, perInstance* instance, float seconds,
                             RandomState& random);
};

class ParticleEmitterRules_PartKinetics : public ParticleEmitterRules_Kinetics {
  HX_CLASS(ParticleEmitterRules_PartKinetics)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  virtual void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                             RandomState& random);
  // Deviation turns long steps in slices of at most half a second.
  virtual bool updateParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                              float seconds, RandomState& random);
};

class ParticleEmitterRules_PartKinetics_Expanding : public ParticleEmitterRules_PartKinetics {
  HX_CLASS(ParticleEmitterRules_PartKinetics_Expanding)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                     RandomState& random) override;
};
