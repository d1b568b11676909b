// The system's side of the mixing graph: its locks, scratch and level
// buffers, the queue of graph edits and the flush that applies them.
#include <cstdint>
#include <new>

#include "audx_dspcodec.h"
#include "audx_dspconnectioni.h"
#include "audx_dspi.h"
#include "audx_dspresampler.h"
#include "audx_dspsoundcard.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {
// Rounds the address up to a multiple of 16: one ending in 0x8 moves on by 8, an aligned one stays
// put. The result can lie up to 15 bytes into the block, so callers allocate 16 bytes more than
// they need and keep the raw pointer for freeing.
float* alignedFloats(void* mem) {
  return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mem) + 15) & ~static_cast<uintptr_t>(15));
}
// An existing section is kept, so running initMixer again does not replace a lock that may already
// be in use.
AUDX_RESULT makeCrit(AUDX_OS_CRITICALSECTION** crit) {
  if (*crit) return AUDX_OK;
  return AUDX_OS_CriticalSection_Create(crit);
}
void freeCrit(AUDX_OS_CRITICALSECTION** crit) {
  if (!*crit) return;
  AUDX_OS_CriticalSection_Free(*crit);
  *crit = nullptr;
}
}  // namespace

// Sizes a block for the wider of the input and output sides: 1024 frames with 6 input and 2 output
// channels give 6144 floats. Scratch and level buffers both use it, so the channel counts and
// block size must not grow once those are allocated.
unsigned int SystemI::mixBufferFloats() const {
  int channels = mMaxInputChannels > mOutputChannels ? mMaxInputChannels : mOutputChannels;
  return mDSPBlockSize * static_cast<unsigned int>(channels);
}

// A failure returns at once and leaves what was made so far in place; closeMixer tests each
// pointer before freeing it, so it also fits a half-built mixer.
AUDX_RESULT SystemI::initMixer() {
  AUDX_RESULT r;
  if ((r = makeCrit(&mDSPCrit)) != AUDX_OK) return r;
  if ((r = makeCrit(&mDSPLock)) != AUDX_OK) return r;
  if ((r = makeCrit(&mConnectionCrit)) != AUDX_OK) return r;
  if ((r = makeCrit(&mCodecPoolCrit)) != AUDX_OK) return r;
  mRequestUsedHead.initNode();
  mRequestFreeHead.initNode();
  // Each node points back at its own request, which is how takeDSPRequest and the flush get from a
  // list node to the edit. All requests start on the free list.
  for (DSPConnectionRequest& q : mRequest) {
    q.node.initNode();
    q.node.data = &q;
    q.node.addBefore(&mRequestFreeHead);
  }
  // Has to come before the buffers and the connection pool, which are sized from
  // mMaxInputChannels.
  if (mMaxInputChannels < mOutputChannels) mMaxInputChannels = mOutputChannels;
  for (int i = 0; i < 2; ++i) {
    mScratchMem[i] = AUDX_Memory_CallocType(mixBufferFloats() * sizeof(float) + 16, 0x200000);
    if (!mScratchMem[i]) return AUDX_ERR_MEMORY;
    mScratch[i] = alignedFloats(mScratchMem[i]);
  }
  mScratchIndex = 0;
  int levels = mOutputChannels > 2 ? mOutputChannels : 2;
  r = mConnectionPool.init(this, 2 * 64 + 1, levels, mMaxInputChannels);
  if (r != AUDX_OK) return r;
  mDSPClock.store(0);
  mMixerReady = true;
  return AUDX_OK;
}

// Pointers are nulled as their memory goes, so a second call finds nothing to free. The locks go
// last, after the buffers and connections they may guard.
void SystemI::closeMixer() {
  mMixerReady = false;
  for (int i = 0; i < 2; ++i) {
    if (mScratchMem[i]) AUDX_Memory_Free(mScratchMem[i]);
    mScratchMem[i] = nullptr;
    mScratch[i] = nullptr;
  }
  mConnectionPool.close();
  for (void*& mem : mLevelBufferMem) {
    if (mem) AUDX_Memory_Free(mem);
    mem = nullptr;
  }
  freeCrit(&mDSPCrit);
  freeCrit(&mDSPLock);
  freeCrit(&mConnectionCrit);
  freeCrit(&mCodecPoolCrit);
}

// Makes the buffer of one tree level on first demand; later calls for that level return at once.
// The memory is kept until closeMixer.
AUDX_RESULT SystemI::createLevelBuffer(int level) {
  if (level < 0 || level >= kTreeLevels) return AUDX_ERR_INVALID_PARAM;
  if (mLevelBufferMem[level]) return AUDX_OK;
  mLevelBufferMem[level] = AUDX_Memory_CallocType(mixBufferFloats() * sizeof(float) + 16, 0x200000);
  return mLevelBufferMem[level] ? AUDX_OK : AUDX_ERR_MEMORY;
}

