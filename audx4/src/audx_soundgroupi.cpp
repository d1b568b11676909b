// Sound groups and the system's operations that make and list them.
#include "audx_soundgroupi.h"

#include <mutex>

#include "audx_memory.h"
#include "audx_os.h"
#include "audx_soundi.h"
#include "audx_string.h"
#include "audx_systemi.h"

namespace AUDX {

// Code walking a list gets from a node back to its group through `data`. mSoundHead is the fixed
// end of the circular list of sounds, not an entry in it.
SoundGroupI::SoundGroupI() {
  mNode.data = this;
  mSoundHead.data = this;
}

AUDX_RESULT SoundGroupI::release() {
  if (!mSystem || mSystem->mMasterSoundGroup == this) return AUDX_ERR_INVALID_HANDLE;
  SoundGroupI* master = nullptr;
  // Each setSoundGroup call unlinks the first sound from this list, which is what ends the loop.
  // Without a master group, releaseInternal detaches the sounds instead.
  if (mSystem->getMasterSoundGroup(&master) == AUDX_OK) {
    while (!mSoundHead.isEmpty()) static_cast<SoundI*>(mSoundHead.next->data)->setSoundGroup(master);
  }
  return releaseInternal();
}

// The system's counter moves only when the group starts or stops fading out: going from (-1, 0) to
// (4, 1) adds one, and on to (8, 1) changes nothing.
void SoundGroupI::setMaxAudible(int count, int behaviour) {
  const bool was = s_fadesOut(mMaxAudible, mMaxAudibleBehavior);
  mMaxAudible = count;
  mMaxAudibleBehavior = behaviour;
  const bool is = s_fadesOut(mMaxAudible, mMaxAudibleBehavior);
  if (mSystem && was != is) mSystem->mFadingOutGroups.fetch_add(is ? 1 : -1, std::memory_order_relaxed);
}

AUDX_RESULT SoundGroupI::releaseInternal() {
  // Takes back the count that setMaxAudible added, since the group is about to go.
  if (mSystem && s_fadesOut(mMaxAudible, mMaxAudibleBehavior))
    mSystem->mFadingOutGroups.fetch_sub(1, std::memory_order_relaxed);
  AUDX_OS_CRITICALSECTION* crit = SystemI::soundListCrit();
  if (crit) AUDX_OS_CriticalSection_Enter(crit);
  // Sounds still listed (no master group to take them) forget the group.
  while (!mSoundHead.isEmpty()) {
    SoundI* s = static_cast<SoundI*>(mSoundHead.next->data);
    s->mGroupNode.removeNode();
    s->mSoundGroup = nullptr;
  }
  mNode.removeNode();
  if (crit) AUDX_OS_CriticalSection_Leave(crit);
  if (mName) AUDX_Memory_Free(mName);
  // The destructor is called by hand because the storage belongs to the library's own allocator.
  this->~SoundGroupI();
  AUDX_Memory_Free(this);
  return AUDX_OK;
}

AUDX_RESULT SoundGroupI::getNumPlaying(int* count) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  int n = 0;
  for (LinkedListNode* s = mSoundHead.next; s != &mSoundHead; s = s->next) n += static_cast<SoundI*>(s->data)->mPlayingCount;
  *count = n;
  return AUDX_OK;
}

AUDX_RESULT SoundGroupI::getNumSounds(int* count) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = mSoundHead.count();
  return AUDX_OK;
}

AUDX_RESULT SoundGroupI::getName(char* name, int length) {
  if (!name) return AUDX_ERR_INVALID_PARAM;
  // No room is not an error; nothing is written. With a length of 4, "music" comes back as "mus".
  if (length <= 0) return AUDX_OK;
  AUDX_strncpy(name, mName ? mName : "", length - 1);
  name[length - 1] = 0;
  return AUDX_OK;
}

// ---------------------------------------------------------------------------

AUDX_RESULT SystemI::createSoundGroup(const char* name, SoundGroupI** group) {
  if (!group) return AUDX_ERR_INVALID_PARAM;
  *group = nullptr;
  SoundGroupI* g = Memory_New<SoundGroupI>(__FILE__, __LINE__);
  if (!g) return AUDX_ERR_MEMORY;
  // The name is copied before mSystem is set and the group is listed, so a failure here frees a
  // group that no list holds.
  if (name) {
    g->mName = AUDX_strdup(name);
    if (!g->mName) {
      g->releaseInternal();
      return AUDX_ERR_MEMORY;
    }
  }
  g->mSystem = this;
  AUDX_OS_CRITICALSECTION* crit = soundListCrit();
  if (crit) AUDX_OS_CriticalSection_Enter(crit);
  g->mNode.addAfter(&mSoundGroupHead);
  if (crit) AUDX_OS_CriticalSection_Leave(crit);
  *group = g;
  return AUDX_OK;
}

AUDX_RESULT SystemI::getMasterSoundGroup(SoundGroupI** group) {
  if (!group) return AUDX_ERR_INVALID_PARAM;
  // Sounds are made on several threads at once (background opening, the
  // collection a MIDI sound opens): the master group is made exactly once.
  static std::mutex making;
  std::lock_guard<std::mutex> hold(making);
  if (!mMasterSoundGroup) {
    // A failed attempt leaves mMasterSoundGroup null, so the next call tries again.
    AUDX_RESULT r = createSoundGroup("AUDX master group", &mMasterSoundGroup);
    if (r != AUDX_OK) return r;
  }
  *group = mMasterSoundGroup;
  return AUDX_OK;
}

AUDX_RESULT SoundI::setSoundGroup(SoundGroupI* group) {
  // The master group is fetched before the list lock is entered, because making it enters that
  // lock itself.
  if (!group && mSystem) {
    AUDX_RESULT r = mSystem->getMasterSoundGroup(&group);
    if (r != AUDX_OK) return r;
  }
  AUDX_OS_CRITICALSECTION* crit = SystemI::soundListCrit();
  if (crit) AUDX_OS_CriticalSection_Enter(crit);
  mSoundGroup = group;
  // Unlinking first keeps the sound in one group's list at a time; it then joins the end of the
  // new one.
  mGroupNode.removeNode();
  if (group) {
    mGroupNode.data = this;
    mGroupNode.addBefore(&group->mSoundHead);
    // The group moves to the front of the system's list of groups.
    if (group->mSystem) {
      group->mNode.removeNode();
      group->mNode.addAfter(&group->mSystem->mSoundGroupHead);
    }
  }
  if (crit) AUDX_OS_CriticalSection_Leave(crit);
  return AUDX_OK;
}

AUDX_RESULT SoundI::getSoundGroup(SoundGroupI** group) {
  if (!group) return AUDX_ERR_INVALID_PARAM;
  *group = mSoundGroup;
  return AUDX_OK;
}

}  // namespace AUDX
