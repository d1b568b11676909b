// The synthesiser of tw-soundgen: a sound is the sum of layered voices, each
// an oscillator or noise source with a pitch sweep, an envelope, a filter
// with a swept cutoff, vibrato, tremolo and drive, played once or repeated.
// Everything is computed in double precision from the recipe and its seed
// alone, so a recipe always gives the same samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sg {

enum class Source { Sine, Square, Saw, Triangle, Pulse, Noise, Pink, Brown, Crackle };
enum class Filter { None, LowPass, HighPass, BandPass };

struct Sweep {
  double from = 0, to = 0;  // exponential from the first to the second over the voice
  double at(double t) const { return from == to || from <= 0 || to <= 0 ? from : from * std::pow(to / from, t); }
};

struct Voice {
  Source source = Source::Sine;
  Sweep freq{440, 440};
  int harmonics = 1;          // partials at 1/k of the level
  double detune = 0;          // a second oscillator this many cents up
  double duty = 0.5;          // pulse width
  double start = 0, length = -1;  // seconds; -1: to the end of the sound
  double attack = 0.002, decay = 0, sustain = 1, release = 0.005;
  double gain = 0;            // dB
  Filter filter = Filter::None;
  Sweep cutoff{1000, 1000};
  double q = 0.707;
  double vibRate = 0, vibDepth = 0;  // Hz and a fraction of the frequency
  double amRate = 0, amDepth = 0;    // Hz and a fraction of the level
  double drive = 0;                  // tanh saturation, 0 for none
  double repeat = 0;                 // seconds between starts, 0 once
  double jitter = 0;                 // a fraction of the repeat and of the level, drawn per start
};

// Reads one voice setting ("key=value"); false with the reason.
bool setVoice(Voice& v, const std::string& key, const std::string& value, std::string& reason);

// Renders the voices over `frames` frames at `rate`, from `seed`.
std::vector<double> renderVoices(const std::vector<Voice>& voices, uint32_t frames, uint32_t rate, uint64_t seed);

}  // namespace sg
