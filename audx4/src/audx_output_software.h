// The software mixer's output: it makes the samples software voices play
// (16-byte aligned data with 4 guard frames on each side) and answers how many
// channels one sample may hold.
#pragma once

#include "audx_output.h"

namespace AUDX {

class Sample;
struct AUDX_CODEC_WAVEFORMAT;

class OutputSoftware : public Output {
 public:
  static constexpr int kSampleMaxChannels = 16;

  OutputSoftware();
  // The description of the software output ("AUDX Software Output", type -2).
  static const AUDX_OUTPUT_DESCRIPTION_EX* getDescriptionEx();
  // Makes (or fills the given) software sample for a wave format: its data
  // zeroed with guard bytes before and after, or none for the caller's own
  // memory (mode bit 0x10000000). A wave format without a usable size is
  // AUDX_ERR_FORMAT or AUDX_ERR_MEMORY; nothing is left behind on failure.
  AUDX_RESULT createSample(unsigned int mode, const AUDX_CODEC_WAVEFORMAT* waveformat, Sample** sample);
  // The most channels one sample may hold for a mode and format.
  AUDX_RESULT sampleMaxChannels(unsigned int mode, AUDX_SOUND_FORMAT format, int* channels);
};

// Creates the software output of a system; AUDX_ERR_MEMORY when it cannot.
AUDX_RESULT OutputSoftware_Create(SystemI* system, OutputSoftware** output);

}  // namespace AUDX
