// Channel groups and their handle's forwards.
#include "audx_channelgroupi.h"

#include <cmath>
#include <cstring>
#include <new>

#include "audx_channeli.h"
#include "audx_dspconnectioni.h"
#include "audx_dspi.h"
#include "audx_memory.h"
#include "audx_string.h"
#include "audx_systemi.h"

namespace AUDX {

// Builds the tree of channel groups and pushes each group's settings down to its channels. A
// setter stores the group's own value, volume and pitch setters refresh the multiplied values from
// that group downward, and reapply then makes the channels below take the result. New groups are
// listed with their system and hung under the master group, and releasing one moves its contents
// back there. The public handle is the group's address in disguise, so its forwards look it up in
// the systems' lists before using it.
ChannelGroupI::ChannelGroupI() {
  mSystemNode.data = this;
  mSiblingNode.data = this;
  mChildHead.data = this;
  mChannelHead.data = this;
}

// Compares addresses only, so a stale handle is never dereferenced. The cost grows with the number
// of groups in all systems, and every forwarded call pays it.
AUDX_RESULT ChannelGroupI::validate(ChannelGroup* handle, ChannelGroupI** out) {
  if (!out) return AUDX_ERR_INVALID_PARAM;
  *out = nullptr;
  if (!handle) return AUDX_ERR_INVALID_HANDLE;
  // A released group is no longer in any system's list: the handle is looked
  // up there instead of being trusted as an address.
  for (int i = 1; i <= SystemI::kMaxSystems; ++i) {
    SystemI* sys = nullptr;
    if (SystemI::getInstance(i, &sys) != AUDX_OK) continue;
    // The list is circular with its head as sentinel, so the walk ends on coming back to the head.
    for (LinkedListNode* n = sys->mChannelGroupHead.next; n != &sys->mChannelGroupHead; n = n->next)
      if (n->data == reinterpret_cast<ChannelGroupI*>(handle)) {
        *out = static_cast<ChannelGroupI*>(n->data);
        return AUDX_OK;
      }
  }
  return AUDX_ERR_INVALID_HANDLE;
}

// Reads the parent's real values, so the parent has to be up to date first; that is why the
// recursion runs from the top down. With a parent at 0.8, a group set to 0.5 gets 0.4, and its own
// child set to 0.5 gets 0.2.
void ChannelGroupI::_updateReal() {
  mRealVolume = mVolume * (mParent ? mParent->mRealVolume : 1.0f);
  mRealPitch = mPitch * (mParent ? mParent->mRealPitch : 1.0f);
  for (LinkedListNode* n = mChildHead.next; n != &mChildHead; n = n->next)
    static_cast<ChannelGroupI*>(n->data)->_updateReal();
}

bool ChannelGroupI::pausedInChain() const {
  for (const ChannelGroupI* g = this; g; g = g->mParent)
    if (g->mPaused) return true;
  return false;
}

bool ChannelGroupI::mutedInChain() const {
  for (const ChannelGroupI* g = this; g; g = g->mParent)
    if (g->mMute) return true;
  return false;
}

// Counts this record and recurses through getMemoryUsed rather than itself, so each child passes
// its own once-per-tally check.
AUDX_RESULT ChannelGroupI::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, 6, sizeof(ChannelGroupI));
  for (LinkedListNode* n = mChildHead.next; n != &mChildHead; n = n->next) {
    AUDX_RESULT r = static_cast<ChannelGroupI*>(n->data)->getMemoryUsed(tracker);
    if (r != AUDX_OK) return r;
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelGroupI::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mMemoryCounted, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

// Hands each channel its own stored settings back instead of the group's product, so the channel's
// values survive any number of group changes.
AUDX_RESULT ChannelGroupI::reapply() {
  for (LinkedListNode* n = mChannelHead.next; n != &mChannelHead; n = n->next) {
    ChannelI* c = static_cast<ChannelI*>(n->data);
    // A channel without a voice has nothing to apply the settings to.
    if (!c->voice()) continue;
    c->setMute((c->mFlags & CHANNEL_MUTED) != 0);
    c->setPaused((c->mFlags & CHANNEL_PAUSED) != 0);
    c->setVolume(c->mVolume, true);
    c->setFrequency(c->mFrequency);
  }
  for (LinkedListNode* n = mChildHead.next; n != &mChildHead; n = n->next)
    static_cast<ChannelGroupI*>(n->data)->reapply();
  return AUDX_OK;
}

AUDX_RESULT ChannelGroupI::addGroup(ChannelGroupI* child) {
  if (!child || child == this) return AUDX_ERR_INVALID_PARAM;
  // Walks from this group to the root. If A holds B, B cannot take A: the loop would make the
  // recursive updates and the chain lookups run forever.
  for (const ChannelGroupI* g = this; g; g = g->mParent)
    if (g == child) return AUDX_ERR_INVALID_PARAM;
  // A group sits in one child list at a time, so it leaves the old parent's list before joining
  // the new one.
  child->mSiblingNode.removeNode();
  child->mSiblingNode.addBefore(&mChildHead);
  child->mParent = this;
  // The mixer units are rewired to mirror the tree, but only when both groups have one.
  if (child->mDSPMixTarget && mDSPMixTarget) {
    child->mDSPMixTarget->disconnectAll(false, true);
    AUDX_RESULT r = mDSPMixTarget->addInputQueued(child->mDSPMixTarget, false, nullptr, &child->mConnection);
    if (r != AUDX_OK) return r;
  }
  // The new parent changes the multiplied volume and pitch, and these must be refreshed before the
  // channels are reapplied.
  child->_updateReal();
  return child->reapply();
}

AUDX_RESULT ChannelGroupI::setVolume(float volume) {
  // Tested before the clamp because comparisons with NaN are false, so NaN would pass through it
  // unchanged.
  if (std::isnan(volume)) return AUDX_ERR_INVALID_FLOAT;
  mVolume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
  _updateReal();
  return reapply();
}

AUDX_RESULT ChannelGroupI::getVolume(float* volume) const {
  if (!volume) return AUDX_ERR_INVALID_PARAM;
  *volume = mVolume;
  return AUDX_OK;
}

AUDX_RESULT ChannelGroupI::setPitch(float pitch) {
  // Unlike volume, a negative pitch is refused rather than clamped, and there is no upper limit.
  if (std::isnan(pitch) || pitch < 0.0f) return AUDX_ERR_INVALID_PARAM;
  mPitch = pitch;
  _updateReal();
  return reapply();
}

AUDX_RESULT ChannelGroupI::getPitch(float* pitch) const {
  if (!pitch) return AUDX_ERR_INVALID_PARAM;
  *pitch = mPitch;
  return AUDX_OK;
}

AUDX_RESULT ChannelGroupI::setPaused(bool paused) {
  // No _updateReal is needed: pause is looked up through the parents, not stored as a combined
  // value.
  mPaused = paused;
  return reapply();
}

AUDX_RESULT ChannelGroupI::getPaused(bool* paused) const {
  if (!paused) return AUDX_ERR_INVALID_PARAM;
  *paused = mPaused;
  return AUDX_OK;
}

AUDX_RESULT ChannelGroupI::setMute(bool mute) {
  mMute = mute;
  return reapply();
}

AUDX_RESULT ChannelGroupI::getMute(bool* mute) const {
  if (!mute) return AUDX_ERR_INVALID_PARAM;
  *mute = mMute;
  return AUDX_OK;
}

AUDX_RESULT ChannelGroupI::stop() {
  for (LinkedListNode* n = mChannelHead.next; n != &mChannelHead;) {
    ChannelI* c = static_cast<ChannelI*>(n->data);
    // Steps on before stopping, since stop includes option 0x10, which sends the channel back to
    // the master group and so relinks its node.
    n = n->next;
    c->stop();
  }
  for (LinkedListNode* n = mChildHead.next; n != &mChildHead; n = n->next)
    static_cast<ChannelGroupI*>(n->data)->stop();
  return AUDX_OK;
}

AUDX_RESULT ChannelGroupI::getNumChannels(int* count) const {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = mNumChannels;
  return AUDX_OK;
}

// Counts direct children only, not groups further down.
AUDX_RESULT ChannelGroupI::getNumGroups(int* count) const {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = mChildHead.count();
  return AUDX_OK;
}

// Truncates to fit and always terminates: "Music" with length 4 gives "Mus". An unnamed group
// yields an empty string.
AUDX_RESULT ChannelGroupI::getName(char* name, int length) const {
  if (!name || length <= 0) return AUDX_ERR_INVALID_PARAM;
  int i = 0;
  for (const char* p = mName ? mName : ""; *p && i < length - 1; ++p) name[i++] = *p;
  name[i] = '\0';
  return AUDX_OK;
}

AUDX_RESULT ChannelGroupI::getDSPHead(DSPI** unit) const {
  if (!unit) return AUDX_ERR_INVALID_PARAM;
  *unit = mDSPMixTarget;
  return mDSPMixTarget ? AUDX_OK : AUDX_ERR_NEEDSSOFTWARE;
}

AUDX_RESULT ChannelGroupI::release() {
  if (!mSystem || mSystem->mMasterChannelGroup == this) return AUDX_ERR_INVALID_HANDLE;
  ChannelGroupI* master = mSystem->mMasterChannelGroup;
  // Takes the first channel until none is left, so each pass must remove one from the list or the
  // loop would not end.
  while (!mChannelHead.isEmpty()) {
    ChannelI* c = static_cast<ChannelI*>(mChannelHead.next->data);
    c->setChannelGroupInternal(master, true);
    if (c->mGroup == this) {
      // A channel without voices still leaves the group.
      c->mGroupNode.removeNode();
      c->mGroupNode.addAfter(&master->mChannelHead);
      c->mGroup = master;
      --mNumChannels;
      ++master->mNumChannels;
    }
  }
  while (!mChildHead.isEmpty()) master->addGroup(static_cast<ChannelGroupI*>(mChildHead.next->data));
  return releaseInternal();
}

AUDX_RESULT ChannelGroupI::releaseInternal() {
  mSystemNode.removeNode();
  mSiblingNode.removeNode();
  // The master group borrows the system's target unit, so only a unit created for this group is
  // released.
  if (mOwnsUnit && mDSPMixTarget) mDSPMixTarget->release(true);
  if (mName) AUDX_Memory_Free(mName);
  // The destructor is called by hand because the memory goes back through AUDX_Memory_Free; no
  // member may be touched after this.
  this->~ChannelGroupI();
  AUDX_Memory_Free(this);
  return AUDX_OK;
}

AUDX_RESULT SystemI::createChannelGroup(const char* name, ChannelGroupI** group) {
  if (!group) return AUDX_ERR_INVALID_PARAM;
  *group = nullptr;
  // Before initialisation just the first group, the future master, may be created.
  if (!mInitialised && mMasterChannelGroup) return AUDX_ERR_UNINITIALIZED;
  ChannelGroupI* g = Memory_New<ChannelGroupI>(__FILE__, __LINE__);
  if (!g) return AUDX_ERR_MEMORY;
  g->mSystem = this;
  if (name) {
    size_t n = std::strlen(name);
    g->mName = static_cast<char*>(AUDX_Memory_Calloc(static_cast<unsigned int>(n + 1)));
    if (!g->mName) {
      g->releaseInternal();
      return AUDX_ERR_MEMORY;
    }
    // Copies the characters without the terminator, which comes from the extra byte of the zeroed
    // allocation.
    std::memcpy(g->mName, name, n);
  }
  g->mSystemNode.addBefore(&mChannelGroupHead);
  // With no master yet, this group becomes the root and mixes straight into the system's target.
  // Storing it as the master is left to the caller.
  if (!mMasterChannelGroup) {
    g->mDSPMixTarget = mChannelGroupTarget;
  } else if (mChannelGroupTarget) {
    AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "ChannelGroup Target Unit");
    d.version = 0x10100;
    d.format = AUDX_SOUND_FORMAT_PCMFLOAT;
    AUDX_RESULT r = createDSP(&d, &g->mDSPMixTarget);
    if (r != AUDX_OK) {
      g->releaseInternal();
      return r;
    }
    g->mOwnsUnit = true;
    g->mDSPMixTarget->setActive(true);
  }
  if (mMasterChannelGroup) {
    AUDX_RESULT r = mMasterChannelGroup->addGroup(g);
    if (r != AUDX_OK) {
      // releaseInternal also unlinks the group from the system's list and its parent's, so a
      // failed creation leaves no entry behind.
      g->releaseInternal();
      return r;
    }
  }
  *group = g;
  return AUDX_OK;
}

