// Particle emitter flow rules.
#include "engine/effect/per_flow.h"

#include "math/Math.h"

namespace {
// Decides when particles are born, how long they live and when their fades fall, all on the
// emitter clock instance->m_time. setupEmitter runs updateEmitter once for a first spawn interval,
// then sets the clock back from it. setupParticle stamps birth, death and fade times from that
// clock, and updateParticle compares the clock with the death time.
const float c_lifespanMinMax_d[2] = {1.0f, 1.0f};
const float c_spawnRateMinMax_d[2] = {25.0f, 25.0f};
const float c_easeOutMinMax_d[2] = {1.0f, 1.0f};
}  // namespace

HX_CLASS_IMPL_EX(ParticleEmitterRules_FlowBase, "ParticleEmitterRules_FlowBase", nullptr,
                 &ParticleEmitterRules::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL(ParticleEmitterRules_Flow, ParticleEmitterRules_FlowBase) {
  // name                  member               default
  REG_VALUE("LifespanInfinite",  m_lifespanInfinite,  false);
  REG_VALUE("LifespanMinMax",    m_lifespanMinMax,    c_lifespanMinMax_d);
  REG_VALUE("SpawnRateMinMax",   m_spawnRateMinMax,   c_spawnRateMinMax_d);
  REG_VALUE("SpawnRateScaleVar", m_spawnRateScaleVar);
  REG_VALUE("EaseInMinMax",      m_easeInMinMax);
  REG_VALUE("EaseOutMinMax",     m_easeOutMinMax,     c_easeOutMinMax_d);
}

ParticleEmitterRules_Flow::ParticleEmitterRules_Flow()
    : m_lifespanInfinite(false),
      m_lifespanMinMax{1.0f, 1.0f},
      m_spawnRateMinMax{25.0f, 25.0f},
      m_spawnRateScaleVar(nullptr),
      m_easeInMinMax{0.0f, 0.0f},
      m_easeOutMinMax{1.0f, 1.0f} {}

ParticleEmitterRules_Flow::~ParticleEmitterRules_Flow() { MemoryManager::Free(MEM_MAIN, m_spawnRateScaleVar); }

void ParticleEmitterRules_Flow::updateEmitter(const eiParticle2dEmitter*, perInstance* instance, float,
                                              RandomState& random) {
  // The rate is drawn anew on every call, so a range with different ends makes the interval vary
  // between updates.
  float rate = Math::random(m_spawnRateMinMax[0], m_spawnRateMinMax[1], random);
  float scale = 1.0f;
  if (const objVariable* v = instance->m_spawnRateVar.get())
    if (v->get(scale)) rate *= scale;
  // Rate 25 with a scale of 2 gives 1 / 50 = 0.02 seconds; the zero test avoids a division by
  // zero.
  instance->m_spawnInterval = rate == 0.0f ? 0.0f : 1.0f / rate;
}

void ParticleEmitterRules_Flow::setupEmitter(const eiParticle2dEmitter* emitter, perInstance* instance,
                                             RandomState& random) {
  updateEmitter(emitter, instance, 0.0f, random);
  // An interval of 0.04 and a start count of 10 start the clock at -0.4.
  if (instance->m_spawnInterval != -1.0f)
    instance->m_time = -(instance->m_spawnInterval * float(instance->m_startCount));
  if (m_spawnRateScaleVar && *m_spawnRateScaleVar && instance->m_target) {
    // This lookup follows the updateEmitter call above, so a variable found here scales the rate
    // from the next updateEmitter on.
    objNode* found = instance->m_target->_find(m_spawnRateScaleVar, &objVariable::s_typeInfo, instance->m_target, nullptr);
    if (found) instance->m_spawnRateVar = static_cast<objVariable*>(found);
  }
}

void ParticleEmitterRules_Flow::setupParticle(const eiParticle2dEmitter*, perInstance* instance, perParticle* p,
                                              RandomState& random) {
  const float life = Math::random(m_lifespanMinMax[0], m_lifespanMinMax[1], random);
  p->birthTime = instance->m_time;
  // -1 is a mark, not a time; updateParticle tests the infinite flag first and so never compares
  // it with the clock.
  p->deathTime = m_lifespanInfinite ? -1.0f : p->birthTime + life;
  const float easeIn = Math::random(m_easeInMinMax[0], m_easeInMinMax[1], random);
  const float easeOut = Math::random(m_easeOutMinMax[0], m_easeOutMinMax[1], random);
  // Ease values are fractions of the drawn life: birth 2, life 4 and eases 0.25 and 0.75 give fade
  // times 3 and 5, with death at 6. An infinite particle still gets fade times from its drawn
  // life.
  p->fadeInEnd = p->birthTime + life * easeIn;
  p->fadeOutStart = p->birthTime + life * easeOut;
}

bool ParticleEmitterRules_Flow::updateParticle(const eiParticle2dEmitter*, perInstance* instance, perParticle* p,
                                               float, RandomState&) {
  return m_lifespanInfinite || instance->m_time < p->deathTime;
}
