// "SFX Reverb": the environmental reverb behind the reverb environments. The
// input is summed to mono, shaped by two high-frequency one-poles and a low
// shelf, and fed to a main delay line; early reflections come through two
// all-pass diffusers and a seven-tap line, the late reverberation from eight
// damped feedback lines mixed by three stages of plane rotations. Parameter
// changes are applied by the unit's update, which the core runs with its
// queued graph edits; changed values ramp linearly over one block.
#include <cstdint>

#include "audx_dsp_effect.h"

namespace AUDX {

namespace {

// The row order is the parameter index that sfxSet and sfxGet switch on, so inserting or moving a
// row means renumbering both. The first two numbers of a row are its range, the third its default.
AUDX_DSP_PARAMETERDESC gSfxParams[15] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "Dry Level"},
    {-10000.0f, 0.0f, -10000.0f, "Room", "mB", "Room"},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "Room HF"},
    {0.0f, 10.0f, 0.0f, "Room Rolloff", "", "Room Rolloff Factor"},
    {0.1f, 20.0f, 1.0f, "Decay Time", "s", "Decay Time"},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "Decay HF Ratio"},
    {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", "Reflections"},
    {0.0f, 0.3f, 0.02f, "Reflect Delay", "", "Reflections Delay"},
    {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", "Reverb"},
    {0.0f, 0.1f, 0.04f, "Reverb Delay", "s", "Reverb Delay"},
    {0.0f, 100.0f, 100.0f, "Diffusion", "%", "Diffusion"},
    {0.0f, 100.0f, 100.0f, "Density", "%", "Density"},
    {20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz", "HF Reference"},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", "Room LF"},
    {20.0f, 1000.0f, 250.0f, "LF Reference", "Hz", "LF Reference"},
};

// Not freely tunable: the rotation pairs, the eight early outputs and the nine main taps in the
// engine are written out for eight lines.
constexpr int kSfxLines = 8;
// 1/sqrt(8), so that eight uncorrelated contributions of equal power add up to the power of one.
constexpr float kSfxInvSqrt8 = 0.35355338f;

// The listener property record and the low-frequency record.
struct SfxProps {
  // Levels are whole millibels, delays and decay times are seconds, diffusion and density are
  // percentages. The field order matters to the positional initialiser in sfxCreate.
  int room, roomHF;
  float rolloff, decayTime, decayHFRatio;
  int reflections;
  float reflectionsDelay;
  int reverb;
  float reverbDelay, diffusion, density, hfReference;
  int roomLF;
  float lfReference;
};

// Rounds halves away from zero, so -2.5 becomes -3; a bare cast would cut towards zero.
inline int sfxRound(float v) { return static_cast<int>(v < 0.0f ? v - 0.5f : v + 0.5f); }
// Millibels to linear amplitude: -2000 gives 0.1, and the bottom of the range, -10000, gives
// 0.00001 rather than silence.
inline float sfxLevel(double mB) { return static_cast<float>(std::pow(10.0, mB / 2000.0)); }
inline float sfxClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// 2^(floor(log2 x) + 1): an exact power of two doubles.
unsigned int sfxNextPowerOf2(unsigned int x) {
  // The result is strictly greater than x: 511 gives 512, but 512 gives 1024. It is 0 when x has
  // its top bit set, which allocate turns into a memory error.
  unsigned int p = 1;
  while (p <= x) {
    if (p & 0x80000000u) return 0;
    p <<= 1;
  }
  return p;
}

// Finds the feedback a of the one-pole y = (1-a)x + a*y' whose gain at f is g. Setting its squared
// response equal to g*g gives d*a*a + A*a + d = 0; the two roots multiply to 1, and the one taken
// lies inside the unit circle. With g = 0.5 and f = fs/4: d = -0.75, A = 2, a = 0.451. Callers
// store 1 - a, the weight of the input.
float sfxLowpassCoeff(float g, float f, float fs) {
  // No attenuation asked for means no filtering; it also keeps d from being zero in the division
  // below.
  if (g >= 1.0f) return 0.0f;
  const float k = std::cos(6.2831855f * f / fs);
  const float d = g * g - 1.0f;
  const float A = 2.0f * (1.0f - g * g * k);
  const float disc = A * A - 4.0f * d * d;
  float a = (std::sqrt(disc > 0.0f ? disc : 0.0f) - A) / (2.0f * d);
  // The upper limit leaves the input a weight of at least about 0.01, so the filter cannot freeze
  // on its old state.
  return sfxClamp(a, 0.0f, 0.99f);
}

// A value used over a block: its target, the value of the last block and
// the block's start and end values.
struct SfxSmoothed {
  // Setters write only value. Writing last as well, as init does, makes the next block start there
  // without a ramp.
  float value = 0, last = 0;
  float from = 0, to = 0;
  bool ramp = false;
  // Must run exactly once per block before at(): a second call would find last already equal to
  // value and drop the ramp.
  void begin() {
    from = last;
    to = value;
    ramp = from != to;
    last = value;
  }
  // t is frame / frames and stays below 1, so the exact target is first reached at the start of
  // the next block.
  float at(float t) const { return ramp ? from + (to - from) * t : to; }
};

// A power-of-two ring whose write index runs downward.
struct SfxLine {
  float* buffer = nullptr;
  unsigned int size = 0, mask = 0, write = 0;
  // Sizes the ring so that the longest delay plus one still fits under the mask: 0.0059 s at 48000
  // Hz is 283 samples, plus 1, giving a ring of 512. An earlier buffer is not freed here, so the
  // line must be released first.
  AUDX_RESULT allocate(float seconds, float fs) {
    size = sfxNextPowerOf2(static_cast<unsigned int>(static_cast<int>(seconds * fs)) + 1);
    if (!size) return AUDX_ERR_MEMORY;
    mask = size - 1;
    buffer = static_cast<float*>(AUDX_Memory_Calloc(size * 4));
    return buffer ? AUDX_OK : AUDX_ERR_MEMORY;
  }
  void release() {
    if (buffer) AUDX_Memory_Free(buffer);
    buffer = nullptr;
    size = mask = write = 0;
  }
  void clear() {
    if (buffer) std::memset(buffer, 0, size * 4);
    write = 0;
  }
  // Before the frame's push, at(d) is the sample pushed d frames ago; after it, the newest sample
  // is at(1). at(0) is the slot to be overwritten next, the oldest one. This is why some reads in
  // process add 1.
  float at(unsigned int delay) const { return buffer[(write + delay) & mask]; }
  void push(float v) {
    buffer[write] = v;
    write = (write - 1) & mask;
  }
};

struct SfxTap {
  // samples is the delay wanted now and previous the one the last block ended on; while they
  // differ, process crossfades the two read positions.
  float seconds = 0;
  unsigned int samples = 0, previous = 0;
};

}  // namespace

