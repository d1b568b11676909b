// Wave files made in the tests, and a sound module started on a chosen
// library output for one test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "audx_output.h"
#include "platform/file/File.h"
#include "platform/reflect/Namespace.h"
#include "snd/sndModule.h"
#include "snd_audx/sndDriver_AUDX.h"
#include "support/TestEnv.h"

namespace sndtest {

inline void put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xff));
  s.push_back(char((v >> 8) & 0xff));
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// A mono 16-bit PCM file of the frames at `rate`, looping from `loopStart`
// to `loopEnd` (inclusive) when loopEnd > 0, and grown to exactly `size`
// bytes by a chunk after the data when size is given.
inline std::string wave(uint32_t rate, const std::vector<int16_t>& frames, uint32_t loopStart = 0,
                        uint32_t loopEnd = 0, size_t size = 0) {
  std::string body = "WAVE";
  body += "fmt ";
  put32(body, 16);
  put16(body, 1);
  put16(body, 1);
  put32(body, rate);
  put32(body, rate * 2);
  put16(body, 2);
  put16(body, 16);
  if (loopEnd > 0) {
    body += "smpl";
    put32(body, 60);
    for (int i = 0; i < 7; ++i) put32(body, 0);
    put32(body, 1);
    put32(body, 0);
    put32(body, 0);
    put32(body, 0);
    put32(body, loopStart);
    put32(body, loopEnd);
    put32(body, 0);
    put32(body, 0);
  }
  body += "data";
  put32(body, uint32_t(frames.size() * 2));
  for (int16_t f : frames) put16(body, uint16_t(f));
  if (size) {
    const size_t used = 8 + body.size() + 8;
    EXPECT_GE(size, used);
    body += "junk";
    put32(body, uint32_t(size - used));
    body.append(size - used, '\0');
  }
  std::string out = "RIFF";
  put32(out, uint32_t(body.size()));
  return out + body;
}

// A sine of `frames` frames at `hz`, peak `amplitude`.
inline std::vector<int16_t> sine(size_t frames, double hz, double rate, double amplitude = 16000) {
  std::vector<int16_t> out(frames);
  for (size_t i = 0; i < frames; ++i) out[i] = int16_t(amplitude * std::sin(6.283185307179586 * hz * double(i) / rate));
  return out;
}

inline HX_FILE_REF writeFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return File::registerFilename(path.c_str(), false);
}

// A sound module started for one test on the output given (the device by
// default: SDL's dummy driver in the test environment).
class ModuleFixture : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Namespace::initialize()); }
  void TearDown() override {
    stop();
    snd::Driver_AUDX::s_outputType = AUDX::AUDX_OUTPUTTYPE_AUTODETECT;
  }
  bool start(int output = AUDX::AUDX_OUTPUTTYPE_AUTODETECT) {
    snd::Driver_AUDX::s_outputType = output;
    m_module = new snd::Module;
    return m_module->_initialize();
  }
  void stop() {
    if (!m_module) return;
    m_module->_terminate();
    m_module->destroy();
    m_module = nullptr;
  }
  snd::Driver_AUDX* driver() const { return static_cast<snd::Driver_AUDX*>(m_module->getDriver()); }
  snd::Module* m_module = nullptr;
};

}  // namespace sndtest