// Returns null for a level out of range or one that createLevelBuffer has not yet made, so the
// level must be created first.
float* SystemI::levelBuffer(int level) const {
  if (level < 0 || level >= kTreeLevels || !mLevelBufferMem[level]) return nullptr;
  return alignedFloats(mLevelBufferMem[level]);
}

// Takes mDSPLock before mDSPCrit, and unlockDSP leaves them in reverse. Code that needs both must
// keep this order, or two threads could each wait for the other.
AUDX_RESULT SystemI::lockDSP() {
  if (mDSPLock) AUDX_OS_CriticalSection_Enter(mDSPLock);
  if (mDSPCrit) AUDX_OS_CriticalSection_Enter(mDSPCrit);
  return AUDX_OK;
}

void SystemI::unlockDSP() {
  if (mDSPCrit) AUDX_OS_CriticalSection_Leave(mDSPCrit);
  if (mDSPLock) AUDX_OS_CriticalSection_Leave(mDSPLock);
}

// On success this returns with mConnectionCrit still held, and queueDSPRequest is what leaves it.
// The caller must fill in the request and queue it on the same thread; on AUDX_ERR_UNINITIALIZED
// nothing is held.
AUDX_RESULT SystemI::takeDSPRequest(DSPConnectionRequest** request) {
  if (!mConnectionCrit) return AUDX_ERR_UNINITIALIZED;
  AUDX_OS_CriticalSection_Enter(mConnectionCrit);
  // With no free request left, the waiting edits are applied here to win them back. The flush
  // enters mConnectionCrit a second time on this thread, so the section has to be re-entrant.
  if (mRequestFreeHead.isEmpty()) flushDSPConnectionRequests(true);
  // The flush leaves every request free again.
  LinkedListNode* n = mRequestFreeHead.next;
  n->removeNode();
  *request = static_cast<DSPConnectionRequest*>(n->data);
  return AUDX_OK;
}

// Adding before the head appends at the tail, and the flush takes from the front, so edits are
// applied in the order they were queued.
void SystemI::queueDSPRequest(DSPConnectionRequest* request) {
  request->node.addBefore(&mRequestUsedHead);
  AUDX_OS_CriticalSection_Leave(mConnectionCrit);
}

// lockDSP decides whether the flush enters mDSPCrit itself. mConnectionCrit is held for the whole
// pass, so other threads cannot queue edits until it ends.
AUDX_RESULT SystemI::flushDSPConnectionRequests(bool lockDSP) {
  if (!mConnectionCrit) return AUDX_OK;
  AUDX_OS_CriticalSection_Enter(mConnectionCrit);
  // Tested before mDSPCrit is entered, so a flush with nothing to do does not hold up the mixer.
  if (mRequestUsedHead.isEmpty()) {
    AUDX_OS_CriticalSection_Leave(mConnectionCrit);
    return AUDX_OK;
  }
  if (lockDSP && mDSPCrit) AUDX_OS_CriticalSection_Enter(mDSPCrit);
  while (!mRequestUsedHead.isEmpty()) {
    LinkedListNode* n = mRequestUsedHead.next;
    DSPConnectionRequest* q = static_cast<DSPConnectionRequest*>(n->data);
    DSPI* unit = q->unit;
    switch (q->type) {
      // The connection is given back only while it has no output unit; once it is linked, the
      // graph owns it.
      case 0:
      case 1:
        // A refused edit gives its connection back instead of losing it.
        if (unit->addInputInternal(q->target, q->type == 1, q->connection, nullptr, false) != AUDX_OK &&
            q->connection && !q->connection->mOutputUnit)
          mConnectionPool.free(q->connection, false);
        break;
      // The pending mark is cleared on the input being removed, or on the unit itself when the
      // edit names no target.
      case 2:
        unit->disconnectFromInternal(q->target, q->connection, false);
        (q->target ? q->target : unit)->mFlags &= ~DSPI::kFlagDisconnectPending;
        break;
      case 3:
        unit->disconnectAllInternal(true, false, false);
        break;
      case 4:
        unit->disconnectAllInternal(false, true, false);
        unit->mFlags &= ~DSPI::kFlagDisconnectPending;
        break;
      case 5:
        unit->disconnectAllInternal(true, true, false);
        unit->mFlags &= ~DSPI::kFlagDisconnectPending;
        break;
      case 6:
      case 7:
        if (unit->insertInputBetweenInternal(q->target, q->index, q->type == 7, q->connection, false) != AUDX_OK &&
            q->connection && !q->connection->mOutputUnit)
          mConnectionPool.free(q->connection, false);
        q->target->mFlags |= DSPI::kFlagInChain;
        q->target->reset();
        q->target->mFlags |= DSPI::kFlagActive;
        break;
      case 8:
        // A unit's deferred parameter changes.
        if (unit->mDescription.notify) {
          unit->bindState();
          unit->mDescription.notify(&unit->mState);
        }
        break;
      default:
        break;
    }
    // The request moves back to the free list only after its edit has run, since its fields are
    // read until then.
    n->removeNode();
    n->addBefore(&mRequestFreeHead);
  }
  if (lockDSP && mDSPCrit) AUDX_OS_CriticalSection_Leave(mDSPCrit);
  AUDX_OS_CriticalSection_Leave(mConnectionCrit);
  return AUDX_OK;
}

