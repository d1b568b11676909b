// The system's side of playing: the channel lists, the voice pools and the
// master channel group made at init, the channel search with its reuse and
// stealing rules, the sound-group limit, and the handle's forwards.
#include <new>

#include "audx_channelgroupi.h"
#include "audx_channeli.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_output_software.h"
#include "audx_soundgroupi.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

// Sets up the channels and their lists, finds a channel and a voice for each play, stops and
// counts channels, and tears it all down again. A play enters through the System handle, passes to
// SystemI, has the sound-group limit applied if it is a sound, gets a channel from findChannel,
// and ends in finishPlay, which yields the channel whose handle goes back to the caller. The
// shared state is the free, used and sorted lists plus the software and emulated outputs.
// initChannels must run before plays, and closeChannels undoes it in a fixed order.
AUDX_RESULT SystemI::initChannels() {
  mChannelFreeHead.initNode();
  mChannelUsedHead.initNode();
  mChannelSortedHead.initNode();
  mChannelGroupHead.initNode();
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelI* c = channel(i);
    c->mNode.data = c;
    c->mSortNode.data = c;
    c->mGroupNode.data = c;
    // Each channel goes in right behind the head, so the list starts out in descending order: with
    // 32 channels, the first one taken is 31.
    c->mNode.addAfter(&mChannelFreeHead);
  }
  for (AUDX_LISTENER& l : mListener) {
    l = AUDX_LISTENER{};
    // The default axes are forward +z, up +y and right +x, so right equals up cross forward.
    l.forward = l.lastForward = {0, 0, 1};
    l.up = l.lastUp = {0, 1, 0};
    l.right = {1, 0, 0};
  }
  mNumListeners = 1;
  mHaveLastUpdate = false;
  mGeometry.mSystem = this;
  mGeometry.mThread.mManager = &mGeometry;
  if ((mInitFlags & 0x20) && !mProfile) {
    mProfile = new (std::nothrow) Profile();
    if (!mProfile) return AUDX_ERR_MEMORY;
    AUDX_RESULT pr = mProfile->init(mProfilePort);
    if (pr != AUDX_OK) {
      // Dropping the failed object keeps mProfile either null or initialised, and the null test
      // above lets a later init try again.
      delete mProfile;
      mProfile = nullptr;
      return pr;
    }
  }
  // The master group has to exist before the loop below, which links each channel to it and raises
  // its channel count by hand.
  AUDX_RESULT r = createChannelGroup("master", &mMasterChannelGroup);
  if (r != AUDX_OK) return r;
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelI* c = channel(i);
    c->mGroup = mMasterChannelGroup;
    c->mGroupNode.addAfter(&mMasterChannelGroup->mChannelHead);
    ++mMasterChannelGroup->mNumChannels;
  }
  // Software voices are optional. When they are not to be had, findChannel falls back to the
  // emulated output, which is created below and sized by the full channel count.
  if (mSoftwareOutput && mChannelGroupTarget && mMaxSoftwareChannels > 0) {
    if ((r = mSoftwareOutput->init(mMaxSoftwareChannels, mChannelGroupTarget)) != AUDX_OK) return r;
    mSoftwarePool = mSoftwareOutput->mChannelPool;
  }
  if (!mEmulatedOutput && (r = OutputEmulated_Create(this, &mEmulatedOutput)) != AUDX_OK) return r;
  if ((r = mEmulatedOutput->init(mNumChannels)) != AUDX_OK) return r;
  mEmulatedPool = mEmulatedOutput->mChannelPool;
  return AUDX_OK;
}

void SystemI::closeChannels() {
  mGeometry.close();
  // The program's 3D reverbs let go of their units and leave the list.
  while (!m3DReverbHead.isEmpty()) static_cast<ReverbI*>(m3DReverbHead.next->data)->release(false);
  delete mProfile;
  mProfile = nullptr;
  // Channels are stopped while their voices, outputs and groups still exist; the steps below take
  // those away.
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelI* c = channel(i);
    c->stopEx(0x56);
  }
  mSpeakerLevels.release();
  // The voices go before the groups their heads join; the software output
  // itself stays until the system closes its samples' maker.
  if (mSoftwareOutput) mSoftwareOutput->closePool();
  if (mEmulatedOutput) mEmulatedOutput->release();
  mEmulatedOutput = nullptr;
  mSoftwarePool = mEmulatedPool = nullptr;
  // The tree is taken apart first, so no group is unlinked from a freed one.
  for (LinkedListNode* n = mChannelGroupHead.next; n != &mChannelGroupHead; n = n->next) {
    // Only the tree links are reset here. The node this loop follows stays linked, so the release
    // loop below can still reach the group.
    ChannelGroupI* g = static_cast<ChannelGroupI*>(n->data);
    g->mSiblingNode.initNode();
    g->mChildHead.initNode();
    g->mParent = nullptr;
  }
  while (!mChannelGroupHead.isEmpty()) static_cast<ChannelGroupI*>(mChannelGroupHead.next->data)->releaseInternal();
  mMasterChannelGroup = nullptr;
  // The groups that held the list heads are released by now, so the nodes are reset in place
  // instead of being unlinked through their neighbours. initChannels sets up the system's list
  // heads again before linking.
  for (int i = 0; i < mNumChannels; ++i) {
    ChannelI* c = channel(i);
    c->mGroup = nullptr;
    c->mGroupNode.initNode();
    c->mSortNode.initNode();
    c->mNode.initNode();
  }
}

