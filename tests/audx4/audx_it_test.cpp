// IT songs written by the small writer, opened by the system's own readers
// on the silent non-real-time output and stepped tick by tick.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
// Long cases: shard 1 (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audx_codec.h"
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_it_song.h"
#include "audx_metadata.h"
#include "audx_pluginfactory.h"
#include "audx_sample.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "support/audx_itwriter.h"
#include "support/audx_songrig.h"

namespace {

using namespace AUDX;
using namespace audxtest;

struct ITPlayer : SongRig {
  SongIT* song() const { return static_cast<SongIT*>(MusicSong::fromState(&codec->mState)); }
  MusicVirtualChannel* voice(int channel) const { return song()->mChannels[channel].voice; }
  float frequency(int channel) const {
    float f = 0;
    if (MusicVirtualChannel* v = voice(channel)) v->channel.getFrequency(&f);
    return f;
  }
  float volume(int channel) const {
    float f = 0;
    if (MusicVirtualChannel* v = voice(channel)) v->channel.getVolume(&f);
    return f;
  }
  bool playing(MusicVirtualChannel* v) const {
    bool p = false;
    if (v) v->channel.isPlaying(&p);
    return p;
  }
  int voicesOf(int channel) const {
    int n = 0;
    song()->eachVoice(song()->mChannels[channel], [&](MusicVirtualChannel*) { ++n; });
    return n;
  }
};

std::vector<int16_t> Square(int length, int period, int amplitude = 100) {
  std::vector<int16_t> d(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) d[static_cast<size_t>(i)] = (i % period) < period / 2 ? amplitude : -amplitude;
  return d;
}

ITSampleSpec LoopedSample() {
  ITSampleSpec s;
  s.data = Square(256, 32);
  s.loop = true;
  s.loopBegin = 0;
  s.loopEnd = 256;
  return s;
}

// A song of one looping sample, with one instrument when `withInstrument`.
ITWriter OneSample(bool withInstrument) {
  ITWriter w;
  w.samples.push_back(LoopedSample());
  if (withInstrument) w.instruments.push_back({});
  return w;
}

float Peak(const std::vector<float>& v) {
  float m = 0;
  for (float x : v) m = std::max(m, std::fabs(x));
  return m;
}

// ---- Reader ----

TEST(AudxIt, OrderListsPatternsAndHeaderFields) {
  ITPlayer p;
  struct Orders {
    std::vector<int> list;
    int kept;
  };
  const Orders cases[] = {{{255, 255}, 1}, {{0, 255, 1, 255, 255}, 3}, {{0, 254, 0}, 3}};
  for (const Orders& c : cases) {
    ITWriter w = OneSample(false);
    w.orders = c.list;
    w.addPattern(32);
    ASSERT_EQ(p.open(w.write()), AUDX_OK);
    EXPECT_EQ(p.song()->mNumOrders, c.kept);
  }
  // Pattern 1 with offset 0 and pattern 5 (beyond the count) are 64 empty
  // rows; the written pattern keeps its own rows.
  ITWriter w = OneSample(false);
  w.rows = {32};
  w.patterns = {std::vector<ITCell>(32 * 64)};
  w.addPattern(16);
  w.emptyPattern[1] = true;
  w.orders = {0, 1, 5};
  w.speed = 3;
  w.tempo = 150;
  w.at(0, 0, 0) = {60, 1, 255, 0, 0};
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  SongIT* s = p.song();
  EXPECT_EQ(s->rowsAt(0), 32);
  EXPECT_EQ(s->rowsAt(1), 64);
  EXPECT_EQ(s->rowsAt(2), 64);
  EXPECT_EQ(s->mDefaultSpeed, 3);
  EXPECT_EQ(s->mDefaultTempo, 150);
  // A volume-column byte of 255 reads as empty.
  EXPECT_EQ(s->mPatterns[0].cells[0].volume, 0);
  EXPECT_EQ(s->mPatterns[0].cells[0].note, 61);
}

TEST(AudxIt, OversizedTablesAndBadHeadersAreRefused) {
  ITPlayer p;
  ModuleBytes good = OneSample(true).write();
  struct Patch {
    size_t at;
    int value;
  };
  const Patch counts[] = {{34, 257}, {36, 256}, {38, 257}};
  for (const Patch& c : counts) {
    ModuleBytes b = good;
    b[c.at] = static_cast<unsigned char>(c.value & 0xFF);
    b[c.at + 1] = static_cast<unsigned char>(c.value >> 8);
    EXPECT_EQ(p.open(b), AUDX_ERR_FORMAT) << c.at;
  }
  // The instrument and sample signatures.
  for (const char* sig : {"IMPI", "IMPS"}) {
    ModuleBytes b = good;
    auto it = std::search(b.begin() + 192, b.end(), sig, sig + 4);
    ASSERT_NE(it, b.end());
    *it = 'X';
    EXPECT_EQ(p.open(b), AUDX_ERR_FORMAT) << sig;
  }
}

TEST(AudxIt, SamplesDecodeLoopAndKeepTheirRates) {
  ITPlayer p;
  ITWriter w;
  // 0: loop begin = end plays without a loop; C5 speed 0 means 8363.
  ITSampleSpec a = LoopedSample();
  a.loopBegin = a.loopEnd = 100;
  a.c5 = 0;
  w.samples.push_back(a);
  // 1: stereo 8-bit signed, left block then right block.
  ITSampleSpec st;
  st.stereo = true;
  for (int i = 0; i < 1000; ++i) st.data.push_back(static_cast<int16_t>(i % 100));
  for (int i = 0; i < 1000; ++i) st.data.push_back(static_cast<int16_t>(-(i % 100)));
  w.samples.push_back(st);
  // 2: unsigned 8-bit data (convert bit 0 clear) is made signed.
  ITSampleSpec u;
  u.convert = 0;
  u.data = {0x80, 0x90, 0x70, 0xFF, 0x00};
  w.samples.push_back(u);
  // 3 and 4: the same compressed stream as the older and the newer form.
  ITBitWriter bits;
  for (int i = 0; i < 4; ++i) bits.put(1, 9);
  ITSampleSpec c;
  bits.flush(c.stored);
  c.compressed = true;
  c.frames = 4;
  c.convert = 1 | 4;
  w.samples.push_back(c);
  w.samples.push_back(c);
  w.compatible = 0x214;
  ModuleBytes older = w.write();
  w.compatible = 0x215;
  ModuleBytes newer = w.write();

  auto pcm8 = [](MusicSample& s, unsigned int bytes) {
    std::vector<int8_t> out(bytes);
    void *p1 = nullptr, *p2 = nullptr;
    unsigned int l1 = 0, l2 = 0;
    Sample* sample = dynamic_cast<Sample*>(s.sound);
    EXPECT_NE(sample, nullptr);
    if (!sample) return out;
    EXPECT_EQ(sample->lock(0, bytes, &p1, &p2, &l1, &l2), AUDX_OK);
    std::memcpy(out.data(), p1, std::min(l1, bytes));
    sample->unlock(p1, p2, l1, l2);
    return out;
  };
  ASSERT_EQ(p.open(older), AUDX_OK);
  MusicSample* s = p.song()->mSamples;
  EXPECT_EQ(s[0].loopStart, 0u);
  EXPECT_EQ(s[0].loopLength, 256u);
  EXPECT_EQ(s[0].frequency, 8363u);
  EXPECT_EQ(s[0].mode & AUDX_LOOP_OFF, static_cast<unsigned int>(AUDX_LOOP_OFF));
  std::vector<int8_t> stereo = pcm8(s[1], 2000);
  EXPECT_EQ(stereo[2 * 57], 57);
  EXPECT_EQ(stereo[2 * 57 + 1], -57);
  EXPECT_EQ(stereo[2 * 999 + 1], -99);
  EXPECT_EQ(pcm8(s[2], 5), (std::vector<int8_t>{0, 16, -16, 127, -128}));
  EXPECT_EQ(pcm8(s[3], 4), (std::vector<int8_t>{1, 2, 3, 4}));
  ASSERT_EQ(p.open(newer), AUDX_OK);
  s = p.song()->mSamples;
  EXPECT_EQ(pcm8(s[3], 4), (std::vector<int8_t>{1, 3, 6, 10}));
}

// The edit-history count is read only where the header's special word has
// its bit: without it the extension blocks follow the offset tables at once,
// and the song plays as the one with an empty history does.
TEST(AudxIt, TheEditHistoryIsReadOnlyWhereTheHeaderSaysSo) {
  for (int special : {2, 0, 1}) {
    SCOPED_TRACE(special);
    ITPlayer p;
    ITWriter w = OneSample(true);
    w.special = special;
    w.extension = ITEchoBlock(0, 0, 0.5f, 0.25f, 0.1f, 0.2f, 0.0f);
    w.at(0, 0, 0) = {60, 1, -1, 0, 0};
    ASSERT_EQ(p.open(w.write()), AUDX_OK);
    ASSERT_NE(p.song()->mPlugins[0], nullptr);
    p.tick();
    EXPECT_NE(p.voice(0), nullptr);
    EXPECT_GT(Peak(p.render(4000)), 0.01f);
  }
}

TEST(AudxIt, ExtensionBlocksMakeEchoPluginsAndRouteChannels) {
  ITPlayer p;
  // "CNAM" then "FX00" (plug-in 1) and "FX07" (plug-in 8) echoes, routed
  // from channel 1 by "CHFX".
  ITWriter w = OneSample(true);
  auto add = [&](const std::vector<unsigned char>& b) { w.extension.insert(w.extension.end(), b.begin(), b.end()); };
  add({'C', 'N', 'A', 'M', 4, 0, 0, 0, 'a', 'b', 'c', 0});
  add(ITEchoBlock(0, 0, 0.5f, 0.25f, 0.1f, 0.2f, 0.0f));
  add(ITEchoBlock(7, 0, 0.5f, 0.25f, 0.125f, 0.2f, 1.0f));
  add({'C', 'H', 'F', 'X', 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0});
  w.at(0, 0, 1) = {60, 1, -1, 0, 0};
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  SongIT* s = p.song();
  ASSERT_NE(s->mPlugins[0], nullptr);
  ASSERT_NE(s->mPlugins[0]->echo, nullptr);
  ASSERT_NE(s->mPlugins[7], nullptr);
  float left = 0;
  s->mPlugins[7]->echo->getParameter(2, &left, nullptr, 0);
  EXPECT_FLOAT_EQ(left, 250.0f);
  EXPECT_EQ(s->mIT[1].plugin, 8);
  p.tick();
  ASSERT_NE(p.voice(1), nullptr);
  EXPECT_EQ(p.voice(1)->channel.mGroup, &s->mPlugins[7]->group);
  // The echo keeps sounding after the note stops.
  p.render(4000);
  p.voice(1)->channel.stopEx(4);
  std::vector<float> tail = p.render(8000);
  EXPECT_GT(Peak(tail), 0.01f);

  // A "CHFX" block over 256 bytes is skipped whole, and a later block is
  // still read.
  ITWriter big = OneSample(true);
  std::vector<unsigned char> chfx = {'C', 'H', 'F', 'X', 0x04, 0x01, 0, 0};
  chfx.resize(8 + 260, 1);
  big.extension = chfx;
  const std::vector<unsigned char> echo = ITEchoBlock(2, 0, 0.5f, 0.5f, 0.1f, 0.1f, 0.0f);
  big.extension.insert(big.extension.end(), echo.begin(), echo.end());
  ASSERT_EQ(p.open(big.write()), AUDX_OK);
  EXPECT_EQ(p.song()->mIT[0].plugin, 0);
  EXPECT_NE(p.song()->mPlugins[2], nullptr);

  // Plug-in numbers outside 1 to 50 name none: an instrument's MIDI channel
  // byte 0x80 (plug-in 0) or 0xB3 (51), a "CHFX" word of 99.
  for (int midi : {0x80, 0xB3}) {
    ITWriter none = OneSample(true);
    none.extension = {'C', 'H', 'F', 'X', 4, 0, 0, 0, 99, 0, 0, 0};
    const std::vector<unsigned char> first = ITEchoBlock(0, 0, 0.5f, 0.5f, 0.1f, 0.1f, 0.0f);
    none.extension.insert(none.extension.end(), first.begin(), first.end());
    none.instruments[0].midiChannel = midi;
    none.at(0, 0, 0) = {60, 1, -1, 0, 0};
    none.at(0, 0, 1) = {60, 1, -1, 0, 0};
    ASSERT_EQ(p.open(none.write()), AUDX_OK);
    p.tick();
    EXPECT_EQ(p.voice(0)->channel.mGroup, &p.song()->mGroup) << midi;
    EXPECT_EQ(p.voice(1)->channel.mGroup, &p.song()->mGroup) << midi;
  }

  // With an empty sample or pattern table nothing bounds the blocks, so the
  // reader looks for none: the echo block after the edit history makes no
  // plug-in.
  for (const char* empty : {"samples", "patterns"}) {
    SCOPED_TRACE(empty);
    ITWriter bare = OneSample(false);
    if (std::strcmp(empty, "samples") == 0) {
      bare.samples.clear();
    } else {
      bare.patterns.clear();
      bare.rows.clear();
      bare.emptyPattern.clear();
    }
    bare.extension = ITEchoBlock(0, 0, 0.5f, 0.5f, 0.1f, 0.1f, 0.0f);
    ASSERT_EQ(p.open(bare.write()), AUDX_OK);
    EXPECT_EQ(p.song()->mPlugins[0], nullptr);
  }

  // A master echo (input routing bit 0) takes the whole mix: every voice
  // plays into the channel head, which feeds the echo.
  ITWriter master = OneSample(true);
  master.extension = ITEchoBlock(4, 1, 0.5f, 0.25f, 0.1f, 0.1f, 0.0f);
  master.at(0, 0, 0) = {60, 1, -1, 0, 0};
  ASSERT_EQ(p.open(master.write()), AUDX_OK);
  s = p.song();
  ASSERT_NE(s->mChannelHead, nullptr);
  EXPECT_EQ(s->mGroup.mDSPMixTarget, s->mChannelHead);
  p.tick();
  EXPECT_EQ(p.voice(0)->channel.mGroup, &s->mGroup);
  p.render(4000);
  p.voice(0)->channel.stopEx(4);
  EXPECT_GT(Peak(p.render(8000)), 0.01f);
}

// ---- Player ----

TEST(AudxIt, LinearAndAmigaPeriodsGiveTheirFrequencies) {
  ITPlayer p;
  struct Case {
    int flags;
    int note;
    int c5;
    float hz;
  };
  // Linear slides take a sample's C5 speed exactly, not rounded to a
  // period step (1/768 octave).
  const Case cases[] = {{0x8, 60, 8363, 8363},   {0x0, 60, 8363, 8362},   {0x8, 72, 8363, 16726},
                        {0x0, 48, 8363, 4181},   {0x8, 60, 16726, 16726}, {0x8, 60, 8509, 8509},
                        {0x8, 48, 22046, 11023}, {0x8, 67, 7999, 11984}};
  for (const Case& c : cases) {
    ITWriter w = OneSample(false);
    w.flags = c.flags;
    w.samples[0].c5 = c.c5;
    w.at(0, 0, 0) = {c.note, 1, -1, 0, 0};
    ASSERT_EQ(p.open(w.write()), AUDX_OK);
    p.tick();
    EXPECT_NEAR(p.frequency(0), c.hz, 1.0f) << c.flags << " " << c.note;
  }
  // A period slid far below 0 stays a finite (clamped) frequency.
  EXPECT_EQ(p.song()->frequencyOf(-1000000), 2147483647);
  // Full scale (every volume at its top) is 0.5 with and without
  // instruments.
  for (bool inst : {false, true}) {
    ITWriter w = OneSample(inst);
    w.at(0, 0, 0) = {60, 1, -1, 0, 0};
    ASSERT_EQ(p.open(w.write()), AUDX_OK);
    p.tick();
    EXPECT_FLOAT_EQ(p.volume(0), 0.5f) << inst;
  }
}

TEST(AudxIt, NoteDelaysAndDisabledChannels) {
  ITPlayer p;
  ITWriter w = OneSample(false);
  w.speed = 4;
  w.at(0, 0, 0) = {60, 1, -1, 19, 0xD0};
  w.at(0, 0, 1) = {60, 1, -1, 19, 0xD2};
  w.at(0, 0, 2) = {60, 1, -1, 19, 0xD4};
  // Channel 3 is disabled: no note, but its tempo change still acts.
  w.pan[3] = 0x80 | 32;
  w.at(0, 0, 3) = {60, 1, -1, 20, 200};
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  p.tick();
  EXPECT_EQ(p.voice(0), nullptr);
  EXPECT_EQ(p.song()->mTempo, 200);
  EXPECT_EQ(p.voice(3), nullptr);
  p.tick();
  EXPECT_NE(p.voice(0), nullptr);
  EXPECT_EQ(p.voice(1), nullptr);
  p.tick();
  EXPECT_NE(p.voice(1), nullptr);
  p.tick(5);
  EXPECT_EQ(p.voice(2), nullptr);
  EXPECT_EQ(p.voice(3), nullptr);
}

TEST(AudxIt, NewNoteActionsAndDuplicateChecks) {
  ITPlayer p;
  struct Case {
    const char* what;
    int nna, dct, dca;
    int secondVolume;  // volume column of the second note (-1 none)
    int voices;        // voices of channel 0 after the second note
    bool oldPlays;
  };
  const Case cases[] = {
      {"cut reuses the voice", 0, 0, 0, -1, 1, true},
      {"continue keeps the old voice", 1, 0, 0, -1, 2, true},
      {"note off keeps it", 2, 0, 0, -1, 2, true},
      {"continue at volume 0 stops it at once", 1, 0, 0, -2, 1, false},
      {"duplicate note cut stops it", 1, 1, 0, -1, 1, false},
  };
  for (const Case& c : cases) {
    ITWriter w = OneSample(true);
    w.instruments[0].newNoteAction = c.nna;
    w.instruments[0].duplicateType = c.dct;
    w.instruments[0].duplicateAction = c.dca;
    w.at(0, 0, 0) = {60, 1, c.secondVolume == -2 ? 0 : -1, 0, 0};
    w.at(0, 1, 0) = {60, 1, -1, 0, 0};
    ASSERT_EQ(p.open(w.write()), AUDX_OK);
    p.tick(6);
    MusicVirtualChannel* first = p.voice(0);
    ASSERT_NE(first, nullptr) << c.what;
    p.tick();
    p.tick();
    EXPECT_EQ(p.voicesOf(0), c.voices) << c.what;
    if (c.voices == 2) {
      EXPECT_NE(p.voice(0), first) << c.what;
      EXPECT_TRUE(p.song()->voiceIT(first).background) << c.what;
    }
    EXPECT_EQ(p.playing(first), c.oldPlays) << c.what;
  }
  // Note fade: the background voice fades out by the fade-out per tick.
  ITWriter w = OneSample(true);
  w.instruments[0].newNoteAction = 3;
  w.instruments[0].fadeOut = 256;
  w.at(0, 0, 0) = {60, 1, -1, 0, 0};
  w.at(0, 1, 0) = {64, 1, -1, 0, 0};
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  p.tick(7);
  MusicVirtualChannel* old = nullptr;
  p.song()->eachVoice(p.song()->mChannels[0], [&](MusicVirtualChannel* v) {
    if (v != p.voice(0)) old = v;
  });
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->fadeVolume, 768);
  p.tick(4);
  EXPECT_FALSE(p.playing(old));
  EXPECT_EQ(p.voicesOf(0), 1);

