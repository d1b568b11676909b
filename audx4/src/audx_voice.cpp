// The voice base, the emulated voice and the voice pool.
#include "audx_voice.h"

#include <cstring>
#include <new>

#include "audx_channelgroupi.h"
#include "audx_channeli.h"
#include "audx_dspi.h"
#include "audx_memory.h"
#include "audx_reverbi.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace AUDX {

// Keeps the playback state of voices (mode, position, loop and state flags) and the pool that
// hands them out. The emulated voice produces no samples here; its update() moves the position by
// elapsed time as if the sound were heard. The pool marks a voice reserved and taken, alloc()
// marks it prepared and counts it as used, and stop() takes the count back. Pool and voices work
// on the same mState bits, so a bit changed in a voice also decides whether the pool's search can
// pick it.
AUDX_DSP_DESCRIPTION_EX voiceUnitDescription(const char* name, int category) {
  AUDX_DSP_DESCRIPTION_EX d{};
  // The structure starts zeroed and the copy stops one byte short, so a name that is too long is
  // cut and still ends in a zero.
  std::strncpy(d.name, name, sizeof(d.name) - 1);
  d.version = 0x10100;
  d.format = AUDX_SOUND_FORMAT_PCMFLOAT;
  d.category = category;
  return d;
}

// ---- Base ----

AUDX_RESULT ChannelReal::init(int index, SystemI* system, DSPI*) {
  mIndex = index;
  mSystem = system;
  mSound = nullptr;
  mDSP = nullptr;
  mState = VOICE_STOPPED;
  mMode = 0;
  mPosition = 0;
  mDirection = 0;
  // A negative count loops without end: update() lowers only counts above zero.
  mLoopCount = -1;
  return AUDX_OK;
}

AUDX_RESULT ChannelReal::getDSPHead(DSPI** unit) const {
  if (!unit) return AUDX_ERR_INVALID_PARAM;
  *unit = dspHead();
  // A voice without a head still writes null to the caller's pointer before it reports the error.
  return *unit ? AUDX_OK : AUDX_ERR_NEEDSSOFTWARE;
}

namespace {
// The global reverb instance a record's flags name first (0 when none).
int firstInstanceOf(unsigned int flags) {
  for (int i = 1; i < ReverbI::kInstances; ++i)
    if (flags & (0x10u << i)) return i;
  return 0;
}
}  // namespace

AUDX_RESULT ChannelReal::setReverbProperties(const AUDX_REVERB_CHANNELPROPERTIES* properties) {
  if (!properties) return AUDX_ERR_INVALID_PARAM;
  if (!mParent || !mSystem) return AUDX_OK;
  ReverbI& reverb = mSystem->mReverbGlobal;
  const int channel = mParent->index();
  // Instance i is named by bit 0x10 << i, so flags of 0x20 name instance 1. When no bit is set,
  // instance 0 takes the record.
  int named = 0;
  for (int i = 0; i < ReverbI::kInstances; ++i)
    if (properties->flags & (0x10u << i)) ++named;
  AUDX_RESULT first = AUDX_OK;
  for (int i = 0; i < ReverbI::kInstances; ++i) {
    AUDX_RESULT r;
    if ((properties->flags & (0x10u << i)) || (named == 0 && i == 0)) {
      r = reverb.setChanProperties(i, channel, properties);
      // With several instances named, a failure in one of them is not reported; with a single one
      // it is.
      if (named > 1) r = AUDX_OK;
    } else {
      // The other instances keep their record but take its direct level.
      AUDX_REVERB_CHANNELPROPERTIES current{};
      r = reverb.getChanProperties(i, channel, &current);
      current.direct = properties->direct;
      if (r == AUDX_OK) r = reverb.setChanProperties(i, channel, &current);
    }
    if (first == AUDX_OK) first = r;
  }
  return first;
}

AUDX_RESULT ChannelReal::getReverbProperties(AUDX_REVERB_CHANNELPROPERTIES* properties) const {
  if (!properties) return AUDX_ERR_INVALID_PARAM;
  if (!mParent || !mSystem) return AUDX_ERR_INVALID_HANDLE;
  // The record is input as well as output: its flags choose the instance, so the caller has to set
  // them before the call.
  return mSystem->mReverbGlobal.getChanProperties(firstInstanceOf(properties->flags), mParent->index(), properties);
}

