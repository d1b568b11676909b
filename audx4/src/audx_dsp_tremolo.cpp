// "AUDX Tremolo": a shaped low-frequency amplitude modulator. Each cycle
// rests low, rises through a 17-point shape table, holds full level and
// falls back; channels can be spread in phase. The level is evaluated only at
// breakpoints and otherwise advances by a per-sample increment.
#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

// Scales interleaved audio by a slow periodic level, one level per channel, and keeps sudden
// changes from clicking. tremSet only stores values in `pending`; tremRead compares them with
// `active`, rebuilds what depends on each changed value, and then processes the block. Three
// derived stages build on each other: cycle points as fractions, the same points in samples, and
// each channel's position, so they must be refreshed in that order. Within a block, rampValues
// gives a channel its level, its per-sample increment and the next position where these must be
// worked out again. Long stretches between such positions run through tremRamp, and single frames
// handle breakpoints and the wrap of the cycle.
AUDX_DSP_PARAMETERDESC gTremoloParams[8] = {
    {0.01f, 20.0f, 5.0f, "Frequency", "Hz", "LFO frequency in Hz.  0.01 to 20.  Default = 5."},
    {0.0f, 1.0f, 1.0f, "Depth", "", "Tremolo depth.  0 to 1.  Default = 1."},
    {0.0f, 1.0f, 0.0f, "Shape", "", "LFO shape morph between triangle and sine.  0 to 1.  Default = 0."},
    {-1.0f, 1.0f, 0.0f, "Skew", "", "Time-skewing of LFO cycle.  -1 to 1.  Default = 0."},
    {0.0f, 1.0f, 0.5f, "Duty", "", "LFO on-time.  0 to 1.  Default = 0.5."},
    {0.0f, 1.0f, 0.0f, "Square", "", "Flatness of the LFO shape.  0 to 1.  Default = 0."},
    {0.0f, 1.0f, 0.0f, "Phase", "", "Instantaneous LFO phase.  0 to 1.  Default = 0."},
    {-1.0f, 1.0f, 0.0f, "Spread", "", "Rotation / auto-pan effect.  -1 to 1.  Default = 0."},
};

enum TremoloParam { kFrequency, kDepth, kShape, kSkew, kDuty, kSquare, kPhase, kSpread };
enum TremoloPoint { kRiseStart, kRiseEnd, kFallStart, kFallEnd };

// Phase offsets in cycles by channel count, later multiplied by minus the spread. In stereo a
// spread of 1 puts the two channels at +0.25 and -0.25, half a cycle apart. Channels with offset 0
// follow the phase parameter alone.
struct TremoloPhaseMap {
  int channels;
  float offset[8];
};
const TremoloPhaseMap kTremoloPhaseMap[4] = {
    {2, {-0.25f, 0.25f}},
    {4, {-0.125f, 0.125f, -0.375f, 0.375f}},
    {6, {-0.2f, 0.2f, 0.0f, 0.0f, -0.4f, 0.4f}},
    {8, {-0.143f, 0.143f, 0.0f, 0.0f, -0.429f, 0.429f, -0.286f, 0.286f}},
};

}  // namespace

struct DSPTremolo::State {
  static constexpr int kChannels = fx::kStateChannels;
  bool counted = false;
  // `pending` is what tremSet last stored, and `active` is what the derived fields below were
  // computed from. A difference between the two is how tremRead finds out what to rebuild.
  float pending[8] = {};
  float active[8] = {};
  bool phaseSet = false;
  float point[4] = {};
  int pointSamples[4] = {};
  float period = 0;
  // The period is rarely a whole number of samples. `whole` is the length of a normal cycle,
  // `fraction` the part left over, and `accumulator` gathers that part until a cycle has to be one
  // sample longer. `extra` counts the channel wraps that still have to take that longer cycle.
  int whole = 0;
  float fraction = 0, accumulator = 0;
  int extra = 0;
  float riseStep = 0, fallStep = 0, depthPerRise = 0, depthPerFall = 0;
  float minLevel = 0, inversePeriod = 0;
  int position[kChannels] = {};
  float level[kChannels] = {};
  float increment[kChannels] = {};
  // The position at which rampValues must run again for the channel. A value of 0 stands for the
  // start of the next cycle.
  int next[kChannels] = {};
  float table[17] = {};
  int rate = 0;
  int channels = 0;

