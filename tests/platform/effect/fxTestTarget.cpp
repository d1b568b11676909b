// Registration of the effect tests' target.
#include "fxTestTarget.h"

static const float kDefColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

HX_CLASS_IMPL(fxTestTarget, EffectTarget) {
  // name        member     default
  REG_VALUE("Alpha",  m_alpha,   0.0f);
  REG_VALUE("Colour", m_colour,  kDefColour);
  REG_VALUE("Count",  m_count,   0);
  REG_VALUE("Label",  m_label);
}
