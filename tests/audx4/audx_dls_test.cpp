// The DLS reader: collections written chunk by chunk are opened through the
// system and their instrument tables and waves read back.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "audx_dls_collection.h"
#include "audx_output.h"
#include "audx_sample.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "support/audx_midiwriters.h"

namespace {

using namespace AUDX;
using namespace audxtest;

// Owns one system on a non-realtime output without sound, plus one temporary file whose name
// carries the process id, so test processes running at once don't overwrite each other's
// collection. The destructor releases the system before it removes the file.
struct DlsRig {
  System* handle = nullptr;
  SystemI* sys = nullptr;
  std::string path =
      (std::filesystem::temp_directory_path() / ("audx_dls_" + std::to_string(getpid()) + ".dls")).string();
  DlsRig() {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &sys);
    handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
    EXPECT_EQ(handle->init(8, 0, nullptr), AUDX_OK);
  }
  ~DlsRig() {
    handle->release();
    std::filesystem::remove(path);
  }
  // Clears the result first, so a test can tell that a refused collection left it null. A failed
  // write is reported but doesn't stop the call; the value returned is that of createSound alone.
  // Each call overwrites the same path.
  AUDX_RESULT open(const MidiBytes& bytes, SoundI** out) {
    *out = nullptr;
    EXPECT_TRUE(WriteFile(path, bytes));
    return sys->createSound(path.c_str(), AUDX_SOFTWARE | AUDX_CREATESAMPLE, nullptr, out);
  }
};

DlsWaveSpec DlsBytes8(std::initializer_list<unsigned char> v) {
  DlsWaveSpec w;
  w.name = "eight";
  w.bits = 8;
  w.data = v;
  return w;
}

// Two instruments (the second with its own articulation after its regions),
// a looped 16-bit wave and an 8-bit one.
DlsSpec DlsTwoInstruments() {
  // A region names its wave by position in this list, so wave 1 is the 8-bit one and wave 0 the
  // looped sine.
  DlsSpec s;
  DlsWaveSpec looped = DlsSineWave(100, 3, 69);
  looped.loopStart = 100;
  looped.loopLength = 50;
  s.waves = {looped, DlsBytes8({0x00, 0x80, 0xFF, 0x7F})};
  DlsInstrumentSpec piano;
  piano.name = "Piano";
  piano.program = 3;
  DlsRegionSpec low;
  low.keyHigh = 59;
  low.wave = 1;
  // Only this region carries its own sample data; the high region leaves it out so the test can
  // see what the reader stores in that case.
  low.wsmp = true;
  low.unity = 48;
  // The third number is read back as the connection's destination and the fifth as its scale, here
  // 5.
  low.art = {{0, 0, 0x206, 0, 5}};
  DlsRegionSpec high;
  high.keyLow = 60;
  piano.regions = {low, high};
  DlsInstrumentSpec kit;
  kit.name = "Kit";
  // The top bit is set, so the bank must pass through the reader as a full unsigned 32-bit value.
  kit.bank = 0x80000000u;
  kit.regions = {DlsRegionSpec{}};
  kit.art = {{0, 0, 0x209, 0, 7}, {1, 0, 3, 0, 9}};
  s.instruments = {piano, kit};
  return s;
}

