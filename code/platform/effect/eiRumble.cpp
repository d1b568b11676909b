// The rumble item: a rumble source per instance, listed while the item runs.
#include "platform/effect/eiRumble.h"

#include "platform/input/inpRumble.h"

// Ties one inpRumble to each running instance: _setup() creates it and sets a frequency and
// magnitude drawn from the item's ranges, start() and stop() are passed on to it, and the
// destructor destroys it. _update() only decides when the instance finishes, while _postUpdate()
// steps the source itself.
static const float kZeroRumbleRange[2] = {0.0f, 0.0f};

HX_CLASS_IMPL(eiRumble, eiTargeted) {
  // name          member           default
  REG_VALUE("Duration",  m_durationRange, kZeroRumbleRange);
  REG_VALUE("Frequency", m_frequency,     kZeroRumbleRange);
  REG_VALUE("Magnitude", m_magnitude,     kZeroRumbleRange);
}
HX_CLASS_IMPL_EX(eiRumble::Instance, "Instance", &eiRumble::s_typeInfo, &eiTargeted::Instance::s_typeInfo, HX_ALLOC,
                 0) {}

eiRumble::Instance::~Instance() {
  if (m_rumble) {
    // The member is cleared first, so code that runs during destroy() and asks getRumble() gets
    // null instead of a half-destroyed source.
    inpRumble* rumble = m_rumble;
    m_rumble = nullptr;
    rumble->destroy();
  }
}

bool eiRumble::Instance::_setup() {
  m_rumble = new inpRumble;
  if (!m_rumble) return false;
  const eiRumble* item = static_cast<const eiRumble*>(m_item);
  RandomState& rs = getRandomState();
  m_duration = fxDrawRange(item->m_durationRange, rs);
  const float frequency = fxDrawRange(item->m_frequency, rs);
  const float magnitude = fxDrawRange(item->m_magnitude, rs);
  m_rumble->setRumble(frequency, magnitude);
  return true;
}

void eiRumble::Instance::start() {
  m_flags |= FLAG_STARTED;
  if (m_rumble) m_rumble->start();
}

void eiRumble::Instance::_update(const DeltaTime& dt) {
  // A duration of -1 sets no time limit, so only a stop ends the instance. With 2.0 it finishes on
  // the first update whose m_time is past 2.0, not at exactly 2.0.
  if ((m_duration != -1.0f && m_time > m_duration) || isStopped()) finish(dt.step);
}

void eiRumble::Instance::_postUpdate(const DeltaTime& dt) {
  if (m_rumble) m_rumble->update(dt);
}

EffectTarget* eiRumble::Instance::_getSubTarget() { return m_rumble; }

void eiRumble::Instance::stop() {
  if (m_rumble) m_rumble->stop();
  eiTargeted::Instance::stop();
}
