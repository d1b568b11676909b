// The XM writer of tw-soundgen: a song of packed patterns and instruments
// of one 16-bit delta-coded sample each, with a volume envelope, fade-out
// and loop, written field by field (little-endian) with the linear
// frequency table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sg {

struct XMCell {
  uint8_t note = 0;  // 1..96, 97 key off, 0 none
  uint8_t instrument = 0;
  uint8_t volume = 0;  // volume column byte (0x10 + volume), 0 none
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

struct XMPattern {
  int rows = 64;
  std::vector<XMCell> cells;  // rows x channels
};

struct XMInstrument {
  std::string name;
  std::vector<int16_t> sample;
  bool loop = false;
  uint32_t loopStart = 0, loopLength = 0;  // samples
  int volume = 64;
  int pan = 128;
  int relativeNote = 0;
  int finetune = 0;
  std::vector<std::pair<int, int>> envelope;  // (tick, value 0..64); empty: none
  int sustain = -1;                           // point index, -1 none
  int fadeOut = 0;
};

struct XMSong {
  std::string title;
  int channels = 4;
  int speed = 6, tempo = 125, restart = 0;
  std::vector<int> orders;
  std::vector<XMPattern> patterns;
  std::vector<XMInstrument> instruments;
};

// The file's bytes.
std::string writeXM(const XMSong& song);

// Module file fields, as the XM and IT writers lay them: v in `bytes` bytes,
// least significant first; text in exactly `width` bytes, padded with zeros.
void put(std::string& b, uint32_t v, int bytes);
void putText(std::string& b, const std::string& text, size_t width);

}  // namespace sg
