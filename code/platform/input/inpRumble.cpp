// Rumble sources and their place in the input module's list.
#include "platform/input/inpRumble.h"

#include "platform/input/inpModule.h"

// Registers a rumble source's two values by name and leaves listing and unlisting to the input
// module; without a module, start and stop do nothing.
HX_CLASS_IMPL(inpRumble, EffectTarget) {
  // name          member        default
  REG_VALUE("Frequency", m_frequency, 0.0f);
  REG_VALUE("Magnitude", m_magnitude, 0.0f);
}

inpRumble::inpRumble() : m_frequency(0.0f), m_magnitude(0.0f), m_prev(nullptr), m_next(nullptr), m_listed(false) {}

inpRumble::~inpRumble() {
  // A source can outlive the module, so g_inp is tested as well.
  if (m_listed && g_inp) g_inp->removeRumble(this);
}

void inpRumble::start() {
  if (g_inp) g_inp->addRumble(this);
}

void inpRumble::stop() {
  if (g_inp) g_inp->removeRumble(this);
}

void inpRumble::update(const DeltaTime& dt) {
  _removeFinishedEffects();
  _updateEffects(dt);
}
