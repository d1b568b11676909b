// Text effects: the text-only target rule and the sequential fade-in with its
// glyph timing, per-step sounds, alpha per update and restoring stop.
#include "engine/effect/eiTextEffect.h"

#include "engine/ui/uiText.h"
#include "snd/eiSound.h"

// ---------------------------------------------------------------------------
// Registration

const cvtEnum<teFadeInSequential::e_FadeMethod> teFadeInSequential::s_cvt_e_FadeMethod_(
    "e_FadeMethod", teFadeInSequential::FADE_CHARS,
    {{"FADE_CHARS", teFadeInSequential::FADE_CHARS},
     {"FADE_WORDS", teFadeInSequential::FADE_WORDS},
     {"FADE_LINES", teFadeInSequential::FADE_LINES}});

HX_CLASS_IMPL(eiTextEffect, eiTargeted) {}
HX_CLASS_IMPL_EX(eiTextEffect::Instance, "Instance", &eiTextEffect::s_typeInfo, &eiTargeted::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}

HX_CLASS_IMPL(teFadeInSequential, eiTextEffect) {
  // name               member             default
  REG_VALUE("FadeInDelay",    m_fadeInDelay);
  REG_VALUE("FadeInDuration", m_fadeInDuration);
  REG_ENUM ("FadeMethod",     m_fadeMethod,      s_cvt_e_FadeMethod_, FADE_CHARS);
  REG_CHILD_FILTER("eiSound", CHILD_FILTER_ALLOW);
  // A child named "Show" lands in m_showSound; without one the steps are silent and their timing
  // comes from the draws alone.
  REG_CHILD_MAP("Show", m_showSound);
}
// The parent type is eiTargeted::Instance, matching the C++ base, and not eiTextEffect::Instance.
HX_CLASS_IMPL_EX(teFadeInSequential::Instance, "Instance", &teFadeInSequential::s_typeInfo,
                 &eiTargeted::Instance::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("eiSound::Instance", CHILD_FILTER_ALLOW);
}

// ---------------------------------------------------------------------------
// eiTextEffect

EffectTarget* eiTextEffect::_getTarget(EffectTarget* target) const {
  EffectTarget* t = eiTargeted::_getTarget(target);
  return (t && hxNodeIsA(t, &uiText::s_typeInfo)) ? t : nullptr;
}

sg::Text::Data* eiTextEffect::_getSgData(uiText* text) { return text ? text->getTextData() : nullptr; }

// ---------------------------------------------------------------------------
// teFadeInSequential

teFadeInSequential::teFadeInSequential()
    : m_fadeInDelay{0.0f, 0.0f}, m_fadeInDuration{0.0f, 0.0f}, m_fadeMethod(FADE_CHARS), m_showSound(nullptr) {}

teFadeInSequential::Instance::~Instance() { MemoryManager::Free(MEM_MAIN, m_charData); }

uiText* teFadeInSequential::Instance::_getText() const {
  return (m_target && hxNodeIsA(m_target, &uiText::s_typeInfo)) ? static_cast<uiText*>(m_target) : nullptr;
}