AUDX_RESULT SystemI::createDSP(const AUDX_DSP_DESCRIPTION_EX* description, DSPI** unit) {
  if (!description || !unit) return AUDX_ERR_INVALID_PARAM;
  *unit = nullptr;
  size_t size;
  switch (description->category) {
    case AUDX_DSP_CATEGORY_FILTER: size = sizeof(DSPFilter); break;
    case AUDX_DSP_CATEGORY_SOUNDCARD: size = sizeof(DSPSoundCard); break;
    case AUDX_DSP_CATEGORY_WAVETABLE: size = sizeof(DSPWaveTable); break;
    case AUDX_DSP_CATEGORY_RESAMPLER: size = sizeof(DSPResamplerMultiInput); break;
    case AUDX_DSP_CATEGORY_DSPCODECMPEG:
    case AUDX_DSP_CATEGORY_DSPCODECADPCM:
    case AUDX_DSP_CATEGORY_DSPCODECRAW: size = sizeof(DSPCodec); break;
    default: return AUDX_ERR_FORMAT;
  }
  // A larger size in the description extends the block beyond the class; a smaller or zero one is
  // ignored, because the object built below must fit.
  if (description->size > 0 && static_cast<size_t>(description->size) > size)
    size = static_cast<size_t>(description->size);
  void* mem = AUDX_Memory_Calloc(static_cast<unsigned int>(size));
  if (!mem) return AUDX_ERR_MEMORY;
  DSPI* u;
  if (description->category == AUDX_DSP_CATEGORY_SOUNDCARD)
    u = new (mem) DSPSoundCard();
  else if (description->category == AUDX_DSP_CATEGORY_WAVETABLE)
    u = new (mem) DSPWaveTable();
  else if (description->category == AUDX_DSP_CATEGORY_RESAMPLER)
    u = new (mem) DSPResamplerMultiInput();
  else if (description->category == AUDX_DSP_CATEGORY_DSPCODECMPEG ||
           description->category == AUDX_DSP_CATEGORY_DSPCODECADPCM ||
           description->category == AUDX_DSP_CATEGORY_DSPCODECRAW)
    u = new (mem) DSPCodec();
  else
    u = new (mem) DSPFilter();
  u->mSystem = this;
  AUDX_RESULT r = u->alloc(description);
  if (r == AUDX_OK && u->mDescription.create) {
    // Set before the create callback, so the callback can reach its unit through the state.
    u->mState.instance = u;
    r = u->mDescription.create(&u->mState);
  }
  if (r != AUDX_OK) {
    // The unit was built by placement new in memory from AUDX_Memory_Calloc, so the destructor is
    // run by hand and the block freed separately.
    u->~DSPI();
    AUDX_Memory_Free(mem);
    return r;
  }
  *unit = u;
  return AUDX_OK;
}

AUDX_RESULT SystemI::getSoftwareFormat(int* rate, AUDX_SOUND_FORMAT* format, int* outputchannels,
                                       int* maxinputchannels, int* resampler, int* bits) const {
  if (rate) *rate = mOutputRate;
  if (format) *format = mSoftwareFormat;
  if (outputchannels) *outputchannels = mOutputChannels;
  if (maxinputchannels) *maxinputchannels = mMaxInputChannels;
  if (resampler) *resampler = mResampler;
  if (bits) {
    // Indexed by the format's value: format 2 gives 16 bits, and both 4 and 5 give 32. A value
    // outside 0 to 5 reports 0.
    static const int kBits[] = {0, 8, 16, 24, 32, 32};
    int f = static_cast<int>(mSoftwareFormat);
    *bits = f >= 0 && f <= 5 ? kBits[f] : 0;
  }
  return AUDX_OK;
}

}  // namespace AUDX