  // Notes that continue in the background take every voice; a new note
  // then takes the quietest background voice and still sounds.
  ITWriter many = OneSample(true);
  many.instruments[0].newNoteAction = 1;
  many.speed = 1;
  for (int row = 0; row < 63; ++row) many.at(0, row, 0) = {60, 1, 64, 0, 0};
  many.at(0, 40, 1) = {60, 1, 8, 0, 0};
  many.at(0, 41, 1) = {62, 1, -1, 0, 0};
  ASSERT_EQ(p.open(many.write()), AUDX_OK);
  p.tick(62);
  EXPECT_EQ(p.voicesOf(0) + p.voicesOf(1), p.song()->mNumVirtual);
  MusicVirtualChannel* quiet = nullptr;
  p.song()->eachVoice(p.song()->mChannels[1], [&](MusicVirtualChannel* v) {
    if (v != p.voice(1)) quiet = v;
  });
  ASSERT_NE(quiet, nullptr);
  p.tick();
  EXPECT_EQ(p.voice(0), quiet);
  EXPECT_TRUE(p.playing(p.voice(0)));
  EXPECT_GT(p.volume(0), 0.0f);
  EXPECT_EQ(p.voicesOf(1), 1);
}

// Voices pan with the linear law of module players, and a volume envelope
// step glides across its tick instead of jumping at its start.
TEST(AudxIt, RenderedVoicesPanLinearlyAndGlideTheirEnvelopes) {
  const size_t tick = 882;
  ITPlayer p;
  ITWriter w = OneSample(true);
  w.pan[0] = 48;  // pan 48 / 31.5 - 1: x = 0.5 + 0.5 pan on the right, 1 - x on the left
  w.instruments[0].volume = {1, {{0, 64}, {2, 32}, {4, 32}}};
  w.at(0, 0, 0) = {60, 1, -1, 0, 0};
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  const std::vector<float> out = p.render(static_cast<unsigned int>(4 * tick));
  const double x = 0.5 + 0.5 * (48 / 31.5 - 1);
  EXPECT_NEAR(SidePeak(out, 3 * tick, 4 * tick, 1) / SidePeak(out, 3 * tick, 4 * tick, 0), x / (1 - x), 0.05);
  // Tick 1 moves from 64 to 48 across its length; tick 2 from 48 to 32.
  const double full = SidePeak(out, tick - 100, tick, 1);
  EXPECT_NEAR(SidePeak(out, tick + 400, tick + 480, 1) / full, 0.88, 0.03);
  EXPECT_NEAR(SidePeak(out, 2 * tick - 100, 2 * tick, 1) / full, 0.75, 0.03);
  EXPECT_NEAR(SidePeak(out, 3 * tick - 100, 3 * tick, 1) / full, 0.5, 0.03);
}

