// Codec units and their pools: units lent and given back, pools made once
// per count, and decoding a sample kept in memory through loops and its end.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audx_codec.h"
#include "audx_dspcodec.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_pluginfactory.h"
#include "audx_sample.h"
#include "audx_systemi.h"

namespace {

using namespace AUDX;

// A "decoder" that copies PCM16 stereo bytes from its file.
AUDX_RESULT copyRead(AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* got) {
  // Reads in elements of one byte and hands the file's own result back, so the end of the sample's
  // memory reaches the unit as the file reports it.
  return s->codec->mFile->read(buffer, 1, size, got);
}
// Takes the position as a frame number whatever unit is passed: a stereo PCM16 frame is 4 bytes,
// so frame 2 seeks to byte 8 from the start.
AUDX_RESULT copySetPosition(AUDX_CODEC_STATE* s, int, unsigned int position, unsigned int) {
  return s->codec->mFile->seek(static_cast<int>(position * 4), 0);
}
// Refuses whatever it is given, so this codec can't claim a file by being probed; the tests reach
// it through its handle.
AUDX_RESULT copyOpen(AUDX_CODEC_STATE*, unsigned int*, AUDX_CREATESOUNDEXINFO*) { return AUDX_ERR_FORMAT; }

const AUDX_CODEC_DESCRIPTION_EX* copyCodec() {
  // The description is static and built on the first call, so the pointer handed to the plugin
  // factory stays valid for the whole run.
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "copy";
    x.open = copyOpen;
    x.read = copyRead;
    x.setposition = copySetPosition;
    x.type = AUDX_SOUND_TYPE_WAV;
    return x;
  }();
  return &d;
}

// Puts the copying codec in the place of the WAV codec. The handle and the unit count are stored
// before init, so both are in place by the time the ADPCM pool is made.
struct PoolSys {
  System* handle = nullptr;
  SystemI* s = nullptr;
  explicit PoolSys(int adpcmUnits) {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &s);
    EXPECT_EQ(s->setOutput(AUDX_OUTPUTTYPE_NOSOUND_NRT), AUDX_OK);
    unsigned int h = 0;
    EXPECT_EQ(s->mPluginFactory->registerCodec(copyCodec(), &h, 5000), AUDX_OK);
    s->mCodecHandleWAV = h;
    s->mMaxADPCMCodecs = adpcmUnits;
    EXPECT_EQ(s->init(0, 0, nullptr), AUDX_OK);
  }
  // Takes the system apart by hand: it is closed while still whole, its node is unlinked before
  // the memory goes, and the destructor runs before the block is freed.
  ~PoolSys() {
    s->closeEx(false);
    s->mSystemNode.removeNode();
    s->~SystemI();
    AUDX_Memory_Free(s);
  }
};

