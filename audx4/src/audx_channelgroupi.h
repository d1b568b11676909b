// Channel groups: a tree under the system's master group. A group's volume
// and pitch multiply down the chain into its channels; pause and mute are
// found by looking up the chain. Each group mixes its channels in its own
// target unit, which feeds its parent's.
#pragma once

#include "audx.h"
#include "audx_linkedlist.h"

namespace AUDX {

class MemoryTracker;

class DSPI;
class DSPConnectionI;
class SystemI;

class ChannelGroupI {
 public:
  ChannelGroupI();

  // The group behind a handle: AUDX_ERR_INVALID_HANDLE unless one of the
  // systems lists it (a released group no longer is).
  static AUDX_RESULT validate(ChannelGroup* handle, ChannelGroupI** out);
  ChannelGroup* handle() { return reinterpret_cast<ChannelGroup*>(this); }

  // Hands its channels and children to the master group and frees it; the
  // master group refuses (AUDX_ERR_INVALID_HANDLE).
  AUDX_RESULT release();
  // Unlists and frees the group and its unit without moving anything.
  AUDX_RESULT releaseInternal();
  AUDX_RESULT addGroup(ChannelGroupI* child);
  AUDX_RESULT setVolume(float volume);
  AUDX_RESULT getVolume(float* volume) const;
  AUDX_RESULT setPitch(float pitch);
  AUDX_RESULT getPitch(float* pitch) const;
  AUDX_RESULT setPaused(bool paused);
  AUDX_RESULT getPaused(bool* paused) const;
  AUDX_RESULT setMute(bool mute);
  AUDX_RESULT getMute(bool* mute) const;
  AUDX_RESULT stop();
  AUDX_RESULT getNumChannels(int* count) const;
  AUDX_RESULT getNumGroups(int* count) const;
  AUDX_RESULT getName(char* name, int length) const;
  AUDX_RESULT getDSPHead(DSPI** unit) const;

  // True when this group or one above it is paused (muted).
  bool pausedInChain() const;
  bool mutedInChain() const;
  // Re-applies volume, pitch, pause and mute to every channel below.
  AUDX_RESULT reapply();
  // Memory report (category 6): the group record and, through their own
  // reports, its child groups; once per tally.
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  bool mMemoryCounted = false;

  SystemI* mSystem = nullptr;
  // In the system's list of groups.
  LinkedListNode mSystemNode;
  // In the parent's list of children, and its own children.
  LinkedListNode mSiblingNode;
  LinkedListNode mChildHead;
  LinkedListNode mChannelHead;
  ChannelGroupI* mParent = nullptr;
  char* mName = nullptr;
  float mVolume = 1.0f;
  float mRealVolume = 1.0f;
  float mPitch = 1.0f;
  float mRealPitch = 1.0f;
  float mDirectOcclusion = 1.0f;
  float mReverbOcclusion = 1.0f;
  bool mPaused = false;
  bool mMute = false;
  int mNumChannels = 0;
  // The unit its channels mix into, and its connection to the parent's.
  DSPI* mDSPMixTarget = nullptr;
  DSPConnectionI* mConnection = nullptr;
  bool mOwnsUnit = false;

 private:
  void _updateReal();
};

}  // namespace AUDX
