// Outputs without a device: the no-sound outputs discard the mix, the WAV
// writers write it to a file; each real-time (polled, paced by the clock) and
// non-real-time (one block per system update).
#pragma once

#include <cstdio>

#include "audx_output.h"

namespace AUDX {

class OutputNoSound {
 public:
  static AUDX_OUTPUT_DESCRIPTION_EX* getDescriptionEx();
};
class OutputNoSound_NRT {
 public:
  static AUDX_OUTPUT_DESCRIPTION_EX* getDescriptionEx();
};
class OutputWavWriter {
 public:
  static AUDX_OUTPUT_DESCRIPTION_EX* getDescriptionEx();
};
class OutputWavWriter_NRT {
 public:
  static AUDX_OUTPUT_DESCRIPTION_EX* getDescriptionEx();
};

// The 68-byte header of a written WAV file, little-endian, field by field.
constexpr unsigned int kWavHeaderBytes = 68;
void makeWavHeader(unsigned char out[kWavHeaderBytes], AUDX_SOUND_FORMAT format, int channels, int rate, int bits,
                   unsigned int dataBytes);
// The play position of a clock-paced output: rate x milliseconds / 1000,
// with a 64-bit product (no wrap every 2^32 / rate milliseconds).
unsigned int clockPosition(int rate, unsigned int ms);

}  // namespace AUDX
