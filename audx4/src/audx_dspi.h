// The mixing graph's unit: the owning system, and the two stateless routines
// every mixing path shares, the speaker level matrix and sample conversion.
#pragma once

#include "audx.h"

namespace AUDX {

class SystemI;

// The mixing constants of the speaker matrices and downmixes (single
// precision as written, not 1/sqrt(2)).
constexpr float kLevel707 = 0.707f;
constexpr float kLevel872 = 0.872f;
constexpr float kLevel49 = 0.49f;

class DSPI {
 public:
  // The system the unit belongs to (set when the unit is made for one).
  SystemI* mSystem = nullptr;

  // Rows of the level matrix (output speakers) for a speaker mode; 0 for a
  // mode the matrix does not know.
  static int speakerRows(AUDX_SPEAKERMODE mode);
  // Turns a channel's eight speaker levels (FL, FR, C, LFE, BL, BR, SL, SR)
  // into a rows x inchannels matrix, row-major, for the speaker mode, the
  // sound's channel count and its speaker map. Where no rule applies nothing
  // is written and *count is 0; otherwise *count is inchannels.
  static AUDX_RESULT calculateSpeakerLevels(float a, float b, float c, float d, float e, float f, float g, float h,
                                            AUDX_SPEAKERMODE mode, int inchannels, AUDX_SPEAKERMAPTYPE maptype,
                                            float* levels, int* count);
  // Converts `samples` samples between the integer formats and float with a
  // volume factor; strides in samples of each format. One side must be float
  // (else AUDX_ERR_DSP_FORMAT); conversion truncates toward zero and clamps.
  static AUDX_RESULT convert(void* out, const void* in, AUDX_SOUND_FORMAT outformat, AUDX_SOUND_FORMAT informat,
                             unsigned int samples, int outstride, int instride, float volume);
};

}  // namespace AUDX
