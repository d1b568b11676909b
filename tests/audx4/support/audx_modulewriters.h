// Small writers of MOD, S3M and XM modules for the tracker tests: a song is
// described cell by cell and written field by field in the format's layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audxtest {

using ModuleBytes = std::vector<unsigned char>;

struct ModCell {
  int note = 0;  // 1-based period table note (0: none)
  int sample = 0;
  int effect = 0;
  int parameter = 0;
};

struct ModSample {
  std::vector<int8_t> data;
  int finetune = 0;
  int volume = 64;
  int loopStartWords = 0;
  int loopLengthWords = 0;
};

// A MOD file of `channels` channels: patterns of 64 rows (cells[pattern][row
// * channels + channel]), the order list and up to 31 samples.
struct ModWriter {
  std::string signature = "M.K.";
  int channels = 4;
  std::vector<int> orders = {0};
  std::vector<std::vector<ModCell>> patterns = {std::vector<ModCell>(64 * 4)};
  std::vector<ModSample> samples;
  ModCell& at(int pattern, int row, int channel) {
    return patterns[static_cast<size_t>(pattern)][static_cast<size_t>(row * channels + channel)];
  }
  ModuleBytes write() const;
};

struct S3MCell {
  int note = 255;  // file note byte (octave << 4 | semitone); 255 none, 254 cut
  int instrument = 0;
  int volume = -1;  // -1: none
  int effect = 0;   // 1 = A ... 26 = Z
  int parameter = 0;
};

struct S3MSample {
  std::vector<uint8_t> data;  // unsigned 8-bit frames
  int c2spd = 8363;
  int volume = 64;
  bool loop = false;
  int loopStart = 0, loopEnd = 0;
};

struct S3MWriter {
  uint8_t settings[32];
  std::vector<int> orders = {0};
  int speed = 6, tempo = 125, globalVolume = 64;
  bool stereo = true;
  int flags = 0;
  int fileChannels = 32;
  // Cells by file channel: cells[pattern][row * 32 + file channel].
  std::vector<std::vector<S3MCell>> patterns = {std::vector<S3MCell>(64 * 32)};
  std::vector<S3MSample> samples;
  S3MWriter();
  S3MCell& at(int pattern, int row, int fileChannel) {
    return patterns[static_cast<size_t>(pattern)][static_cast<size_t>(row * 32 + fileChannel)];
  }
  ModuleBytes write() const;
};

struct XMCell {
  int note = 0;  // 1..96, 97 key off
  int instrument = 0;
  int volume = 0;  // volume column byte
  int effect = 0;
  int parameter = 0;
};

struct XMEnvelope {
  std::vector<std::pair<int, int>> points;  // (tick, value)
  int type = 0;                              // 1 on, 2 sustain, 4 loop
  int sustain = 0, loopStart = 0, loopEnd = 0;
};

struct XMInstrument {
  std::vector<int16_t> data;  // 16-bit when `sixteen`, else the low bytes as 8-bit
  bool sixteen = false;
  int volume = 64;
  int finetune = 0;
  int relativeNote = 0;
  int pan = 128;
  int loopKind = 0;  // 0 none, 1 forward, 2 ping-pong
  int loopStart = 0, loopLength = 0;  // in samples
  XMEnvelope volumeEnvelope, panEnvelope;
  int fadeOut = 0;
  int vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
  // Raw bytes written as the sample data instead of the delta-coded data.
  std::vector<unsigned char> rawData;
};

struct XMWriter {
  int channels = 2;
  bool linear = true;
  int speed = 6, tempo = 125, restart = 0;
  std::vector<int> orders = {0};
  std::vector<int> rows = {64};
  std::vector<std::vector<XMCell>> patterns = {std::vector<XMCell>(64 * 2)};
  std::vector<XMInstrument> instruments;
  XMCell& at(int pattern, int row, int channel) {
    return patterns[static_cast<size_t>(pattern)][static_cast<size_t>(row * channels + channel)];
  }
  // Adds a pattern of `n` rows and answers its number.
  int addPattern(int n);
  ModuleBytes write() const;
};

// A sine of `length` samples, `period` samples per cycle.
std::vector<int16_t> SineWave(int length, int period, int amplitude);

// Songs for comparing players: a few patterns of melodies from a fixed
// sequence over looping sines, each channel in its own band of notes above
// 80 Hz (two voices in unison beat, and their sum hangs on each one's exact
// phase; a lower note spans too few cycles for a 50 ms window), with the
// common effects (arpeggio,
// portamento, tone portamento, vibrato, volume slides, set volume, pan;
// envelopes and the volume column for XM). `effects` masks the common
// effects by bit: 1 arpeggio, 2 and 4 portamento up and down, 8 vibrato, 16
// volume slide, 32 set volume.
constexpr int kAllEffects = 63;
ModuleBytes GeneratedMod(unsigned int seed, int effects = kAllEffects);
// `effects` masks the S3M song's effects by bit: 1 arpeggio (J), 2 and 4
// portamento down and up (E, F), 8 vibrato (H), 16 volume slide (D).
ModuleBytes GeneratedS3M(unsigned int seed, int effects = 31);
ModuleBytes GeneratedXM(unsigned int seed, int channels, bool linear = true, int effects = kAllEffects);

}  // namespace audxtest
