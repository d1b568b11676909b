// RIFF WAVE files as the game ships them: mono, 16-bit PCM or IMA ADPCM
// (format tag 0x11, 512-byte blocks of 1,017 frames), with a "smpl" loop
// when the sound loops. Written field by field, little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sg {

constexpr uint32_t kAdpcmBlockBytes = 512;
constexpr uint32_t kAdpcmBlockFrames = (kAdpcmBlockBytes - 4) * 2 + 1;

struct WaveSpec {
  uint32_t rate = 22050;
  bool adpcm = false;
  bool loop = false;
  uint32_t loopStart = 0, loopEnd = 0;  // frames; the end is the last frame played
};

// The bytes of a PCM file of the frames.
std::string wavePcm16(const WaveSpec& spec, const std::vector<int16_t>& frames);

// The bytes of an IMA ADPCM file of the frames, whose count must be whole
// blocks. Each block starts from the frame it holds, so a loop between block
// starts joins exactly.
std::string waveAdpcm(const WaveSpec& spec, const std::vector<int16_t>& frames);

// The size a PCM file of `frames` frames takes, loop chunk included.
uint32_t wavePcm16Size(uint32_t frames, bool loop);

}  // namespace sg
