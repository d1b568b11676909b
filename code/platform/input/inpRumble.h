// A rumble source: one request for force feedback (a frequency and a
// magnitude that effects may animate). Running sources are listed in the
// input module, which mixes them once a frame for the device instances.
#pragma once

#include "platform/effect/EffectTarget.h"

class inpRumble : public EffectTarget {
  HX_CLASS(inpRumble)
public:
  inpRumble();
  // Unlists the source first.
  ~inpRumble() override;

  void setRumble(float frequency, float magnitude) {
    m_frequency = frequency;
    m_magnitude = magnitude;
  }
  float getFrequency() const { return m_frequency; }
  float getMagnitude() const { return m_magnitude; }
  // Lists / unlists the source in g_inp (nothing without an input module).
  void start();
  void stop();
  bool isRunning() const { return m_listed; }
  // The next running source in the module's list.
  inpRumble* getNext() const { return m_next; }
  // Steps the effects playing on the source: finished ones leave first.
  void update(const DeltaTime& dt);

  float m_frequency;  // "Frequency"
  float m_magnitude;  // "Magnitude", also the weight in the mix

private:
  friend class inpModule;
  inpRumble* m_prev;
  inpRumble* m_next;
  bool m_listed;
};
