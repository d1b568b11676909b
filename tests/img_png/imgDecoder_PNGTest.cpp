// The PNG decoder through the image processor: the formats it produces, the
// palette it builds, damaged and foreign files, the extension choice and the
// processor's reference count.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "PngFixture.h"
#include "img_png/ImgFixture.h"
#include "gfx/img/imgDecoder.h"
#include "gfx/img/imgProcessor.h"
#include "img_png/imgDecoder_PNG.h"
#include "platform/archive/hxzWriter.h"
#include "platform/gv/GvTestSupport.h"

namespace {

// Builds PNG files in the scratch folder, registers their names and decodes them through the
// fixture's processor, then compares the decoded record with the source samples. Simple images go
// through pngtest::write; the packed and interlaced ones drive libpng directly, because that
// writer handles neither samples below eight bits nor interlacing. Other cases feed cut files,
// archive entries and missing files, and check the result and the log. The fixture takes one
// processor reference before a test and gives it back afterwards, so a test that takes more must
// return them itself. The last test needs no fixture and only queries an image record.
class PngDecode : public imgtest::ImgTest {
protected:
  // Writes an image under the scratch folder and decodes it.
  bool decode(const std::string& name, const pngtest::Image& image, img::Data& out) {
    // EXPECT is needed here because ASSERT macros return without a value and this helper returns
    // bool. A failed write is recorded and the decode is still tried.
    EXPECT_TRUE(pngtest::write(m_dir + "/" + name, image));
    return m_proc->decode(&out, File::registerFilename(name.c_str(), false));
  }
};

TEST_F(PngDecode, EveryKindIsNormalisedToEightBitChannels) {
  // One row per input kind: what is written, then the format and pixel size the decoder must give.
  // Both depths of a colour type lead to the same output format.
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
      {"rgb16.png", PNG_COLOR_TYPE_RGB, 16, img::FMT_R8G8B8, 3},
      {"rgba16.png", PNG_COLOR_TYPE_RGB_ALPHA, 16, img::FMT_R8G8B8A8, 4},
      {"grey16.png", PNG_COLOR_TYPE_GRAY, 16, img::FMT_GRAY8, 1},
      {"ga8.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, img::FMT_R8G8B8A8, 4},
      {"ga16.png", PNG_COLOR_TYPE_GRAY_ALPHA, 16, img::FMT_R8G8B8A8, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Width and height differ, so a mix-up of the two would show.
    const pngtest::Image src = pngtest::pattern(5, 3, c.colorType, c.bitDepth);
    img::Data out;
    ASSERT_TRUE(decode(c.name, src, out));
    EXPECT_EQ(out.format, c.format);
    EXPECT_EQ(out.width, 5u);
    EXPECT_EQ(out.height, 3u);
    // Rows carry no padding: five RGB pixels give a pitch of 15, not 16.
    EXPECT_EQ(out.pitch, 5u * c.bytesPerPixel);
    EXPECT_STREQ(File::getFilename(out.file), c.name);
    // Every output byte from its sample: 16-bit samples keep their high
    // byte, grey with alpha spreads grey over R, G and B.
    const unsigned step = c.bitDepth / 8, channels = src.channels();
    for (unsigned y = 0; y < 3; ++y)
      for (unsigned x = 0; x < 5; ++x)
        for (unsigned k = 0; k < c.bytesPerPixel; ++k) {
          // Maps an output channel to its source channel. With two source channels, outputs 0 to 2
          // read the grey sample and output 3 reads the alpha; otherwise the numbers match.
          const unsigned ch = channels == 2 ? (k < 3 ? 0 : 1) : k;
          // PNG stores 16-bit samples high byte first, so the first byte of a sample is the one
          // kept. For rgb16.png at y 1, x 2, k 1 the offset is 1 * 30 + (2 * 3 + 1) * 2 = 44,
          // which is byte 14 of row 1 and holds 7 + 42 = 49.
          const unsigned char want = src.rows[y * src.pitch() + (x * channels + ch) * step];
          ASSERT_EQ(out.data[y * out.pitch + x * c.bytesPerPixel + k], want) << x << "," << y << "," << k;
        }
  }
}

TEST_F(PngDecode, PackedDepthsBecomeBytes) {
  // Grey of 1, 2 and 4 bits is scaled to 0..255; palette indices of 1, 2
  // and 4 bits are unpacked as they are.
  struct Case {
    int colorType, bitDepth;
    unsigned char packed;  // first byte of each row
    unsigned char first, second;
  };
  // The leftmost pixel sits in the highest bits. Grey 0x1F at 4 bits holds 1 and 15, scaled by 17
  // to 0x11 and 0xFF; palette 0x70 at 2 bits starts with 01 and 11, so it gives the indices 1 and
  // 3 unscaled.
  static const Case kCases[] = {
      {PNG_COLOR_TYPE_GRAY, 1, 0x80, 255, 0},  {PNG_COLOR_TYPE_GRAY, 2, 0xC0, 255, 0},
      {PNG_COLOR_TYPE_GRAY, 4, 0x1F, 0x11, 0xFF}, {PNG_COLOR_TYPE_PALETTE, 1, 0x40, 0, 1},
      {PNG_COLOR_TYPE_PALETTE, 2, 0x70, 1, 3},  {PNG_COLOR_TYPE_PALETTE, 4, 0x3A, 3, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.colorType << "/" << c.bitDepth);
    pngtest::Image src;
    src.width = 8;
    src.height = 2;
    src.colorType = c.colorType;
    src.bitDepth = c.bitDepth;
    // Bits are rounded up to whole bytes: eight pixels take 1, 2 or 4 bytes at depths 1, 2 and 4.
    const unsigned pitch = (8 * c.bitDepth + 7) / 8;
    src.rows.assign(pitch * 2, 0);
    // Both rows begin with the same byte, so the check of out.data[8] below proves that the second
    // row was unpacked from its own start.
    src.rows[0] = src.rows[pitch] = c.packed;
    // The palette has as many entries as the depth can address (2, 4 or 16), so no packed index
    // falls outside it.
    if (c.colorType == PNG_COLOR_TYPE_PALETTE)
      for (int i = 0; i < (1 << c.bitDepth); ++i) src.palette.push_back({(png_byte)i, 0, 0});
    // pngtest::write takes the pitch from bitDepth / 8; packed rows need their own.
    FILE* f = std::fopen((m_dir + "/packed.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 8, 2, c.bitDepth, c.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!src.palette.empty()) png_set_PLTE(png, info, src.palette.data(), (int)src.palette.size());
    png_bytep rows[2] = {src.rows.data(), src.rows.data() + pitch};
    // libpng keeps only these pointers until png_write_png, so the rows and their pixels must stay
    // alive until then.
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes; the decode below opens the file by name and needs all of
    // them.
    std::fclose(f);
    img::Data out;
    ASSERT_TRUE(m_proc->decode(&out, File::registerFilename("packed.png", false)));
    EXPECT_EQ(out.format, c.colorType == PNG_COLOR_TYPE_GRAY ? img::FMT_GRAY8 : img::FMT_INDEXED8);
    EXPECT_EQ(out.pitch, 8u);
    EXPECT_EQ(out.data[0], c.first);
    EXPECT_EQ(out.data[1], c.second);
    EXPECT_EQ(out.data[8], c.first);
  }
}

TEST_F(PngDecode, InterlacedImagesArriveWhole) {
  // Neither side is a multiple of 8, so the Adam7 passes meet incomplete 8 x 8 blocks at the right
  // and bottom edges.
  const pngtest::Image src = pngtest::pattern(13, 11, PNG_COLOR_TYPE_RGB);
  FILE* f = std::fopen((m_dir + "/adam7.png").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 13, 11, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(11);
  for (unsigned y = 0; y < 11; ++y) rows[y] = const_cast<png_bytep>(src.rows.data() + y * src.pitch());
  png_set_rows(png, info, rows.data());
  // The rows are given once in normal order; libpng walks over them for each of the seven passes.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  img::Data out;
  ASSERT_TRUE(m_proc->decode(&out, File::registerFilename("adam7.png", false)));
  // One comparison covers the whole image because both sides are packed: 11 rows of 13 * 3 = 39
  // bytes.
  EXPECT_EQ(std::memcmp(out.data, src.rows.data(), src.rows.size()), 0);
}

TEST_F(PngDecode, PaletteImagesGetA256EntryPalette) {
  pngtest::Image src = pngtest::pattern(4, 4, PNG_COLOR_TYPE_PALETTE);
  // Keeps each index within the 16 palette entries added below: the last pixel is 3 * 7 + 3 * 3 =
  // 30, which becomes 14.
  for (unsigned char& b : src.rows) b &= 15;
  for (int i = 0; i < 16; ++i) src.palette.push_back({(png_byte)(i * 10), (png_byte)(i + 1), (png_byte)(200 - i)});
  img::Data plain;
  ASSERT_TRUE(decode("plain.png", src, plain));
  EXPECT_EQ(plain.format, img::FMT_INDEXED8);
  EXPECT_EQ(plain.paletteFormat, img::FMT_R8G8B8X8);
  EXPECT_FALSE(plain.hasAlpha());
  // Without transparency the fourth byte is only filler, yet it must be 255 in all 256 entries,
  // including those the file does not define.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(plain.palette[4 * i + 3], 255) << i;

  // Only the first four entries get an alpha. PNG treats palette entries beyond the tRNS list as
  // opaque, so entry 4 must come out as 255.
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
  // The cuts below rely on PNG's layout: 8 signature bytes, then a 25-byte IHDR chunk, so 33 bytes
  // hold a complete header.
  ASSERT_TRUE(pngtest::write(m_dir + "/whole.png", pngtest::pattern(64, 64, PNG_COLOR_TYPE_RGB)));
  const std::string whole = readFile("whole.png");
  // After the header, a text chunk that declares 2,000,000 bytes: above the
  // 1 MiB a chunk may allocate, so refused before anything is allocated.
  const std::string bigText = whole.substr(0, 33) + std::string("\x00\x1e\x84\x80tEXtk\0v", 11);
  std::ifstream fuzz(fixture("fuzz/img_png-2gb-text-chunk.png"), std::ios::binary);
  const std::string fuzzText{std::istreambuf_iterator<char>(fuzz), std::istreambuf_iterator<char>()};
  // A fixture that could not be opened would read as an empty string; the size check stops the
  // test here instead of letting that string fail for another reason.
  ASSERT_EQ(fuzzText.size(), 44u);
  struct Case {
    const char* name;
    std::string bytes;
    const char* logged = nullptr;  // more than the processor's line
  };
  // cut_header.png ends inside IHDR, after the width. no_end.png lacks just the 12-byte IEND
  // chunk: its pixel data is complete, and it must still be refused.
  const Case kCases[] = {
      {"cut_header.png", whole.substr(0, 20)},
      {"cut_data.png", whole.substr(0, whole.size() / 2)},
      {"no_end.png", whole.substr(0, whole.size() - 12)},
      {"text.png", "this is not an image at all"},
      {"sig_only.png", whole.substr(0, 8)},
      {"big_text.png", bigText, "chunk data is too large"},
      {"fuzz_2gb_text.png", fuzzText, "chunk data is too large"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    writeFile(c.name, c.bytes);
    // A new capture for each case, so a message logged by an earlier file cannot satisfy this
    // check.
    gvtest::LogCapture log;
    img::Data out;
    EXPECT_FALSE(m_proc->decode(&out, File::registerFilename(c.name, false)));
    EXPECT_TRUE(log.contains("Failed to decode file")) << log.text();
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << log.text();
    }
    EXPECT_EQ(out.format, img::FMT_NONE);  // reset after the attempt
    EXPECT_EQ(out.width, 0u);
  }
}

TEST_F(PngDecode, ArchiveEntriesDecodeLikeFiles) {
  const pngtest::Image src = pngtest::pattern(6, 4, PNG_COLOR_TYPE_RGB_ALPHA);
  ASSERT_TRUE(pngtest::write(m_dir + "/src.png", src));
  const std::string bytes = readFile("src.png");
  // The same bytes are stored once as they are and once compressed; the decoded result must not
  // depend on it.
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
    // Both rounds use the same archive and entry names, so the first archive is unloaded before
    // the second is written and loaded.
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
  // An id that stands for no registered file must fail like a missing one.
  EXPECT_FALSE(m_proc->decode(&out, -1));
}

TEST_F(PngDecode, ExtensionChoosesTheDecoderWithoutCase) {
  // No such file was written: the choice rests on the registered name alone.
  img::Decoder* d = m_proc->_guessDecoder(File::registerFilename("ICON.PnG", false));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getClass(), &img::Decoder_PNG::s_typeInfo);
  EXPECT_EQ(m_proc->_guessDecoder(File::registerFilename("noext", false)), nullptr);
  // A trailing dot leaves an empty extension, which must match no decoder.
  EXPECT_EQ(m_proc->_guessDecoder(File::registerFilename("noext.", false)), nullptr);
  // A PNG without the extension is still read by trying every decoder.
  img::Data out;
  EXPECT_TRUE(decode("picture", pngtest::pattern(2, 2, PNG_COLOR_TYPE_RGB), out));
  EXPECT_EQ(out.format, img::FMT_R8G8B8);
}

TEST_F(PngDecode, ProcessorLivesUntilItsLastReferenceIsGivenBack) {
  // Takes a second reference to the same object, so the count goes from one to two.
  img::Processor* again = img::Processor::s_instance();
  EXPECT_EQ(again, m_proc);
  again->destroy();  // one reference left: the fixture's
  // This comparison takes a reference too; the destroy() below gives it back and leaves the
  // fixture's for TearDown.
  EXPECT_EQ(img::Processor::s_instance(), m_proc);
  m_proc->destroy();
  EXPECT_NE(m_proc->findChild<img::Decoder_PNG>(), nullptr);  // still alive
}

TEST(imgData, FormatTableAndAlpha) {
  img::Data d;
  // For an indexed record the answer comes from the palette's format, since the pixels are only
  // indices.
  d.format = img::FMT_INDEXED8;
  d.paletteFormat = img::FMT_R8G8B8A8;
  EXPECT_TRUE(d.hasAlpha());
  d.format = img::FMT_R5G5B5A1;
  d.paletteFormat = img::FMT_NONE;
  EXPECT_FALSE(d.hasAlpha());
  // PVRTC packs a pixel into less than one byte, so the byte count is 0 and sizes have to be
  // worked out from the bits.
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
