// The eighteen effects through the effect form: each made by type, its
// parameters, texts and conventions, then measured responses of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_memory.h"
#include "audx_pluginfactory.h"
#include "audx_systemi.h"
#include "support/audx_effectrig.h"

namespace {

using AUDX::DSPI;
using audxtest::EffectRig;
using audxtest::Noise;
using audxtest::Sine;
using audxtest::ToneAmplitude;

// One row per effect: the type passed to `rig.make`, the name and parameter count its description
// must report, and whether it takes part in the comparison of fast paths with the general loop.
// Most tests below loop over these rows, so a new effect added here is picked up by each of those
// loops.
struct EffectCase {
  int type;
  const char* name;
  int parameters;
  bool filter;  // has fast paths for every channel processed
};

// Row order matters: row i is compared with the plugin factory's entry i, so a reordered table
// fails even when the same effects are registered.
const EffectCase kEffects[] = {
    {AUDX::AUDX_DSP_TYPE_OSCILLATOR, "AUDX Oscillator", 2, false},
    {AUDX::AUDX_DSP_TYPE_LOWPASS, "AUDX Lowpass", 2, true},
    {AUDX::AUDX_DSP_TYPE_ITLOWPASS, "AUDX IT Lowpass", 2, true},
    {AUDX::AUDX_DSP_TYPE_LOWPASS_SIMPLE, "AUDX Lowpass Simple", 1, true},
    {AUDX::AUDX_DSP_TYPE_HIGHPASS, "AUDX Highpass", 2, true},
    {AUDX::AUDX_DSP_TYPE_ECHO, "AUDX Echo", 5, true},
    {AUDX::AUDX_DSP_TYPE_DELAY, "AUDX Delay", 17, false},
    {AUDX::AUDX_DSP_TYPE_FLANGE, "AUDX Flange", 4, true},
    {AUDX::AUDX_DSP_TYPE_TREMOLO, "AUDX Tremolo", 8, false},
    {AUDX::AUDX_DSP_TYPE_DISTORTION, "AUDX Distortion", 1, true},
    {AUDX::AUDX_DSP_TYPE_NORMALIZE, "AUDX Normalize", 3, true},
    {AUDX::AUDX_DSP_TYPE_PARAMEQ, "AUDX ParamEQ", 3, true},
    {AUDX::AUDX_DSP_TYPE_PITCHSHIFT, "AUDX Pitch Shifter", 4, false},
    {AUDX::AUDX_DSP_TYPE_CHORUS, "AUDX Chorus", 8, true},
    {AUDX::AUDX_DSP_TYPE_REVERB, "AUDX Reverb", 6, false},
    {AUDX::AUDX_DSP_TYPE_ITECHO, "AUDX IT Echo", 5, false},
    {AUDX::AUDX_DSP_TYPE_COMPRESSOR, "AUDX Compressor", 4, true},
    {AUDX::AUDX_DSP_TYPE_SFXREVERB, "SFX Reverb", 15, false},
};

// Reads only the text, passing null for the value. The buffer starts zeroed and the result code is
// dropped, so a call that writes nothing shows up as an empty string.
std::string text(DSPI* u, int index) {
  char t[32] = {};
  u->getParameter(index, nullptr, t, sizeof t);
  return t;
}

TEST(Effects, EighteenAreRegisteredInOrderAndMadeByType) {
  EffectRig rig;
  int count = 0;
  ASSERT_EQ(rig.sys.mPluginFactory->getNumDSPs(&count), AUDX_OK);
  // This must stop the test on a mismatch, because the loop below indexes both the table and the
  // factory up to 18.
  ASSERT_EQ(count, 18);
  for (int i = 0; i < 18; ++i) {
    const EffectCase& c = kEffects[i];
    SCOPED_TRACE(c.name);
    unsigned int handle = 0;
    AUDX::AUDX_DSP_DESCRIPTION_EX* d = nullptr;
    rig.sys.mPluginFactory->getDSPHandle(i, &handle);
    rig.sys.mPluginFactory->getDSP(handle, &d);
    EXPECT_STREQ(d->name, c.name);
    EXPECT_EQ(d->type, c.type);
    EXPECT_EQ(d->version, 0x10100u);
    DSPI* u = rig.make(c.type);
    ASSERT_NE(u, nullptr);
    int n = 0;
    u->getNumParameters(&n);
    EXPECT_EQ(n, c.parameters);
    int type = 0;
    u->getType(&type);
    EXPECT_EQ(type, c.type);
  }
  // The mixer unit can be made by type although it is not among the eighteen registered entries
  // checked above.
  DSPI* mixer = rig.make(AUDX::AUDX_DSP_TYPE_MIXER);
  ASSERT_NE(mixer, nullptr);
  EXPECT_STREQ(mixer->description().name, "AUDX Mixer unit");
  DSPI* none = nullptr;
  // Type 14 has no plugin behind it, so creation must report that and leave the caller's pointer
  // null.
  EXPECT_EQ(rig.sys.createDSPByType(14, &none), AUDX_ERR_PLUGIN_MISSING);
  EXPECT_EQ(none, nullptr);
}

TEST(Effects, DefaultsClampingInfoAndRefusedValues) {
  EffectRig rig;
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE(c.name);
    DSPI* u = rig.make(c.type);
    ASSERT_NE(u, nullptr);
    const AUDX::AUDX_DSP_PARAMETERDESC* p = u->description().paramdesc;
    for (int i = 0; i < c.parameters; ++i) {
      SCOPED_TRACE(p[i].name);
      // The tolerance grows with the default: for a default of 5000 it is about 0.5, for a default
      // of 0 it is 0.0001.
      EXPECT_NEAR(rig.get(u, i), p[i].defaultval, 1e-4f * (1.0f + std::fabs(p[i].defaultval)));
      char name[16], label[16], help[400];
      float mn = 0, mx = 0;
      ASSERT_EQ(u->getParameterInfo(i, name, label, help, sizeof help, &mn, &mx), AUDX_OK);
      EXPECT_STREQ(name, p[i].name);
      EXPECT_STREQ(label, p[i].label);
      EXPECT_STREQ(help, p[i].description);
      EXPECT_EQ(mn, p[i].min);
      EXPECT_EQ(mx, p[i].max);
      // Both ends clamp; the read back value stays in range.
      for (float v : {-1e9f, 1e9f}) {
        ASSERT_EQ(u->setParameter(i, v), AUDX_OK);
        rig.sys.flushDSPConnectionRequests(true);
        const float got = rig.get(u, i);
        // The reverb reports values scaled back from its model (float rounding).
        const float slack = 1e-5f * (1.0f + std::fabs(p[i].max) + std::fabs(p[i].min));
        // The slack follows the size of the range: limits of 0 and 100 would allow about 0.001
        // beyond either end.
        EXPECT_GE(got, p[i].min - slack);
        EXPECT_LE(got, p[i].max + slack);
      }
      // NaN fails every ordered comparison, so a clamp built on comparisons alone could let it
      // through. It has to be refused rather than clamped.
      EXPECT_EQ(u->setParameter(i, std::nanf("")), AUDX_ERR_INVALID_PARAM);
      const std::string t = text(u, i);
      EXPECT_FALSE(t.empty());
      // At most 15 characters, so the text and its terminator fit a 16-byte buffer even though the
      // helper offers 32 bytes.
      EXPECT_LT(t.size(), 16u);
    }
    // The count itself is the first index out of range; -1 checks the other side, since indices
    // are signed.
    EXPECT_EQ(u->setParameter(c.parameters, 1.0f), AUDX_ERR_INVALID_PARAM);
    EXPECT_EQ(u->setParameter(-1, 1.0f), AUDX_ERR_INVALID_PARAM);
    // Both outputs are optional: a valid index with nowhere to write still succeeds.
    EXPECT_EQ(u->getParameter(0, nullptr, nullptr, 0), AUDX_OK);
    EXPECT_EQ(u->getParameterInfo(c.parameters, nullptr, nullptr, nullptr, 0, nullptr, nullptr), AUDX_ERR_INVALID_PARAM);
  }
}