TEST(AudxIt, EnvelopesSustainLoopEndAndFade) {
  ITPlayer p;
  // A one-node sustain at node 1 (value 32) holds until the note-off.
  ITWriter w = OneSample(true);
  ITEnvelopeSpec& e = w.instruments[0].volume;
  e.flags = 1 | 4;
  e.nodes = {{0, 64}, {4, 32}, {8, 0}};
  e.sustainStart = e.sustainEnd = 1;
  w.at(0, 0, 0) = {60, 1, -1, 0, 0};
  w.at(0, 4, 0) = {255, 0, -1, 0, 0};
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  p.tick(3);
  EXPECT_EQ(p.voice(0)->envVolume.current, 48);
  p.tick(10);
  EXPECT_EQ(p.voice(0)->envVolume.current, 32);
  p.tick(8);
  EXPECT_EQ(p.voice(0)->envVolume.current, 32);
  MusicVirtualChannel* v = p.voice(0);
  // Row 4 (tick 24) releases it; the envelope ends at 0 four ticks later
  // and stops the voice.
  p.tick(9);
  EXPECT_FALSE(p.playing(v));
  EXPECT_EQ(p.voice(0), nullptr);

  // An envelope ending at another value starts the fade.
  ITWriter f = OneSample(true);
  f.instruments[0].volume.flags = 1;
  f.instruments[0].volume.nodes = {{0, 64}, {2, 40}};
  f.instruments[0].fadeOut = 100;
  f.at(0, 0, 0) = {60, 1, -1, 0, 0};
  ASSERT_EQ(p.open(f.write()), AUDX_OK);
  p.tick(6);
  EXPECT_EQ(p.voice(0)->envVolume.current, 40);
  EXPECT_TRUE(p.song()->voiceIT(p.voice(0)).fade);
  EXPECT_LT(p.voice(0)->fadeVolume, 1024);

  // A loop from node 1 to 2 goes back to node 1's value on reaching node 2
  // and walks on from there.
  ITWriter l = OneSample(true);
  l.instruments[0].pan.flags = 1 | 2;
  l.instruments[0].pan.nodes = {{0, 0}, {2, 10}, {4, 20}};
  l.instruments[0].pan.loopStart = 1;
  l.instruments[0].pan.loopEnd = 2;
  l.at(0, 0, 0) = {60, 1, -1, 0, 0};
  ASSERT_EQ(p.open(l.write()), AUDX_OK);
  std::vector<int> walk;
  for (int i = 0; i < 9; ++i) {
    p.tick();
    walk.push_back(p.voice(0)->envPan.current);
  }
  EXPECT_EQ(walk, (std::vector<int>{0, 5, 10, 15, 10, 15, 20, 10, 15}));
}

