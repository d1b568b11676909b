// Level matrices lent to the channels that use explicit speaker levels (one
// entry per system channel, matrices kept for reuse), and the 3D listener.
#pragma once

#include "audx.h"

namespace AUDX {

class MemoryTracker;
class SystemI;

class SpeakerLevelsPool {
 public:
  SpeakerLevelsPool() = default;
  virtual ~SpeakerLevelsPool();
  virtual AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);

  void setSystem(SystemI* system) { mSystem = system; }
  // A cleared matrix of speakers x maximum input channels floats, reusing a
  // free one first. AUDX_ERR_MEMORY leaves the pool as it was.
  AUDX_RESULT alloc(float** levels);
  // The matrix goes back to the pool (kept for the next alloc).
  AUDX_RESULT free(float* levels);
  // Frees every matrix and the entries.
  AUDX_RESULT release();
  // Floats in one matrix: output channels (6 in prologic) x max input channels.
  unsigned int matrixFloats() const;

 private:
  struct Entry {
    bool inUse;
    float* levels;
  };
  bool mCounted = false;
  Entry* mEntries = nullptr;
  int mNumEntries = 0;
  SystemI* mSystem = nullptr;
};

// One 3D listener with its previous values and change marks.
struct Listener {
  Listener();
  float position[3], lastPosition[3];
  float velocity[3], lastVelocity[3];
  float up[3], lastUp[3];
  float forward[3], lastForward[3];
  float right[3];
  bool moved;
  bool rotated;
};

}  // namespace AUDX
