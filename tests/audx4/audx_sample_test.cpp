// Samples and streams: the software sample's guard bytes and views, split
// samples seen interleaved, the loop-end copy, and streams filling their ring
// from a test codec through callbacks of the game's contract.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audx_codec.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_output_software.h"
#include "audx_pluginfactory.h"
#include "audx_sample.h"
#include "audx_soundcreate.h"
#include "audx_stream.h"
#include "audx_systemi.h"
#include "support/audx_rawtestcodec.h"

namespace {

using namespace AUDX;

// A system on the non-real-time no-sound output with the raw test codec
// registered first, closed and freed at the end.
struct SampleSys {
  System* handle = nullptr;
  SystemI* s = nullptr;
  explicit SampleSys(unsigned int flags = 0) {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &s);
    EXPECT_EQ(s->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT), AUDX_OK);
    unsigned int h = 0;
    EXPECT_EQ(s->mPluginFactory->registerCodec(audxtest::RawTestCodecDescription(), &h, 1), AUDX_OK);
    EXPECT_EQ(s->init(0, flags, nullptr), AUDX_OK);
  }
  ~SampleSys() {
    s->closeEx(false);
    s->mSystemNode.removeNode();
    s->~SystemI();
    AUDX_Memory_Free(s);
  }
};

AUDX_CODEC_WAVEFORMAT pcm16(int channels, unsigned int frames) {
  AUDX_CODEC_WAVEFORMAT w{};
  std::strcpy(w.name, "wave");
  w.format = AUDX_SOUND_FORMAT_PCM16;
  w.channels = channels;
  w.frequency = 44100;
  w.lengthpcm = frames;
  w.lengthbytes = frames * channels * 2;
  return w;
}