// The reverb engine.
struct SfxEngine {
  float fs = 48000;
  // mono points to the 16-byte aligned start inside monoMemory; only monoMemory may be passed to
  // the free call.
  float* mono = nullptr;
  void* monoMemory = nullptr;
  unsigned int monoLength = 0;
  // Holds the input weight 1 - a shared by the two cascaded poles whose states are hf1 and hf2.
  // decayHF below holds the same kind of weight for the feedback lines.
  SfxSmoothed roomHF;
  float hf1 = 0, hf2 = 0;
  // The low shelf's coefficients, initially an identity. a1 and a2 are stored negated, so process
  // adds them. A shelfDb of zero skips the filter.
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, shelfDb = 0, z1 = 0, z2 = 0;
  SfxSmoothed decayHF[kSfxLines], decayGain[kSfxLines];
  float damped[kSfxLines] = {};
  SfxLine late[kSfxLines];
  float lateSeconds[kSfxLines] = {};
  unsigned int lateSamples[kSfxLines] = {}, latePrevious[kSfxLines] = {}, outputTap[kSfxLines] = {};
  SfxLine main;
  SfxTap tap[9];
  SfxSmoothed reflectionsGain, reverbGain, tangent, normalisation;
  SfxLine allpass[2];
  unsigned int allpassDelay[2] = {};
  SfxLine early;
  SfxTap earlyTap[7];

