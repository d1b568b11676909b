// The effect tests' system and signals.
#include "audx_effectrig.h"

#include <cmath>
#include <new>

#include "audx_codecs.h"
#include "audx_memory.h"
#include "audx_pluginfactory.h"

namespace audxtest {

EffectRig::EffectRig(int rate, int outputChannels, unsigned int block) {
  // Rate, channels and block size are in place before the mixer is set up, since no init call
  // supplies them here.
  sys.mOutputRate = rate;
  sys.mOutputChannels = outputChannels;
  sys.mDSPBlockSize = block;
  sys.initMixer();
  void* mem = AUDX_Memory_Calloc(sizeof(AUDX::PluginFactory));
  // Built in memory from the library's allocator, which is why the destructor calls release on it
  // instead of using delete.
  sys.mPluginFactory = new (mem) AUDX::PluginFactory();
  unsigned int a = 0, b = 0, c = 0;
  AUDX::registerCodecsAndEffects(sys.mPluginFactory, &a, &b, &c);
}

EffectRig::~EffectRig() {
  // Units go newest first, then the queued connection requests are flushed, and the factory goes
  // last. Its pointer is cleared because sys, a member, is destroyed only after this body.
  for (auto it = units.rbegin(); it != units.rend(); ++it) (*it)->release(true);
  sys.flushDSPConnectionRequests(true);
  sys.mPluginFactory->release();
  sys.mPluginFactory = nullptr;
}

AUDX::DSPI* EffectRig::make(int type) {
  AUDX::DSPI* u = nullptr;
  if (sys.createDSPByType(type, &u) != AUDX_OK) return nullptr;
  // The rig now owns the unit, so a test must not release it as well.
  units.push_back(u);
  return u;
}

std::vector<float> EffectRig::run(AUDX::DSPI* unit, const std::vector<float>& in, int inch, int outch, float fill) {
  if (outch == 0) outch = inch;
  const unsigned int frames = static_cast<unsigned int>(in.size() / static_cast<size_t>(inch));
  // The fill value shows up in the result wherever the effect wrote nothing.
  std::vector<float> out(static_cast<size_t>(frames) * static_cast<size_t>(outch), fill);
  // The read takes a writable input pointer, so it gets a copy and the caller's signal stays
  // intact.
  std::vector<float> input = in;
  // The read callback is handed only the state, and reaches its unit through this pointer.
  unit->mState.instance = unit;
  unit->description().read(&unit->mState, input.data(), out.data(), frames, inch, outch);
  return out;
}

std::vector<float> EffectRig::runBlocks(AUDX::DSPI* unit, const std::vector<float>& in, int inch, unsigned int block) {
  std::vector<float> out(in.size());
  const unsigned int frames = static_cast<unsigned int>(in.size() / static_cast<size_t>(inch));
  std::vector<float> buf;
  for (unsigned int f = 0; f < frames; f += block) {
    // The last block may be short: 2500 frames in blocks of 1024 run as 1024, 1024 and 452. A
    // block of 0 would never advance the loop.
    const unsigned int n = frames - f < block ? frames - f : block;
    buf.assign(in.begin() + static_cast<long>(f) * inch, in.begin() + static_cast<long>(f + n) * inch);
    unit->mState.instance = unit;
    // Input and output are the same buffer, so this also exercises processing in place.
    unit->description().read(&unit->mState, buf.data(), buf.data(), n, inch, inch);
    std::copy(buf.begin(), buf.end(), out.begin() + static_cast<long>(f) * inch);
  }
  return out;
}

float EffectRig::get(AUDX::DSPI* unit, int index) {
  float v = 0.0f;
  unit->getParameter(index, &v, nullptr, 0);
  return v;
}

std::vector<float> Sine(float freq, int rate, unsigned int frames, int channels, float amplitude) {
  std::vector<float> x(static_cast<size_t>(frames) * channels);
  for (unsigned int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      x[static_cast<size_t>(f) * channels + c] =
          amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * freq * f / rate));
  return x;
}

std::vector<float> Noise(unsigned int frames, int channels, unsigned int seed, float amplitude) {
  std::vector<float> x(static_cast<size_t>(frames) * channels);
  unsigned int s = seed;
  for (float& v : x) {
    s = s * 1664525u + 1013904223u;
    // The top 24 bits become a value from -1 to just under 1 before scaling. The same seed gives
    // the same signal.
    v = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

// Correlates the channel with a cosine and a sine, so the tone's phase doesn't matter. The result
// is exact over whole periods: for 1000 Hz at 48000, a count that is a multiple of 48. The range
// must lie inside the signal, and count must not be 0.
double ToneAmplitude(const std::vector<float>& x, int channels, int channel, double freq, int rate, unsigned int from,
                     unsigned int count) {
  double re = 0, im = 0;
  for (unsigned int i = 0; i < count; ++i) {
    const double v = x[static_cast<size_t>(from + i) * channels + channel];
    const double w = 2.0 * 3.14159265358979323846 * freq * (from + i) / rate;
    re += v * std::cos(w);
    im += v * std::sin(w);
  }
  return 2.0 * std::sqrt(re * re + im * im) / count;
}

}  // namespace audxtest
