// The MIDI reader, sequencer and synthesiser: files written event by event
// play through a small collection of sine waves; the renders are measured
// for onset, pitch and length.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audx_codec.h"
#include "audx_metadata.h"
#include "audx_midi.h"
#include "audx_soundi.h"
#include "audx_output.h"
#include "audx_soundcreate.h"
#include "audx_systemi.h"
#include "support/audx_midiwriters.h"

namespace {

using namespace AUDX;
using namespace audxtest;

constexpr int kMidiRate = 44100;
constexpr int kMidiPeriod = 100;  // the sine wave: 441 Hz at its unity note 69

std::string MidiScratch(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("audx_midi_" + std::to_string(getpid()) + "_" + name)).string();
}

// Melodic program 0 (a sine), program 5 in bank 1 (a sine an octave up),
// drum kit 0 with key 36 a sine two octaves down.
DlsSpec MidiSineCollection() {
  DlsSpec s;
  s.waves = {DlsSineWave(kMidiPeriod, 10, 69)};
  DlsInstrumentSpec lead;
  lead.name = "Lead";
  lead.regions = {DlsRegionSpec{}};
  DlsInstrumentSpec bright;
  bright.name = "Bright";
  bright.bank = 1;
  bright.program = 5;
  DlsRegionSpec up;
  up.wsmp = true;
  up.unity = 57;
  bright.regions = {up};
  DlsInstrumentSpec kit;
  kit.name = "Kit";
  kit.bank = 0x80000000u;
  DlsRegionSpec bass;
  bass.keyLow = bass.keyHigh = 36;
  bass.wsmp = true;
  bass.unity = 60;  // key 36 plays 441 / 4 Hz
  DlsRegionSpec rest;
  rest.keyLow = 37;
  rest.keyHigh = 127;
  kit.regions = {bass, rest};
  s.instruments = {lead, bright, kit};
  return s;
}

struct MidiRig {
  System* handle = nullptr;
  SystemI* sys = nullptr;
  std::string dls = MidiScratch("sines.dls");
  std::string mid = MidiScratch("song.mid");
  MidiRig() {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &sys);
    handle->setSoftwareFormat(kMidiRate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
    handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
    EXPECT_EQ(handle->init(16, 0, nullptr), AUDX_OK);
    EXPECT_TRUE(WriteFile(dls, WriteDls(MidiSineCollection())));
  }
  ~MidiRig() {
    handle->release();
    std::filesystem::remove(dls);
    std::filesystem::remove(mid);
  }
  AUDX_RESULT open(const MidiBytes& song, SoundI** out, int polyphony = 0, const char* collection = nullptr) {
    *out = nullptr;
    EXPECT_TRUE(WriteFile(mid, song));
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.dlsname = collection ? collection : dls.c_str();
    info.maxpolyphony = polyphony;
    return sys->createSound(mid.c_str(), AUDX_CREATESTREAM | AUDX_SOFTWARE | AUDX_OPENONLY, &info, out);
  }
  static CodecMIDIReader* reader(SoundI* s) { return static_cast<CodecMIDIReader*>(s->mCodec->mState.plugindata); }
  // The left channel of `seconds` rendered from the start.
  static std::vector<float> render(SoundI* s, double seconds) {
    EXPECT_EQ(s->mCodec->setPosition(0, 0, AUDX_TIMEUNIT_PCM), AUDX_OK);
    const unsigned int frames = static_cast<unsigned int>(seconds * kMidiRate);
    std::vector<float> stereo(static_cast<size_t>(frames) * 2);
    unsigned int got = 0;
    EXPECT_EQ(s->mCodec->read(stereo.data(), frames * 8, &got), AUDX_OK);
    std::vector<float> left(frames);
    for (unsigned int i = 0; i < frames; ++i) left[i] = stereo[2 * i];
    return left;
  }
};

// The first sample at or after `from` above a small threshold.
int MidiOnset(const std::vector<float>& x, int from = 0, float threshold = 1e-3f) {
  for (size_t i = static_cast<size_t>(from); i < x.size(); ++i)
    if (std::fabs(x[i]) > threshold) return static_cast<int>(i);
  return -1;
}

