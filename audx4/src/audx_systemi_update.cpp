// The system update: the delta from the millisecond clock, the channels'
// per-update pass with the promotion of virtual channels onto free or stolen
// voices, the sound groups' fades, the output's own update and the
// listeners' change flags.
#include <cmath>

#include "audx_channelgroupi.h"
#include "audx_channeli.h"
#include "audx_os.h"
#include "audx_output.h"
#include "audx_soundgroupi.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"
#include "audx_voice_stream.h"

namespace AUDX {

AUDX_RESULT SystemI::update3DReverbs() {
  if (m3DReverbHead.isEmpty()) return AUDX_OK;
  const AUDX_VECTOR& at = mListener[0].position;
  const float listener[3] = {at.x, at.y, at.z};
  AUDX_REVERB_STDPROPERTIES sum{};
  float weight = 0.0f;
  for (LinkedListNode* n = m3DReverbHead.next; n != &m3DReverbHead; n = n->next) {
    ReverbI* reverb = static_cast<ReverbI*>(n->data);
    if (!reverb || !reverb->mActive) continue;
    float direct = 0.0f, diffuse = 0.0f;
    reverb->calculateDistanceGain(listener, &direct, &diffuse);
    if (direct > 0.0f) {
      float occlusion = 0.0f, reverbOcclusion = 0.0f;
      const AUDX_VECTOR where{reverb->mPosition[0], reverb->mPosition[1], reverb->mPosition[2]};
      AUDX_RESULT r = mGeometry.lineTestAll(at, where, &occlusion, &reverbOcclusion);
      if (r != AUDX_OK) return r;
      direct *= 1.0f - occlusion;
      diffuse *= 1.0f - occlusion;
    }
    if (reverb->mMode == AUDX_REVERB_MODE_3D) {
      reverb->mGain = direct;
    } else if (reverb->mMode == AUDX_REVERB_MODE_3D_VIRTUAL && diffuse >= 0.001f) {
      ReverbI::sumProps(&sum, &reverb->mInstance[0].properties, diffuse);
      weight += diffuse;
    }
  }
  if (m3DReverbAmbient && weight < 1.0f) {
    AUDX_REVERB_PROPERTIES ambient = ReverbI::offPreset(0);
    if (ambient.Environment == -1) {
      ambient.Room = -10000;
      ReverbI::sumRoomProps(&sum, &ambient, 1.0f - weight);
    } else {
      ReverbI::sumProps(&sum, &ambient, 1.0f - weight);
    }
    weight = 1.0f;
  }
  // No virtual reverb within reach: the 3D reverb keeps what it has.
  if (weight <= 0.0f) return AUDX_OK;
  AUDX_REVERB_PROPERTIES blended;
  ReverbI::factorProps(&blended, &sum, 1.0f / weight);
  return set3DReverbProperties(&blended, true);
}

int SystemI::count3DPhysicalReverbs() const {
  int n = 0;
  for (const LinkedListNode* r = m3DReverbHead.next; r != &m3DReverbHead; r = r->next)
    n += static_cast<const ReverbI*>(r->data)->mMode == AUDX_REVERB_MODE_3D;
  return n;
}

int SystemI::count3DVirtualReverbs() const {
  int n = 0;
  for (const LinkedListNode* r = m3DReverbHead.next; r != &m3DReverbHead; r = r->next)
    n += static_cast<const ReverbI*>(r->data)->mMode == AUDX_REVERB_MODE_3D_VIRTUAL;
  return n;
}

AUDX_RESULT SystemI::getCPUUsage(float* dsp, float* stream, float* geometry, float* update, float* total) const {
  const TimeStamp* timers[4] = {&mMixerTimeStamp, &mStreamTimeStamp, &mGeometryTimeStamp, &mUpdateTimeStamp};
  float* outs[4] = {dsp, stream, geometry, update};
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    float usage = 0.0f;
    if (timers[i]->getCPUUsage(&usage) == AUDX_OK) sum += usage;
    if (outs[i]) *outs[i] = usage;
  }
  if (total) *total = sum;
  return AUDX_OK;
}

