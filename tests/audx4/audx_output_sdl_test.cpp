// The device output over SDL2's dummy driver: two seconds played in real time,
// the ring raised to the device's buffer, and failed inits that leave nothing;
// the session category as SDL's stream role; and over SDL's disk driver, a
// device lost while playing and opened again, and the ring's fill grown by
// underruns.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audx_dspi.h"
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
  std::vector<AUDX::DSPI*> units;
  DeviceSys() {
    EXPECT_EQ(AUDX_System_Create(&handle), AUDX_OK);
    SystemI::validate(handle, &s);
  }
  // Plays a mono unit at 24,000 Hz whose read is `read`.
  void playUnit(AUDX_RESULT (*read)(AUDX::AUDX_DSP_STATE*, float*, float*, unsigned int, int, int)) {
    AUDX::AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "unit");
    d.channels = 1;
    d.read = read;
    AUDX::DSPI* u = nullptr;
    ASSERT_EQ(s->createDSP(&d, &u), AUDX_OK);
    units.push_back(u);
    u->setDefaults(24000.0f, 1.0f, 0.0f, 128);
    u->setActive(true);
    AUDX::Channel* c = nullptr;
    ASSERT_EQ(handle->playDSP(-1, u, false, &c), AUDX_OK);
  }
  ~DeviceSys() {
    s->closeEx(false);
    for (AUDX::DSPI* u : units) u->release(true);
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
  EXPECT_GE(sys.s->mDSPBufferSize, device + 128u) << "a callback never drains it whole";
  EXPECT_EQ(sys.s->mDSPBufferSize % 128u, 0u);
  // The ring's fill: that, or more from the start on a busy machine.
  EXPECT_GE(AUDX::OutputSDL::ringFrames(), sys.s->mDSPBufferSize);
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

// The session category reaches SDL as the stream role it opens the device
// with; 0 and unknown categories leave the role the host had.
TEST(AudxDeviceOutput, TheSessionCategoryIsSDLsStreamRole) {
  DriverEnv env("dummy");
  struct Case {
    int category;
    const char* role;
  };
  const Case cases[] = {{0, "Kept"}, {1, "Game"}, {2, "Game"}, {3, "Music"}, {4, "Communication"}, {9, "Kept"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "Kept");
    DeviceSys sys;
    AUDX::AUDX_DEVICE_DRIVERDATA data{c.category, false, nullptr};
    ASSERT_EQ(sys.s->init(0, 0, &data), AUDX_OK);
    const char* role = SDL_GetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE);
    EXPECT_STREQ(role ? role : "", c.role);
  }
  SDL_ResetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE);
}

// A unit that writes a constant 0.5.
AUDX_RESULT halfRead(AUDX::AUDX_DSP_STATE*, float*, float* out, unsigned int length, int, int outch) {
  for (unsigned int i = 0; i < length * static_cast<unsigned int>(outch); ++i) out[i] = 0.5f;
  return AUDX_OK;
}

// SDL's disk driver reports its device lost when a write to its file falls
// short (the file is /dev/full). The system's update closes the device and,
// once the file named then takes writes, opens it again; what plays goes on
// into the new file.
TEST(AudxDeviceOutput, ALostDeviceIsOpenedAgainAndTheSoundGoesOn) {
  DriverEnv env("disk");
  const std::string path =
      (std::filesystem::temp_directory_path() / ("audx_disk_" + std::to_string(getpid()) + ".raw")).string();
  setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
  DeviceSys sys;
  ASSERT_EQ(sys.s->setSoftwareFormat(24000, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1), AUDX_OK);
  ASSERT_EQ(sys.s->setDSPBufferSize(256, 4), AUDX_OK);
  const unsigned int losses = AUDX::OutputSDL::deviceLosses(), returns = AUDX::OutputSDL::deviceReturns();
  ASSERT_EQ(sys.s->init(4, 0, nullptr), AUDX_OK);
  ASSERT_NO_FATAL_FAILURE(sys.playUnit(halfRead));
  // The game's frames: an update every 20 ms, for up to 20 s per step.
  auto frames = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) {
      EXPECT_EQ(sys.handle->update(), AUDX_OK);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  };
  ASSERT_TRUE(frames([&] { return AUDX::OutputSDL::deviceLosses() == losses + 1; })) << "the full disk loses the device";
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  ASSERT_TRUE(frames([&] { return AUDX::OutputSDL::deviceReturns() == returns + 1; }));
  const unsigned long long clock = sys.s->mDSPClock.load();
  auto bytes = [&] { return std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0; };
  // The new device plays what the ring held first (as much as the mixer
  // kept queued, the more on a busy machine), then what the mixer adds.
  const uintmax_t queued = 4u * AUDX::OutputSDL::ringFrames();
  ASSERT_TRUE(frames([&] { return sys.s->mDSPClock.load() >= clock + 4800 && bytes() >= queued + 4u * 4800u; }))
      << "the mixer goes on and the new device plays";
  EXPECT_EQ(AUDX::OutputSDL::deviceLosses(), losses + 1);
  unsetenv("SDL_DISKAUDIOFILE");
  sys.s->closeEx(false);
  std::ifstream in(path, std::ios::binary);
  std::vector<int16_t> played(static_cast<size_t>(bytes() / 2));
  in.read(reinterpret_cast<char*>(played.data()), static_cast<std::streamsize>(played.size() * 2));
  std::filesystem::remove(path);
  int loud = 0;
  for (int16_t v : played) loud += v > 8000 ? 1 : 0;
  EXPECT_GT(loud, 4800) << "the constant plays on the device opened again";
}

