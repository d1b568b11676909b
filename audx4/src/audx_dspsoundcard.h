// The root of the mixing graph: pulls the whole graph as a float mix once per
// block and converts it to the output's sample format.
#pragma once

#include "audx_dspi.h"

namespace AUDX {

class DSPSoundCard : public DSPFilter {
 public:
  AUDX_RESULT execute(void* out, void** data, unsigned int* length, int channels, int* outchannels,
                      AUDX_SPEAKERMODE mode, unsigned int tick) override;
  using DSPFilter::execute;
  // The base alloc, a conversion buffer when the format is not float, level 0.
  AUDX_RESULT alloc(const AUDX_DSP_DESCRIPTION_EX* description) override;
  AUDX_RESULT release(bool freeThis) override;
  using DSPFilter::release;

  float* mConvertBuffer = nullptr;
  void* mConvertMem = nullptr;
};

}  // namespace AUDX
