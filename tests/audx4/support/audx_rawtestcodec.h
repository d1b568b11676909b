// A raw PCM test codec for the sound library's tests: files that begin with
// "RAWT" hold subsounds of 16-bit PCM with cue points, written by
// RawTestFile. Its sound-created callback adds the cue points to the sound.
#pragma once

#include <cstdint>
#include <vector>

#include "audx_codec.h"
#include "audx_memory.h"

namespace audxtest {

struct RawTestSubSound {
  int channels = 2;
  int frequency = 44100;
  std::vector<int16_t> samples;  // interleaved
  std::vector<uint32_t> cues;    // PCM offsets, in any order
};

// The bytes of a test file: "RAWT", a 16-bit subsound count, per subsound its
// 16-bit channels, 32-bit frequency, 32-bit frame count, 16-bit cue count and
// 32-bit cue offsets (little-endian), then every subsound's samples in turn.
std::vector<unsigned char> RawTestFile(const std::vector<RawTestSubSound>& subsounds);

// The codec's description (sound type 20, tried by ordinary opens). Opens
// count into `RawTestOpens`.
const AUDX::AUDX_CODEC_DESCRIPTION_EX* RawTestCodecDescription();
extern int RawTestOpens;
// The streaming block the codec declares, in bytes (0: none).
extern unsigned int RawTestBlockBytes;

}  // namespace audxtest