  // Leaves the engine with placeholder gains; sfxCreate then sets the real ones through applyAll.
  // Failure can leave some lines allocated, so the caller must run close.
  AUDX_RESULT init(float rate) {
    fs = rate;
    tap[0].seconds = 0.04f;
    tap[0].samples = static_cast<unsigned int>(fs * 0.04f);
    // Run before the main line exists, so the clamp to its mask is skipped; the spread between
    // taps 1 and 8 is needed to size that line below.
    setLateTaps(0.06f);
    for (SfxTap& t : tap) t.previous = t.samples;
    // The taps grow geometrically from 5 ms to about 81 ms, which spaces the reflections unevenly.
    // They stay fixed after this.
    for (int k = 0; k < 7; ++k) {
      earlyTap[k].seconds = 0.005f * std::pow(1.59f, static_cast<float>(k));
      earlyTap[k].samples = static_cast<unsigned int>(fs * earlyTap[k].seconds);
    }
    // 0.061 s is the longest base delay. setDelayLineLengths scales it by at most 1, so the
    // buffers allocated next cover every density.
    setLateDelays(0.061f);
    for (int i = 0; i < kSfxLines; ++i)
      if (late[i].allocate(0.061f * std::pow(1.32f, static_cast<float>(i)), fs) != AUDX_OK) return AUDX_ERR_MEMORY;
    // 0.4 s is the largest reflections delay (0.3) plus the largest reverb delay (0.1). The tap
    // spread of about 0.086 s comes on top, so tap 8 still fits at both maxima.
    if (main.allocate(tap[8].seconds + 0.4f - tap[1].seconds, fs) != AUDX_OK) return AUDX_ERR_MEMORY;
    const float apSeconds[2] = {0.0059f, 0.0077f};
    for (int i = 0; i < 2; ++i) {
      if (allpass[i].allocate(apSeconds[i], fs) != AUDX_OK) return AUDX_ERR_MEMORY;
      allpassDelay[i] = static_cast<unsigned int>(apSeconds[i] * fs);
    }
    if (early.allocate(earlyTap[6].seconds, fs) != AUDX_OK) return AUDX_ERR_MEMORY;
    // The last values written here are where the first block's ramps start. With both wet gains at
    // zero, the reverb fades in over that block.
    for (int i = 0; i < kSfxLines; ++i) {
      decayGain[i].value = decayGain[i].last = 0.32f;
      decayHF[i].value = decayHF[i].last = 0.4f;
    }
    roomHF.value = roomHF.last = 0.98f;
    tangent.value = tangent.last = 1.0f;
    normalisation.value = normalisation.last = 0.25f;
    reflectionsGain.value = reflectionsGain.last = 0.0f;
    reverbGain.value = reverbGain.last = 0.0f;
    b0 = 1;
    b1 = b2 = a1 = a2 = shelfDb = 0;
    clear();
    return AUDX_OK;
  }
  // Each pointer is tested and then nulled, so this also works after a partly failed init, and
  // when called again.
  void close() {
    for (SfxLine& l : late) l.release();
    main.release();
    for (SfxLine& l : allpass) l.release();
    early.release();
    if (monoMemory) AUDX_Memory_Free(monoMemory);
    monoMemory = nullptr;
    mono = nullptr;
    monoLength = 0;
  }
  // Keeps the buffer when the length is unchanged. On failure mono is null and monoLength zero,
  // which sfxRead takes as a reason to copy the input through.
  AUDX_RESULT sizeMono(unsigned int frames) {
    if (monoMemory && monoLength == frames) return AUDX_OK;
    if (monoMemory) AUDX_Memory_Free(monoMemory);
    mono = nullptr;
    monoLength = 0;
    monoMemory = AUDX_Memory_Calloc(frames * 4 + 16);
    if (!monoMemory) return AUDX_ERR_MEMORY;
    // The 16 extra bytes leave room for rounding up: an address ending in 0x08 moves to the next
    // one ending in 0x10.
    mono = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(monoMemory) + 15) & ~static_cast<uintptr_t>(15));
    monoLength = frames;
    return AUDX_OK;
  }
  // Silences the signal history only; gains, coefficients and delay lengths are kept.
  void clear() {
    for (SfxLine& l : late) l.clear();
    main.clear();
    for (SfxLine& l : allpass) l.clear();
    early.clear();
    hf1 = hf2 = z1 = z2 = 0;
    for (float& d : damped) d = 0;
    if (mono) std::memset(mono, 0, monoLength * 4);
  }
  unsigned int memoryBytes() const {
    unsigned int b = 0;
    for (const SfxLine& l : late) b += l.size * 4;
    b += main.size * 4 + allpass[0].size * 4 + allpass[1].size * 4 + early.size * 4;
    return b + (monoMemory ? monoLength * 4 + 16 : 0);
  }

  // Places the eight late taps from a onwards: tap 1 at a, tap 2 at a + 18.7 ms, tap 8 at about a
  // + 86 ms. Tap 1 is at least one sample because the main line is read after its push, where
  // delay 0 is the oldest sample.
  void setLateTaps(float a) {
    tap[1].seconds = a;
    tap[1].samples = static_cast<unsigned int>(std::fmax(1.0f, static_cast<float>(static_cast<int>(a * fs))));
    for (int k = 2; k <= 8; ++k) {
      tap[k].seconds = a + 0.0187f * std::pow(1.29f, static_cast<float>(k - 2));
      tap[k].samples = static_cast<unsigned int>(static_cast<int>(fs * tap[k].seconds));
    }
    // Covers tap 0 too, which is why setReflectionsDelay sets that tap before it gets here through
    // setReverbDelay.
    for (int k = 0; k <= 8; ++k)
      if (main.size && tap[k].samples > main.mask) tap[k].samples = main.mask;
  }
  // The feedback lengths scale with l0, but the output taps, 1.5 ms to about 22 ms, do not. Decay
  // gains depend on lateSeconds, so setDecayTime has to follow a change.
  void setLateDelays(float l0) {
    for (int i = 0; i < kSfxLines; ++i) {
      lateSeconds[i] = l0 * std::pow(1.32f, static_cast<float>(i));
      lateSamples[i] = static_cast<unsigned int>(static_cast<int>(fs * lateSeconds[i] + 0.5f));
      outputTap[i] = static_cast<unsigned int>(static_cast<int>(0.0015f * std::pow(1.47f, static_cast<float>(i)) * fs + 0.5f));
      if (late[i].size) {
        if (lateSamples[i] > late[i].mask) lateSamples[i] = late[i].mask;
        if (outputTap[i] > late[i].mask) outputTap[i] = late[i].mask;
      }
      // The feedback is read before the push, so a delay of 0 would return the oldest sample in
      // the ring.
      if (lateSamples[i] < 1) lateSamples[i] = 1;
    }
  }
};

struct DSPSfxReverb::State {
  bool counted = false;
  SfxEngine engine;
  // Exponent of the normalisation; it must equal the number of rotation stages in process.
  int stages = 3;
  // target is what callers asked for, applied what the engine runs on, after clamping. update
  // moves the one into the other.
  SfxProps applied{}, target{};
  float dryLevel = -100000.0f, dryGain = 0.0f;
  int rate = 0;
  unsigned int lastMask = 0xFFFF;

