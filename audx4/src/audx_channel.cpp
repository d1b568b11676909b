// Channels: play and stop, the caller's settings and how the groups combine
// with them, the per-update pass, the virtual decision and the handle's
// forwards.
#include <cmath>

#include "audx_channelgroupi.h"
#include "audx_channeli.h"
#include "audx_dspi.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_soundgroupi.h"
#include "audx_reverbi.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

namespace {
// A NaN fails both comparisons and comes back unchanged, which is why the setters test for NaN
// before they clamp.
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// Each draw of the library's shared generator, 0..32767.
int nextRandom() {
  // A linear congruential step that relies on unsigned wrap-around. The draw uses bits 16 to 30,
  // as the low bits of such a generator repeat quickly. From a seed of 0 the first draw is 2531011
  // >> 16 = 38.
  gGlobal->randomSeed = gGlobal->randomSeed * 214013u + 2531011u;
  return static_cast<int>((gGlobal->randomSeed >> 16) & 0x7FFF);
}
}  // namespace

// Puts the slot into its blank state with one voice place and no voice. It only drops pointers: it
// stops no voice, unlinks no node and frees no speaker levels, which is the work of stopEx.
void ChannelI::reset() {
  mAddedDSP = nullptr;
  mNumVoices = 1;
  for (ChannelReal*& v : mVoice) v = nullptr;
  mFlags = 0;
  mPanMode = 0;
  mPriority = 128;
  // Above every key sortKeyOf gives for a legal priority (at most 256 * 1001 + 1000 = 257256 for
  // an audibility of 0 or more), so the next updatePosition always sees a changed key.
  mSortKey = 0xFFFFFFFFu;
  mVolume = 1.0f;
  mFrequency = 44100.0f;
  mPan = 0.0f;
  mFadeVolume = mFadeTarget = 1.0f;
  for (float& l : mSpeakerMix) l = 1.0f;
  mEndDelay = 0;
  mDSPClockStart = mDSPClockEnd = mDSPClockPause = 0;
  mMinDistance = 1.0f;
  mMaxDistance = 1e9f;
  mDirectOcclusion = mReverbOcclusion = mUserDirectOcclusion = mUserReverbOcclusion = 0.0f;
  mTargetDirectOcclusion = mTargetReverbOcclusion = 0.0f;
  mCallback = nullptr;
  // The lists hand back a node's data, not the channel, so all three nodes must point here before
  // any of them is linked.
  mSortNode.data = this;
  mNode.data = this;
  mGroupNode.data = this;
}

// The first voice speaks for the channel, since alloc and setMode give each voice the same mode.
// Without a voice the answer is false.
bool ChannelI::is3D() const { return mVoice[0] && (mVoice[0]->mMode & AUDX_3D); }

// True only for a single real 2D voice that is playing, has no end delay or pending 3D work, finds
// its end in the mixer and has no sync points to report. Any new per-update duty of a channel must
// be tested here too.
bool ChannelI::isQuiet() const {
  const ChannelReal* v = mVoice[0];
  if (!v || mNumVoices != 1 || mEndDelay || (v->mMode & AUDX_3D)) return false;
  if (mFlags & (CHANNEL_ALLOCATING | CHANNEL_3DDIRTY | CHANNEL_ENDDELAY)) return false;
  // One masked comparison asks for the playing bit set and both the stopped and reserved bits
  // clear.
  if ((v->mState & (VOICE_PLAYING | VOICE_STOPPED | VOICE_RESERVED)) != VOICE_PLAYING) return false;
  if (v->isVirtual() || !v->endsInMixer()) return false;
  // A voice playing a unit has no sound, and so no sync points to watch.
  const SoundI* sound = v->mSound ? v->mSound->mOwnerSound : nullptr;
  return !sound || !sound->mSyncPointHead || sound->mNumSyncPoints == 0;
}

void ChannelI::noteEdit() {
  if (mSystem) mSystem->noteChannelEdit();
}

// ---- Alloc, play, start and stop ----

namespace {
// Resets shared by both allocs: the 3D model and the channel's clocks.
void resetForPlay(ChannelI* c, SystemI* sys) {
  // The 0x200 bit is the one setDelay raises for a pause clock, so it goes together with
  // mDSPClockPause below. CHANNEL_ALLOCATING and CHANNEL_ENDDELAY are not touched here.
  c->mFlags &= ~(CHANNEL_PAUSED | CHANNEL_MUTED | CHANNEL_SILENCED | CHANNEL_3DDIRTY | CHANNEL_VIRTUAL | 0x200u);
  c->mEndDelay = 0;
  c->mDSPClockEnd = c->mDSPClockPause = 0;
  // The start clock is the mixer's clock at this moment, so without a later setDelay the channel
  // has no start time ahead of it.
  c->mDSPClockStart = sys ? sys->mDSPClock.load(std::memory_order_relaxed) : 0;
  // Factors of 1 are neutral, so audibility is not scaled by distance or cone until the 3D pass
  // has computed real values.
  c->mDistanceVolume = c->mConeVolume = c->mDopplerPitch = 1.0f;
  c->mDirectOcclusion = 0.0f;
  c->mReverbDirectGain = 1.0f;
  c->mLowPassGain = 1.0f;
  // The channel's reverb records start afresh in the global and 3D reverbs.
  if (sys) {
    for (int i = 0; i < ReverbI::kInstances; ++i) sys->mReverbGlobal.resetChanProperties(i, c->index());
    sys->mReverb3D.resetChanProperties(0, c->index());
  }
  c->mDistance = 0.0f;
  c->mConeOrientation = {0, 0, 1};
  c->m3DPanLevel = 1.0f;
  c->mDopplerLevel = 1.0f;
}
}  // namespace

// Prepares the voices already placed in mVoice. With reset false, as in moveToVoices, the
// channel's 3D settings, clocks and sync position stay, and only the voices are filled in.
AUDX_RESULT ChannelI::alloc(SoundI* sound, bool reset) {
  if (!sound) return AUDX_ERR_INVALID_PARAM;
  // A parent of subsounds has nothing of its own to play unless it is a sentence with at least one
  // entry.
  if (sound->mNumSubSounds > 0 && (!sound->mSentence || sound->mSentenceCount == 0)) return AUDX_ERR_SUBSOUNDS;
  if (reset) {
    // A channel that already has a group keeps it; the master group is only the fallback.
    if (mSystem && !mGroup) mGroup = mSystem->mMasterChannelGroup;
    resetForPlay(this, mSystem);
    mMinDistance = sound->mMinDistance;
    mMaxDistance = sound->mMaxDistance;
    mConeInside = sound->mConeInside;
    mConeOutside = sound->mConeOutside;
    mConeOutsideVolume = sound->mConeOutsideVolume;
    mRolloffPoints = sound->mRolloffPoints;
    mNumRolloffPoints = sound->mNumRolloffPoints;
    mLastSyncPosition = 0;
  }
  for (int i = 0; i < mNumVoices; ++i) {
    ChannelReal* v = mVoice[i];
    if (!v) return AUDX_ERR_INVALID_HANDLE;
    v->mSubIndex = i;
    v->mDSP = nullptr;
    v->mSound = sound;
    // Each voice gets its own copy of mode and loop settings, so changing them on the channel does
    // not alter the sound or other channels playing it.
    v->mMode = sound->mMode;
    v->mLoopStart = sound->mLoopStart;
    v->mLoopLength = sound->mLoopLength;
    v->mLoopCount = sound->mLoopCount;
    v->mLength = sound->mLength;
    v->mParent = this;
    v->mState |= VOICE_PREPARED;
    AUDX_RESULT r = v->alloc();
    if (r != AUDX_OK) return r;
  }
  // The parent is marked as well, so that playing a subsound also shows on the sound that holds
  // it.
  sound->mFlags |= SoundI::FLAG_PLAYING;
  if (sound->mSubSoundParent) sound->mSubSoundParent->mFlags |= SoundI::FLAG_PLAYING;
  return AUDX_OK;
}

// A unit has no end of its own, so the voice gets the largest length and loop length and a loop
// count of -1, and it is always a 2D software voice. The 3D fields still get defaults, since no
// sound supplies them.
AUDX_RESULT ChannelI::alloc(DSPI* dsp, bool reset) {
  if (reset) {
    if (mSystem && !mGroup) mGroup = mSystem->mMasterChannelGroup;
    resetForPlay(this, mSystem);
    mMinDistance = 1.0f;
    mMaxDistance = 10000.0f;
    mConeInside = mConeOutside = 360.0f;
    mConeOutsideVolume = 1.0f;
    mRolloffPoints = nullptr;
    mNumRolloffPoints = 0;
  }
  for (int i = 0; i < mNumVoices; ++i) {
    ChannelReal* v = mVoice[i];
    if (!v) return AUDX_ERR_INVALID_HANDLE;
    v->mSubIndex = i;
    v->mSound = nullptr;
    v->mDSP = dsp;
    v->mLoopStart = 0;
    v->mLoopLength = 0xFFFFFFFFu;
    v->mLoopCount = -1;
    v->mLength = 0xFFFFFFFFu;
    v->mMode = AUDX_SOFTWARE | AUDX_2D;
    v->mParent = this;
    v->mState |= VOICE_PREPARED;
    AUDX_RESULT r = v->alloc();
    if (r != AUDX_OK) return r;
  }
  return AUDX_OK;
}