AUDX_RESULT System::getCPUUsage(float* dsp, float* stream, float* geometry, float* update, float* total) {
  return System_Forward(this, [&](SystemI* s) { return s->getCPUUsage(dsp, stream, geometry, update, total); });
}

AUDX_RESULT SystemI::update() {
  if (!mInitialised) return AUDX_ERR_UNINITIALIZED;
  mUpdateTimeStamp.stampIn();
  unsigned int now = 0;
  const bool nonRealTime = mOutputType == AUDX_OUTPUTTYPE_NOSOUND_NRT || mOutputType == AUDX_OUTPUTTYPE_WAVWRITER_NRT;
  if (nonRealTime) {
    // A non-real-time output mixes as fast as it can: its clock is the audio
    // it has mixed, so runs on it are the same every time.
    now = static_cast<unsigned int>(mDSPClock.load(std::memory_order_relaxed) * 1000ull /
                                    static_cast<unsigned int>(mOutputRate > 0 ? mOutputRate : 1));
  } else {
    AUDX_OS_Time_GetMs(&now);
  }
  if (!mHaveLastUpdate) {
    mLastUpdateMs = now;
    mHaveLastUpdate = true;
  }
  // The 32-bit clock wrapped when it reads below the last reading.
  const int delta = static_cast<int>(now >= mLastUpdateMs ? now - mLastUpdateMs : now);
  mLastUpdateMs = now;
  AUDX_RESULT r = updateChannels(delta);
  if (r != AUDX_OK) return r;
  if ((r = updateSoundGroups(delta)) != AUDX_OK) return r;
  if ((r = update3DReverbs()) != AUDX_OK) return r;
  if (mInitFlags & 0x4) {
    const unsigned long long add = static_cast<unsigned long long>(delta) * static_cast<unsigned int>(mOutputRate) / 1000;
    mDSPClock.fetch_add(add, std::memory_order_relaxed);
  }
  mUpdateTimeStamp.setPaused(true);
  // An output that mixes inside this call mixes what the update gives it:
  // the rings are refilled here first (the stream thread's pace is not the
  // mix's). Without a stream thread the update refills them.
  if (!(mInitFlags & 0x1) && nonRealTime) updateStreams(true);
  r = updateOutput();
  mUpdateTimeStamp.setPaused(false);
  if (r != AUDX_OK) return r;
  for (int i = 0; i < mNumListeners; ++i) mListener[i].moved = mListener[i].rotated = false;
  mGeometry.mChanged = false;
  if ((mInitFlags & 0x20) && mProfile && (r = mProfile->update(this, delta)) != AUDX_OK) return r;
  mUpdateTimeStamp.stampOut(95);
  if (mInitFlags & 0x1) updateStreams();
  return AUDX_OK;
}

AUDX_RESULT SystemI::streamThread(void* system) { return static_cast<SystemI*>(system)->updateStreams(); }

