// The PNG decoder through the image processor: the formats it produces, the
// palette it builds, damaged and foreign files, the extension choice and the
// processor's reference count.
#include <gtest/gtest.h>

#include <cstring>

#include "PngFixture.h"
#include "gfx/img/imgDecoder.h"
#include "gfx/img/imgProcessor.h"
#include "img_png/imgDecoder_PNG.h"
#include "platform/archive/hxzWriter.h"
#include "platform/gv/GvTestSupport.h"

namespace {

class PngDecode : public gvtest::GvTest {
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
  // Writes an image under the scratch folder and decodes it.
  bool decode(const std::string& name, const pngtest::Image& image, img::Data& out) {
    EXPECT_TRUE(pngtest::write(m_dir + "/" + name, image));
    return m_proc->decode(&out, File::registerFilename(name.c_str(), false));
  }

  img::Processor* m_proc = nullptr;
};

TEST_F(PngDecode, FormatsByPixelDepth) {
  struct Case {
    const char* name;
    int colorType, bitDepth;
    img::e_Format format;
    unsigned bytesPerPixel;
  };
  static const Case kCases[] = {
      {"rgb.png", PNG_COLOR_TYPE_RGB, 8, img::FMT_R8G8B8, 3},
      {"rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, img::FMT_R8G8B8A8, 4},
      {"grey.png", PNG_COLOR_TYPE_GRAY, 8, img::FMT_GRAY8, 1},
      {"rgb16.png", PNG_COLOR_TYPE_RGB, 16, img::FMT_NONE, 6},       // depth 48: no format
      {"ga8.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, img::FMT_NONE, 2},   // depth 16: no format
      {"ga16.png", PNG_COLOR_TYPE_GRAY_ALPHA, 16, img::FMT_R8G8B8A8, 4},  // depth 32
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const pngtest::Image src = pngtest::pattern(5, 3, c.colorType, c.bitDepth);
    img::Data out;
    ASSERT_TRUE(decode(c.name, src, out));
    EXPECT_EQ(out.format, c.format);
    EXPECT_EQ(out.width, 5u);
    EXPECT_EQ(out.height, 3u);
    EXPECT_EQ(out.pitch, 5u * c.bytesPerPixel);
    EXPECT_EQ(std::memcmp(out.data, src.rows.data(), src.rows.size()), 0);  // rows as stored
    EXPECT_STREQ(File::getFilename(out.file), c.name);
  }
}

TEST_F(PngDecode, PaletteImagesGetA256EntryPalette) {
  pngtest::Image src = pngtest::pattern(4, 4, PNG_COLOR_TYPE_PALETTE);
  for (unsigned char& b : src.rows) b &= 15;
  for (int i = 0; i < 16; ++i) src.palette.push_back({(png_byte)(i * 10), (png_byte)(i + 1), (png_byte)(200 - i)});
  img::Data plain;
  ASSERT_TRUE(decode("plain.png", src, plain));
  EXPECT_EQ(plain.format, img::FMT_INDEXED8);
  EXPECT_EQ(plain.paletteFormat, img::FMT_R8G8B8X8);
  EXPECT_FALSE(plain.hasAlpha());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(plain.palette[4 * i + 3], 255) << i;

  src.trns = {0, 64, 128, 192};
  img::Data trans;
  ASSERT_TRUE(decode("trans.png", src, trans));
  EXPECT_EQ(trans.paletteFormat, img::FMT_R8G8B8A8);
  EXPECT_TRUE(trans.hasAlpha());
  EXPECT_EQ(trans.palette[4 * 1 + 3], 64);
  EXPECT_EQ(trans.palette[4 * 4 + 3], 255);
  EXPECT_EQ(trans.palette[4 * 15 + 0], 150);
  EXPECT_EQ(trans.palette[4 * 16 + 0], 0);  // past the PLTE entries: black
  EXPECT_EQ(trans.palette[4 * 255 + 3], 255);
}

TEST_F(PngDecode, DamagedAndForeignFilesFailWithALogLine) {
  ASSERT_TRUE(pngtest::write(m_dir + "/whole.png", pngtest::pattern(64, 64, PNG_COLOR_TYPE_RGB)));
  const std::string whole = readFile("whole.png");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case kCases[] = {
      {"cut_header.png", whole.substr(0, 20)},
      {"cut_data.png", whole.substr(0, whole.size() / 2)},
      {"no_end.png", whole.substr(0, whole.size() - 12)},
      {"text.png", "this is not an image at all"},
      {"sig_only.png", whole.substr(0, 8)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    writeFile(c.name, c.bytes);
    gvtest::LogCapture log;
    img::Data out;
    EXPECT_FALSE(m_proc->decode(&out, File::registerFilename(c.name, false)));
    EXPECT_TRUE(log.contains("Failed to decode file")) << log.text();
    EXPECT_EQ(out.format, img::FMT_NONE);  // reset after the attempt
    EXPECT_EQ(out.width, 0u);
  }
}

TEST_F(PngDecode, ArchiveEntriesDecodeLikeFiles) {
  const pngtest::Image src = pngtest::pattern(6, 4, PNG_COLOR_TYPE_RGB_ALPHA);
  ASSERT_TRUE(pngtest::write(m_dir + "/src.png", src));
  const std::string bytes = readFile("src.png");
  for (hxzWriter::e_Storage storage : {hxzWriter::STORE_PLAIN, hxzWriter::STORE_ZLIB}) {
    SCOPED_TRACE(storage);
    hxzWriter w;
    ASSERT_TRUE(w.addEntry("data/packed/p.png", bytes.data(), bytes.size(), storage));
    ASSERT_TRUE(w.write("pack.hxz"));
    ASSERT_TRUE(File::_loadArchiveFile("pack.hxz"));
    img::Data out;
    EXPECT_TRUE(m_proc->decode(&out, File::registerFilename("data/packed/p.png", true)));
    EXPECT_EQ(out.format, img::FMT_R8G8B8A8);
    EXPECT_EQ(std::memcmp(out.data, src.rows.data(), src.rows.size()), 0);
    File::_unloadArchiveFile("pack.hxz");
  }
}

TEST_F(PngDecode, MissingAndEmptyFilesFail) {
  gvtest::LogCapture log;
  img::Data out;
  EXPECT_FALSE(m_proc->decode(&out, File::registerFilename("absent.png", false)));
  EXPECT_TRUE(log.contains("File not found"));
  writeFile("empty.png", "");
  EXPECT_FALSE(m_proc->decode(&out, File::registerFilename("empty.png", false)));
  EXPECT_TRUE(log.contains("File is empty"));
  EXPECT_FALSE(m_proc->decode(&out, -1));
}

TEST_F(PngDecode, ExtensionChoosesTheDecoderWithoutCase) {
  img::Decoder* d = m_proc->_guessDecoder(File::registerFilename("ICON.PnG", false));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getClass(), &img::Decoder_PNG::s_typeInfo);
  EXPECT_EQ(m_proc->_guessDecoder(File::registerFilename("noext", false)), nullptr);
  EXPECT_EQ(m_proc->_guessDecoder(File::registerFilename("a.tga", false)), nullptr);
  // A PNG without the extension is still read by trying every decoder.
  img::Data out;
  EXPECT_TRUE(decode("picture", pngtest::pattern(2, 2, PNG_COLOR_TYPE_RGB), out));
  EXPECT_EQ(out.format, img::FMT_R8G8B8);
}

TEST_F(PngDecode, ProcessorLivesUntilItsLastReferenceIsGivenBack) {
  img::Processor* again = img::Processor::s_instance();
  EXPECT_EQ(again, m_proc);
  again->destroy();  // one reference left: the fixture's
  EXPECT_EQ(img::Processor::s_instance(), m_proc);
  m_proc->destroy();
  EXPECT_NE(m_proc->findChild<img::Decoder_PNG>(), nullptr);  // still alive
}

TEST(imgData, FormatTableAndAlpha) {
  img::Data d;
  d.format = img::FMT_INDEXED8;
  d.paletteFormat = img::FMT_R8G8B8A8;
  EXPECT_TRUE(d.hasAlpha());
  d.format = img::FMT_R5G5B5A1;
  d.paletteFormat = img::FMT_NONE;
  EXPECT_FALSE(d.hasAlpha());
  for (img::e_Format f : {img::FMT_PVRTC2_RGB, img::FMT_PVRTC2_RGBA, img::FMT_PVRTC4_RGB, img::FMT_PVRTC4_RGBA}) {
    d.format = f;
    EXPECT_EQ(d.getBytesPerPixel(), 0u);
    EXPECT_NE(d.getBitsPerPixel(), 0u);
  }
  d.format = img::FMT_R8G8B8A8;
  EXPECT_EQ(d.getBytesPerPixel(), 4u);
  EXPECT_TRUE(d.hasAlpha());
}

}  // namespace
