// The JPEG decoder and encoder: formats, encode then decode, truncated and
// foreign streams, CMYK refused, and the processor's fall-back order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "gfx/img/imgEncoder.h"
#include "img_jpg/imgDecoder_JPG.h"
#include "img_jpg/imgEncoder_JPG.h"
#include "img_png/ImgFixture.h"
#include "img_png/PngFixture.h"
#include "platform/memory/MemoryManager.h"

namespace {

using imgtest::ImgTest;

// A smooth image (JPEG keeps it close) of the given format.
void smooth(img::Data& d, img::e_Format format, uint32_t w, uint32_t h) {
  // fillPattern sets up the format, size and buffer; the loop then replaces the pixel bytes. At 33
  // by 17 in RGB the largest value is 128 + 32 + 80 = 240, so nothing wraps. At 64 by 64 it
  // reaches 458, stored as 202, which puts hard edges in the image.
  imgtest::fillPattern(d, format, w, h);
  const uint32_t bpp = d.getBytesPerPixel();
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t k = 0; k < bpp; ++k) d.data[y * d.pitch + x * bpp + k] = uint8_t(x * 4 + y * 2 + k * 40);
}

// Encodes at quality 90 and returns the stream, or an empty string when the encoder fails. The
// encoder's buffer belongs to the caller, so it is freed with the MEM_TEMP tag once copied.
std::string encodeToString(const img::Data& d) {
  uint8_t* bytes = nullptr;
  uint64_t size = 0;
  if (!img::encodeJPGToMemory(d, 90, bytes, size)) return {};
  std::string s(reinterpret_cast<char*>(bytes), size);
  MemoryManager::Free(MEM_TEMP, bytes);
  return s;
}

// Largest difference between two bytes at the same place. Both images need the same size and pixel
// size, as the bounds come from a alone; the pitches may differ.
int maxDiff(const img::Data& a, const img::Data& b) {
  int worst = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t i = 0; i < a.width * a.getBytesPerPixel(); ++i)
      worst = std::max(worst, std::abs(int(a.data[y * a.pitch + i]) - int(b.data[y * b.pitch + i])));
  return worst;
}

TEST_F(ImgTest, JpgEncodeThenDecode) {
  struct Case {
    img::e_Format in, out;
  };
  static const Case kCases[] = {{img::FMT_GRAY8, img::FMT_GRAY8}, {img::FMT_R8G8B8, img::FMT_R8G8B8}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.in));
    img::Data src;
    // Neither 33 nor 17 is a multiple of 8, so the blocks at the right and bottom edges are partly
    // filled and the decoder has to crop them.
    smooth(src, c.in, 33, 17);
    img::Encoder* enc = m_proc->_guessEncoder("photo.jpeg");
    ASSERT_NE(enc, nullptr);
    ASSERT_TRUE(enc->encode(&src, "photo.jpeg"));
    img::Data back;
    ASSERT_TRUE(m_proc->decode(&back, File::registerFilename("photo.jpeg", false)));
    EXPECT_EQ(back.format, c.out);
    EXPECT_EQ(back.width, 33u);
    EXPECT_EQ(back.height, 17u);
    EXPECT_EQ(back.pitch, 33u * back.getBytesPerPixel());
    EXPECT_LE(maxDiff(src, back), 6);  // quality 100
  }
  // Blue-first and padded layouts are written as RGB.
  img::Data rgb, bgr;
  smooth(rgb, img::FMT_R8G8B8, 16, 16);
  img::Data::copy(bgr, rgb);
  bgr.format = img::FMT_B8G8R8;
  // Runs over 16 * 16 pixels of 3 bytes as one flat array, which relies on rows without padding.
  for (uint32_t i = 0; i < 256 * 3; i += 3) std::swap(bgr.data[i], bgr.data[i + 2]);
  // Equality is byte for byte: with the channels put in the same order before compression, both
  // streams come out identical.
  EXPECT_EQ(encodeToString(rgb), encodeToString(bgr));
}

