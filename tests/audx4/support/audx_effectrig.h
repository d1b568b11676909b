// A system without an output for the effect tests: its mixer state, every
// effect registered as the library does, units made by type and blocks run
// straight through a unit's read.
#pragma once

#include <vector>

#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_systemi.h"

namespace audxtest {

struct EffectRig {
  explicit EffectRig(int rate = 48000, int outputChannels = 2, unsigned int block = 1024);
  ~EffectRig();
  EffectRig(const EffectRig&) = delete;
  EffectRig& operator=(const EffectRig&) = delete;

  // A unit of the type (released with the rig); null when creation fails.
  AUDX::DSPI* make(int type);
  // Runs `frames` frames of `in` (inch channels) through the unit's read into
  // an output of outch channels (inch when 0); the output starts at `fill`.
  std::vector<float> run(AUDX::DSPI* unit, const std::vector<float>& in, int inch, int outch = 0, float fill = 0.0f);
  // Runs in blocks of `block` frames.
  std::vector<float> runBlocks(AUDX::DSPI* unit, const std::vector<float>& in, int inch, unsigned int block);
  float get(AUDX::DSPI* unit, int index);

  AUDX::SystemI sys;
  std::vector<AUDX::DSPI*> units;
};

// Interleaved test signals.
std::vector<float> Sine(float freq, int rate, unsigned int frames, int channels, float amplitude = 0.5f);
std::vector<float> Noise(unsigned int frames, int channels, unsigned int seed, float amplitude = 0.5f);
// Amplitude of `freq` in one channel over frames [from, from + count).
double ToneAmplitude(const std::vector<float>& x, int channels, int channel, double freq, int rate, unsigned int from,
                     unsigned int count);

}  // namespace audxtest
