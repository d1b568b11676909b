// The PVR decoder: formats and level sizes, the levels it keeps, files it
// refuses, and expansion of a decoded file through the processor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/img/imgPVRTC.h"
#include "img_png/ImgFixture.h"
#include "img_pvr/imgDecoder_PVR.h"

namespace {

using imgtest::ImgTest;

// A PVR file: 52-byte header, then `data` bytes of level data.
std::string pvr(uint32_t w, uint32_t h, uint32_t levels, uint32_t type, uint32_t alphaMask, size_t data,
                const char* magic = "PVR!", uint32_t offset = 52) {
  // Header fields that are not set below stay zero.
  std::string s(52, '\0');
  auto put = [&s](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = char(v >> (8 * k));
  };
  put(0, offset);
  put(4, h);
  put(8, w);
  put(12, levels);
  put(16, type);
  put(40, alphaMask);
  s.replace(44, 4, magic);
  // Each byte follows from its position, so a test can tell from a level's first byte where the
  // decoder found it.
  for (size_t i = 0; i < data; ++i) s.push_back(char(i * 13));
  return s;
}

bool decode(const std::string& file, img::Data& out) {
  img::Decoder_PVR d;
  // The tests reuse one record for several files; the reset keeps an earlier result from passing
  // as the new one.
  out.reset();
  return d.decode(&out, reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()));
}

TEST(imgDecoder_PVR, FormatsAndLevels) {
  img::Data out;
  // 256 x 256 pixels at 4 bits are exactly 32768 bytes. The nonzero alpha mask is what selects
  // RGBA here; the same pixel type with a zero mask gives RGB in the processor test below.
  ASSERT_TRUE(decode(pvr(256, 256, 0, 0x19, 0xFF, 32768), out));
  EXPECT_EQ(out.format, img::FMT_PVRTC4_RGBA);
  EXPECT_EQ(out.width, 256u);
  EXPECT_EQ(out.pitch, 0u);
  EXPECT_GE(out.dataSize, 32768u);
  // At 2 bits 64 pixels would fill only 16 bytes, but a PVRTC level takes at least 32.
  ASSERT_TRUE(decode(pvr(8, 8, 0, 0x18, 0, 32), out));
  EXPECT_EQ(out.format, img::FMT_PVRTC2_RGB);
  ASSERT_TRUE(decode(pvr(4, 2, 0, 0x10, 0, 16), out));
  EXPECT_EQ(out.format, img::FMT_R4G4B4A4);
  EXPECT_EQ(out.data[5], uint8_t(5 * 13));

  // 10 levels declared for 16 x 16: 8, 4, 2, 1 kept, six empty records.
  ASSERT_TRUE(decode(pvr(16, 16, 10, 0x19, 0, 128 + 4 * 32), out));
  ASSERT_EQ(out.mipCount, 10u);
  const uint32_t sides[4] = {8, 4, 2, 1};
  // The levels follow the 128 bytes of level 0 at steps of 32. For i 1 the first byte lies at 160,
  // and 160 * 13 = 2080 leaves 32 in a byte.
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out.getMipWidth(i + 1), sides[i]);
    EXPECT_EQ(out.getMipDataSize(i + 1), 32u);
    EXPECT_EQ(out.getMipData(i + 1)[0], uint8_t((128 + 32 * i) * 13));
  }
  for (uint32_t i = 5; i <= 10; ++i) EXPECT_EQ(out.getMipData(i), nullptr);
}

TEST(imgDecoder_PVR, RefusedFiles) {
  struct Case {
    const char* name;
    std::string file;
  };
  // Some sizes miss by a single byte: 16 x 16 with two further levels needs 128 + 32 + 32 = 192
  // and gets 191. The offset 0xFFFFFFF0 plus 32 bytes would wrap to 16 in 32-bit arithmetic and
  // seem to fit.
  const Case kCases[] = {
      {"short header", pvr(8, 8, 0, 0x19, 0, 32).substr(0, 51)},
      {"wrong magic", pvr(8, 8, 0, 0x19, 0, 32, "PVR?")},
      {"pixel type 0x12", pvr(8, 8, 0, 0x12, 0, 32)},
      {"level 0 one byte short", pvr(8, 8, 0, 0x19, 0, 31)},
      {"a mip level short", pvr(16, 16, 2, 0x19, 0, 128 + 32 + 31)},
      {"data offset past the file", pvr(8, 8, 0, 0x19, 0, 32, "PVR!", 0xFFFFFFF0u)},
      {"offset inside the header", pvr(8, 8, 0, 0x19, 0, 32, "PVR!", 4)},
      {"9000 wide", pvr(9000, 8, 0, 0x10, 0, 0)},
      {"4 billion levels", pvr(8, 8, 0xFFFFFFFFu, 0x19, 0, 32)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    img::Data out;
    EXPECT_FALSE(decode(c.file, out));
    EXPECT_EQ(out.mipCount, 0u);
  }
}

TEST_F(ImgTest, PvrExpandsThroughTheProcessor) {
  img::Data packed, plain;
  // Level 0 and the levels of side 4, 2 and 1 each take the minimum of 32 bytes.
  ASSERT_TRUE(decodeBytes("tex.pvr", pvr(8, 8, 3, 0x19, 0, 4 * 32), packed));
  EXPECT_EQ(packed.format, img::FMT_PVRTC4_RGB);
  ASSERT_TRUE(m_proc->convertGeneric(&plain, &packed));
  EXPECT_EQ(plain.format, img::FMT_R8G8B8);
  // The expanded rows are plain RGB: 8 pixels of 3 bytes.
  EXPECT_EQ(plain.pitch, 24u);
  EXPECT_EQ(plain.file, packed.file);
  ASSERT_EQ(plain.mipCount, 3u);
  EXPECT_EQ(plain.getMipWidth(3), 1u);
  std::vector<uint8_t> level1(4 * 4 * 3);
  // Level 1 is expanded a second time straight from the packed bytes, as a reference for the 4 * 4
  // * 3 = 48 bytes the processor produced.
  ASSERT_TRUE(img::decompressPVRTC(packed.getMipData(1), 32, false, false, 4, 4, level1.data()));
  EXPECT_EQ(std::vector<uint8_t>(plain.getMipData(1), plain.getMipData(1) + 48), level1);
  // The encoder writes nothing.
  EXPECT_FALSE(m_proc->_guessEncoder("x.pvr")->encode(&packed, "x.pvr"));
  EXPECT_EQ(readFile("x.pvr"), "");
}

}  // namespace