// A missing output is reported as an allocation failure, which findChannel treats like a full
// software pool and answers by trying the emulated one.
AUDX_RESULT SystemI::getFreeVoices(bool emulated, int count, ChannelReal** voices) {
  Output* output = emulated ? static_cast<Output*>(mEmulatedOutput) : static_cast<Output*>(mSoftwareOutput);
  if (!output) return AUDX_ERR_CHANNEL_ALLOC;
  int got = 0;
  return output->getFreeChannel(0, voices, count, &got);
}

// Index -2 asks for the channel behind the reuse handle, -1 for whichever can be had, and 0 to
// mNumChannels - 1 for that exact channel. On success the channel is stopped, sits at the end of
// the used list and holds one voice.
AUDX_RESULT SystemI::findChannel(int index, bool software, Channel* reuse, ChannelI** out) {
  if (!out) return AUDX_ERR_INVALID_PARAM;
  *out = nullptr;
  if (!mNumChannels) return AUDX_ERR_CHANNEL_ALLOC;
  ChannelI* c = nullptr;
  if (index == -2) {
    ChannelI* r = nullptr;
    // A missing or stale handle is no error: the request turns into -1 and takes a channel like a
    // fresh play.
    if (reuse && ChannelI::validate(reuse, &r) == AUDX_OK && r) {
      if (r->voice() && !(r->voice()->mState & VOICE_STOPPED)) {
        r->stopEx(0x18);
        c = r;
      } else {
        index = r->index();
      }
    } else {
      index = -1;
    }
  }
  if (!c) {
    if (index == -1) {
      if (!mChannelFreeHead.isEmpty()) {
        c = static_cast<ChannelI*>(mChannelFreeHead.next->data);
      } else if (!mChannelSortedHead.isEmpty()) {
        // With nothing free, the tail of the sorted list is stolen.
        c = static_cast<ChannelI*>(mChannelSortedHead.prev->data);
        c->stopEx(0x1D);
      } else {
        // Every channel is handed out and none is sorted yet: the oldest.
        if (mChannelUsedHead.isEmpty()) return AUDX_ERR_CHANNEL_ALLOC;
        c = static_cast<ChannelI*>(mChannelUsedHead.next->data);
        c->stopEx(0x1D);
      }
    } else {
      if (index < 0 || index >= mNumChannels) return AUDX_ERR_INVALID_PARAM;
      c = channel(index);
      c->stop();
    }
  }
  // This runs before removeNode, while the node still has its neighbours in the list.
  channelLeavesUsedList(&c->mNode);
  c->mNode.removeNode();
  // Adding before the head appends at the tail, so the head's next stays the channel taken longest
  // ago, which the last fallback above relies on.
  c->mNode.addBefore(&mChannelUsedHead);
  noteChannelEdit();
  ChannelReal* voices[ChannelI::kMaxVoices] = {};
  c->mFlags &= ~CHANNEL_WASREAL;
  if (!software || getFreeVoices(false, 1, voices) != AUDX_OK) {
    AUDX_RESULT r = getFreeVoices(true, 1, voices);
    if (r != AUDX_OK) {
      // The channel is already on the used list at this point, so a failure has to hand it back.
      c->returnToFreeList();
      return r;
    }
    c->mFlags |= CHANNEL_WASREAL;
  }
  c->mNumVoices = 1;
  // Only slot 0 was filled; copying the whole array also clears voice pointers left from an
  // earlier play.
  for (int i = 0; i < ChannelI::kMaxVoices; ++i) c->mVoice[i] = voices[i];
  voices[0]->mSubIndex = 0;
  *out = c;
  return AUDX_OK;
}

