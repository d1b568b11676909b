// The MIDI synthesiser beside an independent player: tw-soundgen writes the
// game's instruments as a DLS collection and its tunes as MIDI files; both
// players render them from the same collection (the other with reverb and
// chorus off and linear interpolation) and the renders are compared for
// note onsets and pitch after matching their overall level.
// Long cases: shard 1 (see tw_test in cmake/Tarnwick.cmake).
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audx_output.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "support/audx_midiwriters.h"
#include "support/audx_musicanchor.h"

namespace {

using namespace AUDX;

constexpr int kMidiAnchorRate = 44100;

std::string MidiAnchorScratch() {
  return (std::filesystem::temp_directory_path() / ("audx_midi_anchor_" + std::to_string(getpid()))).string();
}

// Mono (the mean of the two channels) of `seconds` by our reader.
std::vector<float> MidiRenderOurs(const std::string& midi, const std::string& dls, double seconds) {
  System* handle = nullptr;
  SystemI* sys = nullptr;
  AUDX_System_Create(&handle);
  SystemI::validate(handle, &sys);
  handle->setSoftwareFormat(kMidiAnchorRate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
  handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
  EXPECT_EQ(handle->init(16, 0, nullptr), AUDX_OK);
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.dlsname = dls.c_str();
  SoundI* s = nullptr;
  std::vector<float> mono;
  if (sys->createSound(midi.c_str(), AUDX_CREATESTREAM | AUDX_SOFTWARE | AUDX_OPENONLY, &info, &s) == AUDX_OK) {
    s->mCodec->setPosition(0, 0, AUDX_TIMEUNIT_PCM);
    const unsigned int frames = static_cast<unsigned int>(seconds * kMidiAnchorRate);
    std::vector<float> stereo(static_cast<size_t>(frames) * 2);
    unsigned int got = 0;
    s->mCodec->read(stereo.data(), frames * 8, &got);
    mono.resize(frames);
    for (unsigned int i = 0; i < frames; ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    s->release(true);
  }
  handle->release();
  return mono;
}

std::vector<float> MidiRenderAnchor(const std::string& midi, const std::string& dls, double seconds) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kMidiAnchorRate);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  // DLS Level 1 has no filter: the anchor's default velocity-to-cutoff
  // modulator goes.
  fluid_mod_t* mod = new_fluid_mod();
  fluid_mod_set_source1(mod, FLUID_MOD_VELOCITY, FLUID_MOD_GC | FLUID_MOD_LINEAR | FLUID_MOD_UNIPOLAR | FLUID_MOD_NEGATIVE);
  fluid_mod_set_source2(mod, FLUID_MOD_VELOCITY, FLUID_MOD_GC | FLUID_MOD_SWITCH | FLUID_MOD_UNIPOLAR | FLUID_MOD_POSITIVE);
  fluid_mod_set_dest(mod, GEN_FILTERFC);
  fluid_synth_remove_default_mod(synth, mod);
  delete_fluid_mod(mod);
  std::vector<float> mono;
  if (fluid_synth_sfload(synth, dls.c_str(), 1) >= 0) {
    fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_LINEAR);
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add(player, midi.c_str());
    fluid_player_play(player);
    const int frames = static_cast<int>(seconds * kMidiAnchorRate);
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int at = 0; at < frames; at += 512) {
      const int n = std::min(512, frames - at);
      fluid_synth_write_float(synth, n, left.data() + at, 0, 1, right.data() + at, 0, 1);
    }
    mono.resize(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) mono[static_cast<size_t>(i)] = 0.5f * (left[static_cast<size_t>(i)] + right[static_cast<size_t>(i)]);
    delete_fluid_player(player);
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return mono;
}

double MidiRms(const std::vector<float>& x) {
  double e = 0;
  for (float v : x) e += static_cast<double>(v) * v;
  return x.empty() ? 0 : std::sqrt(e / static_cast<double>(x.size()));
}

constexpr int kMidiFrame = kMidiAnchorRate / 500;  // 2 ms

