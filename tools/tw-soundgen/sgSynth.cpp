/*
 * Reads key=value words into voices and renders those voices to samples. setVoice checks and
 * stores one setting at a time; renderVoices then works out when each voice starts and has
 * renderOnce add every start into one shared mix. A sample passes from the source through the
 * filter and drive, then is scaled by envelope, tremolo and level. Each voice draws from a single
 * generator, so the number and order of draws are part of the result: an extra draw changes the
 * random values after it.
 */
#include "sgSynth.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "sgTables.h"

namespace sg {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator (64-bit xorshift-multiply).
struct Rng {
  uint64_t s;
  // The added constant keeps seed 0 from giving state 0, which the shifts in next could never
  // leave.
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
  }
  // The shift keeps the top 53 bits, as many as a double holds exactly, so the result cannot round
  // up to 1.
  double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  double signedUnit() { return uniform() * 2 - 1; }
};

// A biquad whose coefficients follow a moving cutoff.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // Only the coefficients change here; the past inputs and outputs stay, so the cutoff can move
  // mid-sound without restarting the filter. The cutoff is held between 10 Hz and 0.45 of the
  // rate, below the half-rate limit, and q at 0.1 or more because setVoice accepts 0, which would
  // divide by zero.
  void set(Filter f, double cutoff, double q, double rate) {
    const double w = 2 * kPi * std::clamp(cutoff, 10.0, rate * 0.45) / rate, c = std::cos(w),
                 alpha = std::sin(w) / (2 * std::max(q, 0.1)), a0 = 1 + alpha;
    if (f == Filter::LowPass) b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
    else if (f == Filter::HighPass) b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
    else b0 = alpha, b1 = 0, b2 = -alpha;
    b0 /= a0, b1 /= a0, b2 /= a0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  }
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

double wave(Source s, double phase, double duty) {
  // Whole cycles are dropped first, so callers may pass a phase above 1, as the harmonics do.
  const double p = phase - std::floor(phase);
  switch (s) {
    case Source::Sine: return std::sin(2 * kPi * p);
    case Source::Square: return p < 0.5 ? 1 : -1;
    case Source::Saw: return 2 * p - 1;
    case Source::Triangle: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    case Source::Pulse: return p < duty ? 1 : -1;
    default: return 0;
  }
}

// One start of a voice, added into `mix` from frame `first`.
void renderOnce(const Voice& v, std::vector<double>& mix, size_t first, size_t frames, double rate, double level,
                Rng& rng) {
  // Filter, phases and noise memory begin afresh at each start, but the generator carries on, so
  // repeats of a noise voice differ.
  Biquad filter;
  double phase[2] = {0, 0}, pink[3] = {0, 0, 0}, brown = 0;
  const double len = double(frames) / rate;
  // The second test cuts off whatever would run past the end of the mix.
  for (size_t i = 0; i < frames && first + i < mix.size(); ++i) {
    // t is in seconds for the envelope and the modulation, while u runs from 0 towards 1 over the
    // voice for the sweeps.
    const double t = double(i) / rate, u = len > 0 ? t / len : 0;
    double f = v.freq.at(u);
    if (v.vibRate > 0) f *= 1 + v.vibDepth * std::sin(2 * kPi * v.vibRate * t);
    double x = 0;
    switch (v.source) {
      case Source::Noise: x = rng.signedUnit(); break;
      case Source::Pink: {
        const double w = rng.signedUnit();
        pink[0] = 0.99765 * pink[0] + w * 0.0990460;
        pink[1] = 0.96300 * pink[1] + w * 0.2965164;
        pink[2] = 0.57000 * pink[2] + w * 1.0526913;
        x = (pink[0] + pink[1] + pink[2] + w * 0.1848) * 0.3;
        break;
      }
      case Source::Brown:
        brown = std::clamp(brown * 0.998 + rng.signedUnit() * 0.06, -1.0, 1.0);
        x = brown * 2;
        break;
      // The frequency acts as a rate of clicks: f=200 at 22050 Hz gives each frame a chance of
      // about 0.9 %, or some 200 clicks a second.
      case Source::Crackle: x = rng.uniform() < f / rate ? rng.signedUnit() : 0; break;
      default:
        for (int k = 1; k <= v.harmonics; ++k) x += wave(v.source, phase[0] * k, v.duty) / k;
        // The second oscillator plays only the fundamental, even when the first has harmonics.
        // With det=12 a 440 Hz voice is paired with one at about 443 Hz.
        if (v.detune != 0) x = (x + wave(v.source, phase[1], v.duty)) * 0.5;
        phase[0] += f / rate;
        phase[1] += f * std::pow(2.0, v.detune / 1200) / rate;
        // Wrapping keeps the phase small and precise. It does not disturb the harmonics, since k
        // is whole and k times a whole cycle is still whole cycles.
        phase[0] -= std::floor(phase[0]);
        phase[1] -= std::floor(phase[1]);
    }
    if (v.filter != Filter::None) {
      // Coefficients are refreshed every 32 frames to save work. Frame 0 is included, so the
      // filter is set before its first run.
      if ((i & 31) == 0) filter.set(v.filter, v.cutoff.at(u), v.q, rate);
      x = filter.run(x);
    }
    // Dividing by tanh(1 + drive) keeps an input of 1 at 1, so more drive lifts the quieter parts
    // rather than the peak.
    if (v.drive > 0) x = std::tanh(x * (1 + v.drive)) / std::tanh(1 + v.drive);
    double env = 1;
    if (t < v.attack) env = t / v.attack;
    else if (v.decay > 0) env = v.sustain + (1 - v.sustain) * std::exp(-5 * (t - v.attack) / v.decay);
    else env = v.sustain;
    const double left = len - t;
    // The release is counted back from the voice's end and multiplies whatever the envelope holds.
    // With dur=0.5 and r=0.1 it starts at 0.4 s and has halved the level at 0.45 s.
    if (v.release > 0 && left < v.release) env *= std::max(0.0, left / v.release);
    // The tremolo starts at full level and dips to 1 - amDepth half a cycle later: a depth of 0.6
    // swings between 1 and 0.4.
    if (v.amRate > 0) env *= 1 - v.amDepth * 0.5 * (1 - std::cos(2 * kPi * v.amRate * t));
    mix[first + i] += x * env * level;
  }
}