// The last loud sample.
int MidiLastSound(const std::vector<float>& x, float threshold = 1e-3f) {
  for (size_t i = x.size(); i-- > 0;)
    if (std::fabs(x[i]) > threshold) return static_cast<int>(i);
  return -1;
}

// Frequency from rising zero crossings between two sample positions.
double MidiPitch(const std::vector<float>& x, int from, int to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (int i = from + 1; i < to; ++i)
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double at = i - 1 + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      else ++crossings;
      last = at;
    }
  return crossings ? crossings * kMidiRate / (last - first) : 0.0;
}

double MidiCents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

double MidiPeak(const std::vector<float>& x, int from, int to) {
  double p = 0;
  for (int i = from; i < to && i < static_cast<int>(x.size()); ++i) p = std::max(p, static_cast<double>(std::fabs(x[i])));
  return p;
}

// Samples of `ticks` at the default tempo and division 96.
int MidiAt(double ticks) { return static_cast<int>(ticks * 500000.0 / 96.0 / 1e6 * kMidiRate); }

TEST(AudxMidi, NotesSoundAtTheirPitchStartAndLength) {
  MidiRig rig;
  // Key 69 (unity) at tick 0 for 96 ticks; key 81 at tick 192 for 96 ticks.
  MidiBytes song = WriteMidi(96, {MidiTrack({NoteOn(0, 0, 69, 127), NoteOff(96, 0, 69), NoteOn(192, 0, 81, 100),
                                             NoteOff(288, 0, 81)})});
  SoundI* s = nullptr;
  ASSERT_EQ(rig.open(song, &s), AUDX_OK);
  CodecMIDIReader* m = MidiRig::reader(s);
  // 5.208 ms per tick: 229.7 samples.
  EXPECT_NEAR(m->samplesPerTick, 229.69, 0.01);
  unsigned int length = 0;
  s->getLength(&length, AUDX_TIMEUNIT_PCM);
  EXPECT_NEAR(static_cast<double>(length), MidiAt(290), MidiAt(10));
  std::vector<float> x = MidiRig::render(s, 2.0);
  const int first = MidiOnset(x);
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 512);
  EXPECT_NEAR(MidiCents(MidiPitch(x, first + 1000, first + MidiAt(90)), 441.0), 0.0, 5.0);
  const int second = MidiOnset(x, MidiAt(150));
  EXPECT_NEAR(second, MidiAt(192), 512);
  EXPECT_NEAR(MidiCents(MidiPitch(x, second + 1000, second + MidiAt(90)), 882.0), 0.0, 5.0);
  // The first note ends at tick 96 with the 50 ms least release.
  EXPECT_LT(MidiPeak(x, MidiAt(96) + 512 + kMidiRate / 20 + 512, MidiAt(150)), 1e-3);
  EXPECT_GT(MidiPeak(x, MidiAt(90), MidiAt(95)), 0.1);
  // The second note fades within the 50 ms release after its end.
  EXPECT_GT(MidiLastSound(x), MidiAt(288));
  EXPECT_LE(MidiLastSound(x), MidiAt(288) + kMidiRate / 20);
  s->release(true);
}

// Each note starts on its own sample by the tempo map, also across a tempo
// change, not at the edge of a block: every onset lies the same few samples
// (the threshold's reach into the attack) after its event's sample.
TEST(AudxMidi, EventsApplyOnTheirOwnSample) {
  MidiRig rig;
  const uint32_t ticks[] = {0, 41, 97, 150, 203, 300, 341, 389, 440, 497};
  std::vector<MidiEvent> events;
  for (uint32_t t : ticks) {
    if (t == 300) events.push_back(Tempo(300, 350000));
    events.push_back(NoteOn(t, 0, 69, 127));
    events.push_back(NoteOff(t + 8, 0, 69));
  }
  SoundI* s = nullptr;
  ASSERT_EQ(rig.open(WriteMidi(96, {MidiTrack(events)}), &s), AUDX_OK);
  std::vector<float> x = MidiRig::render(s, 3.0);
  auto sampleOf = [](double tick) {
    const double slow = 500000.0 / 96 / 1e6 * kMidiRate, fast = 350000.0 / 96 / 1e6 * kMidiRate;
    return static_cast<int>(std::lround(tick <= 300 ? tick * slow : 300 * slow + (tick - 300) * fast));
  };
  const int reach = MidiOnset(x) - sampleOf(0);
  EXPECT_GE(reach, 0);
  EXPECT_LE(reach, 64);
  for (uint32_t t : ticks) {
    const int onset = MidiOnset(x, std::max(0, sampleOf(t) - 400));
    EXPECT_NEAR(onset - sampleOf(t), reach, 1) << "tick " << t;
  }
  s->release(true);
}