// Starts the voices paused and flagged CHANNEL_ALLOCATING, which makes update and updatePosition
// skip the channel until the first setPaused(false). With paused true the channel stays in that
// state until the caller unpauses it. The voices must already be in mVoice.
AUDX_RESULT ChannelI::play(SoundI* sound, bool paused, bool reset, bool startMuted) {
  if (!sound) return AUDX_ERR_INVALID_PARAM;
  noteEdit();
  // stopEx compares this count around its end callback to learn whether the callback played the
  // channel again.
  ++mPlayCount;
  AUDX_RESULT r = alloc(sound, reset);
  if (r != AUDX_OK) return r;
  mFlags |= CHANNEL_ALLOCATING;
  setPaused(true);
  if (reset) {
    mFadeVolume = mFadeTarget = startMuted ? 0.0f : 1.0f;
    if ((r = setDefaults()) != AUDX_OK) return r;
    setPosition(0, AUDX_TIMEUNIT_PCM);
  }
  if ((r = start()) != AUDX_OK) return r;
  // Raised once for the channel, not once for each voice; stopEx lowers it for voice 0 only, to
  // match.
  ++sound->mPlayingCount;
  if (sound->mSoundGroup && mSystem) {
    AUDX_OS_CRITICALSECTION* crit = SystemI::soundListCrit();
    if (crit) AUDX_OS_CriticalSection_Enter(crit);
    // Moves the sound's group to the front of the system's group list. That list is shared, hence
    // the lock.
    sound->mSoundGroup->mNode.removeNode();
    sound->mSoundGroup->mNode.addAfter(&mSystem->mSoundGroupHead);
    if (crit) AUDX_OS_CriticalSection_Leave(crit);
  }
  if (reset) {
    // A 3D sound begins at the first listener's position and at rest, so distance does not weaken
    // it until the caller places it.
    if (is3D() && mSystem) {
      const AUDX_VECTOR zero = {0, 0, 0};
      set3DAttributes(&mSystem->mListener[0].position, &zero);
    }
    // Passing the channel's own flag back in changes nothing the caller set, but makes setMute
    // look at the groups again and silence the voices.
    if (mSystem && mSystem->mMasterChannelGroup && mSystem->mMasterChannelGroup->mMute)
      setMute((mFlags & CHANNEL_MUTED) != 0);
  }
  if (!paused) return setPaused(false);
  return AUDX_OK;
}

// Follows the order of play for sounds with two differences: it does not raise CHANNEL_ALLOCATING,
// so updatePosition acts during the setup, and it sets the fade levels even when reset is false.
AUDX_RESULT ChannelI::play(DSPI* dsp, bool paused, bool reset, bool startMuted) {
  noteEdit();
  ++mPlayCount;
  AUDX_RESULT r = alloc(dsp, reset);
  if (r != AUDX_OK) return r;
  setPaused(true);
  mFadeVolume = mFadeTarget = startMuted ? 0.0f : 1.0f;
  if (reset) {
    if ((r = setDefaults()) != AUDX_OK) return r;
    setPosition(0, AUDX_TIMEUNIT_PCM);
  }
  if ((r = start()) != AUDX_OK) return r;
  if (reset && is3D() && mSystem) {
    const AUDX_VECTOR zero = {0, 0, 0};
    set3DAttributes(&mSystem->mListener[0].position, &zero);
  }
  if (!paused) return setPaused(false);
  return AUDX_OK;
}

// Takes the starting values from the sound, or from the unit when there is no sound, and sends
// them through the setters, which clamp them. A voice with neither is an internal error.
AUDX_RESULT ChannelI::setDefaults() {
  ChannelReal* v = mVoice[0];
  if (!v) return AUDX_ERR_INVALID_HANDLE;
  float frequency, volume, pan;
  int priority;
  float fv = 0, vv = 0, pv = 0;
  if (v->mSound) {
    SoundI* s = v->mSound;
    frequency = s->mDefaultFrequency;
    volume = s->mDefaultVolume;
    pan = s->mDefaultPan;
    priority = s->mDefaultPriority;
    fv = s->mFrequencyVariation;
    vv = s->mVolumeVariation;
    pv = s->mPanVariation;
  } else if (v->mDSP) {
    v->mDSP->getDefaults(&frequency, &volume, &pan, &priority);
  } else {
    return AUDX_ERR_INTERNAL;
  }
  mPriority = priority;
  mDirectOcclusion = mReverbOcclusion = mUserDirectOcclusion = mUserReverbOcclusion = 0.0f;
  mTargetDirectOcclusion = mTargetReverbOcclusion = 0.0f;
  // A draw of 0 to 32767 becomes a factor from -1 to just under 1. With 44100 Hz and a variation
  // of 1000, a draw of 0 gives 43100, 16384 gives 44100 and 32767 just under 45100. A variation of
  // 0 makes no draw.
  if (fv > 0) frequency += fv * (static_cast<float>(nextRandom()) / 16384.0f - 1.0f);
  if (vv > 0) volume += vv * (static_cast<float>(nextRandom()) / 16384.0f - 1.0f);
  // The factor for pan runs from -2 to just under 2, so a variation of 0.25 moves the pan by up to
  // 0.5 either way. setPan then limits the sum to -1 to 1.
  if (pv > 0) pan += pv * (static_cast<float>(nextRandom()) / 8192.0f - 2.0f);
  setFrequency(frequency);
  setVolume(volume, false);
  return setPan(pan, true);
}

AUDX_RESULT ChannelI::start() {
  for (int i = 0; i < mNumVoices; ++i) {
    ChannelReal* v = mVoice[i];
    if (!v) return AUDX_ERR_INVALID_HANDLE;
    AUDX_RESULT r = v->start();
    if (r != AUDX_OK) return r;
    // The state changes only after the voice has started, so a voice that fails is not shown as
    // playing.
    v->mState &= ~(VOICE_STOPPED | VOICE_RESERVED);
    v->mState |= VOICE_PLAYING;
  }
  mFlags &= ~CHANNEL_ENDDELAY;
  return AUDX_OK;
}

// The system is told while the node is still in its old list; only then is it unlinked and put at
// the front of the free list. The node must not be in the free list already, which stopEx checks
// for a stopped channel.
AUDX_RESULT ChannelI::returnToFreeList() {
  if (!mSystem) return AUDX_ERR_INVALID_PARAM;
  mSortNode.removeNode();
  mSortKey = 0xFFFFFFFFu;
  mSystem->channelLeavesUsedList(&mNode);
  mNode.removeNode();
  mNode.addAfter(&mSystem->mChannelFreeHead);
  return AUDX_OK;
}

// The option bits, by their effect here: 0x1 drops the handle's stamp, 0x2 returns the slot to the
// free list, 0x4 clears the callback, 0x8 calls it with type 0, 0x10 puts the channel in the
// master group, 0x20 honours an end delay and 0x40 first reports sync points just passed. Stopping
// a stopped channel is not an error.
AUDX_RESULT ChannelI::stopEx(unsigned int options) {
  noteEdit();
  ChannelReal* first = mVoice[0];
  if (!first || (first->mState & VOICE_STOPPED)) {
    if (options & 0x2) {
      // A slot whose voices ended or were taken still goes back to the list.
      if (mNode.next != &mNode && mNode.prev != &mNode && mSystem) {
        // The free list is searched first, because returning a slot twice would also tell the
        // system twice that it left the used list.
        bool inFree = false;
        for (LinkedListNode* n = mSystem->mChannelFreeHead.next; n != &mSystem->mChannelFreeHead; n = n->next)
          if (n == &mNode) inFree = true;
        if (!inFree) returnToFreeList();
      }
    }
    return AUDX_OK;
  }
  // The stop is only noted: update counts mEndDelay down once this flag is up, and a stop with the
  // delay at 0 goes through.
  if ((options & 0x20) && mEndDelay) {
    mFlags |= CHANNEL_ENDDELAY;
    return AUDX_OK;
  }
  if (options & 0x40) {
    const uint32_t before = mHandleCurrent;
    updateSyncPoints(false);
    // A sync callback that stopped or replayed the channel has had its way.
    if (mHandleCurrent != before || !mVoice[0] || (mVoice[0]->mState & VOICE_STOPPED)) return AUDX_OK;
  }
  // All voices are marked stopped before any is really stopped and before the callback runs, so
  // code that looks at the channel in between sees it as ended.
  for (int i = 0; i < mNumVoices; ++i)
    if (mVoice[i]) {
      mVoice[i]->mState &= ~(VOICE_TAKEN | VOICE_RESERVED | VOICE_PLAYING | VOICE_PAUSED);
      mVoice[i]->mState |= VOICE_STOPPED;
    }
  if (options & 0x10) setChannelGroupInternal(nullptr, false);
  AUDX_RESULT result = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    ChannelReal* v = mVoice[i];
    if (!v) continue;
    AUDX_RESULT r = v->stop();
    if (r != AUDX_OK && result == AUDX_OK) result = r;
    if (v->mSound && i == 0) {
      // Lowered by compare and exchange so that other threads' changes are not lost and the count
      // never drops below zero.
      std::atomic<int>& count = v->mSound->mPlayingCount;
      int n = count.load();
      while (n > 0 && !count.compare_exchange_weak(n, n - 1)) {
      }
    }
  }
  // The slot goes back to the free list before the callback, so the callback may already be handed
  // this channel for a new sound.
  if (options & 0x2) {
    mEndDelay = 0;
    mDSPClockStart = 0;
    mAddedDSP = nullptr;
    if (mLevels && mSystem) mSystem->mSpeakerLevels.free(mLevels);
    mLevels = nullptr;
    returnToFreeList();
    mFlags &= ~CHANNEL_WASREAL;
  }
  mFlags &= ~(0x80u | CHANNEL_ALLOCATING);
  // The voices and the play count are noted before the callback, which may replay this channel and
  // overwrite mVoice and mNumVoices.
  ChannelReal* old[kMaxVoices];
  const int oldCount = mNumVoices;
  for (int i = 0; i < kMaxVoices; ++i) old[i] = mVoice[i];
  const unsigned int plays = mPlayCount;
  if ((options & 0x8) && mCallback) mCallback(handle(), 0, nullptr, nullptr);
  const bool replayed = mPlayCount != plays;
  // Cuts the old voices loose, except those the replay took up again. If the channel had voices 3
  // and 5 and the callback replayed it on 3, then 3 keeps its new sound and only 5 is cleared.
  for (int i = 0; i < oldCount; ++i) {
    ChannelReal* v = old[i];
    if (!v) continue;
    bool kept = false;
    for (int k = 0; replayed && k < mNumVoices; ++k)
      if (mVoice[k] == v && (v->mState & VOICE_PLAYING)) kept = true;
    if (!kept) {
      v->mSound = nullptr;
      v->mDSP = nullptr;
      v->mParent = nullptr;
    }
  }
  // After a replay the voices, callback and handle stamp belong to the new play, so they are left
  // alone.
  if (!replayed) {
    for (ChannelReal*& v : mVoice) v = nullptr;
    mNumVoices = 1;
    if (options & 0x4) mCallback = nullptr;
    if (options & 0x1) referenceStamp(false);
  }
  return result;
}