AUDX_RESULT SystemI::updateStreams(bool waitForOthers) {
  AUDX_OS_CRITICALSECTION* list = streamListCrit();
  if (!list) return AUDX_OK;
  // Each walk (the two stream threads', the update's) refills every voice on
  // the list once, taking the voices no other walk is refilling: a voice
  // whose source stalls holds up one walk, and the others refill the rest.
  // Each voice refills under its own lock alone, the list lock left
  // meanwhile, and the walk starts again from the list's head (a voice may
  // have left it meanwhile); the voices it refilled carry its pass.
  const unsigned int pass = mStreamPass.fetch_add(1, std::memory_order_relaxed) + 1;
  // The stream timer measures one walk at a time: the walk that finds it
  // free stamps it, the others running beside it leave it alone.
  const bool stamps = !mStreamStamping.exchange(true, std::memory_order_acquire);
  if (stamps) mStreamTimeStamp.stampIn();
  AUDX_OS_CriticalSection_Enter(list);
  for (;;) {
    ChannelStream* voice = nullptr;
    for (LinkedListNode* n = mStreamVoiceHead.next; n != &mStreamVoiceHead && !voice; n = n->next) {
      ChannelStream* v = static_cast<ChannelStream*>(n->data);
      if (v->mWalkPass != pass && !v->mRefilling) voice = v;
    }
    if (!voice) break;
    voice->mWalkPass = pass;
    voice->mRefilling = true;
    AUDX_OS_CriticalSection_Leave(list);
    {
      // A refill's fault ends its stream's data where it stands.
      CriticalSectionHold refill(voice->refillCrit());
      voice->updateStream();
    }
    AUDX_OS_CriticalSection_Enter(list);
    voice->mRefilling = false;
  }
  AUDX_OS_CriticalSection_Leave(list);
  // An output that mixes inside the update mixes only what was refilled for
  // it: the voices another walk was refilling meanwhile are waited for (a
  // voice keeps its lock for the system's life, so one seen on the list can
  // be waited on after the list lock is left).
  for (ChannelStream* busy = nullptr; waitForOthers; busy = nullptr) {
    AUDX_OS_CriticalSection_Enter(list);
    for (LinkedListNode* n = mStreamVoiceHead.next; n != &mStreamVoiceHead && !busy; n = n->next) {
      ChannelStream* v = static_cast<ChannelStream*>(n->data);
      if (v->mRefilling) busy = v;
    }
    AUDX_OS_CriticalSection_Leave(list);
    if (!busy) break;
    CriticalSectionHold refill(busy->refillCrit());
  }
  if (stamps) {
    mStreamTimeStamp.stampOut(95);
    mStreamStamping.store(false, std::memory_order_release);
  }
  return AUDX_OK;
}

namespace {
// Whether a virtual channel can take a software voice.
bool promotable(const ChannelI* c) {
  const ChannelReal* v = c->voice();
  return v && v->isVirtual() && ChannelSoftware::canPlay(v->mSound, v->mDSP) && !(c->mFlags & CHANNEL_VIRTUAL);
}
}  // namespace

SystemI::ChannelWalk::ChannelWalk(SystemI* s, LinkedListNode* first) : system(s), next(first), outer(nullptr) {
  // An empty walk stops nothing: it leaves the system alone (a sound's
  // release walks the list from any thread).
  if (first == &s->mChannelUsedHead) return;
  outer = s->mChannelWalks;
  s->mChannelWalks = this;
  registered = true;
}

SystemI::ChannelWalk::~ChannelWalk() {
  if (registered) system->mChannelWalks = outer;
}

ChannelI* SystemI::ChannelWalk::take() {
  if (next == &system->mChannelUsedHead) return nullptr;
  LinkedListNode* n = next;
  next = n->next;
  return static_cast<ChannelI*>(n->data);
}

void SystemI::channelLeavesUsedList(LinkedListNode* node) {
  for (ChannelWalk* w = mChannelWalks; w; w = w->outer)
    if (w->next == node) w->next = node->next;
}

