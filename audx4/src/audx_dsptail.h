// What keeps a cut from clicking. When an input stops sounding between two
// blocks (stopped, paused, finished, disconnected), its last frame and the
// step into it (per output channel) go to its output unit's tail, which
// carries the wave on from there: the value falls to 0 along a raised cosine
// over kFrames frames while the step dies out over the first kSlopeFrames,
// so neither the value nor its slope jumps. An input that sounds again after
// falling silent starts its levels from 0 and ramps up.
#pragma once

namespace AUDX {

class DSPTail {
 public:
  static constexpr int kMaxChannels = 16;
  static constexpr int kFrames = 64;
  static constexpr int kSlopeFrames = 16;
  // The carried step is held to this, bounding what it adds (about 2.4x).
  static constexpr float kMaxSlope = 0.2f;

  // Adds a last frame and the step into it (one value per output channel)
  // to what the tail is still playing and restarts the fall from the sum.
  void add(const float* frame, const float* step, int channels);
  // Adds the next `frames` frames of the fall into out (interleaved,
  // `channels` per frame). False when nothing was left to add.
  bool mix(float* out, int channels, unsigned int frames);
  bool active() const { return mFrames > 0; }
  void clear() { mFrames = 0; }

 private:
  float at(int c, int j) const;
  float mValue[kMaxChannels] = {};
  float mSlope[kMaxChannels] = {};
  int mChannels = 0;
  int mFrames = 0;  // frames still to play
  int mDone = 0;    // frames played since the last cut
};

}  // namespace AUDX