TEST(AudxSample, SoftwareSamplesAreAlignedWithGuardBytesAndWrapTheirViews) {
  SampleSys sys;
  AUDX_CODEC_WAVEFORMAT w = pcm16(2, 1000);
  Sample* sample = nullptr;
  ASSERT_EQ(sys.s->createSample(AUDX_SOFTWARE, &w, &sample), AUDX_OK);
  SampleSoftware* soft = dynamic_cast<SampleSoftware*>(sample);
  ASSERT_NE(soft, nullptr);
  EXPECT_EQ(soft->mGuardBytes, 16u);
  uintptr_t data = reinterpret_cast<uintptr_t>(soft->mData), base = reinterpret_cast<uintptr_t>(soft->mAllocation);
  EXPECT_EQ(data % 16, 0u);
  EXPECT_GE(data - base, 16u);
  EXPECT_LE(data - base, 31u);
  EXPECT_EQ(sample->mMode & (AUDX_2D | AUDX_LOOP_OFF), AUDX_2D | AUDX_LOOP_OFF);
  EXPECT_STREQ(sample->mName, "wave");

  const unsigned int L = 4000;
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned int l1 = 0, l2 = 0;
  ASSERT_EQ(sample->lock(L - 40, 100, &p1, &p2, &l1, &l2), AUDX_OK);
  EXPECT_EQ(p1, soft->mData + L - 40);
  EXPECT_EQ(l1, 40u);
  EXPECT_EQ(p2, soft->mData);
  EXPECT_EQ(l2, 60u);
  sample->unlock(p1, p2, l1, l2);
  EXPECT_EQ(sample->lock(0, L + 1, &p1, &p2, &l1, &l2), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(p1, nullptr);
  EXPECT_EQ(l1, 0u);
  EXPECT_EQ(sample->lock(L, 1, &p1, &p2, &l1, &l2), AUDX_ERR_INVALID_PARAM);
  sample->release(true);

  // Sizes that do not fit a 32-bit byte count are refused, not wrapped.
  AUDX_CODEC_WAVEFORMAT huge = pcm16(2, 0x40000001u);
  Sample* none = nullptr;
  EXPECT_EQ(sys.s->createSample(AUDX_SOFTWARE, &huge, &none), AUDX_ERR_MEMORY);
  EXPECT_EQ(none, nullptr);
  AUDX_CODEC_WAVEFORMAT endless = pcm16(2, SoundI::kLengthUnknown);
  EXPECT_EQ(sys.s->createSample(AUDX_SOFTWARE, &endless, &none), AUDX_ERR_MEMORY);
  AUDX_CODEC_WAVEFORMAT adpcm6 = pcm16(1, 100);
  adpcm6.format = static_cast<AUDX_SOUND_FORMAT>(6);
  EXPECT_EQ(sys.s->createSample(AUDX_SOFTWARE, &adpcm6, &none), AUDX_ERR_FORMAT);
  EXPECT_EQ(sys.s->createSample(AUDX_SOFTWARE, nullptr, &none), AUDX_ERR_INVALID_PARAM);
}

AUDX_RESULT oneChannelPerSample(AUDX_OUTPUT_STATE*, unsigned int, AUDX_SOUND_FORMAT, int* channels) {
  *channels = 1;
  return AUDX_OK;
}

TEST(AudxSample, AStereoSampleSplitInTwoIsLockedInterleaved) {
  SampleSys sys;
  sys.s->mSoftwareOutput->mDescription.getsamplemaxchannels = oneChannelPerSample;
  AUDX_CODEC_WAVEFORMAT w = pcm16(2, 100);
  Sample* sample = nullptr;
  ASSERT_EQ(sys.s->createSample(AUDX_SOFTWARE, &w, &sample), AUDX_OK);
  ASSERT_EQ(sample->mNumSubSamples, 2);
  EXPECT_EQ(sample->mSubSample[0]->mChannels, 1);
  EXPECT_EQ(sample->mSubSample[1]->mOwnerSound, sample);
  int16_t* left = reinterpret_cast<int16_t*>(static_cast<SampleSoftware*>(sample->mSubSample[0])->mData);
  int16_t* right = reinterpret_cast<int16_t*>(static_cast<SampleSoftware*>(sample->mSubSample[1])->mData);
  for (int i = 0; i < 100; ++i) {
    left[i] = static_cast<int16_t>(i);
    right[i] = static_cast<int16_t>(1000 + i);
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned int l1 = 0, l2 = 0;
  ASSERT_EQ(sample->lock(0, 8, &p1, &p2, &l1, &l2), AUDX_OK);
  ASSERT_EQ(l1, 8u);
  int16_t* v = static_cast<int16_t*>(p1);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 1000);
  EXPECT_EQ(v[2], 1);
  EXPECT_EQ(v[3], 1001);
  v[3] = -5;  // written back to the right channel's second frame
  ASSERT_EQ(sample->unlock(p1, p2, l1, l2), AUDX_OK);
  EXPECT_EQ(right[1], -5);
  EXPECT_EQ(left[1], 1);
  // A large lock is held to the 16 KiB scratch.
  AUDX_CODEC_WAVEFORMAT big = pcm16(2, 10000);
  Sample* large = nullptr;
  ASSERT_EQ(sys.s->createSample(AUDX_SOFTWARE, &big, &large), AUDX_OK);
  ASSERT_EQ(large->lock(0, 40000, &p1, &p2, &l1, &l2), AUDX_OK);
  EXPECT_EQ(l1, 16384u);
  large->unlock(p1, p2, l1, l2);
  large->release(true);
  sample->release(true);
}

TEST(AudxSample, TheLoopEndCopyFollowsTheModeAndIsUndone) {
  SampleSys sys;
  AUDX_CODEC_WAVEFORMAT w = pcm16(1, 20);
  w.loopstart = 2;
  w.loopend = 9;  // loop of frames 2..9, copy at frames 10..13
  Sample* sample = nullptr;
  ASSERT_EQ(sys.s->createSample(AUDX_SOFTWARE, &w, &sample), AUDX_OK);
  SampleSoftware* soft = static_cast<SampleSoftware*>(sample);
  int16_t* d = reinterpret_cast<int16_t*>(soft->mData);
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned int l1 = 0, l2 = 0;
  ASSERT_EQ(sample->lock(0, 40, &p1, &p2, &l1, &l2), AUDX_OK);
  for (int i = 0; i < 20; ++i) static_cast<int16_t*>(p1)[i] = static_cast<int16_t>(100 + i);
  ASSERT_EQ(sample->unlock(p1, p2, l1, l2), AUDX_OK);

  ASSERT_EQ(sample->setMode(AUDX_LOOP_NORMAL), AUDX_OK);
  EXPECT_EQ(std::vector<int16_t>(d + 10, d + 14), (std::vector<int16_t>{102, 103, 104, 105}));
  // A lock that starts in the copy sees the real data again.
  ASSERT_EQ(sample->lock(20, 8, &p1, &p2, &l1, &l2), AUDX_OK);
  EXPECT_EQ(static_cast<int16_t*>(p1)[0], 110);
  sample->unlock(p1, p2, l1, l2);
  EXPECT_EQ(d[10], 102);  // and unlock puts the copy back

  ASSERT_EQ(sample->setMode(AUDX_LOOP_BIDI), AUDX_OK);
  EXPECT_EQ(std::vector<int16_t>(d + 10, d + 14), (std::vector<int16_t>{109, 108, 107, 106}));
  // From ping-pong straight to no loop: the data under the copy comes back,
  // not the normal loop's copy.
  ASSERT_EQ(sample->setMode(AUDX_LOOP_OFF), AUDX_OK);
  EXPECT_EQ(std::vector<int16_t>(d + 10, d + 14), (std::vector<int16_t>{110, 111, 112, 113}));
  EXPECT_EQ(soft->mPatchedOffset, 0u);
  sample->release(true);

  // Filled in pieces while it loops (as a load reads it): a piece that
  // covers the copy keeps the frames it wrote under it.
  Sample* pieces = nullptr;
  ASSERT_EQ(sys.s->createSample(AUDX_SOFTWARE, &w, &pieces), AUDX_OK);
  int16_t* pd = reinterpret_cast<int16_t*>(static_cast<SampleSoftware*>(pieces)->mData);
  ASSERT_EQ(pieces->setMode(AUDX_LOOP_NORMAL), AUDX_OK);
  for (unsigned int from : {0u, 16u}) {
    ASSERT_EQ(pieces->lock(from, from ? 24 : 16, &p1, &p2, &l1, &l2), AUDX_OK);
    for (unsigned int i = 0; i < l1 / 2; ++i) static_cast<int16_t*>(p1)[i] = static_cast<int16_t>(100 + from / 2 + i);
    ASSERT_EQ(pieces->unlock(p1, p2, l1, l2), AUDX_OK);
  }
  EXPECT_EQ(std::vector<int16_t>(pd + 10, pd + 14), (std::vector<int16_t>{102, 103, 104, 105}));
  ASSERT_EQ(pieces->setMode(AUDX_LOOP_OFF), AUDX_OK);
  EXPECT_EQ(std::vector<int16_t>(pd + 8, pd + 16), (std::vector<int16_t>{108, 109, 110, 111, 112, 113, 114, 115}));
  pieces->release(true);

  // Stereo ping-pong keeps each frame's channels in their places.
  AUDX_CODEC_WAVEFORMAT s = pcm16(2, 8);
  s.loopend = 5;
  Sample* stereo = nullptr;
  ASSERT_EQ(sys.s->createSample(AUDX_SOFTWARE, &s, &stereo), AUDX_OK);
  int16_t* sd = reinterpret_cast<int16_t*>(static_cast<SampleSoftware*>(stereo)->mData);
  for (int i = 0; i < 8; ++i) {
    sd[2 * i] = static_cast<int16_t>(i);
    sd[2 * i + 1] = static_cast<int16_t>(-i);
  }
  ASSERT_EQ(stereo->setMode(AUDX_LOOP_BIDI), AUDX_OK);
  EXPECT_EQ(std::vector<int16_t>(sd + 12, sd + 16), (std::vector<int16_t>{5, -5, 4, -4}));
  stereo->release(true);
}

// ---------------------------------------------------------------------------
// Streams and sound creation through the game's four callbacks.

std::vector<unsigned char>* gBytes = nullptr;
int gOpenFiles = 0;
struct Handle {
  unsigned int pos = 0;
};
AUDX_RESULT cbOpen(const char* name, int, unsigned int* size, void** handle, void** userdata) {
  if (!gBytes || std::strstr(name, "missing")) return AUDX_ERR_FILE_NOTFOUND;
  *handle = new Handle();
  *userdata = nullptr;
  *size = static_cast<unsigned int>(gBytes->size());
  ++gOpenFiles;
  return AUDX_OK;
}
AUDX_RESULT cbClose(void* handle, void*) {
  if (!handle) return AUDX_ERR_INVALID_PARAM;
  delete static_cast<Handle*>(handle);
  --gOpenFiles;
  return AUDX_OK;
}
AUDX_RESULT cbRead(void* handle, void* buffer, unsigned int size, unsigned int* got, void*) {
  if (!handle) return AUDX_ERR_INVALID_PARAM;
  if (size == 0) return AUDX_OK;
  Handle* h = static_cast<Handle*>(handle);
  unsigned int left = static_cast<unsigned int>(gBytes->size()) - (h->pos < gBytes->size() ? h->pos : gBytes->size());
  unsigned int n = size < left ? size : left;
  std::memcpy(buffer, gBytes->data() + h->pos, n);
  h->pos += n;
  *got = n;
  return n < size ? AUDX_ERR_FILE_EOF : AUDX_OK;
}
AUDX_RESULT cbSeek(void* handle, unsigned int pos, void*) {
  if (!handle) return AUDX_ERR_INVALID_PARAM;
  static_cast<Handle*>(handle)->pos = pos;
  return AUDX_OK;
}

// Installs the callbacks over a file of one stereo subsound whose samples
// name their own index.
struct GameFiles {
  std::vector<int16_t> samples;
  std::vector<unsigned char> bytes;
  GameFiles(SystemI* s, unsigned int frames, int channels = 2) {
    audxtest::RawTestSubSound a;
    a.channels = channels;
    for (unsigned int i = 0; i < frames * channels; ++i) a.samples.push_back(static_cast<int16_t>(i));
    samples = a.samples;
    bytes = audxtest::RawTestFile({a});
    gBytes = &bytes;
    s->setFileSystem(cbOpen, cbClose, cbRead, cbSeek, 0);
  }
  ~GameFiles() {
    gBytes = nullptr;
    audxtest::RawTestBlockBytes = 0;
  }
};

std::vector<int16_t> ringSamples(Stream* s) {
  SampleSoftware* b = static_cast<SampleSoftware*>(s->mSample);
  const int16_t* d = reinterpret_cast<const int16_t*>(b->mData);
  return std::vector<int16_t>(d, d + b->mLength * b->mChannels);
}

// The game's path (block size 0, read directly) and a buffered one whose
// stream is double buffered by a file thread give the same samples.
TEST(AudxStream, ALoopedStreamFillsItsRingWithTheFilesSamplesInOrder) {
  SampleSys sys;
  GameFiles files(sys.s, 3000);
  for (int blockSize : {0, 2048}) {
    SCOPED_TRACE(blockSize);
    sys.s->setFileSystem(cbOpen, cbClose, cbRead, cbSeek, blockSize);
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.decodebuffersize = 1000;
    audxtest::RawTestBlockBytes = 256 * 4;
    SoundI* sound = nullptr;
    ASSERT_EQ(sys.s->createSound("dir/sub/clip.wav", AUDX_CREATESTREAM | AUDX_LOOP_NORMAL, &info, &sound), AUDX_OK);
    Stream* s = dynamic_cast<Stream*>(sound);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->mName, "clip.wav");  // no title: the file's name
    EXPECT_EQ(s->mSample->mLength, 768u);   // 1000 rounded down to 256-frame blocks
    EXPECT_EQ(s->mMode & (AUDX_CREATESTREAM | 0x20000u | AUDX_LOOP_NORMAL), AUDX_CREATESTREAM | 0x20000u | AUDX_LOOP_NORMAL);
    ASSERT_EQ(s->setLoopCount(2), AUDX_OK);
    // The flush put the first 768 frames in; the rest comes fill by fill.
    std::vector<int16_t> heard = ringSamples(s);
    unsigned int offset = 0;
    AUDX_RESULT r = AUDX_OK;
    int fills = 0;
    while (!(s->mFlags & SoundI::FLAG_FINISHED) && fills < 100) {
      unsigned int filled = 0;
      r = s->fill(offset, 256, &filled, false);
      std::vector<int16_t> ring = ringSamples(s);
      heard.insert(heard.end(), ring.begin() + offset * 2, ring.begin() + (offset + 256) * 2);
      offset = (offset + 256) % 768;
      ++fills;
    }
    EXPECT_TRUE(r == AUDX_OK || r == AUDX_ERR_FILE_EOF) << r;
    if (blockSize) {
      EXPECT_NE(s->mCodec->mFile->fileThread(), nullptr);  // filled in the background
    }
    EXPECT_TRUE(s->mFlags & SoundI::FLAG_FINISHED);
    // Three passes over the file (the loop played twice more), then silence.
    std::vector<int16_t> want;
    for (int pass = 0; pass < 3; ++pass) want.insert(want.end(), files.samples.begin(), files.samples.end());
    ASSERT_GE(heard.size(), want.size());
    EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + want.size()), want);
    for (size_t i = want.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
    // An ended stream decodes nothing more and writes silence.
    unsigned int filled = 7;
    EXPECT_EQ(s->fill(0, 256, &filled, false), AUDX_OK);
    EXPECT_EQ(filled, 0u);
    EXPECT_EQ(ringSamples(s)[10], 0);

    EXPECT_EQ(s->setPosition(3000, AUDX_TIMEUNIT_PCM), AUDX_ERR_INVALID_POSITION);
    EXPECT_EQ(s->setPosition(1500, AUDX_TIMEUNIT_PCM), AUDX_OK);
    EXPECT_FALSE(s->mFlags & SoundI::FLAG_FINISHED);
    ASSERT_EQ(s->flush(), AUDX_OK);
    EXPECT_EQ(ringSamples(s)[0], 3000);
    unsigned int position = 0;
    EXPECT_EQ(s->getPosition(&position, AUDX_TIMEUNIT_PCM), AUDX_OK);
    EXPECT_EQ(position, 1500u);  // where the latest decode began
    EXPECT_EQ(gOpenFiles, 1);  // a stream keeps its file
    EXPECT_EQ(s->release(true), AUDX_OK);
    EXPECT_EQ(gOpenFiles, 0);
  }
}