TEST_F(ImgTest, JpgRefusesLayoutsWithAlphaOrPalette) {
  // One layout for each reason to refuse: an alpha channel, a palette, packed 16-bit pixels and
  // data that is already compressed.
  for (img::e_Format f : {img::FMT_R8G8B8A8, img::FMT_INDEXED8, img::FMT_R5G6B5, img::FMT_PVRTC4_RGBA}) {
    SCOPED_TRACE(int(f));
    img::Data d;
    imgtest::fillPattern(d, f, 8, 8);
    gvtest::LogCapture log;
    EXPECT_FALSE(m_proc->_guessEncoder("x.jpg")->encode(&d, "x.jpg"));
    EXPECT_TRUE(log.contains("Cannot write"));
  }
}

TEST_F(ImgTest, JpgTruncatedStreamEndsWithAWarningNotALoop) {
  img::Data src;
  smooth(src, img::FMT_R8G8B8, 64, 64);
  const std::string whole = encodeToString(src);
  // An empty string here means the encoder failed, which would otherwise look like a decoder fault
  // in the cuts below.
  ASSERT_FALSE(whole.empty());
  gvtest::LogCapture log;
  img::Data out;
  // Cut inside the scan: the missing rows come out, with a warning.
  ASSERT_TRUE(decodeBytes("cut.jpg", whole.substr(0, whole.size() * 2 / 3), out));
  EXPECT_EQ(out.format, img::FMT_R8G8B8);
  EXPECT_TRUE(log.contains("Premature end")) << log.text();
  // Cut inside the header: refused.
  EXPECT_FALSE(decodeBytes("head.jpg", whole.substr(0, 40), out));
}

TEST_F(ImgTest, JpgRefusesCmykBeforeReadingRows) {
  // A four-component CMYK stream, written with libjpeg directly.
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error handler goes in before the compressor is created, since libjpeg reports failures
  // through it from the first call on.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null pointer and a size of 0 make jpeg_mem_dest allocate the buffer itself with malloc, so
  // the test has to release it with free.
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  jpeg_mem_dest(&c, &mem, &memSize);
  c.image_width = 8;
  c.image_height = 8;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  // The defaults are derived from in_color_space, so that field must be set first.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  // 8 pixels of 4 components are 32 bytes; the same row is written until libjpeg has advanced
  // next_scanline to 8.
  unsigned char row[32] = {};
  while (c.next_scanline < 8) {
    JSAMPROW r = row;
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Taken after jpeg_finish_compress, which flushes the last bytes and stores the final address
  // and size in mem and memSize.
  const std::string bytes(reinterpret_cast<char*>(mem), memSize);
  std::free(mem);
  gvtest::LogCapture log;
  img::Data out;
  EXPECT_FALSE(decodeBytes("cmyk.jpg", bytes, out));
  EXPECT_TRUE(log.contains("CMYK")) << log.text();
}

TEST_F(ImgTest, MisnamedFilesFallBackToTheDecoderThatFits) {
  img::Data src;
  smooth(src, img::FMT_R8G8B8, 8, 8);
  img::Data out;
  gvtest::LogCapture log;
  // A JPEG named .png: the PNG decoder refuses it, the JPEG decoder reads it.
  ASSERT_TRUE(decodeBytes("picture.png", encodeToString(src), out));
  EXPECT_EQ(out.format, img::FMT_R8G8B8);
  // The refusal stays in the log although the decode as a whole succeeds.
  EXPECT_TRUE(log.contains("Not a PNG file"));
  // A PNG named .jpg: libjpeg's message, then the PNG decoder.
  ASSERT_TRUE(pngtest::write(m_dir + "/real.png", pngtest::pattern(3, 3, PNG_COLOR_TYPE_GRAY)));
  ASSERT_TRUE(decodeBytes("photo.jpg", readFile("real.png"), out));
  // The first decode left R8G8B8 in the same object, so GRAY8 must come from the PNG.
  EXPECT_EQ(out.format, img::FMT_GRAY8);
  EXPECT_TRUE(log.contains("Not a JPEG file")) << log.text();
}

}  // namespace