  // ---- Property application ----
  void setReflectionsLevel() {
    applied.reflections = static_cast<int>(sfxClamp(static_cast<float>(applied.reflections), -10000.0f, 1000.0f));
    engine.reflectionsGain.value = sfxLevel(applied.reflections + applied.room) * kSfxInvSqrt8;
  }
  // Evens out loudness across decay times. m is the mean squared feedback gain and q equals 1 / (1
  // - m), the energy that recirculation builds up: m = 0.75 gives q = 4 and halves the level. It
  // reads decayGain, so it has to run again whenever that changes.
  void setReverbLevel() {
    applied.reverb = static_cast<int>(sfxClamp(static_cast<float>(applied.reverb), -10000.0f, 2000.0f));
    float g = sfxLevel(applied.reverb + applied.room);
    float m = 0.0f;
    for (const SfxSmoothed& d : engine.decayGain) m += d.value * d.value;
    m /= static_cast<float>(kSfxLines);
    if (m != 1.0f) {
      const float q = m / (1.0f - m) + 1.0f;
      if (q > 0.0f) g /= std::sqrt(q);
    }
    engine.reverbGain.value = g * kSfxInvSqrt8;
  }
  void setRoom() {
    applied.room = static_cast<int>(sfxClamp(static_cast<float>(applied.room), -10000.0f, 0.0f));
    setReflectionsLevel();
    setReverbLevel();
  }
  // The 0.01 turns millibels into decibels and the 0.5 splits them over two identical poles: -1200
  // mB is -12 dB, so each pole gives -6 dB, g = 0.501, at the HF reference.
  void setRoomHF() {
    applied.roomHF = static_cast<int>(sfxClamp(static_cast<float>(applied.roomHF), -10000.0f, 0.0f));
    const float g = static_cast<float>(std::pow(10.0, static_cast<double>(applied.roomHF) * 0.01 * 0.5 / 20.0));
    engine.roomHF.value = 1.0f - sfxLowpassCoeff(g, applied.hfReference, engine.fs);
  }
  // Gives each line the loss per pass that makes 60 dB in T seconds: T = 1 and L = 0.061 give
  // -3.66 dB, a gain of 0.656. h is the additional loss at the HF reference that shortens the
  // decay there to decayHFRatio * T. A ratio above 1 makes h exceed 1, which yields no damping
  // instead of a boost.
  void setDecayTime() {
    const float T = applied.decayTime = sfxClamp(applied.decayTime, 0.1f, 10000.0f);
    for (int i = 0; i < kSfxLines; ++i) {
      const float L = engine.lateSeconds[i];
      engine.decayGain[i].value = static_cast<float>(std::pow(10.0, static_cast<double>((-60.0f / T * L) / 20.0f)));
      const float h = static_cast<float>(
          std::pow(10.0, static_cast<double>((-60.0f / (applied.decayHFRatio * T) * L + 60.0f / T * L) / 20.0f)));
      engine.decayHF[i].value = 1.0f - sfxLowpassCoeff(h, applied.hfReference, engine.fs);
    }
    setReverbLevel();
  }
  // Both the input low-pass and the damping in the lines are designed at this frequency, so both
  // are recomputed.
  void setHFReference() {
    applied.hfReference = sfxClamp(applied.hfReference, 20.0f, 20000.0f);
    setRoomHF();
    setDecayTime();
  }
  // Maps 0 to 100 % onto a rotation angle of 0 to 45 degrees. The rotations in process use only
  // the tangent, so each stage grows by 1/cos; the power of the cosine undoes it. At 100 % the
  // tangent is 1 and the normalisation 0.354; at 0 % they are 0 and 1.
  void setDiffusion() {
    applied.diffusion = sfxClamp(applied.diffusion, 0.0f, 100.0f);
    const float theta = applied.diffusion * 0.01f * 3.1415927f * 0.25f;
    engine.tangent.value = std::tan(theta);
    engine.normalisation.value = std::pow(std::cos(theta), static_cast<float>(stages));
  }
  // The cube keeps lines short over much of the range: density 50 gives 0.1 + 0.125 * 0.9 =
  // 0.2125, a base delay of about 13 ms. The decay gains are then redone for the new lengths.
  void setDelayLineLengths() {
    const float x = applied.density * 0.01f;
    const float s = sfxClamp(0.1f + x * x * x * 0.9f, 0.1f, 1.0f);
    engine.setLateDelays(s * 0.061f);
    setDecayTime();
  }
  // The late taps are counted from the reflections delay, so moving it moves them as well.
  void setReflectionsDelay() {
    applied.reflectionsDelay = sfxClamp(applied.reflectionsDelay, 0.0f, 0.3f);
    engine.tap[0].seconds = applied.reflectionsDelay;
    const int s = static_cast<int>(engine.fs * applied.reflectionsDelay);
    engine.tap[0].samples = static_cast<unsigned int>(s < 1 ? 1 : s);
    setReverbDelay();
  }
  void setReverbDelay() {
    applied.reverbDelay = sfxClamp(applied.reverbDelay, 0.0f, 0.1f);
    engine.setLateTaps(applied.reflectionsDelay + applied.reverbDelay);
  }
  // Second-order low shelf. The exponential is 10^(gain/40), the square root of the linear gain,
  // so low frequencies end at (K/a)^2: -600 mB is -6 dB, a = 1.41 K, gain 0.5, while the top of
  // the band stays at 1. The coefficients are not ramped; a change takes hold with the next block.
  void setRoomLF() {
    applied.roomLF = static_cast<int>(sfxClamp(static_cast<float>(applied.roomLF), -10000.0f, 0.0f));
    const float gain = static_cast<float>(applied.roomLF) / 100.0f;
    engine.shelfDb = gain;
    const float K = std::tan(3.1415927f * applied.lfReference / engine.fs);
    const float a = K / std::exp(gain * 0.057564627f);
    const float s = 1.0f / (1.0f + a * (a + 1.4142135f));
    engine.b0 = s * (1.0f + K * (K + 1.4142135f));
    engine.b1 = 2.0f * s * (K * K - 1.0f);
    engine.b2 = s * (1.0f + K * (K - 1.4142135f));
    engine.a1 = -2.0f * s * (a * a - 1.0f);
    engine.a2 = -s * (1.0f + a * (a - 1.4142135f));
  }
  // Recomputes everything without comparing, for use when applied was filled directly. Some
  // setters run twice because a field they read is clamped only after the first call; the later
  // run gives the final value.
  void applyAll() {
    setRoom();
    setRoomHF();
    setDecayTime();
    applied.decayHFRatio = sfxClamp(applied.decayHFRatio, 0.1f, 2.0f);
    setDecayTime();
    setReflectionsLevel();
    setReflectionsDelay();
    setReverbLevel();
    setReverbDelay();
    setDiffusion();
    applied.density = sfxClamp(applied.density, 0.0f, 100.0f);
    setDelayLineLengths();
    setHFReference();
    setRoomLF();
    applied.lfReference = sfxClamp(applied.lfReference, 20.0f, 1000.0f);
    setRoomLF();
  }
  // Applies each target field that differs from the applied one.
  void update() {
    SfxProps& a = applied;
    const SfxProps& t = target;
    // The setters clamp the applied copy only, so a target outside its range still differs
    // afterwards and is recomputed at each update.
    if (t.room != a.room) { a.room = t.room; setRoom(); }
    if (t.roomHF != a.roomHF) { a.roomHF = t.roomHF; setRoomHF(); }
    if (t.rolloff != a.rolloff) a.rolloff = t.rolloff;
    if (t.decayTime != a.decayTime) { a.decayTime = t.decayTime; setDecayTime(); }
    if (t.decayHFRatio != a.decayHFRatio) {
      a.decayHFRatio = sfxClamp(t.decayHFRatio, 0.1f, 2.0f);
      setDecayTime();
    }
    if (t.reflections != a.reflections) { a.reflections = t.reflections; setReflectionsLevel(); }
    if (t.reflectionsDelay != a.reflectionsDelay) { a.reflectionsDelay = t.reflectionsDelay; setReflectionsDelay(); }
    if (t.reverb != a.reverb) { a.reverb = t.reverb; setReverbLevel(); }
    if (t.reverbDelay != a.reverbDelay) { a.reverbDelay = t.reverbDelay; setReverbDelay(); }
    if (t.diffusion != a.diffusion) { a.diffusion = t.diffusion; setDiffusion(); }
    if (t.density != a.density) {
      a.density = sfxClamp(t.density, 0.0f, 100.0f);
      setDelayLineLengths();
    }
    if (t.hfReference != a.hfReference) { a.hfReference = t.hfReference; setHFReference(); }
    if (t.roomLF != a.roomLF) { a.roomLF = t.roomLF; setRoomLF(); }
    if (t.lfReference != a.lfReference) {
      a.lfReference = sfxClamp(t.lfReference, 20.0f, 1000.0f);
      setRoomLF();
    }
  }

