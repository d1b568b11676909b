// The fake sound item of the music tests.
#include "FakeSound.h"

// Fakes a sound that ends by its own clock, and logs starts and ends to one static journal that
// instances share.
std::string fxFakeSound::s_journal;

HX_CLASS_IMPL(fxFakeSound, EffectItem) {}
HX_CLASS_IMPL_EX(fxFakeSound::Instance, "Instance", &fxFakeSound::s_typeInfo, &EffectItem::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}

void fxFakeSound::Instance::start() {
  EffectItem::Instance::start();
  s_journal += sound()->m_tag + "+ ";
}

void fxFakeSound::Instance::_update(const DeltaTime& dt) {
  const float length = sound()->m_length;
  // A length of -1 never runs out, so such a sound ends only when stopped.
  if ((length != -1.0f && m_time >= length) || isStopped()) finish(dt.step);
}

void fxFakeSound::Instance::stop() {
  // m_ended keeps a second stop() from logging the end twice.
  if (!m_ended && isStarted()) {
    m_ended = true;
    s_journal += sound()->m_tag + "- ";
  }
  EffectItem::Instance::stop();
}