TEST(AudxMidi, ChannelMessagesDrumsBanksBendAndVelocityZero) {
  struct Case {
    const char* what;
    std::vector<MidiEvent> events;
    double hz;  // 0: silence
  };
  const Case cases[] = {
      {"velocity 0 releases", {NoteOn(0, 0, 69, 127), NoteOn(20, 0, 69, 0)}, 0},
      {"bank 1 program 5", {Control(0, 0, 0, 0), Control(0, 0, 32, 1), {0, {0xC0, 5}}, NoteOn(1, 0, 69, 127)}, 882.0},
      {"a missing bank stays 0", {Control(0, 0, 0, 9), {0, {0xC0, 0}}, NoteOn(1, 0, 69, 127)}, 441.0},
      {"drum key 36 on channel 10", {NoteOn(0, 9, 36, 127)}, 441.0 * std::pow(2.0, (36 - 60) / 12.0)},
      {"drum program 5 falls back to kit 0", {{0, {0xC9, 5}}, NoteOn(0, 9, 36, 127)}, 441.0 * std::pow(2.0, (36 - 60) / 12.0)},
      {"bend range 12, full bend up",
       {Control(0, 0, 101, 0), Control(0, 0, 100, 0), Control(0, 0, 6, 12), {0, {0xE0, 127, 127}}, NoteOn(1, 0, 57, 127)},
       441.0 * std::pow(2.0, 12.0 * 8191.0 / 8192.0 / 12.0 - 1.0)},
      {"default bend range 2, full bend down", {{0, {0xE0, 0, 0}}, NoteOn(1, 0, 69, 127)}, 441.0 * std::pow(2.0, -2.0 / 12.0)},
      {"running status", {{0, {0x90, 57, 127}}, {0, {69, 0}}}, 220.5},
  };
  MidiRig rig;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<MidiEvent> events = k.events;
    events.push_back({200, {0xFF, 0x01, 0x00}});
    SoundI* s = nullptr;
    ASSERT_EQ(rig.open(WriteMidi(96, {MidiTrack(events)}), &s), AUDX_OK);
    std::vector<float> x = MidiRig::render(s, 0.9);
    if (k.hz == 0) {
      EXPECT_LT(MidiPeak(x, MidiAt(20) + 512 + kMidiRate / 20 + 1024, static_cast<int>(x.size())), 1e-3);
    } else {
      EXPECT_NEAR(MidiCents(MidiPitch(x, 2000, 30000), k.hz), 0.0, 5.0);
    }
    s->release(true);
  }
}

