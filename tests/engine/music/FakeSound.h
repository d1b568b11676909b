// A stand-in for the sound effect item until the sound module exists: each
// instance "plays" for its item's length (-1: until stopped) and writes what
// it does ("Tag+" on start, "Tag-" when it ends) to a shared journal.
#pragma once

#include <string>

#include "platform/effect/Effect.h"

class fxFakeSound : public EffectItem {
  HX_CLASS(fxFakeSound)
public:
  class Instance : public EffectItem::Instance {
    HX_CLASS(Instance)
  public:
    Instance() : m_ended(false) {}
    float getDuration() const override { return sound()->m_length; }
    void start() override;
    void _update(const DeltaTime& dt) override;
    void stop() override;
    const fxFakeSound* sound() const { return static_cast<const fxFakeSound*>(m_item); }
    bool m_ended;
  };

  fxFakeSound() : m_length(-1.0f) {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }

  std::string m_tag;
  float m_length;

  static std::string s_journal;
};