// Milliseconds the next mix of `stallRead` sleeps before it writes 0.5.
std::atomic<int> gStallMs{0};
AUDX_RESULT stallRead(AUDX::AUDX_DSP_STATE* s, float* in, float* out, unsigned int length, int inch, int outch) {
  if (const int ms = gStallMs.exchange(0)) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return halfRead(s, in, out, length, inch, outch);
}

// Over SDL's disk driver: a mix that comes too late for the device makes
// the mixer keep a fifth of a second queued, and another twice that (or
// more, should a busy machine already have grown it), each growth counted
// for the host. (Halving after quiet play is the policy's own test's, on a
// clock of its own rather than two minutes of the wall's.)
TEST(AudxDeviceOutput, EachUnderrunGrowsTheRingsFill) {
  DriverEnv env("disk");
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  DeviceSys sys;
  ASSERT_EQ(sys.s->setSoftwareFormat(24000, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1), AUDX_OK);
  ASSERT_EQ(sys.s->setDSPBufferSize(256, 4), AUDX_OK);
  ASSERT_EQ(sys.s->init(4, 0, nullptr), AUDX_OK);
  // 19 blocks (24,000 / 5 rounded up) and 75 (24,000 * 4 / 5), from the
  // start's four blocks of 256 (or more already on a busy machine).
  const unsigned int first = 4864, most = 19200;
  ASSERT_GE(AUDX::OutputSDL::ringFrames(), 1024u);
  EXPECT_EQ(sys.s->mOutputMostQueuedMs, 800u) << "the streams' rings hold twice it";
  ASSERT_NO_FATAL_FAILURE(sys.playUnit(stallRead));
  auto waitFor = [](const std::function<bool()>& done, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  // Counted before the fill is read: a growth between the two only adds.
  const unsigned int growths = AUDX::OutputSDL::bufferGrowths();
  unsigned int before = AUDX::OutputSDL::ringFrames(), grown = 0;
  // Stalls of a second, each longer than any fill lasts the device.
  for (int gap = 0; gap < 2; ++gap) {
    SCOPED_TRACE(gap);
    const unsigned int underruns = AUDX::OutputSDL::underruns();
    gStallMs = 1000;
    ASSERT_TRUE(waitFor([&] { return AUDX::OutputSDL::underruns() > underruns && gStallMs == 0; }));
    // The mixer sees the gap at its next wake.
    grown += before < most;
    const unsigned int least = std::min(std::max(gap == 0 ? first : 0u, before + 1), most);
    ASSERT_TRUE(waitFor([&] { return AUDX::OutputSDL::ringFrames() >= least; }));
    before = AUDX::OutputSDL::ringFrames();
    EXPECT_LE(before, most);
    EXPECT_EQ(before % 256u, 0u);
  }
  EXPECT_TRUE(waitFor([&] { return AUDX::OutputSDL::bufferGrowths() >= growths + grown; })) << "each growth counted";
  sys.s->closeEx(false);
  EXPECT_EQ(sys.s->mOutputMostQueuedMs, 0u);
  unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