  float depth() const { return active[kDepth]; }
  float L(int i) const { return minLevel + depth() * table[i]; }
  // Slopes are level change per sample: the table difference times depth, divided by the samples
  // in one sixteenth of the ramp. The top index has no segment after it, so it gives 0 instead of
  // reading past the table.
  float riseSlope(int i) const { return i >= 16 ? 0.0f : (table[i + 1] - table[i]) * depthPerRise; }
  float fallSlope(int i) const { return i <= 0 ? 0.0f : (table[i - 1] - table[i]) * depthPerFall; }

  // Blends a straight line with a raised sine, both running from 0 at index 0 to 1 at index 16.
  // The end points are therefore the same for any shape, and only the curve between them changes.
  // At index 4 the line gives 0.25 and the sine about 0.146.
  void buildTable() {
    const float s = active[kShape];
    for (int i = 0; i <= 16; ++i)
      table[i] = (1.0f - s) * static_cast<float>(i) / 16.0f +
                 s * (0.5f + 0.5f * std::sin(-3.1415927f / 2.0f + static_cast<float>(i) * 3.1415927f / 16.0f));
  }
  // Places the ramps in a cycle of length 1. `h` and `e` are the middles of the rise and the fall,
  // and e - h works out to the duty whatever the skew. The half widths `i` and `g` shrink to 0 as
  // square reaches 1, which turns both ramps into jumps. With the defaults h = 0.25, e = 0.75 and
  // i = g = 0.25, so the points are 0, 0.5, 0.5 and 1: the level rises for half the cycle and
  // falls for the other half.
  void updateCycle() {
    const float c = 0.5f + 0.5f * active[kSkew];
    const float duty = active[kDuty], sq = active[kSquare];
    const float h = c * (1.0f - duty);
    const float e = c + duty * (1.0f - c);
    const float i = std::fmin(h, c - h) * (1.0f - sq);
    const float g = std::fmin(e - c, 1.0f - e) * (1.0f - sq);
    point[kRiseStart] = h - i;
    point[kRiseEnd] = h + i;
    point[kFallStart] = e - g;
    point[kFallEnd] = e + g;
  }
  void updateDepthSteps() {
    minLevel = 1.0f - depth();
    // A ramp without length has a step of 0; its slope is set to 0 here so that nothing divides by
    // it.
    depthPerRise = riseStep > 0.0f ? depth() / riseStep : 0.0f;
    depthPerFall = fallStep > 0.0f ? depth() / fallStep : 0.0f;
  }
  void updateTiming() {
    // Positions are turned into fractions of the old period before it is overwritten, and back
    // into samples below, so a frequency change keeps each channel at the same place in its cycle.
    // At creation the period is still 0, and the fractions are then 0.
    float posFraction[kChannels], nextFraction[kChannels];
    for (int c = 0; c < kChannels; ++c) {
      posFraction[c] = period > 0.0f ? static_cast<float>(position[c]) / period : 0.0f;
      nextFraction[c] = period > 0.0f ? static_cast<float>(next[c]) / period : 0.0f;
    }
    period = static_cast<float>(rate) / active[kFrequency];
    whole = static_cast<int>(period);
    if (whole < 1) whole = 1;
    // At 44100 Hz and 8 Hz the period is 5512.5, so `whole` is 5512 and `fraction` 0.5, and every
    // second cycle gets one more sample.
    fraction = period - static_cast<float>(whole);
    inversePeriod = 1.0f / period;
    accumulator = 0.0f;
    extra = 0;
    // Samples in one of the sixteen segments of a ramp, kept as a float so that rounding does not
    // add up along the ramp. At 48000 Hz with the defaults the period is 9600 and a step is 0.5 *
    // 9600 / 16 = 300.
    riseStep = (point[kRiseEnd] - point[kRiseStart]) * period / 16.0f;
    fallStep = (point[kFallEnd] - point[kFallStart]) * period / 16.0f;
    if (riseStep <= 0.0f) riseStep = 0.0f;
    if (fallStep <= 0.0f) fallStep = 0.0f;
    updateDepthSteps();
    for (int i = 0; i < 4; ++i) pointSamples[i] = static_cast<int>(period * point[i]);
    for (int c = 0; c < kChannels; ++c) {
      position[c] = static_cast<int>(posFraction[c] * period);
      // Rounding or the shorter `whole` can leave a position outside the cycle, which would then
      // start again from 0.
      if (position[c] >= whole || position[c] < 0) position[c] = 0;
      next[c] = static_cast<int>(nextFraction[c] * period);
      if (next[c] >= whole || next[c] < 0) next[c] = 0;
    }
  }
  void applyPhase() {
    const float* map = nullptr;
    for (const TremoloPhaseMap& m : kTremoloPhaseMap)
      if (m.channels == channels) map = m.offset;
    const int n = channels < kChannels ? channels : kChannels;
    for (int c = 0; c < n; ++c) {
      const float offset = map ? map[c] : 4.0f / static_cast<float>(channels);
      // Needs the current `period` and `whole`, so it must follow updateTiming. With phase 0,
      // spread 1 and a period of 9600, the left channel lands on 2400 and the right on -2400,
      // which the lines below wrap to 7200.
      int p = static_cast<int>((active[kPhase] - active[kSpread] * offset) * period);
      p %= whole;
      if (p < 0) p += whole;
      position[c] = p;
    }
  }
  // Computes the exact level at any position without using the running sums, which makes it fit
  // for jumping into the middle of a ramp. In the example with steps of 300, position 1000 gives k
  // = 3 with its segment at 900, so the level is 3/16 + 100/4800 = 0.208.
  float lfoLevel(int pos) const {
    const int rs = pointSamples[kRiseStart], re = pointSamples[kRiseEnd];
    const int fs = pointSamples[kFallStart], fe = pointSamples[kFallEnd];
    if (pos < rs || pos >= fe) return 1.0f - depth();
    if (pos >= re && pos < fs) return 1.0f;
    if (pos < re) {
      // The tests above have already settled that `pos` lies inside a ramp at least one sample
      // long, so the divisor here and in the fall below is not 0.
      const int k = ((pos - rs) * 16) / (re - rs);
      return L(k) + (static_cast<float>(pos) - (static_cast<float>(rs) + static_cast<float>(k) * riseStep)) * riseSlope(k);
    }
    const int k = ((pos - fs) * 16) / (fe - fs);
    return L(16 - k) +
           (static_cast<float>(pos) - (static_cast<float>(fs) + static_cast<float>(k) * fallStep)) * fallSlope(16 - k);
  }
  // Sets the channel up for the stretch that starts at its current position: level, increment and
  // the position at which the stretch ends. It must run whenever a position reaches `next`, or the
  // old slope would carry on past its segment.
  void rampValues(int c) {
    const int pos = position[c];
    const int rs = pointSamples[kRiseStart], re = pointSamples[kRiseEnd];
    const int fs = pointSamples[kFallStart], fe = pointSamples[kFallEnd];
    int nx;
    if (pos < rs || pos >= fe) {
      level[c] = 1.0f - depth();
      increment[c] = 0.0f;
      nx = rs;
    } else if (pos >= re && pos < fs) {
      level[c] = 1.0f;
      increment[c] = 0.0f;
      nx = fs;
    } else {
      const bool rise = pos < re;
      const int start = rise ? rs : fs, end = rise ? re : fe;
      const float step = rise ? riseStep : fallStep;
      const int k = ((pos - start) * 16) / (end - start);
      const float slope = rise ? riseSlope(k) : fallSlope(16 - k);
      // The last segment ends exactly on the breakpoint; the others end on the rounded multiple of
      // the step. With steps of 300 and k = 3 the next stop is 1200.
      nx = k == 15 ? end : start + static_cast<int>(0.5f + static_cast<float>(k + 1) * step);
      const int segment = start + static_cast<int>(0.5f + static_cast<float>(k) * step);
      increment[c] = slope;
      // The level is recomputed only when the channel stands off a segment start, and is set to
      // the end value at the start of a ramp. On an inner segment start the summed level is kept,
      // so a small rounding difference does not become a step in the sound.
      if (pos != segment) level[c] = lfoLevel(pos);
      else if (k == 0) level[c] = rise ? L(0) : L(16);
    }
    // A breakpoint at or after the cycle's end is reached through the wrap, so it is stored as 0.
    next[c] = nx >= whole ? 0 : nx;
  }
};

