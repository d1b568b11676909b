// The sound effect item's timing: lengths read from wave headers (and the
// files that give none), its value setters and its durations.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/reflect/Namespace.h"
#include "snd/eiSound.h"
#include "support/TestEnv.h"

namespace {

std::string u32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string u16(uint16_t v) { return {char(v), char(v >> 8)}; }

// A RIFF WAVE file: a format chunk of byteRate bytes a second (unless
// omitted), an odd-sized chunk before the data, and `declared` data bytes of
// which `present` are there.
std::string wave(uint32_t byteRate, uint32_t declared, uint32_t present, bool format = true) {
  std::string body = "WAVE";
  if (format) body += "fmt " + u32(16) + u16(1) + u16(1) + u32(byteRate) + u32(byteRate) + u16(1) + u16(8);
  body += "LIST" + u32(3) + "abc" + '\0';
  body += "data" + u32(declared) + std::string(present, '\x80');
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

TEST(eiSoundTest, LengthFromTheWaveHeader) {
  ASSERT_TRUE(Namespace::initialize());
  const std::string dir = twtest::freshDir("eiSound");
  struct Case {
    const char* name;
    std::string bytes;
    float seconds;
  } cases[] = {
      {"half.wav", wave(100, 50, 50), 0.5f},
      {"cut.wav", wave(100, 1000000, 30), 0.3f},  // a declared size past the end counts what is there
      {"noformat.wav", wave(100, 50, 50, false), 0.0f},
      {"zero.wav", wave(0, 50, 50), 0.0f},
      {"short.wav", "RIFF", 0.0f},
      {"text.wav", "this is no sound at all", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_FLOAT_EQ(eiSound::s_readWaveDuration(File::registerFilename(path.c_str(), false)), c.seconds);
  }
  EXPECT_EQ(eiSound::s_readWaveDuration(kNoFile), 0.0f);
  EXPECT_EQ(eiSound::s_readWaveDuration(File::registerFilename((dir + "/missing.wav").c_str(), false)), 0.0f);
}

TEST(eiSoundTest, SettersAndDurations) {
  ASSERT_TRUE(Namespace::initialize());
  eiSound item;
  EXPECT_STREQ(item.m_handleGroup, "effects");
  EXPECT_FALSE(item.setHandleGroup(""));
  EXPECT_FALSE(item.setHandleGroup(nullptr));
  EXPECT_STREQ(item.m_handleGroup, "effects");
  EXPECT_TRUE(item.setHandleGroup("music"));
  EXPECT_STREQ(item.m_handleGroup, "music");

  eiSound::Instance instance;
  instance.m_item = &item;
  instance.m_duration = 0.5f;
  instance.m_frequency = 2.0f;
  instance.m_noDuration = true;
  EXPECT_EQ(instance.getDuration(), 0.0f);  // takes no time in its effect
  instance.m_noDuration = false;
  EXPECT_EQ(instance.getDuration(), 1.0f);
  item.m_loop = true;
  EXPECT_EQ(instance.getDuration(), -1.0f);
}

}  // namespace
