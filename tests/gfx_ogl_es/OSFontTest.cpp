// The headless host's system-font text as a bitmap: power-of-two sides, the
// colour and its alpha, alignment, the bold face, the CJK fallback face and
// the refusals.
#include <gtest/gtest.h>

#include <string>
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

struct InkBox {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  std::vector<int> rows;  // rows holding ink
};

InkBox boxOf(const std::vector<uint8_t>& rgba, unsigned pw, unsigned ph) {
  InkBox box;
  for (unsigned y = 0; y < ph; ++y) {
    bool inked = false;
    for (unsigned x = 0; x < pw; ++x)
      if (rgba[(y * pw + x) * 4 + 3] != 0) {
        inked = true;
        box.minX = std::min(box.minX, int(x));
        box.maxX = std::max(box.maxX, int(x));
        box.minY = std::min(box.minY, int(y));
        box.maxY = std::max(box.maxY, int(y));
      }
    if (inked) box.rows.push_back(int(y));
  }
  return box;
}

// Lines of lineHeight rows from the top that hold ink.
int inkedLines(const InkBox& box, int lineHeight) {
  int lines = 0, last = -1;
  for (int row : box.rows)
    if (row / lineHeight != last) {
      last = row / lineHeight;
      ++lines;
    }
  return lines;
}

// Text drawn into the box the measure gives stays inside it and breaks into
// as many lines as the measure counts: unwrapped, wrapped at word breaks,
// CJK wrapped between characters, line feeds, a word too long to break, and
// bold text, which is measured in the bold face it is drawn in.
TEST(OSFont, DrawsInsideTheMeasuredBoxAndWrapsWhereTheMeasureWraps) {
  struct Case {
    const char* text;
    int wrapAt;  // 0: Width -1, the measured width
    bool bold;
  };
  const Case cases[] = {
      {"Hello world", 0, false},
      {"The quick brown fox jumps over the lazy dog", 90, false},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99", 50, false},
      {"one\ntwo\nthree", 200, false},
      {"Unbreakableword", 20, false},
      {"Hello world", 0, true},
      {"The quick brown fox jumps over the lazy dog", 90, true},
      {"WWWW MMMM WWWW MMMM", 100, true},
  };
  const int lineHeight = iphone_textHeightOSFont("A", 0);
  ASSERT_GT(lineHeight, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.bold ? " (bold)" : ""));
    const int width = c.wrapAt > 0 ? c.wrapAt : iphone_textWidthOSFont(c.text, c.bold);
    const int height = iphone_textHeightOSFont(c.text, width, c.bold);
    ASSERT_GT(width, 0);
    const RGBAf white{1, 1, 1, 1};
    std::vector<uint8_t> rgba;
    unsigned pw = 0, ph = 0;
    // Drawn into a larger area so ink outside the measured box would show
    // (wider too where that cannot change the wrap).
    const unsigned drawWidth = unsigned(c.wrapAt > 0 ? width : 2 * width);
    ASSERT_TRUE(iphone_rasterizeTextOSFont(c.text, drawWidth, unsigned(height) * 2, &white, OSFONT_ALIGN_LEFT, c.bold,
                                           rgba, pw, ph));
    const InkBox box = boxOf(rgba, pw, ph);
    ASSERT_GE(box.maxY, 0);
    EXPECT_GE(box.minX, 0);
    EXPECT_LT(box.maxX, width);
    EXPECT_GE(box.minY, 0);
    EXPECT_LT(box.maxY, height);
    EXPECT_EQ(inkedLines(box, lineHeight), height / lineHeight);
  }
  // The long sentence really wraps, and unwrapped text is one line.
  EXPECT_GE(iphone_textHeightOSFont("The quick brown fox jumps over the lazy dog", 90), 4 * lineHeight);
  EXPECT_EQ(iphone_textHeightOSFont("The quick brown fox jumps over the lazy dog", 0), lineHeight);
  // Bold is wider and wraps sooner than regular.
  EXPECT_GT(iphone_textWidthOSFont("Hello world", true), iphone_textWidthOSFont("Hello world", false));
  // A box just wide enough for the regular line makes the bold one wrap.
  const auto fits = iphone_textWidthOSFont("WWWW MMMM", false) + 1;
  EXPECT_GT(iphone_textHeightOSFont("WWWW MMMM", fits, true), iphone_textHeightOSFont("WWWW MMMM", fits, false));
}

// Spaces hang at the end of a wrapped line: every line of a left-aligned
// text of equal words starts its ink where the first does.
TEST(OSFont, NoWrappedLineStartsWithASpace) {
  const char* text = "ab  ab  ab  ab";
  const int lineHeight = iphone_textHeightOSFont("A", 0);
  const int width = iphone_textWidthOSFont("ab ", false) + 1;  // the second space does not fit
  const int height = iphone_textHeightOSFont(text, width, false);
  ASSERT_EQ(height, 4 * lineHeight);
  const RGBAf white{1, 1, 1, 1};
  std::vector<uint8_t> rgba;
  unsigned pw = 0, ph = 0;
  ASSERT_TRUE(iphone_rasterizeTextOSFont(text, unsigned(width), unsigned(height), &white, OSFONT_ALIGN_LEFT, false,
                                         rgba, pw, ph));
  int firstX = -1;
  for (int line = 0; line < 4; ++line) {
    SCOPED_TRACE(line);
    int minX = -1;
    for (int y = line * lineHeight; y < (line + 1) * lineHeight; ++y)
      for (int x = 0; x < width; ++x)
        if (rgba[(size_t(y) * pw + size_t(x)) * 4 + 3] && (minX < 0 || x < minX)) minX = x;
    ASSERT_GE(minX, 0);
    if (line == 0) firstX = minX;
    EXPECT_EQ(minX, firstX);
  }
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
