// Particle emitter scale rule: a drawn start scale, growth rate,
// acceleration and drag.
#pragma once

#include "engine/effect/per_flow.h"

class ParticleEmitterRules_ScaleBase : public ParticleEmitterRules {
  HX_CLASS(ParticleEmitterRules_ScaleBase)
public:
  virtual void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                             RandomState& random) = 0;
  virtual bool updateParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                              float seconds, RandomState& random) = 0;
};

class ParticleEmitterRules_Scale : public ParticleEmitterRules_ScaleBase {
  HX_CLASS(ParticleEmitterRules_Scale)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  ParticleEmitterRules_Scale();
  // A zero scale that never grows is logged and becomes 1.
  void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                     RandomState& random) override;
  bool updateParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle, float seconds,
                      RandomState& random) override;
  float m_startMinMax[2];         // "StartMinMax"
  float m_velocityMinMax[2];      // "VelocityMinMax"
  float m_velocityDragMinMax[2];  // "VelocityDragMinMax"
  float m_accelMinMax[2];         // "AccelMinMax"
};
