// Particle emitter placement rules: where the emitter stands (a point of a
// box or shell, optionally as fractions of an element's inner rectangle) and
// where each new particle starts relative to it.
#pragma once

#include "engine/effect/per_flow.h"

class ParticleEmitterRules_Placement : public ParticleEmitterRules {
  HX_CLASS(ParticleEmitterRules_Placement)
public:
  ParticleEmitterRules_Placement() : m_startMin{0, 0, 0}, m_startMax{0, 0, 0} {}
  Vec3f startMin() const { return {m_startMin[0], m_startMin[1], m_startMin[2]}; }
  Vec3f startMax() const { return {m_startMax[0], m_startMax[1], m_startMax[2]}; }

  float m_startMin[3];  // "StartMin"
  float m_startMax[3];  // "StartMax"
};

class ParticleEmitterRules_PartPlacement : public ParticleEmitterRules_Placement {
  HX_CLASS(ParticleEmitterRules_PartPlacement)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // The render position: a point of the StartMin..StartMax ellipsoid.
  virtual void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                             RandomState& random);
};

class ParticleEmitterRules_PartSpheroid : public ParticleEmitterRules_PartPlacement {
  HX_CLASS(ParticleEmitterRules_PartSpheroid)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  ParticleEmitterRules_PartSpheroid() : m_radiusMin{0, 0, 0}, m_radiusMax{0, 0, 0} {}
  // The placement, then a point of the shell around it; the offset is kept
  // as the particle's placement radius.
  void setupParticle(const eiParticle2dEmitter* emitter, perInstance* instance, perParticle* particle,
                     RandomState& random) override;
  float m_radiusMin[3];  // "RadiusMin"
  float m_radiusMax[3];  // "RadiusMax"
};

class ParticleEmitterRules_EmPlacement : public ParticleEmitterRules_Placement {
  HX_CLASS(ParticleEmitterRules_EmPlacement)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  ParticleEmitterRules_EmPlacement() : m_posXRel(false), m_posYRel(false) {}
  // The emitter position; with PosXRel / PosYRel on an element target the
  // drawn x / y are fractions of its relative root's inner rectangle.
  virtual void setupEmitter(const eiParticle2dEmitter* emitter, perInstance* instance, RandomState& random);
  bool m_posXRel;  // "PosXRel"
  bool m_posYRel;  // "PosYRel"
};

class ParticleEmitterRules_EmSpheroid : public ParticleEmitterRules_EmPlacement {
  HX_CLASS(ParticleEmitterRules_EmSpheroid)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  ParticleEmitterRules_EmSpheroid() : m_radiusMin{0, 0, 0}, m_radiusMax{0, 0, 0} {}
  void setupEmitter(const eiParticle2dEmitter* emitter, perInstance* instance, RandomState& random) override;
  float m_radiusMin[3];  // "RadiusMin"
  float m_radiusMax[3];  // "RadiusMax"
};
