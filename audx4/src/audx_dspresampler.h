// Resampling: the two kernels (no interpolation, linear) over 32.32 positions,
// the resampler unit that reads its source block by block into a ring through
// its read callback and starts, stops and pauses at exact DSP clocks, and the
// wave-table unit that resamples sample memory directly, following loops.
#pragma once

#include <atomic>
#include <cstdint>

#include "audx_dspi.h"

namespace AUDX {

// Write frames x channels floats to out, reading source at the 32.32
// position and advancing it by speed per frame (a negative speed, in two's
// complement, reads backwards).
void AUDX_Resampler_NoInterp(float* out, unsigned int frames, const void* source, AUDX_SOUND_FORMAT format,
                             uint64_t* position, const uint64_t* speed, int channels);
void AUDX_Resampler_Linear(float* out, unsigned int frames, const void* source, AUDX_SOUND_FORMAT format,
                           uint64_t* position, const uint64_t* speed, int channels);

constexpr uint64_t kSpeedOne = 1ull << 32;

// What the owning voice sets for a resampler or wave table.
struct AUDX_DSP_PLAYSTATE {
  unsigned long long startclock;
  unsigned long long endclock;
  unsigned long long pauseclock;
  unsigned int mode;
  unsigned int loopstart;
  unsigned int looplength;
  unsigned int endtick;
  int reserved;
};

// Voice mode bits the units follow.
constexpr unsigned int kModeLoopNormal = 0x2;
constexpr unsigned int kModeLoopBidi = 0x4;

class DSPResampler : public DSPFilter {
 public:
  static constexpr int kGuard = 4;

  AUDX_RESULT execute(float* buffer, float** data, unsigned int* length, int channels, int* outchannels,
                      AUDX_SPEAKERMODE mode, unsigned int tick) override;
  using DSPFilter::execute;
  AUDX_RESULT alloc(const AUDX_DSP_DESCRIPTION_EX* description) override;
  AUDX_RESULT setPosition(unsigned int position, bool recurse) override;
  AUDX_RESULT release(bool freeThis) override;
  using DSPFilter::release;
  // This kind reads its source itself: no graph inputs.
  AUDX_RESULT addInput(DSPI* input, DSPConnectionI** connection) override;

  void setFrequency(float frequency);
  AUDX_RESULT setFinished(bool finished, bool immediate);
  AUDX_RESULT getFinished(bool* finished) const;

  uint64_t mPosition = 0;
  // mPosition's whole frames, for readers outside the DSP critical section.
  PublishedPosition mPublished;
  uint64_t mSpeed = 0;
  float mFrequency = 0.0f;
  int mOutputRate = 0;
  uint64_t mRingPosition = 0;
  void* mRingMemory = nullptr;
  unsigned char* mRing = nullptr;
  int mRingChannels = 0;
  int mBlockLength = 0;
  int mRingLength = 0;
  int mWritePosition = 0;
  int mEndPosition = -1;
  int mFillsPending = 2;
  DSPI* mClockUnit = nullptr;
  int mDirection = 0;
  int mLength = -1;
  int mLoopCount = 0;
  AUDX_DSP_PLAYSTATE mPlayStateData{};
  AUDX_DSP_PLAYSTATE* mPlayState = nullptr;
  // Data that ends inside a block falls away instead of stopping dead (as
  // a voice's wave table does); set for a voice's codec unit.
  bool mFallAtEnd = false;
  // Frames a read delivered before its source ended (set by the source when
  // its read fails partway; -1: the whole block counts).
  int mReadFrames = -1;

