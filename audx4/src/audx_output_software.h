// The voice outputs beside a system's device output. The software output
// owns the pool of software-mixed voices, makes the samples they play
// (16-byte aligned data with 4 guard frames on each side) and answers how many
// channels one sample may hold; the emulated output owns the pool of silent
// voices that keep time for virtual channels.
#pragma once

#include "audx_output.h"

namespace AUDX {

class Sample;
class DSPI;
struct AUDX_CODEC_WAVEFORMAT;

// An output owning a pool of voices.
class VoiceOutput : public Output {
 public:
  // Closes every voice and frees the pool (the output stays).
  void closePool();
  // The pool, then the output.
  AUDX_RESULT release() override;
};

class OutputSoftware : public VoiceOutput {
 public:
  static constexpr int kSampleMaxChannels = 16;

  OutputSoftware();
  // Makes the pool of `count` software voices (main and 3D pool alike),
  // each joining `target`; 0 makes none. AUDX_ERR_UNINITIALIZED without a
  // system; nothing is left behind on failure.
  AUDX_RESULT init(int count, DSPI* target);
  // The description of the software output ("AUDX Software Output", type -2).
  static const AUDX_OUTPUT_DESCRIPTION_EX* getDescriptionEx();
  // Makes (or fills the given) software sample for a wave format: its data
  // zeroed with guard bytes before and after, or none for the caller's own
  // memory (mode bit 0x10000000). With `filled` the caller writes every byte
  // of the data itself, in order, which is left as allocated (the guards are
  // zeroed, and the frames a loop ending inside the data copies early).
  // A wave format without a usable size is AUDX_ERR_FORMAT or
  // AUDX_ERR_MEMORY; nothing is left behind on failure.
  AUDX_RESULT createSample(unsigned int mode, const AUDX_CODEC_WAVEFORMAT* waveformat, Sample** sample,
                           bool filled = false);
  // The most channels one sample may hold for a mode and format.
  AUDX_RESULT sampleMaxChannels(unsigned int mode, AUDX_SOUND_FORMAT format, int* channels);
};

// Creates the software output of a system; AUDX_ERR_MEMORY when it cannot.
AUDX_RESULT OutputSoftware_Create(SystemI* system, OutputSoftware** output);

class OutputEmulated : public VoiceOutput {
 public:
  OutputEmulated();
  // Makes the pool of `count` emulated voices (main and 3D pool alike).
  AUDX_RESULT init(int count);
  AUDX_RESULT update() { return AUDX_OK; }
};

AUDX_RESULT OutputEmulated_Create(SystemI* system, OutputEmulated** output);

}  // namespace AUDX