namespace {
// Finishes a play: sort key, virtual state and the handle.
AUDX_RESULT finishPlay(ChannelI* c, AUDX_RESULT played, bool keepHandle, ChannelI** out) {
  // The channel was claimed before play was tried, so a failed play must give it up.
  if (played != AUDX_OK) {
    c->stopEx(0x56);
    return played;
  }
  AUDX_RESULT r = c->updatePosition();
  if (r != AUDX_OK) return r;
  // A reuse play that got its own channel back skips the new stamp, so the caller's handle stays
  // the one in use.
  if (!keepHandle) c->referenceStamp(true);
  *out = c;
  return AUDX_OK;
}
}  // namespace

AUDX_RESULT SystemI::playSound(int index, SoundI* sound, bool paused, Channel* reuse, ChannelI** out) {
  if (!out) return AUDX_ERR_INVALID_PARAM;
  *out = nullptr;
  if (!mInitialised) return AUDX_ERR_UNINITIALIZED;
  if (!sound) return AUDX_ERR_INVALID_PARAM;
  if (sound->mOpenState != AUDX_OPENSTATE_READY) return AUDX_ERR_NOTREADY;
  if (sound->mType == AUDX_SOUND_TYPE_PLAYLIST) return AUDX_ERR_FORMAT;
  bool startMuted = false;
  SoundGroupI* group = sound->mSoundGroup;
  // A negative limit means no limit. With a limit of 2, the third play is the first to be caught:
  // behaviour 0 refuses it, 1 starts it muted, and 2 takes over the group's quietest channel.
  if (group && group->mMaxAudible >= 0) {
    int playing = 0;
    AUDX_RESULT r = group->getNumPlaying(&playing);
    if (r != AUDX_OK) return r;
    if (playing >= group->mMaxAudible) {
      if (group->mMaxAudibleBehavior == 0) return AUDX_ERR_MAXAUDIBLE;
      if (group->mMaxAudibleBehavior == 1) startMuted = true;
      if (group->mMaxAudibleBehavior == 2) {
        float lowest = 9999.0f;
        for (LinkedListNode* n = mChannelUsedHead.next; n != &mChannelUsedHead; n = n->next) {
          ChannelI* c = static_cast<ChannelI*>(n->data);
          ChannelReal* v = c->voice();
          if (!v || !v->mSound || v->mSound->mSoundGroup != group || (v->mState & VOICE_STOPPED)) continue;
          float a = 0.0f;
          c->getAudibility(&a);
          // The strict comparison means that on equal audibility the channel earlier in the used
          // list is taken.
          if (a < lowest) {
            lowest = a;
            // Overwriting index sends findChannel down its exact-channel path, which stops that
            // channel before reusing it.
            index = c->index();
          }
        }
      }
    }
  }
  // A stream plays on one channel at a time, so channels already playing it are stopped first.
  if (sound->isStream()) {
    ChannelWalk walk(this, mChannelUsedHead.next);
    while (ChannelI* c = walk.take())
      if (c->voice() && c->voice()->mSound == sound) c->stopEx(0x57);
  }
  // Read after the limit rule on purpose: if that rule replaced -2 with a channel number, the play
  // counts as a new one and gets a new stamp.
  const bool keepHandle = index == -2 && reuse;
  ChannelI* c = nullptr;
  AUDX_RESULT r = findChannel(index, ChannelSoftware::canPlay(sound, nullptr), reuse, &c);
  if (r != AUDX_OK) return r;
  return finishPlay(c, c->play(sound, paused, true, startMuted), keepHandle && c->handle() == reuse, out);
}

// Unlike playSound, this applies no group limit and always asks for a software voice first.
AUDX_RESULT SystemI::playDSP(int index, DSPI* dsp, bool paused, Channel* reuse, ChannelI** out) {
  if (!out) return AUDX_ERR_INVALID_PARAM;
  *out = nullptr;
  if (!mInitialised) return AUDX_ERR_UNINITIALIZED;
  if (!dsp) return AUDX_ERR_INVALID_PARAM;
  const bool keepHandle = index == -2 && reuse;
  ChannelI* c = nullptr;
  AUDX_RESULT r = findChannel(index, true, reuse, &c);
  if (r != AUDX_OK) return r;
  return finishPlay(c, c->play(dsp, paused, true, false), keepHandle && c->handle() == reuse, out);
}

AUDX_RESULT SystemI::getChannelsPlaying(int* count) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  int n = 0;
  for (LinkedListNode* node = mChannelUsedHead.next; node != &mChannelUsedHead; node = node->next) {
    ChannelI* c = static_cast<ChannelI*>(node->data);
    bool playing = false;
    // A channel that returns an error is left out of the count and does not fail the call.
    if (c->isPlaying(&playing) == AUDX_OK && playing) ++n;
  }
  *count = n;
  return AUDX_OK;
}