TEST(Effects, ParameterTexts) {
  EffectRig rig;
  struct Case {
    int type, index;
    float set;  // NaN: the default
    const char* text;
  };
  const float keep = std::nanf("");
  // Texts show the value the effect settled on, not the one asked for: the pitch shifter turns 300
  // into 512 and 8 into 4. Switches read as words, with 0.3 giving NORMAL and 0.7 giving FREEZE.
  const Case cases[] = {
      {AUDX::AUDX_DSP_TYPE_HIGHPASS, 0, keep, "5000.00"},
      {AUDX::AUDX_DSP_TYPE_OSCILLATOR, 0, keep, "sine"},
      {AUDX::AUDX_DSP_TYPE_OSCILLATOR, 0, 4.0f, "triangle"},
      {AUDX::AUDX_DSP_TYPE_ECHO, 1, keep, "50.0"},
      {AUDX::AUDX_DSP_TYPE_ECHO, 2, 2.0f, "2"},
      {AUDX::AUDX_DSP_TYPE_ITECHO, 4, keep, "off"},
      {AUDX::AUDX_DSP_TYPE_ITECHO, 4, 0.7f, "on"},
      {AUDX::AUDX_DSP_TYPE_ITECHO, 0, keep, "50.0"},
      {AUDX::AUDX_DSP_TYPE_PITCHSHIFT, 1, 300.0f, "512"},
      {AUDX::AUDX_DSP_TYPE_PITCHSHIFT, 2, 8.0f, "4"},
      {AUDX::AUDX_DSP_TYPE_PITCHSHIFT, 0, keep, "1.00"},
      {AUDX::AUDX_DSP_TYPE_REVERB, 0, keep, "0.50"},
      {AUDX::AUDX_DSP_TYPE_REVERB, 5, 0.7f, "FREEZE"},
      {AUDX::AUDX_DSP_TYPE_REVERB, 5, 0.3f, "NORMAL"},
      {AUDX::AUDX_DSP_TYPE_FLANGE, 0, keep, "45.0"},
      {AUDX::AUDX_DSP_TYPE_SFXREVERB, 1, keep, "-10000"},
      {AUDX::AUDX_DSP_TYPE_DELAY, 16, keep, "10.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets a new unit, so a value set by one case cannot stand in for the default that
    // another expects.
    DSPI* u = rig.make(c.type);
    // NaN is the one value that differs from itself, so this skips the set and leaves the default
    // in place.
    if (c.set == c.set) u->setParameter(c.index, c.set);
    EXPECT_EQ(text(u, c.index), c.text);
  }
}

// Every effect but the generator: null input, an empty mask and channels 16
// and up are the form's conventions.
TEST(Effects, NullInputEmptyMaskAndEighteenChannels) {
  EffectRig rig;
  for (const EffectCase& c : kEffects) {
    if (c.type == AUDX::AUDX_DSP_TYPE_OSCILLATOR) continue;
    SCOPED_TRACE(c.name);
    DSPI* u = rig.make(c.type);
    // The fill of 7 is a marker: after a read with null input, any other value means the output
    // was written.
    std::vector<float> out(64 * 2, 7.0f);
    // The callback is called directly here and receives only the state, so the state must point
    // back to its unit first.
    u->mState.instance = u;
    EXPECT_EQ(u->description().read(&u->mState, nullptr, out.data(), 64, 2, 2), AUDX_OK);
    for (float v : out) ASSERT_EQ(v, 7.0f);

    const std::vector<float> stereo = Noise(512, 2, 3);
    u->mState.speakermask = 0;
    EXPECT_EQ(rig.run(u, stereo, 2), stereo);
    // Bits above the input's channels do not count.
    u->mState.speakermask = 0xFFFC;
    // 0xFFFC clears bits 0 and 1 and sets the rest. For stereo input that selects no channel, so
    // the result must equal the input exactly, as with mask 0.
    EXPECT_EQ(rig.run(u, stereo, 2), stereo);

    // The mask has 16 bits, so even with all of them set, channels 16 and 17 of an 18-channel
    // frame cannot be selected and must pass through bit for bit.
    u->mState.speakermask = 0xFFFF;
    const std::vector<float> wide = Noise(700, 18, 5);
    const std::vector<float> got = rig.run(u, wide, 18);
    ASSERT_EQ(got.size(), wide.size());
    for (size_t f = 0; f < 700; ++f) {
      ASSERT_EQ(got[f * 18 + 16], wide[f * 18 + 16]);
      ASSERT_EQ(got[f * 18 + 17], wide[f * 18 + 17]);
    }
    // Zero frames, one channel, and a block above the system's block length.
    EXPECT_EQ(u->description().read(&u->mState, out.data(), out.data(), 0, 2, 2), AUDX_OK);
    // The same unit drops from 18 channels to one and then goes to two, which exercises a change
    // of channel count on a unit already in use. The output is not compared.
    rig.run(u, Noise(100, 1, 9), 1);
    rig.run(u, Noise(3000, 2, 11), 2);
  }
}

TEST(Effects, FastPathsEqualTheGeneralLoop) {
  // Lines sized for the mixer's channels hold the wider input too.
  EffectRig rig(48000, 16);
  for (const EffectCase& c : kEffects) {
    if (!c.filter) continue;
    SCOPED_TRACE(c.name);
    for (int n : {1, 2, 6, 8}) {
      SCOPED_TRACE(n);
      DSPI* fast = rig.make(c.type);
      // The mask set below covers channels 0 to n - 1: for n = 6 it is 0x3F, leaving the seventh
      // channel present but unprocessed.
      DSPI* general = rig.make(c.type);
      // The general loop runs when one more channel is present but not processed.
      general->mState.speakermask = static_cast<unsigned short>((1u << n) - 1u);
      const std::vector<float> in = Noise(2048, n, 17);
      std::vector<float> wider(2048 * static_cast<size_t>(n + 1));
      for (size_t f = 0; f < 2048; ++f)
        for (int ch = 0; ch <= n; ++ch) wider[f * (n + 1) + ch] = ch < n ? in[f * n + ch] : 0.25f;
      const std::vector<float> a = rig.run(fast, in, n);
      const std::vector<float> b = rig.run(general, wider, n + 1);
      for (size_t f = 0; f < 2048; ++f) {
        // A small tolerance is allowed here, unlike the sweep and tremolo tests below, which
        // demand equal samples.
        for (int ch = 0; ch < n; ++ch) ASSERT_NEAR(a[f * n + ch], b[f * (n + 1) + ch], 1e-6f);
        // The added channel is outside the mask, so its constant 0.25 must come out untouched.
        ASSERT_EQ(b[f * (n + 1) + n], 0.25f);
      }
    }
  }
}

TEST(Effects, DeepSweepsOverShortLinesEqualTheGeneralLoop) {
  // Taps reaching the line frames written a frame or two before, with
  // feedback, in blocks of uneven length: the stereo path must equal the
  // general loop sample for sample.
  struct Sweep {
    int type;
    // Pairs of parameter index and value, applied in this order to both units before any audio
    // runs.
    std::vector<std::pair<int, float>> parameters;
  };
  const Sweep kSweeps[] = {
      {AUDX::AUDX_DSP_TYPE_CHORUS, {{4, 1.0f}, {5, 20.0f}, {6, 1.0f}, {7, 0.9f}}},
      {AUDX::AUDX_DSP_TYPE_CHORUS, {{4, 0.2f}, {5, 13.0f}, {6, 0.7f}, {7, 0.5f}}},
      // The shortest line: 4 frames, taps reaching 6 frames on.
      {AUDX::AUDX_DSP_TYPE_CHORUS, {{4, 0.0f}, {5, 20.0f}, {6, 1.0f}, {7, 0.9f}}},
      {AUDX::AUDX_DSP_TYPE_FLANGE, {{2, 1.0f}, {3, 20.0f}}},
  };
  EffectRig rig(48000, 16);
  const std::vector<float> in = Noise(4096, 2, 5, 0.9f);
  std::vector<float> wider(4096 * 3);
  for (size_t f = 0; f < 4096; ++f) {
    wider[f * 3] = in[f * 2];
    wider[f * 3 + 1] = in[f * 2 + 1];
    wider[f * 3 + 2] = 0.25f;
  }
  for (const Sweep& s : kSweeps) {
    // Blocks of 37 frames cut the 4096 into 110 whole blocks and one of 26, so line positions
    // carry across odd boundaries; 1024 divides evenly.
    for (unsigned int block : {37u, 1024u}) {
      SCOPED_TRACE(testing::Message() << s.type << " " << s.parameters[0].second << " block " << block);
      DSPI* fast = rig.make(s.type);
      DSPI* general = rig.make(s.type);
      for (const auto& [index, value] : s.parameters) {
        fast->setParameter(index, value);
        general->setParameter(index, value);
      }
      // Mask 0x3 leaves the third channel unprocessed, which sends this unit through the general
      // loop.
      general->mState.speakermask = 0x3;
      const std::vector<float> a = rig.runBlocks(fast, in, 2, block);
      const std::vector<float> b = rig.runBlocks(general, wider, 3, block);
      for (size_t f = 0; f < 4096; ++f)
        for (int ch = 0; ch < 2; ++ch) ASSERT_EQ(a[f * 2 + ch], b[f * 3 + ch]) << f << " " << ch;
    }
  }
}

TEST(Effects, TremoloRampsEqualTheGeneralLoop) {
  // Without spread every channel follows one phase, so the fixed widths'
  // channels must equal the same channels of a wider input, which takes the
  // channel-at-a-time loop.
  EffectRig rig;
  for (int n : {1, 2, 6, 8}) {
    SCOPED_TRACE(n);
    // The wider input must not itself be a fixed width. One channel goes to 3 because 2 has its
    // own path; 2, 6 and 8 become 3, 7 and 9.
    const int wide = n == 1 ? 3 : n + 1;
    DSPI* fast = rig.make(AUDX::AUDX_DSP_TYPE_TREMOLO);
    DSPI* general = rig.make(AUDX::AUDX_DSP_TYPE_TREMOLO);
    for (DSPI* u : {fast, general}) {
      u->setParameter(0, 20.0f);
      u->setParameter(2, 0.5f);
      u->setParameter(3, 0.3f);
      u->setParameter(5, 0.2f);
    }
    // The narrow input is copied out of the wide one, so both units see identical samples on the
    // channels compared.
    const std::vector<float> wider = Noise(4096, wide, 23);
    std::vector<float> in(4096 * static_cast<size_t>(n));
    for (size_t f = 0; f < 4096; ++f)
      for (int ch = 0; ch < n; ++ch) in[f * n + ch] = wider[f * wide + ch];
    const std::vector<float> a = rig.runBlocks(fast, in, n, 1000);
    const std::vector<float> b = rig.runBlocks(general, wider, wide, 1000);
    for (size_t f = 0; f < 4096; ++f)
      for (int ch = 0; ch < n; ++ch) ASSERT_EQ(a[f * n + ch], b[f * wide + ch]) << f << " " << ch;
  }
}

TEST(Effects, ASecondUnitIsIndependentOfTheFirst) {
  EffectRig rig;
  const std::vector<float> loud = Noise(4096, 2, 21, 0.9f);
  const std::vector<float> probe = Sine(440.0f, 48000, 4096, 2);
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE(c.name);
    DSPI* first = rig.make(c.type);
    // The second unit is made before the first runs and the fresh one after the probe. State
    // shared between units would carry the loud noise into the second's output and make it differ
    // from the fresh unit's.
    DSPI* second = rig.make(c.type);
    rig.runBlocks(first, loud, 2, 1024);
    const std::vector<float> a = rig.runBlocks(second, probe, 2, 1024);
    DSPI* fresh = rig.make(c.type);
    const std::vector<float> b = rig.runBlocks(fresh, probe, 2, 1024);
    EXPECT_EQ(a, b);
  }
}

