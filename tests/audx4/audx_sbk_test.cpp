// The sample-bank reader on banks written here: versions 3 and 4, full and
// basic headers, PCM, IMA ADPCM and MPEG samples, sync points, inclusion
// lists, widening, the key, the shared header cache and damaged banks.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audx_codec.h"
#include "audx_codec_ima.h"
#include "audx_codec_sbk.h"
#include "audx_codecs.h"
#include "audx_mpeg_decoder.h"
#include "audx_output.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "support/audx_codecfixtures.h"

namespace {

using namespace AUDX;
using namespace audxtest;

// Describes one sample for WriteBank, which writes the fields as given and checks none against
// another. The sample count is not worked out from the data, so a test has to set both, and a
// wrong pair gives a bank that contradicts itself.
struct BankSample {
  std::string name;
  // These are the sample's own flags, a different set from the bank flags handed to WriteBank: 0x2
  // here makes the sample loop, while 0x2 there selects basic headers.
  unsigned int flags = 0x10;
  int channels = 1;
  int frequency = 22050;
  Bytes data;
  // Counted per channel: 50 stereo frames of 16-bit data are 200 bytes but 50 samples.
  unsigned int samples = 0;
  unsigned int loopStart = 0, loopEnd = 0;
  int volume = 255, pan = 128, priority = 128;
  float minDistance = 1.0f, maxDistance = 1.0f;
  // Pairs of offset and name. A non-empty list makes WriteBank append a SYNC extension and set
  // flag 0x80000000, so tests need not set that bit themselves.
  std::vector<std::pair<unsigned int, std::string>> sync;
  // Overrides of the header's size field and channel count (damage).
  int sizeField = -1;
};

// Copies the bit pattern into an integer so that a float goes through the same byte writer as the
// other fields; 0.5f is written as 0x3F000000.
void PutFloat(Bytes& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutLE(b, v, 4);
}

// A bank file of the given version (3 or 4) and flags; bank flag 0x2 writes
// basic headers after the first.
Bytes WriteBank(int version, unsigned int flags, const std::vector<BankSample>& samples) {
  // Headers and sample data grow separately because the file header states both sizes ahead of
  // either part.
  Bytes block, data;
  for (size_t i = 0; i < samples.size(); ++i) {
    const BankSample& s = samples[i];
    // A basic header is 8 bytes, the sample count and the data length. Whatever else the
    // BankSample holds is dropped, so the reader has to take it from the first header, which is
    // full even in such a bank.
    if ((flags & 0x2) && i > 0) {
      PutLE(block, s.samples, 4);
      PutLE(block, static_cast<uint32_t>(s.data.size()), 4);
    } else {
      Bytes ext;
      // The extension is "SYNC", a count, then for each point a 4-byte offset and a 256-byte name.
      // Two named points take 8 + 2 * 260 = 528 bytes, which makes that header 608 bytes long.
      if (!s.sync.empty()) {
        PutText(ext, "SYNC");
        PutLE(ext, static_cast<uint32_t>(s.sync.size()), 4);
        for (const auto& [offset, name] : s.sync) {
          PutLE(ext, offset, 4);
          // With sample flag 0x4000 the points have no names, so each one takes 4 bytes instead of
          // 260.
          if (!(s.flags & 0x4000)) {
            Bytes n(256, 0);
            // The zero fill ends shorter names. The copy is not clipped, so a sync name must fit
            // in 256 bytes.
            std::memcpy(n.data(), name.data(), name.size());
            ext.insert(ext.end(), n.begin(), n.end());
          }
        }
      }
      // 80 is the fixed part written below: 2 for this field, 30 of name, six 4-byte fields, four
      // 2-byte fields, two floats and 8 zero bytes. Adding a field means changing this number and
      // the offsets in DamagedBanksAreRefused.
      PutLE(block, s.sizeField >= 0 ? static_cast<uint32_t>(s.sizeField) : static_cast<uint32_t>(80 + ext.size()), 2);
      Bytes name(30, 0);
      // Longer names are cut at 30 bytes, and a name of exactly 30 leaves no terminator in the
      // field.
      std::memcpy(name.data(), s.name.data(), std::min<size_t>(s.name.size(), 30));
      block.insert(block.end(), name.begin(), name.end());
      PutLE(block, s.samples, 4);
      PutLE(block, static_cast<uint32_t>(s.data.size()), 4);
      PutLE(block, s.loopStart, 4);
      PutLE(block, s.loopEnd, 4);
      PutLE(block, s.flags | (s.sync.empty() ? 0u : 0x80000000u), 4);
      PutLE(block, static_cast<uint32_t>(s.frequency), 4);
      PutLE(block, static_cast<uint32_t>(s.volume), 2);
      PutLE(block, static_cast<uint32_t>(s.pan), 2);
      PutLE(block, static_cast<uint32_t>(s.priority), 2);
      PutLE(block, static_cast<uint32_t>(s.channels), 2);
      PutFloat(block, s.minDistance);
      PutFloat(block, s.maxDistance);
      PutLE(block, 0, 4);
      PutLE(block, 0, 2);
      PutLE(block, 0, 2);
      block.insert(block.end(), ext.begin(), ext.end());
    }
    // A sample without a name shares the previous data: none of its own.
    if (!s.name.empty() || i == 0 || (flags & 0x2)) data.insert(data.end(), s.data.begin(), s.data.end());
  }
  // The file is the header, then all sample headers, then all data. Tests patch it by offset: the
  // sample count starts at byte 4 and the version at byte 16.
  Bytes file;
  PutText(file, version == 3 ? "SBK3" : "SBK4");
  PutLE(file, static_cast<uint32_t>(samples.size()), 4);
  PutLE(file, static_cast<uint32_t>(block.size()), 4);
  PutLE(file, static_cast<uint32_t>(data.size()), 4);
  PutLE(file, version == 3 ? 0x30001u : 0x40000u, 4);
  PutLE(file, flags, 4);
  // The fields so far take 24 bytes, which is the whole version 3 header; version 4 pads it with
  // zeros to 48.
  if (version == 4) file.resize(48, 0);
  file.insert(file.end(), block.begin(), block.end());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// Neighbouring values differ by 7, so a swapped channel or a read that starts one sample off
// changes the result. Two frames of two channels from 1 give 1, 8, 15, 22.
Bytes Ramp16(int frames, int channels, int start) {
  Bytes b;
  for (int i = 0; i < frames * channels; ++i) PutLE(b, static_cast<uint32_t>(static_cast<uint16_t>(start + i * 7)), 2);
  return b;
}

// Views the bytes as 16-bit samples in the machine's byte order; an odd last byte is dropped. The
// check for empty avoids handing memcpy a null pointer.
std::vector<short> Shorts(const Bytes& b) {
  std::vector<short> s(b.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

// Selects the sub-sound and rewinds it before reading, so calls may come in any order and may
// repeat. The codec's position is moved as a side effect.
Bytes ReadSub(Codec* c, int index, size_t limit = SIZE_MAX) {
  EXPECT_EQ(c->setPosition(index, 0, AUDX_TIMEUNIT_PCM), AUDX_OK);
  return ReadAll(c, 4096, limit);
}

// Mono IMA ADPCM blocks of 36 bytes (a valid header and arbitrary codes).
Bytes AdpcmBlocks(int blocks, int channels) {
  // Each block is a 4-byte header (16-bit start value, step index from 10 to 14, zero) and 32 code
  // bytes. At two codes a byte that is 64 samples a block. The step index has to stay within IMA's
  // table of 89 steps.
  Bytes b;
  for (int k = 0; k < blocks * channels; ++k) {
    PutLE(b, static_cast<uint32_t>(100 * k), 2);
    b.push_back(static_cast<unsigned char>(10 + k % 5));
    b.push_back(0);
    for (int i = 0; i < 32; ++i) b.push_back(static_cast<unsigned char>(i * 37 + k));
  }
  return b;
}

// MPEG frames without a Xing frame, and our decode of them as a file.
Bytes MpegFrames(const std::string& name, int channels) {
  // Needs the sox and lame programs. The checks use EXPECT because gtest's ASSERT macros return
  // without a value and so cannot stand in a function that returns one.
  const std::string src = FixturePath(name + ".wav");
  const std::string out = FixturePath(name);
  EXPECT_TRUE(RunTool("sox -n -r 22050 -c " + std::to_string(channels) + " -b 16 " + src +
                      " synth 0.5 sine 440 sine 550 gain -6"));
  // The -t switch stops lame from writing its tag frame, so the first frame already carries audio
  // and the bytes can be placed in a bank as they are.
  EXPECT_TRUE(RunTool("lame --quiet -t --nohist -b 64 " + src + " " + out));
  return ReadBytes(out);
}

// Compares what a bank delivers with references made outside it: the MPEG file opened alone and
// the ADPCM blocks decoded directly. The same six samples run through both bank versions, so a
// difference between the two layouts shows up under the traced version number.
TEST(AudxSbk, BanksOfEveryKindOpenAndRead) {
  CodecSet set;
  Bytes mp3 = MpegFrames("bank_mono.mp3", 1);
  Opened alone = OpenMemory(set, mp3);
  ASSERT_EQ(alone.result, AUDX_OK);
  std::vector<short> mp3Pcm = Shorts(ReadAll(alone.codec));
  alone.codec->release();
  Bytes adpcm = AdpcmBlocks(3, 1);
  std::vector<short> adpcmPcm(192);
  // Three blocks of 36 bytes with 64 samples each fill the 192 shorts exactly.
  ASSERT_EQ(IMAAdpcm_DecodeM16(adpcm.data(), adpcmPcm.data(), 3, 36, 64, 1), AUDX_OK);

  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    std::vector<BankSample> s(6);
    s[0].name = "pcm16";
    s[0].data = Ramp16(50, 2, 1);
    s[0].channels = 2;
    s[0].samples = 50;
    // Sample flag 0x2 is what turns into AUDX_LOOP_NORMAL in the wave format checked below.
    s[0].flags = 0x10 | 0x2;
    s[0].loopStart = 5;
    s[0].loopEnd = 40;
    s[0].pan = 64;
    s[0].minDistance = 2.0f;
    s[0].maxDistance = 50.0f;
    s[0].sync = {{10, "hit"}, {30, "tail"}};
    s[1].name = "pcm8";
    s[1].flags = 0x8 | 0x1000;
    s[1].data = {0, 128, 255, 129};
    s[1].samples = 4;
    s[1].pan = 0;
    // WriteBank leaves the data of a nameless sample out but still writes its length, so the
    // reader must return to where the previous sample's data began. Advancing past it would also
    // shift every later sample.
    s[2].name = "";  // plays pcm8's data
    s[2].flags = 0x8;
    s[2].data = s[1].data;
    s[2].samples = 4;
    s[2].pan = 255;
    s[3].name = "float";
    // Flag 0x4000 goes with the nameless sync point below; the reader has to step over 4 bytes for
    // it rather than 260.
    s[3].flags = 0x200000 | 0x4000;
    PutFloat(s[3].data, 0.5f);
    PutFloat(s[3].data, -0.25f);
    s[3].samples = 2;
    s[3].sync = {{1, ""}};
    s[4].name = "adpcm";
    s[4].flags = 0x400000;
    s[4].data = adpcm;
    s[4].samples = 192;
    s[5].name = "mpeg";
    s[5].flags = 0x200;
    s[5].data = mp3;
    // The file is mono, so the number of shorts equals the number of samples per channel.
    s[5].samples = static_cast<unsigned int>(mp3Pcm.size());
    Bytes bank = WriteBank(version, 0, s);
    Opened o = OpenMemory(set, bank);
    ASSERT_EQ(o.result, AUDX_OK);
    EXPECT_EQ(o.type, 8);
    Codec* c = o.codec;
    ASSERT_EQ(c->mNumSubSounds, 6);
    AUDX_CODEC_WAVEFORMAT w{};
    c->currentWaveFormat(0, &w);
    EXPECT_STREQ(w.name, "pcm16");
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.loopstart, 5);
    EXPECT_EQ(w.loopend, 40);
    EXPECT_EQ(w.mode & AUDX_LOOP_NORMAL, static_cast<unsigned int>(AUDX_LOOP_NORMAL));
    // The low three bits hold the loop mode, so they are masked off and the remaining mode bits
    // are compared exactly.
    EXPECT_EQ(w.mode & ~7u, 64u);
    EXPECT_TRUE(ReadSub(c, 0) == s[0].data);
    c->currentWaveFormat(1, &w);
    EXPECT_EQ(w.format, AUDX_SOUND_FORMAT_PCM8);
    EXPECT_EQ(w.mode & ~7u, 48u);
    // The bank stores unsigned bytes centred on 128 and the reader delivers signed ones, which
    // flips the top bit: 0 becomes 128 (-128), 128 becomes 0, 255 becomes 127 and 129 becomes 1.
    const Bytes signedPcm = {128, 0, 127, 1};
    EXPECT_TRUE(ReadSub(c, 1) == signedPcm);
    EXPECT_TRUE(ReadSub(c, 2) == signedPcm);
    c->currentWaveFormat(3, &w);
    EXPECT_EQ(w.format, AUDX_SOUND_FORMAT_PCMFLOAT);
    EXPECT_TRUE(ReadSub(c, 3) == s[3].data);
    c->currentWaveFormat(4, &w);
    EXPECT_EQ(w.format, AUDX_SOUND_FORMAT_PCM16);
    EXPECT_TRUE(Shorts(ReadSub(c, 4)) == adpcmPcm);
    // Into an ADPCM block: the samples after position 70.
    ASSERT_EQ(c->setPosition(4, 70, AUDX_TIMEUNIT_PCM), AUDX_OK);
    // Position 70 is 6 samples into the second block of 64. ADPCM codes build on the value before
    // them, so the reader has to decode from the block's start and discard those 6; 122 samples
    // remain.
    EXPECT_TRUE(Shorts(ReadAll(c)) == std::vector<short>(adpcmPcm.begin() + 70, adpcmPcm.end()));
    EXPECT_TRUE(Shorts(ReadSub(c, 5)) == mp3Pcm);

    // Defaults, distances and sync points reach the sound.
    SoundI* snd = AUDX_Sound_Create(SoundI);
    // Matches the sample's 50 frames, so both sync offsets, 10 and 30, lie inside the sound.
    snd->mLength = 50;
    ASSERT_EQ(c->mDescription.soundcreate(&c->mState, 0, snd), AUDX_OK);
    float freq = 0, vol = 0, pan = 0;
    int pri = 0;
    snd->getDefaults(&freq, &vol, &pan, &pri);
    EXPECT_FLOAT_EQ(freq, 22050.0f);
    EXPECT_FLOAT_EQ(vol, 1.0f);
    // Pan runs from 0 to 255 in the bank and from -1 to 1 in the sound: 64 * 2 / 255 - 1 = -0.498.
    // The tolerance is tight enough to reject -0.5, which a scale centred on 128 would give.
    EXPECT_NEAR(pan, -0.498f, 0.001f);
    EXPECT_EQ(pri, 128);
    int n = 0;
    snd->getNumSyncPoints(&n);
    ASSERT_EQ(n, 2);
    AUDX_SYNCPOINT* p = nullptr;
    char name[32];
    unsigned int offset = 0;
    snd->getSyncPoint(1, &p);
    snd->getSyncPointInfo(p, name, sizeof name, &offset, AUDX_TIMEUNIT_PCM);
    EXPECT_EQ(offset, 30u);
    EXPECT_STREQ(name, "tail");
    snd->release(true);
    snd = AUDX_Sound_Create(SoundI);
    snd->mLength = 4;
    ASSERT_EQ(c->mDescription.soundcreate(&c->mState, 2, snd), AUDX_OK);
    snd->getDefaults(&freq, &vol, &pan, &pri);
    EXPECT_FLOAT_EQ(pan, 1.0f);
    snd->release(true);
    snd = AUDX_Sound_Create(SoundI);
    snd->mLength = 2;
    ASSERT_EQ(c->mDescription.soundcreate(&c->mState, 3, snd), AUDX_OK);
    snd->getNumSyncPoints(&n);
    // A point without a stored name still counts as a sync point.
    EXPECT_EQ(n, 1);
    snd->release(true);
    c->release();
  }
}

// Basic headers take the first sample's properties; a stream over samples
// of one and two channels delivers both as stereo, the mono one in both.
TEST(AudxSbk, BasicHeadersAndWidening) {
  CodecSet set;
  std::vector<BankSample> s(2);
  s[0].name = "first";
  s[0].flags = 0x10 | 0x2;
  s[0].channels = 2;
  s[0].data = Ramp16(10, 2, 3);
  s[0].samples = 10;
  // The channel count stays at its default of 1 although the data is stereo. The basic header does
  // not carry it, so the 2 expected below can come just from the first sample.
  s[1].data = Ramp16(20, 2, 9);
  s[1].samples = 20;
  Opened o = OpenMemory(set, WriteBank(4, 0x2, s));
  ASSERT_EQ(o.result, AUDX_OK);
  AUDX_CODEC_WAVEFORMAT w{};
  o.codec->currentWaveFormat(1, &w);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.lengthpcm, 20u);
  // The first sample has its loop flag set, yet the second must not inherit it.
  EXPECT_EQ(w.mode & 7u, 0u);  // no loop with basic headers
  EXPECT_TRUE(ReadSub(o.codec, 1) == s[1].data);
  o.codec->release();

  std::vector<BankSample> mixed(2);
  mixed[0].name = "mono";
  mixed[0].data = Ramp16(16, 1, 5);
  mixed[0].samples = 16;
  mixed[1].name = "stereo";
  mixed[1].channels = 2;
  mixed[1].data = Ramp16(16, 2, 11);
  mixed[1].samples = 16;
  // Opened as a stream because its sub-sounds play through one ring with a single channel count:
  // the reader widens mono to the larger count, and 16 mono samples come out as 32 shorts.
  Opened st = OpenMemory(set, WriteBank(3, 0, mixed), AUDX_CREATESTREAM);
  ASSERT_EQ(st.result, AUDX_OK);
  std::vector<short> mono = Shorts(ReadSub(st.codec, 0));
  std::vector<short> src = Shorts(mixed[0].data);
  ASSERT_EQ(mono.size(), 32u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(mono[2 * i], src[i]);
    EXPECT_EQ(mono[2 * i + 1], src[i]);
  }
  EXPECT_TRUE(ReadSub(st.codec, 1) == mixed[1].data);
  st.codec->release();
}

// Answer given by the callback below. It is a global because the output calls a plain function
// pointer; the test sets it before each open.
int gDeviceSampleChannels = 1;
AUDX_RESULT deviceSampleChannels(AUDX_OUTPUT_STATE*, unsigned int, AUDX_SOUND_FORMAT, int* channels) {
  *channels = gDeviceSampleChannels;
  return AUDX_OK;
}

// A bank of data meant for the device output (bank flag 0x10): a plain open
// takes it, though the mode the reader sees carries the software bit the
// system adds; a stream, software mixing the caller asks for, and an output
// whose sample check answers more than one channel refuse it.
TEST(AudxSbk, DeviceBanksOpenOnlyWhereTheOutputTakesThem) {
  CodecSet set;
  std::vector<BankSample> s(1);
  s[0].name = "device";
  s[0].data = Ramp16(20, 1, 3);
  s[0].samples = 20;
  const Bytes bank = WriteBank(3, 0x10, s);
  // Expected result for each open mode when the codec is opened directly, without a system.
  const struct {
    unsigned int mode;
    AUDX_RESULT want;
  } modes[] = {{0, AUDX_OK},
               {AUDX_HARDWARE, AUDX_OK},
               {AUDX_CREATESTREAM, AUDX_ERR_FORMAT},
               {AUDX_SOFTWARE, AUDX_ERR_FORMAT}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    Opened o = OpenMemory(set, bank, m.mode);
    EXPECT_EQ(o.result, m.want);
    if (o.result == AUDX_OK) {
      EXPECT_TRUE(ReadSub(o.codec, 0) == s[0].data);
    }
    if (o.codec) o.codec->release();
  }

  System* handle = nullptr;
  SystemI* sys = nullptr;
  ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  ASSERT_EQ(SystemI::validate(handle, &sys), AUDX_OK);
  // Chosen before init so that the system starts on an output that needs no sound device.
  handle->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT);
  ASSERT_EQ(handle->init(8, 0, nullptr), AUDX_OK);
  ASSERT_NE(sys->mOutput, nullptr);
  // 0: an output without the check.
  for (int answer : {0, 1, 2}) {
    SCOPED_TRACE(answer);
    gDeviceSampleChannels = answer;
    // Swaps the check in the output's own description, which the open consults. An answer of 0
    // installs no function at all, and the bank must then open as it does for one channel.
    sys->mOutput->mDescription.getsamplemaxchannels = answer ? deviceSampleChannels : nullptr;
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned int>(bank.size());
    SoundI* snd = nullptr;
    EXPECT_EQ(sys->createSound(reinterpret_cast<const char*>(bank.data()), AUDX_OPENMEMORY, &info, &snd),
              answer > 1 ? AUDX_ERR_FORMAT : AUDX_OK);
    if (snd) snd->release(true);
  }
  sys->mOutput->mDescription.getsamplemaxchannels = nullptr;
  sys->closeEx(false);
}