AUDX_RESULT SystemI::stopSound(SoundI* sound) {
  // Loops that stop channels go through ChannelWalk, while loops that only read follow the next
  // pointers directly.
  ChannelWalk walk(this, mChannelUsedHead.next);
  while (ChannelI* c = walk.take()) {
    ChannelReal* v = c->voice();
    // The owner test also catches channels playing a sound that belongs to the given one.
    if (v && v->mSound && (v->mSound == sound || v->mSound->mOwnerSound == sound)) c->stopEx(0x57);
  }
  return AUDX_OK;
}

AUDX_RESULT SystemI::stopDSP(DSPI* dsp) {
  ChannelWalk walk(this, mChannelUsedHead.next);
  while (ChannelI* c = walk.take()) {
    if (c->voice() && c->voice()->mDSP == dsp) c->stopEx(0x57);
    // A channel the unit was added to lets go of it.
    if (c->mAddedDSP == dsp) c->mAddedDSP = nullptr;
  }
  return AUDX_OK;
}

// ---- The system handle's forwards ----

namespace {
// The out pointer may be null, in which case the sound still plays and only the result comes back.
// On failure the caller's handle is cleared.
AUDX_RESULT handOut(AUDX_RESULT r, ChannelI* c, Channel** channel) {
  if (channel) *channel = r == AUDX_OK && c ? c->handle() : nullptr;
  return r;
}
}  // namespace

AUDX_RESULT System::playSound(int index, Sound* sound, bool paused, Channel** channel) {
  return System_Forward(this, [&](SystemI* s) {
    // The channel argument works both ways: the old handle must be read here, before handOut
    // overwrites it.
    Channel* reuse = channel ? *channel : nullptr;
    SoundI* si = nullptr;
    AUDX_RESULT r = SoundI::validate(sound, &si);
    if (r != AUDX_OK) return handOut(AUDX_ERR_INVALID_PARAM, nullptr, channel);
    ChannelI* c = nullptr;
    const AUDX_RESULT played = s->playSound(index, si, paused, reuse, &c);
    return handOut(played, c, channel);
  });
}
AUDX_RESULT System::playDSP(int index, DSPI* dsp, bool paused, Channel** channel) {
  return System_Forward(this, [&](SystemI* s) {
    Channel* reuse = channel ? *channel : nullptr;
    ChannelI* c = nullptr;
    const AUDX_RESULT played = s->playDSP(index, dsp, paused, reuse, &c);
    return handOut(played, c, channel);
  });
}
AUDX_RESULT System::getChannel(int index, Channel** channel) {
  return System_Forward(this, [&](SystemI* s) {
    if (!channel) return AUDX_ERR_INVALID_PARAM;
    *channel = nullptr;
    // The handle is given out whether or not the channel is playing.
    if (index < 0 || index >= s->numChannels()) return AUDX_ERR_INVALID_PARAM;
    *channel = s->channel(index)->handle();
    return AUDX_OK;
  });
}
AUDX_RESULT System::getChannelsPlaying(int* count) {
  return System_Forward(this, [&](SystemI* s) { return s->getChannelsPlaying(count); });
}
AUDX_RESULT System::createChannelGroup(const char* name, ChannelGroup** group) {
  return System_Forward(this, [&](SystemI* s) {
    if (!group) return AUDX_ERR_INVALID_PARAM;
    *group = nullptr;
    // initChannels makes the master group through SystemI directly, so this check does not stand
    // in its way.
    if (!s->initialised()) return AUDX_ERR_UNINITIALIZED;
    ChannelGroupI* g = nullptr;
    AUDX_RESULT r = s->createChannelGroup(name, &g);
    if (r == AUDX_OK) *group = g->handle();
    return r;
  });
}
AUDX_RESULT System::getMasterChannelGroup(ChannelGroup** group) {
  return System_Forward(this, [&](SystemI* s) {
    if (!group) return AUDX_ERR_INVALID_PARAM;
    *group = s->mMasterChannelGroup ? s->mMasterChannelGroup->handle() : nullptr;
    // Before init and after closeChannels there is no master group, so the caller gets null and
    // the uninitialised error.
    return s->mMasterChannelGroup ? AUDX_OK : AUDX_ERR_UNINITIALIZED;
  });
}
AUDX_RESULT System::set3DListenerAttributes(int listener, const AUDX_VECTOR* pos, const AUDX_VECTOR* vel,
                                            const AUDX_VECTOR* forward, const AUDX_VECTOR* up) {
  return System_Forward(this, [&](SystemI* s) { return s->set3DListenerAttributes(listener, pos, vel, forward, up); });
}
AUDX_RESULT System::set3DNumListeners(int count) {
  return System_Forward(this, [&](SystemI* s) { return s->set3DNumListeners(count); });
}

}  // namespace AUDX