// ---- State ----

AUDX_RESULT ChannelI::isPlaying(bool* playing) {
  if (!playing) return AUDX_ERR_INVALID_PARAM;
  *playing = false;
  if (!mVoice[0] || (mVoice[0]->mState & VOICE_STOPPED)) return AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    bool p = false;
    if (mVoice[i] && mVoice[i]->isPlaying(&p) == AUDX_OK && p) {
      *playing = true;
      return AUDX_OK;
    }
  }
  // Not a pure query: when the voices have run out, this starts the end delay's countdown and goes
  // on reporting true until update has brought it to 0.
  if (mEndDelay) {
    mFlags |= CHANNEL_ENDDELAY;
    *playing = true;
    return AUDX_OK;
  }
  // A finished channel gets the highest key and moves to the tail of the sorted list, keeping the
  // list in order.
  mSortKey = 0xFFFFFFFFu;
  if (mSortNode.next != &mSortNode && mSystem) {
    mSortNode.removeNode();
    mSortNode.addBefore(&mSystem->mChannelSortedHead);
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelI::isVirtual(bool* isvirtual) const {
  if (!isvirtual) return AUDX_ERR_INVALID_PARAM;
  *isvirtual = mVoice[0] && mVoice[0]->isVirtual();
  return mVoice[0] ? AUDX_OK : AUDX_ERR_INVALID_HANDLE;
}

// Reports the owner sound rather than the one the voice holds, and null with AUDX_OK when the
// channel is idle or plays a unit.
AUDX_RESULT ChannelI::getCurrentSound(SoundI** sound) const {
  if (!sound) return AUDX_ERR_INVALID_PARAM;
  *sound = mVoice[0] && mVoice[0]->mSound ? mVoice[0]->mSound->mOwnerSound : nullptr;
  return AUDX_OK;
}

AUDX_RESULT ChannelI::getDSPHead(DSPI** unit) const {
  if (!unit) return AUDX_ERR_INVALID_PARAM;
  *unit = nullptr;
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  return mVoice[0]->getDSPHead(unit);
}

// Either output may be null. The voices array must have room for mNumVoices entries, which the
// caller can learn first by asking for the count alone.
AUDX_RESULT ChannelI::getRealChannel(ChannelReal** voices, int* count) const {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (count) *count = mNumVoices;
  if (voices)
    for (int i = 0; i < mNumVoices; ++i) voices[i] = mVoice[i];
  return AUDX_OK;
}

AUDX_RESULT ChannelI::setLowPassGain(float gain) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  mLowPassGain = gain < 0.0f ? 0.0f : gain > 1.0f ? 1.0f : gain;
  // Each voice is set even after one fails, and the first error is the one returned.
  AUDX_RESULT first = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    AUDX_RESULT r = mVoice[i]->setLowPassGain(mLowPassGain);
    if (first == AUDX_OK) first = r;
  }
  return first;
}

AUDX_RESULT ChannelI::getLowPassGain(float* gain) const {
  if (!gain) return AUDX_ERR_INVALID_PARAM;
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  *gain = mLowPassGain;
  return AUDX_OK;
}

AUDX_RESULT ChannelI::setReverbProperties(const AUDX_REVERB_CHANNELPROPERTIES* properties) {
  if (!properties) return AUDX_ERR_INVALID_PARAM;
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  AUDX_RESULT first = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    AUDX_RESULT r = mVoice[i]->setReverbProperties(properties);
    if (first == AUDX_OK) first = r;
  }
  return first;
}

// Reads the first voice only, which stands for all because setReverbProperties writes the same
// properties to each.
AUDX_RESULT ChannelI::getReverbProperties(AUDX_REVERB_CHANNELPROPERTIES* properties) const {
  if (!properties) return AUDX_ERR_INVALID_PARAM;
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  return mVoice[0]->getReverbProperties(properties);
}

AUDX_RESULT ChannelI::getSpectrum(float* spectrum, int count, int channel, AUDX_DSP_FFT_WINDOW window) const {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  return mVoice[0]->getSpectrum(spectrum, count, channel, window);
}

AUDX_RESULT ChannelI::getWaveData(float* data, int count, int channel) const {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  return mVoice[0]->getWaveData(data, count, channel);
}

AUDX_RESULT ChannelI::getCurrentDSP(DSPI** dsp) const {
  if (!dsp) return AUDX_ERR_INVALID_PARAM;
  *dsp = mVoice[0] ? mVoice[0]->mDSP : nullptr;
  return AUDX_OK;
}

// Takes the snapshot that moveToVoices hands to setChannelInfo after changing voices. The position
// is in PCM samples, and the mute is the channel's own, not that of its groups.
AUDX_RESULT ChannelI::getChannelInfo(AUDX_CHANNEL_INFO* info) {
  if (!info) return AUDX_ERR_INVALID_PARAM;
  ChannelReal* v = mVoice[0];
  if (!v) return AUDX_ERR_INVALID_HANDLE;
  info->mode = v->mMode;
  info->volume = mVolume;
  info->frequency = mFrequency;
  info->pan = mPan;
  info->panMode = mPanMode;
  for (int i = 0; i < 8; ++i) info->speakerMix[i] = mSpeakerMix[i];
  v->getPosition(&info->position, AUDX_TIMEUNIT_PCM);
  info->loopStart = v->mLoopStart;
  info->loopLength = v->mLoopLength;
  info->loopCount = v->mLoopCount;
  info->muted = (mFlags & CHANNEL_MUTED) != 0;
  info->position3D = mPosition3D;
  info->velocity3D = mVelocity3D;
  return AUDX_OK;
}

// Puts a snapshot back on the present voices. The mode goes first, because setMode may reapply
// volume and panning or run the 3D pass; the mute goes after the volume, so a muted channel ends
// silent. A failing setter does not stop the rest.
AUDX_RESULT ChannelI::setChannelInfo(const AUDX_CHANNEL_INFO* info) {
  if (!info) return AUDX_ERR_INVALID_PARAM;
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  setMode(info->mode);
  setVolume(info->volume, true);
  setFrequency(info->frequency);
  if (info->panMode == 1)
    setSpeakerMix(info->speakerMix, true);
  else
    setPan(info->pan, true);
  set3DAttributes(&info->position3D, &info->velocity3D);
  for (int i = 0; i < mNumVoices; ++i) {
    ChannelReal* v = mVoice[i];
    v->setPosition(info->position, AUDX_TIMEUNIT_PCM);
    v->mLoopStart = info->loopStart;
    v->mLoopLength = info->loopLength;
    if (info->loopCount >= -1) v->setLoopCount(info->loopCount);
  }
  setMute(info->muted);
  // A type 1 callback carries the voice's virtual state in the pointer argument itself: it is a
  // number, not an address to read.
  if (mCallback) mCallback(handle(), 1, reinterpret_cast<void*>(static_cast<uintptr_t>(mVoice[0]->isVirtual())), nullptr);
  return update(0, false);
}