AUDX_RESULT SystemI::updateChannels(int deltaMs) {
  // The counts are read before the pass: an edit or an end after this point
  // moves them again for the next update.
  const unsigned int ends = mUnitEnds.load(std::memory_order_acquire);
  const unsigned int edits = mChannelEdits.load(std::memory_order_relaxed);
  bool still = !mGeometry.mChanged && (!mEmulatedPool || mEmulatedPool->mChannelsUsed == 0);
  for (int i = 0; i < mNumListeners && still; ++i) still = !mListener[i].moved && !mListener[i].rotated;
  if (still && mChannelsQuiet && ends == mPassEnds && edits == mPassEdits) {
    // Nothing any channel would do in the pass: no end to find, no time to
    // keep, nothing to move or pass.
    nextEndsPass();
    return AUDX_OK;
  }
  mPassEnds = ends;
  mPassEdits = edits;
  // Every voice's end is read under one hold of the mixer's section, not one
  // hold per question: the pass below answers isPlaying from these readings
  // (a voice allocated or stopped meanwhile reads afresh).
  if (mDSPCrit) AUDX_OS_CriticalSection_Enter(mDSPCrit);
  for (LinkedListNode* n = mChannelUsedHead.next; n != &mChannelUsedHead; n = n->next) {
    ChannelI* c = static_cast<ChannelI*>(n->data);
    for (int i = 0; i < c->mNumVoices; ++i)
      if (ChannelReal* v = c->mVoice[i]) v->noteEnd();
  }
  if (mDSPCrit) AUDX_OS_CriticalSection_Leave(mDSPCrit);
  // An end callback may stop or release what the walk reaches next.
  ChannelWalk walk(this, mChannelUsedHead.next);
  while (ChannelI* c = walk.take()) {
    bool playing = false;
    c->isPlaying(&playing);
    if (playing) c->update(deltaMs, false);
    if (c->voice() && c->isPlaying(&playing) == AUDX_OK && !playing) c->stopEx(0x7F);
  }
  // Whatever the pass or a callback in it did is in the edit count read
  // next time; a channel it left stopped in the list is not quiet.
  bool quiet = true;
  for (LinkedListNode* n = mChannelUsedHead.next; n != &mChannelUsedHead && quiet; n = n->next)
    quiet = static_cast<ChannelI*>(n->data)->isQuiet();
  mChannelsQuiet = quiet;
  // Later questions read the units again.
  nextEndsPass();
  if (!mEmulatedPool || !mSoftwarePool || mEmulatedPool->mChannelsUsed == 0) return AUDX_OK;
  // Most important virtual channels first: each takes a free voice; when none
  // is free the least important real channel below it goes virtual and the
  // candidate takes the freed voice at a later update.
  for (int guard = 0; guard < mNumChannels; ++guard) {
    ChannelI* candidate = nullptr;
    for (LinkedListNode* n = mChannelSortedHead.next; n != &mChannelSortedHead; n = n->next) {
      ChannelI* c = static_cast<ChannelI*>(n->data);
      if (promotable(c)) {
        candidate = c;
        break;
      }
    }
    if (!candidate) return AUDX_OK;
    ChannelReal* voice = nullptr;
    if (getFreeVoices(false, 1, &voice) == AUDX_OK) {
      AUDX_RESULT r = candidate->moveToVoices(&voice, 1);
      candidate->mFlags &= ~CHANNEL_WASREAL;
      if (r != AUDX_OK) return r;
      continue;
    }
    for (LinkedListNode* n = mChannelSortedHead.prev; n != &mChannelSortedHead; n = n->prev) {
      ChannelI* victim = static_cast<ChannelI*>(n->data);
      if (victim == candidate) return AUDX_OK;
      ChannelReal* v = victim->voice();
      if (!v || v->isVirtual()) {
        victim->mFlags &= ~CHANNEL_WASREAL;
        continue;
      }
      ChannelReal* emulated = nullptr;
      AUDX_RESULT r = getFreeVoices(true, 1, &emulated);
      if (r != AUDX_OK) return AUDX_OK;
      return victim->moveToVoices(&emulated, 1);
    }
    return AUDX_OK;
  }
  return AUDX_OK;
}

