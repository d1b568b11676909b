// The output base, its mix, and the polled base's mixer thread.
#include "audx_output.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "audx_dspi.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

// Turns output descriptions into objects and pulls the mixing graph into the memory they offer.
// createOutput puts the object and the plug-in's own data in one block, and callbacks receive the
// object's state record. A plug-in can ask for frames through mixCallback, while a polled output's
// thread compares the play position with mNextBlock and mixes the blocks in between. mix counts
// frames but the lock callbacks count bytes; bytesPerFrame converts, giving 0 for a format or
// channel count out of range.
unsigned int bytesPerFrame(AUDX_SOUND_FORMAT format, int channels) {
  static const unsigned int kBytes[] = {0, 1, 2, 3, 4, 4};
  int f = static_cast<int>(format);
  if (f < 0 || f > 5 || channels < 0) return 0;
  return kBytes[f] * static_cast<unsigned int>(channels);
}

Output::Output() {
  mState.output = this;
  mState.readfrommixer = mixCallback;
}

Output::~Output() = default;

// The close callback runs first because the plug-in's data lies in the same memory block as the
// object. createOutput used placement new, so the destructor is called by hand and one free gives
// back both.
AUDX_RESULT Output::release() {
  if (mDescription.close) mDescription.close(state());
  this->~Output();
  AUDX_Memory_Free(this);
  return AUDX_OK;
}

AUDX_RESULT Output::getFreeChannel(unsigned int mode, ChannelReal** voice, int count, int* got) {
  if (!voice) return AUDX_ERR_INVALID_PARAM;
  ChannelPool* pool = (mode & 0x10u) ? mChannelPool3D : mChannelPool;
  if (!pool) return AUDX_ERR_CHANNEL_ALLOC;
  return pool->allocateChannel(voice, -1, count, got, false);
}

AUDX_RESULT Output::mixCallback(AUDX_OUTPUT_STATE* state, void* buffer, unsigned int length) {
  return state->output->mix(buffer, length);
}

AUDX_RESULT Output::mix(void* buffer, unsigned int length) {
  if (!buffer || length == 0) return AUDX_ERR_INVALID_PARAM;
  SystemI* sys = mSystem;
  AUDX_SOUND_FORMAT format;
  int channels = 0, rate = 0;
  AUDX_RESULT r = sys->getSoftwareFormat(&rate, &format, &channels, nullptr, nullptr, nullptr);
  if (r != AUDX_OK) return r;
  const unsigned int frameBytes = bytesPerFrame(format, channels);
  if (!sys->mSoundCard) return AUDX_ERR_INVALID_PARAM;
  sys->flushDSPConnectionRequests(false);
  sys->lockDSP();
  unsigned int done = 0;
  while (done < length) {
    sys->mScratchIndex = 0;
    unsigned char* dest = static_cast<unsigned char*>(buffer) + static_cast<size_t>(done) * frameBytes;
    void* produced = nullptr;
    unsigned int frames = length - done;
    int outchannels = channels;
    // The unit may make fewer frames than asked, so the loop asks again for the rest. For 1024
    // frames of 16-bit stereo, a first pass giving 512 makes the second start at byte 2048.
    r = sys->mSoundCard->execute(static_cast<void*>(dest), &produced, &frames, channels, &outchannels,
                                 sys->speakerMode(), mMixTick);
    ++mMixTick;
    if (r != AUDX_OK || frames == 0) {
      // A failed block is silence; the device still gets its frames.
      std::memset(dest, 0, static_cast<size_t>(length - done) * frameBytes);
      break;
    }
    // The unit may answer with a buffer of its own instead of filling `dest`.
    if (produced && produced != dest) std::memmove(dest, produced, static_cast<size_t>(frames) * frameBytes);
    done += frames;
  }
  if (mDescription.postmix) mDescription.postmix(state());
  sys->unlockDSP();
  sys->mDSPClock.fetch_add(length, std::memory_order_relaxed);
  // Milliseconds of one DSP block in 32.32 fixed point, so fractions add up across calls: 1024
  // frames at 48000 Hz are about 21.33 ms, whose whole part 21 lands in the upper 32 bits.
  float blockMs = static_cast<float>(sys->mDSPBlockSize) / static_cast<float>(rate) * 1000.0f * 4294967296.0f;
  gGlobal->mixedTime.fetch_add(static_cast<unsigned long long>(blockMs), std::memory_order_relaxed);
  unsigned int now = 0;
  AUDX_OS_Time_GetMs(&now);
  gGlobal->lastMixTime.store(now, std::memory_order_relaxed);
  return AUDX_OK;
}

AUDX_RESULT Output::start() { return mDescription.start ? mDescription.start(state()) : AUDX_OK; }
AUDX_RESULT Output::stop() { return mDescription.stop ? mDescription.stop(state()) : AUDX_OK; }

OutputPolled::~OutputPolled() = default;