AUDX_RESULT ChannelReal::alloc() {
  mPosition = 0;
  mRingStream = false;
  mDirection = 0;
  // Adds one without testing VOICE_PREPARED, so a voice needs a stop() between two allocs for the
  // count to stay right.
  if (mPool) ++mPool->mChannelsUsed;
  mState |= VOICE_PREPARED;
  return AUDX_OK;
}

AUDX_RESULT ChannelReal::stop() {
  // The used count follows alloc: a voice stopped twice counts once.
  if (mPool && (mState & VOICE_PREPARED)) --mPool->mChannelsUsed;
  mState &= ~(VOICE_RESERVED | VOICE_PAUSED | VOICE_PLAYING | VOICE_PREPARED);
  mState |= VOICE_STOPPED;
  return AUDX_OK;
}

AUDX_RESULT ChannelReal::setPaused(bool paused) {
  if (paused)
    mState |= VOICE_PAUSED;
  else
    mState &= ~VOICE_PAUSED;
  return AUDX_OK;
}

AUDX_RESULT ChannelReal::setPosition(unsigned int position, unsigned int unit) {
  if (unit != AUDX_TIMEUNIT_MS && unit != AUDX_TIMEUNIT_PCM && unit != AUDX_TIMEUNIT_PCMBYTES) return AUDX_ERR_FORMAT;
  if (!mSound) {
    // Without a sound there is no rate or format to convert with, so only a PCM position can be
    // kept; the other units go to 0.
    mPosition = unit == AUDX_TIMEUNIT_PCM ? position : 0;
    return AUDX_OK;
  }
  unsigned int length = 0;
  mSound->getLength(&length, AUDX_TIMEUNIT_PCM);
  unsigned long long pcm = 0;
  // The result can be ignored because the unit was checked on entry. At 48000 Hz, 500 ms becomes
  // sample 24000; a value past the end is then held at the sound's length.
  toPCM(mSound, position, unit, &pcm);
  mPosition = pcm >= length ? length : static_cast<unsigned int>(pcm);
  return AUDX_OK;
}

