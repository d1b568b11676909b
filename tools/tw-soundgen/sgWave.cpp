/*
 * Builds complete WAVE files in memory as byte strings. wavePcm16 and waveAdpcm each prepare a
 * format body and the sample data, then pass both to riff, which adds the remaining chunks and the
 * sizes. The ADPCM path encodes block by block, following the decoder's own output so that the
 * encoder and a player stay in step.
 */
#include "sgWave.h"

#include <algorithm>

#include "audx_codec_ima.h"

namespace sg {

namespace {

void put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xff));
  s.push_back(char((v >> 8) & 0xff));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// The chunks after "fmt ": "fact" for compressed data, then the loop and the
// data; `fmt` is the format chunk's body.
std::string riff(const std::string& fmt, const WaveSpec& spec, uint32_t frames, const std::string& data) {
  // The body starts at "WAVE" because the RIFF size counts everything after the size field.
  std::string body = "WAVE";
  body += "fmt ";
  put32(body, uint32_t(fmt.size()));
  body += fmt;
  if (spec.adpcm) {
    body += "fact";
    put32(body, 4);
    put32(body, frames);
  }
  if (spec.loop) {
    body += "smpl";
    put32(body, 60);
    for (int i = 0; i < 2; ++i) put32(body, 0);  // manufacturer, product
    // Sample period in nanoseconds: 22050 Hz gives 45351. The rate must not be zero.
    put32(body, uint32_t(1000000000ull / spec.rate));
    put32(body, 60);  // MIDI unity note
    for (int i = 0; i < 3; ++i) put32(body, 0);  // pitch fraction, SMPTE format and offset
    put32(body, 1);                               // loops
    put32(body, 0);                               // sampler data
    put32(body, 0);                               // cue id
    put32(body, 0);                               // forward loop
    put32(body, spec.loopStart);
    put32(body, spec.loopEnd);
    put32(body, 0);  // fraction
    put32(body, 0);  // play forever
  }
  body += "data";
  put32(body, uint32_t(data.size()));
  body += data;
  // Chunks are aligned to two bytes; the pad byte counts in the RIFF size but not in the data size
  // written above.
  if (data.size() & 1) body.push_back(0);
  std::string out = "RIFF";
  put32(out, uint32_t(body.size()));
  return out + body;
}

}  // namespace

// Must match what riff writes: RIFF header 12, format chunk 8 + 16, loop chunk 8 + 60, data header
// 8. 1000 frames with a loop take 2112 bytes.
uint32_t wavePcm16Size(uint32_t frames, bool loop) { return 12 + 24 + (loop ? 68 : 0) + 8 + frames * 2; }

std::string wavePcm16(const WaveSpec& spec, const std::vector<int16_t>& frames) {
  std::string fmt;
  put16(fmt, 1);
  put16(fmt, 1);
  put32(fmt, spec.rate);
  put32(fmt, spec.rate * 2);
  put16(fmt, 2);
  put16(fmt, 16);
  std::string data;
  data.reserve(frames.size() * 2);
  for (int16_t f : frames) put16(data, uint16_t(f));
  WaveSpec pcm = spec;
  // Keeps riff from adding a "fact" chunk, whatever the caller's spec says.
  pcm.adpcm = false;
  return riff(fmt, pcm, uint32_t(frames.size()), data);
}

std::string waveAdpcm(const WaveSpec& spec, const std::vector<int16_t>& frames) {
  std::string fmt;
  put16(fmt, 0x11);
  put16(fmt, 1);
  put32(fmt, spec.rate);
  put32(fmt, uint32_t(uint64_t(spec.rate) * kAdpcmBlockBytes / kAdpcmBlockFrames));
  put16(fmt, kAdpcmBlockBytes);
  put16(fmt, 4);
  put16(fmt, 2);  // extra bytes
  put16(fmt, kAdpcmBlockFrames);
  // Rounds down, so frames past the last whole block would be dropped.
  const size_t blocks = frames.size() / kAdpcmBlockFrames;
  std::string data(blocks * kAdpcmBlockBytes, '\0');
  // The step index carries over from block to block; each block header stores its current value.
  int index = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const int16_t* in = frames.data() + b * kAdpcmBlockFrames;
    uint8_t* out = reinterpret_cast<uint8_t*>(data.data()) + b * kAdpcmBlockBytes;
    int sample = in[0];
    out[0] = uint8_t(sample & 0xff);
    out[1] = uint8_t((sample >> 8) & 0xff);
    out[2] = uint8_t(index);
    out[3] = 0;
    for (uint32_t i = 1; i < kAdpcmBlockFrames; ++i) {
      // The code whose decoded sample lands nearest the input.
      const int step = AUDX::IMAAdpcm_StepTab[index];
      // Bits 4, 2 and 1 stand for the step, its half and its quarter, and 8 for the sign. With
      // step 16 and a difference of -13: 8, then 2 (5 left), then 1, so nibble 11.
      int diff = in[i] - sample, nibble = 0;
      if (diff < 0) nibble = 8, diff = -diff;
      if (diff >= step) nibble |= 4, diff -= step;
      if (diff >= step >> 1) nibble |= 2, diff -= step >> 1;
      if (diff >= step >> 2) nibble |= 1;
      // Continuing from the decoded sample, not the input, keeps rounding errors from piling up.
      sample = AUDX::IMAAdpcm_DecodeSample(nibble, sample, &index);
      uint8_t& byte = out[4 + (i - 1) / 2];
      // The low nibble comes first: frames 1 and 2 share byte 4, and frame 1016 ends in byte 511.
      byte = uint8_t((i - 1) & 1 ? byte | (nibble << 4) : nibble);
    }
  }
  return riff(fmt, spec, uint32_t(blocks * kAdpcmBlockFrames), data);
}

}  // namespace sg