// ---- Settings ----

AUDX_RESULT ChannelI::_applyVolume() {
  // Silencing leaves mVolume alone and only sends 0 to the voices, so the volume is there to
  // restore when the mute ends.
  const float value = (mFlags & CHANNEL_SILENCED) ? 0.0f : mVolume;
  AUDX_RESULT result = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i)
    if (mVoice[i]) result = mVoice[i]->setVolume(value);
  return result;
}

// Limits the volume to 0 to 1 and sends it to the voices each time, but recomputes the place in
// the sorted list only if the value changed or force is set.
AUDX_RESULT ChannelI::setVolume(float volume, bool force) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (std::isnan(volume)) return AUDX_ERR_INVALID_FLOAT;
  volume = clampf(volume, 0.0f, 1.0f);
  const float old = mVolume;
  mVolume = volume;
  AUDX_RESULT r = _applyVolume();
  if (volume != old || force) return updatePosition();
  return r;
}

AUDX_RESULT ChannelI::getVolume(float* volume) const {
  if (!volume) return AUDX_ERR_INVALID_PARAM;
  *volume = mVolume;
  return AUDX_OK;
}

// Keeps two flags: CHANNEL_MUTED is the caller's wish and the one getMute reports,
// CHANNEL_SILENCED is the effect after the groups are counted in. Unmuting a channel inside a
// muted group therefore clears the first and leaves the second up.
AUDX_RESULT ChannelI::setMute(bool mute) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (mute)
    mFlags |= CHANNEL_MUTED;
  else
    mFlags &= ~CHANNEL_MUTED;
  const bool silenced = mute || (mGroup && mGroup->mutedInChain());
  if (silenced) {
    mFlags |= CHANNEL_SILENCED;
    for (int i = 0; i < mNumVoices; ++i) {
      AUDX_RESULT r = mVoice[i] ? mVoice[i]->setVolume(0.0f) : AUDX_OK;
      if (r != AUDX_OK) return r;
    }
    return updatePosition();
  }
  mFlags &= ~CHANNEL_SILENCED;
  // mVolume has not changed here, so force is needed to make setVolume work out the audibility and
  // sort place again.
  return setVolume(mVolume, true);
}

AUDX_RESULT ChannelI::getMute(bool* mute) const {
  if (!mute) return AUDX_ERR_INVALID_PARAM;
  *mute = (mFlags & CHANNEL_MUTED) != 0;
  return AUDX_OK;
}

// CHANNEL_PAUSED holds the channel's own state, as getPaused reports it, while the voices get that
// state combined with the groups'. Unpausing a channel in a paused group leaves its voices paused.
AUDX_RESULT ChannelI::setPaused(bool paused) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (paused) {
    mFlags |= CHANNEL_PAUSED;
  } else {
    mFlags &= ~CHANNEL_PAUSED;
    // The first unpause after play ends the setup. The sort place and, for 3D, the levels are
    // worked out before the voices are let go, so they do not begin with unplaced volumes.
    if (mFlags & CHANNEL_ALLOCATING) {
      mFlags &= ~CHANNEL_ALLOCATING;
      updatePosition();
      if (is3D()) update(0, true);
    }
  }
  const bool effective = paused || (mGroup && mGroup->pausedInChain());
  AUDX_RESULT result = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    if (!mVoice[i]) continue;
    AUDX_RESULT r = mVoice[i]->setPaused(effective);
    if (r != AUDX_OK && result == AUDX_OK) result = r;
  }
  return result;
}

AUDX_RESULT ChannelI::getPaused(bool* paused) const {
  if (!paused) return AUDX_ERR_INVALID_PARAM;
  *paused = (mFlags & CHANNEL_PAUSED) != 0;
  return AUDX_OK;
}

AUDX_RESULT ChannelI::setFrequency(float frequency) {
  ChannelReal* v = mVoice[0];
  if (!v) return AUDX_ERR_INVALID_HANDLE;
  if (std::isnan(frequency)) return AUDX_ERR_INVALID_FLOAT;
  // A change of sign turns the playing direction. Without the reseat, a channel last seen at 1000
  // and turned back at 1500 would look as if it had wrapped past the start, and sync points it
  // never passed would fire.
  const bool turned = (frequency < 0.0f) != (mFrequency < 0.0f);
  // The limits come from the first voice, and the limited value goes to all of them.
  mFrequency = clampf(frequency, v->mMinFrequency, v->mMaxFrequency);
  if (turned) updateSyncPoints(true);
  AUDX_RESULT result = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    AUDX_RESULT r = mVoice[i] ? mVoice[i]->setFrequency(mFrequency) : AUDX_OK;
    if (r != AUDX_OK && result == AUDX_OK) result = r;
  }
  return result;
}

AUDX_RESULT ChannelI::getFrequency(float* frequency) const {
  if (!frequency) return AUDX_ERR_INVALID_PARAM;
  *frequency = mFrequency;
  return AUDX_OK;
}

// Records the pan and selects pan mode 0, even for a 3D channel, where nothing is sent to the
// voices. The stored value is used when setMode takes the channel back to 2D.
AUDX_RESULT ChannelI::setPan(float pan, bool apply) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (std::isnan(pan)) return AUDX_ERR_INVALID_FLOAT;
  mPan = clampf(pan, -1.0f, 1.0f);
  mPanMode = 0;
  if (is3D() || !apply) return AUDX_OK;
  AUDX_RESULT result = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    float p = mPan;
    // When the voices carry separate sides, each is set hard to its own: voice 0 gets -1 and voice
    // 1 gets 1. mPan still keeps the caller's value for getPan.
    if (mNumVoices > 1 && (mNumVoices == 2 || (mVoice[0]->mSound && (mVoice[0]->mSound->mChannelMask & 0x20000000u))))
      p = (i & 1) ? 1.0f : -1.0f;
    AUDX_RESULT r = mVoice[i] ? mVoice[i]->setPan(p) : AUDX_OK;
    if (r != AUDX_OK && result == AUDX_OK) result = r;
  }
  return result;
}

AUDX_RESULT ChannelI::getPan(float* pan) const {
  if (!pan) return AUDX_ERR_INVALID_PARAM;
  *pan = mPan;
  return AUDX_OK;
}

AUDX_RESULT ChannelI::setSpeakerMix(const float* levels, bool apply) {
  if (!levels) return AUDX_ERR_INVALID_PARAM;
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  for (int i = 0; i < 8; ++i) {
    if (std::isnan(levels[i])) return AUDX_ERR_INVALID_FLOAT;
    // Levels may go up to 5, unlike the volume and the speaker levels, which stop at 1.
    mSpeakerMix[i] = clampf(levels[i], 0.0f, 5.0f);
  }
  mPanMode = 1;
  if (!apply || is3D()) return AUDX_OK;
  AUDX_RESULT result = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    AUDX_RESULT r = mVoice[i] ? mVoice[i]->setSpeakerMix(mSpeakerMix) : AUDX_OK;
    if (r != AUDX_OK && result == AUDX_OK) result = r;
  }
  return result;
}

// Checks that the speaker exists in the current output mode and gives the row that holds its
// levels. The row equals the speaker except in quad mode, where speakers 4 and 5 use rows 2 and 3,
// and 2 and 3 are refused.
AUDX_RESULT ChannelI::_speakerRow(int speaker, int* row) const {
  const AUDX_SPEAKERMODE mode = mSystem->speakerMode();
  *row = speaker;
  switch (mode) {
    case AUDX_SPEAKERMODE_RAW: return AUDX_OK;
    case AUDX_SPEAKERMODE_MONO: return speaker == 0 ? AUDX_OK : AUDX_ERR_INVALID_SPEAKER;
    case AUDX_SPEAKERMODE_STEREO: return speaker <= 1 ? AUDX_OK : AUDX_ERR_INVALID_SPEAKER;
    case AUDX_SPEAKERMODE_QUAD:
      // The back pair is kept in rows 2 and 3.
      if (speaker >= 4) *row = speaker - 2;
      return speaker <= 1 || speaker == 4 || speaker == 5 ? AUDX_OK : AUDX_ERR_INVALID_SPEAKER;
    case AUDX_SPEAKERMODE_SURROUND: return speaker != 3 && speaker <= 5 ? AUDX_OK : AUDX_ERR_INVALID_SPEAKER;
    case AUDX_SPEAKERMODE_5POINT1:
    case AUDX_SPEAKERMODE_PROLOGIC: return speaker <= 5 ? AUDX_OK : AUDX_ERR_INVALID_SPEAKER;
    case AUDX_SPEAKERMODE_7POINT1: return AUDX_OK;
    default: return AUDX_ERR_INVALID_SPEAKER;
  }
}

