// The rumble item: each instance runs its own rumble source for a drawn time,
// with a drawn frequency and magnitude; value items under it animate the
// source's "Frequency" and "Magnitude".
#pragma once

#include "platform/effect/eiTargeted.h"

class inpRumble;

class eiRumble : public eiTargeted {
  HX_CLASS(eiRumble)
public:
  class Instance : public eiTargeted::Instance {
    HX_CLASS(Instance)
  public:
    Instance() : m_duration(0.0f), m_rumble(nullptr) {}
    // Destroys the rumble source (its children are gone by then).
    ~Instance() override;

    float getDuration() const override { return m_duration; }
    // Marks started and lists the source with the input module.
    void start() override;
    // Ends once the drawn time has passed or the effect is stopped.
    void _update(const DeltaTime& dt) override;
    // Steps the effects on the source and applies its animated values.
    void _postUpdate(const DeltaTime& dt) override;
    // Makes the source and draws duration, frequency and magnitude.
    bool _setup() override;
    // Children act on the rumble source.
    EffectTarget* _getSubTarget() override;
    // Unlists the source, then stops.
    void stop() override;

    inpRumble* getRumble() const { return m_rumble; }

    float m_duration;
    inpRumble* m_rumble;
  };

  eiRumble() : m_durationRange{0.0f, 0.0f}, m_frequency{0.0f, 0.0f}, m_magnitude{0.0f, 0.0f} {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }

  float m_durationRange[2];
  float m_frequency[2];
  float m_magnitude[2];
};