  // One block of at most the mono buffer's length: `inch` input channels,
  // `outch` output channels; only the output's channels are written.
  void process(const float* in, float* out, unsigned int frames, int inch, int outch, unsigned int mask) {
    SfxEngine& g = engine;
    for (unsigned int f = 0; f < frames; ++f) {
      // A tiny offset of alternating sign keeps the recursive filters and feedback lines from
      // sinking into slow denormal numbers during silence, without adding a constant level.
      const float offset = (f & 1u) ? -1e-15f : 1e-15f;
      // Channels are summed without dividing by their number, so identical stereo channels drive
      // the reverb at twice the amplitude.
      float sum = 0.0f;
      for (int c = 0; c < inch; ++c) sum += in[static_cast<size_t>(f) * inch + c] + offset;
      g.mono[f] = sum;
    }
    g.roomHF.begin();
    g.reflectionsGain.begin();
    g.reverbGain.begin();
    g.tangent.begin();
    g.normalisation.begin();
    for (int i = 0; i < kSfxLines; ++i) {
      g.decayHF[i].begin();
      g.decayGain[i].begin();
    }
    bool tapMoved[9], lineMoved[kSfxLines];
    for (int k = 0; k < 9; ++k) tapMoved[k] = g.tap[k].previous != g.tap[k].samples;
    for (int i = 0; i < kSfxLines; ++i) lineMoved[i] = g.latePrevious[i] != g.lateSamples[i];
    const float invF = frames ? 1.0f / static_cast<float>(frames) : 0.0f;
    const int n = outch > 0 ? kSfxLines / outch : 0;
    for (unsigned int f = 0; f < frames; ++f) {
      const float t = static_cast<float>(f) * invF;
      // Fades from the old read position to the new one over the block; jumping between them would
      // click. It relies on the main push having been done for this frame.
      auto mainAt = [&](int k) {
        const SfxTap& tp = g.tap[k];
        if (!tapMoved[k]) return g.main.at(tp.samples);
        return g.main.at(tp.previous) * (1.0f - t) + g.main.at(tp.samples) * t;
      };
      float v = g.mono[f];
      const float c = g.roomHF.at(t);
      g.hf1 = (1.0f - c) * g.hf1 + c * v;
      g.hf2 = (1.0f - c) * g.hf2 + c * g.hf1;
      v = g.hf2;
      if (g.shelfDb != 0.0f) {
        const float y = g.z1 + g.b0 * v;
        g.z1 = g.z2 + g.b1 * v + g.a1 * y;
        g.z2 = g.a2 * y + g.b2 * v;
        v = y;
      }
      // Pushed before the taps are read, so a delay of 1 means the current sample.
      g.main.push(v);
      float e = g.reflectionsGain.at(t) * mainAt(0);
      // All-pass sections: u is the output, and the stored value feeds back 0.63 of it. The read
      // comes before the push, so the delay is exactly allpassDelay.
      for (int a = 0; a < 2; ++a) {
        const float u = g.allpass[a].at(g.allpassDelay[a]) - 0.63f * e;
        g.allpass[a].push(e + 0.63f * u);
        e = u;
      }
      g.early.push(e);
      float earlyOut[8];
      earlyOut[0] = e;
      // The + 1 makes up for the push just done; earlyOut[0] is the same signal undelayed.
      for (int k = 0; k < 7; ++k) earlyOut[k + 1] = g.early.at(g.earlyTap[k].samples + 1);
      const float rg = g.reverbGain.at(t), nrm = g.normalisation.at(t), tg = g.tangent.at(t);
      float s[kSfxLines];
      for (int i = 0; i < kSfxLines; ++i) {
        const float gi = g.decayGain[i].at(t);
        float fb;
        // The old length is weighted with the gain from the block's start, which was computed for
        // that length; the new length uses the ramping gain.
        if (lineMoved[i])
          fb = g.decayGain[i].from * g.late[i].at(g.latePrevious[i]) * (1.0f - t) + gi * g.late[i].at(g.lateSamples[i]) * t;
        else
          fb = gi * g.late[i].at(g.lateSamples[i]);
        const float m = rg * mainAt(i + 1) + fb;
        const float ci = g.decayHF[i].at(t);
        // The normalisation is applied ahead of the rotations, so the stored feedback does not
        // grow with diffusion.
        g.damped[i] = (1.0f - ci) * g.damped[i] + ci * (nrm * m);
        s[i] = g.damped[i];
      }
      // A plane rotation without its cosine factor: the pair's energy grows by 1 + tg * tg, which
      // the normalisation offsets. b must be saved first, since x[p] is overwritten.
      auto rotate = [tg](float* x, int p, int q) {
        const float a = x[p], b = x[q];
        x[p] = a + tg * b;
        x[q] = b - tg * a;
      };
      // The pairs lie 1, 2, then 4 apart, so after three stages each line has reached all eight
      // when diffusion is above zero.
      rotate(s, 0, 1); rotate(s, 2, 3); rotate(s, 4, 5); rotate(s, 6, 7);
      rotate(s, 0, 2); rotate(s, 1, 3); rotate(s, 4, 6); rotate(s, 5, 7);
      rotate(s, 0, 4); rotate(s, 1, 5); rotate(s, 2, 6); rotate(s, 3, 7);
      // Outputs go back shifted by one line. Even at zero diffusion, where the rotations do
      // nothing, a signal therefore travels through all eight lines instead of circling in one.
      for (int k = 0; k < 7; ++k) g.late[k].push(s[k + 1]);
      g.late[7].push(s[0]);
      for (int j = 0; j < outch; ++j) {
        // Input is read before the same position is written. With equal or fewer output channels,
        // writes stay at or behind the reads, so processing in place works; sfxRead handles the
        // wider case.
        const float x = j < inch ? in[static_cast<size_t>(f) * inch + j] : 0.0f;
        float y;
        if (j < 16 && (mask & (1u << j))) {
          y = 0.0f;
          for (int r = 0; r < n; ++r) {
            const int line = j + r * outch;
            y += g.late[line].at(g.outputTap[line] + 1) + earlyOut[line];
          }
          if (dryGain != 0.0f) y += dryGain * x;
        } else {
          // A channel outside the mask passes its input unchanged, without the dry gain; so do
          // channels from 16 up.
          y = x;
        }
        out[static_cast<size_t>(f) * outch + j] = y;
      }
    }
    // Marks the moves as finished, so the next block reads single positions unless a setter
    // changes them again.
    for (SfxTap& tp : g.tap) tp.previous = tp.samples;
    for (int i = 0; i < kSfxLines; ++i) g.latePrevious[i] = g.lateSamples[i];
  }
};

