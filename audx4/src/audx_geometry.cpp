// The geometry manager's line tests over an empty world and its occlusion
// thread's request slots.
#include "audx_geometry.h"

#include <new>

#include "audx_memory.h"
#include "audx_os.h"
#include "audx_systemi.h"

namespace AUDX {

// Gives the occlusion between two points, either directly or through a background thread with one
// slot per channel. enqueue stores a position and links the slot into mQueue, threadFunc pops it
// and tests the line both ways against the first listener, and retrieveOcclusion hands each result
// out once. A slot goes from queued (0) to ready (1) to taken (2), with these changes made under
// mQueueCrit. mGeometryCrit is created by the first enqueue, so line tests made before that run
// without it.
AUDX_RESULT GeometryMgr::lineTestAll(const AUDX_VECTOR&, const AUDX_VECTOR&, float* direct, float* reverb) {
  if (mGeometryCrit) AUDX_OS_CriticalSection_Enter(mGeometryCrit);
  // Both paths start fully transmitted; no polygon lies in an empty world.
  const float directTransmission = 1.0f, reverbTransmission = 1.0f;
  if (mGeometryCrit) AUDX_OS_CriticalSection_Leave(mGeometryCrit);
  if (direct) *direct = 1.0f - directTransmission;
  if (reverb) *reverb = 1.0f - reverbTransmission;
  return AUDX_OK;
}

AUDX_RESULT GeometryMgr::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, 20, sizeof(GeometryMgr));
  return AUDX_OK;
}

AUDX_RESULT GeometryMgr::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mMemoryCounted, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

void GeometryMgr::close() {
  // The thread goes first because its line tests enter mGeometryCrit, which is freed next.
  mThread.close();
  if (mGeometryCrit) AUDX_OS_CriticalSection_Free(mGeometryCrit);
  mGeometryCrit = nullptr;
}

OcclusionThread::~OcclusionThread() { close(); }

void OcclusionThread::close() {
  // The thread must have ended before the slots, the queue and mQueueCrit go, as it uses all
  // three.
  if (mStarted) closeThread();
  mStarted = false;
  if (mSlots) {
    // The slots were built with placement new in raw memory, so their destructors are called by
    // hand before the block is freed.
    for (int i = 0; i < mNumSlots; ++i) mSlots[i].~Slot();
    AUDX_Memory_Free(mSlots);
  }
  mSlots = nullptr;
  mNumSlots = 0;
  mQueue.initNode();
  if (mQueueCrit) AUDX_OS_CriticalSection_Free(mQueueCrit);
  mQueueCrit = nullptr;
}

AUDX_RESULT OcclusionThread::enqueue(int index, uint32_t handle, const AUDX_VECTOR& position) {
  if (!mManager || !mManager->mSystem) return AUDX_ERR_UNINITIALIZED;
  if (!mStarted) {
    const int count = mManager->mSystem->numChannels();
    AUDX_RESULT r = AUDX_OS_CriticalSection_Create(&mQueueCrit);
    if (r != AUDX_OK) return r;
    // Room for at least one slot avoids a request for zero bytes. With no channels mNumSlots is
    // still 0, so the index test below rejects every request.
    mSlots = static_cast<Slot*>(AUDX_Memory_Calloc(static_cast<unsigned int>(sizeof(Slot) * (count > 0 ? count : 1))));
    if (!mSlots) return AUDX_ERR_MEMORY;
    mNumSlots = count;
    for (int i = 0; i < count; ++i) {
      new (mSlots + i) Slot();
      mSlots[i].state = 0;
      mSlots[i].link.data = mSlots + i;
    }
    // Made before the thread starts, since the thread's first test may enter it at once.
    if ((r = AUDX_OS_CriticalSection_Create(&mManager->mGeometryCrit)) != AUDX_OK) return r;
    mStarted = true;
    if ((r = initThread("AUDX geometry thread", nullptr, nullptr, static_cast<PRIORITY>(-1), nullptr, 16384, false, 0,
                        mManager->mSystem)) != AUDX_OK) {
      mStarted = false;
      return r;
    }
  }
  if (index < 0 || index >= mNumSlots) return AUDX_ERR_INVALID_PARAM;
  AUDX_OS_CriticalSection_Enter(mQueueCrit);
  Slot& s = mSlots[index];
  // A ready result is left alone until it is taken. A slot still waiting in the queue just gets
  // the newer handle and position; it is linked only when its node points to itself, which marks
  // it as outside the list.
  if (s.state != 1) {
    s.state = 0;
    s.handle = handle;
    s.position = position;
    if (s.link.next == &s.link) s.link.addBefore(&mQueue);
  }
  AUDX_OS_CriticalSection_Leave(mQueueCrit);
  return AUDX_OK;
}

OcclusionThread::Slot* OcclusionThread::retrieveOcclusion(int index) {
  if (!mSlots || index < 0 || index >= mNumSlots) return nullptr;
  AUDX_OS_CriticalSection_Enter(mQueueCrit);
  Slot* s = mSlots[index].state == 1 ? mSlots + index : nullptr;
  // Marking it taken lets the next enqueue reuse the slot. The pointer leads into mSlots and is
  // valid only until close().
  if (s) s->state = 2;
  AUDX_OS_CriticalSection_Leave(mQueueCrit);
  return s;
}

OcclusionThread::Slot* OcclusionThread::dequeue() {
  if (!mQueueCrit) return nullptr;
  AUDX_OS_CriticalSection_Enter(mQueueCrit);
  Slot* s = mQueue.isEmpty() ? nullptr : static_cast<Slot*>(mQueue.next->data);
  if (s) s->link.removeNode();
  AUDX_OS_CriticalSection_Leave(mQueueCrit);
  return s;
}

AUDX_RESULT OcclusionThread::threadFunc() {
  TimeStamp* stamp = mManager && mManager->mSystem ? &mManager->mSystem->mGeometryTimeStamp : nullptr;
  if (stamp) stamp->stampIn();
  Slot* s = dequeue();
  if (s && mManager) {
    AUDX_OS_CriticalSection_Enter(mQueueCrit);
    // A slot can be queued again while its test runs and then be marked ready while still linked.
    // Checking the state again skips such an entry.
    const bool queued = s->state == 0;
    const AUDX_VECTOR at = s->position;
    AUDX_OS_CriticalSection_Leave(mQueueCrit);
    if (queued) {
      float direct = 0, reverb = 0, toReverb = 0;
      const AUDX_VECTOR listener = mManager->mSystem->mListener[0].position;
      // The test runs outside mQueueCrit, on copies of the positions, so callers of enqueue and
      // retrieveOcclusion do not wait for it.
      mManager->lineTestAll(listener, at, &direct, &reverb);
      mManager->lineTestAll(at, listener, nullptr, &toReverb);
      AUDX_OS_CriticalSection_Enter(mQueueCrit);
      s->direct = direct;
      s->reverb = reverb;
      s->reverbTransmission = 1.0f - toReverb;
      s->state = 1;
      AUDX_OS_CriticalSection_Leave(mQueueCrit);
      if (stamp) stamp->stampOut(95);
      return AUDX_OK;
    }
  }
  if (stamp) stamp->stampOut(95);
  // Reached when there was nothing to test; the pause keeps an idle thread from spinning, while a
  // finished test returns at once to look for the next.
  AUDX_OS_Time_Sleep(10);
  return AUDX_OK;
}

}  // namespace AUDX