// Stores one speaker's level for each input channel and selects pan mode 2. The speaker, count,
// row and all values are checked before the block is allocated or written, so refused input leaves
// the earlier levels in place.
AUDX_RESULT ChannelI::setSpeakerLevels(int speaker, const float* levels, int count, bool apply) {
  if (!levels) return AUDX_ERR_INVALID_PARAM;
  if (!mVoice[0] || !mSystem) return AUDX_ERR_INVALID_HANDLE;
  if (count < 0) return AUDX_ERR_INVALID_PARAM;
  if (count > mSystem->mMaxInputChannels) return AUDX_ERR_TOOMANYCHANNELS;
  const int speakers = mSystem->speakerMode() == AUDX_SPEAKERMODE_PROLOGIC ? 6 : SystemI::kSpeakers;
  if (speaker < 0 || speaker >= speakers) return AUDX_ERR_INVALID_PARAM;
  int row = 0;
  AUDX_RESULT r = _speakerRow(speaker, &row);
  if (r != AUDX_OK) return r;
  mSystem->mSpeakerLevels.setSystem(mSystem);
  // A block holds one row per output channel.
  if (row >= static_cast<int>(mSystem->mSpeakerLevels.matrixFloats()) / mSystem->mMaxInputChannels)
    return AUDX_ERR_INVALID_SPEAKER;
  for (int i = 0; i < count; ++i)
    if (std::isnan(levels[i])) return AUDX_ERR_INVALID_FLOAT;
  // The block is made on first use and kept for later calls; stopEx gives it back when the slot
  // returns to the free list.
  if (!mLevels) {
    if ((r = mSystem->mSpeakerLevels.alloc(&mLevels)) != AUDX_OK) return r;
  }
  // Rows are mMaxInputChannels wide whatever count is. With a width of 16, speaker 4 in quad mode
  // has row 2 and starts at float 32. Entries past count keep their earlier levels.
  float* at = mLevels + static_cast<size_t>(row) * static_cast<size_t>(mSystem->mMaxInputChannels);
  for (int i = 0; i < count; ++i) at[i] = clampf(levels[i], 0.0f, 1.0f);
  mPanMode = 2;
  if (!apply || is3D()) return AUDX_OK;
  AUDX_RESULT result = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    AUDX_RESULT v = mVoice[i] ? mVoice[i]->setSpeakerLevels(row, at, count) : AUDX_OK;
    if (v != AUDX_OK && result == AUDX_OK) result = v;
  }
  return result;
}

AUDX_RESULT ChannelI::getSpeakerLevels(int speaker, float* levels, int count) const {
  if (!levels || count < 0) return AUDX_ERR_INVALID_PARAM;
  if (!mVoice[0] || !mSystem) return AUDX_ERR_INVALID_HANDLE;
  if (count > mSystem->mMaxInputChannels) return AUDX_ERR_TOOMANYCHANNELS;
  int row = 0;
  AUDX_RESULT r = _speakerRow(speaker, &row);
  if (r != AUDX_OK) return r;
  if (mLevels && row >= static_cast<int>(mSystem->mSpeakerLevels.matrixFloats()) / mSystem->mMaxInputChannels)
    return AUDX_ERR_INVALID_SPEAKER;
  // A channel whose levels were never set reads as all zeros, without allocating a block.
  for (int i = 0; i < count; ++i)
    levels[i] = mLevels ? mLevels[static_cast<size_t>(row) * static_cast<size_t>(mSystem->mMaxInputChannels) + i]
                        : 0.0f;
  return AUDX_OK;
}

// Sends the stored setting of the current pan mode to the voices again, after a change from 3D to
// 2D or a move to another group. Mode 2 without a level block falls back to the plain pan, which
// also sets the mode to 0.
void ChannelI::_applyPanning() {
  if (mPanMode == 1) {
    setSpeakerMix(mSpeakerMix, true);
  } else if (mPanMode == 2 && mLevels) {
    const int width = mSystem->mMaxInputChannels;
    const int rows = static_cast<int>(mSystem->mSpeakerLevels.matrixFloats()) / width;
    for (int row = 0; row < rows; ++row)
      for (int i = 0; i < mNumVoices; ++i)
        if (mVoice[i]) mVoice[i]->setSpeakerLevels(row, mLevels + static_cast<size_t>(row) * width, width);
  } else {
    setPan(mPan, true);
  }
}

AUDX_RESULT ChannelI::setPriority(int priority) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  // The cast turns negative values into very large ones, so a single test accepts exactly 0 to
  // 256.
  if (static_cast<unsigned int>(priority) > 256u) return AUDX_ERR_INVALID_PARAM;
  mPriority = priority;
  return updatePosition();
}

AUDX_RESULT ChannelI::getPriority(int* priority) const {
  if (!priority) return AUDX_ERR_INVALID_PARAM;
  *priority = mPriority;
  return AUDX_OK;
}

AUDX_RESULT ChannelI::setMode(unsigned int mode) {
  ChannelReal* v0 = mVoice[0];
  if (!v0) return AUDX_ERR_INVALID_HANDLE;
  noteEdit();
  const unsigned int old = v0->mMode;
  for (int i = 0; i < mNumVoices; ++i) {
    AUDX_RESULT r = mVoice[i] ? mVoice[i]->setMode(mode) : AUDX_OK;
    if (r != AUDX_OK) return r;
  }
  // The mode is read back from the voice instead of using the argument, so the 2D or 3D change is
  // judged by what the voice accepted.
  const unsigned int now = v0->mMode;
  // The 3D pass has been setting the voices' volume and panning, so on leaving 3D the channel's
  // own values are sent again. On entering 3D the pass is run at once instead of waiting for the
  // next update.
  if ((old & AUDX_3D) && !(now & AUDX_3D)) {
    setVolume(mVolume, false);
    _applyPanning();
  } else if (!(old & AUDX_3D) && (now & AUDX_3D)) {
    mFlags |= CHANNEL_3DDIRTY;
    update(0, true);
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelI::getMode(unsigned int* mode) const {
  if (!mode) return AUDX_ERR_INVALID_PARAM;
  *mode = mVoice[0] ? mVoice[0]->mMode : 0;
  return mVoice[0] ? AUDX_OK : AUDX_ERR_INVALID_HANDLE;
}

AUDX_RESULT ChannelI::setPosition(unsigned int position, unsigned int unit) {
  ChannelReal* v0 = mVoice[0];
  if (!v0) return AUDX_ERR_INVALID_HANDLE;
  unit &= ~0x10000000u;
  if (unit != AUDX_TIMEUNIT_MS && unit != AUDX_TIMEUNIT_PCM && unit != AUDX_TIMEUNIT_PCMBYTES) return AUDX_ERR_FORMAT;
  SoundI* s = v0->mSound ? v0->mSound->mOwnerSound : nullptr;
  if (s) {
    unsigned int length = 0;
    s->getLength(&length, unit);
    // The position must lie below the length in the same unit: for a sound of 1000 samples, 999 is
    // accepted and 1000 refused. A sound of length 0 refuses even position 0.
    if (position >= length) return AUDX_ERR_INVALID_POSITION;
  }
  AUDX_RESULT result = AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    AUDX_RESULT r = mVoice[i] ? mVoice[i]->setPosition(position, unit) : AUDX_OK;
    // An invalid position reported by a voice is passed over, as the range was already checked
    // against the owner sound.
    if (r != AUDX_OK && r != AUDX_ERR_INVALID_POSITION && result == AUDX_OK) result = r;
  }
  return result;
}

AUDX_RESULT ChannelI::getPosition(unsigned int* position, unsigned int unit) const {
  if (!position) return AUDX_ERR_INVALID_PARAM;
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  return mVoice[0]->getPosition(position, unit);
}

AUDX_RESULT ChannelI::setLoopCount(int count) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (count < -1) return AUDX_ERR_INVALID_PARAM;
  for (int i = 0; i < mNumVoices; ++i)
    if (mVoice[i]) mVoice[i]->setLoopCount(count);
  return AUDX_OK;
}

AUDX_RESULT ChannelI::setDelay(int type, unsigned int high, unsigned int low) {
  noteEdit();
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. A high part of 1
  // with a low part of 0 is clock 4294967296.
  const unsigned long long clock = (static_cast<unsigned long long>(high) << 32) | low;
  switch (type) {
    // Type 0 uses the high argument alone, as milliseconds that update counts down, and returns
    // without telling the voices. The other types are mixer clocks and are passed on to them
    // below.
    case 0: mEndDelay = high; return AUDX_OK;
    case 1: mDSPClockStart = clock; break;
    case 2: mDSPClockEnd = clock; break;
    case 3:
      mDSPClockPause = clock;
      mFlags |= 0x200u;
      break;
    default: return AUDX_ERR_INVALID_PARAM;
  }
  for (int i = 0; i < mNumVoices; ++i)
    if (mVoice[i]) mVoice[i]->setDSPClockDelay();
  return AUDX_OK;
}

