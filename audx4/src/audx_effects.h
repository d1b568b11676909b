// The effects the system registers, each in its own file, with their DSP
// type numbers (the order of registration).
#pragma once

#include "audx_dspi.h"

namespace AUDX {

enum AUDX_DSP_TYPE : int {
  AUDX_DSP_TYPE_UNKNOWN = 0,
  AUDX_DSP_TYPE_OSCILLATOR = 1,
  AUDX_DSP_TYPE_LOWPASS = 2,
  AUDX_DSP_TYPE_LOWPASS2 = 3,
  AUDX_DSP_TYPE_LOWPASSSIMPLE = 4,
  AUDX_DSP_TYPE_HIGHPASS = 5,
  AUDX_DSP_TYPE_ECHO = 6,
  AUDX_DSP_TYPE_DELAY = 7,
  AUDX_DSP_TYPE_FLANGE = 8,
  AUDX_DSP_TYPE_TREMOLO = 9,
  AUDX_DSP_TYPE_DISTORTION = 10,
  AUDX_DSP_TYPE_NORMALIZE = 11,
  AUDX_DSP_TYPE_PARAMEQ = 12,
  AUDX_DSP_TYPE_PITCHSHIFT = 13,
  AUDX_DSP_TYPE_CHORUS = 14,
  AUDX_DSP_TYPE_REVERB = 15,
  AUDX_DSP_TYPE_ITECHO = 16,
  AUDX_DSP_TYPE_COMPRESSOR = 17,
  AUDX_DSP_TYPE_SFXREVERB = 18,
  AUDX_DSP_TYPE_CODEC = 1000,
};

class DSPOscillator {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPLowPass {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPLowPass2 {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPLowPassSimple {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPHighPass {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPEcho {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPDelay {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPFlange {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPTremolo {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPDistortion {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPNormalize {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPParamEq {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPPitchShift {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPChorus {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPReverb {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPITEcho {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPCompressor {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};
class DSPSfxReverb {
 public:
  static AUDX_DSP_DESCRIPTION_EX* getDescriptionEx();
};

}  // namespace AUDX
