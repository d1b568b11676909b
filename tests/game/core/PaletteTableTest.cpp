// Palette tables: look-ups inside and outside the image, alpha, decoding a
// file once, and a failed decode that keeps the previous colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/core/tarnwick_palettetable.h"
#include "img_png/PngFixture.h"
#include "platform/gv/GvTestSupport.h"

namespace {

using namespace Tarnwick;

// Decodes PNG files into a palette table and checks the colours that look-ups return. Most tests
// write an image into the fixture's directory, register it for a file reference, pass that to
// setPaletteFile and read back with getColor, which takes the row before the column. A look-up
// outside the image gives transparent black, and setPaletteFile answers true even when decoding
// fails, so tests judge by the log, the limits and the colours. The last test reads its images
// from the directory named by TARNWICK_DATA.
class PaletteTableFile : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    m_table = new PaletteTable;
  }
  void TearDown() override {
    m_table->destroy();
    GvTest::TearDown();
  }
  HX_FILE_REF write(const std::string& name, const pngtest::Image& img) {
    EXPECT_TRUE(pngtest::write(m_dir + "/" + name, img));
    return File::registerFilename(name.c_str(), false);
  }
  static bool isZero(const RGBAf& c) { return c == RGBAf{0, 0, 0, 0}; }

  PaletteTable* m_table = nullptr;
};

TEST_F(PaletteTableFile, FreshTableAnswersTransparentBlack) {
  // The colour starts as opaque white, so the check fails if getColor leaves its output untouched.
  RGBAf c{1, 1, 1, 1};
  m_table->getColor(0, 0, c);
  EXPECT_TRUE(isZero(c));
  // The reference -1 is accepted and leaves the table without an image.
  EXPECT_TRUE(m_table->setPaletteFile(-1));
  m_table->getColor(0, 0, c);
  EXPECT_TRUE(isZero(c));
}

TEST_F(PaletteTableFile, RgbaImageLookUpsAndEdges) {
  const pngtest::Image img = pngtest::pattern(256, 512, PNG_COLOR_TYPE_RGB_ALPHA);
  EXPECT_TRUE(m_table->setPaletteFile(write("land.png", img)));
  EXPECT_EQ(m_table->getMaxRow(), 511u);
  EXPECT_EQ(m_table->getMaxColumn(), 255u);
  EXPECT_TRUE(m_table->hasAlpha());
  RGBAf c;
  m_table->getColor(511, 255, c);
  // An RGBA pixel takes four bytes, so column 255 starts 1020 bytes into its row, and row 511
  // starts at 511 times the pitch.
  const unsigned char* last = &img.rows[511 * img.pitch() + 255 * 4];
  EXPECT_EQ(c, RGBAf::fromBytes(last[0], last[1], last[2], last[3]));
  // The maximum row is an index, not a count: 511 is the last valid row and 512 the first outside.
  m_table->getColor(512, 0, c);
  EXPECT_TRUE(isZero(c));
}

TEST_F(PaletteTableFile, RgbImageIsOpaqueAndNarrowImagesStopAtTheirWidth) {
  const pngtest::Image img = pngtest::pattern(4, 3, PNG_COLOR_TYPE_RGB);
  m_table->setPaletteFile(write("rgb.png", img));
  EXPECT_FALSE(m_table->hasAlpha());
  RGBAf c;
  m_table->getColor(2, 3, c);
  // Without alpha a pixel takes three bytes, so column 3 starts at byte 9 of the row.
  const unsigned char* p = &img.rows[2 * img.pitch() + 3 * 3];
  EXPECT_EQ(c, RGBAf::fromBytes(p[0], p[1], p[2]));
  EXPECT_EQ(c.a, 1.0f);
  // The image's own width sets the limit: four pixels end at column 3, so column 4 is already
  // outside.
  m_table->getColor(2, 4, c);
  EXPECT_TRUE(isZero(c));
}

TEST_F(PaletteTableFile, SameFileIsDecodedOnce) {
  const HX_FILE_REF ref = write("once.png", pngtest::pattern(2, 2, PNG_COLOR_TYPE_RGB));
  m_table->setPaletteFile(ref);
  RGBAf before;
  m_table->getColor(1, 1, before);
  // Replace the file's content: setting the same reference again reads nothing.
  pngtest::Image other = pngtest::pattern(2, 2, PNG_COLOR_TYPE_RGB);
  // With each byte at 255, a second decode would show up as white at (1, 1).
  for (unsigned char& b : other.rows) b = 255;
  write("once.png", other);
  // The same reference is passed on purpose: the table recognises a file by its reference, not by
  // its content.
  m_table->setPaletteFile(ref);
  RGBAf after;
  m_table->getColor(1, 1, after);
  EXPECT_EQ(before, after);
}