 protected:
  // Zeroes the block for the clocks; returns the frames left to produce and
  // the offset of the first one.
  void applyClocks(float* target, unsigned int length, int channels, unsigned int tick, unsigned int* remaining,
                   unsigned int* offset);
  unsigned int frameBytes() const;
};

// A resampler whose source is its graph inputs: it pulls them a block at a
// time into its ring (float frames of the channel count they produce) and
// resamples that ring like the plain kind.
class DSPResamplerMultiInput : public DSPResampler {
 public:
  AUDX_RESULT execute(float* buffer, float** data, unsigned int* length, int channels, int* outchannels,
                      AUDX_SPEAKERMODE mode, unsigned int tick) override;
  using DSPResampler::execute;
  AUDX_RESULT alloc(const AUDX_DSP_DESCRIPTION_EX* description) override;
  // Takes the input and starts the ring again.
  AUDX_RESULT addInput(DSPI* input, DSPConnectionI** connection) override;

  // Channels one ring frame may hold (the ring's sizing).
  int mRingCapacity = 0;
};

// The sample a wave table plays: its memory, format, channel count and
// length in frames, and whether guard frames follow the data (the library's
// own sample memory) or nothing may be read past it (the caller's).
struct AUDX_WAVETABLE_SOURCE {
  const void* data;
  AUDX_SOUND_FORMAT format;
  int channels;
  unsigned int length;
  bool guarded;
};

class DSPWaveTable : public DSPI {
 public:
  AUDX_RESULT execute(float* buffer, float** data, unsigned int* length, int channels, int* outchannels,
                      AUDX_SPEAKERMODE mode, unsigned int tick) override;
  using DSPI::execute;
  AUDX_RESULT alloc(const AUDX_DSP_DESCRIPTION_EX* description) override;
  // The description of a wave-table unit ("AUDX WaveTable Unit").
  static const AUDX_DSP_DESCRIPTION_EX* description();

  void setFrequency(float frequency);
  // Lets the frame before `offset` fall to 0 over the `remaining` frames after it.
  // Set for a voice's wave table: data that ends inside a block falls away.
  bool mFallAtEnd = false;
  // Frames a read delivered before its source ended (set by the source when
  // its read fails partway; -1: the whole block counts).
  int mReadFrames = -1;
  static void fallAfter(float* out, unsigned int offset, unsigned int remaining, int ch);
  AUDX_RESULT setFinished(bool finished, bool immediate);
  AUDX_RESULT getFinished(bool* finished) const;
  // Stores min(position, length) as the position the next pull starts from.
  AUDX_RESULT setPendingPosition(unsigned int position);

  uint64_t mPosition = 0;
  int mPendingPosition = -1;
  // The pending position while there is one, else mPosition's whole frames,
  // for readers outside the DSP critical section.
  PublishedPosition mPublished;
  // Stores the position above after a change to mPosition or the pending one.
  void publishPosition() {
    mPublished.store(mPendingPosition >= 0 ? static_cast<unsigned int>(mPendingPosition)
                                           : static_cast<unsigned int>(mPosition >> 32));
  }
  uint64_t mSpeed = 0;
  int mDirection = 0;
  float mFrequency = 0.0f;
  const AUDX_WAVETABLE_SOURCE* mSource = nullptr;
  // How far (32.32 frames) ahead of the position a stream's ring holds
  // decoded data: reads stop there with silence until the refill adds more.
  // kUnbounded for any other source.
  static constexpr uint64_t kUnbounded = ~0ull;
  uint64_t mReadable = kUnbounded;
  // The voice's loop: mode bits, loop start and length (frames), loop count
  // (-1 for ever, 0 no more).
  unsigned int mMode = 0;
  unsigned int mLoopStart = 0;
  unsigned int mLoopLength = 0;
  int mLoopCount = 0;
  // A ping-pong loop turns on its end frame, which a pass then plays once: a
  // round trip takes twice the loop's length less one frame (IT's rule).
  // Else it turns past it, a round trip of twice the length.
  bool mTurnOnEndFrame = false;
  unsigned long long mStartClock = 0;
  unsigned long long mEndClock = 0;
  unsigned long long mPauseClock = 0;
  unsigned int mEndTick = 0xFFFFFFFFu;
  DSPI* mClockUnit = nullptr;
};

}  // namespace AUDX