namespace {

using SFX = DSPSfxReverb::State;

AUDX_RESULT sfxUpdate(AUDX_DSP_STATE* state) {
  // Runs where the core applies its queued edits, under the connection
  // section; the DSP critical section (taken after it, as the core takes
  // them) keeps the mixer and parameter reads out.
  DSPI* unit = fx::unitOf(state);
  AUDX_OS_CRITICALSECTION* crit = unit && unit->mSystem ? unit->mSystem->mDSPCrit : nullptr;
  if (crit) AUDX_OS_CriticalSection_Enter(crit);
  if (SFX* e = fx::effectOf<SFX>(state)) e->update();
  if (crit) AUDX_OS_CriticalSection_Leave(crit);
  return AUDX_OK;
}

AUDX_RESULT sfxCreate(AUDX_DSP_STATE* state) {
  SFX* e = fx::constructEffect<SFX>(state);
  DSPI* unit = fx::unitOf(state);
  state->speakermask = 0xFFFF;
  e->lastMask = 0xFFFF;
  AUDX_RESULT r = fx::outputFormat(state, &e->rate);
  if (r != AUDX_OK) return r;
  e->dryGain = 0.0f;
  e->dryLevel = -100000.0f;
  // Only a starting record for the engine; once the defaults are set, target replaces it.
  const SfxProps start = {-10000, -10000, 0.0f, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.0f, 0.0f, 5000.0f, 0, 250.0f};
  e->applied = e->target = start;
  r = e->engine.init(static_cast<float>(e->rate));
  if (r == AUDX_OK) r = e->engine.sizeMono(unit->mSystem->mDSPBlockSize);
  if (r != AUDX_OK) {
    e->engine.close();
    return r;
  }
  e->stages = 3;
  e->engine.clear();
  r = fx::applyDefaults(state);
  if (r != AUDX_OK) {
    e->engine.close();
    return r;
  }
  // Setting the defaults queued an update of the unit for the mixer, which
  // may run it now: the settling waits for the DSP lock as the update does.
  fx::DSPLockScope lock(state);
  // After this copy update would find nothing to change, so applyAll is what brings the engine in
  // line with the defaults.
  e->applied = e->target;
  e->applyAll();
  return AUDX_OK;
}

AUDX_RESULT sfxRelease(AUDX_DSP_STATE* state) {
  if (SFX* e = fx::effectOf<SFX>(state)) e->engine.close();
  return AUDX_OK;
}

AUDX_RESULT sfxReset(AUDX_DSP_STATE* state) {
  SFX* e = fx::effectOf<SFX>(state);
  if (!e) return AUDX_OK;
  AUDX_RESULT r = e->engine.sizeMono(fx::unitOf(state)->mSystem->mDSPBlockSize);
  // The history is cleared even if the mono buffer could not be sized; the error is still
  // returned.
  e->engine.clear();
  return r;
}

// Surplus input channels are dropped and surplus output channels are filled with silence.
void sfxCopy(const float* in, float* out, unsigned int frames, int inch, int outch) {
  if (inch == outch) {
    fx::copyFrames(out, in, frames, inch);
    return;
  }
  for (unsigned int f = 0; f < frames; ++f)
    for (int j = 0; j < outch; ++j)
      out[static_cast<size_t>(f) * outch + j] = j < inch ? in[static_cast<size_t>(f) * inch + j] : 0.0f;
}

AUDX_RESULT sfxRead(AUDX_DSP_STATE* state, float* in, float* out, unsigned int length, int inch, int outch) {
  SFX* e = fx::effectOf<SFX>(state);
  if (!e || !in) return AUDX_OK;
  if (outch <= 0) outch = inch;
  const unsigned int mask = fx::activeMask(state->speakermask, inch);
  // With no active channel the input is copied through. The first such call after an active one
  // clears the lines, so an old tail is not heard when the effect comes back; lastMask makes that
  // happen once.
  if (!mask) {
    sfxCopy(in, out, length, inch, outch);
    if (fx::activeMask(static_cast<unsigned short>(e->lastMask), inch)) {
      e->lastMask = state->speakermask;
      if (e->engine.sizeMono(fx::unitOf(state)->mSystem->mDSPBlockSize) != AUDX_OK) return AUDX_ERR_MEMORY;
      e->engine.clear();
    }
    return AUDX_OK;
  }
  e->lastMask = state->speakermask;
  if (!e->engine.mono || !e->engine.monoLength) {
    sfxCopy(in, out, length, inch, outch);
    return AUDX_OK;
  }
  // Input and output may be the same memory. A wider output is first spread
  // into the output's layout from the last frame back, and read from there.
  const float* src = in;
  int sch = inch;
  // Going forward would destroy unread input: from mono to stereo, frame 0 writes slots 0 and 1,
  // and slot 1 still holds frame 1. The added channels are zero, so they do not change the mono
  // sum beyond the tiny offset.
  if (outch > inch && in == out) {
    for (unsigned int f = length; f-- > 0;)
      for (int j = outch; j-- > 0;)
        out[static_cast<size_t>(f) * outch + j] = j < inch ? in[static_cast<size_t>(f) * inch + j] : 0.0f;
    src = out;
    sch = outch;
  }
  unsigned int done = 0;
  // Each piece is a block of its own to process, so ramps and tap fades finish within the first
  // piece after a change.
  while (done < length) {
    unsigned int piece = length - done;
    if (piece > e->engine.monoLength) piece = e->engine.monoLength;
    e->process(src + static_cast<size_t>(done) * sch, out + static_cast<size_t>(done) * outch, piece, sch, outch, mask);
    done += piece;
  }
  return AUDX_OK;
}

AUDX_RESULT sfxSet(AUDX_DSP_STATE* state, int index, float value) {
  SFX* e = fx::effectOf<SFX>(state);
  if (!e || index < 0 || index > 14) return AUDX_ERR_INVALID_PARAM;
  SfxProps t;
  {
    fx::DSPLockScope lock(state);
    t = e->target;
  }
  switch (index) {
    // The dry level bypasses target and the queue: it takes effect at once under the lock, and
    // without a ramp.
    case 0: {
      fx::DSPLockScope lock(state);
      e->dryLevel = value;
      e->dryGain = static_cast<float>(std::pow(10.0, static_cast<double>(value) / 2000.0));
      return AUDX_OK;
    }
    case 1: t.room = sfxRound(value); break;
    case 2: t.roomHF = sfxRound(value); break;
    case 3: t.rolloff = value; break;
    case 4: t.decayTime = value; break;
    case 5: t.decayHFRatio = value; break;
    case 6: t.reflections = sfxRound(value); break;
    case 7: t.reflectionsDelay = value; break;
    case 8: t.reverb = sfxRound(value); break;
    case 9: t.reverbDelay = value; break;
    case 10: t.diffusion = value; break;
    case 11: t.density = value; break;
    case 12: t.hfReference = value; break;
    case 13: t.roomLF = sfxRound(value); break;
    case 14: t.lfReference = value; break;
    default: break;
  }
  {
    fx::DSPLockScope lock(state);
    e->target = t;
  }
  // The change is applied by the unit's update, run with the core's queued
  // graph edits; without a mixer there is no queue and it applies at once.
  DSPI* unit = fx::unitOf(state);
  SystemI* sys = unit->mSystem;
  DSPConnectionRequest* q = nullptr;
  // Also falls to the direct update when no request can be obtained, so the change is not lost.
  if (sys && sys->takeDSPRequest(&q) == AUDX_OK) {
    q->type = 8;
    q->unit = unit;
    q->target = nullptr;
    q->connection = nullptr;
    q->index = 0;
    sys->queueDSPRequest(q);
  } else {
    e->update();
  }
  return AUDX_OK;
}

AUDX_RESULT sfxGet(AUDX_DSP_STATE* state, int index, float* value, char* text) {
  SFX* e = fx::effectOf<SFX>(state);
  if (!e) return AUDX_OK;
  // Reads the applied values, so a queued change shows only after the update has run, and then as
  // clamped or rounded.
  const SfxProps& a = e->applied;
  float v;
  bool integer = false;
  switch (index) {
    case 0: v = e->dryLevel; break;
    case 1: v = static_cast<float>(a.room); integer = true; break;
    case 2: v = static_cast<float>(a.roomHF); integer = true; break;
    case 3: v = a.rolloff; break;
    case 4: v = a.decayTime; break;
    case 5: v = a.decayHFRatio; break;
    case 6: v = static_cast<float>(a.reflections); integer = true; break;
    case 7: v = a.reflectionsDelay; break;
    case 8: v = static_cast<float>(a.reverb); integer = true; break;
    case 9: v = a.reverbDelay; break;
    case 10: v = a.diffusion; break;
    case 11: v = a.density; break;
    case 12: v = a.hfReference; break;
    case 13: v = static_cast<float>(a.roomLF); integer = true; break;
    case 14: v = a.lfReference; break;
    default: return AUDX_ERR_INVALID_PARAM;
  }
  fx::putValue(value, v);
  if (integer) fx::putInt(text, static_cast<int>(v));
  else fx::putText(text, "%f", v);
  return AUDX_OK;
}

AUDX_RESULT sfxMemory(AUDX_DSP_STATE* state, MemoryTracker* tracker) {
  SFX* e = fx::effectOf<SFX>(state);
  return e ? fx::reportMemory(e->counted, tracker, e->engine.memoryBytes()) : AUDX_OK;
}

}  // namespace

AUDX_DSP_DESCRIPTION_EX* DSPSfxReverb::getDescriptionEx() {
  // Built once, on the first call, and shared by later ones. The callbacks are matched by
  // position.
  static AUDX_DSP_DESCRIPTION_EX d = fx::describeEffect<SFX>(
      "SFX Reverb", AUDX_DSP_TYPE_SFXREVERB, gSfxParams,
      {sfxCreate, sfxRelease, sfxReset, sfxRead, sfxSet, sfxGet, sfxMemory, sfxUpdate});
  return &d;
}

}  // namespace AUDX
