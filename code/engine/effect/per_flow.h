// Particle emitter flow rules: particle lifespans, the spawn rate (scaled by
// an optional variable), the fades, and the staggered start of the clock.
#pragma once

#include "engine/effect/eiParticle2dEmitter.h"

typedef eiParticle2dEmitter::Instance perInstance;
typedef eiParticle2dEmitter::Instance::Particle perParticle;

class ParticleEmitterRules_FlowBase : public ParticleEmitterRules {
  HX_CLASS(ParticleEmitterRules_FlowBase)
public:
  virtual bool isLifespanInfinite() const { return false; }
  virtual void setupEmitter(const eiParticle2dEmitter* emitter, perInstance* instance, RandomState& random) = 0;
  virtual void updateEmitter(const eiParticle2dEmitter* emitter, perInstance* instance, float seconds,
                             RandomState& random) = 0;
  virtual void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                             RandomState& random) = 0;
  // Whether the particle lives.
  virtual bool updateParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                              float seconds, RandomState& random) = 0;
};

class ParticleEmitterRules_Flow : public ParticleEmitterRules_FlowBase {
  HX_CLASS(ParticleEmitterRules_Flow)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  ParticleEmitterRules_Flow();
  ~ParticleEmitterRules_Flow() override;

  bool isLifespanInfinite() const override { return m_lifespanInfinite; }
  // One updateEmitter; the clock starts at -(interval x start count); the
  // spawn-rate variable is looked up by name below the target.
  void setupEmitter(const eiParticle2dEmitter* emitter, perInstance* instance, RandomState& random) override;
  // A new interval from a drawn rate times the variable's float (0 for rate 0).
  void updateEmitter(const eiParticle2dEmitter* emitter, perInstance* instance, float seconds,
                     RandomState& random) override;
  // Birth, death and the fade times.
  void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                     RandomState& random) override;
  bool updateParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle, float seconds,
                      RandomState& random) override;

  bool m_lifespanInfinite;     // "LifespanInfinite"
  float m_lifespanMinMax[2];   // "LifespanMinMax"
  float m_spawnRateMinMax[2];  // "SpawnRateMinMax"
  char* m_spawnRateScaleVar;   // "SpawnRateScaleVar"; owned
  float m_easeInMinMax[2];     // "EaseInMinMax"
  float m_easeOutMinMax[2];    // "EaseOutMinMax"
};