TEST(AudxDls, CollectionTablesWavesAndArticulationOwnership) {
  DlsRig rig;
  SoundI* s = nullptr;
  // Checks that the entries below depend on are ASSERTs: a null collection or a short table ends
  // the test before anything indexes into it.
  ASSERT_EQ(rig.open(WriteDls(DlsTwoInstruments()), &s), AUDX_OK);
  const CodecDLSCollection* c = CodecDLS_Collection(s);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->numInstruments, 2);
  ASSERT_EQ(c->numWaves, 2);
  EXPECT_STREQ(c->instruments[0].name, "Piano");
  EXPECT_STREQ(c->instruments[1].name, "Kit");
  EXPECT_STREQ(c->waves[1].name, "eight");
  const CodecDLSInstrument& piano = c->instruments[0];
  EXPECT_EQ(piano.program, 3u);
  ASSERT_EQ(piano.numRegions, 2u);
  EXPECT_EQ(piano.regions[0].keyHigh, 59);
  EXPECT_EQ(piano.regions[1].keyLow, 60);
  EXPECT_EQ(piano.regions[0].waveIndex, 1u);
  EXPECT_EQ(piano.regions[0].sample.unityNote, 48);
  // A region without its own sample data keeps a zero record.
  EXPECT_EQ(piano.regions[1].sample.size, 0u);
  // The region's art1 is the region's; the one after the regions the kit's.
  ASSERT_EQ(piano.regions[0].numConnections, 1);
  EXPECT_EQ(piano.regions[0].connections[0].scale, 5);
  EXPECT_EQ(piano.numConnections, 0);
  const CodecDLSInstrument& kit = c->instruments[1];
  EXPECT_EQ(kit.bank, 0x80000000u);
  EXPECT_EQ(kit.regions[0].numConnections, 0);
  ASSERT_EQ(kit.numConnections, 2);
  EXPECT_EQ(kit.connections[1].destination, 3);
  EXPECT_EQ(kit.connections[1].scale, 9);

  // Waves are subsounds; loop end = start + length - 1; 8-bit data is signed.
  ASSERT_EQ(s->mNumSubSounds, 2);
  // The loop was written as start 100 and length 50, so its last frame is 100 + 50 - 1 = 149; the
  // end point is inclusive.
  SoundI* looped = nullptr;
  ASSERT_EQ(s->getSubSound(0, &looped), AUDX_OK);
  unsigned int start = 0, end = 0;
  looped->getLoopPoints(&start, AUDX_TIMEUNIT_PCM, &end, AUDX_TIMEUNIT_PCM);
  EXPECT_EQ(start, 100u);
  EXPECT_EQ(end, 149u);
  SoundI* eight = nullptr;
  ASSERT_EQ(s->getSubSound(1, &eight), AUDX_OK);
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned int l1 = 0, l2 = 0;
  // Locks all four bytes of the 8-bit wave. The file holds unsigned samples centred on 0x80, and
  // the reader flips the top bit: 0x00 becomes -128, 0x80 becomes 0, 0xFF becomes 127 and 0x7F
  // becomes -1.
  ASSERT_EQ(static_cast<Sample*>(eight)->lock(0, 4, &p1, &p2, &l1, &l2), AUDX_OK);
  const int8_t* d = static_cast<const int8_t*>(p1);
  EXPECT_EQ(d[0], -128);
  EXPECT_EQ(d[1], 0);
  EXPECT_EQ(d[2], 127);
  EXPECT_EQ(d[3], -1);
  static_cast<Sample*>(eight)->unlock(p1, p2, l1, l2);
  s->release(true);
}

TEST(AudxDls, LenientAndRefusedCollections) {
  struct Case {
    const char* what;
    MidiBytes bytes;
    AUDX_RESULT result;
    int instruments, waves;
  };
  // Both instruments and both waves are still written; just the counts say one. The first region
  // still names wave 1, past the counted wave, and the collection must open all the same.
  DlsSpec fewer = DlsTwoInstruments();
  fewer.colhCount = 1;  // the second instrument's lists are past the count
  fewer.ptblCount = 1;
  DlsSpec noPool = DlsTwoInstruments();
  noPool.waves.clear();
  // Every region points at wave 0 although the pool is empty, so opening must not depend on a
  // region's wave being there.
  for (DlsInstrumentSpec& in : noPool.instruments)
    for (DlsRegionSpec& g : in.regions) g.wave = 0;
  DlsSpec noInstruments = DlsTwoInstruments();
  noInstruments.colhCount = 0;
  DlsSpec longName = DlsTwoInstruments();
  longName.instruments[0].name = std::string(300, 'n');
  MidiBytes form = WriteDls(DlsTwoInstruments());
  // Byte 8 of a RIFF file is the first letter of the form type, after the 4-byte tag and the
  // 4-byte size.
  form[8] = 'W';
  MidiBytes cut = WriteDls(DlsTwoInstruments());
  cut.resize(cut.size() / 2);  // the wave pool is lost
  const Case cases[] = {
      {"counts smaller than the lists", WriteDls(fewer), AUDX_OK, 1, 1},
      {"empty wave pool", WriteDls(noPool), AUDX_OK, 2, 0},
      {"INAM of 300 bytes", WriteDls(longName), AUDX_OK, 2, 2},
      {"no instruments", WriteDls(noInstruments), AUDX_ERR_FORMAT, 0, 0},
      {"not a DLS form", form, AUDX_ERR_FORMAT, 0, 0},
      {"truncated inside the wave pool", cut, AUDX_ERR_FORMAT, 0, 0},
      {"too short", MidiBytes{'R', 'I', 'F', 'F'}, AUDX_ERR_FORMAT, 0, 0},
  };
  // One system serves all the cases, so a refused collection must also leave it able to open the
  // next one.
  DlsRig rig;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SoundI* s = nullptr;
    AUDX_RESULT r = rig.open(k.bytes, &s);
    // A refused open must leave no sound behind, which is why there is nothing to release before
    // moving on.
    if (k.result != AUDX_OK) {
      EXPECT_EQ(r, k.result);
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_EQ(r, AUDX_OK);
    const CodecDLSCollection* c = CodecDLS_Collection(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->numInstruments, k.instruments);
    EXPECT_EQ(c->numWaves, k.waves);
    // The 300-byte name has to come back cut to at most 255 characters and a terminator. Each
    // accepted case has at least one instrument, so index 0 exists.
    EXPECT_LT(std::strlen(c->instruments[0].name), 256u);
    s->release(true);
  }
}

}  // namespace