TEST_F(PaletteTableFile, FailedDecodeKeepsThePreviousImageAndLogs) {
  const pngtest::Image img = pngtest::pattern(3, 3, PNG_COLOR_TYPE_RGB);
  m_table->setPaletteFile(write("good.png", img));
  RGBAf before;
  m_table->getColor(2, 2, before);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The grey image is a valid PNG of a colour type the table refuses. It is written under another
  // name and read back as bytes, so both cases reach the disk through the same writeFile call.
  const std::string grey = [&] {
    pngtest::write(m_dir + "/grey_src.png", pngtest::pattern(3, 3, PNG_COLOR_TYPE_GRAY));
    return readFile("grey_src.png");
  }();
  const Case kCases[] = {{"bad.png", "not a png"}, {"grey.png", grey}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    writeFile(c.name, c.bytes);
    gvtest::LogCapture log;
    EXPECT_TRUE(m_table->setPaletteFile(File::registerFilename(c.name, false)));
    EXPECT_TRUE(log.contains("Failed to decode palette file")) << log.text();
    // The limits must survive along with the pixels: the good image has three rows, so the last
    // index stays 2.
    EXPECT_EQ(m_table->getMaxRow(), 2u);
    RGBAf after;
    m_table->getColor(2, 2, after);
    EXPECT_EQ(after, before);
  }
}

}  // namespace

namespace {

// The generated palette images under data/ (written by tools/tw-palettes).
TEST_F(PaletteTableFile, ShippedPalettesDecodeWithTheirShapes) {
  // Without the variable the test fails; it is not skipped.
  const char* data = std::getenv("TARNWICK_DATA");
  ASSERT_NE(data, nullptr);
  struct Case {
    const char* file;
    uint32_t minRows;
  };
  static const Case kCases[] = {
      {"game/palettes/palette_basic.png", 35},
      {"game/palettes/palette_data1.png", 256},
      {"game/palettes/palette_data2.png", 256},
      {"game/palettes/palette_data3.png", 256},
      {"game/palettes/land_palettes/palette_land_spring.png", 257},
      {"game/palettes/land_palettes/palette_land_summer.png", 257},
      {"game/palettes/land_palettes/palette_land_fall.png", 257},
      {"game/palettes/land_palettes/palette_land_winter.png", 257},
      {"game/palettes/palette_underground.png", 257},
      {"game/palettes/palette_water_spring.png", 256},
      {"game/palettes/palette_water_summer.png", 256},
      {"game/palettes/palette_water_fall.png", 256},
      {"game/palettes/palette_water_winter.png", 256},
      {"game/palettes/palette_edge_light.png", 256},
      {"game/palettes/palette_edge_dark.png", 256},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    // Each file gets a new table. In a shared one, a failed decode would keep the previous image,
    // and its colours could pass for the new file's.
    PaletteTable* t = new PaletteTable;
    const std::string path = std::string(data) + "/" + c.file;
    t->setPaletteFile(File::registerFilename(path.c_str(), false));
    EXPECT_TRUE(t->isLoaded());
    // Adding 1 turns the last row index into a row count. The table gives least counts, so images
    // may have more rows, but the width must be exactly 128.
    EXPECT_GE(t->getMaxRow() + 1, c.minRows);
    EXPECT_EQ(t->getMaxColumn(), 127u);
    t->destroy();
  }
  // "Basic" rows 21 to 34: the fourteen zone colours, all different.
  PaletteTable* basic = new PaletteTable;
  basic->setPaletteFile(File::registerFilename((std::string(data) + "/" + kCases[0].file).c_str(), false));
  RGBAf zones[14];
  for (int i = 0; i < 14; ++i) basic->getColor(uint16_t(21 + i), 127, zones[i]);
  // Starting j at i + 1 compares each pair once and never a colour with itself: 14 * 13 / 2 = 91
  // pairs.
  for (int i = 0; i < 14; ++i)
    for (int j = i + 1; j < 14; ++j) EXPECT_NE(zones[i], zones[j]) << 21 + i << " " << 21 + j;
  // The tool and plumbing rows are colours, not the grey ramp beneath them.
  for (uint16_t row : {8, 10, 35, 36, 41, 42, 43, 44, 45}) {
    RGBAf c;
    basic->getColor(row, 127, c);
    // The gap between the largest and smallest channel measures how far a colour is from grey:
    // equal channels give 0. A row missing from the image reads as all zeros, so it fails here
    // too, which matters for rows 35 and up, beyond the least count asked for above.
    EXPECT_GT(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 0.25f) << row;
  }
  basic->destroy();
  // The overlays' codes 0 (worst) to 31 (best) span the whole ramp of the
  // data palettes: the ends and the middle differ plainly.
  for (const char* file : {kCases[1].file, kCases[2].file}) {
    PaletteTable* ramp = new PaletteTable;
    ramp->setPaletteFile(File::registerFilename((std::string(data) + "/" + file).c_str(), false));
    RGBAf c0, c15, c31;
    ramp->getColor(0, 127, c0);
    ramp->getColor(15, 127, c15);
    ramp->getColor(31, 127, c31);
    // The distance is the sum of the three channel differences without alpha, from 0 for equal
    // colours to 3 between black and white.
    auto apart = [](const RGBAf& a, const RGBAf& b) {
      return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
    };
    EXPECT_GT(apart(c0, c31), 0.6f) << file;
    // The middle is compared with both ends, because a ramp that stays flat over one half could
    // still have ends far apart.
    EXPECT_GT(apart(c0, c15), 0.2f) << file;
    EXPECT_GT(apart(c15, c31), 0.2f) << file;
    ramp->destroy();
  }
}

}  // namespace