TEST(AudxStream, RingsAreSizedInWholeCodecBlocks) {
  SampleSys sys;
  struct Case {
    unsigned int frames;
    unsigned int blockFrames;
    unsigned int decode;
    unsigned int ring;
    unsigned int outputMs = 0;  // the most the device output keeps queued
  };
  const Case cases[] = {
      {100000, 1152, 0, 17280},  // 44.1 kHz x 400 ms = 17,640, rounded down to 15 blocks
      {2000, 1152, 0, 2000},     // a short software stream: its own length
      {100000, 100, 0, 17400},   // blocks below 256 frames grow to a multiple of themselves
      {100000, 1152, 1000, 2304},  // a decode length not above one block: two blocks
      // Twice what the device output may keep queued, when that is more:
      // 44.1 kHz x 1,600 ms = 70,560, rounded down to 61 blocks.
      {100000, 1152, 0, 70272, 800},
      {100000, 1152, 0, 17280, 150},     // 300 ms is less than the 400 ms
      {100000, 1152, 1000, 2304, 800},   // a decode length asked for stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockFrames);
    SCOPED_TRACE(c.outputMs);
    sys.s->mOutputMostQueuedMs = c.outputMs;
    GameFiles files(sys.s, c.frames);
    audxtest::RawTestBlockBytes = c.blockFrames * 4;
    AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.decodebuffersize = c.decode;
    SoundI* sound = nullptr;
    ASSERT_EQ(sys.s->createSound("clip.wav", AUDX_CREATESTREAM, &info, &sound), AUDX_OK);
    EXPECT_EQ(static_cast<Stream*>(sound)->mSample->mLength, c.ring);
    sound->release(true);
  }
}