// An inclusion list exposes the listed samples and keeps its arrays out of
// the cache; one bank opened twice parses once and is freed at the last
// close; a key unscrambles the bank.
TEST(AudxSbk, InclusionListCacheAndKey) {
  CodecSet set;
  std::vector<BankSample> s(4);
  // Starting values of 0, 100, 200 and 300 make each sample's data distinct, so reading the wrong
  // one fails.
  for (int i = 0; i < 4; ++i) {
    s[static_cast<size_t>(i)].name = "s" + std::to_string(i);
    s[static_cast<size_t>(i)].data = Ramp16(8, 1, 100 * i);
    s[static_cast<size_t>(i)].samples = 8;
  }
  Bytes bank = WriteBank(4, 0, s);
  // The cache is shared by the whole process, so counts are compared with this starting value and
  // not with zero.
  const int before = SbkCache_Count();
  // Sub-sounds are renumbered by their place in the list: sub-sound 0 is s1 and sub-sound 1 is s3.
  int include[2] = {1, 3};
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.inclusionlist = include;
  info.inclusionlistnum = 2;
  info.numsubsounds = 2;
  Opened a = OpenMemory(set, bank, 0, &info);
  ASSERT_EQ(a.result, AUDX_OK);
  ASSERT_EQ(a.codec->mNumSubSounds, 2);
  // The open clears the list pointer in the caller's structure, so it must be set again before
  // that structure is used for another filtered open.
  EXPECT_EQ(info.inclusionlist, nullptr);
  AUDX_CODEC_WAVEFORMAT w{};
  a.codec->currentWaveFormat(1, &w);
  EXPECT_STREQ(w.name, "s3");
  EXPECT_TRUE(ReadSub(a.codec, 1) == s[3].data);

  Opened b = OpenMemory(set, bank);
  Opened c = OpenMemory(set, bank);
  ASSERT_EQ(b.result, AUDX_OK);
  ASSERT_EQ(c.result, AUDX_OK);
  const SbkReader* rb = static_cast<SbkReader*>(b.codec->mState.plugindata);
  const SbkReader* rc = static_cast<SbkReader*>(c.codec->mState.plugindata);
  const SbkReader* ra = static_cast<SbkReader*>(a.codec->mState.plugindata);
  EXPECT_EQ(rb->block, rc->block);  // parsed once
  EXPECT_NE(ra->headers, rb->headers);
  // Three opens add two entries: b and c share one, while a, with its own headers, does not join
  // them.
  EXPECT_EQ(SbkCache_Count(), before + 2);
  b.codec->release();
  // Releasing b must leave the shared entry alone, since c still reads from it on the next line.
  EXPECT_EQ(SbkCache_Count(), before + 2);
  EXPECT_TRUE(ReadSub(c.codec, 2) == s[2].data);
  c.codec->release();
  a.codec->release();
  EXPECT_EQ(SbkCache_Count(), before);

  // Scrambled with a key as the file layer unscrambles it.
  const char* key = "harbour";
  Bytes scrambled = bank;
  // Mirrors the bits of a byte, bit i moving to bit 7 - i, so 0x13 becomes 0xC8. Applying it twice
  // gives the byte back.
  auto reverse = [](unsigned char v) {
    unsigned char r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<unsigned char>(r | (((v >> i) & 1) << (7 - i)));
    return r;
  };
  // XOR comes first and the mirroring second, so unscrambling has to mirror and then XOR. Byte
  // 0x53 with key byte 0x68 gives 0x3B, mirrored 0xDC. The key repeats from the start of the file.
  for (size_t i = 0; i < scrambled.size(); ++i)
    scrambled[i] = reverse(static_cast<unsigned char>(scrambled[i] ^ key[i % std::strlen(key)]));
  AUDX_CREATESOUNDEXINFO keyed{};
  keyed.cbsize = sizeof keyed;
  keyed.encryptionkey = key;
  Opened k = OpenMemory(set, scrambled, 0, &keyed);
  ASSERT_EQ(k.result, AUDX_OK);
  EXPECT_TRUE(ReadSub(k.codec, 2) == s[2].data);
  k.codec->release();
  EXPECT_NE(OpenMemory(set, scrambled).result, AUDX_OK);
}

