// Speaker level matrices lent to channels, and the listener's defaults.
#include "audx_speakerlevelspool.h"

#include <cstring>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {
// Lends zeroed blocks of floats for speaker levels and keeps them after they come back. The first
// alloc creates the entry table, one entry per system channel, and a new matrix is made just when
// no idle one is left; free only clears a mark. The memory itself is given up in release, which
// the destructor also runs. The system must be set before alloc, because it supplies both the
// table size and the matrix size. The listener's starting vectors are set here as well.
constexpr unsigned int kPoolMemoryType = 0x200000;
}

SpeakerLevelsPool::~SpeakerLevelsPool() { release(); }

unsigned int SpeakerLevelsPool::matrixFloats() const {
  if (!mSystem) return 0;
  // Prologic counts as 6 speakers whatever mOutputChannels holds: with mMaxInputChannels at 16 a
  // matrix has 6 * 16 = 96 floats.
  int speakers = mSystem->speakerMode() == AUDX_SPEAKERMODE_PROLOGIC ? 6 : mSystem->mOutputChannels;
  return static_cast<unsigned int>(speakers * mSystem->mMaxInputChannels);
}

AUDX_RESULT SpeakerLevelsPool::alloc(float** levels) {
  if (!levels || !mSystem) return AUDX_ERR_INVALID_PARAM;
  const unsigned int floats = matrixFloats();
  if (!mEntries) {
    int count = mSystem->numChannels();
    if (count <= 0) return AUDX_ERR_UNINITIALIZED;
    mEntries = static_cast<Entry*>(AUDX_Memory_CallocType(static_cast<unsigned int>(count) * sizeof(Entry), kPoolMemoryType));
    if (!mEntries) return AUDX_ERR_MEMORY;
    mNumEntries = count;
  }
  for (int i = 0; i < mNumEntries; ++i) {
    if (!mEntries[i].inUse && mEntries[i].levels) {
      // A returned matrix still holds its last borrower's levels, so it is cleared before it is
      // lent again.
      std::memset(mEntries[i].levels, 0, floats * sizeof(float));
      mEntries[i].inUse = true;
      *levels = mEntries[i].levels;
      return AUDX_OK;
    }
  }
  for (int i = 0; i < mNumEntries; ++i) {
    // Reached when each matrix made so far is lent out. The entry is filled in after the
    // allocation succeeded, so a failure leaves it empty for a later call.
    if (!mEntries[i].levels) {
      float* m = static_cast<float*>(AUDX_Memory_CallocType(floats * sizeof(float), kPoolMemoryType));
      if (!m) return AUDX_ERR_MEMORY;
      mEntries[i].levels = m;
      mEntries[i].inUse = true;
      *levels = m;
      return AUDX_OK;
    }
  }
  // Every channel holds at most one matrix, so this means more requests than
  // channels.
  return AUDX_ERR_CHANNEL_ALLOC;
}

AUDX_RESULT SpeakerLevelsPool::free(float* levels) {
  // A pointer that matches no entry changes nothing, and the result is still AUDX_OK.
  for (int i = 0; i < mNumEntries; ++i)
    if (mEntries[i].levels == levels) mEntries[i].inUse = false;
  return AUDX_OK;
}

AUDX_RESULT SpeakerLevelsPool::release() {
  for (int i = 0; i < mNumEntries; ++i) AUDX_Memory_FreeType(mEntries[i].levels, kPoolMemoryType);
  AUDX_Memory_FreeType(mEntries, kPoolMemoryType);
  // With the table gone and the count at 0, a later alloc builds a new table.
  mEntries = nullptr;
  mNumEntries = 0;
  return AUDX_OK;
}

AUDX_RESULT SpeakerLevelsPool::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, 5, static_cast<unsigned int>(mNumEntries) * 8u);
  for (int i = 0; i < mNumEntries; ++i)
    if (mEntries[i].levels) MemoryTracker::add(tracker, 5, matrixFloats() * 4u);
  return AUDX_OK;
}

AUDX_RESULT SpeakerLevelsPool::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mCounted, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

// The axes start as unit vectors at right angles, while lastUp and lastForward start at zero and
// so differ from them.
Listener::Listener()
    : position{0, 0, 0},
      lastPosition{0, 0, 0},
      velocity{0, 0, 0},
      lastVelocity{0, 0, 0},
      up{0, 1, 0},
      lastUp{0, 0, 0},
      forward{0, 0, 1},
      lastForward{0, 0, 0},
      right{1, 0, 0},
      moved(false),
      rotated(false) {}

}  // namespace AUDX
