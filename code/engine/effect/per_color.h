// Particle emitter colour rule: a placeholder whose presence only keeps the
// emitter from applying its default colour; particles stay white.
#pragma once

#include "engine/effect/per_flow.h"

class ParticleEmitterRules_ColorBase : public ParticleEmitterRules {
  HX_CLASS(ParticleEmitterRules_ColorBase)
public:
  virtual void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                             RandomState& random) = 0;
  virtual bool updateParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                              float seconds, RandomState& random) = 0;
};

class ParticleEmitterRules_Color : public ParticleEmitterRules_ColorBase {
  HX_CLASS(ParticleEmitterRules_Color)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  void setupParticle(const eiParticle2dEmitter*, perInstance*, perParticle*, RandomState&) override {}
  bool updateParticle(const eiParticle2dEmitter*, perInstance*, perParticle*, float, RandomState&) override {
    return true;
  }
};
