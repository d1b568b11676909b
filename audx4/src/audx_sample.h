// Sounds held in memory: the sample, whose channels may be split over mono
// sub-samples shown to callers as one interleaved block, and the software
// mixer's sample, which owns 16-byte aligned data with guard bytes on both
// sides and keeps a copy of the loop start behind the loop end.
#pragma once

#include "audx_soundi.h"

namespace AUDX {

// Waits in 2 ms sleeps until work on the sound elsewhere (a background open,
// a decode) has settled, then frees its background request.
void Sound_WaitSettled(SoundI* sound);

class Sample : public SoundI {
 public:
  static constexpr int kMaxSubSamples = 16;
  // Bytes of the shared interleave scratch a split sample locks through.
  static constexpr unsigned int kScratchBytes = 16384;

  // Bytes of the interleaved data at `offset` (at most 16 KiB through the
  // scratch for a split sample, which then holds the system's sample lock
  // until unlock).
  virtual AUDX_RESULT lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                           unsigned int* len2);
  virtual AUDX_RESULT unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
  virtual AUDX_RESULT lockInternal(unsigned int offset, unsigned int length, void** ptr1, void** ptr2,
                                   unsigned int* len1, unsigned int* len2);
  virtual AUDX_RESULT unlockInternal(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
  virtual AUDX_RESULT setBufferData(void* data);

  AUDX_RESULT release(bool freeThis = true) override;
  AUDX_RESULT setDefaults(float frequency, float volume, float pan, int priority) override;
  AUDX_RESULT setVariations(float frequency, float volume, float pan) override;
  AUDX_RESULT set3DMinMaxDistance(float min, float max) override;
  AUDX_RESULT set3DConeSettings(float inside, float outside, float outsideVolume) override;
  AUDX_RESULT setLoopCount(int count) override;
  AUDX_RESULT setLoopPoints(unsigned int start, unsigned int startUnit, unsigned int end,
                            unsigned int endUnit) override;
  AUDX_RESULT setMode(unsigned int mode) override;
  // Its own size and its split parts, then the sound's count.
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker) override;

  // Fills `length` PCM samples of the sample's memory at PCM `offset` from
  // its codec (raw bytes for a compressed sample); `read` receives the
  // samples that came. Cut short: AUDX_ERR_FILE_EOF.
  AUDX_RESULT read(unsigned int offset, unsigned int length, unsigned int* read);
  // Silence over `length` PCM samples at `offset`, wrapping at the end.
  AUDX_RESULT clear(unsigned int offset, unsigned int length);

  bool mSampleTracked = false;
  int mNumSubSamples = 0;
  Sample* mSubSample[kMaxSubSamples] = {};
  // The system's shared scratch (split samples only) and the region locked
  // through it.
  unsigned char* mInterleave = nullptr;
  unsigned int mLockLength = 0;
  unsigned int mLockOffset = 0;

 private:
  // Copies between the scratch and the sub-samples' first parts (`toScratch`
  // for lock, the reverse for unlock).
  AUDX_RESULT _interleave(unsigned int offset, unsigned int length, bool toScratch);
  // The lock-fill-unlock walk shared by read and clear.
  template <class Fill>
  AUDX_RESULT _walk(Sample* target, unsigned int offset, unsigned int bytes, unsigned int chunk, Fill fill,
                    unsigned int* total);
};

class SampleSoftware : public Sample {
 public:
  // Save areas of at most this many bytes live inside the object.
  static constexpr unsigned int kInlineSave = 8;

  AUDX_RESULT lockInternal(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                           unsigned int* len2) override;
  AUDX_RESULT unlockInternal(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2) override;
  AUDX_RESULT setBufferData(void* data) override;
  AUDX_RESULT release(bool freeThis = true) override;
  AUDX_RESULT setMode(unsigned int mode) override;
  // Its own size, its data with the guard bytes (none for the caller's own
  // memory) and a save area of its own, then the sample's count.
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker) override;

  // Puts the loop start (normal loop) or a mirror of the loop's last frames
  // (ping-pong) in the guard frames after the loop end, saving what was
  // there; puts the saved bytes back when the sound does not loop.
  AUDX_RESULT setLoopPointData();
  AUDX_RESULT restoreLoopPointData();

  bool mSoftwareTracked = false;
  unsigned char* mData = nullptr;
  void* mAllocation = nullptr;
  unsigned int mAllocationType = 0;
  unsigned char* mLoopSave = nullptr;
  unsigned char mLoopSaveInline[kInlineSave] = {};
  unsigned int mPatchedOffset = 0;
  // Bytes of 4 frames kept before and after the data (0 for block formats).
  unsigned int mGuardBytes = 0;

 private:
  void _restore();
};

}  // namespace AUDX
