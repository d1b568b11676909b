// The geometry manager: line tests between two points of the 3D world give
// the occlusion of the direct and the reverberated path. No operation of
// this system creates a geometry object, so its world is empty and every
// line test gives 0; the occlusion thread that would compute channel tests
// in the background starts only on a first request, which an empty world
// never makes.
#pragma once

#include "audx.h"
#include "audx_linkedlist.h"
#include "audx_soundi.h"
#include "audx_thread.h"

struct AUDX_OS_CRITICALSECTION;

namespace AUDX {

class GeometryMgr;

class OcclusionThread : public Thread {
 public:
  // One request slot per channel index.
  struct Slot {
    LinkedListNode link;
    int state = 2;  // 0 queued, 1 result ready, 2 result taken
    uint32_t handle = 0;
    AUDX_VECTOR position = {};
    float direct = 0.0f;
    float reverb = 0.0f;
    float reverbTransmission = 1.0f;
  };

  ~OcclusionThread() override;
  // Starts the thread on first use; queues the channel's test unless its
  // result waits to be taken.
  AUDX_RESULT enqueue(int index, uint32_t handle, const AUDX_VECTOR& position);
  // The slot when its result is ready (it is then taken), else null.
  Slot* retrieveOcclusion(int index);
  Slot* dequeue();
  AUDX_RESULT threadFunc() override;
  void close();

  GeometryMgr* mManager = nullptr;
  bool mStarted = false;
  Slot* mSlots = nullptr;
  int mNumSlots = 0;
  LinkedListNode mQueue;
  AUDX_OS_CRITICALSECTION* mQueueCrit = nullptr;
};

class GeometryMgr {
 public:
  static constexpr float kWorldSize = 1000.0f;

  // Occlusion of the line from `from` to `to`: 1 - the transmission of each
  // path through the world's polygons (0 for both in an empty world).
  AUDX_RESULT lineTestAll(const AUDX_VECTOR& from, const AUDX_VECTOR& to, float* direct, float* reverb);
  bool hasGeometry() const { return mGeometryCount > 0; }
  void close();
  // Memory report (category 20): the manager's record, once per tally.
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  bool mMemoryCounted = false;

  SystemI* mSystem = nullptr;
  OcclusionThread mThread;
  AUDX_OS_CRITICALSECTION* mGeometryCrit = nullptr;
  int mGeometryCount = 0;
  float mWorldSize = kWorldSize;
  // Set when geometry moved since the last system update.
  bool mChanged = false;
};

}  // namespace AUDX
