// The voice outputs: their pools, and the software output's samples.
#include "audx_output_software.h"

#include <cstdint>
#include <cstring>

#include "audx_codec.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_sample.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

namespace {

// Builds the voice pools of the software and emulated outputs and the sample buffers software
// voices play. A create function makes the output and sets its system, which init needs before it
// can fill a pool. One pool then serves as both main and 3D pool until closePool or release gives
// it up. createSample works apart from the pool: it checks the wave format, works out data and
// guard sizes, then allocates and aligns the memory.
AUDX_RESULT softwareSampleMaxChannels(AUDX_OUTPUT_STATE*, unsigned int, AUDX_SOUND_FORMAT, int* maxchannels) {
  if (!maxchannels) return AUDX_ERR_INVALID_PARAM;
  *maxchannels = OutputSoftware::kSampleMaxChannels;
  return AUDX_OK;
}

// Sample data larger than this is refused: every size the sample keeps is a
// 32-bit byte count.
constexpr unsigned long long kMaxSampleBytes = 0x7FFFFFFFull;

// A pool of `count` voices of one kind joining `target`, used as the
// output's main and 3D pool; on failure the output keeps no pool.
template <class Voice>
AUDX_RESULT makeVoicePool(Output* output, int count, DSPI* target) {
  // A second init is refused while a pool exists; closePool makes the output ready for another.
  if (output->mChannelPool) return AUDX_ERR_INITIALIZED;
  if (!output->mSystem) return AUDX_ERR_UNINITIALIZED;
  if (count == 0) return AUDX_OK;
  ChannelPool* pool = Memory_New<ChannelPool>(__FILE__, __LINE__);
  if (!pool) return AUDX_ERR_MEMORY;
  // The pool is built in a local pointer and handed to the output only when complete, so a failure
  // part way needs just one release here.
  AUDX_RESULT r = pool->init(output->mSystem, count);
  for (int i = 0; r == AUDX_OK && i < count; ++i) {
    Voice* v = Memory_New<Voice>(__FILE__, __LINE__);
    r = v ? pool->setChannel(i, v, target) : AUDX_ERR_MEMORY;
  }
  if (r != AUDX_OK) {
    pool->release();
    return r;
  }
  // Both pointers name the same pool, so it must be released through only one of them.
  output->mChannelPool = output->mChannelPool3D = pool;
  return AUDX_OK;
}

}  // namespace

// Releases through the main pointer only and clears both, since the 3D pointer is the same pool. A
// second call does nothing.
void VoiceOutput::closePool() {
  if (mChannelPool) mChannelPool->release();
  mChannelPool = mChannelPool3D = nullptr;
}

// The pool goes first, while the output's own members can still be read.
AUDX_RESULT VoiceOutput::release() {
  closePool();
  return Output::release();
}

AUDX_RESULT OutputSoftware::init(int count, DSPI* target) { return makeVoicePool<ChannelSoftware>(this, count, target); }

OutputEmulated::OutputEmulated() {
  mDescription.name = "AUDX Emulated Output";
  mDescription.version = 0x10100;
}

// Emulated voices get a null target, so they join no DSP unit.
AUDX_RESULT OutputEmulated::init(int count) { return makeVoicePool<ChannelEmulated>(this, count, nullptr); }

AUDX_RESULT OutputEmulated_Create(SystemI* system, OutputEmulated** output) {
  if (!output) return AUDX_ERR_INVALID_PARAM;
  *output = Memory_New<OutputEmulated>(__FILE__, __LINE__);
  if (!*output) return AUDX_ERR_MEMORY;
  (*output)->mSystem = system;
  return AUDX_OK;
}

// Copies the shared description, so later changes to this output's copy don't reach the static
// one.
OutputSoftware::OutputSoftware() { mDescription = *getDescriptionEx(); }

const AUDX_OUTPUT_DESCRIPTION_EX* OutputSoftware::getDescriptionEx() {
  // Built once, on the first call; the pointer returned stays valid for later callers.
  static const AUDX_OUTPUT_DESCRIPTION_EX d = [] {
    AUDX_OUTPUT_DESCRIPTION_EX x{};
    x.name = "AUDX Software Output";
    x.version = 0x10100;
    x.type = -2;
    x.getsamplemaxchannels = softwareSampleMaxChannels;
    return x;
  }();
  return &d;
}

// Presets 1, which is the answer when the description has no callback; the software output's own
// callback answers 16 for any mode and format.
AUDX_RESULT OutputSoftware::sampleMaxChannels(unsigned int mode, AUDX_SOUND_FORMAT format, int* channels) {
  if (!channels) return AUDX_ERR_INVALID_PARAM;
  *channels = 1;
  return mDescription.getsamplemaxchannels ? mDescription.getsamplemaxchannels(state(), mode, format, channels)
                                           : AUDX_OK;
}