// The energy (dB) of the first difference in 2 ms frames, and each frame's
// rise above the mean of the 40 ms before it.
struct MidiFlux {
  std::vector<double> energy, rise;
  double top = 0;
};
MidiFlux MidiFluxOf(const std::vector<float>& x) {
  MidiFlux m;
  for (size_t at = kMidiFrame; at + kMidiFrame <= x.size(); at += kMidiFrame) {
    double e = 0;
    for (size_t i = at; i < at + kMidiFrame; ++i) e += std::pow(static_cast<double>(x[i]) - x[i - 1], 2);
    m.energy.push_back(10 * std::log10(e / kMidiFrame + 1e-12));
  }
  m.top = m.energy.empty() ? 0 : *std::max_element(m.energy.begin(), m.energy.end());
  m.rise.assign(m.energy.size(), 0.0);
  for (size_t f = 20; f < m.energy.size(); ++f) {
    double before = 0;
    for (size_t k = f - 20; k < f; ++k) before += std::pow(10.0, m.energy[k] / 10);
    m.rise[f] = m.energy[f] - 10 * std::log10(before / 20);
  }
  return m;
}

// Note onsets (sample positions): a frame 9 dB above the previous 40 ms and
// within 40 dB of the loudest frame starts a note, at most one every 60 ms.
std::vector<int> MidiOnsets(const std::vector<float>& x) {
  const MidiFlux m = MidiFluxOf(x);
  std::vector<int> out;
  int last = -1000;
  for (size_t f = 20; f < m.energy.size(); ++f) {
    if (m.rise[f] > 9 && m.energy[f] > m.top - 40 && static_cast<int>(f) - last >= 30) {
      out.push_back(static_cast<int>(f * kMidiFrame + kMidiFrame));
      last = static_cast<int>(f);
    }
  }
  return out;
}

// Where two renders' attacks line up: the positive rises (within 40 dB of
// the loudest frame) of both, correlated at lags up to 100 ms; the lag in
// frames with the highest normalised correlation, that correlation, and the
// highest at lags of 40 ms or more.
struct MidiAttackMatch {
  int lag = 0;
  double peak = -1, offPeak = -1;
};
MidiAttackMatch MidiAttackLag(const std::vector<float>& a, const std::vector<float>& b) {
  auto strength = [](const std::vector<float>& x) {
    const MidiFlux m = MidiFluxOf(x);
    std::vector<double> s(m.rise.size());
    for (size_t f = 0; f < s.size(); ++f) s[f] = m.energy[f] > m.top - 40 ? std::max(0.0, m.rise[f]) : 0.0;
    return s;
  };
  const std::vector<double> x = strength(a), y = strength(b);
  const int n = static_cast<int>(std::min(x.size(), y.size()));
  double xx = 0, yy = 0;
  for (int i = 0; i < n; ++i) {
    xx += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
    yy += y[static_cast<size_t>(i)] * y[static_cast<size_t>(i)];
  }
  MidiAttackMatch best;
  for (int lag = -50; lag <= 50; ++lag) {
    double xy = 0;
    for (int i = std::max(0, -lag); i < n && i + lag < n; ++i)
      xy += x[static_cast<size_t>(i)] * y[static_cast<size_t>(i + lag)];
    const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    if (c > best.peak) {
      best.lag = lag;
      best.peak = c;
    }
    if (std::abs(lag) >= 20) best.offPeak = std::max(best.offPeak, c);
  }
  return best;
}

// The share of `a`'s onsets with one of `b`'s within `tolerance` samples.
double MidiMatched(const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
  if (a.empty()) return 0;
  int n = 0;
  for (int t : a) {
    auto it = std::lower_bound(b.begin(), b.end(), t - tolerance);
    if (it != b.end() && *it <= t + tolerance) ++n;
  }
  return static_cast<double>(n) / static_cast<double>(a.size());
}

// The fundamental of a steady stretch: the autocorrelation's first peak,
// refined at its eighth multiple with a parabola.
double MidiFundamental(const std::vector<float>& x, int from, int length) {
  auto corr = [&](int lag) {
    double s = 0;
    for (int i = from; i < from + length; ++i) s += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i + lag)];
    return s;
  };
  int best = 0;
  double bestValue = 0;
  const double zero = corr(0);
  for (int lag = kMidiAnchorRate / 2000; lag < kMidiAnchorRate / 40; ++lag) {
    const double c = corr(lag);
    if (c > 0.8 * zero && c > corr(lag - 1) && c >= corr(lag + 1)) {
      best = lag;
      bestValue = c;
      break;
    }
  }
  if (!best || bestValue <= 0) return 0;
  int peak = best * 8;
  for (int lag = peak - best / 4; lag <= peak + best / 4; ++lag)
    if (corr(lag) > corr(peak)) peak = lag;
  const double a = corr(peak - 1), b = corr(peak), c = corr(peak + 1);
  const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
  return kMidiAnchorRate * 8.0 / (peak + shift);
}

