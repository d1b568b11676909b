// The "sound" rows of tw-soundgen:
//
//   sound FILE LENGTH LEVEL SEED LOOP VOICE...
//
// FILE is the sound's path below data/sound/sfx without its extension; the
// sound is written there as FILE.caf (a RIFF WAVE file, mono, 22,050 Hz).
// LENGTH is in seconds (0.01 to 30); LEVEL the loudest 50 ms of the sound in
// dB below full scale (-40 to -1), with peaks held under full scale; SEED
// seeds the noise; LOOP is "-" for a one-shot, "all" for the whole sound or
// START:END in seconds. A VOICE starts at each "osc=SOURCE" word and takes
// key=value settings (sgSynth.h): f, harm, det, duty, at, dur, a, d, s, r,
// g, lp, hp, bp, q, vib, am, drive, rep, jit.
//
// A sound whose PCM file stays under 65,536 bytes is written as 16-bit PCM;
// a longer one as IMA ADPCM in whole blocks, its loop on block starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sgSynth.h"
#include "sgTables.h"

namespace sg {

constexpr uint32_t kSoundRate = 22050;

struct SoundRow {
  std::string file;  // below data/sound/sfx, without ".caf"
  double length = 0, level = 0;
  uint64_t seed = 0;
  bool loop = false;
  double loopStart = 0, loopEnd = 0;  // seconds
  std::vector<Voice> voices;
};

// What a row's file holds: its encoding, frames and loop in frames (the
// end is the last frame played).
struct SoundPlan {
  bool adpcm = false;
  uint32_t frames = 0;
  bool loop = false;
  uint32_t loopStart = 0, loopEnd = 0;
};

bool parseSoundRow(const Line& line, SoundRow& row, std::string& reason);
SoundPlan planSound(const SoundRow& row);
// The file's bytes.
std::string makeSound(const SoundRow& row);

// The kind reader of "sound" rows.
bool readSoundRow(const Line& line, std::vector<Job>& jobs, std::string& reason);

}  // namespace sg
