// A named group of sounds with a playing limit, a behaviour beyond it, a fade
// speed and a volume. Every sound belongs to one group, the system's master
// group by default.
#pragma once

#include "audx.h"
#include "audx_linkedlist.h"

namespace AUDX {

class SystemI;

class SoundGroupI {
 public:
  SoundGroupI();

  // Moves every sound to the master group and frees the group; the master
  // group itself is refused with AUDX_ERR_INVALID_HANDLE.
  AUDX_RESULT release();
  // Frees the name, unlists the group and frees it.
  AUDX_RESULT releaseInternal();
  // Channels playing the group's sounds, summed over its sounds.
  AUDX_RESULT getNumPlaying(int* count);
  AUDX_RESULT getNumSounds(int* count);
  AUDX_RESULT getName(char* name, int length);
  // The most channels of the group's sounds heard at once (-1: any number)
  // and what a channel beyond it does (0 refused, 1 faded out, 2 takes the
  // quietest); the system counts the groups that fade channels out.
  void setMaxAudible(int count, int behaviour);
  static bool s_fadesOut(int count, int behaviour) { return behaviour == 1 && count >= 0; }

  LinkedListNode mNode;
  SystemI* mSystem = nullptr;
  LinkedListNode mSoundHead;
  char* mName = nullptr;
  int mMaxAudible = -1;
  int mMaxAudibleBehavior = 0;
  int mPlayCount = 0;
  float mFadeSpeed = 0.0f;
  float mVolume = 1.0f;
};

}  // namespace AUDX
