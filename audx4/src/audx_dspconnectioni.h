// An edge of the mixing graph: mixes an input unit's block into an output
// unit's buffer through a level matrix (at most 2 rows, 16 columns) with a
// volume, moving to new levels over a 64-frame linear ramp.
//
// Sharing with the mixer thread: the owner changes targets, volume and the
// ramp while the mixer may be mixing the connection. Every level cell, the
// volume and the ramp count are read and written as relaxed atomics (the mix
// copies them into locals once per call and stores the ramp's progress
// back); a change lands within one block and the ramp absorbs it.
#pragma once

#include "audx.h"
#include "audx_dsptail.h"
#include "audx_linkedlist.h"

namespace AUDX {

class DSPI;
class MemoryTracker;

// Adds in (mono) to interleaved stereo out: out[2f] += left * in[f],
// out[2f+1] += right * in[f]. `out` must be 16-byte aligned.
void AUDX_DSP_Connection_MixMonoToStereo_SIMD(const float* in, float* out, unsigned int frames, float left, float right);
// Adds stereo in to stereo out with a gain per side.
void AUDX_DSP_Connection_MixStereoToStereo_SIMD(const float* in, float* out, unsigned int frames, float left,
                                                float right);
// The same sums without vector instructions, lane for lane.
void AUDX_DSP_Connection_MixMonoToStereo_Scalar(const float* in, float* out, unsigned int frames, float left,
                                                float right);
void AUDX_DSP_Connection_MixStereoToStereo_Scalar(const float* in, float* out, unsigned int frames, float left,
                                                  float right);

class DSPConnectionI {
 public:
  static constexpr int kMaxRows = 2;
  static constexpr int kMaxColumns = 16;
  static constexpr int kRampFrames = 64;
  // Levels, volumes and ramp sums below this count as 0.
  static constexpr float kSilence = 0.00002f;

  DSPConnectionI();
  virtual ~DSPConnectionI() = default;
  virtual AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);

  // Takes target, current and delta runs of `columns` floats for each of its
  // first two rows from the cursor (columns is at least rows).
  void init(float*& cursor, int rows, int columns);
  void reset();
  void setUnity();
  AUDX_RESULT setLevels(const float* levels, int count);
  AUDX_RESULT getLevels(float* levels, int count) const;
  AUDX_RESULT setMix(float volume);
  AUDX_RESULT setPan(float pan, int rows, int columns, AUDX_SPEAKERMODE mode);
  AUDX_RESULT rampTo();
  // Frames over which later level changes glide (1 to 32767; kRampFrames
  // after `reset`).
  void setRampFrames(int frames);
  // Ends a ramp at once: current levels = target x volume, no deltas.
  void snapRamp();
  // 0 for a plain unity pass of `channels` channels; AUDX_ERR_INVALID_PARAM
  // when the counts differ; AUDX_ERR_PAN while ramping or with other levels.
  AUDX_RESULT checkUnity(int inchannels, int channels) const;
  AUDX_RESULT copy(const DSPConnectionI* source);
  // Adds `frames` frames of in (interleaved) into out through the levels.
  AUDX_RESULT mix(float* out, const float* in, int outchannels, int inchannels, unsigned int frames);
  AUDX_RESULT mixAndRamp(float* out, const float* in, int outchannels, int inchannels, unsigned int frames);

  // Mixer side: records what the input's last frame (`last`, interleaved)
  // and the one before it (null with a one-frame block) added to the output
  // at `tick`, through the levels or unchanged (unity).
  void noteSounded(const float* last, const float* before, int outchannels, int inchannels, bool unity,
                   unsigned int tick);
  // The input gave nothing: a connection that sounded at `lastTick` (its
  // output unit's previous pull) hands its last frame to the tail.
  void fallSilent(DSPTail* tail, unsigned int lastTick);
  // Restarts the levels from 0, ramping up to target x volume.
  void rampFromSilence();
  // 0 never mixed, 1 mixed in its output's last pull, 2 fallen silent since.
  unsigned char sounding() const { return mSounding; }

  float volume() const;
  int rampCount() const;
  // Whether levels were set (the owner sets them while the mixer reads).
  short levelsSet() const;
  void markLevelsSet();
  float target(int r, int c) const;
  float current(int r, int c) const;
  int rows() const { return mRows; }
  int columns() const { return mColumns; }

  bool mCounted = false;
  LinkedListNode mInputNode;   // in the output unit's input list
  LinkedListNode mOutputNode;  // in the input unit's output list
  LinkedListNode* mPoolNode = nullptr;
  short mRows = 0;
  short mColumns = 0;
  float* mLevel[kMaxRows] = {};
  float* mLevelCurrent[kMaxRows] = {};
  float* mLevelDelta[kMaxRows] = {};
  DSPI* mInputUnit = nullptr;
  DSPI* mOutputUnit = nullptr;
  short mRampCount = 0;
  short mRampFrames = kRampFrames;
  short mLevelsSet = 0;
  float mVolume = 1.0f;
  unsigned int mReserved = 0;
  float mLastOut[DSPTail::kMaxChannels] = {};
  float mLastStep[DSPTail::kMaxChannels] = {};
  short mLastOutChannels = 0;
  unsigned char mSounding = 0;
  unsigned int mSoundedTick = 0;

 private:
  int _storedRows() const { return mRows < kMaxRows ? mRows : kMaxRows; }
  void _setTarget(int r, int c, float v);
};

}  // namespace AUDX