namespace {

using TREM = DSPTremolo::State;

AUDX_RESULT tremCreate(AUDX_DSP_STATE* state) {
  TREM* e = fx::constructEffect<TREM>(state);
  AUDX_RESULT r = fx::applyDefaults(state);
  if (r != AUDX_OK) return r;
  // Taking the defaults over at once means the first read finds no parameter to rebuild.
  // `channels` is still 0 then, so that read does apply the phase and fade in.
  for (int i = 0; i < 8; ++i) e->active[i] = e->pending[i];
  r = fx::outputFormat(state, &e->rate);
  if (r != AUDX_OK) return r;
  e->buildTable();
  e->updateCycle();
  e->updateTiming();
  return AUDX_OK;
}

AUDX_RESULT tremReset(AUDX_DSP_STATE* state) {
  if (TREM* e = fx::effectOf<TREM>(state)) {
    for (int c = 0; c < TREM::kChannels; ++c) {
      e->position[c] = e->next[c] = 0;
      e->level[c] = e->increment[c] = 0.0f;
    }
    e->phaseSet = false;
  }
  return AUDX_OK;
}

// State holds only plain members and owns no memory, so there is nothing to give back here.
AUDX_RESULT tremRelease(AUDX_DSP_STATE*) { return AUDX_OK; }

// Frames [0, span) of channels 0 .. n - 1 scaled by levels that each step
// by its increment a frame. With N > 0 (N channels, all of them) the frames
// run one after another with every channel's level in a register, so the
// channels' additions overlap; otherwise a channel at a time. Each channel
// sees the same products and sums either way.
template <int N>
void tremRamp(const float* x, float* y, unsigned int span, int inch, int n, float* level, const float* increment) {
  if constexpr (N > 0) {
    float l[N], d[N];
    for (int c = 0; c < N; ++c) {
      l[c] = level[c];
      d[c] = increment[c];
    }
    for (unsigned int k = 0; k < span; ++k)
      for (int c = 0; c < N; ++c) {
        y[static_cast<size_t>(k) * N + c] = x[static_cast<size_t>(k) * N + c] * l[c];
        l[c] += d[c];
      }
    // The levels go back to the state so that the next stretch carries on where this one stopped.
    for (int c = 0; c < N; ++c) level[c] = l[c];
  } else {
    for (int c = 0; c < n; ++c) {
      float v = level[c];
      const float step = increment[c];
      for (unsigned int k = 0; k < span; ++k) {
        y[static_cast<size_t>(k) * inch + c] = x[static_cast<size_t>(k) * inch + c] * v;
        v += step;
      }
      level[c] = v;
    }
  }
}

AUDX_RESULT tremRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int outch) {
  TREM* e = fx::effectOf<TREM>(state);
  if (!e || !in) return AUDX_OK;
  int rate = e->rate;
  fx::outputFormat(state, &rate);
  bool timing = false, phase = false, cycle = false, smooth = false;
  if (inch != e->channels) {
    e->channels = inch;
    // A new channel count changes the offsets of applyPhase, so positions are set again and the
    // level glides to them.
    phase = smooth = true;
  }
  if (rate != e->rate && rate > 0) {
    e->rate = rate;
    timing = smooth = true;
  }
  for (int i = 0; i < 8; ++i) {
    if (e->active[i] == e->pending[i]) continue;
    e->active[i] = e->pending[i];
    smooth = true;
    switch (i) {
      case kFrequency: timing = true; break;
      case kDepth: e->updateDepthSteps(); break;
      case kShape: e->buildTable(); break;
      case kSkew:
      case kDuty:
      case kSquare: cycle = timing = true; break;
      case kSpread: phase = true; break;
      // A changed phase value only becomes active here. The jump itself goes through `phaseSet`,
      // which tremSet raises for any value above 0, even one equal to the last.
      default: break;
    }
  }
  if (e->phaseSet) {
    e->phaseSet = false;
    phase = smooth = true;
  }
  // The order matters: updateTiming scales the points that updateCycle sets, and applyPhase uses
  // the period that updateTiming sets.
  if (cycle) e->updateCycle();
  if (timing) e->updateTiming();
  if (phase) e->applyPhase();

  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  if (!mask) {
    fx::copyFrames(out, in, length, outch);
    return AUDX_OK;
  }
  const int n = inch < TREM::kChannels ? inch : TREM::kChannels;
  // Channels beyond those the state has room for pass through without modulation.
  for (int c = n; c < inch; ++c) fx::copyChannel(out, in, length, inch, c);
  if (!length) return AUDX_OK;
  for (int c = 0; c < n; ++c) {
    if (smooth) {
      // After a change each channel runs in a straight line from its present level towards the
      // exact level 128 samples ahead, in place of a jump. From level 0 to a target of 0.5 the
      // increment is 0.0039.
      int nx = e->position[c] + 128;
      if (nx >= e->whole) nx = 0;
      e->next[c] = nx;
      e->increment[c] = (e->lfoLevel(nx) - e->level[c]) * (1.0f / 128.0f);
    } else {
      e->rampValues(c);
    }
  }
  unsigned int f = 0;
  while (f < length) {
    // Frames before any channel reaches its next breakpoint or the cycle's
    // end only ramp each level: run those a channel at a time.
    unsigned int span = length - f;
    // The stretch is the shortest distance any channel has to its next breakpoint or to the last
    // sample of its cycle. With 512 frames left, one channel 200 samples before a breakpoint and
    // another at 9590 of 9600, the span is 9. The last sample is left out on purpose, because the
    // wrap is handled by the single-frame path below.
    for (int c = 0; c < n && span; ++c) {
      const int pos = e->position[c], nx = e->next[c];
      if (nx == pos && f > 0) span = 0;
      else if (nx > pos && static_cast<unsigned int>(nx - pos) < span) span = static_cast<unsigned int>(nx - pos);
      const int toEnd = e->whole - 1 - pos;
      if (toEnd <= 0) span = 0;
      else if (static_cast<unsigned int>(toEnd) < span) span = static_cast<unsigned int>(toEnd);
    }
    if (span) {
      const float* x = in + static_cast<size_t>(f) * inch;
      float* y = out + static_cast<size_t>(f) * inch;
      // The version with a fixed width takes the channel count as the distance between frames, so
      // it may be used only when every input channel is modulated.
      fx::byWidth(n == inch ? n : 0, fx::activeMask(0xFFFF, n), [&](auto width) {
        tremRamp<decltype(width)::value>(x, y, span, inch, n, e->level, e->increment);
      });
      for (int c = 0; c < n; ++c) e->position[c] += static_cast<int>(span);
      f += span;
      continue;
    }
    const float* x = in + static_cast<size_t>(f) * inch;
    float* y = out + static_cast<size_t>(f) * inch;
    for (int c = 0; c < n; ++c) {
      // For the first frame the set-up before the loop has already been done, and repeating it
      // would overwrite the glide.
      if (f > 0 && e->position[c] == e->next[c]) e->rampValues(c);
      y[c] = x[c] * e->level[c];
      e->level[c] += e->increment[c];
      if (++e->position[c] >= e->whole) {
        // Channel 0 alone keeps the account of the fraction. When it reaches a full sample,
        // `extra` lets the following wraps start at -1 in place of 0, which makes those cycles one
        // sample longer and keeps the average frequency right.
        if (c == 0) {
          e->accumulator += e->fraction;
          if (e->accumulator >= 1.0f) {
            e->accumulator -= 1.0f;
            e->extra = e->channels;
          }
        }
        if (e->extra > 0) {
          --e->extra;
          e->position[c] = -1;
        } else {
          e->position[c] = 0;
        }
      }
    }
    ++f;
  }
  return AUDX_OK;
}

