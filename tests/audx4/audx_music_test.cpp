// The tracker players: modules written by the small writers are opened on a
// system with the silent non-real-time output and stepped one tick at a
// time; after each tick the voices are read through their own getters.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "audx_codec.h"
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_metadata.h"
#include "audx_music.h"
#include "audx_pluginfactory.h"
#include "audx_sample.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"
#include "support/audx_codecfixtures.h"
#include "support/audx_modulewriters.h"
#include "support/audx_songrig.h"

namespace {

using namespace AUDX;
using namespace audxtest;

constexpr int kMusicRate = 44100;

// A song opened on the shared rig, with its voices read through their own
// getters.
struct Player : SongRig {
  ChannelI& voice(int channel) const {
    MusicVirtualChannel* v = song()->mChannels[channel].voice;
    EXPECT_NE(v, nullptr);
    return v ? v->channel : song()->mVirtual[0].channel;
  }
  float frequency(int channel) const {
    float f = 0;
    voice(channel).getFrequency(&f);
    return f;
  }
  float volume(int channel) const {
    float v = 0;
    voice(channel).getVolume(&v);
    return v;
  }
  float pan(int channel) const {
    float p = 0;
    voice(channel).getPan(&p);
    return p;
  }
  bool playing(int channel) const {
    if (!song()->mChannels[channel].voice) return false;
    bool p = false;
    voice(channel).isPlaying(&p);
    return p;
  }
};

std::vector<int8_t> Square8(int length, int period) {
  std::vector<int8_t> d(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) d[static_cast<size_t>(i)] = (i % period) < period / 2 ? 100 : -100;
  return d;
}

// ---- Engine ----

TEST(AudxMusic, TablesAndTempoFollowTheirRules) {
  EXPECT_EQ(gPeriodTable[0], 27392);
  EXPECT_EQ(gPeriodTable[48], 1712);
  EXPECT_EQ(gPeriodTable[60], 856);
  EXPECT_EQ(gPeriodTable[95], 113);
  EXPECT_EQ(gPeriodTable[131], 14);
  EXPECT_EQ(gPeriodTable[132], 0);
  EXPECT_EQ(gSineTable[16], 255);
  EXPECT_EQ(gSineTable[1], 24);
  EXPECT_EQ(gFineSineTable[64], 64);
  EXPECT_EQ(gFineSineTable[192], -64);
  unsigned int hz = 0;
  const int finetunes[][2] = {{0, 8363}, {7, 8757}, {8, 7895}, {15, 8280}, {16, 8363}, {-1, 8363}};
  for (const auto& f : finetunes) {
    EXPECT_EQ(Music_FineTune2Hz(f[0], &hz), AUDX_OK);
    EXPECT_EQ(hz, static_cast<unsigned int>(f[1])) << f[0];
  }
  EXPECT_EQ(Music_FineTune2Hz(0, nullptr), AUDX_ERR_INVALID_PARAM);

  Player p;
  ModWriter m;
  m.samples.push_back({Square8(64, 16), 0, 64, 0, 32});
  ASSERT_EQ(p.open(m.write()), AUDX_OK);
  MusicSong* s = p.song();
  s->setBPM(125);
  EXPECT_EQ(s->mSamplesPerTick, 882);
  s->setBPM(0);
  EXPECT_EQ(s->mTempo, 1);
  EXPECT_EQ(s->mSamplesPerTick, 110250);
  s->mMasterSpeed = 0.0f;
  s->setBPM(125);
  EXPECT_EQ(s->mSamplesPerTick, 110250);
  // A master speed of 0 renders nothing: the request is silence.
  std::vector<float> out(64, 1.0f);
  unsigned int got = 0;
  EXPECT_EQ(p.codec->read(out.data(), 256, &got), AUDX_OK);
  EXPECT_EQ(got, 256u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST(AudxMusic, AStoppedSongReadsSilenceAndSeeksByOrderAreChecked) {
  Player p;
  XMWriter x;
  x.instruments.push_back({});
  x.instruments[0].data = SineWave(256, 32, 20000);
  x.instruments[0].sixteen = true;
  x.instruments[0].loopKind = 1;
  x.instruments[0].loopLength = 256;
  x.orders = {0, 1, 0, 1};
  x.addPattern(64);
  x.at(0, 0, 0) = {49, 1, 0, 0, 0};
  ASSERT_EQ(p.open(x.write()), AUDX_OK);
  std::vector<float> loud = p.render(4096);
  EXPECT_GT(*std::max_element(loud.begin(), loud.end()), 0.1f);
  p.song()->stop();
  std::vector<float> out(2048, 0.7f);
  unsigned int got = 0;
  EXPECT_EQ(p.codec->read(out.data(), 8192, &got), AUDX_OK);
  EXPECT_EQ(got, 8192u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

  EXPECT_EQ(p.codec->mDescription.setposition(&p.codec->mState, 0, 4, 0x100), AUDX_ERR_INVALID_POSITION);
  EXPECT_EQ(p.codec->mDescription.setposition(&p.codec->mState, 0, 3, 0x100), AUDX_OK);
  p.tick();
  EXPECT_EQ(p.song()->mOrder, 3);
  EXPECT_EQ(p.song()->mRow, 0);
  unsigned int pos = 0;
  p.codec->mDescription.getposition(&p.codec->mState, &pos, 0x400);
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(p.codec->mDescription.setposition(&p.codec->mState, 0, 0, 0x40), AUDX_ERR_FORMAT);
}

TEST(AudxMusic, ChannelVolumesAreCheckedAndReachTheNextVolumeCommand) {
  Player p;
  ModWriter m;
  m.samples.push_back({Square8(64, 16), 0, 64, 0, 32});
  m.at(0, 0, 0) = {49, 1, 0, 0};
  ASSERT_EQ(p.open(m.write()), AUDX_OK);
  AUDX_CODEC_DESCRIPTION_EX& d = p.codec->mDescription;
  AUDX_CODEC_STATE* st = &p.codec->mState;
  int n = 0;
  EXPECT_EQ(d.getmusicnumchannels(st, &n), AUDX_OK);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(d.setmusicchannelvolume(st, 0, 1.5f), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(d.setmusicchannelvolume(st, 0, -0.1f), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(d.setmusicchannelvolume(st, 4, 0.5f), AUDX_ERR_INVALID_PARAM);
  float v = 0;
  EXPECT_EQ(d.getmusicchannelvolume(st, 0, &v), AUDX_OK);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(d.setmusicchannelvolume(st, 0, 0.0f), AUDX_OK);
  p.tick();
  EXPECT_TRUE(p.playing(0));
  EXPECT_EQ(p.volume(0), 0.0f);
}

TEST(AudxMusic, ComputedLengthsEndAtTheFirstRepeatedRowAndLoopsDoNotEndThem) {
  Player p;
  // Order 0 plays 64 rows, order 1 jumps back to order 0 on its row 4.
  XMWriter x;
  x.channels = 1;
  x.patterns = {std::vector<XMCell>(64)};
  x.orders = {0, 1};
  x.addPattern(16);
  x.at(1, 4, 0) = {0, 0, 0, 0xB, 0};
  ASSERT_EQ(p.open(x.write(), AUDX_CREATESAMPLE), AUDX_OK);
  // The length counts every tick up to the one that finds the row played.
  const unsigned int tick = 882;
  EXPECT_EQ(p.codec->mState.waveformat->lengthpcm, ((64 + 5) * 6 + 1) * tick);

  // A pattern loop over rows 4 to 7 three times, then the end of the list.
  XMWriter l;
  l.channels = 1;
  l.patterns = {std::vector<XMCell>(16)};
  l.rows = {16};
  l.at(0, 4, 0) = {0, 0, 0, 0xE, 0x60};
  l.at(0, 7, 0) = {0, 0, 0, 0xE, 0x63};
  l.orders = {0};
  ASSERT_EQ(p.open(l.write(), AUDX_CREATESAMPLE), AUDX_OK);
  EXPECT_EQ(p.codec->mState.waveformat->lengthpcm, ((16 + 3 * 4) * 6 + 1) * tick);

  // Without the length bits a song has no length and plays on through its restart.
  ASSERT_EQ(p.open(l.write()), AUDX_OK);
  EXPECT_EQ(p.codec->mState.waveformat->lengthpcm, SoundI::kLengthUnknown);
  p.tick(6 * 40);
  EXPECT_TRUE(p.song()->mPlaying);
  EXPECT_FALSE(p.song()->mFinished);
}

TEST(AudxMusic, SeeksByPcmRestartBackwardsAndIgnoreTheCurrentPosition) {
  Player p;
  ModWriter m;
  m.samples.push_back({Square8(64, 16), 0, 64, 0, 32});
  m.at(0, 0, 0) = {49, 1, 0, 0};
  m.at(0, 8, 1) = {37, 1, 0, 0};
  ASSERT_EQ(p.open(m.write()), AUDX_OK);
  MusicSong* s = p.song();
  ASSERT_EQ(s->setPosition(882 * 60, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(s->mPCMPosition, 882u * 60);
  EXPECT_TRUE(p.playing(1));
  const int row = s->mRow;
  ASSERT_EQ(s->setPosition(882 * 60, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(s->mRow, row);
  EXPECT_TRUE(p.playing(1));
  // Backwards: restarted and played silently forward, voices stopped.
  ASSERT_EQ(s->setPosition(882 * 12, AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(s->mPCMPosition, 882u * 12);
  EXPECT_EQ(s->mRow, 1);
  EXPECT_EQ(s->mChannels[0].voice, nullptr);
  EXPECT_TRUE(s->mPlaying);
}

// ---- MOD ----

TEST(AudxMusic, ModSignaturesNameTheirChannelCounts) {
  struct Case {
    const char* sig;
    int channels;  // 0: refused
  } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"10CH", 10},
               {"2CHN", 2}, {"32CH", 32}, {"33CH", 0}, {"0CHN", 0}, {"XXXX", 0}};
  Player p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    ModWriter m;
    m.signature = c.sig;
    m.channels = c.channels ? c.channels : 4;
    m.patterns = {std::vector<ModCell>(static_cast<size_t>(64 * m.channels))};
    AUDX_RESULT r = p.open(m.write());
    if (!c.channels) {
      EXPECT_EQ(r, AUDX_ERR_FORMAT);
      continue;
    }
    ASSERT_EQ(r, AUDX_OK);
    EXPECT_EQ(p.codec->mType, 12);
    EXPECT_EQ(p.song()->mNumChannels, c.channels);
    // Left, right, right, left, ...
    EXPECT_EQ(p.song()->mDefaultPan[0], 0);
    EXPECT_EQ(p.song()->mDefaultPan[1], 255);
    EXPECT_EQ(p.song()->mDefaultPan[2], c.channels > 2 ? 255 : 0);
  }
}

TEST(AudxMusic, ModCellsSamplesAndOrdersFollowTheFileRules) {
  Player p;
  ModWriter m;
  // Sample 1: 100 bytes, loop start word 60 (120 reaches the length: a byte
  // offset), 20 words. Sample 2: a loop of one word does not loop.
  m.samples.push_back({Square8(100, 10), 0, 64, 60, 20});
  m.samples.push_back({Square8(100, 10), 0, 64, 0, 1});
  m.orders = {0};
  ModuleBytes bytes = m.write();
  // Order table entry 5 (beyond the order count) names pattern 2.
  bytes[952 + 5] = 2;
  // Patterns 1 and 2 exist in the file: append two empty patterns before the samples.
  bytes.insert(bytes.begin() + 1084 + 1024, 2048, 0);
  // Period cells of pattern 0: 428, 4095 and 13.
  auto cell = [&](int c, int period) {
    bytes[1084 + 4 * c] = static_cast<unsigned char>(period >> 8);
    bytes[1084 + 4 * c + 1] = static_cast<unsigned char>(period & 0xFF);
  };
  cell(0, 428);
  cell(1, 4095);
  cell(2, 13);
  ASSERT_EQ(p.open(bytes), AUDX_OK);
  MusicSong* s = p.song();
  EXPECT_EQ(s->mNumPatterns, 3);
  EXPECT_EQ(s->mNumOrders, 1);
  EXPECT_EQ(s->mPatterns[0].cells[0].note, 49);
  EXPECT_EQ(s->mPatterns[0].cells[1].note, 10);
  EXPECT_EQ(s->mPatterns[0].cells[2].note, 0);
  EXPECT_EQ(s->mSamples[0].loopStart, 60u);
  EXPECT_EQ(s->mSamples[0].loopLength, 40u);
  EXPECT_EQ(s->mSamples[0].mode & AUDX_LOOP_NORMAL, AUDX_LOOP_NORMAL);
  EXPECT_EQ(s->mSamples[1].mode & AUDX_LOOP_OFF, AUDX_LOOP_OFF);
  EXPECT_EQ(s->mSamples[1].loopLength, 100u);
  // Entry 48 (period 428, held as 1712) sounds at the PAL Amiga's 8,287 Hz.
  p.tick();
  EXPECT_NEAR(p.frequency(0), 7093789.2 / (2 * 428), 0.01);
}

TEST(AudxMusic, ModEffectsStepTickByTick) {
  Player p;
  ModWriter m;
  m.samples.push_back({Square8(2000, 20), 0, 40, 0, 1000});
  m.samples.push_back({Square8(2000, 20), 0, 64, 0, 1000});
  // Row 0: arpeggio 0x37 on ch0, portamento up 0x20 on ch1, vibrato 4x on ch2, retrigger E93 on ch3.
  m.at(0, 0, 0) = {49, 1, 0x0, 0x37};
  m.at(0, 0, 1) = {37, 1, 0x1, 0xFF};
  m.at(0, 0, 2) = {49, 1, 0x4, 0x48};
  m.at(0, 0, 3) = {49, 1, 0xE, 0x93};
  // Row 1: note cut EC2 on ch0, note delay ED3 on ch1, volume slide A04 on ch2, tremolo 7x on ch3.
  m.at(0, 1, 0) = {0, 0, 0xE, 0xC2};
  m.at(0, 1, 1) = {61, 2, 0xE, 0xD3};
  m.at(0, 1, 2) = {0, 0, 0xA, 0x04};
  m.at(0, 1, 3) = {0, 0, 0x7, 0x4F};
  ASSERT_EQ(p.open(m.write()), AUDX_OK);
  auto hz = [](int period) { return static_cast<float>(14187578.4 / period); };
  p.tick();  // row 0, tick 0
  EXPECT_EQ(p.frequency(0), hz(1712));
  EXPECT_FLOAT_EQ(p.volume(0), 40.0f / 64 * 0.5f);
  EXPECT_FLOAT_EQ(p.pan(0), -0.8f);
  EXPECT_FLOAT_EQ(p.pan(1), 0.8f * 127 / 128);
  const int ch1Start = gPeriodTable[36];
  EXPECT_EQ(p.frequency(1), hz(ch1Start));
  p.tick();  // tick 1
  EXPECT_EQ(p.frequency(0), hz(gPeriodTable[48 + 3]));
  EXPECT_EQ(p.frequency(1), hz(ch1Start - 4 * 0xFF));
  // Vibrato speed 4 depth 8 at position 0: sine 0, so no change yet.
  EXPECT_EQ(p.frequency(2), hz(1712));
  p.tick();  // tick 2
  EXPECT_EQ(p.frequency(0), hz(gPeriodTable[48 + 7]));
  EXPECT_EQ(p.frequency(2), hz(1712 + 4 * ((gSineTable[4] * 8) >> 7)));
  p.tick();  // tick 3: arpeggio back to the note, retrigger on ch3
  EXPECT_EQ(p.frequency(0), hz(1712));
  EXPECT_TRUE(p.playing(3));
  // Portamento up never goes below period 56.
  p.tick();
  EXPECT_EQ(p.frequency(1), hz(56));
  p.tick();
  p.tick();  // row 1, tick 0: the delayed note is not started yet
  EXPECT_EQ(p.frequency(1), hz(56));
  p.tick(2);  // tick 2: note cut on ch0
  EXPECT_EQ(p.volume(0), 0.0f);
  EXPECT_FLOAT_EQ(p.volume(2), (40 - 2 * 4) / 64.0f * 0.5f);
  p.tick();  // tick 3: the delayed note starts with its period and sample
  EXPECT_EQ(p.frequency(1), hz(gPeriodTable[60]));
  EXPECT_FLOAT_EQ(p.volume(1), 0.5f);
  // Tremolo with depth 15 never takes the volume out of 0 to 64.
  for (int i = 0; i < 30; ++i) {
    p.tick();
    EXPECT_LE(p.volume(3), 0.5f);
    EXPECT_GE(p.volume(3), 0.0f);
  }
}

TEST(AudxMusic, ModJumpsBreaksAndSpeedChanges) {
  Player p;
  ModWriter m;
  m.orders = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  m.patterns.assign(2, std::vector<ModCell>(256));
  m.at(0, 0, 0) = {0, 0, 0xF, 0x20};  // tempo 32
  m.at(0, 0, 1) = {0, 0, 0xF, 0x1F};  // speed 31
  m.at(0, 0, 2) = {0, 0, 0xF, 0x00};  // ignored
  m.at(0, 1, 0) = {0, 0, 0xD, 0x64};  // break to row 0 (64 is past 63)
  m.at(1, 0, 0) = {0, 0, 0xB, 0x10};  // jump to order 16: past the count, order 0
  ASSERT_EQ(p.open(m.write()), AUDX_OK);
  MusicSong* s = p.song();
  p.tick();
  EXPECT_EQ(s->mTempo, 32);
  EXPECT_EQ(s->mSpeed, 31);
  p.tick(31);
  EXPECT_EQ(s->mRow, 1);
  p.tick(31);
  EXPECT_EQ(s->mOrder, 1);
  EXPECT_EQ(s->mRow, 0);
  p.tick(31);
  EXPECT_EQ(s->mOrder, 0);
}

// ---- S3M ----

TEST(AudxMusic, S3mChannelMapOrdersNotesAndEffects) {
  Player p;
  S3MWriter w;
  const uint8_t settings[5] = {0, 8, 1, 255, 9};
  for (int i = 0; i < 32; ++i) w.settings[i] = i < 5 ? settings[i] : 255;
  w.orders = {0, 254, 1, 255, 2};
  w.patterns.assign(3, std::vector<S3MCell>(64 * 32));
  std::vector<uint8_t> wave(1000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = (i / 10) % 2 ? 0xE0 : 0x20;
  w.samples.push_back({wave, 8363, 64, true, 0, 1000});
  w.at(0, 0, 0) = {0x4A, 1, -1, 17, 0x61};  // Q: mode 6, every tick
  w.at(0, 0, 3) = {0x40, 1, -1, 0, 0};      // disabled file channel: dropped
  w.at(0, 0, 4) = {0x40, 1, 0, 22, 0x80};   // volume byte 0 and V80
  w.at(0, 0, 2) = {0x40, 1, -1, 20, 0x1F};  // T1F ignored
  w.at(0, 1, 2) = {255, 0, -1, 20, 0x20};   // T20
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  MusicSong* s = p.song();
  EXPECT_EQ(p.codec->mType, 17);
  ASSERT_EQ(s->mNumChannels, 4);
  const int pans[4] = {0, 255, 0, 255};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->mDefaultPan[i], pans[i]);
  EXPECT_EQ(s->mNumOrders, 3);
  EXPECT_EQ(s->mNumPatterns, 3);
  EXPECT_EQ(s->mOrderList[1], 1);
  EXPECT_EQ(s->mPatterns[0].cells[0].note, 59);
  // File channel 4 is song channel 3; file channel 3 left nothing.
  EXPECT_EQ(s->mPatterns[0].cells[3].volume, 1);
  EXPECT_EQ(s->mPatterns[0].cells[2].note, 49);
  EXPECT_EQ(s->mPatterns[0].cells[2].effect, 20);
  p.tick();
  EXPECT_EQ(s->mGlobalVolume, 64);
  EXPECT_EQ(s->mTempo, 125);
  EXPECT_EQ(p.volume(3), 0.0f);
  EXPECT_EQ(s->mChannels[0].voice->volume, 64);
  p.tick();  // Q61: 64 x 2/3 = 42
  EXPECT_EQ(s->mChannels[0].voice->volume, 42);
  p.tick();
  EXPECT_EQ(s->mChannels[0].voice->volume, 28);
  p.tick(4);
  EXPECT_EQ(s->mTempo, 32);
}

TEST(AudxMusic, S3mVolumeSlidesAndPortamentoForms) {
  Player p;
  S3MWriter w;
  w.flags = 0x40;  // fast volume slides
  std::vector<uint8_t> wave(1000, 0xC0);
  w.samples.push_back({wave, 8363, 32, true, 0, 1000});
  w.at(0, 0, 0) = {0x40, 1, -1, 4, 0xF0};  // DF0: fine up 15 on the row, and fast +15 on every tick
  w.at(0, 0, 2) = {0x40, 1, -1, 4, 0x0F};  // D0F: nothing on the row (fast: -15)
  w.at(0, 0, 1) = {0x40, 1, -1, 5, 0xE3};  // EE3: +3 quarter periods on the row only
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  MusicSong* s = p.song();
  p.tick();
  EXPECT_EQ(s->mChannels[0].voice->volume, 47);
  EXPECT_EQ(s->mChannels[2].voice->volume, 17);
  const int start = s->mChannels[1].notePeriod;
  EXPECT_EQ(s->mChannels[1].voice->period, start + 3);
  p.tick();
  EXPECT_EQ(s->mChannels[1].voice->period, start + 3);
  EXPECT_EQ(s->mChannels[0].voice->volume, 62);
  EXPECT_EQ(s->mChannels[2].voice->volume, 2);
}

// An arpeggio moves only the period delta, which every row clears: a slide
// on the next row starts from the note, not from the arpeggio's last step.
TEST(AudxMusic, S3mArpeggioEndsWithItsRow) {
  Player p;
  S3MWriter w;
  std::vector<uint8_t> wave(1000, 0xC0);
  w.samples.push_back({wave, 8363, 64, true, 0, 1000});
  w.at(0, 0, 0) = {0x40, 1, -1, 10, 0x47};  // J47
  w.at(0, 1, 0) = {255, 0, -1, 5, 0x02};    // E02: 8 a tick on ticks 1 and later
  ASSERT_EQ(p.open(w.write()), AUDX_OK);
  MusicSong* s = p.song();
  std::vector<float> heard;
  std::vector<int> periods;
  for (int t = 0; t < 8; ++t) {
    p.tick();
    heard.push_back(p.frequency(0));
    periods.push_back(s->mChannels[0].voice->period);
  }
  const int note = s->mChannels[0].notePeriod;
  // Ticks 0 to 5 of row 0: note, +4, +7, note, +4, +7; row 1: the note, then
  // the slide from it.
  EXPECT_GT(heard[1], heard[0]);
  EXPECT_GT(heard[2], heard[1]);
  EXPECT_EQ(heard[3], heard[0]);
  EXPECT_EQ(heard[5], heard[2]);
  EXPECT_EQ(heard[6], heard[0]);
  EXPECT_LT(heard[7], heard[6]);
  EXPECT_EQ(periods, (std::vector<int>{note, note, note, note, note, note, note, note + 8}));
}

// ---- XM ----

XMInstrument Tone(int length = 2000) {
  XMInstrument in;
  in.data = SineWave(length, 40, 12000);
  in.sixteen = true;
  in.loopKind = 1;
  in.loopLength = length;
  return in;
}

// 0xy takes x on ticks 1, 4, ... and y on ticks 2, 5, ... 4xy holds the
// row's tick at the current position and advances on the others; the first
// half of the wave (positions 0 to 31) lowers the period, so the pitch rises
// first. Both with either frequency table.
TEST(AudxMusic, XmArpeggioAndVibratoStepInTheirOrder) {
  for (bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "amiga");
    Player p;
    XMWriter x;
    x.linear = linear;
    x.instruments = {Tone()};
    x.at(0, 0, 0) = {49, 1, 0, 0x4, 0x88};  // speed 8, depth 8
    x.at(0, 0, 1) = {49, 1, 0, 0x0, 0x47};
    ASSERT_EQ(p.open(x.write()), AUDX_OK);
    MusicSong* s = p.song();
    std::vector<int> deltas;
    std::vector<float> heard, arpeggio;
    for (int t = 0; t < 6; ++t) {
      p.tick();
      deltas.push_back(s->mChannels[0].voice->periodDelta);
      heard.push_back(p.frequency(0));
      arpeggio.push_back(p.frequency(1));
    }
    EXPECT_GT(arpeggio[1], arpeggio[0]);
    EXPECT_GT(arpeggio[2], arpeggio[1]);
    EXPECT_EQ(arpeggio[3], arpeggio[0]);
    EXPECT_EQ(arpeggio[4], arpeggio[1]);
    if (linear) {
      EXPECT_EQ(s->mChannels[1].voice->periodDelta, -64 * 7);
    }
    // Positions 0, 0, 8, 16, 24, -32 (wrapped) on ticks 0 to 5.
    const int d8 = 4 * ((gSineTable[8] * 8) >> 7);
    const int d16 = 4 * ((gSineTable[16] * 8) >> 7);
    EXPECT_EQ(deltas, (std::vector<int>{0, 0, -d8, -d16, -d8, 0}));
    EXPECT_EQ(heard[1], heard[0]);
    EXPECT_GT(heard[2], heard[0]);
    EXPECT_GT(heard[3], heard[2]);
    EXPECT_EQ(heard[5], heard[0]);
  }
}

TEST(AudxMusic, XmFrequencyTablesAndCells) {
  Player p;
  XMWriter x;
  x.instruments = {Tone(), Tone()};
  x.instruments[1].finetune = 127;
  x.at(0, 0, 0) = {49, 1, 0, 0, 0};
  x.at(0, 0, 1) = {49, 2, 0, 0, 0};
  x.at(0, 1, 0) = {97, 0, 0, 0, 0};
  x.at(0, 1, 1) = {49, 200, 0, 0, 0};
  ASSERT_EQ(p.open(x.write()), AUDX_OK);
  MusicSong* s = p.song();
  EXPECT_EQ(p.codec->mType, 21);
  EXPECT_EQ(s->mPatterns[0].cells[2].note, 255);
  EXPECT_EQ(s->mPatterns[0].cells[3].instrument, 0);
  p.tick();
  EXPECT_EQ(p.frequency(0), 8363.0f);
  EXPECT_EQ(s->mChannels[1].voice->period, 4608 - 63);
  EXPECT_FLOAT_EQ(p.volume(0), 0.5f);

  // Amiga periods with finetune interpolation.
  x.linear = false;
  x.instruments[0].finetune = -128;
  x.instruments[1].finetune = -64;
  ASSERT_EQ(p.open(x.write()), AUDX_OK);
  p.tick();
  EXPECT_EQ(p.song()->mChannels[0].voice->period, 1812);
  EXPECT_EQ(p.song()->mChannels[1].voice->period, 1762);
  EXPECT_EQ(p.frequency(0), static_cast<float>(14317056 / 1812));
}

TEST(AudxMusic, XmEnvelopesSustainLoopAndFadeOut) {
  Player p;
  XMWriter x;
  x.speed = 1;
  x.instruments = {Tone(), Tone(), Tone()};
  // Instrument 1: 0 -> 64 over 4 ticks, sustain at point 1, then down to 16 at tick 12.
  x.instruments[0].volumeEnvelope = {{{0, 0}, {4, 64}, {12, 16}}, 3, 1, 0, 0};
  // Instrument 2: a loop from point 1 (tick 2) to point 2 (tick 6).
  x.instruments[1].volumeEnvelope = {{{0, 64}, {2, 32}, {6, 0}, {20, 64}}, 5, 0, 1, 2};
  // Instrument 3: no envelope, fade-out 1024 after key off.
  x.instruments[2].fadeOut = 1024;
  x.at(0, 0, 0) = {49, 1, 0, 0, 0};
  x.at(0, 0, 1) = {49, 2, 0, 0, 0};
  x.at(0, 10, 0) = {97, 0, 0, 0, 0};
  x.at(0, 20, 1) = {49, 3, 0, 20, 0};  // K00 with no envelope: silent at once
  ASSERT_EQ(p.open(x.write()), AUDX_OK);
  MusicSong* s = p.song();
  std::vector<int> env0, env1;
  for (int t = 0; t < 20; ++t) {
    p.tick();
    env0.push_back(s->mChannels[0].voice->envVolume.current);
    env1.push_back(s->mChannels[1].voice->envVolume.current);
  }
  const std::vector<int> want0 = {0, 16, 32, 48, 64, 64, 64, 64, 64, 64, 64, 58, 52, 46, 40, 34, 28, 22, 16, 16};
  const std::vector<int> want1 = {64, 48, 32, 24, 16, 8, 32, 24, 16, 8, 32, 24, 16, 8, 32, 24, 16, 8, 32, 24};
  EXPECT_EQ(env0, want0);
  EXPECT_EQ(env1, want1);
  p.tick();
  EXPECT_EQ(p.volume(1), 0.0f);

  // Fade-out: 2048 a tick from 65536 takes 32 ticks.
  XMWriter f;
  f.speed = 1;
  f.instruments = {Tone()};
  f.instruments[0].fadeOut = 1024;
  f.instruments[0].volumeEnvelope = {{{0, 64}, {10, 64}}, 1, 0, 0, 0};
  f.at(0, 0, 0) = {49, 1, 0, 0, 0};
  f.at(0, 1, 0) = {97, 0, 0, 0, 0};
  ASSERT_EQ(p.open(f.write()), AUDX_OK);
  p.tick(2);
  EXPECT_EQ(p.song()->mChannels[0].voice->fadeVolume, 65536 - 2048);
  p.tick(30);
  EXPECT_GT(p.volume(0), 0.0f);
  p.tick();
  EXPECT_EQ(p.volume(0), 0.0f);
}

TEST(AudxMusic, XmAutoVibratoGlobalVolumeAndVolumeColumn) {
  Player p;
  XMWriter x;
  x.speed = 1;
  x.instruments = {Tone()};
  x.instruments[0].vibratoType = 1;  // square: +64 for the first half
  x.instruments[0].vibratoDepth = 8;
  x.instruments[0].vibratoSweep = 16;
  x.instruments[0].vibratoRate = 1;
  x.at(0, 0, 0) = {49, 1, 0x30, 0x10, 0x20};  // volume column 32, G20: global 32
  ASSERT_EQ(p.open(x.write()), AUDX_OK);
  MusicSong* s = p.song();
  std::vector<int> deltas;
  for (int t = 0; t < 20; ++t) {
    p.tick();
    deltas.push_back(s->mChannels[0].voice->periodDelta);
  }
  // a = 64 x 8 x sweep / 16, >> 6: grows by 0.5 a tick to 8 after 16 ticks.
  EXPECT_EQ(deltas[0], 0);
  EXPECT_EQ(deltas[2], 1);
  EXPECT_EQ(deltas[16], 8);
  EXPECT_EQ(deltas[19], 8);
  EXPECT_EQ(s->mChannels[0].voice->volume, 32);
  EXPECT_EQ(s->mGlobalVolume, 32);

  // H slides the global volume on the row's ticks without a volume command
  // of its own: the voice keeps its level until its next one.
  XMWriter h;
  h.instruments = {Tone()};
  h.at(0, 0, 0) = {49, 1, 0, 0, 0};
  h.at(0, 1, 0) = {0, 0, 0, 0x11, 0x03};
  h.at(0, 2, 0) = {0, 0, 0x50, 0, 0};
  ASSERT_EQ(p.open(h.write()), AUDX_OK);
  p.tick(12);
  EXPECT_EQ(p.song()->mGlobalVolume, 64 - 5 * 3);
  EXPECT_FLOAT_EQ(p.volume(0), 0.5f);
  p.tick();
  EXPECT_FLOAT_EQ(p.volume(0), 0.5f * 49 / 64);
}

TEST(AudxMusic, XmSamplesDecodeFromDeltasAndBadOggStaysSilent) {
  Player p;
  XMWriter x;
  XMInstrument d;
  d.rawData = {1, 1, 1, 255};
  XMInstrument ogg;
  ogg.rawData = {0, 0, 0, 0, 'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6, 7, 8};
  x.instruments = {d, ogg};
  x.at(0, 0, 0) = {49, 1, 0, 0, 0};
  x.at(0, 0, 1) = {49, 2, 0, 0, 0};
  ASSERT_EQ(p.open(x.write()), AUDX_OK);
  MusicSample& s = p.song()->mInstruments[0].sample[0];
  ASSERT_NE(s.sound, nullptr);
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned int l1 = 0, l2 = 0;
  ASSERT_EQ(static_cast<Sample*>(s.sound)->lock(0, 4, &p1, &p2, &l1, &l2), AUDX_OK);
  const int8_t* v = static_cast<const int8_t*>(p1);
  EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{1, 2, 3, 2}));
  static_cast<Sample*>(s.sound)->unlock(p1, p2, l1, l2);
  EXPECT_EQ(p.song()->mInstruments[1].sample[0].sound, nullptr);
  p.tick();
  EXPECT_EQ(p.song()->mChannels[1].voice->channel.voice(), nullptr);
}

TEST(AudxMusic, RenderedNotesSoundAtTheirPitchAndPan) {
  Player p;
  XMWriter x;
  x.instruments = {Tone()};
  x.instruments[0].pan = 0;  // hard left
  x.at(0, 0, 0) = {49, 1, 0, 0, 0};
  ASSERT_EQ(p.open(x.write()), AUDX_OK);
  std::vector<float> out = p.render(kMusicRate / 2);
  // 8363 Hz through a 40-sample cycle is about 209 Hz: count rising zero crossings of the left side.
  int rises = 0;
  double right = 0;
  for (size_t i = 2; i < out.size(); i += 2) {
    if (out[i - 2] < 0 && out[i] >= 0) ++rises;
    right += std::fabs(out[i + 1]);
  }
  EXPECT_NEAR(rises, 209 / 2, 3);
  EXPECT_LT(right, 1e-3);
}

// Voices pan with the linear law of module players (a centred voice is half
// on each side), a note without an instrument keeps its channel's pan on its
// new voice, and a volume envelope or fade-out step glides across its tick.
TEST(AudxMusic, RenderedVoicesPanLinearlyAndGlideTheirEnvelopes) {
  const auto level = SidePeak;
  const size_t tick = 882;
  Player p;
  XMWriter x;
  x.instruments = {Tone()};
  x.at(0, 0, 0) = {49, 1, 0, 8, 0xC0};  // pan 192: x = 0.5 + 0.5 x 64 / 127
  x.at(0, 4, 0) = {49, 0, 0, 0, 0};     // a new note on a new voice, same pan
  ASSERT_EQ(p.open(x.write()), AUDX_OK);
  std::vector<float> out = p.render(static_cast<unsigned int>(8 * 6 * tick));
  const double right = 0.5 + 0.5 * 64.0 / 127.0;
  for (size_t row : {1u, 5u}) {
    SCOPED_TRACE(row);
    const size_t from = row * 6 * tick, to = from + 4 * tick;
    EXPECT_NEAR(level(out, from, to, 1) / level(out, from, to, 0), right / (1 - right), 0.05);
  }

  XMWriter e;
  e.instruments = {Tone()};
  e.instruments[0].volumeEnvelope = {{{0, 64}, {2, 32}, {4, 32}}, 1, 0, 0, 0};
  e.at(0, 0, 0) = {49, 1, 0, 0, 0};
  ASSERT_EQ(p.open(e.write()), AUDX_OK);
  out = p.render(static_cast<unsigned int>(4 * tick));
  // Tick 1 moves from 64 to 48 across its length; tick 2 from 48 to 32.
  const double full = level(out, tick - 100, tick, 0);
  EXPECT_NEAR(level(out, tick + 400, tick + 480, 0) / full, 0.88, 0.03);
  EXPECT_NEAR(level(out, 2 * tick - 100, 2 * tick, 0) / full, 0.75, 0.03);
  EXPECT_NEAR(level(out, 3 * tick - 100, 3 * tick, 0) / full, 0.5, 0.03);

  // The fade-out after a key off on the second tick (1/16 of full a tick)
  // glides the same way: halfway through that tick the voice is at 31/32.
  XMWriter k;
  k.speed = 1;
  k.instruments = {Tone()};
  k.instruments[0].volumeEnvelope = {{{0, 64}, {8, 64}}, 1, 0, 0, 0};
  k.instruments[0].fadeOut = 2048;
  k.at(0, 0, 0) = {49, 1, 0, 0, 0};
  k.at(0, 1, 0) = {97, 0, 0, 0, 0};
  ASSERT_EQ(p.open(k.write()), AUDX_OK);
  out = p.render(static_cast<unsigned int>(3 * tick));
  const double held = level(out, tick - 100, tick, 0);
  EXPECT_NEAR(level(out, tick + 400, tick + 480, 0) / held, 31.0 / 32, 0.012);
  EXPECT_NEAR(level(out, 3 * tick - 100, 3 * tick, 0) / held, 7.0 / 8, 0.012);

  // A row that sets the volume while the envelope falls takes the new level
  // at once: volume 32 with the envelope at 40 after 64 with it at 44.
  XMWriter s;
  s.instruments = {Tone()};
  s.instruments[0].volumeEnvelope = {{{0, 64}, {16, 0}}, 1, 0, 0, 0};
  s.at(0, 0, 0) = {49, 1, 0, 0, 0};
  s.at(0, 1, 0) = {0, 0, 0x10 + 32, 0, 0};
  ASSERT_EQ(p.open(s.write()), AUDX_OK);
  out = p.render(static_cast<unsigned int>(8 * tick));
  const double before = level(out, 6 * tick - 100, 6 * tick, 0);
  EXPECT_NEAR(level(out, 6 * tick + 100, 6 * tick + 180, 0) / before, 32.0 * 40 / (64.0 * 44), 0.03);
}

// A new note plays on the channel's other voice and takes the old one to
// volume 0; once that ramp is over the old voice stops rather than being
// resampled unheard, in every format the shared tick drives. Four notes on
// one channel leave one voice playing.
TEST(AudxMusic, VoicesLeftSilentByNewNotesStop) {
  ModWriter mod;
  mod.samples.push_back({Square8(1000, 20), 0, 64, 0, 500});
  S3MWriter s3m;
  std::vector<uint8_t> wave(1000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = (i / 10) % 2 ? 0xE0 : 0x20;
  s3m.samples.push_back({wave, 8363, 64, true, 0, 1000});
  XMWriter xm;
  xm.instruments = {Tone()};
  for (int row = 0; row < 4; ++row) {
    mod.at(0, row, 0) = {25 + row, 1, 0, 0};
    s3m.at(0, row, 0) = {0x40 + row, 1, -1, 0, 0};
    xm.at(0, row, 0) = {49 + row, 1, 0, 0, 0};
  }
  const std::pair<const char*, ModuleBytes> songs[] = {{"mod", mod.write()}, {"s3m", s3m.write()}, {"xm", xm.write()}};
  for (const auto& [name, bytes] : songs) {
    SCOPED_TRACE(name);
    Player p;
    ASSERT_EQ(p.open(bytes), AUDX_OK);
    p.render(8 * 6 * 882);
    ASSERT_TRUE(p.playing(0));
    const ChannelPool* pool = p.song()->mPool;
    int playing = 0;
    for (int i = 0; i < pool->mNumChannels; ++i) {
      bool on = false;
      pool->mChannel[i]->isPlaying(&on);
      playing += on;
    }
    EXPECT_EQ(playing, 1);
  }
}

// ---- Bad input ----

TEST(AudxMusic, DamagedModulesAreRefusedOrClamped) {
  Player p;
  XMWriter x;
  x.instruments = {Tone()};
  ModuleBytes good = x.write();
  struct Case {
    const char* what;
    ModuleBytes bytes;
    AUDX_RESULT want;
  };
  std::vector<Case> cases;
  ModuleBytes many = good;
  many[68] = 65;  // channels
  cases.push_back({"65 channels", many, AUDX_ERR_FORMAT});
  ModuleBytes truncated(good.begin(), good.begin() + 300);
  // The library tries the next reader after an end of file: none takes it.
  cases.push_back({"cut in the header", truncated, AUDX_ERR_FORMAT});
  ModuleBytes huge = good;
  for (int i = 0; i < 4; ++i) huge[60 + i] = i ? 0xFF : 0xF0;  // header size 0xFFFFFFF0: 60 + it wraps to 44
  cases.push_back({"header size past the file", huge, AUDX_ERR_FORMAT});
  ModuleBytes samples17 = good;
  const size_t inst = 60 + 276 + 9 + (good[60 + 276 + 7] | (good[60 + 276 + 8] << 8));
  samples17[inst + 27] = 17;
  cases.push_back({"17 samples", samples17, AUDX_ERR_FORMAT});
  S3MWriter s;
  ModuleBytes s3m = s.write();
  s3m[34] = 100;
  cases.push_back({"100 instruments", s3m, AUDX_ERR_FORMAT});
  ModuleBytes s3mPatterns = s.write();
  s3mPatterns[37] = 2;  // 513 patterns
  s3mPatterns[36] = 1;
  cases.push_back({"513 patterns", s3mPatterns, AUDX_ERR_FORMAT});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(p.open(c.bytes), c.want);
    EXPECT_EQ(p.codec, nullptr);
  }

  // A pattern of no rows is one empty row; a sample longer than the file is cut.
  XMWriter z;
  z.instruments = {Tone(100)};
  z.rows = {0};
  z.patterns = {{}};
  ModuleBytes zero = z.write();
  zero.resize(zero.size() - 50);
  ASSERT_EQ(p.open(zero), AUDX_OK);
  EXPECT_EQ(p.song()->mPatterns[0].rows, 1);
  EXPECT_EQ(p.song()->mInstruments[0].sample[0].length, 75u);
  EXPECT_EQ(p.song()->mInstruments[0].sample[0].loopLength, 75u);
  p.render(20000);
}

// A song longer than ten minutes is measured to its end; one sample the
// system will not take (a ping-pong loop of one frame, a rate of 0) is
// silent and the rest of the song plays.
TEST(AudxMusic, LongSongsAreMeasuredWholeAndOneBadSampleIsSilenced) {
  Player p;
  XMWriter x;
  x.channels = 1;
  x.patterns = {std::vector<XMCell>(64)};
  x.orders = std::vector<int>(20, 0);
  x.speed = 31;
  x.tempo = 255;
  ASSERT_EQ(p.open(x.write(), AUDX_CREATESAMPLE), AUDX_OK);
  // 20 orders of 64 rows of 31 ticks, 432 samples a tick: 6.5 minutes,
  // more than 30,000 ticks.
  EXPECT_EQ(p.codec->mState.waveformat->lengthpcm, (20u * 64 * 31 + 1) * 432);
  EXPECT_EQ(TagText(p.codec, "Length cut at ms"), "");

  XMWriter bad;
  bad.channels = 2;
  XMInstrument pingPong = Tone();
  pingPong.loopKind = 2;
  pingPong.loopStart = 10;
  pingPong.loopLength = 1;
  bad.instruments = {pingPong, Tone()};
  bad.at(0, 0, 0) = {49, 1, 0, 0, 0};
  bad.at(0, 0, 1) = {49, 2, 0, 0, 0};
  ASSERT_EQ(p.open(bad.write()), AUDX_OK);
  EXPECT_EQ(p.song()->mInstruments[0].sample[0].sound, nullptr);
  EXPECT_NE(p.song()->mInstruments[1].sample[0].sound, nullptr);
  p.tick();
  EXPECT_TRUE(p.playing(1));

  S3MWriter s;
  S3MSample still, tone;
  still.data.assign(200, 200);
  still.c2spd = 0;
  tone.data.assign(200, 60);
  s.samples = {still, tone};
  s.at(0, 0, 0) = {0x40, 1, -1, 0, 0};
  s.at(0, 0, 1) = {0x40, 2, -1, 0, 0};
  ASSERT_EQ(p.open(s.write()), AUDX_OK);
  EXPECT_EQ(p.song()->mSamples[0].sound, nullptr);
  EXPECT_NE(p.song()->mSamples[1].sound, nullptr);
}

// Two songs played at once on two threads, as the pipelined frame's threads
// and the sound's own can: each song works on its own stand-ins for the
// channels without a voice and for an instrument it does not hold, so the
// two render what one renders alone.
TEST(AudxMusic, TwoSongsOnTwoThreadsShareNoStandIns) {
  XMWriter x;
  x.channels = 4;
  x.patterns = {std::vector<XMCell>(64 * 4)};
  x.instruments.push_back({});
  x.instruments[0].data = SineWave(256, 32, 20000);
  x.instruments[0].sixteen = true;
  x.instruments[0].loopKind = 1;
  x.instruments[0].loopLength = 256;
  for (int row = 0; row < 64; row += 4) {
    x.at(0, row, 0) = {49 + row % 12, 1, 0, 0x0A, 0x02};  // a volume slide on a voice
    x.at(0, row + 2, 1) = {49, 9, 0, 0x04, 0x44};          // instrument 9 is not there; vibrato
  }
  const ModuleBytes song = x.write();
  Player alone, first, second;
  for (Player* p : {&alone, &first, &second}) ASSERT_EQ(p->open(song), AUDX_OK);
  const std::vector<float> heard = alone.render(kMusicRate);
  std::vector<float> a, b;
  std::thread one([&] { a = first.render(kMusicRate); }), two([&] { b = second.render(kMusicRate); });
  one.join();
  two.join();
  EXPECT_TRUE(a == heard);
  EXPECT_TRUE(b == heard);
}

}  // namespace