// The memory report counts one entry's size for every entry of the whole
// cache once in a tally, however many banks are asked; only a sub-sound of
// format 6 answers a position in samples.
TEST(AudxSbk, MemoryReportAndPositions) {
  CodecSet set;
  std::vector<BankSample> s(2);
  for (int i = 0; i < 2; ++i) {
    s[static_cast<size_t>(i)].name = "m" + std::to_string(i);
    s[static_cast<size_t>(i)].data = Ramp16(64, 1, 10 * i);
    s[static_cast<size_t>(i)].samples = 64;
  }
  Bytes bank = WriteBank(4, 0, s);
  Opened b = OpenMemory(set, bank);
  Opened c = OpenMemory(set, bank);
  ASSERT_EQ(b.result, AUDX_OK);
  ASSERT_EQ(c.result, AUDX_OK);
  const unsigned int cache = static_cast<unsigned int>(SbkCache_Count() * sizeof(SbkCacheEntry));
  ASSERT_GT(cache, 0u);
  MemoryTracker one;
  ASSERT_EQ(b.codec->getMemoryUsed(&one), AUDX_OK);
  ASSERT_EQ(b.codec->getMemoryUsed(&one), AUDX_OK);  // counted once
  // The call with null stands between the two tallies so that the next tracker counts b and the
  // cache afresh.
  b.codec->getMemoryUsed(nullptr);
  MemoryTracker both;
  ASSERT_EQ(b.codec->getMemoryUsed(&both), AUDX_OK);
  ASSERT_EQ(c.codec->getMemoryUsed(&both), AUDX_OK);
  // Counter 7 holds the reader and the cache together; taking the cache away leaves one reader's
  // share. Both readers have the same bank open, so their shares are equal and the total for both
  // is two shares plus one cache.
  const unsigned int reader = one.counter(7) - cache;
  EXPECT_GT(reader, 0u);
  EXPECT_EQ(both.counter(7), 2 * reader + cache);

  unsigned int at = 0;
  ReadSub(b.codec, 1);
  EXPECT_EQ(b.codec->getPosition(&at, AUDX_TIMEUNIT_PCM), AUDX_ERR_INVALID_PARAM);
  // Forces the format by hand, because the bank written here holds 16-bit PCM and would not reach
  // this conversion.
  static_cast<SbkReader*>(b.codec->mState.plugindata)->waves[1].format = static_cast<AUDX_SOUND_FORMAT>(6);
  ASSERT_EQ(b.codec->setPosition(1, 8, kTimeUnitRawBytes), AUDX_OK);
  ASSERT_EQ(b.codec->getPosition(&at, AUDX_TIMEUNIT_PCM), AUDX_OK);
  // One 8-byte block stands for 14 samples, so byte 8 is sample 14.
  EXPECT_EQ(at, 14u);  // 8 bytes of 14 samples each
  b.codec->release();
  c.codec->release();
}