struct MidiAnchorSet {
  std::string folder = MidiAnchorScratch();
  bool made = audxtest::RunSoundgen("--midi", folder);
  ~MidiAnchorSet() { std::filesystem::remove_all(folder); }
  std::string dls() const { return folder + "/instruments.dls"; }
};

// Every clear onset of the anchor's render has one of ours within 12 ms.
// (Ours finds more: the anchor darkens soft attacks with its own filter
// modulators, which DLS Level 1 does not have, so in the menu's soft pads it
// finds only one; the attack correlation covers those.)
TEST(AudxMidiAnchor, TunesHaveTheAnchorsOnsets) {
  MidiAnchorSet set;
  ASSERT_TRUE(set.made);
  size_t anchorOnsets = 0;
  for (const char* tune : {"city", "menu"}) {
    SCOPED_TRACE(tune);
    const std::string midi = set.folder + "/" + tune + ".mid";
    std::vector<float> ours = MidiRenderOurs(midi, set.dls(), 20.0);
    std::vector<float> theirs = MidiRenderAnchor(midi, set.dls(), 20.0);
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(theirs.empty());
    const double gain = MidiRms(ours) / std::max(1e-9, MidiRms(theirs));
    for (float& v : theirs) v = static_cast<float>(v * gain);
    std::vector<int> a = MidiOnsets(ours), b = MidiOnsets(theirs);
    const int tolerance = kMidiAnchorRate * 12 / 1000;
    std::printf("%s: %zu onsets ours, %zu the anchor's; %.0f %% and %.0f %% within 12 ms; level %.1f dB apart\n", tune,
                a.size(), b.size(), 100 * MidiMatched(a, b, tolerance), 100 * MidiMatched(b, a, tolerance), 20 * std::log10(gain));
    // Every attack, the soft ones the detector above misses included: the
    // two renders' rises line up within 12 ms, and clearly better there than
    // at any offset of 40 ms or more.
    const MidiAttackMatch attacks = MidiAttackLag(ours, theirs);
    std::printf("%s: attacks line up at %d ms (correlation %.2f, %.2f at 40 ms or more)\n", tune, 2 * attacks.lag,
                attacks.peak, attacks.offPeak);
    EXPECT_LE(std::abs(attacks.lag) * 2, 12);
    EXPECT_GT(attacks.peak, 1.25 * attacks.offPeak);
    anchorOnsets += b.size();
    EXPECT_GE(a.size(), b.size());
    EXPECT_GE(MidiMatched(b, a, tolerance), 0.9);
  }
  EXPECT_GE(anchorOnsets, 20u);
}

TEST(AudxMidiAnchor, EveryProgramPlaysAtTheAnchorsPitch) {
  MidiAnchorSet set;
  ASSERT_TRUE(set.made);
  const std::string midi = set.folder + "/note.mid";
  for (int program = 0; program < 4; ++program) {
    for (int key : {48, 60, 72}) {
      SCOPED_TRACE("program " + std::to_string(program) + ", key " + std::to_string(key));
      audxtest::MidiBytes song = audxtest::WriteMidi(
          96, {audxtest::MidiTrack({{0, {0xC0, static_cast<unsigned char>(program)}}, audxtest::NoteOn(0, 0, key, 127),
                                    audxtest::NoteOff(200, 0, key)})});
      ASSERT_TRUE(audxtest::WriteFile(midi, song));
      std::vector<float> ours = MidiRenderOurs(midi, set.dls(), 1.0);
      std::vector<float> theirs = MidiRenderAnchor(midi, set.dls(), 1.0);
      ASSERT_FALSE(ours.empty());
      ASSERT_FALSE(theirs.empty());
      const double f0 = MidiFundamental(ours, kMidiAnchorRate / 5, kMidiAnchorRate / 4);
      const double f1 = MidiFundamental(theirs, kMidiAnchorRate / 5, kMidiAnchorRate / 4);
      ASSERT_GT(f0, 0);
      ASSERT_GT(f1, 0);
      std::printf("program %d key %d: ours %.2f Hz, the anchor's %.2f Hz (%.1f cents apart)\n", program, key, f0, f1,
                  1200 * std::log2(f0 / f1));
      EXPECT_NEAR(1200 * std::log2(f0 / f1), 0.0, 5.0);
    }
  }
}

}  // namespace