TEST(AudxIt, FilterCutoffsFollowTheCutoffAndFilterEnvelope) {
  ITPlayer p;
  ITWriter w = OneSample(true);
  SongIT* s = nullptr;
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  s = p.song();
  struct Case {
    unsigned int cutoff;
    int envelope;
    bool withEnvelope;
    float hz;
  };
  const Case cases[] = {
      {0x80 | 0, 0, false, 130.8f},      // 110 x 2^0.25
      {0x80 | 127, 0, false, 5123.9f},   // 110 x 2^(127 x 512 / 12288 + 0.25)
      {0x80 | 64, 0, false, 830.6f},     // 110 x 2^(64 x 512 / 12288 + 0.25)
      {0x80 | 64, -1024, true, 130.8f},  // the envelope at its bottom closes it
      {0x80 | 64, 0, true, 329.6f},      // the envelope's middle: 64 x 256
      {0x80 | 64, 1024, true, 830.6f},   // its top: 64 x 512
  };
  for (const Case& c : cases)
    EXPECT_NEAR(s->cutoffOf(c.cutoff, c.envelope, c.withEnvelope), c.hz, c.hz * 0.002f) << c.cutoff;
  // The cutoff reaches the voice's low-pass.
  w.instruments[0].cutoff = 0x80 | 40;
  w.instruments[0].resonance = 0x80 | 20;
  w.at(0, 0, 0) = {60, 1, -1, 0, 0};
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  p.tick();
  ITVoice& iv = p.song()->voiceIT(p.voice(0));
  ASSERT_NE(iv.filter, nullptr);
  EXPECT_EQ(p.voice(0)->channel.mAddedDSP, iv.filter);
  float hz = 0, q = 0;
  iv.filter->getParameter(0, &hz, nullptr, 0);
  iv.filter->getParameter(1, &q, nullptr, 0);
  EXPECT_NEAR(hz, 110.0f * std::pow(2.0f, 40.0f * 512 / 12288 + 0.25f), 1.0f);
  EXPECT_EQ(q, 20.0f);
  // A low cutoff softens the square's edges: its steepest step is smaller.
  auto roughness = [](const std::vector<float>& v) {
    double most = 0;
    for (size_t i = 2; i < v.size(); i += 2) most = std::max(most, static_cast<double>(std::fabs(v[i] - v[i - 2])));
    return most;
  };
  w.instruments[0].resonance = 0;
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  const double low = roughness(p.render(8000));
  w.instruments[0].cutoff = 0;
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  const double open = roughness(p.render(8000));
  EXPECT_LT(low, open * 0.3);
}