AUDX_RESULT ChannelI::setLoopPoints(unsigned int start, unsigned int startUnit, unsigned int end,
                                    unsigned int endUnit) {
  ChannelReal* v0 = mVoice[0];
  if (!v0) return AUDX_ERR_INVALID_HANDLE;
  auto known = [](unsigned int u) {
    return u == AUDX_TIMEUNIT_MS || u == AUDX_TIMEUNIT_PCM || u == AUDX_TIMEUNIT_PCMBYTES;
  };
  if (!known(startUnit) || !known(endUnit)) return AUDX_ERR_FORMAT;
  // The owner sound is preferred for converting the units. A channel playing a unit has no sound
  // and is refused.
  const SoundI* s = v0->mSound ? (v0->mSound->mOwnerSound ? v0->mSound->mOwnerSound : v0->mSound) : nullptr;
  if (!s) return AUDX_ERR_INVALID_PARAM;
  unsigned long long first = 0, last = 0;
  ChannelReal::toPCM(s, start, startUnit, &first);
  ChannelReal::toPCM(s, end, endUnit, &last);
  // Start and end must differ, and the conversion is done in 64 bits so that a result too big for
  // a sample position is refused instead of wrapping.
  if (first >= last || last > 0xFFFFFFFFull) return AUDX_ERR_INVALID_PARAM;
  AUDX_RESULT result = AUDX_OK;
  // The end point is part of the loop: samples 1000 to 1999 give a length of 1999 - 1000 + 1 =
  // 1000.
  for (int i = 0; i < mNumVoices; ++i) {
    AUDX_RESULT r = mVoice[i] ? mVoice[i]->setLoopPoints(static_cast<unsigned int>(first),
                                                          static_cast<unsigned int>(last - first + 1))
                              : AUDX_OK;
    if (r != AUDX_OK && result == AUDX_OK) result = r;
  }
  return result;
}

AUDX_RESULT ChannelI::getLoopPoints(unsigned int* start, unsigned int startUnit, unsigned int* end,
                                    unsigned int endUnit) const {
  const ChannelReal* v0 = mVoice[0];
  if (!v0) return AUDX_ERR_INVALID_HANDLE;
  // Converts one end of the loop. A null output is skipped without checking its unit, so a caller
  // can ask for just one end.
  auto out = [v0](unsigned int pcm, unsigned int unit, unsigned int* value) -> AUDX_RESULT {
    if (!value) return AUDX_OK;
    if (unit == AUDX_TIMEUNIT_PCM) {
      *value = pcm;
      return AUDX_OK;
    }
    if (unit != AUDX_TIMEUNIT_MS && unit != AUDX_TIMEUNIT_PCMBYTES) return AUDX_ERR_FORMAT;
    if (!v0->mSound) return AUDX_ERR_INVALID_PARAM;
    if (unit == AUDX_TIMEUNIT_PCMBYTES)
      return SoundI::getBytesFromSamples(pcm, value, v0->mSound->mChannels, v0->mSound->mFormat);
    // Uses the sound's default frequency, not the channel's current one: sample 44100 of a 44100
    // Hz sound is 1000 ms at any playing speed. A frequency of 0 or below gives 0 instead of a
    // division by zero.
    const float hz = v0->mSound->mDefaultFrequency;
    *value = hz > 0 ? static_cast<unsigned int>(static_cast<double>(pcm) * 1000.0 / hz) : 0;
    return AUDX_OK;
  };
  AUDX_RESULT r = out(v0->mLoopStart, startUnit, start);
  if (r != AUDX_OK) return r;
  // Turns the length back into an inclusive end: a start of 1000 and a length of 1000 give 1999.
  return out(v0->mLoopStart + v0->mLoopLength - 1, endUnit, end);
}

AUDX_RESULT ChannelI::addDSP(DSPI* dsp, DSPConnectionI** connection) {
  if (connection) *connection = nullptr;
  if (!dsp) return AUDX_ERR_INVALID_PARAM;
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  // The channel remembers a single added unit, so adding a different one first takes the old one
  // out of its connections.
  if (mAddedDSP && mAddedDSP != dsp) mAddedDSP->remove();
  mAddedDSP = dsp;
  DSPI* head = mVoice[0]->dspHead();
  // A voice that does not mix takes the unit when the channel becomes real.
  if (!head) return AUDX_OK;
  return head->insertInputBetween(dsp, 0, false, connection);
}

AUDX_RESULT ChannelI::setChannelGroupInternal(ChannelGroupI* group, bool reapply) {
  ChannelGroupI* old = mGroup;
  if (old && mGroupNode.next == &mGroupNode && mGroupNode.prev == &mGroupNode && old != mSystem->mMasterChannelGroup)
    return AUDX_OK;
  if (old && mGroupNode.next != &mGroupNode) {
    // The count falls with the unlinking and rises with the linking below, so each group's count
    // matches its list.
    mGroupNode.removeNode();
    --old->mNumChannels;
  }
  // Null means the master group, which is how stopEx takes a stopping channel out of its own
  // group.
  ChannelGroupI* to = group ? group : (mSystem ? mSystem->mMasterChannelGroup : nullptr);
  if (!to) return AUDX_ERR_INVALID_PARAM;
  mGroupNode.addAfter(&to->mChannelHead);
  ++to->mNumChannels;
  mGroup = to;
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  // stopEx passes false: its voices are already marked stopped, so there is no point in moving
  // them or sending settings.
  if (!reapply) return AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i)
    if (mVoice[i]) mVoice[i]->moveChannelGroup(old, to);
  // Mute, pause, volume and pitch all depend on the group chain, so each setter is called with the
  // channel's own value to combine it with the new group's.
  setMute((mFlags & CHANNEL_MUTED) != 0);
  setPaused((mFlags & CHANNEL_PAUSED) != 0);
  setVolume(mVolume, false);
  if (!is3D()) _applyPanning();
  return setFrequency(mFrequency);
}

AUDX_RESULT ChannelI::getChannelGroup(ChannelGroupI** group) const {
  if (!group) return AUDX_ERR_INVALID_PARAM;
  *group = mGroup;
  return AUDX_OK;
}

AUDX_RESULT ChannelI::setCallback(AUDX_CHANNEL_CALLBACK callback) {
  mCallback = callback;
  return AUDX_OK;
}

// ---- Per update ----

AUDX_RESULT ChannelI::update(int deltaMs, bool now) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  // A channel still being set up is left alone until the first unpause clears this flag.
  if (mFlags & CHANNEL_ALLOCATING) return AUDX_OK;
  // Counts down only once a stop or the end of the voices has raised the flag. With 16 ms passed,
  // 30 becomes 14 and 10 becomes 0, so the unsigned value never wraps.
  if (mEndDelay && (mFlags & CHANNEL_ENDDELAY))
    mEndDelay = static_cast<unsigned int>(deltaMs) >= mEndDelay ? 0 : mEndDelay - static_cast<unsigned int>(deltaMs);
  // Computes the channel's 3D factors and occlusion first, because the loop below hands the voices
  // values based on them.
  AUDX_RESULT r = calcVolumeAndPitchFor3D(deltaMs);
  if (r == AUDX_OK) r = updateOcclusion(deltaMs, now);
  if (r != AUDX_OK) return r;
  for (int i = 0; i < mNumVoices; ++i) {
    if (!mVoice[i]) continue;
    r = mVoice[i]->set2DFreqVolumePanFor3D();
    if (r != AUDX_OK) return r;
  }
  updateSyncPoints(false);
  if (mVoice[0]->mState & VOICE_STOPPED) return AUDX_OK;
  for (int i = 0; i < mNumVoices; ++i) {
    r = mVoice[i] ? mVoice[i]->update(deltaMs) : AUDX_OK;
    if (r != AUDX_OK) return r;
  }
  // Refreshes the sort place of 3D channels at each update, since their audibility changes as they
  // or the listener move. The dirty flag falls only on success, so a failure is tried again.
  if ((mFlags & CHANNEL_3DDIRTY) || (mSystem && mSystem->mListener[0].moved) || is3D()) {
    r = updatePosition();
    if (r == AUDX_OK) mFlags &= ~CHANNEL_3DDIRTY;
  }
  return r;
}