AUDX_RESULT SystemI::updateSoundGroups(int deltaMs) {
  // Fades move only while a group that fades what is over its count has
  // sounds playing, or while a fade has not yet reached its target; any other
  // update leaves every channel as it is and skips the channel pass.
  // Only groups that fade out the channels beyond their count are counted
  // (under the sound list's lock): without one the lock is not taken.
  bool limiting = false;
  if (mFadingOutGroups.load(std::memory_order_relaxed) > 0) {
    AUDX_OS_CRITICALSECTION* crit = soundListCrit();
    if (crit) AUDX_OS_CriticalSection_Enter(crit);
    for (LinkedListNode* n = mSoundGroupHead.next; n != &mSoundGroupHead; n = n->next) {
      SoundGroupI* g = static_cast<SoundGroupI*>(n->data);
      g->mPlayCount = 0;
      if (!SoundGroupI::s_fadesOut(g->mMaxAudible, g->mMaxAudibleBehavior) || limiting) continue;
      int playing = 0;
      g->getNumPlaying(&playing);
      if (playing > 0) limiting = true;
    }
    if (crit) AUDX_OS_CriticalSection_Leave(crit);
  }
  if (!limiting && !mSoundGroupFading) return AUDX_OK;
  mSoundGroupFading = false;
  for (LinkedListNode* n = mChannelSortedHead.next; n != &mChannelSortedHead; n = n->next) {
    ChannelI* c = static_cast<ChannelI*>(n->data);
    ChannelReal* v = c->voice();
    SoundGroupI* g = v && v->mSound ? v->mSound->mSoundGroup : nullptr;
    if (!g) continue;
    if (SoundGroupI::s_fadesOut(g->mMaxAudible, g->mMaxAudibleBehavior)) {
      ++g->mPlayCount;
      c->mFadeTarget = g->mPlayCount > g->mMaxAudible ? 0.0f : 1.0f;
    }
    if (c->mFadeVolume == c->mFadeTarget) continue;
    if (g->mFadeSpeed < 0.001f) {
      c->mFadeVolume = c->mFadeTarget;
    } else {
      const float step = static_cast<float>(deltaMs) / (g->mFadeSpeed * 1000.0f);
      if (c->mFadeVolume < c->mFadeTarget)
        c->mFadeVolume = c->mFadeVolume + step > c->mFadeTarget ? c->mFadeTarget : c->mFadeVolume + step;
      else
        c->mFadeVolume = c->mFadeVolume - step < c->mFadeTarget ? c->mFadeTarget : c->mFadeVolume - step;
    }
    if (c->mFadeVolume != c->mFadeTarget) mSoundGroupFading = true;
    c->setVolume(c->mVolume, false);
  }
  return AUDX_OK;
}

AUDX_RESULT SystemI::set3DListenerAttributes(int listener, const AUDX_VECTOR* position, const AUDX_VECTOR* velocity,
                                             const AUDX_VECTOR* forward, const AUDX_VECTOR* up) {
  if (listener < 0 || listener >= kMaxListeners) return AUDX_ERR_INVALID_PARAM;
  for (const AUDX_VECTOR* v : {position, velocity, forward, up})
    if (v && !(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z))) return AUDX_ERR_INVALID_VECTOR;
  AUDX_LISTENER& l = mListener[listener];
  auto differs = [](const AUDX_VECTOR& a, const AUDX_VECTOR& b) { return a.x != b.x || a.y != b.y || a.z != b.z; };
  if (forward) {
    if (differs(*forward, l.lastForward)) l.rotated = true;
    l.lastForward = l.forward;
    l.forward = *forward;
  }
  if (up) {
    if (differs(*up, l.lastUp)) l.rotated = true;
    l.lastUp = l.up;
    l.up = *up;
  }
  if (position) {
    if (differs(*position, l.lastPosition)) l.moved = true;
    l.position = l.lastPosition = *position;
  }
  if (velocity) {
    if (differs(*velocity, l.lastVelocity)) l.moved = true;
    l.lastVelocity = l.velocity;
    l.velocity = *velocity;
  }
  AUDX_VECTOR u = l.up, f = l.forward;
  if (mInitFlags & 0x2) {
    u.z = -u.z;
    f.z = -f.z;
  }
  l.right = {u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
  return AUDX_OK;
}

}  // namespace AUDX
