// The effects the system registers, each in its own file, and their DSP
// type numbers. Each class hands out its description record; its State (the
// effect's members) lives in the unit's memory after the filter part.
#pragma once

#include <cstddef>

#include "audx_dspi.h"

namespace AUDX {

enum AUDX_DSP_TYPE : int {
  AUDX_DSP_TYPE_UNKNOWN = 0,
  AUDX_DSP_TYPE_MIXER = 1,
  AUDX_DSP_TYPE_OSCILLATOR = 2,
  AUDX_DSP_TYPE_LOWPASS = 3,
  AUDX_DSP_TYPE_ITLOWPASS = 4,
  AUDX_DSP_TYPE_HIGHPASS = 5,
  AUDX_DSP_TYPE_ECHO = 6,
  AUDX_DSP_TYPE_FLANGE = 7,
  AUDX_DSP_TYPE_DISTORTION = 8,
  AUDX_DSP_TYPE_NORMALIZE = 9,
  AUDX_DSP_TYPE_PARAMEQ = 10,
  AUDX_DSP_TYPE_PITCHSHIFT = 11,
  AUDX_DSP_TYPE_CHORUS = 12,
  AUDX_DSP_TYPE_REVERB = 13,
  AUDX_DSP_TYPE_ITECHO = 16,
  AUDX_DSP_TYPE_COMPRESSOR = 17,
  AUDX_DSP_TYPE_SFXREVERB = 18,
  AUDX_DSP_TYPE_LOWPASS_SIMPLE = 19,
  AUDX_DSP_TYPE_DELAY = 20,
  AUDX_DSP_TYPE_TREMOLO = 21,
  AUDX_DSP_TYPE_CODEC = 1000,
};

class DSPOscillator {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPLowPass {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPLowPass2 {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPLowPassSimple {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPHighPass {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPEcho {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPDelay {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPFlange {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPTremolo {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPDistortion {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPNormalize {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPParamEq {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPPitchShift {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPChorus {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPReverb {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPITEcho {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPCompressor {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};
class DSPSfxReverb {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
  struct State;
};

// The echo's line step over `count` samples laid out alike in the input, the
// output and the 16-bit line: out = d * wet + x * dry, line = x + d * decay
// held to [-1, 1], where d is the line's sample. The vector kernel computes
// what the scalar one does, lane for lane.
void AUDX_DSP_Echo_Line_Scalar(const float* in, float* out, short* line, size_t count, float wet, float dry,
                               float decay);
void AUDX_DSP_Echo_Line_SIMD(const float* in, float* out, short* line, size_t count, float wet, float dry,
                             float decay);

}  // namespace AUDX