AUDX_RESULT ChannelI::updateSyncPoints(bool reseat) {
  ChannelReal* v0 = mVoice[0];
  SoundI* sound = v0 && v0->mSound ? v0->mSound->mOwnerSound : nullptr;
  if (!sound || !sound->mSyncPointHead || sound->mNumSyncPoints == 0) return AUDX_OK;
  unsigned int pos = 0;
  if (v0->getPosition(&pos, AUDX_TIMEUNIT_PCM) != AUDX_OK) return AUDX_OK;
  const unsigned int last = mLastSyncPosition;
  // Stored before the early returns below, so a reseat, a standstill or a zero frequency still
  // moves the starting point for the next comparison.
  mLastSyncPosition = pos;
  if (reseat || mFrequency == 0.0f || pos == last) return AUDX_OK;
  const AUDX_SYNCPOINT* head = sound->mSyncPointHead;
  // The list runs between two sentinel entries that lie next to each other in memory, the head and
  // then the tail, and neither is a point itself.
  const AUDX_SYNCPOINT* tail = head + 1;
  // The points passed: [last, pos) going forward, (pos, last] going back;
  // past a wrap, from last to the end and from the start to pos.
  const bool forward = mFrequency > 0.0f;
  const bool wrapped = forward ? pos < last : pos > last;
  // Going forward from 9000 to 500 counts as a wrap, so offsets from 9000 up and those below 500
  // have been passed. From 500 to 900 only offsets 500 to 899 have, and 900 is left for the next
  // update, so no point fires twice.
  auto passed = [&](unsigned int offset) {
    if (forward) return wrapped ? (offset >= last || offset < pos) : (offset >= last && offset < pos);
    return wrapped ? (offset <= last || offset > pos) : (offset <= last && offset > pos);
  };
  // Gathered first: a callback may stop or replay the channel.
  unsigned short fire[64];
  int count = 0;
  auto gather = [&](const AUDX_SYNCPOINT* p) {
    // When subsounds share one sound's list of points, only those of the current subsound count.
    const bool current = !sound->mSubSoundShared || p->subsound == static_cast<unsigned short>(sound->mSubSoundIndex);
    if (current && passed(p->offset) && count < 64) fire[count++] = p->index;
  };
  // Two passes after a wrap keep the callbacks in playing order: first the stretch up to the end,
  // then the one from the start. Going backward mirrors this from the tail.
  if (forward) {
    if (wrapped)
      for (const AUDX_SYNCPOINT* p = head->next; p != tail; p = p->next)
        if (p->offset >= last) gather(p);
    for (const AUDX_SYNCPOINT* p = head->next; p != tail; p = p->next)
      if (!wrapped || p->offset < last) gather(p);
  } else {
    if (wrapped)
      for (const AUDX_SYNCPOINT* p = tail->prev; p != head; p = p->prev)
        if (p->offset <= last) gather(p);
    for (const AUDX_SYNCPOINT* p = tail->prev; p != head; p = p->prev)
      if (!wrapped || p->offset > last) gather(p);
  }
  // A callback that stops or replays the channel changes its handle, and the remaining points,
  // which belong to the earlier play, are then not reported.
  const uint32_t handleNow = mHandleCurrent;
  for (int i = 0; i < count && mCallback && mHandleCurrent == handleNow; ++i)
    mCallback(handle(), 2, reinterpret_cast<void*>(static_cast<uintptr_t>(fire[i])), nullptr);
  return AUDX_OK;
}

// Lower keys are more important. Priority 128 gives 128128 at audibility 1 and 129128 at 0, while
// priority 129 starts at 129129. Audibility from 0 to 1 therefore orders channels within one
// priority and never lifts one above a better priority.
unsigned int ChannelI::sortKeyOf(int priority, float audibility) {
  return static_cast<unsigned int>(priority * 1001 - static_cast<int>(audibility * 1000.0f) + 1000);
}

AUDX_RESULT ChannelI::getAudibilityInternal(float* audibility, bool withFade) const {
  if (!audibility) return AUDX_ERR_INVALID_PARAM;
  if (mFlags & CHANNEL_MUTED) {
    *audibility = 0.0f;
    return AUDX_OK;
  }
  const float fade = withFade ? mFadeVolume : 1.0f;
  const float group = mGroup ? mGroup->mRealVolume : 1.0f;
  if (!is3D()) {
    *audibility = fade * mVolume * group;
    return AUDX_OK;
  }
  // The pan level blends each 3D factor with 1: at level 0 it has no effect, at level 1 it counts
  // in full. At level 0.5 a distance volume of 0.5 counts as 0.5 + 0.5 * 0.5 = 0.75.
  const float L = m3DPanLevel;
  auto f = [L](float x) { return (1 - L) + L * x; };
  *audibility = fade * mVolume * f(mDistanceVolume) * f(mConeVolume) * f(1 - mDirectOcclusion) *
                f(1 - mUserDirectOcclusion) * f(mGroup ? mGroup->mDirectOcclusion : 1.0f) * mReverbDirectGain * group;
  return AUDX_OK;
}

AUDX_RESULT ChannelI::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, 5, sizeof(ChannelI));
  return AUDX_OK;
}

AUDX_RESULT ChannelI::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mMemoryCounted, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

AUDX_RESULT ChannelI::updatePosition() {
  if (mFlags & CHANNEL_ALLOCATING) return AUDX_OK;
  float a = 0.0f;
  // Asked without the fade, so a fade in progress neither reorders the channel nor makes it
  // virtual.
  getAudibilityInternal(&a, false);
  if (mSystem && (mSystem->mInitFlags & 0x80)) {
    const float direct = (1 - mDirectOcclusion) * (1 - mUserDirectOcclusion) * (mGroup ? mGroup->mDirectOcclusion : 1.0f);
    const float reverb = (1 - mReverbOcclusion) * (1 - mUserReverbOcclusion) * (mGroup ? mGroup->mReverbOcclusion : 1.0f);
    // Such a channel has an audibility of 0 at full pan level but is still heard through the
    // reverb, so it must not go virtual. A direct occlusion of 1 with a reverb occlusion of 0 is
    // this case.
    const bool reverbOnly = direct == 0.0f && reverb > 0.0f;
    AUDX_RESULT r = forceVirtual(a <= mSystem->mVirtualVolume && !reverbOnly);
    if (r != AUDX_OK) return r;
  }
  const unsigned int key = sortKeyOf(mPriority, a);
  const bool linked = mSortNode.next != &mSortNode;
  // The common case: an unchanged key on a linked channel needs no walk through the list.
  if (key == mSortKey && linked) return AUDX_OK;
  const unsigned int old = mSortKey;
  mSortKey = key;
  if (!mSystem) return AUDX_OK;
  // The list is sorted: a linked channel moves from its old place toward its
  // new one, after every channel with a key not above its own.
  LinkedListNode* head = &mSystem->mChannelSortedHead;
  auto keyAt = [](const LinkedListNode* n) { return static_cast<const ChannelI*>(n->data)->mSortKey; };
  // The neighbour is taken before unlinking, as the starting point of the walk. Among keys 10, 20,
  // 30 and 40, a change from 40 to 15 starts at the head, steps back past 30 and 20, and inserts
  // before 20.
  LinkedListNode* n = linked ? mSortNode.next : head->next;
  mSortNode.removeNode();
  if (linked && key < old) {
    while (n->prev != head && keyAt(n->prev) > key) n = n->prev;
  } else {
    while (n != head && keyAt(n) <= key) n = n->next;
  }
  mSortNode.addBefore(n);
  return AUDX_OK;
}

// Carries a playing channel over to other voices: it takes a snapshot, stops the old voices, plays
// the same sound or unit on the new ones while paused, and puts the settings back. The caller's
// handle stays valid throughout.
AUDX_RESULT ChannelI::moveToVoices(ChannelReal** voices, int count) {
  AUDX_CHANNEL_INFO info;
  AUDX_RESULT r = getChannelInfo(&info);
  if (r != AUDX_OK) return r;
  SoundI* sound = mVoice[0]->mSound;
  DSPI* dsp = mVoice[0]->mDSP;
  ChannelGroupI* group = mGroup;
  const bool paused = (mFlags & CHANNEL_PAUSED) != 0;
  const AUDX_CHANNEL_CALLBACK callback = mCallback;
  // Only 0x10 is given, so no callback is made, the slot stays out of the free list and the handle
  // keeps its stamp. The channel drops to the master group, which is why the group was noted
  // above.
  stopEx(0x10);
  mCallback = callback;
  for (int i = 0; i < kMaxVoices; ++i) mVoice[i] = i < count ? voices[i] : nullptr;
  mNumVoices = count;
  for (int i = 0; i < count; ++i) voices[i]->mSubIndex = i;
  // Keeps its handle and user data, but its position comes from the new voices.
  noteVoicesMoved();
  // With reset false the 3D settings, clocks and fade survive, and starting paused keeps the new
  // voices silent until position, volume and group are back.
  r = sound ? play(sound, true, false, false) : play(dsp, true, false, false);
  if (r != AUDX_OK) return r;
  setChannelGroupInternal(group, true);
  setChannelInfo(&info);
  // Cleared here because setPaused clears it only when unpausing; a channel that was paused would
  // otherwise stay in setup and be skipped by every update.
  mFlags &= ~CHANNEL_ALLOCATING;
  return setPaused(paused);
}

// With force set, moves a real channel to a single virtual voice, however many voices it had. With
// force false it only clears the flag and does not bring back a real voice.
AUDX_RESULT ChannelI::forceVirtual(bool force) {
  if (!force) {
    mFlags &= ~CHANNEL_VIRTUAL;
    return AUDX_OK;
  }
  if (mFlags & CHANNEL_VIRTUAL) return AUDX_OK;
  ChannelReal* v0 = mVoice[0];
  if (!v0 || !mSystem) return AUDX_ERR_INVALID_HANDLE;
  // Raised before the move, since the move may reach updatePosition and so this method again; the
  // flag then makes the inner call return at once.
  mFlags |= CHANNEL_VIRTUAL;
  if (v0->isVirtual()) return AUDX_OK;
  ChannelReal* emulated = nullptr;
  AUDX_RESULT r = mSystem->getFreeVoices(true, 1, &emulated);
  if (r != AUDX_OK) {
    // With the flag lowered again, a later updatePosition can retry when a virtual voice is free.
    mFlags &= ~CHANNEL_VIRTUAL;
    return r;
  }
  const bool wasAllocating = (mFlags & CHANNEL_ALLOCATING) != 0;
  mFlags &= ~CHANNEL_ALLOCATING;
  r = moveToVoices(&emulated, 1);
  // Raised again because an updatePosition during the move may have cleared it.
  mFlags |= CHANNEL_VIRTUAL;
  if (wasAllocating) mFlags |= CHANNEL_WASREAL;
  return r;
}