// *out is read as well as written: null asks for a new sample, otherwise it must point to a
// SampleSoftware to fill. It is written only on success.
AUDX_RESULT OutputSoftware::createSample(unsigned int mode, const AUDX_CODEC_WAVEFORMAT* wave, Sample** out,
                                         bool filled) {
  if (!out) return AUDX_ERR_INVALID_PARAM;
  int bits = 0;
  if (wave) {
    if (SoundI::getBitsFromFormat(wave->format, &bits) != AUDX_OK) return AUDX_ERR_FORMAT;
    // A format without a fixed sample width passes only if it is one of these three; formats 7 and
    // 10 are sized by lengthbytes below.
    if (bits == 0 && wave->format != AUDX_SOUND_FORMAT_NONE && wave->format != 7 && wave->format != 10)
      return AUDX_ERR_FORMAT;
    if (wave->channels < 1 || wave->channels > 16) return AUDX_ERR_FORMAT;
  }
  SampleSoftware* sample = static_cast<SampleSoftware*>(*out);
  const bool made = sample == nullptr;
  if (made) {
    sample = AUDX_Sound_Create(SampleSoftware);
    if (!sample) return AUDX_ERR_MEMORY;
  }
  // Only a sample made by this call is released on failure; the caller's own stays with the
  // caller. The system is set first because nothing earlier here has set it.
  auto fail = [&](AUDX_RESULT r) {
    if (made) {
      sample->mSystem = mSystem;
      sample->release(true);
    }
    return r;
  };
  // Without a wave format the sample is returned bare, with no format, sizes or data set here.
  if (!wave) {
    *out = sample;
    return AUDX_OK;
  }
  sample->mFormat = wave->format;
  sample->mChannels = wave->channels;
  unsigned long long length = 0, guard = 0, frameBytes = 0;
  // These formats take their size in bytes and get no guards. The others are sized by frames: 1000
  // frames of 16-bit stereo give frameBytes 4, length 4000 and guard 16.
  if (wave->format == 7 || wave->format == 9 || wave->format == 10) {
    length = wave->lengthbytes;
  } else {
    frameBytes = static_cast<unsigned long long>(bits / 8) * wave->channels;
    length = frameBytes * wave->lengthpcm;
    guard = frameBytes * 4;
  }
  // Summed in 64 bits before the casts below, so an oversized length is refused instead of
  // wrapping. The example above needs 4000 + 32 + 16 = 4048 bytes.
  if (length + 2 * guard + 16 > kMaxSampleBytes) return fail(AUDX_ERR_MEMORY);
  sample->mLengthBytes = static_cast<unsigned int>(length);
  sample->mGuardBytes = static_cast<unsigned int>(guard);
  if (guard) {
    // The loop save area holds one guard's worth of bytes, four frames; small ones use the buffer
    // inside the sample and need no allocation.
    if (guard <= SampleSoftware::kInlineSave) {
      sample->mLoopSave = sample->mLoopSaveInline;
    } else {
      sample->mLoopSave = static_cast<unsigned char*>(AUDX_Memory_Calloc(static_cast<unsigned int>(guard)));
      if (!sample->mLoopSave) return fail(AUDX_ERR_MEMORY);
    }
  }
  if (!(mode & AUDX_OPENMEMORY_POINT)) {
    unsigned int type = (mode & AUDX_CREATESTREAM) ? 2u : 0u;
    if ((mode & 0x20000000u) && (gGlobal->memoryTypeFlags & 0x400000u)) type |= 0x400000u;
    const unsigned int total = static_cast<unsigned int>(length + 2 * guard + 16);
    void* mem = filled ? AUDX_Memory_AllocType(total, type) : AUDX_Memory_CallocType(total, type);
    if (!mem) return fail(AUDX_ERR_MEMORY);
    sample->mAllocation = mem;
    sample->mAllocationType = type;
    // Leaves at least the guard in front, then rounds up to 16: mem 0x1008 with guard 16 gives
    // 0x1020, 24 bytes in. Rounding adds at most 15, so the 16 spare bytes in the total still
    // leave a full guard behind the data.
    uintptr_t at = (reinterpret_cast<uintptr_t>(mem) + static_cast<uintptr_t>(guard) + 15) & ~static_cast<uintptr_t>(15);
    sample->mData = reinterpret_cast<unsigned char*>(at);
    if (filled) {
      // The caller writes the data: only what lies before and after it is
      // cleared, and, for a loop that ends inside the data, the frames the
      // loop's copy behind its end reads (at its start, and on both sides of
      // its end) before the data written in order reaches them.
      unsigned char* first = static_cast<unsigned char*>(mem);
      unsigned char* after = sample->mData + length;
      std::memset(first, 0, static_cast<size_t>(sample->mData - first));
      std::memset(after, 0, static_cast<size_t>(first + total - after));
      // loopend is the loop's last frame, inclusive. A loop ending on the sample's last frame
      // needs nothing here, as the bytes behind it are the guard just zeroed.
      if (guard && wave->loopend > 0 && static_cast<unsigned long long>(wave->loopend) + 1 < wave->lengthpcm) {
        auto clear = [&](unsigned long long from, unsigned long long to) {
          if (to > length) to = length;
          if (from < to) std::memset(sample->mData + from, 0, static_cast<size_t>(to - from));
        };
        // With 4-byte frames, guard 16, loopstart 100 and loopend 499, start is 400 and end 2000,
        // so bytes 400 to 415 and 1984 to 2015 are cleared.
        const unsigned long long start = frameBytes * static_cast<unsigned int>(wave->loopstart > 0 ? wave->loopstart : 0);
        const unsigned long long end = frameBytes * (static_cast<unsigned long long>(wave->loopend) + 1);
        clear(start, start + guard);
        // The test keeps the unsigned subtraction from wrapping when the loop ends within the
        // first four frames.
        clear(end > guard ? end - guard : 0, end + guard);
      }
    }
  }
  sample->mFormat = wave->format;
  sample->mLength = wave->lengthpcm;
  *out = sample;
  return AUDX_OK;
}

AUDX_RESULT OutputSoftware_Create(SystemI* system, OutputSoftware** output) {
  if (!output) return AUDX_ERR_INVALID_PARAM;
  *output = AUDX::Memory_New<OutputSoftware>(__FILE__, __LINE__);
  if (!*output) return AUDX_ERR_MEMORY;
  (*output)->mSystem = system;
  return AUDX_OK;
}

}  // namespace AUDX
