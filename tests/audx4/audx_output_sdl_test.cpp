// The device output over SDL2's dummy driver: two seconds played in real time,
// the ring raised to the device's buffer, and failed inits that leave nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_output.h"
#include "audx_output_sdl.h"
#include "audx_systemi.h"

namespace {

using AUDX::SystemI;

struct DeviceSys {
  AUDX::System* handle = nullptr;
  SystemI* s = nullptr;
  DeviceSys() {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &s);
  }
  ~DeviceSys() {
    s->closeEx(false);
    s->mSystemNode.removeNode();
    s->~SystemI();
    AUDX_Memory_Free(s);
  }
};

struct DriverEnv {
  explicit DriverEnv(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
  ~DriverEnv() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST(AudxDeviceOutput, PlaysTwoSecondsWithTheRingRaisedToTheDevicesBuffer) {
  DriverEnv env("dummy");
  DeviceSys sys;
  ASSERT_EQ(sys.s->setDSPBufferSize(128, 2), AUDX_OK);
  ASSERT_EQ(sys.s->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1), AUDX_OK);
  unsigned char other = 7;
  AUDX::AUDX_DEVICE_DRIVERDATA data{1, false, &other};
  ASSERT_EQ(sys.s->init(32, 0, &data), AUDX_OK);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(sys.s->mOutputType, 15) << "the platform default";
  EXPECT_EQ(sys.s->mSoftwareFormat, AUDX_SOUND_FORMAT_PCM16);
  const unsigned int device = AUDX::OutputSDL::deviceFrames();
  ASSERT_GE(device, 256u);
  EXPECT_GE(AUDX::OutputSDL::ringFrames(), device + 128u) << "a callback never drains it whole";
  EXPECT_EQ(sys.s->mDSPBufferSize, AUDX::OutputSDL::ringFrames());
  EXPECT_EQ(sys.s->mDSPBufferSize % 128u, 0u);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The ring starts full; the mixer refills what the device took. On a loaded
  // machine the sanitised mixer may lag the device: it gets more time, and the
  // bound on how far it may run ahead follows the wall clock.
  while (sys.s->mDSPClock.load() < 48000u && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const unsigned long long mixed = sys.s->mDSPClock.load();
  EXPECT_GE(mixed, 48000u);
  EXPECT_LE(static_cast<double>(mixed), (elapsed + 1.0) * 48000.0) << "never further ahead than the ring allows";
  DeviceSys second;
  ASSERT_EQ(second.s->setOutput(AUDX::AUDX_OUTPUTTYPE_DEVICE), AUDX_OK);
  EXPECT_EQ(second.s->init(0, 0, nullptr), AUDX_ERR_OUTPUT_INIT) << "one device output at a time";
}

TEST(AudxDeviceOutput, ADriverNamingNoneFailsInitAndLeavesNothingBehind) {
  DeviceSys sys;
  {
    DriverEnv env("no-such-driver");
    EXPECT_EQ(sys.s->init(0, 0, nullptr), AUDX_ERR_OUTPUT_INIT);
    EXPECT_EQ(sys.s->mOutput, nullptr);
    EXPECT_FALSE(sys.s->initialised());
    EXPECT_EQ(AUDX::OutputSDL::ringFrames(), 0u);
    // The game's retry on the same driver fails the same way, not forever.
    EXPECT_EQ(sys.s->init(0, 0, nullptr), AUDX_ERR_OUTPUT_INIT);
  }
  ASSERT_EQ(sys.s->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND), AUDX_OK);
  EXPECT_EQ(sys.s->init(0, 0, nullptr), AUDX_OK);
  sys.s->closeEx(false);
  ASSERT_EQ(sys.s->setOutput(AUDX::AUDX_OUTPUTTYPE_DEVICE), AUDX_OK);
  EXPECT_EQ(sys.s->init(0, 0, nullptr), AUDX_OK) << "the device opens again once a driver is there";
}

}  // namespace