// Two threads opening one bank share it cleanly; when the first opener
// fails after creating the cache entry, a waiter fails the same way instead
// of waiting for ever, and nothing is left in the cache.
TEST(AudxSbk, ConcurrentOpenersShareAndFailTogether) {
  std::vector<BankSample> s(40);
  for (size_t i = 0; i < s.size(); ++i) {
    s[i].name = "n" + std::to_string(i);
    s[i].data = Ramp16(4, 1, static_cast<int>(i));
    s[i].samples = 4;
  }
  // Written before the last sample's flags are changed, so the two banks differ in that one field.
  // Since the refused sample is the last of 40, the other headers have been read by the time the
  // open fails.
  Bytes good = WriteBank(4, 0, s);
  s.back().flags = 0x2000000;  // refused: the open fails after the entry exists
  Bytes bad = WriteBank(4, 0, s);
  const int before = SbkCache_Count();
  // Repeated because the overlap between the two opens depends on how the threads are scheduled.
  for (int round = 0; round < 20; ++round) {
    for (const Bytes* bank : {&good, &bad}) {
      AUDX_RESULT results[2] = {};
      std::thread t[2];
      // Each thread builds its own CodecSet, leaving the header cache as the state they share. The
      // index is captured by value since the loop moves on while the thread runs, and each thread
      // writes just its own result slot, read after both joins.
      for (int i = 0; i < 2; ++i)
        t[i] = std::thread([&, i] {
          CodecSet set;
          Opened o = OpenMemory(set, *bank);
          results[i] = o.result;
          if (o.result == AUDX_OK) {
            EXPECT_EQ(o.codec->mNumSubSounds, 40);
            o.codec->release();
          }
        });
      t[0].join();
      t[1].join();
      const AUDX_RESULT want = bank == &good ? AUDX_OK : AUDX_ERR_FORMAT;
      EXPECT_EQ(results[0], want);
      EXPECT_EQ(results[1], want);
      // After each pair the cache must be back at its starting size, whether the opens succeeded
      // or failed.
      EXPECT_EQ(SbkCache_Count(), before);
    }
  }
}

