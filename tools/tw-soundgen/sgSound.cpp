/*
 * Turns the words of a row into a finished sound file in stages. The words are parsed and
 * range-checked, a plan fixes the encoding, frame count and loop points, and the rendered voices
 * are then filtered, joined or faded, levelled and encoded to fit that plan. Parsing happens when
 * the row is read, while rendering waits in a queued job. The later stages repeat none of the
 * range checks, so a row must pass parseSoundRow first.
 */
#include "sgSound.h"

#include <algorithm>
#include <cmath>

#include "sgWave.h"

namespace sg {

namespace {

// No dot is allowed, so a name cannot carry its own extension or climb out of the sound folder
// with "..".
bool fileNameOk(const std::string& s) {
  if (s.empty() || s.front() == '/' || s.back() == '/' || s.find("//") != std::string::npos) return false;
  return s.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_/") == std::string::npos;
}

uint32_t framesOf(double seconds) { return uint32_t(std::llround(seconds * kSoundRate)); }

// The crossfade that joins a loop's end to its start: a tail rendered past
// the end is faded into the loop's first frames at equal power.
uint32_t loopFade(const SoundPlan& p) { return std::min<uint32_t>((p.loopEnd + 1 - p.loopStart) / 4, 2205); }

}  // namespace

bool parseSoundRow(const Line& line, SoundRow& row, std::string& reason) {
  const std::vector<std::string>& w = line.words;
  if (w.size() < 7) {
    reason = "a sound needs FILE LENGTH LEVEL SEED LOOP and at least one voice";
    return false;
  }
  row.file = w[1];
  if (!fileNameOk(row.file)) {
    reason = "bad file name \"" + row.file + "\"";
    return false;
  }
  if (!parseNumber(w[2], row.length) || row.length < 0.01 || row.length > 30) {
    reason = "the length must be 0.01 to 30 seconds (" + w[2] + ")";
    return false;
  }
  if (!parseNumber(w[3], row.level) || row.level < -40 || row.level > -1) {
    reason = "the level must be -40 to -1 dB (" + w[3] + ")";
    return false;
  }
  long long seed = 0;
  if (!parseWhole(w[4], seed)) {
    reason = "the seed must be a whole number (" + w[4] + ")";
    return false;
  }
  // A negative seed wraps to a large unsigned value, which is just as repeatable.
  row.seed = uint64_t(seed);
  if (w[5] == "all") {
    row.loop = true, row.loopStart = 0, row.loopEnd = row.length;
  } else if (w[5] != "-") {
    const size_t colon = w[5].find(':');
    row.loop = true;
    // The colon test must come first, since the substr calls rely on a found position. The 1e-9
    // forgives rounding in an END equal to the length; planSound still caps the loop at the last
    // frame.
    if (colon == std::string::npos || !parseNumber(w[5].substr(0, colon), row.loopStart) ||
        !parseNumber(w[5].substr(colon + 1), row.loopEnd) || row.loopStart < 0 ||
        row.loopEnd > row.length + 1e-9 || row.loopEnd - row.loopStart < 0.05) {
      reason = "the loop must lie within the sound and last 0.05 s or more (" + w[5] + ")";
      return false;
    }
  }
  for (size_t i = 6; i < w.size(); ++i) {
    const size_t eq = w[i].find('=');
    if (eq == std::string::npos) {
      reason = "a voice setting is key=value (\"" + w[i] + "\")";
      return false;
    }
    const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
    // An osc word opens a new voice and still goes on to setVoice, which stores its source. Other
    // words change the newest voice.
    if (key == "osc") row.voices.emplace_back();
    else if (row.voices.empty()) {
      reason = "a voice starts with osc=SOURCE (\"" + w[i] + "\")";
      return false;
    }
    if (!setVoice(row.voices.back(), key, value, reason)) return false;
  }
  for (const Voice& v : row.voices)
    if (v.start >= row.length) {
      reason = "a voice starts after the sound ends";
      return false;
    }
  return true;
}

SoundPlan planSound(const SoundRow& row) {
  SoundPlan p;
  p.frames = framesOf(row.length);
  p.loop = row.loop;
  if (row.loop) {
    p.loopStart = framesOf(row.loopStart);
    // Minus one because loopEnd is inclusive: a 1 s sound looped whole has 22050 frames and a
    // loopEnd of 22049.
    p.loopEnd = std::min(framesOf(row.loopEnd), p.frames) - 1;
  }
  p.adpcm = wavePcm16Size(p.frames, p.loop) >= 65536;
  if (p.adpcm) {
    // Whole blocks: a loop on block starts, the rest padded with silence.
    const uint32_t b = kAdpcmBlockFrames;
    if (p.loop) {
      p.loopStart = uint32_t(std::llround(double(p.loopStart) / b)) * b;
      // Both ends go to the nearest block boundary, but the end stays at least one block after the
      // start, so the loop cannot become empty. A loop from 2.4 to 5.7 blocks becomes 2 to 6.
      const uint32_t end = std::max(p.loopStart + b, uint32_t(std::llround(double(p.loopEnd + 1) / b)) * b);
      p.loopEnd = end - 1;
      // A start rounded up to the sound's last boundary pushes the loop end one block past it, so
      // the frame count must grow to hold it.
      p.frames = std::max((p.frames + b - 1) / b * b, end);
    } else {
      p.frames = (p.frames + b - 1) / b * b;
    }
  }
  return p;
}

std::string makeSound(const SoundRow& row) {
  const SoundPlan p = planSound(row);
  // A looped sound is rendered only to its loop end, plus the tail for the crossfade. A one-shot
  // uses its own length, not the padded one, so that its closing fade falls on sound and not on
  // padding.
  const uint32_t fade = p.loop ? loopFade(p) : 0, sounding = p.loop ? p.loopEnd + 1 : framesOf(row.length);
  std::vector<double> x = renderVoices(row.voices, sounding + fade, kSoundRate, row.seed);
  // No offset: a high-pass at 15 Hz over the whole.
  {
    // This runs before the loop is joined, so the tail remains a smooth continuation of the frames
    // before it.
    const double a = std::exp(-2 * 3.14159265358979323846 * 15 / kSoundRate);
    double px = 0, py = 0;
    for (double& v : x) {
      const double y = a * (py + v - px);
      px = v, py = y, v = y;
    }
  }
  if (p.loop) {
    for (uint32_t i = 0; i < fade; ++i) {
      const double t = (i + 0.5) / fade, in = std::sin(t * 1.5707963267948966), out = std::cos(t * 1.5707963267948966);
      // The first loop frame becomes almost wholly the frame after loopEnd, so the jump back
      // sounds like playing on. The fade is at most a quarter of the loop, so it stays inside it.
      x[p.loopStart + i] = x[p.loopStart + i] * in + x[p.loopEnd + 1 + i] * out;
    }
  } else {
    // A one-shot ends at rest.
    const uint32_t tail = std::min<uint32_t>(66, sounding);
    // The last frame is multiplied by 0, and the ramp covers 66 frames, about 3 ms.
    for (uint32_t i = 0; i < tail; ++i) x[sounding - 1 - i] *= double(i) / tail;
  }
  // The tail is dropped before measuring, so it cannot affect the level.
  x.resize(sounding);
  // Level: the loudest 50 ms window's RMS at the table's level, peaks held
  // at 0.95 of full scale.
  const size_t window = std::min<size_t>(x.size(), kSoundRate / 20);
  // A running sum of squares gives each window's power without adding it up afresh. A sound
  // shorter than 50 ms is measured as a single window.
  double sum = 0, loudest = 0, peak = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sum += x[i] * x[i];
    if (i >= window) sum -= x[i - window] * x[i - window];
    if (i + 1 >= window) loudest = std::max(loudest, sum / double(window));
    peak = std::max(peak, std::fabs(x[i]));
  }
  // At -20 dB with a loudest RMS of 0.2 the scale is 0.1 / 0.2 = 0.5. A peak of 2.5 would then
  // reach 1.25, so the scale drops to 0.38 and the sound ends up quieter than its row asks.
  // Silence keeps scale 0, avoiding a division by zero.
  double scale = loudest > 0 ? std::pow(10.0, row.level / 20) / std::sqrt(loudest) : 0;
  if (peak * scale > 0.95) scale = 0.95 / peak;
  // Frames beyond the rendered ones stay zero, which is the silent block padding.
  std::vector<int16_t> frames(p.frames, 0);
  for (size_t i = 0; i < x.size(); ++i)
    frames[i] = int16_t(std::clamp<long>(std::lround(x[i] * scale * 32767), -32767, 32767));
  WaveSpec spec;
  spec.rate = kSoundRate;
  spec.adpcm = p.adpcm;
  spec.loop = p.loop;
  spec.loopStart = p.loopStart;
  spec.loopEnd = p.loopEnd;
  return p.adpcm ? waveAdpcm(spec, frames) : wavePcm16(spec, frames);
}

bool readSoundRow(const Line& line, std::vector<Job>& jobs, std::string& reason) {
  SoundRow row;
  if (!parseSoundRow(line, row, reason)) return false;
  Job j;
  j.output = "data/sound/sfx/" + row.file + ".caf";
  // The row is captured by value because the job runs after this function's local row is gone.
  j.make = [row](std::string& bytes, std::string&) {
    bytes = makeSound(row);
    return true;
  };
  jobs.push_back(std::move(j));
  return true;
}

}  // namespace sg
