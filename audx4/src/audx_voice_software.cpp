// The software voice: a resampler pulling the played unit, under a head unit
// whose connection to the channel group's target carries the voice's mix
// level and speaker matrix. Its manual-3D base turns a 3D channel's
// direction from listener 0 into equal-power speaker pairs.
#include <cmath>
#include <cstring>

#include "audx_channelgroupi.h"
#include "audx_channeli.h"
#include "audx_dspcodec.h"
#include "audx_dspconnectioni.h"
#include "audx_soundgroupi.h"
#include "audx_sample.h"
#include "audx_soundi.h"
#include "audx_stream.h"
#include "audx_systemi.h"
#include "audx_voice.h"
#include "audx_voice_lowpass.h"
#include "audx_voice_stream.h"
#include "audx_effects.h"

namespace AUDX {

// ---- Manual 3D ----

AUDX_RESULT ChannelRealManual3D::alloc() {
  mAngle = 0;
  return ChannelReal::alloc();
}

AUDX_RESULT ChannelRealManual3D::set2DFreqVolumePanFor3D() {
  if (!(mMode & AUDX_3D) || !mParent || !mSystem) return AUDX_OK;
  ChannelI* c = mParent;
  SystemI* sys = mSystem;
  float x = 0.0f, y = 0.0f;
  bool centred = true;
  if (sys->mNumListeners == 1) {
    const AUDX_LISTENER& l = sys->mListener[0];
    // The direction in double precision: two finite positions far apart
    // differ by more than a float holds.
    double r[3], fwd[3], right[3];
    const AUDX_VECTOR& p = c->mPosition3D;
    if (mMode & AUDX_3D_HEADRELATIVE) {
      r[0] = p.x, r[1] = p.y, r[2] = p.z;
      fwd[0] = 0, fwd[1] = 0, fwd[2] = 1;
      right[0] = 1, right[1] = 0, right[2] = 0;
    } else {
      r[0] = static_cast<double>(p.x) - l.position.x;
      r[1] = static_cast<double>(p.y) - l.position.y;
      r[2] = static_cast<double>(p.z) - l.position.z;
      fwd[0] = l.forward.x, fwd[1] = l.forward.y, fwd[2] = l.forward.z;
      right[0] = l.right.x, right[1] = l.right.y, right[2] = l.right.z;
    }
    if (sys->mInitFlags & 0x2) {
      r[2] = -r[2];
      fwd[2] = -fwd[2];
    }
    const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    double dx = 0.0, dy = 0.0;
    if (len > 0.0) {
      for (int i = 0; i < 3; ++i) {
        dx += right[i] * (r[i] / len);
        dy += fwd[i] * (r[i] / len);
      }
    }
    if (!(dx >= -1.01 && dx <= 1.01 && dy >= -1.01 && dy <= 1.01)) return AUDX_ERR_INVALID_VECTOR;
    x = static_cast<float>(dx < -1.0 ? -1.0 : dx > 1.0 ? 1.0 : dx);
    y = static_cast<float>(dy < -1.0 ? -1.0 : dy > 1.0 ? 1.0 : dy);
    mAngle = static_cast<int>(std::acos(y) * 57.295776f);
    centred = x == 0.0f && y == 0.0f;
  }
  setFrequency(c->mFrequency);
  const AUDX_SPEAKERMODE mode = sys->speakerMode();
  const float L = c->m3DPanLevel;
  if (mode != AUDX_SPEAKERMODE_RAW && mode != AUDX_SPEAKERMODE_MONO && L > 0.0f) {
    float level[8] = {};
    int n = 0;
    for (int i = 0; i < SystemI::kSpeakers; ++i)
      if (sys->sortedSpeaker(i)) ++n;
    if (centred) {
      for (int i = 0; i < SystemI::kSpeakers; ++i) {
        const SystemI::Speaker* s = sys->sortedSpeaker(i);
        if (s && s->id != 3) level[s->id] = std::sqrt(2.0f) / static_cast<float>(n ? n : 1);
      }
    } else if (n == 1) {
      level[sys->sortedSpeaker(0)->id] = 1.0f;
    } else if (n > 1) {
      const int a = AUDX_Cart2Angle(static_cast<int>(x * 256), static_cast<int>(y * 256));
      for (int k = 1; k <= n; ++k) {
        const SystemI::Speaker* s0 = sys->sortedSpeaker(k - 1);
        const SystemI::Speaker* s1 = sys->sortedSpeaker(k == n ? 0 : k);
        const int a0 = s0->angle, a1 = s1->angle + (k == n ? 360 : 0);
        if (a0 == a1) continue;
        const int aa = (a >= a0 && a < a1) ? a : (a + 360 >= a0 && a + 360 < a1) ? a + 360 : -1;
        if (aa < 0) continue;
        const float t = static_cast<float>(aa - a0) / static_cast<float>(a1 - a0);
        level[s0->id] = std::sqrt(1.0f - t);
        level[s1->id] = std::sqrt(t);
        break;
      }
    }
    if (L < 1.0f) {
      const float w = 1.0f - L;
      const float p = 0.5f + 0.5f * c->mPan;
      for (int i = 0; i < 8; ++i) level[i] *= L;
      if (c->mPanMode == 0) {
        level[0] += w * std::sqrt(1.0f - p);
        level[1] += w * std::sqrt(p);
      } else {
        for (int i = 0; i < 8; ++i) level[i] += w * c->mSpeakerMix[i];
      }
    }
    level[3] = c->mPanMode == 1 ? c->mSpeakerMix[3] : 0.0f;
    setSpeakerMix(level);
  }
  return setVolume(c->mVolume);
}

// ---- Software ----

ChannelSoftware::~ChannelSoftware() = default;

AUDX_RESULT ChannelSoftware::init(int index, SystemI* system, DSPI* target) {
  AUDX_RESULT r = ChannelReal::init(index, system, target);
  if (r != AUDX_OK) return r;
  AUDX_DSP_DESCRIPTION_EX head = voiceUnitDescription("AUDX Channel DSPHead Unit", AUDX_DSP_CATEGORY_FILTER);
  if ((r = system->createDSP(&head, &mHead)) != AUDX_OK) return r;
  AUDX_DSP_DESCRIPTION_EX res = voiceUnitDescription("AUDX Resampler Unit", AUDX_DSP_CATEGORY_RESAMPLER);
  DSPI* unit = nullptr;
  if ((r = system->createDSP(&res, &unit)) != AUDX_OK) return r;
  mResampler = static_cast<DSPResampler*>(unit);
  AUDX_DSP_DESCRIPTION_EX wave = *DSPWaveTable::description();
  wave.category = AUDX_DSP_CATEGORY_WAVETABLE;
  if ((r = system->createDSP(&wave, &unit)) != AUDX_OK) return r;
  mWaveTable = static_cast<DSPWaveTable*>(unit);
  mWaveTable->setFinished(true, true);
  mWaveTable->mFallAtEnd = true;
  mMinFrequency = -mMaxFrequency;
  if (system->mInitFlags & (kInitFlagOcclusionLowpass | kInitFlagHRTFLowpass)) {
    if ((r = system->createDSPByType(AUDX_DSP_TYPE_LOWPASS_SIMPLE, &mLowPass)) != AUDX_OK) return r;
    mLowPass->mFlags |= DSPI::kFlagBypass;
    mLowPass->setActive(true);
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelSoftware::close() {
  ChannelReal::close();
  if (mStreamVoice) {
    mStreamVoice->~ChannelStream();
    AUDX_Memory_Free(mStreamVoice);
    mStreamVoice = nullptr;
  }
  if (mResampler) mResampler->release(true);
  if (mWaveTable) mWaveTable->release(true);
  if (mHead) mHead->release(true);
  if (mLowPass) mLowPass->release(true);
  mLowPass = nullptr;
  mResampler = nullptr;
  mWaveTable = nullptr;
  mHead = nullptr;
  mConnection = nullptr;
  return AUDX_OK;
}

int ChannelSoftware::_inputChannels() const {
  if (mSound) return mSound->mChannels;
  if (mDSP) {
    const int ch = mDSP->description().channels;
    return ch > 0 ? ch : mSystem->mOutputChannels;
  }
  return 0;
}

namespace {
// The memory a software voice plays for a sound: a sample, or a stream's ring.
const SampleSoftware* playedSample(const SoundI* sound) {
  if (const Stream* stream = dynamic_cast<const Stream*>(sound)) sound = stream->ring();
  const SampleSoftware* s = dynamic_cast<const SampleSoftware*>(sound);
  return s && s->mData && s->mNumSubSamples == 0 && s->mLength > 0 ? s : nullptr;
}
}  // namespace

bool ChannelSoftware::canPlay(const SoundI* sound, const DSPI* dsp) { return dsp || playedSample(sound); }

DSPResampler* ChannelSoftware::_reader() const { return mCodecUnit ? mCodecUnit : mDSP ? mResampler : nullptr; }

AUDX_RESULT ChannelSoftware::setupDSPCodec(DSPCodec* unit) {
  if (!unit || !mSound || !mParent || !mParent->mGroup) return AUDX_ERR_INTERNAL;
  // The pool's units hold at most two channels of decoded frames a block.
  if (mSound->mChannels < 1 || mSound->mChannels > 2) return AUDX_ERR_FORMAT;
  // The unit's edges from its last play go before the mixer can meet it again.
  unit->setActive(false);
  unit->disconnectAll(false, true);
  mSystem->flushDSPConnectionRequests(true);
  AUDX_RESULT r = unit->updateDSPCodec(mSound, -1);
  if (r != AUDX_OK) return r;
  mSystem->lockDSP();
  unit->mDescription.channels = mSound->mChannels;
  unit->mFallAtEnd = true;
  unit->mSentenceEntry = 0;
  unit->mInternalSeek = -1;
  unit->mLoopCountRequest = -2;
  unit->mLastLoopCounter = unit->mLoopCounter.load();
  r = unit->setPosition(0, false);  // the first fill decodes from the start
  unit->mLength = static_cast<int>(mSound->mLength);
  unit->mLoopCount = mLoopCount;
  unit->mPlayState->mode = mMode;
  unit->mPlayState->loopstart = mLoopStart;
  unit->mPlayState->looplength = mLoopLength;
  unit->mPlayState->startclock = mParent->mDSPClockStart;
  unit->mPlayState->endclock = 0;
  unit->mPlayState->pauseclock = 0;
  unit->mOutputRate = mSystem->mOutputRate;
  unit->setFinished(false, false);
  unit->setFrequency(mSound->mDefaultFrequency);
  mSystem->unlockDSP();
  // A decoder plays forwards only.
  mMinFrequency = 0.0f;
  return r;
}

AUDX_RESULT ChannelSoftware::_allocCodec() {
  DSPCodec* unit = nullptr;
  AUDX_RESULT r = mSystem->allocateDSPCodec(mSound->mFormat, &unit);
  if (r != AUDX_OK) return r;
  mCodecUnit = unit;  // the channel's stop gives it back when a step below fails
  if ((r = setupDSPCodec(unit)) != AUDX_OK) return r;
  if ((r = _addSource(unit)) != AUDX_OK) return r;
  return _attachHead();
}

AUDX_RESULT ChannelSoftware::alloc() {
  mRate = -1.0f;
  mEndsPass = 0;
  AUDX_RESULT r = ChannelRealManual3D::alloc();
  if (r != AUDX_OK) return r;
  if (!canPlay(mSound, mDSP)) return AUDX_ERR_FORMAT;
  if (!mParent || !mParent->mGroup || !mParent->mGroup->mDSPMixTarget) return AUDX_ERR_UNINITIALIZED;
  mHead->setActive(false);
  mHead->disconnectAll(true, false);
  if (!mDSP && (mSound->mMode & AUDX_CREATECOMPRESSEDSAMPLE)) return _allocCodec();
  if (!mDSP) {
    const SampleSoftware* sample = playedSample(mSound);
    const Stream* stream = dynamic_cast<const Stream*>(mSound);
    mSystem->lockDSP();
    mWaveSource = {sample->mData, sample->mFormat, sample->mChannels, sample->mLength, sample->mAllocation != nullptr};
    // A stream that fits its ring whole (decoded there at its open, not fed
    // by the caller, without a sentence) plays it as a sample, looping as
    // the stream does; any other plays its ring round and round while the
    // stream thread refills it.
    mStreamStatic = stream && !(stream->mMode & AUDX_OPENUSER) && !stream->mSentence &&
                    (sample->mMode & AUDX_SOFTWARE) && stream->mLength <= sample->mLength;
    mRingStream = stream && !mStreamStatic;
    if (stream) {
      if (mStreamStatic) {
        mWaveSource.length = stream->mLength;
      } else {
        mMode = (mMode & ~(AUDX_LOOP_OFF | AUDX_LOOP_BIDI)) | AUDX_LOOP_NORMAL;
        mLoopStart = 0;
        mLoopLength = sample->mLength;
        mLoopCount = -1;
      }
    }
    mWaveTable->setActive(false);
    mWaveTable->mSource = &mWaveSource;
    mWaveTable->mMode = mMode;
    mWaveTable->mLoopStart = mLoopStart;
    mWaveTable->mLoopLength = mLoopLength;
    mWaveTable->mLoopCount = mLoopCount;
    mWaveTable->mTurnOnEndFrame = false;
    mWaveTable->mPosition = 0;
    mWaveTable->mPendingPosition = -1;
    mWaveTable->publishPosition();
    mWaveTable->mDirection = 0;
    mWaveTable->mStartClock = mParent->mDSPClockStart;
    mWaveTable->mEndClock = mWaveTable->mPauseClock = 0;
    mWaveTable->mTargetFrequency = mSystem->mOutputRate;
    mWaveTable->setFinished(false, false);
    // The ring is read as far as it is decoded: whole from the start.
    mWaveTable->mReadable = mRingStream ? static_cast<uint64_t>(sample->mLength) << 32 : DSPWaveTable::kUnbounded;
    mWaveTable->setFrequency(sample->mDefaultFrequency);
    mSystem->unlockDSP();
    // A stream plays forwards only, at 100 Hz at least.
    if (stream) mMinFrequency = kStreamMinFrequency;
    if (mRingStream) {
      if (!mStreamVoice) {
        void* mem = AUDX_Memory_Alloc(sizeof(ChannelStream));
        if (!mem) return AUDX_ERR_MEMORY;
        mStreamVoice = new (mem) ChannelStream(this);
      }
      // From here the stream thread keeps the ring ahead of the reader.
      if ((r = mStreamVoice->begin(mSystem, const_cast<Stream*>(stream), sample->mLength)) != AUDX_OK) return r;
    }
    if ((r = _addSource(mWaveTable)) != AUDX_OK) return r;
    return _attachHead();
  }
  // The unit's last channel lets go of it and the voice's old edges go
  // before the unit is taken again; the mixer no longer reaches the
  // resampler, and is kept out while its play state starts again (graph
  // edits are queued outside the DSP lock: the connection section comes
  // first).
  mResampler->setActive(false);
  mResampler->disconnectAll(true, false);
  mSystem->flushDSPConnectionRequests(true);
  mSystem->lockDSP();
  mResampler->setPosition(0, false);
  mResampler->mLength = -1;
  mResampler->mPlayState->startclock = mParent->mDSPClockStart;
  mResampler->mPlayState->endclock = 0;
  mResampler->mPlayState->pauseclock = 0;
  mResampler->setFinished(false, false);
  float defaultFrequency = 0.0f;
  mDSP->getDefaults(&defaultFrequency, nullptr, nullptr, nullptr);
  mResampler->setFrequency(defaultFrequency);
  mSystem->unlockDSP();
  if ((r = mResampler->addInput(mDSP, nullptr)) != AUDX_OK) return r;
  if ((r = _addSource(mResampler)) != AUDX_OK) return r;
  return _attachHead();
}

AUDX_RESULT ChannelSoftware::_attachHead() {
  // The channel's added unit goes back between the head and its source.
  if (mParent->mAddedDSP) {
    AUDX_RESULT r = mHead->insertInputBetween(mParent->mAddedDSP, 0, false, nullptr);
    if (r != AUDX_OK) return r;
  }
  if (!(mState & VOICE_NOREVERB)) {
    AUDX_RESULT r = addToReverbs(_reverbSource());
    if (r != AUDX_OK) return r;
  }
  mHead->disconnectAll(false, true);
  return mParent->mGroup->mDSPMixTarget->addInputQueued(mHead, false, nullptr, &mConnection);
}

DSPI* ChannelSoftware::_reverbSource() const {
  DSPI* reader = _reader();
  return reader ? reader : static_cast<DSPI*>(mWaveTable);
}

AUDX_RESULT ChannelSoftware::addToReverbs(DSPI* unit) {
  if (!unit) return AUDX_ERR_INVALID_PARAM;
  if (unit != mReverbInput) removeFromReverbs();
  mReverbInput = unit;
  for (int i = 0; i < kSends; ++i) {
    DSPI* reverb = i < ReverbI::kInstances ? mSystem->mReverbGlobal.unit(i) : mSystem->mReverb3D.unit(0);
    if (!reverb || mSend[i]) continue;
    AUDX_RESULT r = reverb->addInputQueued(unit, false, nullptr, &mSend[i]);
    if (r != AUDX_OK) return r;
    mSendUnit[i] = reverb;
    // Silent until the voice's volume gives the send its level.
    mSend[i]->setMix(0.0f);
  }
  return AUDX_OK;
}

void ChannelSoftware::removeFromReverbs() {
  for (int i = 0; i < kSends; ++i) {
    if (mSend[i] && mSendUnit[i]) mSendUnit[i]->disconnectFrom(mReverbInput, mSend[i]);
    mSend[i] = nullptr;
    mSendUnit[i] = nullptr;
  }
  mReverbInput = nullptr;
}

AUDX_RESULT ChannelSoftware::updateReverbMix(float volume) {
  if (!mParent || !mReverbInput) return AUDX_OK;
  const ChannelI* c = mParent;
  const ChannelGroupI* g = c->mGroup;
  const float v = (c->mFlags & CHANNEL_SILENCED) ? 0.0f : volume;
  const float group = g ? g->mRealVolume : 1.0f;
  const bool is3D = (mMode & AUDX_3D) != 0;
  float level3D = 0.0f;
  if (is3D) {
    const float o = (1 - c->mReverbOcclusion) * (1 - c->mUserReverbOcclusion) * (g ? g->mReverbOcclusion : 1.0f);
    level3D = o * c->mFadeVolume * c->mDistanceVolume * group * v;
    if (mSound && mSound->mSoundGroup) level3D *= mSound->mSoundGroup->mVolume;
  }
  for (int i = 0; i < kSends; ++i) {
    if (!mSend[i]) continue;
    float level;
    if (i == kSends - 1)
      level = level3D;  // the 3D reverb hears 3D voices only
    else if (!is3D)
      level = v * group;
    else
      level = mSystem->m3DReverbAmbient ? 0.0f : level3D;
    // The channel's room level (millibels) in that instance scales its send.
    AUDX_REVERB_CHANNELPROPERTIES p{};
    const ReverbI& reverb = i == kSends - 1 ? mSystem->mReverb3D : mSystem->mReverbGlobal;
    if (reverb.getChanProperties(i == kSends - 1 ? 0 : i, c->index(), &p) == AUDX_OK && p.room != 0)
      level *= std::pow(10.0f, static_cast<float>(p.room) / 2000.0f);
    AUDX_RESULT r = mSend[i]->setMix(level);
    if (r != AUDX_OK) return r;
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelSoftware::setDSPClockDelay() {
  if (!mParent) return AUDX_OK;
  mSystem->lockDSP();
  if (mWaveTable && !mDSP) {
    mWaveTable->mStartClock = mParent->mDSPClockStart;
    mWaveTable->mEndClock = mParent->mDSPClockEnd;
    mWaveTable->mPauseClock = mParent->mDSPClockPause;
  }
  if (DSPResampler* reader = _reader()) {
    reader->mPlayState->startclock = mParent->mDSPClockStart;
    reader->mPlayState->endclock = mParent->mDSPClockEnd;
    reader->mPlayState->pauseclock = mParent->mDSPClockPause;
  }
  mSystem->unlockDSP();
  return AUDX_OK;
}

AUDX_RESULT ChannelSoftware::_addSource(DSPI* source) {
  if (!mLowPass) return mHead->addInputQueued(source, false, nullptr, nullptr);
  mLowPass->disconnectAll(true, false);
  AUDX_RESULT r = mLowPass->addInputQueued(source, false, nullptr, nullptr);
  return r == AUDX_OK ? mHead->addInputQueued(mLowPass, false, nullptr, nullptr) : r;
}

AUDX_RESULT ChannelSoftware::start() {
  if (DSPResampler* reader = _reader())
    reader->setActive(true);
  else
    mWaveTable->setActive(true);
  return mHead->setActive(!(mState & VOICE_PAUSED));
}

AUDX_RESULT ChannelSoftware::stop() {
  mEndsPass = 0;
  // The stream thread lets go of the ring before the units stop.
  if (mStreamVoice) mStreamVoice->end();
  if (mParent && mParent->mAddedDSP && mHead) {
    // The added unit leaves the chain (its edges as they stand once queued
    // edits are applied) so the next play builds the head's inputs afresh.
    mSystem->flushDSPConnectionRequests(true);
    mParent->mAddedDSP->remove();
  }
  if (mResampler) {
    mResampler->setActive(false);
    mResampler->setFinished(true, true);
    mResampler->disconnectAll(true, false);
  }
  if (mWaveTable) {
    mWaveTable->setActive(false);
    mWaveTable->setFinished(true, true);
  }
  if (mHead) {
    mHead->setActive(false);
    mHead->disconnectAll(false, true);
    mHead->stopBuffering();
  }
  removeFromReverbs();
  if (mCodecUnit) {
    // The unit goes back to its pool, finished and cut off from the graph.
    mCodecUnit->setActive(false);
    mCodecUnit->setFinished(true, true);
    mCodecUnit->disconnectAll(false, true);
    if (mCodecUnit->mPool) mCodecUnit->mPool->free(mCodecUnit);
    mCodecUnit = nullptr;
  }
  // The next play may run backwards again (a stream or a decoder may not).
  mMinFrequency = -mMaxFrequency;
  mConnection = nullptr;
  return ChannelReal::stop();
}

AUDX_RESULT ChannelSoftware::setPaused(bool paused) {
  ChannelReal::setPaused(paused);
  // A pending seek keeps the voice silent: the pause waits for its end.
  if (ChannelStream* s = _ringStream(); s && s->holdPause(paused)) return AUDX_OK;
  if (mState & (VOICE_PLAYING | VOICE_RESERVED | VOICE_PREPARED)) mHead->setActive(!paused);
  return AUDX_OK;
}

bool ChannelSoftware::unitsFinished() const {
  if (ChannelStream* s = _ringStream(); s && s->finished()) return true;
  bool finished = false;
  if (DSPResampler* reader = _reader())
    reader->getFinished(&finished);
  else
    mWaveTable->getFinished(&finished);
  return finished;
}

void ChannelSoftware::noteEnd() {
  if ((mState & VOICE_RESERVED) || !(mState & VOICE_PLAYING)) return;
  mEndsPass = mSystem->mEndsPass;
  mEndedAtPass = unitsFinished();
}

AUDX_RESULT ChannelSoftware::isPlaying(bool* playing) {
  if (!playing) return AUDX_ERR_INVALID_PARAM;
  if (mState & VOICE_RESERVED) {
    *playing = true;
    return AUDX_OK;
  }
  if (!(mState & VOICE_PLAYING)) {
    *playing = false;
    return AUDX_OK;
  }
  // Read in the system's current pass over its channels already.
  if (mEndsPass == mSystem->mEndsPass) {
    *playing = !mEndedAtPass;
    return AUDX_OK;
  }
  // The units' ends are written under the DSP critical section (by the mixer
  // and by setFinished): read under it alone.
  AUDX_OS_CRITICALSECTION* crit = mSystem->mDSPCrit;
  if (crit) AUDX_OS_CriticalSection_Enter(crit);
  const bool finished = unitsFinished();
  if (crit) AUDX_OS_CriticalSection_Leave(crit);
  *playing = !finished;
  return AUDX_OK;
}

AUDX_RESULT ChannelSoftware::updateDirectMix(float volume) {
  if (!mConnection || !mParent) return AUDX_OK;
  const ChannelI* c = mParent;
  const float v = (c->mFlags & CHANNEL_SILENCED) ? 0.0f : volume;
  const float L = c->m3DPanLevel;
  const ChannelGroupI* g = c->mGroup;
  float m = v * c->mFadeVolume * c->mReverbDirectGain * ((1 - L) + L * c->mDistanceVolume) *
            (g ? g->mRealVolume : 1.0f) * ((1 - L) + L * c->mConeVolume);
  if (mSound && mSound->mSoundGroup) m *= mSound->mSoundGroup->mVolume;
  const float o = (1 - c->mDirectOcclusion) * (1 - c->mUserDirectOcclusion) * (g ? g->mDirectOcclusion : 1.0f);
  if (mLowPass) {
    const AUDX_LISTENER& l = mSystem->mListener[0];
    const float cutoff = VoiceLowpass_Cutoff(1.0f - o, c->mLowPassGain, (mSystem->mInitFlags & kInitFlagHRTFLowpass) != 0,
                                             l.position, l.forward, c->mPosition3D);
    if (cutoff < kVoiceLowpassOpen) {
      mLowPass->setParameter(0, cutoff);
      mLowPass->mFlags &= ~DSPI::kFlagBypass;
    } else {
      mLowPass->mFlags |= DSPI::kFlagBypass;
    }
  }
  return mConnection->setMix(m * o);
}

AUDX_RESULT ChannelSoftware::setLowPassGain(float) { return mParent ? setVolume(mParent->mVolume) : AUDX_OK; }

AUDX_RESULT ChannelSoftware::setReverbProperties(const AUDX_REVERB_CHANNELPROPERTIES* properties) {
  AUDX_RESULT r = ChannelRealManual3D::setReverbProperties(properties);
  if (r != AUDX_OK || !mParent) return r;
  ChannelI* c = mParent;
  // A record that names a unit of its own sends that unit's output instead.
  if (!(mState & VOICE_NOREVERB) && properties->connectionPoint && properties->connectionPoint != mReverbInput &&
      (r = addToReverbs(properties->connectionPoint)) != AUDX_OK)
    return r;
  if (properties->flags & 0x10u) {
    if ((r = mSystem->mReverb3D.setChanProperties(0, c->index(), properties)) != AUDX_OK) return r;
  }
  const float direct = std::pow(10.0f, static_cast<float>(properties->direct) / 2000.0f);
  if (direct != c->mReverbDirectGain) c->mReverbDirectGain = direct;
  return joinReverbs();
}

AUDX_RESULT ChannelSoftware::joinReverbs() {
  if (!mParent) return AUDX_OK;
  // A voice sends only while its chain stands (from alloc to stop).
  if (!(mState & VOICE_NOREVERB) && mConnection) {
    AUDX_RESULT r = addToReverbs(mReverbInput ? mReverbInput : _reverbSource());
    if (r != AUDX_OK) return r;
  }
  return setVolume(mParent->mVolume);
}

namespace {
// The voice's head as the unit that keeps a history, its ring started.
DSPFilter* historyOf(DSPI* head) {
  DSPFilter* filter = dynamic_cast<DSPFilter*>(head);
  if (filter && filter->startBuffering(DSPFFT::kMaxPoints) != AUDX_OK) return nullptr;
  return filter;
}
}  // namespace

AUDX_RESULT ChannelSoftware::getSpectrum(float* out, int count, int channel, AUDX_DSP_FFT_WINDOW window) {
  if (!out || count < 64 || count > DSPFFT::kMaxPoints / 2 || (count & (count - 1))) return AUDX_ERR_INVALID_PARAM;
  if (channel < 0 || channel >= _inputChannels()) return AUDX_ERR_INVALID_PARAM;
  DSPFilter* head = historyOf(mHead);
  if (!head) return AUDX_ERR_INITIALIZATION;
  const int points = 2 * count;
  mSystem->lockDSP();
  const unsigned int filled = head->mHistoryFilled, length = head->mHistoryLength, at = head->mHistoryPosition;
  const int stride = head->mLastChannels;
  AUDX_RESULT r = AUDX_ERR_INVALID_PARAM;
  if (filled >= static_cast<unsigned int>(points) && channel < stride)
    r = DSPFFT::instance().getSpectrum(head->mHistory, at + length - static_cast<unsigned int>(points), length, out,
                                       points, channel, stride, window);
  mSystem->unlockDSP();
  return r;
}

AUDX_RESULT ChannelSoftware::getWaveData(float* out, int count, int channel) {
  if (!out || count <= 0 || count > DSPFFT::kMaxPoints) return AUDX_ERR_INVALID_PARAM;
  if (channel < 0 || channel >= _inputChannels()) return AUDX_ERR_INVALID_PARAM;
  DSPFilter* head = historyOf(mHead);
  if (!head) return AUDX_ERR_INITIALIZATION;
  mSystem->lockDSP();
  const unsigned int filled = head->mHistoryFilled, length = head->mHistoryLength;
  const int stride = head->mLastChannels;
  AUDX_RESULT r = AUDX_ERR_INVALID_PARAM;
  if (filled >= static_cast<unsigned int>(count) && channel < stride) {
    unsigned int at = (head->mHistoryPosition + length - static_cast<unsigned int>(count)) % length;
    for (int i = 0; i < count; ++i) {
      out[i] = head->mHistory[static_cast<size_t>(at) * static_cast<size_t>(stride) + static_cast<size_t>(channel)];
      if (++at == length) at = 0;
    }
    r = AUDX_OK;
  }
  mSystem->unlockDSP();
  return r;
}

AUDX_RESULT ChannelSoftware::setVolume(float volume) {
  if (mSubIndex != 0) return AUDX_OK;
  AUDX_RESULT r = updateDirectMix(volume);
  if (r != AUDX_OK || (mState & VOICE_NOREVERB)) return r;
  return updateReverbMix(volume);
}

AUDX_RESULT ChannelSoftware::setFrequency(float frequency) {
  if (!mParent || !mResampler) return AUDX_OK;
  const float L = mParent->m3DPanLevel;
  const float pitch = mParent->mGroup ? mParent->mGroup->mRealPitch : 1.0f;
  float rate = ((1 - L) + L * mParent->mDopplerPitch) * frequency * pitch;
  if (rate < mMinFrequency) rate = mMinFrequency;
  if (rate > mMaxFrequency) rate = mMaxFrequency;
  // The mixer reads the rate: it changes only while the mixer is kept out,
  // and only when it changed.
  if (rate == mRate) return AUDX_OK;
  mRate = rate;
  mSystem->lockDSP();
  if (DSPResampler* reader = _reader())
    reader->setFrequency(rate);
  else if (mSound)
    mWaveTable->setFrequency(rate);
  mSystem->unlockDSP();
  return AUDX_OK;
}

AUDX_RESULT ChannelSoftware::setPan(float pan) {
  const int channels = _inputChannels();
  if (channels <= 0) return AUDX_ERR_INVALID_HANDLE;
  const float p = 0.5f + 0.5f * pan;
  if (channels == 1) {
    const float mix[8] = {std::sqrt(1.0f - p), std::sqrt(p), 0, 0, 0, 0, 0, 0};
    return setSpeakerMix(mix);
  }
  const float left = p <= 0.5f ? 1.0f : 2.0f * (1.0f - p);
  const float right = p <= 0.5f ? 2.0f * p : 1.0f;
  const float mix[8] = {left, right, 0, 0, 0, 0, 0, 0};
  return setSpeakerMix(mix);
}

bool ChannelSoftware::mixedSilent() const {
  auto silent = [](const DSPConnectionI* c) {
    return std::fabs(c->volume()) < DSPConnectionI::kSilence && c->rampCount() == 0;
  };
  if (!mConnection || !silent(mConnection)) return false;
  for (const DSPConnectionI* send : mSend)
    if (send && !silent(send)) return false;
  return true;
}

void ChannelSoftware::setRampFrames(int frames) {
  if (mConnection) mConnection->setRampFrames(frames);
}

AUDX_RESULT ChannelSoftware::setSpeakerMix(const float* l) {
  const int channels = _inputChannels();
  if (channels <= 0) return AUDX_ERR_INVALID_HANDLE;
  if (mSubIndex != 0 || !mConnection) return AUDX_OK;
  float matrix[16 * 16] = {};
  int count = 0;
  AUDX_SPEAKERMODE mode = mSystem->speakerMode();
  if (mode == AUDX_SPEAKERMODE_PROLOGIC && (mMode & AUDX_3D)) mode = AUDX_SPEAKERMODE_STEREO;
  AUDX_RESULT r = DSPI::calculateSpeakerLevels(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], mode, channels,
                                               AUDX_SPEAKERMAPTYPE_DEFAULT, matrix, &count);
  if (r != AUDX_OK || count == 0) return r;
  return mConnection->setLevels(matrix, count);
}

AUDX_RESULT ChannelSoftware::setSpeakerLevels(int row, const float* levels, int count) {
  if (!levels) return AUDX_ERR_INVALID_PARAM;
  if (mSubIndex != 0 || !mConnection) return AUDX_OK;
  // The connection carries the first two output rows.
  if (row < 0 || row >= mConnection->rows() || row >= DSPConnectionI::kMaxRows) return AUDX_OK;
  const int columns = mConnection->columns();
  float matrix[DSPConnectionI::kMaxRows * DSPConnectionI::kMaxColumns] = {};
  mConnection->getLevels(matrix, columns);
  for (int c = 0; c < columns; ++c) matrix[row * columns + c] = c < count ? levels[c] : 0.0f;
  return mConnection->setLevels(matrix, columns);
}

AUDX_RESULT ChannelSoftware::setPosition(unsigned int position, unsigned int unit) {
  if (mSubIndex != 0) return AUDX_OK;
  AUDX_RESULT r = ChannelReal::setPosition(position, unit);
  if (r != AUDX_OK) return r;
  // A stream seeks its codec and decodes its ring again from there.
  if (ChannelStream* s = _ringStream()) return s->setPositionEx(mPosition, false);
  mSystem->lockDSP();
  if (mCodecUnit)
    r = mCodecUnit->setPosition(mPosition, false);  // the decoder seeks at its next fill
  else if (!mDSP && mSound)
    r = mWaveTable->setPendingPosition(mPosition);
  else
    r = mResampler->setPosition(mPosition, false);
  mSystem->unlockDSP();
  return r;
}

AUDX_RESULT ChannelSoftware::getPosition(unsigned int* position, unsigned int unit) {
  // The readers publish their place each block and at each change, so a
  // reading takes no lock; a ring-played stream counts what the update has
  // seen played, which only this thread writes.
  if (ChannelStream* s = _ringStream()) {
    mPosition = s->position();
    return s->getPosition(position, unit);
  }
  if (DSPResampler* reader = _reader())
    mPosition = reader->mPublished.load();
  else if (mSound)
    mPosition = mWaveTable->mPublished.load();
  return ChannelReal::getPosition(position, unit);
}

const PublishedPosition* ChannelSoftware::positionSource() const {
  if (DSPResampler* reader = _reader()) return &reader->mPublished;
  if (mRingStream || !mSound) return nullptr;
  return &mWaveTable->mPublished;
}

AUDX_RESULT ChannelSoftware::setLoopPoints(unsigned int start, unsigned int length) {
  // The wave table loops round the ring: the loop is the stream's, which
  // its fills follow.
  if (ChannelStream* s = _ringStream()) return s->setLoopPoints(start, length);
  AUDX_RESULT r = ChannelReal::setLoopPoints(start, length);
  if (r == AUDX_OK && mSound) {
    mSystem->lockDSP();
    mWaveTable->mLoopStart = start;
    mWaveTable->mLoopLength = length;
    if (mCodecUnit) {
      mCodecUnit->mPlayState->loopstart = mLoopStart;
      mCodecUnit->mPlayState->looplength = mLoopLength;
    }
    mSystem->unlockDSP();
  }
  return r;
}

AUDX_RESULT ChannelSoftware::setLoopCount(int count) {
  ChannelReal::setLoopCount(count);
  if (mSound) {
    mSystem->lockDSP();
    mWaveTable->mLoopCount = count;
    mSystem->unlockDSP();
    if (mCodecUnit) mCodecUnit->requestLoopCount(count);
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelSoftware::setMode(unsigned int mode) {
  AUDX_RESULT r = ChannelReal::setMode(mode);
  if (r != AUDX_OK || !mSound) return r;
  constexpr unsigned int kLoop = AUDX_LOOP_OFF | AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI;
  mSystem->lockDSP();
  // A stream's ring goes round whatever the channel's loop: the loop is the
  // stream's, which its voice follows.
  if (!mRingStream) mWaveTable->mMode = (mWaveTable->mMode & ~kLoop) | (mMode & kLoop);
  if (mCodecUnit) mCodecUnit->mPlayState->mode = (mCodecUnit->mPlayState->mode & ~kLoop) | (mMode & kLoop);
  mSystem->unlockDSP();
  if (mRingStream && mStreamVoice) return mStreamVoice->setLooping((mMode & (AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI)) != 0);
  return AUDX_OK;
}

AUDX_RESULT ChannelSoftware::moveChannelGroup(ChannelGroupI* from, ChannelGroupI* to) {
  if (from == to || !mConnection || !to || !to->mDSPMixTarget) return AUDX_OK;
  const float volume = mConnection->volume();
  float levels[DSPConnectionI::kMaxRows * DSPConnectionI::kMaxColumns] = {};
  const int columns = mConnection->columns();
  mConnection->getLevels(levels, columns);
  mHead->disconnectAll(false, true);
  mConnection = nullptr;
  AUDX_RESULT r = to->mDSPMixTarget->addInputQueued(mHead, false, nullptr, &mConnection);
  if (r != AUDX_OK) return r;
  mConnection->setLevels(levels, columns);
  return mConnection->setMix(volume);
}

}  // namespace AUDX
