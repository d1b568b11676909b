// The eighteen effects on arbitrary parameter changes and blocks: the first
// byte picks the effect, the second the channel count (1 to 18); then each
// step either sets a parameter to raw float bits (NaN and infinities
// included), changes the speaker mask, resets, or runs a block of up to 4,096
// frames (above the system's block length) of bytes taken as samples, with
// input and output the same memory or not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "audx_codecs.h"
#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_memory.h"
#include "audx_pluginfactory.h"
#include "audx_systemi.h"

namespace {

const int kFuzzTypes[18] = {2, 3, 4, 19, 5, 6, 20, 7, 21, 8, 9, 10, 11, 12, 13, 16, 17, 18};

struct Reader {
  const uint8_t* p;
  size_t n;
  bool take(void* out, size_t k) {
    if (n < k) return false;
    std::memcpy(out, p, k);
    p += k;
    n -= k;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  AUDX::SystemI sys;
  sys.mOutputRate = 48000;
  sys.mOutputChannels = 2;
  sys.mDSPBlockSize = 1024;
  if (sys.initMixer() != AUDX_OK) return 0;
  void* mem = AUDX_Memory_Calloc(sizeof(AUDX::PluginFactory));
  sys.mPluginFactory = new (mem) AUDX::PluginFactory();
  unsigned int a = 0, b = 0, c = 0;
  AUDX::registerCodecsAndEffects(sys.mPluginFactory, &a, &b, &c);
  AUDX::DSPI* unit = nullptr;
  if (sys.createDSPByType(kFuzzTypes[data[0] % 18], &unit) == AUDX_OK) {
    const int channels = 1 + data[1] % 18;
    const int outch = unit->description().channels ? unit->description().channels : channels;
    Reader r{data + 2, size - 2};
    uint8_t op = 0;
    std::vector<float> in, out;
    while (r.take(&op, 1)) {
      switch (op % 4) {
        case 0: {
          uint8_t index = 0;
          float value = 0;
          if (!r.take(&index, 1) || !r.take(&value, 4)) break;
          int count = 0;
          unit->getNumParameters(&count);
          unit->setParameter(index % (count + 1), value);
          sys.flushDSPConnectionRequests(true);
          char text[16];
          float v = 0;
          unit->getParameter(index % (count + 1), &v, text, sizeof text);
          break;
        }
        case 1: {
          uint16_t mask = 0;
          if (r.take(&mask, 2)) unit->mState.speakermask = mask;
          break;
        }
        case 2: unit->reset(); break;
        default: {
          uint16_t frames = 0;
          if (!r.take(&frames, 2)) break;
          frames %= 4097;
          in.assign(static_cast<size_t>(frames) * channels, 0.0f);
          for (float& s : in) {
            int8_t v = 0;
            if (!r.take(&v, 1)) break;
            s = static_cast<float>(v) / 64.0f;
          }
          unit->mState.instance = unit;
          if ((op & 4) && outch == channels) {
            unit->description().read(&unit->mState, in.data(), in.data(), frames, channels, outch);
          } else {
            out.assign(static_cast<size_t>(frames) * outch, 0.0f);
            unit->description().read(&unit->mState, in.data(), out.data(), frames, channels, outch);
          }
          break;
        }
      }
    }
    unit->release(true);
  }
  sys.flushDSPConnectionRequests(true);
  sys.mPluginFactory->release();
  sys.mPluginFactory = nullptr;
  return 0;
}