// Lays the steps end to end on a cursor. With drawn delays of 0.1 and fades of 0.5, the first step
// runs from 0.1 to 0.6 and the second from 0.7 to 1.2. The early returns give true with no
// entries, so the first _update() finishes the instance.
bool teFadeInSequential::Instance::_setup() {
  MemoryManager::Free(MEM_MAIN, m_charData);
  m_charData = nullptr;
  m_charCount = 0;
  m_duration = 0.0f;
  uiText* text = _getText();
  const sg::Text::Data* d = eiTextEffect::_getSgData(text);
  if (!d) return true;
  const uint32_t count = d->charCount;
  const sg::Text::Char* chars = text->getChars();
  if (count == 0 || !chars) return true;
  m_charData = static_cast<CharData*>(MemoryManager::Alloc(MEM_MAIN, sizeof(CharData) * count));
  if (!m_charData) return true;
  m_charCount = count;

  const teFadeInSequential* item = static_cast<const teFadeInSequential*>(m_item);
  RandomState& random = getRandomState();
  // These outlive each pass: a glyph that opens no step takes the timing of the step before it.
  // Glyphs ahead of the first step keep 0 and 0 and are fully shown from time 0.
  float cursor = 0.0f, start = 0.0f, duration = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t flags = chars[i].flags;
    bool step = true;
    if (item->m_fadeMethod == FADE_WORDS) step = (flags & uiText::CHAR_BREAK_BEFORE) != 0;
    else if (item->m_fadeMethod == FADE_LINES) step = (flags & uiText::CHAR_LINE_START_MASK) != 0;
    if (step) {
      // The delay is drawn before the duration, once per step; swapping the draws would change the
      // timing a given seed produces.
      start = fxDrawRange(item->m_fadeInDelay, random) + cursor;
      duration = fxDrawRange(item->m_fadeInDuration, random);
      cursor = start + duration;
      if (item->m_showSound) {
        // The sound is created now, during set-up, and given the step's start time. If it lasts
        // 0.8 against a fade of 0.5, the cursor moves on by a further 0.3.
        EffectObject::Instance* sound =
            const_cast<eiSound*>(item->m_showSound)->createInstance(this, text, start);
        // The next step waits for a sound longer than the fade.
        if (sound && sound->getDuration() > duration) cursor += sound->getDuration() - duration;
      }
    }
    // The original alpha is saved because _update() overwrites it; -1 also tells _update() and
    // stop() that the glyph had no colour of its own.
    m_charData[i].ownAlpha = (flags & uiText::CHAR_OWN_COLOR) ? chars[i].colour.a : -1.0f;
    m_charData[i].start = start;
    m_charData[i].duration = duration;
  }
  // Negative delays can pull the cursor below 0.
  m_duration = cursor < 0.0f ? 0.0f : cursor;
  return true;
}

void teFadeInSequential::Instance::_update(const DeltaTime&) {
  uiText* text = _getText();
  sg::Text::Data* d = eiTextEffect::_getSgData(text);
  sg::Text::Char* chars = text ? text->_getMutableChars() : nullptr;
  if (!d || !chars || d->charCount != m_charCount || !m_charData) {
    // The text changed (or was never there): nothing of it is touched.
    m_charCount = 0;
    // With the count now 0, a later stop() leaves the glyphs alone too.
    finish(0.0f);
    return;
  }
  const float t = m_time;
  const RGBAf colour = text->getColor();
  for (uint32_t i = 0; i < m_charCount; ++i) {
    const CharData& c = m_charData[i];
    sg::Text::Char& g = chars[i];
    // Every glyph gets the flag so that it can carry its own alpha; stop() clears it again where
    // ownAlpha is -1.
    g.flags |= uiText::CHAR_OWN_COLOR;
    // The text's colour is copied on each update, so a change made during the fade is followed.
    if (c.ownAlpha < 0.0f) {
      g.colour.r = colour.r;
      g.colour.g = colour.g;
      g.colour.b = colour.b;
    }
    float a = 0.0f;
    // Testing the end first means a zero duration never reaches the division. For start 0.7 and
    // duration 0.5, time 0.95 gives 0.5, and a glyph whose own alpha is 0.4 then gets 0.2.
    if (t >= c.start + c.duration) a = 1.0f;
    else if (t >= c.start) a = (t - c.start) / c.duration;
    // A glyph of its own colour fades to its own alpha.
    g.colour.a = c.ownAlpha < 0.0f ? a : a * c.ownAlpha;
  }
  d->rebuild = true;
  // Checked after the alphas are written, so the last step is at full alpha before the end. The
  // duration can outlast the final fade when its sound is longer.
  if (t >= getDuration()) finish(0.0f);
}

void teFadeInSequential::Instance::stop() {
  uiText* text = _getText();
  sg::Text::Data* d = eiTextEffect::_getSgData(text);
  sg::Text::Char* chars = text ? text->_getMutableChars() : nullptr;
  // Saved alphas are matched to glyphs by index, so they are put back only while the count still
  // agrees.
  if (d && chars && m_charData && m_charCount != 0 && d->charCount == m_charCount) {
    for (uint32_t i = 0; i < m_charCount; ++i) {
      sg::Text::Char& g = chars[i];
      if (m_charData[i].ownAlpha < 0.0f) {
        // Without the flag the glyph goes back to the text's colour, so the copied red, green and
        // blue can stay.
        g.flags &= (uint8_t)~uiText::CHAR_OWN_COLOR;
        g.colour.a = 1.0f;
      } else {
        g.colour.a = m_charData[i].ownAlpha;
      }
    }
    d->rebuild = true;
  }
  // Runs even when nothing was restored, so the instance stops in any case.
  eiTargeted::Instance::stop();
}