TEST(AudxIt, LengthsWithAndWithoutTheVisitedRowTable) {
  ITPlayer p;
  ITWriter w = OneSample(false);
  w.orders = {0, 1};
  w.addPattern(16);
  w.at(1, 4, 0) = {-1, 0, -1, 2, 0};  // B00
  ASSERT_EQ(p.open(w.write(), AUDX_CREATESAMPLE), AUDX_OK);
  const unsigned int tick = 882;
  EXPECT_EQ(p.codec->mState.waveformat->lengthpcm, ((64 + 5) * 6 + 1) * tick);
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  EXPECT_EQ(p.codec->mState.waveformat->lengthpcm, SoundI::kLengthUnknown);
  p.tick(6 * 200);
  EXPECT_TRUE(p.song()->mPlaying);
  // SB0 at row 2 and SB2 at row 5 play rows 2 to 5 three times.
  ITWriter l = OneSample(false);
  l.rows = {8};
  l.patterns = {std::vector<ITCell>(8 * 64)};
  l.at(0, 2, 0) = {-1, 0, -1, 19, 0xB0};
  l.at(0, 5, 0) = {-1, 0, -1, 19, 0xB2};
  ASSERT_EQ(p.open(l.write(), AUDX_CREATESAMPLE), AUDX_OK);
  EXPECT_EQ(p.codec->mState.waveformat->lengthpcm, ((8 + 2 * 4) * 6 + 1) * tick);
}

