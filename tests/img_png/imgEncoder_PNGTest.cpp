// The PNG encoder: every layout it takes comes back through the decoder,
// the layouts it cannot write are refused, and a failed write keeps the
// file that was there.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/img/imgEncoder.h"
#include "img_png/ImgFixture.h"
#include "img_png/imgEncoder_PNG.h"

namespace {

using imgtest::ImgTest;

// Fills records with a byte pattern, encodes them to PNG files in the scratch folder and decodes
// these again, so that the pixels can be compared with the source. The encoder is chosen by file
// name from the fixture's processor. Direct colour layouts, palettes with alpha and refused
// layouts each have their own case; in the last, a file written beforehand must survive each
// failed attempt.
TEST_F(ImgTest, PngEncodeThenDecode) {
  struct Case {
    img::e_Format in, out;
  };
  // Blue-first layouts come back red-first, and R8G8B8X8 loses its filler byte, so four bytes per
  // pixel go in and three come out.
  static const Case kCases[] = {
      {img::FMT_GRAY8, img::FMT_GRAY8},       {img::FMT_R8G8B8, img::FMT_R8G8B8},
      {img::FMT_R8G8B8A8, img::FMT_R8G8B8A8}, {img::FMT_B8G8R8, img::FMT_R8G8B8},
      {img::FMT_B8G8R8A8, img::FMT_R8G8B8A8}, {img::FMT_R8G8B8X8, img::FMT_R8G8B8},
  };
  // The upper-case extension checks that the encoder is found without regard to case.
  img::Encoder* enc = m_proc->_guessEncoder("out.PNG");
  ASSERT_NE(enc, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.in));
    img::Data src;
    imgtest::fillPattern(src, c.in, 7, 5);
    ASSERT_TRUE(enc->encode(&src, "out.png"));
    img::Data back;
    ASSERT_TRUE(m_proc->decode(&back, File::registerFilename("out.png", false)));
    ASSERT_EQ(back.format, c.out);
    ASSERT_EQ(back.width, 7u);
    const uint32_t inBpp = src.getBytesPerPixel(), outBpp = back.getBytesPerPixel();
    const bool swap = src.isBGR();
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 7; ++x)
        for (uint32_t k = 0; k < outBpp; ++k) {
          // Swaps red and blue for blue-first sources and leaves green and alpha in place. For
          // B8G8R8A8 at x 1, output byte 4 is compared with source byte 4 + 2 = 6.
          const uint32_t from = swap && k < 3 ? 2 - k : k;
          ASSERT_EQ(back.data[y * back.pitch + x * outBpp + k], src.data[y * src.pitch + x * inBpp + from]);
        }
  }
}

TEST_F(ImgTest, PngEncodesPaletteImagesWithTheirAlphas) {
  img::Data src;
  imgtest::fillPattern(src, img::FMT_INDEXED8, 4, 4);
  src.paletteFormat = img::FMT_R8G8B8A8;
  src.reservePalette(1024);
  // Each fourth byte is an alpha, so entries 0 and 1 get 9 and 21; these must survive along with
  // the colours.
  for (int i = 0; i < 1024; ++i) src.palette[i] = uint8_t(i * 3);
  ASSERT_TRUE(m_proc->_guessEncoder("p.png")->encode(&src, "p.png"));
  img::Data back;
  ASSERT_TRUE(m_proc->decode(&back, File::registerFilename("p.png", false)));
  EXPECT_EQ(back.format, img::FMT_INDEXED8);
  EXPECT_EQ(back.paletteFormat, img::FMT_R8G8B8A8);
  EXPECT_EQ(std::memcmp(back.palette, src.palette, 1024), 0);
  EXPECT_EQ(std::memcmp(back.data, src.data, 16), 0);
}

TEST_F(ImgTest, PngRefusesLayoutsItCannotWriteAndKeepsTheOldFile) {
  writeFile("keep.png", "old");
  img::Encoder* enc = m_proc->_guessEncoder("keep.png");
  img::Data d;
  struct Case {
    img::e_Format format;
    uint32_t w, h;
  };
  static const Case kCases[] = {
      {img::FMT_R5G6B5, 2, 2}, {img::FMT_PVRTC4_RGB, 8, 8}, {img::FMT_INDEXED8, 2, 2},  // no palette
      {img::FMT_R8G8B8, 0, 0}, {img::FMT_NONE, 2, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.format));
    imgtest::fillPattern(d, c.format, c.w, c.h);
    // The pattern helper sizes its buffer by whole bytes per pixel, which PVRTC does not have. 8 x
    // 8 pixels at 4 bits need these 32 bytes.
    if (c.format == img::FMT_PVRTC4_RGB) d.reserveData(32);
    gvtest::LogCapture log;
    EXPECT_FALSE(enc->encode(&d, "keep.png"));
    EXPECT_TRUE(log.contains("Cannot write")) << log.text();
  }
  // A record that claims more rows than its buffer holds.
  imgtest::fillPattern(d, img::FMT_R8G8B8, 4, 4);
  // The buffer was reserved for 4 rows of 12 bytes, 48 in all, while 400 rows would need 4800.
  d.height = 400;
  EXPECT_FALSE(enc->encode(&d, "keep.png"));
  // A folder where the file should go: the write fails, nothing is left.
  imgtest::fillPattern(d, img::FMT_R8G8B8, 4, 4);
  EXPECT_FALSE(enc->encode(&d, "no/such/folder/x.png"));
  // Checked last, so it covers all the failed writes above.
  EXPECT_EQ(readFile("keep.png"), "old");
}

}  // namespace