// Milliseconds are multiplied in 64 bits: 100000 ms at 48000 Hz is 4800000000 before the division,
// more than 32 bits hold.
AUDX_RESULT ChannelReal::toPCM(const SoundI* sound, unsigned int value, unsigned int unit, unsigned long long* pcm) {
  if (unit == AUDX_TIMEUNIT_PCM) {
    *pcm = value;
  } else if (unit == AUDX_TIMEUNIT_MS) {
    *pcm = static_cast<unsigned long long>(value) * static_cast<unsigned long long>(sound->mDefaultFrequency) / 1000;
  } else if (unit == AUDX_TIMEUNIT_PCMBYTES) {
    unsigned int samples = 0;
    SoundI::getSamplesFromBytes(value, &samples, sound->mChannels, sound->mFormat);
    *pcm = samples;
  } else {
    return AUDX_ERR_FORMAT;
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelReal::getPosition(unsigned int* position, unsigned int unit) {
  if (!position) return AUDX_ERR_INVALID_PARAM;
  // This bit is dropped first, so a unit carrying it is answered like the plain unit.
  unit &= ~0x10000000u;
  if (unit == AUDX_TIMEUNIT_PCM) {
    *position = mPosition;
    return AUDX_OK;
  }
  if (unit != AUDX_TIMEUNIT_MS && unit != AUDX_TIMEUNIT_PCMBYTES) return AUDX_ERR_FORMAT;
  if (!mSound) return AUDX_ERR_INVALID_PARAM;
  if (unit == AUDX_TIMEUNIT_MS) {
    const float hz = mSound->mDefaultFrequency;
    *position = hz > 0 ? static_cast<unsigned int>(static_cast<double>(mPosition) / hz * 1000.0) : 0;
    return AUDX_OK;
  }
  return SoundI::getBytesFromSamples(mPosition, position, mSound->mChannels, mSound->mFormat);
}

AUDX_RESULT ChannelReal::setLoopPoints(unsigned int start, unsigned int length) {
  if (!mSound) return AUDX_ERR_INVALID_PARAM;
  unsigned int soundLength = 0;
  mSound->getLength(&soundLength, AUDX_TIMEUNIT_PCM);
  // The sum is made in 64 bits so that a huge length cannot wrap past the test. In a sound of 1000
  // samples, start 100 allows a length up to 900. A length of 0 passes, and update() has to cope
  // with it.
  if (start >= soundLength || static_cast<unsigned long long>(start) + length > soundLength)
    return AUDX_ERR_INVALID_PARAM;
  mLoopStart = start;
  mLoopLength = length;
  return AUDX_OK;
}

AUDX_RESULT ChannelReal::setLoopCount(int count) {
  mLoopCount = count;
  return AUDX_OK;
}

AUDX_RESULT ChannelReal::setMode(unsigned int mode) {
  constexpr unsigned int kLoop = AUDX_LOOP_OFF | AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI;
  // In each of these three groups, a mode that names no member leaves the old choice, and one that
  // names several gets the first in the order tested, so exactly one bit is set afterwards.
  if (mode & kLoop) {
    mMode &= ~kLoop;
    mMode |= (mode & AUDX_LOOP_OFF) ? AUDX_LOOP_OFF : (mode & AUDX_LOOP_NORMAL) ? AUDX_LOOP_NORMAL : AUDX_LOOP_BIDI;
  }
  constexpr unsigned int kRelative = AUDX_3D_HEADRELATIVE | AUDX_3D_WORLDRELATIVE;
  if (mode & kRelative) {
    mMode &= ~kRelative;
    mMode |= (mode & AUDX_3D_HEADRELATIVE) ? AUDX_3D_HEADRELATIVE : AUDX_3D_WORLDRELATIVE;
  }
  constexpr unsigned int kRolloff = AUDX_3D_LOGROLLOFF | AUDX_3D_LINEARROLLOFF | AUDX_3D_CUSTOMROLLOFF;
  if (mode & kRolloff) {
    mMode &= ~kRolloff;
    mMode |= (mode & AUDX_3D_LOGROLLOFF)      ? AUDX_3D_LOGROLLOFF
             : (mode & AUDX_3D_LINEARROLLOFF) ? AUDX_3D_LINEARROLLOFF
                                              : AUDX_3D_CUSTOMROLLOFF;
  }
  constexpr unsigned int kCopied = AUDX_3D_IGNOREGEOMETRY | AUDX_VIRTUAL_PLAYFROMSTART;
  // Unlike the groups, these two flags are copied on each call, so leaving one out of the mode
  // clears it.
  mMode = (mMode & ~kCopied) | (mode & kCopied);
  if (mMode & AUDX_HARDWARE) return AUDX_OK;
  if (mode & AUDX_2D) {
    if (mParent) {
      mMode = (mMode & ~AUDX_3D) | AUDX_2D;
      // A 2D voice has no distance, cone, Doppler or occlusion, so the parent's factors go back to
      // neutral; values left from 3D would otherwise keep colouring the sound.
      mParent->mDistanceVolume = mParent->mReverbDirectGain = mParent->mConeVolume = mParent->mDopplerPitch = 1.0f;
      mParent->mDirectOcclusion = 0.0f;
    }
  } else if (mode & AUDX_3D) {
    mMode = (mMode & ~AUDX_2D) | AUDX_3D;
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelReal::isPlaying(bool* playing) {
  if (!playing) return AUDX_ERR_INVALID_PARAM;
  *playing = (mState & (VOICE_PLAYING | VOICE_RESERVED)) != 0;
  return AUDX_OK;
}

// ---- Emulated ----

AUDX_RESULT ChannelEmulated::init(int index, SystemI* system, DSPI* target) {
  AUDX_RESULT r = ChannelReal::init(index, system, target);
  if (r != AUDX_OK) return r;
  // Without software mixing there is no graph for a head to stand in.
  if (system && !(system->mInitFlags & 0x4)) {
    AUDX_DSP_DESCRIPTION_EX head = voiceUnitDescription("EmulatedChannel DSPHead Unit", AUDX_DSP_CATEGORY_FILTER);
    if ((r = system->createDSP(&head, &mHead)) != AUDX_OK) return r;
  }
  // The negative lower limit makes room for backward playback.
  mMinFrequency = -mMaxFrequency;
  return AUDX_OK;
}

AUDX_RESULT ChannelEmulated::close() {
  AUDX_RESULT r = ChannelReal::close();
  if (mHead) mHead->release(true);
  mHead = nullptr;
  return r;
}

AUDX_RESULT ChannelEmulated::alloc() {
  // The base runs first, so the voice is already prepared and counted if linking the head fails;
  // stop() undoes both.
  AUDX_RESULT r = ChannelReal::alloc();
  if (r != AUDX_OK || !mHead || !mParent || !mParent->mGroup || !mParent->mGroup->mDSPMixTarget) return r;
  if ((r = mHead->disconnectAll(false, true)) != AUDX_OK) return r;
  return mParent->mGroup->mDSPMixTarget->addInputQueued(mHead, false, nullptr, nullptr);
}

AUDX_RESULT ChannelEmulated::update(int deltaMs) {
  if ((mState & VOICE_PAUSED) || !(mState & VOICE_PLAYING) || !mParent) return AUDX_OK;
  if (mMode & AUDX_VIRTUAL_PLAYFROMSTART) return AUDX_OK;
  if (mSystem && mParent->mDSPClockStart > mSystem->mDSPClock.load(std::memory_order_relaxed)) return AUDX_OK;
  const int rate = static_cast<int>(mParent->mFrequency * mParent->mDopplerPitch);
  // At 48000 Hz and a Doppler pitch of 1, 20 ms moves the position by 960 samples. A negative
  // frequency gives a negative step, and mDirection reverses either.
  long long step = static_cast<long long>(rate) * deltaMs / 1000;
  if (mDirection) step = -step;
  long long pos = static_cast<long long>(mPosition) + step;
  mPosition = pos <= 0 ? 0u : static_cast<unsigned int>(pos);
  if (!mSound) return AUDX_OK;
  // A normal loop with a count of 0 goes on to the loop code and finishes at the loop's end, while
  // a bidirectional one with a count of 0 finishes here, at the end of the sound.
  if (!(mMode & AUDX_LOOP_NORMAL) && !((mMode & AUDX_LOOP_BIDI) && mLoopCount != 0)) {
    if (mPosition >= mLength) {
      mPosition = mLength;
      mState &= ~VOICE_PLAYING;
    }
    return AUDX_OK;
  }
  // The loop's ends are tested by the sign of the channel's frequency, not by
  // the voice's running direction: a bidirectional loop running backward at
  // a positive frequency is turned only at its end.
  const bool forward = mParent->mFrequency > 0;
  const unsigned long long end = static_cast<unsigned long long>(mLoopStart) + mLoopLength;
  while ((forward && mPosition >= end) || (mParent->mFrequency < 0 && mPosition <= mLoopStart)) {
    // With a length of 0 the position would never leave the loop's end, and an endless count would
    // keep this running forever.
    if (mLoopLength == 0) break;
    if (mLoopCount == 0) {
      mPosition = (mDirection == 0 && forward) ? static_cast<unsigned int>(end) : mLoopStart;
      mState &= ~VOICE_PLAYING;
      break;
    }
    // One long step can cross the loop several times. With start 100, length 400 and position
    // 1250, an endless loop goes to 850 and then 450. With a count of 1 it goes to 850, the count
    // reaches 0 and the voice ends at 500.
    if (mMode & AUDX_LOOP_NORMAL) {
      if (forward)
        mPosition -= mLoopLength;
      else
        mPosition += mLoopLength;
    } else {
      mPosition = forward ? static_cast<unsigned int>(end) : mLoopStart;
      mDirection = !mDirection;
      break;
    }
    if (mLoopCount > 0) --mLoopCount;
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelEmulated::stop() {
  if (mHead) {
    mHead->setActive(false);
    mHead->disconnectAll(false, true);
  }
  return ChannelReal::stop();
}

// ---- Pool ----

AUDX_RESULT ChannelPool::init(SystemI* system, int count) {
  if (count < 0) return AUDX_ERR_INVALID_PARAM;
  if (count > 0) {
    // A count of 0 makes no table; the searches then run no turns and setChannel refuses any
    // index.
    mChannel = static_cast<ChannelReal**>(AUDX_Memory_Calloc(static_cast<unsigned int>(sizeof(ChannelReal*) * count)));
    if (!mChannel) return AUDX_ERR_MEMORY;
  }
  mNumChannels = count;
  mSystem = system;
  return AUDX_OK;
}

AUDX_RESULT ChannelPool::setChannel(int index, ChannelReal* voice, DSPI* target) {
  if (!voice || index < 0 || index >= mNumChannels) return AUDX_ERR_INVALID_PARAM;
  // The slot holds the voice even when its init fails, so release() still closes and frees it. The
  // voice has to come from the library's allocator, because release() destroys and frees it there.
  mChannel[index] = voice;
  voice->mPool = this;
  return voice->init(index, mSystem, target);
}

AUDX_RESULT ChannelPool::allocateChannel(ChannelReal** out, int index, int count, int* got, bool allowHeld) {
  if (!out) {
    if (got) *got = 0;
    return AUDX_ERR_INVALID_PARAM;
  }
  auto take = [](ChannelReal* v) {
    // stop() clears the reserved bit but not VOICE_TAKEN, so a stopped voice stays out of the
    // search until that bit is cleared too.
    v->mState |= VOICE_RESERVED | VOICE_TAKEN;
    v->mState &= ~VOICE_STOPPED;
  };
  // A given index takes that voice whatever its state, even while it plays; only a negative index
  // searches for idle ones.
  if (index >= 0) {
    if (index >= mNumChannels) {
      if (got) *got = 0;
      return AUDX_ERR_CHANNEL_ALLOC;
    }
    if (count > 1) return AUDX_ERR_CHANNEL_ALLOC;
    take(mChannel[index]);
    out[0] = mChannel[index];
    return AUDX_OK;
  }
  int n = 0;
  for (int i = 0; i < mNumChannels && n < count; ++i) {
    ChannelReal* v = mChannel[i];
    if (!v || (v->mState & (VOICE_RESERVED | VOICE_TAKEN))) continue;
    if ((v->mState & VOICE_HELD) && !allowHeld) continue;
    bool playing = true;
    if (v->isPlaying(&playing) != AUDX_OK || playing) continue;
    take(v);
    v->mState &= ~VOICE_HELD;
    out[n++] = v;
  }
  // Written before the outcome is known: a request for 3 with only 2 idle voices fails, yet
  // reports 2.
  if (got) *got = n;
  if (n == count) return AUDX_OK;
  // Not enough: give back every voice this request took.
  for (int i = 0; i < n; ++i) {
    out[i]->mState &= ~(VOICE_RESERVED | VOICE_TAKEN);
    out[i]->mState |= VOICE_STOPPED;
  }
  return AUDX_ERR_CHANNEL_ALLOC;
}

int ChannelPool::freeCount() {
  int n = 0;
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelReal* v = mChannel[i];
    bool playing = true;
    // The same tests as the search in allocateChannel without allowHeld, so the two have to change
    // together for the count to match what can be handed out.
    if (v && !(v->mState & (VOICE_RESERVED | VOICE_TAKEN | VOICE_HELD)) && v->isPlaying(&playing) == AUDX_OK &&
        !playing)
      ++n;
  }
  return n;
}

AUDX_RESULT ChannelPool::getNumChannels(int* count) const {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = mNumChannels;
  return AUDX_OK;
}

AUDX_RESULT ChannelPool::getChannelsUsed(int* count) const {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = mChannelsUsed;
  return AUDX_OK;
}

// Each voice is closed, destroyed and freed before the pool, since voices point back to it through
// mPool. The pool then frees its own memory, so the caller must not touch it afterwards.
void ChannelPool::release() {
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelReal* v = mChannel ? mChannel[i] : nullptr;
    if (!v) continue;
    v->close();
    v->~ChannelReal();
    AUDX_Memory_Free(v);
  }
  if (mChannel) AUDX_Memory_Free(mChannel);
  mChannel = nullptr;
  mNumChannels = 0;
  this->~ChannelPool();
  AUDX_Memory_Free(this);
}

}  // namespace AUDX