AUDX_RESULT tremSet(AUDX_DSP_STATE* state, int index, float value) {
  TREM* e = fx::effectOf<TREM>(state);
  if (!e) return AUDX_ERR_INVALID_PARAM;
  // The mixer reads what is stored here: it waits for the store.
  fx::DSPLockScope lock(state);
  if (index < 0 || index > 7) return AUDX_OK;
  e->pending[index] = value;
  // A value of 0 moves no positions, so setting the default phase does not restart the cycle.
  if (index == kPhase && value > 0.0f) e->phaseSet = true;
  return AUDX_OK;
}

AUDX_RESULT tremGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  TREM* e = fx::effectOf<TREM>(state);
  if (!e || index < 0 || index > 7) return AUDX_OK;
  // Reports the stored request, so a caller reads back its own value even before the mixer has
  // taken it over.
  fx::putValue(value, e->pending[index]);
  fx::putText(text, "%.02f", e->pending[index]);
  return AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPTremolo::getDescriptionEx() {
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<TREM>(
      "AUDX Tremolo", AUDX_DSP_TYPE_TREMOLO, gTremoloParams,
      {tremCreate, tremRelease, tremReset, tremRead, tremSet, tremGet, fx::reportNoMemory<TREM>, nullptr});
  return &d;
}

}  // namespace AUDX