bool sweepOf(const std::string& value, Sweep& s) {
  const size_t arrow = value.find('>');
  // Without an arrow the whole text is the number and both ends are equal, a steady value.
  // "880>220" passes 440 halfway, as the sweep is exponential.
  if (!parseNumber(value.substr(0, arrow), s.from)) return false;
  s.to = s.from;
  return arrow == std::string::npos || parseNumber(value.substr(arrow + 1), s.to);
}

bool pairOf(const std::string& value, double& a, double& b) {
  const size_t colon = value.find(':');
  return colon != std::string::npos && parseNumber(value.substr(0, colon), a) && parseNumber(value.substr(colon + 1), b);
}

}  // namespace

// A failed setting may already have written to v, so the caller should discard the voice on false.
bool setVoice(Voice& v, const std::string& key, const std::string& value, std::string& reason) {
  static const std::map<std::string, Source> sources = {
      {"sine", Source::Sine},   {"square", Source::Square}, {"saw", Source::Saw},
      {"tri", Source::Triangle}, {"pulse", Source::Pulse},   {"noise", Source::Noise},
      {"pink", Source::Pink},   {"brown", Source::Brown},   {"crackle", Source::Crackle}};
  static const std::map<std::string, double Voice::*> numbers = {
      {"at", &Voice::start},     {"dur", &Voice::length},   {"a", &Voice::attack}, {"d", &Voice::decay},
      {"s", &Voice::sustain},    {"r", &Voice::release},    {"g", &Voice::gain},   {"q", &Voice::q},
      {"det", &Voice::detune},   {"duty", &Voice::duty},    {"drive", &Voice::drive}, {"rep", &Voice::repeat},
      {"jit", &Voice::jitter}};
  bool ok = true;
  if (key == "osc") {
    const auto it = sources.find(value);
    if (it == sources.end()) {
      reason = "unknown source \"" + value + "\"";
      return false;
    }
    v.source = it->second;
  } else if (key == "f") {
    // 11025 is half of the 22050 Hz sound rate, the highest frequency it can carry.
    ok = sweepOf(value, v.freq) && v.freq.from > 0 && v.freq.to > 0 && v.freq.from < 11025 && v.freq.to < 11025;
  } else if (key == "lp" || key == "hp" || key == "bp") {
    // A voice has one filter, so a later lp, hp or bp replaces an earlier one.
    v.filter = key == "lp" ? Filter::LowPass : key == "hp" ? Filter::HighPass : Filter::BandPass;
    ok = sweepOf(value, v.cutoff) && v.cutoff.from > 0 && v.cutoff.to > 0;
  } else if (key == "vib") {
    ok = pairOf(value, v.vibRate, v.vibDepth) && v.vibRate >= 0 && v.vibDepth >= 0 && v.vibDepth < 1;
  } else if (key == "am") {
    ok = pairOf(value, v.amRate, v.amDepth) && v.amRate >= 0 && v.amDepth >= 0 && v.amDepth <= 1;
  } else if (key == "harm") {
    long long n = 0;
    ok = parseWhole(value, n) && n >= 1 && n <= 16;
    v.harmonics = int(n);
  } else if (numbers.count(key)) {
    double& d = v.*numbers.at(key);
    // Gain and detune may be negative, and so may dur, where zero or less means to the end of the
    // sound. The other settings must be 0 or more.
    ok = parseNumber(value, d) && (key == "g" || key == "det" || key == "dur" || d >= 0);
    if (key == "s" || key == "duty" || key == "jit") ok = ok && d <= 1;
  } else {
    reason = "unknown setting \"" + key + "\"";
    return false;
  }
  if (!ok) reason = "bad value \"" + value + "\" for " + key;
  return ok;
}

std::vector<double> renderVoices(const std::vector<Voice>& voices, uint32_t frames, uint32_t rate, uint64_t seed) {
  std::vector<double> mix(frames, 0.0);
  for (size_t n = 0; n < voices.size(); ++n) {
    const Voice& v = voices[n];
    // Seeding by voice index keeps voices independent: adding one at the end leaves the noise of
    // the earlier ones unchanged.
    Rng rng(seed * 1000003ull + n);
    const double end = double(frames) / rate, len = v.length > 0 ? v.length : end - v.start;
    for (double at = v.start; at < end;) {
      // Both draws are made even when jitter is 0, and before the voice's own noise. With rep=0.5
      // and jit=0.2 the gaps run from 0.4 to 0.6 s and the level from 80 to 100 %; jitter never
      // makes a start louder.
      const double jit = v.jitter * rng.signedUnit();
      const double level = std::pow(10.0, v.gain / 20) * (1 - v.jitter * rng.uniform());
      renderOnce(v, mix, size_t(std::llround(at * rate)), size_t(std::llround(len * rate)), rate, level, rng);
      if (v.repeat <= 0) break;
      at += v.repeat * (1 + jit);
    }
  }
  return mix;
}

}  // namespace sg