TEST(AudxSbk, DamagedBanksAreRefused) {
  CodecSet set;
  // Returns a fresh pair of well-formed samples, so each case below carries a single kind of
  // damage and its result can be put down to that.
  auto one = [] {
    std::vector<BankSample> s(2);
    s[0].name = "a";
    s[0].data = Ramp16(4, 1, 0);
    s[0].samples = 4;
    s[1].name = "b";
    s[1].data = Ramp16(4, 1, 0);
    s[1].samples = 4;
    return s;
  };
  struct Case {
    const char* what;
    Bytes bank;
    AUDX_RESULT want;
  };
  std::vector<Case> cases;
  {
    auto s = one();
    s[0].sizeField = 60;
    cases.push_back({"header size below 80", WriteBank(4, 0, s), AUDX_ERR_FILE_BAD});
  }
  {
    auto s = one();
    s[0].sizeField = 0xFFFF;
    cases.push_back({"0xFFFF size below 0xFFFF", WriteBank(4, 0, s), AUDX_ERR_UNSUPPORTED});
  }
  {
    auto s = one();
    s[1].channels = 0;
    cases.push_back({"no channels", WriteBank(4, 0, s), AUDX_ERR_FILE_BAD});
  }
  {
    auto s = one();
    s[1].channels = 200;
    cases.push_back({"channels past the widening buffer", WriteBank(4, 0, s), AUDX_ERR_FILE_BAD});
  }
  {
    auto s = one();
    // A nameless sample shares the data before it, and the first sample has none before it.
    s[0].name = "";
    cases.push_back({"empty first name", WriteBank(3, 0, s), AUDX_ERR_FILE_BAD});
  }
  {
    auto s = one();
    s[1].flags = 0x10 | 0x80000000u;
    s[1].sync = {{1, "x"}};
    Bytes b = WriteBank(4, 0, s);
    // The second header's sync count (after 80 + 80 + "SYNC") made huge.
    const size_t at = 48 + 80 + 80 + 4;
    // Byte 3 is the top byte of the little-endian count, turning 1 into 0x7F000001 points, far
    // more than the extension can hold.
    b[at + 3] = 0x7F;
    cases.push_back({"sync count past the extension", b, AUDX_ERR_FILE_BAD});
  }
  {
    auto s = one();
    Bytes b = WriteBank(4, 0, s);
    // GCC 12 at -O2 takes the shrinking resize for a write past the vector's
    // end (-Wstringop-overflow); it writes nothing, so that one report is off.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    // The headers claim 16 bytes of data and 13 are left.
    b.resize(b.size() - 3);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    cases.push_back({"data past the file", b, AUDX_ERR_FILE_BAD});
  }
  {
    auto s = one();
    Bytes b = WriteBank(4, 0, s);
    // The block size still says 160 bytes, while three full headers would need 240.
    b[4] = 3;  // three samples claimed in a block of two headers
    cases.push_back({"sample count against the block", b, AUDX_ERR_FILE_BAD});
  }
  {
    auto s = one();
    Bytes b = WriteBank(4, 0, s);
    b[3] = '2';
    cases.push_back({"SBK2", b, AUDX_ERR_FORMAT});
  }
  {
    auto s = one();
    Bytes b = WriteBank(4, 0, s);
    // Byte 18 is the third byte of the version field at 16, so 0x40000 becomes 0x30000, below the
    // 0x30001 that version 3 banks carry.
    b[18] = 3;  // version 0x30000
    cases.push_back({"old version", b, AUDX_ERR_VERSION});
  }
  cases.push_back({"bank flag 1", WriteBank(4, 1, one()), AUDX_ERR_FORMAT});
  {
    auto s = one();
    s[1].flags = 0x800000;
    cases.push_back({"other compression", WriteBank(4, 0, s), AUDX_ERR_FORMAT});
  }
  for (const Case& c : cases) {
    Opened o = OpenMemory(set, c.bank);
    EXPECT_EQ(o.result, c.want) << c.what;
    if (o.result == AUDX_OK) o.codec->release();
  }
  // Index 2 is one past the end of a bank with two samples.
  int include[2] = {0, 2};
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.inclusionlist = include;
  info.inclusionlistnum = 2;
  info.numsubsounds = 2;
  EXPECT_EQ(OpenMemory(set, WriteBank(4, 0, one()), 0, &info).result, AUDX_ERR_INVALID_PARAM);
}

