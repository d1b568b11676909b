// The device-less sprite fixture.
#include "SpriteTestSupport.h"

#include <fstream>

#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/gvObjSerial.h"
#include "support/TestEnv.h"

// A failed ASSERT returns from here at once and the test body is skipped, but TearDown still runs,
// which is why it tests module and files for null.
void SpriteTest::SetUp() {
  ASSERT_TRUE(Namespace::initialize());
  ASSERT_TRUE(File::initialize(false));
  ASSERT_TRUE(gvFile::Initialize());
  ASSERT_TRUE(gvObjSerial::install());
  files = new gvFileFactory();
  // The module pointer is static, so one left by an earlier test would show up here.
  ASSERT_EQ(gfxInterface::s_module, nullptr);
  oldLevel = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  module = new gfxModule();
  ASSERT_TRUE(module->_initialize());
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir = twtest::freshDir(std::string(info->test_suite_name()) + "_" + info->name());
  // The first 64 entries are added without reallocation, so the addresses that sprite() and font()
  // pass to the factory stay valid.
  sprites.reserve(64);
  fonts.reserve(64);
}

// Sprites and fonts are released while the module that made them still exists.
void SpriteTest::TearDown() {
  for (AssetPtr<gfxSprite>& s : sprites) gfxInterface::releaseSprite(&s);
  for (AssetPtr<gfxFont>& f : fonts) gfxInterface::releaseFont(&f);
  if (module) {
    module->_terminate();
    module->destroy();
  }
  if (files) files->destroy();
  File::shutdown();
  logServer::s_setLogLevel(oldLevel);
}

std::string SpriteTest::writeImage(const std::string& name, unsigned w, unsigned h,
                                   bool (*opaque)(unsigned, unsigned)) {
  img::Data image;
  EXPECT_TRUE(image.reserveData(w * h * 4));
  image.setLevel0(w, h, w * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      uint8_t* p = image.data + y * image.pitch + x * 4;
      // Red runs from 0 in the first column to 255 in the last: at w = 32, x = 1 gives 8 and x =
      // 31 gives 255. A width of 1 divides by 1 instead of 0.
      p[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = 128;
      p[3] = (!opaque || opaque(x, y)) ? 255 : 0;
    }
  const std::string path = dir + "/" + name;
  img::Encoder* encoder = img::Processor::s_instance()->_guessEncoder(path.c_str());
  EXPECT_NE(encoder, nullptr);
  // EXPECT_NE does not stop the function, so a null encoder must be skipped here.
  if (encoder) {
    EXPECT_TRUE(encoder->encode(&image, path.c_str()));
  }
  return path;
}

std::string SpriteTest::writeText(const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  // Binary mode keeps mutated bytes unchanged, and the temporary stream closes at the end of this
  // statement, so the file is complete before its path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

gfxSprite* SpriteTest::sprite(const std::string& path) {
  // The slot is added before loading and stays, even when creation fails.
  sprites.emplace_back();
  if (!gfxInterface::createSprite(gfxSprite::s_createInfo(path.c_str(), nullptr), &sprites.back())) return nullptr;
  return sprites.back().get();
}

gfxFont* SpriteTest::font(const std::string& path) {
  fonts.emplace_back();
  auto* info = new gfxFont::Info(File::registerFilename(path.c_str(), false));
  if (!gfxInterface::createFont(info, &fonts.back())) return nullptr;
  return fonts.back().get();
}

std::string SpriteTest::logText() const {
  std::string text;
  for (const auto& run : log.runs()) text += run.text;
  return text;
}
