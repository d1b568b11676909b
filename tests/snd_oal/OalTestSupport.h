// The 3D-audio driver's tests: OpenAL Soft on its wave-writing backend (the
// mix goes to a file in the program's scratch folder, never to a device),
// wave files of any layout, and a driver started by name with its groups and
// sound factory.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "snd/sndDriverMgr.h"
#include "snd/sndHandle.h"
#include "snd/sndSound.h"
#include "snd_oal/sndDriver_OAL.h"

namespace oaltest {

// The file the wave-writing backend writes the mix into (rewritten by each
// device opened).
std::string mixPath();

// A RIFF (or RIFX) WAVE file: format tag, channels, rate, bits, the raw data
// bytes; `dataSize` overrides the data chunk's size when not 0.
std::string waveFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                     bool bigEndian = false, uint32_t dataSize = 0);
// Little-endian 16-bit mono or interleaved samples as bytes.
std::string pcm16(const std::vector<int16_t>& samples);
// A rising sweep: a signal whose every lag looks different.
std::vector<int16_t> sweep(size_t frames, double rate, double from, double to, double amplitude = 12000);
HX_FILE_REF writeFile(const std::string& dir, const std::string& name, const std::string& bytes);
bool runTool(const std::string& command);

// A rendered wave file: its frames as floats per channel.
struct Rendered {
  unsigned rate = 0, channels = 0;
  std::vector<float> left;
};
bool readRendered(const std::string& path, Rendered& out);
// The best normalised correlation of `source` with `mix` at any lag.
double bestCorrelation(const std::vector<float>& mix, const std::vector<int16_t>& source);

// The descriptors this process has open.
int openFiles();

// Counts the events a handle sends and the threads they arrive on.
class EventCounter : public Object {
public:
  e_evResult stopped(const snd::evStop*);
  e_evResult repeated(const snd::evLoopRepeat*);
  void listen(snd::Handle* h);
  int stops = 0, repeats = 0;
  // Set when an event arrived on another thread than the one that made this.
  bool offMainThread = false;
  std::thread::id m_thread = std::this_thread::get_id();
};

// The driver asked for by name from a driver manager of its own, with the
// module's four groups and a sound factory on the driver.
class OalFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // A new handle on the file's sound in the group (EFFECTS by default).
  snd::Handle* handle(HX_FILE_REF file, int group = -1);
  void release(snd::Handle* h);
  // One frame of the driver and every handle made here.
  void frame(float seconds);
  // Frames every 10 ms until done or the seconds run out.
  template <class Done>
  bool runUntil(double seconds, Done done);
  // The state OpenAL reports for the handle's source (0 without one).
  int sourceState(snd::Handle* h);
  float sourceGain(snd::Handle* h);
  void stopDriver();
  // A driver from a manager of its own, with the module's four groups.
  void startDriver();
  // Plays the file alone to its end, globally at the volume, on a device of
  // its own (it rewrites the mix file), and reads back the mix.
  void playAlone(const std::string& path, float volume, Rendered& mix);

  snd::DriverMgr* m_mgr = nullptr;
  snd::Driver_OAL* m_driver = nullptr;
  snd::SoundFactory* m_factory = nullptr;
  std::vector<snd::Handle*> m_handles;
  std::string m_dir;
};

template <class Done>
bool OalFixture::runUntil(double seconds, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    frame(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace oaltest