TEST(AudxCodecPool, UnitsAreLentUntilNoneIsFree) {
  PoolSys sys(2);
  // Starts as a junk non-null pointer, so the null check below proves that a failed request clears
  // it.
  DSPCodec* unit = reinterpret_cast<DSPCodec*>(1);
  EXPECT_EQ(sys.s->allocateDSPCodec(5, &unit), AUDX_ERR_FORMAT);
  EXPECT_EQ(unit, nullptr);
  EXPECT_EQ(sys.s->allocateDSPCodec(10, &unit), AUDX_ERR_CHANNEL_ALLOC);  // the MPEG pool has no units
  DSPCodec* a = nullptr;
  DSPCodec* b = nullptr;
  ASSERT_EQ(sys.s->allocateDSPCodec(7, &a), AUDX_OK);
  ASSERT_EQ(sys.s->allocateDSPCodec(7, &b), AUDX_OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->mCodecFormat, 7);
  EXPECT_EQ(a->mBlockLength, 64);
  EXPECT_EQ(sys.s->allocateDSPCodec(7, &unit), AUDX_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(sys.s->mPoolADPCM.areAnyFree(), AUDX_ERR_CHANNEL_ALLOC);
  sys.s->mPoolADPCM.free(a);
  EXPECT_EQ(sys.s->mPoolADPCM.areAnyFree(), AUDX_OK);
  // A unit that still plays is not lent again.
  a->setFinished(false, false);
  // Unit a is back in the pool but marked as playing, and b is still lent, so neither can be
  // handed out. Once a is finished, it is the one possible answer.
  EXPECT_EQ(sys.s->allocateDSPCodec(7, &unit), AUDX_ERR_CHANNEL_ALLOC);
  a->setFinished(true, true);
  EXPECT_EQ(sys.s->allocateDSPCodec(7, &unit), AUDX_OK);
  EXPECT_EQ(unit, a);
  // A pool is made once: the same count again is fine, another is refused.
  EXPECT_EQ(sys.s->mPoolADPCM.init(sys.s, AUDX_DSP_CATEGORY_DSPCODECADPCM, 64, 2), AUDX_OK);
  // The pool already holds 2 units, so asking for 3 is an error rather than a resize.
  EXPECT_EQ(sys.s->mPoolADPCM.init(sys.s, AUDX_DSP_CATEGORY_DSPCODECADPCM, 64, 3), AUDX_ERR_INTERNAL);
  EXPECT_EQ(sys.s->mPoolMPEG.init(sys.s, AUDX_DSP_CATEGORY_DSPCODECMPEG, 1152, 256), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(sys.s->mPoolMPEG.init(sys.s, 3, 1152, 1), AUDX_ERR_FORMAT);
}

TEST(AudxCodecPool, AUnitDecodesItsSampleThroughLoopsAndItsEnd) {
  PoolSys sys(1);
  const unsigned int frames = 6;
  AUDX_CODEC_WAVEFORMAT wave{};
  // The sample is labelled as format 7 so that it is kept compressed, but its bytes are plain
  // PCM16; the codec only copies them, which makes the expected output readable by eye.
  wave.format = static_cast<AUDX_SOUND_FORMAT>(7);
  wave.channels = 2;
  wave.frequency = 22050;
  wave.lengthpcm = frames;
  wave.lengthbytes = frames * 4;
  Sample* sample = nullptr;
  ASSERT_EQ(sys.s->createSample(AUDX_SOFTWARE | AUDX_CREATECOMPRESSEDSAMPLE, &wave, &sample), AUDX_OK);
  ASSERT_TRUE(sample->mMode & AUDX_CREATECOMPRESSEDSAMPLE);
  int16_t* data = reinterpret_cast<int16_t*>(static_cast<SampleSoftware*>(sample)->mData);
  // Left holds the frame number and right its negative, so a skipped frame or swapped channels
  // shows at once.
  for (unsigned int i = 0; i < frames; ++i) {
    data[2 * i] = static_cast<int16_t>(i);
    data[2 * i + 1] = static_cast<int16_t>(-static_cast<int>(i));
  }
  // A local object that lends the sample its wave format. The samples must be detached from it
  // before they are released, as done at the end.
  Codec owner;
  owner.mState.waveformat = &wave;
  sample->mCodec = &owner;

  DSPCodec* unit = nullptr;
  ASSERT_EQ(sys.s->allocateDSPCodec(7, &unit), AUDX_OK);
  ASSERT_EQ(unit->updateDSPCodec(sample, -1), AUDX_OK);
  unit->mLength = static_cast<int>(frames);
  // The 99s show that the tail is really written: 10 frames are asked of a 6-frame sample, so 4
  // frames of zeros follow and the result is end of file.
  std::vector<int16_t> out(2 * 10, 99);
  EXPECT_EQ(unit->readInternal(out.data(), 10, 2), AUDX_ERR_FILE_EOF);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Looping frames 2..4, twice more, after a seek to the start.
  unit->mPlayState->mode = 0x2;
  unit->mPlayState->loopstart = 2;
  unit->mPlayState->looplength = 3;
  unit->requestLoopCount(2);
  // The first read ran to the end, so the unit has to be sent back to frame 0. It then gives 0 1,
  // the loop 2 3 4 three times (once plus two repeats) and 5: 12 frames, then 2 of silence.
  unit->requestPosition(0);
  std::vector<int16_t> looped(2 * 14, 99);
  EXPECT_EQ(unit->readInternal(looped.data(), 14, 2), AUDX_ERR_FILE_EOF);
  std::vector<int16_t> left;
  for (unsigned int i = 0; i < 14; ++i) left.push_back(looped[2 * i]);
  EXPECT_EQ(left, (std::vector<int16_t>{0, 1, 2, 3, 4, 2, 3, 4, 2, 3, 4, 5, 0, 0}));

  // A sample not kept compressed is refused.
  Sample* plain = nullptr;
  AUDX_CODEC_WAVEFORMAT pcm = wave;
  pcm.format = AUDX_SOUND_FORMAT_PCM16;
  ASSERT_EQ(sys.s->createSample(AUDX_SOFTWARE, &pcm, &plain), AUDX_OK);
  // The codec is attached here too, so the refusal comes from how the sample is kept and not from
  // a missing codec.
  plain->mCodec = &owner;
  EXPECT_EQ(unit->updateDSPCodec(plain, -1), AUDX_ERR_FORMAT);
  plain->mCodec = nullptr;
  plain->release(true);
  sample->mCodec = nullptr;
  sample->release(true);
}

}  // namespace