// Ticks run without mixing (the length pass, a seek) still end the notes
// that end there: fades, cuts and one-shot samples that run out. A seek
// resumes each note still sounding where it would be, so reading on from
// a seek sounds as reading on from the start does.
TEST(AudxIt, SilentRunsEndNotesAndASeekResumesTheSoundingOnes) {
  ITPlayer p;
  ITWriter w = OneSample(true);
  w.instruments[0].newNoteAction = 3;
  w.instruments[0].fadeOut = 128;
  ITSampleSpec once;
  once.data = Square(4000, 40);
  w.samples.push_back(once);
  w.instruments.push_back({});
  w.instruments[1].sample = 2;
  for (int row = 0; row < 64; ++row) w.at(0, row, 0) = {row % 2 ? 60 : 67, 1, -1, 0, 0};
  w.at(0, 0, 1) = {60, 2, -1, 0, 0};
  const unsigned int tick = 882;

  // The length pass leaves no voice behind, and the song opens with all of
  // them free.
  ASSERT_EQ(p.open(w.write(), AUDX_CREATESAMPLE), AUDX_OK);
  EXPECT_EQ(p.codec->mState.waveformat->lengthpcm, (64 * 6 + 1) * tick);
  for (int i = 0; i < p.song()->mNumVirtual; ++i) EXPECT_FALSE(p.song()->mVirtual[i].inUse) << i;

  // Seek forward to row 40: channel 0 holds its note and at most the one
  // fading behind it (8 ticks of fade, 6 per row); the one-shot note of
  // channel 1 (0.48 s) has run out.
  ASSERT_EQ(p.codec->setPosition(0, 40 * 6 * tick, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_LE(p.voicesOf(0), 2);
  EXPECT_EQ(p.voicesOf(1), 0);
  EXPECT_TRUE(p.playing(p.voice(0)));

  // Seek forward and back into the one-shot note: it sounds from where it
  // would be, and what follows a seek matches reading from the start.
  const unsigned int at = 20 * tick;
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  const std::vector<float> whole = p.render(at + 8 * tick);
  for (const unsigned int from : {0u, 2 * at}) {
    ASSERT_EQ(p.codec->setPosition(0, from, AUDX_TIMEUNIT_PCM), AUDX_OK);
    ASSERT_EQ(p.codec->setPosition(0, at, AUDX_TIMEUNIT_PCM), AUDX_OK);
    ASSERT_NE(p.voice(1), nullptr) << from;
    unsigned int position = 0;
    p.voice(1)->channel.getPosition(&position, AUDX_TIMEUNIT_PCM);
    // 20 ticks at 8,363 Hz.
    EXPECT_NEAR(position, 20.0 * tick * 8363 / 44100, 2.0) << from;
    // Levels of 10 ms windows agree (a note resumes on a whole frame, so
    // the waves themselves differ by a fraction of a frame). The first
    // tick (windows 0 and 1) holds the voices' start: a resumed note takes
    // its tick's level at once, where reading on glides into it over the
    // tick, so the fading note is up to one fade step (1.2 dB) apart.
    const std::vector<float> after = p.render(8 * tick);
    const size_t window = 2 * 441;
    for (size_t w = 0; w + window <= after.size(); w += window) {
      double ours = 0, reference = 0;
      for (size_t i = w; i < w + window; ++i) {
        ours += static_cast<double>(after[i]) * after[i];
        reference += static_cast<double>(whole[2 * at + i]) * whole[2 * at + i];
      }
      ASSERT_GT(reference, 0.0) << from << " " << w;
      EXPECT_NEAR(10 * std::log10(ours / reference), 0.0, w < 2 * window ? 1.3 : 0.5) << from << " window " << w / window;
    }
  }
}

TEST(AudxIt, ANotPlayingSongReadsSilenceAndAZeroPeriodKeepsItsFrequency) {
  ITPlayer p;
  // Amiga periods: note 119 (period 56) under a pitch envelope 16
  // semitones up, then F0C takes the period down by 48: period minus
  // envelope falls below 0 and the voice keeps the frequency it had.
  ITWriter w = OneSample(true);
  w.flags = 0;
  w.instruments[0].pitch.flags = 1;
  w.instruments[0].pitch.nodes = {{0, 32}, {40, 32}};
  w.at(0, 0, 0) = {119, 1, -1, 6, 0x0C};
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  p.tick();
  const float before = p.frequency(0);
  const int envelope = p.voice(0)->envPitch.current;
  EXPECT_NEAR(before, 14317056.0f / static_cast<float>(56 - envelope), 1.0f);
  p.tick();
  EXPECT_EQ(p.voice(0)->period, 8);
  EXPECT_LT(p.voice(0)->period - p.voice(0)->envPitch.current, 0);
  EXPECT_EQ(p.frequency(0), before);

  p.song()->stop();
  std::vector<float> out(512, 0.25f);
  unsigned int got = 0;
  EXPECT_EQ(p.codec->read(out.data(), 2048, &got), AUDX_OK);
  EXPECT_EQ(got, 2048u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

// ---- Commands ----

// One channel's note volume after each tick of a row with `effect`.
std::vector<int> VolumesOf(ITPlayer& p, int volume, int effect, int parameter, int ticks, int speed = 6) {
  ITWriter w = OneSample(false);
  w.speed = speed;
  w.at(0, 0, 0) = {60, 1, volume, 0, 0};
  w.at(0, 1, 0) = {-1, 0, -1, effect, parameter};
  EXPECT_EQ(p.open(w.write()), AUDX_OK);
  p.tick(speed);
  std::vector<int> out;
  for (int i = 0; i < ticks; ++i) {
    p.tick();
    out.push_back(p.song()->mIT[0].noteVolume);
  }
  return out;
}

TEST(AudxIt, VolumeCommandsFollowTheirTable) {
  ITPlayer p;
  struct Case {
    const char* what;
    int volume, effect, parameter;
    std::vector<int> expect;
  };
  const Case cases[] = {
      {"D0F lowers by 15 after tick 0", 64, 4, 0x0F, {64, 49, 34, 19}},
      {"DF0 raises by 15 after tick 0", 0, 4, 0xF0, {0, 15, 30, 45}},
      {"DFF raises by 15 on tick 0 only", 10, 4, 0xFF, {25, 25, 25}},
      {"DF3 lowers by 3 once", 10, 4, 0xF3, {7, 7}},
      {"Q mode 6", 48, 17, 0x61, {48, 32, 21}},
      {"Q mode 14", 40, 17, 0xE1, {40, 60, 64}},
      {"SC0 cuts on tick 1", 40, 19, 0xC0, {40, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VolumesOf(p, c.volume, c.effect, c.parameter, static_cast<int>(c.expect.size())), c.expect) << c.what;
  // SC5 at speed 3 never cuts.
  EXPECT_EQ(VolumesOf(p, 40, 19, 0xC5, 3, 3), (std::vector<int>{40, 40, 40}));
  // Tremor I21 at speed 6: on for ticks 0 to 2, off to the end of the row.
  ITWriter w = OneSample(false);
  w.at(0, 0, 0) = {60, 1, -1, 9, 0x21};
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  std::vector<int> deltas;
  for (int i = 0; i < 6; ++i) {
    p.tick();
    deltas.push_back(p.song()->mIT[0].volumeDelta);
  }
  EXPECT_EQ(deltas, (std::vector<int>{0, 0, 0, -64, -64, -64}));
}

TEST(AudxIt, PitchTempoAndPanCommands) {
  ITPlayer p;
  auto periods = [&](int effect, int parameter, int ticks) {
    ITWriter w = OneSample(false);
    w.at(0, 0, 0) = {60, 1, -1, effect, 0};
    w.at(0, 1, 0) = {-1, 0, -1, effect, parameter};
    EXPECT_EQ(p.open(w.write()), AUDX_OK);
    p.tick(6);
    std::vector<int> out;
    for (int i = 0; i < ticks; ++i) {
      p.tick();
      out.push_back(p.voice(0)->period - 3840);
    }
    return out;
  };
  EXPECT_EQ(periods(5, 0xF4, 3), (std::vector<int>{16, 16, 16}));
  EXPECT_EQ(periods(5, 0xE4, 3), (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(periods(6, 0x02, 3), (std::vector<int>{0, -8, -16}));

  // T12 at tempo 125: 127 on tick 0, 129 on tick 1.
  ITWriter t = OneSample(false);
  t.at(0, 0, 0) = {-1, 0, -1, 20, 0x12};
  ASSERT_EQ(p.open(t.write()), AUDX_OK);
  p.tick();
  EXPECT_EQ(p.song()->mTempo, 127);
  p.tick();
  EXPECT_EQ(p.song()->mTempo, 129);

  // X 255 gives pan 63, S8F gives 60; the volume column's pan sets it too.
  struct Pan {
    int effect, parameter, volume, pan;
  };
  const Pan pans[] = {{24, 255, -1, 63}, {19, 0x8F, -1, 60}, {0, 0, 128 + 10, 10}};
  for (const Pan& c : pans) {
    ITWriter w = OneSample(false);
    w.at(0, 0, 0) = {60, 1, c.volume, c.effect, c.parameter};
    ASSERT_EQ(p.open(w.write()), AUDX_OK);
    p.tick();
    EXPECT_EQ(p.song()->mIT[0].pan, c.pan);
    EXPECT_EQ(p.voice(0)->pan, c.pan);
  }
  // P and Z are accepted and change nothing.
  ITWriter z = OneSample(false);
  z.at(0, 0, 0) = {60, 1, -1, 16, 0x44};
  z.at(0, 0, 1) = {60, 1, -1, 26, 0x44};
  ASSERT_EQ(p.open(z.write()), AUDX_OK);
  p.tick(6);
  EXPECT_EQ(p.voice(0)->pan, 32);
  EXPECT_EQ(p.song()->mIT[0].noteVolume, 64);
}

TEST(AudxIt, BreaksAndJumpsStayInsideTheSong) {
  ITPlayer p;
  ITWriter w = OneSample(false);
  w.orders = {0, 1};
  w.addPattern(16);
  w.at(0, 0, 0) = {-1, 0, -1, 3, 40};  // break to row 40 of a 16-row pattern: row 0
  w.at(1, 0, 0) = {-1, 0, -1, 2, 9};   // jump past the list: order 0
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  p.tick(6);
  p.tick();
  EXPECT_EQ(p.song()->mOrder, 1);
  EXPECT_EQ(p.song()->mRow, 0);
  p.tick(6);
  EXPECT_EQ(p.song()->mOrder, 0);
  // Notes above 119 are ignored: the channel keeps its note.
  ITWriter n = OneSample(false);
  n.at(0, 0, 0) = {72, 1, -1, 0, 0};
  n.at(0, 1, 0) = {130, 0, -1, 0, 0};
  ASSERT_EQ(p.open(n.write()), AUDX_OK);
  p.tick(7);
  EXPECT_EQ(p.song()->mChannels[0].note, 72);
  EXPECT_EQ(p.voice(0)->period, 3840 - 64 * 12);
}

}  // namespace
