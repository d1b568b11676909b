// The internal object behind a system handle: its place in the library's list
// of systems, its index and the channel array that channel handles address.
#pragma once

#include <atomic>

#include "audx.h"
#include "audx_channeli.h"
#include "audx_linkedlist.h"

struct AUDX_OS_CRITICALSECTION;

namespace AUDX {

class SoundGroupI;

class SystemI {
 public:
  // Systems a process can hold; their indices are 1 to 15.
  static constexpr int kMaxSystems = 15;

  SystemI();
  virtual ~SystemI();

  // The handle as a system when it is one of the listed systems.
  static AUDX_RESULT validate(System* handle, SystemI** out);
  // The listed system with that index; AUDX_ERR_INVALID_PARAM when none.
  static AUDX_RESULT getInstance(int index, SystemI** out);

  int index() const { return mIndex; }
  AUDX_SPEAKERMODE speakerMode() const { return mSpeakerMode; }
  int numChannels() const { return mNumChannels; }
  ChannelI* channel(int i) const { return mChannel + i; }
  System* handle() { return reinterpret_cast<System*>(this); }
  // Makes the channel array of `count` channels (at most 4096), each with its
  // first handle; AUDX_ERR_MEMORY when it cannot be allocated.
  AUDX_RESULT allocChannels(int count);
  // Frees the channel array.
  void releaseChannels();

  // Its node in the library's list of systems, and its index 1..15 (both set
  // by AUDX_System_Create).
  LinkedListNode mSystemNode;
  int mIndex;
  // Most channels a sound may have, and the mixer output's channel count.
  int mMaxInputChannels = 6;
  int mOutputChannels = 2;
  // Guards edits of the mixing graph's connections (made by init).
  AUDX_OS_CRITICALSECTION* mConnectionCrit = nullptr;

  // Sounds: the system's list of sounds, and the one lock over every system's
  // sound list and every sound group's list (made on first use).
  LinkedListNode mSoundHead;
  static std::atomic<AUDX_OS_CRITICALSECTION*> gSoundListCrit;
  static AUDX_OS_CRITICALSECTION* soundListCrit();
  // Sound groups: a new group joins the front of the system's list.
  AUDX_RESULT createSoundGroup(const char* name, SoundGroupI** group);
  // The group sounds belong to by default, made on first use.
  AUDX_RESULT getMasterSoundGroup(SoundGroupI** group);
  SoundGroupI* mMasterSoundGroup = nullptr;
  LinkedListNode mSoundGroupHead;

 protected:
  int mNumChannels;
  ChannelI* mChannel;
  AUDX_SPEAKERMODE mSpeakerMode;
};

}  // namespace AUDX
