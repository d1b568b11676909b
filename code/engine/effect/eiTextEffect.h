// Text effects: items that act on the glyphs of a text element rather than
// on its values. eiTextEffect accepts only a text as target and reaches its
// glyph entries; teFadeInSequential fades the glyphs in one step after
// another (by glyph, word or line), each step after a drawn delay and over a
// drawn duration, optionally playing its "Show" sound for every step.
#pragma once

#include <cstdint>

#include "gfx/sg/sgText.h"
#include "platform/effect/eiTargeted.h"
#include "platform/reflect/CustomValueType.h"

class uiText;
class eiSound;

class eiTextEffect : public eiTargeted {
  HX_CLASS(eiTextEffect)
public:
  class Instance : public eiTargeted::Instance {
    HX_CLASS(Instance)
  public:
    Instance() {}
    bool _setup() override { return true; }
  };

  eiTextEffect() {}
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // The targeted object when it is a text element, else null (the item then
  // plays nothing).
  EffectTarget* _getTarget(EffectTarget* target) const override;
  // The text's render record, or null.
  static sg::Text::Data* _getSgData(uiText* text);
};

class teFadeInSequential : public eiTextEffect {
  HX_CLASS(teFadeInSequential)
public:
  enum e_FadeMethod { FADE_CHARS = 0, FADE_WORDS = 1, FADE_LINES = 2 };
  static const cvtEnum<e_FadeMethod> s_cvt_e_FadeMethod_;

  class Instance : public eiTargeted::Instance {
    HX_CLASS(Instance)
  public:
    // One entry a glyph.
    struct CharData {
      float ownAlpha;  // the glyph's own alpha (own colour), else -1
      float start;     // seconds in the instance's clock
      float duration;  // seconds of its fade
    };

    Instance() : m_charData(nullptr), m_charCount(0), m_duration(0.0f) {}
    ~Instance() override;

    // Builds the glyph timing from the effect's random state; true.
    bool _setup() override;
    // Sets every glyph's alpha for the instance's time; finishes when the
    // glyph count changed (touching nothing) or the last step has ended.
    void _update(const DeltaTime& dt) override;
    // Shows the whole text as it was (when its glyph count is unchanged),
    // then the item instance's stop.
    void stop() override;
    float getDuration() const override { return m_duration; }

    // The target as a text, or null.
    uiText* _getText() const;

    CharData* m_charData;  // MEM_MAIN, m_charCount entries
    uint32_t m_charCount;
    float m_duration;  // when the last step (fade or sound) ends; never below 0
  };

  teFadeInSequential();
  EffectObject::Instance* _allocateInstance() const override { return new Instance; }

  float m_fadeInDelay[2];     // "FadeInDelay"
  float m_fadeInDuration[2];  // "FadeInDuration"
  e_FadeMethod m_fadeMethod;  // "FadeMethod"
  eiSound* m_showSound;       // the child "Show", played once a step
};