TEST(AudxMidi, SameKeyExclusiveGroupsAndVoiceStealing) {
  MidiRig rig;
  // Two voices: the third note steals the releasing one, though the held
  // quiet note on channel 1 is quieter still.
  MidiBytes song = WriteMidi(96, {MidiTrack({NoteOn(0, 0, 57, 127), NoteOn(0, 1, 69, 10), NoteOff(46, 0, 57),
                                             NoteOn(48, 2, 81, 127), NoteOff(200, 1, 69), NoteOff(200, 2, 81)})});
  SoundI* s = nullptr;
  ASSERT_EQ(rig.open(song, &s, 2), AUDX_OK);
  CodecMIDIReader* m = MidiRig::reader(s);
  EXPECT_EQ(m->numVoices, 2);
  MidiRig::render(s, 1.3);
  auto voicesOn = [&](int channel) {
    int n = 0;
    for (CodecMIDISubChannel* v = m->channels[channel].voices; v; v = v->next) ++n;
    return n;
  };
  EXPECT_EQ(voicesOn(0) + voicesOn(1) + voicesOn(2), 0);  // all over by the end
  // Render again up to tick 60 and look at the voices.
  MidiRig::render(s, MidiAt(60) / static_cast<double>(kMidiRate));
  EXPECT_EQ(voicesOn(0), 0);
  EXPECT_EQ(voicesOn(1), 1);
  EXPECT_EQ(voicesOn(2), 1);
  s->release(true);

  // A repeated key releases the first voice: one voice sounds after the
  // second's release time.
  song = WriteMidi(96, {MidiTrack({NoteOn(0, 0, 69, 127), NoteOn(20, 0, 69, 127), NoteOff(150, 0, 69)})});
  ASSERT_EQ(rig.open(song, &s), AUDX_OK);
  m = MidiRig::reader(s);
  MidiRig::render(s, (MidiAt(20) + 512 + kMidiRate / 20 + 2048) / static_cast<double>(kMidiRate));
  EXPECT_EQ(voicesOn(0), 1);
  EXPECT_FALSE(m->channels[0].voices->released);
  s->release(true);
}

TEST(AudxMidi, TempoChangeMidSongMovesLaterOnsets) {
  MidiRig rig;
  // At tick 96 the tempo halves the tick (1,000,000 to 250,000 us).
  MidiBytes song = WriteMidi(96, {MidiTrack({Tempo(0, 1000000), NoteOn(0, 0, 69, 127), NoteOff(48, 0, 69),
                                             Tempo(96, 250000), NoteOn(192, 0, 69, 127), NoteOff(240, 0, 69)})});
  SoundI* s = nullptr;
  ASSERT_EQ(rig.open(song, &s), AUDX_OK);
  std::vector<float> x = MidiRig::render(s, 2.5);
  const double slow = 1000000.0 / 96 / 1e6 * kMidiRate, fast = 250000.0 / 96 / 1e6 * kMidiRate;
  const int expected = static_cast<int>(96 * slow + 96 * fast);
  EXPECT_NEAR(MidiOnset(x, static_cast<int>(60 * slow)), expected, 512 + 2 * fast);
  unsigned int length = 0;
  s->getLength(&length, AUDX_TIMEUNIT_PCM);
  // The pre-scan moves in steps of ten ticks at the tempo of each step.
  EXPECT_NEAR(static_cast<double>(length), 96 * slow + 144 * fast, 10 * slow);
  s->release(true);
}

