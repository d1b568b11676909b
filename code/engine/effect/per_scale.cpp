// Particle emitter scale rule.
#include "engine/effect/per_scale.h"

#include "math/Math.h"
#include "platform/log/logServer.h"

namespace {
// Gives particles a start size and steps its growth over time. setupParticle draws size, growth
// rate, acceleration and drag, and updateParticle integrates them into render->size. That size
// also feeds the drag in the particle kinetics and rotation updates, so changes here affect motion
// too.
const float c_scaleStartMinMax_d[2] = {1.0f, 1.0f};
}

HX_CLASS_IMPL_EX(ParticleEmitterRules_ScaleBase, "ParticleEmitterRules_ScaleBase", nullptr,
                 &ParticleEmitterRules::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL(ParticleEmitterRules_Scale, ParticleEmitterRules_ScaleBase) {
  // name                   member                default
  REG_VALUE("StartMinMax",        m_startMinMax,        c_scaleStartMinMax_d);
  REG_VALUE("VelocityMinMax",     m_velocityMinMax);
  REG_VALUE("VelocityDragMinMax", m_velocityDragMinMax);
  REG_VALUE("AccelMinMax",        m_accelMinMax);
}

ParticleEmitterRules_Scale::ParticleEmitterRules_Scale()
    : m_startMinMax{1, 1}, m_velocityMinMax{0, 0}, m_velocityDragMinMax{0, 0}, m_accelMinMax{0, 0} {}

void ParticleEmitterRules_Scale::setupParticle(const eiParticle2dEmitter*, perInstance*, perParticle* p,
                                               RandomState& random) {
  p->render->size = Math::random(m_startMinMax[0], m_startMinMax[1], random);
  p->scaleVelocity = Math::random(m_velocityMinMax[0], m_velocityMinMax[1], random);
  p->scaleAcceleration = Math::random(m_accelMinMax[0], m_accelMinMax[1], random);
  p->scaleDrag = Math::random(m_velocityDragMinMax[0], m_velocityDragMinMax[1], random);
  // With all three at zero the size could never leave zero. Drag need not be tested, because its
  // term is multiplied by the growth rate. A start size of 0 with a growth rate of 2 passes.
  if (p->render->size == 0.0f && p->scaleVelocity == 0.0f && p->scaleAcceleration == 0.0f) {
    TW_LOG_WARNING("^G%s^^: Scale is zero!\f", getName());
    p->render->size = 1.0f;
  }
}

bool ParticleEmitterRules_Scale::updateParticle(const eiParticle2dEmitter*, perInstance*, perParticle* p, float s,
                                                RandomState&) {
  float& v = p->scaleVelocity;
  // Growth rate 2, drag -0.5 and acceleration 1 balance: 1 + 2 * 1 * -0.5 = 0, so the rate holds
  // at 2.
  v = v + (p->scaleAcceleration + v * (v * 0.5f) * p->scaleDrag) * s;
  p->render->size += v * s;
  return true;
}