// At 48000 Hz, 1024 frames last 21.3 ms and give 10; 512 last 10.7 ms and give 3, the third cut to
// whole milliseconds; 128 give 1, the lower limit.
int OutputPolled::sleepPeriod(unsigned int blocklength, int rate) {
  float blockMs = static_cast<float>(blocklength) * 1000.0f / static_cast<float>(rate);
  if (blockMs >= 20.0f) return 10;
  float third = blockMs / 3.0f;
  return third < 1.0f ? 1 : static_cast<int>(third);
}

AUDX_RESULT OutputPolled::start() {
  // A start callback replaces the mixer thread altogether.
  if (mDescription.start) return mDescription.start(state());
  mSemaphoreMode = (mSystem->mInitFlags & 0x400000u) != 0;
  mNextBlock = 0;
  AUDX_RESULT r;
  if (mSemaphoreMode) {
    r = initThread("AUDX mixer thread", nullptr, nullptr, AUDX_THREAD_PRIORITY_CRITICAL, nullptr, 32768, true, 0,
                   mSystem);
    if (r == AUDX_OK) r = AUDX_OS_Semaphore_Create(&mDoneSem);
    return r;
  }
  return initThread("AUDX mixer thread", nullptr, nullptr, AUDX_THREAD_PRIORITY_CRITICAL, nullptr, 32768, false,
                    sleepPeriod(mSystem->mDSPBlockSize, mSystem->mOutputRate), mSystem);
}

AUDX_RESULT OutputPolled::stop() {
  if (mDescription.stop) return mDescription.stop(state());
  // The thread is closed before the semaphore is freed, because threadFunc signals it.
  AUDX_RESULT r = closeThread();
  if (mDoneSem) {
    AUDX_OS_Semaphore_Free(mDoneSem);
    mDoneSem = nullptr;
  }
  return r;
}

AUDX_RESULT OutputPolled::threadFunc() {
  SystemI* sys = mSystem;
  const unsigned int block = sys->mDSPBlockSize;
  const int blocks = static_cast<int>(sys->mDSPBufferSize / block);
  const unsigned int frameBytes = bytesPerFrame(sys->mSoftwareFormat, sys->mOutputChannels);
  unsigned int position = 0;
  if (mDescription.getposition && mDescription.getposition(state(), &position) != AUDX_OK) return AUDX_OK;
  sys->mMixerTimeStamp.stampIn();
  // The position may run on past the ring, so it is folded back: with 4 blocks of 1024 frames,
  // position 10300 lies in block 10, which is ring block 2. From mNextBlock 0 the loop then fills
  // 0 and 1 and stops before 2, the one being played.
  const int current = static_cast<int>((position / block) % static_cast<unsigned int>(blocks));
  while (mNextBlock != current) {
    const unsigned int bytes = block * frameBytes;
    const unsigned int offset = static_cast<unsigned int>(mNextBlock) * block * frameBytes;
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned int l1 = bytes, l2 = 0;
    if (mDescription.lock && mDescription.lock(state(), offset, bytes, &p1, &p2, &l1, &l2) != AUDX_OK) break;
    // Only the first part is mixed: a block starts at a multiple of its own size, so it does not
    // cross the ring's end. A break leaves mNextBlock alone, and the next turn tries the same
    // block again.
    if (!p1 || mix(p1, l1 / frameBytes) != AUDX_OK) break;
    if (mDescription.unlock && mDescription.unlock(state(), p1, p2, l1, l2) != AUDX_OK) break;
    mNextBlock = (mNextBlock + 1) % blocks;
  }
  if (mDoneSem) AUDX_OS_Semaphore_Signal(mDoneSem);
  sys->mMixerTimeStamp.stampOut(95);
  return AUDX_OK;
}

AUDX_RESULT createOutput(SystemI* system, const AUDX_OUTPUT_DESCRIPTION_EX* description, Output** output) {
  if (!description || !output) return AUDX_ERR_INVALID_PARAM;
  *output = nullptr;
  const size_t base = description->polling ? sizeof(OutputPolled) : sizeof(Output);
  // Rounds up to a multiple of 16 to align the plug-in's data; a base of 200 bytes would put it at
  // 208.
  const size_t dataOffset = (base + 15) & ~static_cast<size_t>(15);
  const size_t own = description->size > 0 ? static_cast<size_t>(description->size) : 0;
  void* mem = AUDX_Memory_Calloc(static_cast<unsigned int>(dataOffset + own));
  if (!mem) return AUDX_ERR_MEMORY;
  Output* o = description->polling ? static_cast<Output*>(new (mem) OutputPolled()) : new (mem) Output();
  o->mDescription = *description;
  o->mSystem = system;
  o->mState.output = o;
  o->mState.plugindata = own ? static_cast<unsigned char*>(mem) + dataOffset : nullptr;
  *output = o;
  return AUDX_OK;
}

}  // namespace AUDX