// ---- The handle's forwards ----

namespace {
// Runs f on the group behind the handle, or returns the lookup's error without calling it.
// Forwards must not touch members through `this`, which is a handle and not a real ChannelGroup.
template <class F>
AUDX_RESULT forwardGroup(ChannelGroup* handle, F f) {
  ChannelGroupI* g = nullptr;
  AUDX_RESULT r = ChannelGroupI::validate(handle, &g);
  return r == AUDX_OK ? f(g) : r;
}
}  // namespace

AUDX_RESULT ChannelGroup::release() {
  return forwardGroup(this, [](ChannelGroupI* g) { return g->release(); });
}
// Both handles are checked, as the child's may be stale even when the parent's is valid.
AUDX_RESULT ChannelGroup::addGroup(ChannelGroup* child) {
  return forwardGroup(this, [&](ChannelGroupI* g) {
    ChannelGroupI* c = nullptr;
    AUDX_RESULT r = ChannelGroupI::validate(child, &c);
    return r == AUDX_OK ? g->addGroup(c) : r;
  });
}
AUDX_RESULT ChannelGroup::setVolume(float volume) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->setVolume(volume); });
}
AUDX_RESULT ChannelGroup::getVolume(float* volume) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->getVolume(volume); });
}
AUDX_RESULT ChannelGroup::setPitch(float pitch) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->setPitch(pitch); });
}
AUDX_RESULT ChannelGroup::getPitch(float* pitch) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->getPitch(pitch); });
}
AUDX_RESULT ChannelGroup::setPaused(bool paused) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->setPaused(paused); });
}
AUDX_RESULT ChannelGroup::getPaused(bool* paused) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->getPaused(paused); });
}
AUDX_RESULT ChannelGroup::setMute(bool mute) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->setMute(mute); });
}
AUDX_RESULT ChannelGroup::getMute(bool* mute) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->getMute(mute); });
}
AUDX_RESULT ChannelGroup::stop() {
  return forwardGroup(this, [](ChannelGroupI* g) { return g->stop(); });
}
AUDX_RESULT ChannelGroup::getNumChannels(int* count) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->getNumChannels(count); });
}
AUDX_RESULT ChannelGroup::getNumGroups(int* count) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->getNumGroups(count); });
}
AUDX_RESULT ChannelGroup::getName(char* name, int length) {
  return forwardGroup(this, [&](ChannelGroupI* g) { return g->getName(name, length); });
}

}  // namespace AUDX