TEST(AudxSoundCreate2, ASampleThroughTheGamesCallbacksHoldsTheFileWhole) {
  SampleSys sys;
  GameFiles files(sys.s, 50000);
  SoundI* sound = nullptr;
  ASSERT_EQ(sys.s->createSound("dir/sub/clip.wav", AUDX_CREATESAMPLE | AUDX_3D_LINEARROLLOFF, nullptr, &sound), AUDX_OK);
  SampleSoftware* sample = dynamic_cast<SampleSoftware*>(sound);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(gOpenFiles, 0);  // a sample lets its file go
  EXPECT_EQ(sample->mLength, 50000u);
  EXPECT_EQ(sample->mMode & (AUDX_2D | AUDX_3D), AUDX_3D);
  const int16_t* d = reinterpret_cast<const int16_t*>(sample->mData);
  EXPECT_EQ(std::vector<int16_t>(d, d + files.samples.size()), files.samples);
  char name[64] = {};
  sound->getName(name, sizeof name);
  EXPECT_STREQ(name, "clip.wav");
  EXPECT_EQ(sound->release(true), AUDX_OK);

  // 2D with a 3D-only bit stays 2D without it.
  ASSERT_EQ(sys.s->createSound("clip.wav", AUDX_2D | AUDX_3D_LOGROLLOFF, nullptr, &sound), AUDX_OK);
  EXPECT_EQ(sound->mMode & (AUDX_2D | AUDX_3D | AUDX_3D_LOGROLLOFF), AUDX_2D);
  sound->release(true);
}