TEST(AudxMidi, SeeksTagsAndChannelVolumes) {
  MidiRig rig;
  MidiBytes name = {0, 0xFF, 0x03, 4, 'L', 'e', 'a', 'd'};
  MidiBytes track0 = name;
  track0.insert(track0.end(), {0, 0xFF, 0x58, 0x04, 4, 2, 24, 8, 0, 0xFF, 0x2F, 0});
  MidiBytes song =
      WriteMidi(96, {track0, MidiTrack({MidiEvent{0, {0xFF, 0x01, 2, 'h', 'i'}}, NoteOn(96, 3, 69, 127), NoteOff(192, 3, 69)})});
  SoundI* s = nullptr;
  ASSERT_EQ(rig.open(song, &s), AUDX_OK);
  Metadata* tags = s->mCodec->mMetadata;
  ASSERT_NE(tags, nullptr);
  AUDX_TAG tag{};
  EXPECT_EQ(tags->getTag("Track 0 Name", 0, &tag), AUDX_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "Lead");
  EXPECT_EQ(tags->getTag("Text", 0, &tag), AUDX_OK);
  EXPECT_EQ(tags->getTag("Text (Time Ms)", 0, &tag), AUDX_OK);
  EXPECT_EQ(*static_cast<const int*>(tag.data), 0);

  CodecMIDIReader* m = MidiRig::reader(s);
  std::vector<float> whole = MidiRig::render(s, 1.2);
  // Forward: the sequencer runs silently to the position; back: a restart.
  ASSERT_EQ(s->mCodec->setPosition(0, MidiAt(120), AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_NE(m->channels[3].voices, nullptr);
  ASSERT_EQ(s->mCodec->setPosition(0, MidiAt(10), AUDX_TIMEUNIT_PCM), AUDX_OK);
  EXPECT_EQ(m->channels[3].voices, nullptr);

  int used = 0;
  EXPECT_EQ(s->mCodec->mDescription.getmusicnumchannels(&s->mCodec->mState, &used), AUDX_OK);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(s->mCodec->mDescription.setmusicchannelvolume(&s->mCodec->mState, 0, 0.25f), AUDX_OK);
  EXPECT_EQ(s->mCodec->mDescription.setmusicchannelvolume(&s->mCodec->mState, 0, 1.5f), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(s->mCodec->mDescription.setmusicchannelvolume(&s->mCodec->mState, 16, 0.5f), AUDX_ERR_INVALID_PARAM);
  float v = 0;
  EXPECT_EQ(s->mCodec->mDescription.getmusicchannelvolume(&s->mCodec->mState, 0, &v), AUDX_OK);
  EXPECT_EQ(v, 0.25f);
  std::vector<float> quiet = MidiRig::render(s, 1.2);
  EXPECT_NEAR(MidiPeak(quiet, 0, static_cast<int>(quiet.size())), 0.25 * MidiPeak(whole, 0, static_cast<int>(whole.size())), 0.01);
  s->release(true);
}

TEST(AudxMidi, RefusedFilesAndAMissingCollection) {
  MidiRig rig;
  MidiBytes good = WriteMidi(96, {MidiTrack({NoteOn(0, 0, 69, 127)})});
  MidiBytes zeroDivision = WriteMidi(0, {MidiTrack({NoteOn(0, 0, 69, 127)})});
  MidiBytes noHeader = good;
  noHeader[0] = 'X';
  SoundI* s = nullptr;
  EXPECT_EQ(rig.open(zeroDivision, &s), AUDX_ERR_FORMAT);
  EXPECT_EQ(rig.open(noHeader, &s), AUDX_ERR_FORMAT);
  EXPECT_EQ(rig.open(good, &s, 0, MidiScratch("nowhere.dls").c_str()), AUDX_ERR_PLUGIN_RESOURCE);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(CodecMIDI_DLSCacheCount(), 0);

  // More track chunks than the header declares, and a track longer than the
  // file: the excess is ignored and the track cut to the file.
  MidiBytes extra = WriteMidi(96, {MidiTrack({NoteOn(0, 0, 69, 127), NoteOff(96, 0, 69)}), MidiTrack({}), MidiTrack({})}, 0);
  ASSERT_EQ(rig.open(extra, &s), AUDX_OK);
  EXPECT_EQ(MidiRig::reader(s)->numTracks, 1);
  s->release(true);
  MidiBytes longer = good;
  longer[21] = 0x7F;  // the track's length
  ASSERT_EQ(rig.open(longer, &s), AUDX_OK);
  std::vector<float> x = MidiRig::render(s, 0.2);
  EXPECT_GE(MidiOnset(x), 0);
  s->release(true);
}

// The collection opens with no wave loaded; each MIDI sound loads the waves
// its pre-scan's notes play, once, and the rest stay unloaded.
TEST(AudxMidi, ThePreScanLoadsOnlyTheWavesItsNotesPlay) {
  MidiRig rig;
  DlsSpec spec;
  spec.waves = {DlsSineWave(kMidiPeriod, 10, 69), DlsSineWave(kMidiPeriod / 2, 10, 69),
                DlsSineWave(kMidiPeriod * 2, 10, 69)};
  DlsInstrumentSpec split;
  DlsRegionSpec low, high;
  low.keyHigh = 59;
  high.keyLow = 60;
  high.wave = 1;
  split.regions = {low, high};
  DlsInstrumentSpec other;
  other.program = 1;
  DlsRegionSpec third;
  third.wave = 2;
  other.regions = {third};
  spec.instruments = {split, other};
  ASSERT_TRUE(WriteFile(rig.dls, WriteDls(spec)));
  auto loaded = [](SoundI* collection) {
    std::vector<bool> in;
    for (int i = 0; i < collection->mNumSubSounds; ++i) {
      SoundI* wave = nullptr;
      in.push_back(collection->getSubSound(i, &wave) == AUDX_OK && wave);
    }
    return in;
  };

  SoundI* high69 = nullptr;
  ASSERT_EQ(rig.open(WriteMidi(96, {MidiTrack({NoteOn(0, 0, 69, 127), NoteOff(96, 0, 69)})}), &high69), AUDX_OK);
  SoundI* collection = MidiRig::reader(high69)->dls;
  EXPECT_EQ(loaded(collection), (std::vector<bool>{false, true, false}));
  const std::vector<float> x = MidiRig::render(high69, 0.3);
  EXPECT_NEAR(MidiPitch(x, 2000, 10000), 2.0 * kMidiRate / kMidiPeriod, 2.0);

  // A second sound on the same collection adds what it plays (program 1).
  MidiBytes programOne = {0xC0, 1};
  SoundI* second = nullptr;
  ASSERT_EQ(rig.open(WriteMidi(96, {MidiTrack({MidiEvent{0, programOne}, NoteOn(0, 0, 69, 127), NoteOff(96, 0, 69)})}),
                     &second),
            AUDX_OK);
  EXPECT_EQ(MidiRig::reader(second)->dls, collection);
  EXPECT_EQ(loaded(collection), (std::vector<bool>{false, true, true}));
  EXPECT_GE(MidiOnset(MidiRig::render(second, 0.2)), 0);
  second->release(true);
  high69->release(true);
  EXPECT_EQ(CodecMIDI_DLSCacheCount(), 0);
}

TEST(AudxMidi, TwoSoundsShareOneCollectionAcrossThreads) {
  MidiRig rig;
  EXPECT_TRUE(WriteFile(rig.mid, WriteMidi(96, {MidiTrack({NoteOn(0, 0, 69, 127), NoteOff(48, 0, 69)})})));
  std::atomic<int> failures{0};
  auto worker = [&] {
    for (int i = 0; i < 8; ++i) {
      AUDX_CREATESOUNDEXINFO info{};
      info.cbsize = sizeof info;
      info.dlsname = rig.dls.c_str();
      SoundI* s = nullptr;
      if (rig.sys->createSound(rig.mid.c_str(), AUDX_CREATESTREAM | AUDX_SOFTWARE | AUDX_OPENONLY, &info, &s) != AUDX_OK) {
        ++failures;
        continue;
      }
      std::vector<float> buffer(2048);
      unsigned int got = 0;
      s->mCodec->read(buffer.data(), static_cast<unsigned int>(buffer.size() * 4), &got);
      s->release(true);
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(CodecMIDI_DLSCacheCount(), 0);

  // Two open at once hold one entry; it goes with the last.
  SoundI* first = nullptr;
  SoundI* second = nullptr;
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.dlsname = rig.dls.c_str();
  ASSERT_EQ(rig.sys->createSound(rig.mid.c_str(), AUDX_CREATESTREAM | AUDX_SOFTWARE | AUDX_OPENONLY, &info, &first), AUDX_OK);
  ASSERT_EQ(rig.sys->createSound(rig.mid.c_str(), AUDX_CREATESTREAM | AUDX_SOFTWARE | AUDX_OPENONLY, &info, &second), AUDX_OK);
  EXPECT_EQ(CodecMIDI_DLSCacheCount(), 1);
  EXPECT_EQ(MidiRig::reader(first)->dls, MidiRig::reader(second)->dls);
  first->release(true);
  EXPECT_EQ(CodecMIDI_DLSCacheCount(), 1);
  second->release(true);
  EXPECT_EQ(CodecMIDI_DLSCacheCount(), 0);
}

}  // namespace