// ---- The handle's forwards ----

namespace {
// Resolves the handle to its channel at each call, so a handle that no longer validates returns
// the error and f is never run. The methods below use this only as the handle to look up, never as
// an object with fields.
template <class F>
AUDX_RESULT forwardChannel(Channel* handle, F f) {
  ChannelI* c = nullptr;
  AUDX_RESULT r = ChannelI::validate(handle, &c);
  return r == AUDX_OK ? f(c) : r;
}
// Writes the cleared value when either the lookup or the getter fails, so the caller does not read
// stale data. A null output is passed on, and the getter itself reports it.
template <class T, class F>
AUDX_RESULT getChannel(Channel* handle, T* out, T cleared, F f) {
  AUDX_RESULT r = forwardChannel(handle, f);
  if (r != AUDX_OK && out) *out = cleared;
  return r;
}
}  // namespace

AUDX_RESULT Channel::stop() {
  return forwardChannel(this, [](ChannelI* c) { return c->stop(); });
}
AUDX_RESULT Channel::setPaused(bool paused) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setPaused(paused); });
}
AUDX_RESULT Channel::getPaused(bool* paused) {
  return getChannel(this, paused, false, [&](ChannelI* c) { return c->getPaused(paused); });
}
// Without force, setting the same volume again does not search the sorted list.
AUDX_RESULT Channel::setVolume(float volume) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setVolume(volume, false); });
}
AUDX_RESULT Channel::getVolume(float* volume) {
  return getChannel(this, volume, 0.0f, [&](ChannelI* c) { return c->getVolume(volume); });
}
AUDX_RESULT Channel::setFrequency(float frequency) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setFrequency(frequency); });
}
AUDX_RESULT Channel::getFrequency(float* frequency) {
  return getChannel(this, frequency, 0.0f, [&](ChannelI* c) { return c->getFrequency(frequency); });
}
AUDX_RESULT Channel::setPan(float pan) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setPan(pan, true); });
}
AUDX_RESULT Channel::setMute(bool mute) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setMute(mute); });
}
AUDX_RESULT Channel::getMute(bool* mute) {
  return getChannel(this, mute, false, [&](ChannelI* c) { return c->getMute(mute); });
}
AUDX_RESULT Channel::setPriority(int priority) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setPriority(priority); });
}
AUDX_RESULT Channel::getPriority(int* priority) {
  return getChannel(this, priority, 0, [&](ChannelI* c) { return c->getPriority(priority); });
}
AUDX_RESULT Channel::setPosition(unsigned int position, unsigned int unit) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setPosition(position, unit); });
}
AUDX_RESULT Channel::getPosition(unsigned int* position, unsigned int unit) {
  return getChannel(this, position, 0u, [&](ChannelI* c) { return c->getPosition(position, unit); });
}
// The source is that of the channel's present voice. After moveToVoices the channel plays on
// others, so the source must be asked for again.
AUDX_RESULT Channel::getPositionSource(const PublishedPosition** source) {
  if (!source) return AUDX_ERR_INVALID_PARAM;
  *source = nullptr;
  return forwardChannel(this, [&](ChannelI* c) {
    if (!c->voice()) return AUDX_ERR_INVALID_HANDLE;
    *source = c->voice()->positionSource();
    return AUDX_OK;
  });
}
AUDX_RESULT Channel::setLoopCount(int count) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setLoopCount(count); });
}
AUDX_RESULT Channel::setMode(unsigned int mode) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setMode(mode); });
}
AUDX_RESULT Channel::getMode(unsigned int* mode) {
  return getChannel(this, mode, 0u, [&](ChannelI* c) { return c->getMode(mode); });
}
// Both handles are checked, the channel's first, and a group that does not validate leaves the
// channel in its old one.
AUDX_RESULT Channel::setChannelGroup(ChannelGroup* group) {
  return forwardChannel(this, [&](ChannelI* c) {
    ChannelGroupI* g = nullptr;
    AUDX_RESULT r = ChannelGroupI::validate(group, &g);
    return r == AUDX_OK ? c->setChannelGroup(g) : r;
  });
}
// Goes through the internal group to hand out its public handle. A null output is refused only
// after the lookup has worked.
AUDX_RESULT Channel::getChannelGroup(ChannelGroup** group) {
  return getChannel(this, group, static_cast<ChannelGroup*>(nullptr), [&](ChannelI* c) {
    ChannelGroupI* g = nullptr;
    AUDX_RESULT r = c->getChannelGroup(&g);
    if (group) *group = g ? g->handle() : nullptr;
    return group ? r : AUDX_ERR_INVALID_PARAM;
  });
}
AUDX_RESULT Channel::setCallback(AUDX_CHANNEL_CALLBACK callback) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setCallback(callback); });
}
AUDX_RESULT Channel::set3DAttributes(const AUDX_VECTOR* pos, const AUDX_VECTOR* vel) {
  return forwardChannel(this, [&](ChannelI* c) { return c->set3DAttributes(pos, vel); });
}
AUDX_RESULT Channel::set3DMinMaxDistance(float minDistance, float maxDistance) {
  return forwardChannel(this, [&](ChannelI* c) { return c->set3DMinMaxDistance(minDistance, maxDistance); });
}
AUDX_RESULT Channel::set3DConeSettings(float inside, float outside, float outsideVolume) {
  return forwardChannel(this, [&](ChannelI* c) { return c->set3DConeSettings(inside, outside, outsideVolume); });
}
AUDX_RESULT Channel::set3DConeOrientation(const AUDX_VECTOR* orientation) {
  return forwardChannel(this, [&](ChannelI* c) { return c->set3DConeOrientation(orientation); });
}
AUDX_RESULT Channel::isPlaying(bool* playing) {
  return getChannel(this, playing, false, [&](ChannelI* c) { return c->isPlaying(playing); });
}
AUDX_RESULT Channel::isVirtual(bool* isvirtual) {
  return getChannel(this, isvirtual, false, [&](ChannelI* c) { return c->isVirtual(isvirtual); });
}
AUDX_RESULT Channel::getAudibility(float* audibility) {
  return getChannel(this, audibility, 0.0f, [&](ChannelI* c) { return c->getAudibility(audibility); });
}
AUDX_RESULT Channel::setUserData(void* data) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setUserData(data); });
}
AUDX_RESULT Channel::getUserData(void** data) {
  return getChannel(this, data, static_cast<void*>(nullptr), [&](ChannelI* c) {
    if (!data) return AUDX_ERR_INVALID_PARAM;
    *data = c->userData();
    return AUDX_OK;
  });
}
AUDX_RESULT Channel::setLoopPoints(unsigned int start, unsigned int startUnit, unsigned int end, unsigned int endUnit) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setLoopPoints(start, startUnit, end, endUnit); });
}
AUDX_RESULT Channel::setDelay(int type, unsigned int high, unsigned int low) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setDelay(type, high, low); });
}
AUDX_RESULT Channel::addDSP(DSPI* dsp, DSPConnectionI** connection) {
  return forwardChannel(this, [&](ChannelI* c) { return c->addDSP(dsp, connection); });
}
AUDX_RESULT Channel::getDSPHead(DSPI** unit) {
  return getChannel(this, unit, static_cast<DSPI*>(nullptr), [&](ChannelI* c) { return c->getDSPHead(unit); });
}
// On failure only the count is cleared; the voices array is left as it was.
AUDX_RESULT Channel::getRealChannel(ChannelReal** voices, int* count) {
  return getChannel(this, count, 0, [&](ChannelI* c) { return c->getRealChannel(voices, count); });
}
AUDX_RESULT Channel::setLowPassGain(float gain) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setLowPassGain(gain); });
}
AUDX_RESULT Channel::getLowPassGain(float* gain) {
  return getChannel(this, gain, 0.0f, [&](ChannelI* c) { return c->getLowPassGain(gain); });
}
AUDX_RESULT Channel::setReverbProperties(const AUDX_REVERB_CHANNELPROPERTIES* properties) {
  return forwardChannel(this, [&](ChannelI* c) { return c->setReverbProperties(properties); });
}
// Uses the plain forward, so on an invalid handle the caller's structure is not changed, unlike
// the getters that clear their output.
AUDX_RESULT Channel::getReverbProperties(AUDX_REVERB_CHANNELPROPERTIES* properties) {
  return forwardChannel(this, [&](ChannelI* c) { return c->getReverbProperties(properties); });
}
AUDX_RESULT Channel::getSpectrum(float* spectrum, int count, int channel, AUDX_DSP_FFT_WINDOW window) {
  return forwardChannel(this, [&](ChannelI* c) { return c->getSpectrum(spectrum, count, channel, window); });
}
AUDX_RESULT Channel::getWaveData(float* data, int count, int channel) {
  return forwardChannel(this, [&](ChannelI* c) { return c->getWaveData(data, count, channel); });
}
AUDX_RESULT Channel::getIndex(int* index) {
  return getChannel(this, index, 0, [&](ChannelI* c) {
    if (!index) return AUDX_ERR_INVALID_PARAM;
    *index = c->index();
    return AUDX_OK;
  });
}

}  // namespace AUDX