TEST(AudxSoundCreate2, BadRequestsAndFilesNoCodecTakesLeaveNothingOpen) {
  SampleSys sys;
  GameFiles files(sys.s, 10);
  SoundI* sound = reinterpret_cast<SoundI*>(1);
  AUDX_CREATESOUNDEXINFO small{};
  small.cbsize = 108;
  EXPECT_EQ(sys.s->createSound(nullptr, 0, nullptr, &sound), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(sys.s->createSound(nullptr, AUDX_OPENUSER, nullptr, &sound), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(sys.s->createSound("clip.wav", 0, &small, &sound), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(sys.s->createSound("missing.wav", 0, nullptr, &sound), AUDX_ERR_FILE_NOTFOUND);
  EXPECT_EQ(sound, nullptr);
  std::vector<unsigned char> junk(64, 0x55);
  gBytes = &junk;
  EXPECT_EQ(sys.s->createSound("junk.wav", 0, nullptr, &sound), AUDX_ERR_FORMAT);
  EXPECT_EQ(sound, nullptr);
  EXPECT_EQ(gOpenFiles, 0);
  // A truncated file: the header promises more than the data holds.
  files.bytes.resize(files.bytes.size() - 8);
  gBytes = &files.bytes;
  ASSERT_EQ(sys.s->createSound("short.wav", AUDX_CREATESAMPLE, nullptr, &sound), AUDX_OK);
  EXPECT_EQ(sound->mLength, 10u);
  EXPECT_EQ(sound->mLoopLength, 8u);  // the loop covers what arrived
  sound->release(true);
  EXPECT_EQ(gOpenFiles, 0);
}

TEST(AudxSoundCreate2, AMemorySoundKeepsAnEmptyName) {
  SampleSys sys;
  audxtest::RawTestSubSound a;
  a.channels = 1;
  a.samples = {1, 2, 3, 4};
  std::vector<unsigned char> bytes = audxtest::RawTestFile({a});
  AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(bytes.size());
  SoundI* sound = nullptr;
  ASSERT_EQ(sys.s->createSound(reinterpret_cast<const char*>(bytes.data()), AUDX_OPENMEMORY | AUDX_CREATESAMPLE, &info,
                               &sound),
            AUDX_OK);
  EXPECT_STREQ(sound->mName, "");
  sound->release(true);
}

}  // namespace

namespace {

std::vector<int>* gCompletions = nullptr;
AUDX_RESULT noteCompletion(void* sound, AUDX_RESULT result) {
  void* user = nullptr;
  static_cast<AUDX::SoundI*>(sound)->getUserData(&user);
  gCompletions->push_back(static_cast<int>(reinterpret_cast<intptr_t>(user)) * 100 + result);
  return AUDX_OK;
}

AUDX::AUDX_OPENSTATE settle(AUDX::SoundI* s, AUDX_RESULT* result) {
  AUDX::AUDX_OPENSTATE state = AUDX::AUDX_OPENSTATE_LOADING;
  for (int i = 0; i < 5000; ++i) {
    *result = s->getOpenState(&state, nullptr, nullptr);
    if (state == AUDX::AUDX_OPENSTATE_READY || state == AUDX::AUDX_OPENSTATE_ERROR) break;
    AUDX_OS_Time_Sleep(1);
  }
  return state;
}

// Opens queued back to back complete in order on the background thread; a
// failed one ends in the error state with its result kept, and a sound is
// released safely while its open is still under way.
TEST(AudxAsyncOpen, BackgroundOpensCompleteInOrder) {
  SampleSys sys;
  GameFiles files(sys.s, 20000);
  std::vector<int> completions;
  gCompletions = &completions;
  AUDX::AUDX_CREATESOUNDEXINFO info[3] = {};
  AUDX::SoundI* sounds[3] = {};
  const char* names[3] = {"a.wav", "missing.wav", "c.wav"};
  for (int i = 0; i < 3; ++i) {
    info[i].cbsize = sizeof info[i];
    info[i].nonblockcallback = noteCompletion;
    info[i].userdata = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
    unsigned int mode = AUDX::AUDX_NONBLOCKING | (i == 2 ? AUDX::AUDX_CREATESTREAM : AUDX::AUDX_CREATESAMPLE);
    ASSERT_EQ(sys.s->createSound(names[i], mode, &info[i], &sounds[i]), AUDX_OK);
    ASSERT_NE(sounds[i], nullptr);
  }
  AUDX_RESULT results[3];
  EXPECT_EQ(settle(sounds[0], &results[0]), AUDX::AUDX_OPENSTATE_READY);
  EXPECT_EQ(settle(sounds[1], &results[1]), AUDX::AUDX_OPENSTATE_ERROR);
  EXPECT_EQ(settle(sounds[2], &results[2]), AUDX::AUDX_OPENSTATE_READY);
  EXPECT_EQ(results[0], AUDX_OK);
  EXPECT_EQ(results[1], AUDX_ERR_FILE_NOTFOUND);
  EXPECT_EQ(completions, (std::vector<int>{100, 200 + AUDX_ERR_FILE_NOTFOUND, 300}));
  EXPECT_EQ(sounds[0]->mLength, 20000u);
  EXPECT_TRUE(sounds[2]->isStream());
  EXPECT_EQ(static_cast<AUDX::Stream*>(sounds[2])->mSample->mLength, 20000u);  // a short software stream
  for (AUDX::SoundI* s : sounds) EXPECT_EQ(s->release(true), AUDX_OK);

  // Released at once: the release waits for the open to settle.
  AUDX::SoundI* early = nullptr;
  ASSERT_EQ(sys.s->createSound("d.wav", AUDX::AUDX_NONBLOCKING | AUDX::AUDX_CREATESTREAM, nullptr, &early), AUDX_OK);
  EXPECT_EQ(early->release(true), AUDX_OK);
  EXPECT_EQ(gOpenFiles, 0);
  gCompletions = nullptr;
}

}  // namespace

namespace {

// A stream of a file with two subsounds shares one subsound object between
// its slots and starts from the subsound the creator names.
TEST(AudxStream, SubsoundsShareOneStreamObjectAndTheInitialOneIsPlayed) {
  SampleSys sys;
  audxtest::RawTestSubSound a, b;
  a.channels = b.channels = 2;
  for (int i = 0; i < 2000; ++i) a.samples.push_back(static_cast<int16_t>(i));
  for (int i = 0; i < 3000; ++i) b.samples.push_back(static_cast<int16_t>(-i));
  std::vector<unsigned char> bytes = audxtest::RawTestFile({a, b});
  gBytes = &bytes;
  sys.s->setFileSystem(cbOpen, cbClose, cbRead, cbSeek, 0);
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.initialsubsound = 1;
  AUDX::SoundI* sound = nullptr;
  ASSERT_EQ(sys.s->createSound("bank.raw", AUDX::AUDX_CREATESTREAM, &info, &sound), AUDX_OK);
  AUDX::Stream* s = static_cast<AUDX::Stream*>(sound);
  ASSERT_EQ(s->mNumSubSounds, 2);
  EXPECT_EQ(s->mSubSound[0], s->mSubSound[1]);
  EXPECT_EQ(s->mSubSoundShared, s->mSubSound[0]);
  EXPECT_EQ(s->mSubSound[1]->mLength, 1500u);
  EXPECT_STREQ(s->mSubSound[1]->mName, "subsound 1");
  std::vector<int16_t> ring = ringSamples(s);
  EXPECT_EQ(std::vector<int16_t>(ring.begin(), ring.begin() + 3000), b.samples);
  EXPECT_EQ(ring[3000], 0);  // the rest of the ring is silence
  EXPECT_TRUE(s->mFlags & AUDX::SoundI::FLAG_FINISHED);
  AUDX::AUDX_CREATESOUNDEXINFO bad = info;
  bad.initialsubsound = 2;
  AUDX::SoundI* none = nullptr;
  EXPECT_EQ(sys.s->createSound("bank.raw", AUDX::AUDX_CREATESTREAM, &bad, &none), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(sound->release(true), AUDX_OK);
  EXPECT_EQ(gOpenFiles, 0);
  gBytes = nullptr;
}

}  // namespace

namespace {

// The kinds of sample an open can make from the same file.
TEST(AudxSoundCreate2, CompressedInPlaceAndOpenOnlyRequests) {
  SampleSys sys;
  GameFiles files(sys.s, 500);
  AUDX::SoundI* sound = nullptr;
  // PCM data cannot stay compressed: it becomes a plain sample.
  ASSERT_EQ(sys.s->createSound("clip.wav", AUDX::AUDX_CREATECOMPRESSEDSAMPLE, nullptr, &sound), AUDX_OK);
  EXPECT_FALSE(sound->mMode & AUDX::AUDX_CREATECOMPRESSEDSAMPLE);
  EXPECT_EQ(sound->mLength, 500u);
  sound->release(true);
  // Open only: no data read, the file stays with the sound until release.
  ASSERT_EQ(sys.s->createSound("clip.wav", AUDX::AUDX_CREATESAMPLE | AUDX::AUDX_OPENONLY, nullptr, &sound), AUDX_OK);
  EXPECT_EQ(gOpenFiles, 1);
  EXPECT_EQ(reinterpret_cast<const int16_t*>(static_cast<AUDX::SampleSoftware*>(sound)->mData)[3], 0);
  sound->release(true);
  EXPECT_EQ(gOpenFiles, 0);
  // Data used in place needs a codec that can point at it.
  AUDX::AUDX_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(files.bytes.size());
  EXPECT_EQ(sys.s->createSound(reinterpret_cast<const char*>(files.bytes.data()), AUDX::AUDX_OPENMEMORY_POINT, &info,
                               &sound),
            AUDX_ERR_MEMORY_CANTPOINT);
  EXPECT_EQ(sound, nullptr);
  // Without an initialised system nothing opens.
  AUDX::System* other = nullptr;
  ASSERT_EQ(AUDX_System_Create(&other), AUDX_OK);
  AUDX::SystemI* o = nullptr;
  AUDX::SystemI::validate(other, &o);
  EXPECT_EQ(o->createSound("clip.wav", 0, nullptr, &sound), AUDX_ERR_UNINITIALIZED);
  EXPECT_EQ(o->release(), AUDX_OK);
}

}  // namespace
