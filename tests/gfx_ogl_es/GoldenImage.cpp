// Golden images: decoding and the per-pixel comparison.
#include "GoldenImage.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"
#include "support/TestEnv.h"

namespace twgolden {

namespace {
const uint8_t* pixel(const img::Data& image, uint32_t x, uint32_t y) {
  // Rows lie pitch bytes apart, not width times pixel size, so padded rows work: with a pitch of
  // 1920 and 4 bytes a pixel, (2, 1) is at byte 1928.
  return image.data + y * image.pitch + x * image.getBytesPerPixel();
}
}  // namespace

// The loops run over a's size and read b at the same coordinates, so b must be no smaller;
// expectGolden asserts equal sizes first.
int differingPixels(const img::Data& a, const img::Data& b, int tolerance) {
  int count = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      const uint8_t *p = pixel(a, x, y), *q = pixel(b, x, y);
      int d = 0;
      // The worst of the first three bytes decides and a fourth is ignored: differences of 3, 9
      // and 0 give 9, which counts at tolerance 8, while exactly 8 passes.
      for (int ch = 0; ch < 3; ++ch) d = std::max(d, std::abs(p[ch] - q[ch]));
      if (d > tolerance) ++count;
    }
  return count;
}

bool decode(const std::string& path, img::Data& image, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open " + path;
    return false;
  }
  // The extra parentheses around the first argument stop this from parsing as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  img::Processor* proc = img::Processor::s_instance();
  if (!proc) {
    why = "no image processor";
    return false;
  }
  const bool decoded = proc->_decode(&image, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<uint32_t>(bytes.size()), -1);
  // Runs whether or not decoding worked, so the result is kept in a local first.
  proc->destroy();
  if (!decoded) why = "cannot decode " + path;
  return decoded;
}

bool write(img::Data& image, const std::string& path) {
  img::Processor* proc = img::Processor::s_instance();
  img::Encoder* encoder = proc ? proc->_guessEncoder(path.c_str()) : nullptr;
  // Without a processor or a matching encoder this short-circuits to false.
  const bool written = encoder && encoder->encode(&image, path.c_str());
  if (proc) proc->destroy();
  return written;
}

std::string goldenPath(const std::string& name) { return twtest::fixturesDir() + "/gfx/" + name; }

void expectGolden(img::Data& screen, const std::string& name, int tolerance) {
  const std::string path = goldenPath(name);
  const char* update = std::getenv("TW_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    // A failed write does not stop the test; the file at path is still decoded and compared below.
    EXPECT_TRUE(write(screen, path)) << path;
  }
  img::Data golden;
  std::string why;
  ASSERT_TRUE(decode(path, golden, why)) << why;
  ASSERT_EQ(golden.width, screen.width);
  ASSERT_EQ(golden.height, screen.height);
  EXPECT_EQ(differingPixels(screen, golden, tolerance), 0)
      << name << ": regenerate it (TW_UPDATE_GOLDENS=1) only after a deliberate change";
}

}  // namespace twgolden
