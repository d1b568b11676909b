// The lowpass simple effect: its description; without a read callback the unit
// passes its inputs on.
#include "audx_effects.h"

#include <cstring>

namespace AUDX {

AUDX_DSP_DESCRIPTION_EX* DSPLowPassSimple::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = [] {
    AUDX_DSP_DESCRIPTION_EX x{};
    std::strcpy(x.name, "AUDX Lowpass Simple");
    x.version = 0x00010100;
    x.format = AUDX_SOUND_FORMAT_PCMFLOAT;
    x.type = AUDX_DSP_TYPE_LOWPASSSIMPLE;
    x.category = AUDX_DSP_CATEGORY_FILTER;
    return x;
  }();
  return &d;
}

}  // namespace AUDX
