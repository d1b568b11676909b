// The headless host's system-font text as a bitmap: power-of-two sides, the
// colour and its alpha, alignment, the bold face, the CJK fallback face and
// the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "math/RGBAf.h"
#include "platform_linux/host/gl/iPhoneOSFont.h"

namespace {

struct Ink {
  int count = 0, minX = 1 << 30, maxX = -1;
  bool colourOk = true;
};

Ink inkOf(const std::vector<uint8_t>& rgba, unsigned pw, unsigned width, unsigned height, const uint8_t rgb[3]) {
  Ink ink;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < pw; ++x) {
      const uint8_t* p = &rgba[(y * pw + x) * 4];
      if (p[3] == 0) continue;
      ++ink.count;
      ink.minX = std::min(ink.minX, int(x));
      ink.maxX = std::max(ink.maxX, int(x));
      if (x >= width || p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2]) ink.colourOk = false;
    }
  return ink;
}

TEST(OSFont, DrawsTheTextInItsColourAndAlignment) {
  const RGBAf red{1, 0, 0, 0.5f};
  const uint8_t rgb[3] = {255, 0, 0};
  std::vector<uint8_t> rgba;
  unsigned pw = 0, ph = 0;
  ASSERT_TRUE(iphone_rasterizeTextOSFont("Hello", 100, 20, &red, OSFONT_ALIGN_LEFT, false, rgba, pw, ph));
  EXPECT_EQ(pw, 128u);
  EXPECT_EQ(ph, 32u);
  ASSERT_EQ(rgba.size(), 128u * 32u * 4u);
  const Ink left = inkOf(rgba, pw, 100, 20, rgb);
  EXPECT_GT(left.count, 20);
  EXPECT_TRUE(left.colourOk);
  EXPECT_LT(left.minX, 5);
  int maxAlpha = 0;
  for (size_t i = 3; i < rgba.size(); i += 4) maxAlpha = std::max(maxAlpha, int(rgba[i]));
  EXPECT_LE(maxAlpha, 128);  // the colour's alpha scales the coverage

  ASSERT_TRUE(iphone_rasterizeTextOSFont("Hello", 100, 20, &red, OSFONT_ALIGN_RIGHT, false, rgba, pw, ph));
  const Ink right = inkOf(rgba, pw, 100, 20, rgb);
  EXPECT_GT(right.minX, 40);
  EXPECT_GT(right.maxX, 90);
  ASSERT_TRUE(iphone_rasterizeTextOSFont("Hello", 100, 20, &red, OSFONT_ALIGN_CENTER, false, rgba, pw, ph));
  const Ink centre = inkOf(rgba, pw, 100, 20, rgb);
  EXPECT_NEAR(centre.minX, 99 - centre.maxX, 3);

  // Bold puts down more ink; CJK characters come from the fallback face.
  ASSERT_TRUE(iphone_rasterizeTextOSFont("Hello", 100, 20, &red, OSFONT_ALIGN_LEFT, true, rgba, pw, ph));
  EXPECT_GT(inkOf(rgba, pw, 100, 20, rgb).count, left.count);
  ASSERT_TRUE(iphone_rasterizeTextOSFont("\xE4\xB8\xAD\xE6\x96\x87", 64, 32, &red, 0, false, rgba, pw, ph));
  EXPECT_GT(inkOf(rgba, pw, 64, 32, rgb).count, 40);
  // A cut UTF-8 sequence is drawn as far as it goes, never read past.
  EXPECT_TRUE(iphone_rasterizeTextOSFont("ab\xE4", 64, 16, &red, 0, false, rgba, pw, ph));
}

TEST(OSFont, RefusesWhatItCannotDraw) {
  std::vector<uint8_t> rgba{1, 2, 3};
  unsigned pw = 9, ph = 9;
  const RGBAf white{1, 1, 1, 1};
  EXPECT_FALSE(iphone_rasterizeTextOSFont(nullptr, 10, 10, &white, 0, false, rgba, pw, ph));
  EXPECT_TRUE(rgba.empty());
  EXPECT_EQ(pw, 0u);
  EXPECT_FALSE(iphone_rasterizeTextOSFont("a", 0, 10, &white, 0, false, rgba, pw, ph));
  EXPECT_FALSE(iphone_rasterizeTextOSFont("a", 10, 5000, &white, 0, false, rgba, pw, ph));
}

}  // namespace
