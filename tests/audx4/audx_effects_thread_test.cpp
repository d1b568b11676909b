// Every effect in the mixing graph of a system whose mixer runs on its own
// thread, while the main thread sweeps their parameters and reads them back.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "audx.h"
#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_output.h"
#include "audx_systemi.h"

namespace {

TEST(EffectThreads, ParametersSweptWhileTheMixerRunsEveryEffect) {
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  ASSERT_EQ(AUDX_System_Create(&handle), AUDX_OK);
  ASSERT_EQ(AUDX::SystemI::validate(handle, &sys), AUDX_OK);
  handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND);
  handle->setDSPBufferSize(256, 4);
  ASSERT_EQ(handle->init(8, 0, nullptr), AUDX_OK);
  AUDX::DSPI* source = nullptr;
  ASSERT_EQ(sys->createDSPByType(AUDX::AUDX_DSP_TYPE_OSCILLATOR, &source), AUDX_OK);
  source->setParameter(0, 5.0f);  // noise
  source->setActive(true);
  std::vector<AUDX::DSPI*> units;
  for (int type : {3, 4, 19, 5, 6, 20, 7, 21, 8, 9, 10, 11, 12, 13, 16, 17, 18}) {
    AUDX::DSPI* u = nullptr;
    ASSERT_EQ(sys->createDSPByType(type, &u), AUDX_OK) << type;
    ASSERT_EQ(u->addInput(source, nullptr), AUDX_OK);
    ASSERT_EQ(sys->mChannelGroupTarget->addInput(u, nullptr), AUDX_OK);
    u->setActive(true);
    units.push_back(u);
  }
  // The sweep lasts until both threads have done their share: at least 2,000
  // parameter sets here and 8 mixed blocks there (however slowly either runs
  // on a loaded machine), and at least 400 ms; 60 s only bounds a stall.
  unsigned int seed = 7;
  const auto start = std::chrono::steady_clock::now();
  const unsigned long long mixedBefore = sys->mDSPClock.load();
  unsigned long long sets = 0;
  const auto swept = [&] {
    const auto spent = std::chrono::steady_clock::now() - start;
    if (spent > std::chrono::seconds(60)) return true;
    return spent >= std::chrono::milliseconds(400) && sets >= 2000 &&
           sys->mDSPClock.load() >= mixedBefore + 8 * 256;
  };
  while (!swept()) {
    for (AUDX::DSPI* u : units) {
      int n = 0;
      u->getNumParameters(&n);
      seed = seed * 1664525u + 1013904223u;
      const int index = static_cast<int>((seed >> 8) % static_cast<unsigned int>(n));
      float mn = 0, mx = 0;
      u->getParameterInfo(index, nullptr, nullptr, nullptr, 0, &mn, &mx);
      const float t = static_cast<float>((seed >> 4) & 0xFFF) / 4095.0f;
      EXPECT_EQ(u->setParameter(index, mn + (mx - mn) * t), AUDX_OK);
      float v = 0;
      char text[16];
      u->getParameter(index, &v, text, sizeof text);
      ++sets;
    }
    handle->update();
  }
  EXPECT_GE(sets, 2000u);
  EXPECT_GE(sys->mDSPClock.load(), mixedBefore + 8 * 256);
  for (AUDX::DSPI* u : units) u->release(true);
  source->release(true);
  handle->release();
}

}  // namespace