// A four-channel MPEG sample is two stereo streams whose frames alternate,
// each padded to 16 bytes; each stream keeps its own decoder and the
// channels come out interleaved in stream order.
TEST(AudxSbk, MpegSampleOfSeveralStreams) {
  CodecSet set;
  Bytes a = MpegFrames("stream_a.mp3", 2);
  const std::string srcB = FixturePath("stream_b.wav");
  const std::string outB = FixturePath("stream_b.mp3");
  ASSERT_TRUE(RunTool("sox -n -r 22050 -c 2 -b 16 " + srcB + " synth 0.5 square 300 sine 900 gain -9"));
  ASSERT_TRUE(RunTool("lame --quiet -t --nohist -b 64 " + srcB + " " + outB));
  Bytes b = ReadBytes(outB);
  // Splits a file into whole frames: the four header bytes form a big-endian word, and bytes that
  // do not parse as a header are skipped one at a time until one does. Each frame kept is the
  // header plus its body.
  auto frames = [](const Bytes& f) {
    std::vector<Bytes> out;
    for (size_t at = 0; at + 4 <= f.size();) {
      mpeg::FrameHeader h;
      uint32_t w = static_cast<uint32_t>(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
      if (mpeg::ParseHeader(w, 0, true, &h) != AUDX_OK) {
        ++at;
        continue;
      }
      out.emplace_back(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 4 + h.bodySize);
      at += 4 + static_cast<size_t>(h.bodySize);
    }
    return out;
  };
  std::vector<Bytes> fa = frames(a), fb = frames(b);
  // The streams alternate frame by frame, so both files must have the same number of frames for
  // the pairing below.
  ASSERT_EQ(fa.size(), fb.size());
  Bytes data;
  for (size_t i = 0; i < fa.size(); ++i)
    for (const Bytes* f : {&fa[i], &fb[i]}) {
      data.insert(data.end(), f->begin(), f->end());
      // Rounds the total up to a multiple of 16. Every frame starts on such a multiple, so this
      // pads the frame itself: 209 bytes grow to 224.
      data.resize((data.size() + 15) / 16 * 16, 0);
    }
  Opened oa = OpenMemory(set, a), ob = OpenMemory(set, b);
  ASSERT_EQ(oa.result, AUDX_OK);
  ASSERT_EQ(ob.result, AUDX_OK);
  std::vector<short> pa = Shorts(ReadAll(oa.codec)), pb = Shorts(ReadAll(ob.codec));
  oa.codec->release();
  ob.codec->release();
  ASSERT_EQ(pa.size(), pb.size());
  std::vector<BankSample> s(1);
  s[0].name = "quad";
  s[0].flags = 0x200;
  s[0].channels = 4;
  s[0].data = data;
  // The reference is stereo, so its shorts are halved to get samples per channel.
  s[0].samples = static_cast<unsigned int>(pa.size() / 2);
  Opened o = OpenMemory(set, WriteBank(4, 0, s));
  ASSERT_EQ(o.result, AUDX_OK);
  std::vector<short> quad = Shorts(ReadSub(o.codec, 0));
  o.codec->release();
  ASSERT_EQ(quad.size(), pa.size() * 2);
  // Each output frame has four values: channels 0 and 1 come from the first stream and channels 2
  // and 3 from the second, at the same frame index.
  for (size_t i = 0; i < pa.size() / 2; ++i) {
    ASSERT_EQ(quad[4 * i], pa[2 * i]) << i;
    ASSERT_EQ(quad[4 * i + 1], pa[2 * i + 1]) << i;
    ASSERT_EQ(quad[4 * i + 2], pb[2 * i]) << i;
    ASSERT_EQ(quad[4 * i + 3], pb[2 * i + 1]) << i;
  }
}

}  // namespace
