// Test fixture of the image codecs: a scratch folder with the file layer up
// and one processor reference, and decoding of byte strings under a name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gfx/img/imgProcessor.h"
#include "platform/gv/GvTestSupport.h"

namespace imgtest {

class ImgTest : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    m_proc = img::Processor::s_instance();
    ASSERT_NE(m_proc, nullptr);
  }
  void TearDown() override {
    m_proc->destroy();
    GvTest::TearDown();
  }
  // Writes bytes under name in the scratch folder and decodes that file.
  bool decodeBytes(const std::string& name, const std::string& bytes, img::Data& out) {
    writeFile(name, bytes);
    return m_proc->decode(&out, File::registerFilename(name.c_str(), false));
  }

  img::Processor* m_proc = nullptr;
};

// A record of w x h pixels of `format` whose byte i is (i * 7 + seed) & 0xFF.
inline void fillPattern(img::Data& d, img::e_Format format, uint32_t w, uint32_t h, unsigned seed = 0) {
  d.reset();
  d.format = format;
  d.width = w;
  d.height = h;
  d.pitch = w * img::getFormatBytes(format);
  d.reserveData(d.pitch * h);
  for (uint32_t i = 0; i < d.pitch * h; ++i) d.data[i] = (uint8_t)(i * 7 + seed);
}

}  // namespace imgtest