TEST(Effects, MemoryIsReportedOncePerTrackingPassUnderCategory14) {
  EffectRig rig;
  for (int type : {AUDX::AUDX_DSP_TYPE_ECHO, AUDX::AUDX_DSP_TYPE_PITCHSHIFT, AUDX::AUDX_DSP_TYPE_SFXREVERB,
                   AUDX::AUDX_DSP_TYPE_LOWPASS}) {
    SCOPED_TRACE(type);
    DSPI* u = rig.make(type);
    AUDX::MemoryTracker t;
    u->mState.instance = u;
    u->description().getmemoryused(&u->mState, &t);
    const unsigned int once = t.counter(14);
    u->description().getmemoryused(&u->mState, &t);
    EXPECT_EQ(t.counter(14), once);
    // A null tracker clears the unit's mark that it was already counted. If one pass reports 1000
    // bytes, the counter reads 1000, stays at 1000 on a repeat, then reaches 2000 after this call.
    u->description().getmemoryused(&u->mState, nullptr);
    u->description().getmemoryused(&u->mState, &t);
    EXPECT_EQ(t.counter(14), 2 * once);
    // The lowpass is exempt because it may report nothing; the checks above then hold with zero.
    if (type != AUDX::AUDX_DSP_TYPE_LOWPASS) {
      EXPECT_GT(once, 0u);
    }
  }
}

}  // namespace
