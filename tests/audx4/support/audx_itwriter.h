// A small writer of IT songs for the IT tests: header, order list,
// instruments with envelopes, samples (plain or given as stored bytes),
// packed patterns and raw extension blocks, written field by field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audx_modulewriters.h"

namespace audxtest {

struct ITCell {
  int note = -1;  // file note 0..119, 254 cut, 255 off; -1 none
  int instrument = 0;
  int volume = -1;  // file volume-column byte; -1 none
  int effect = 0;   // 1 = A ... 26 = Z
  int parameter = 0;
};

struct ITEnvelopeSpec {
  int flags = 0;  // file bits: 1 on, 2 loop, 4 sustain, 8 carry, 0x80 filter
  std::vector<std::pair<int, int>> nodes;  // (tick, value)
  int loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
};

struct ITInstrumentSpec {
  int newNoteAction = 0, duplicateType = 0, duplicateAction = 0;
  int fadeOut = 0;
  int globalVolume = 128;
  int defaultPan = 0x80;  // bit 7 set: not used
  int pitchPanSeparation = 0, pitchPanCentre = 60;
  int cutoff = 0, resonance = 0;  // bit 7: in use
  int midiChannel = 0;
  int sample = 1;  // every note maps to this sample (1-based) unless `map` is given
  std::vector<std::pair<int, int>> map;  // 120 (note, sample) pairs when non-empty
  ITEnvelopeSpec volume, pan, pitch;
};

struct ITSampleSpec {
  std::vector<int16_t> data;  // frames (left then right for stereo); 8-bit takes the low byte
  bool sixteen = false;
  bool stereo = false;
  int globalVolume = 64, volume = 64;
  int c5 = 8363;
  bool loop = false, pingPong = false;
  int loopBegin = 0, loopEnd = 0;
  int defaultPan = 0;
  int convert = 1;
  int vibratoSpeed = 0, vibratoDepth = 0, vibratoSweep = 0, vibratoWave = 0;
  // Stored bytes written instead of `data` (compressed data when
  // `compressed`); `frames` then gives the length.
  std::vector<unsigned char> stored;
  bool compressed = false;
  int frames = 0;
};

struct ITWriter {
  std::string name = "test";
  int flags = 0x8;  // linear slides; instruments added when there are any
  int compatible = 0x214;
  int speed = 6, tempo = 125, globalVolume = 128, mixVolume = 128;
  std::vector<int> orders = {0};
  std::vector<int> rows = {64};
  std::vector<std::vector<ITCell>> patterns = {std::vector<ITCell>(64 * 64)};
  std::vector<bool> emptyPattern = {false};
  uint8_t pan[64];
  uint8_t volume[64];
  std::vector<ITInstrumentSpec> instruments;
  std::vector<ITSampleSpec> samples;
  std::vector<unsigned char> extension;  // bytes after the edit history
  // The header's special word; with bit 1 an (empty) edit history is written.
  int special = 2;
  ITWriter();
  ITCell& at(int pattern, int row, int channel) {
    return patterns[static_cast<size_t>(pattern)][static_cast<size_t>(row * 64 + channel)];
  }
  int addPattern(int n);
  ModuleBytes write() const;
};

// An "FXnn" block for plug-in slot `slot` (0 to 49): library name "Echo",
// 24 data bytes (a word, then mix, feedback, left, right and pan floats).
std::vector<unsigned char> ITEchoBlock(int slot, unsigned int inputRouting, float mix, float feedback, float left,
                                       float right, float panDelay);

// Songs for comparing players: two 64-row patterns of notes from a fixed
// sequence over two looping instruments that fade their old notes in the
// background, with volume envelopes, the volume column and volume slides;
// `filter` gives every instrument a resonant low-pass.
ModuleBytes GeneratedIT(unsigned int seed, int channels, bool filter);

// Writes bits least significant first (the IT compressed sample stream) and
// frames them as blocks with their 16-bit byte counts.
struct ITBitWriter {
  std::vector<unsigned char> block;
  int bits = 0;
  void put(unsigned int value, int width);
  // Appends the block (count and bytes) to `out` and starts a new one.
  void flush(std::vector<unsigned char>& out);
};

}  // namespace audxtest
