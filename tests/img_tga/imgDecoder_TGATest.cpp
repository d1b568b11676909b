// The TGA decoder on hand-built files: formats and conversions, row order,
// runs across rows, colour maps, and the kinds and damages it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "img_tga/imgDecoder_TGA.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An 18-byte header followed by `rest`, copied into a vector of the whole
// size (no insert: GCC 12 at -O2 reports the move an insert's reallocation
// makes of the header as past its end, a false report).
Bytes tga(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor, const Bytes& rest = {},
          uint8_t mapType = 0, uint16_t first = 0, uint16_t mapLength = 0, uint8_t mapBits = 0) {
  const uint8_t header[18] = {0,          mapType,         type,  uint8_t(first), uint8_t(first >> 8),
                              uint8_t(mapLength),          uint8_t(mapLength >> 8), mapBits, 0, 0, 0, 0,
                              uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), depth, descriptor};
  Bytes b(sizeof header + rest.size());
  std::copy(std::begin(header), std::end(header), b.begin());
  std::copy(rest.begin(), rest.end(), b.begin() + sizeof header);
  return b;
}

// A file under tests/fixtures/fuzz.
Bytes fixture(const char* name) {
  std::ifstream in(std::string(twtest::fixturesDir()) + "/fuzz/" + name, std::ios::binary);
  Bytes b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (b.empty()) ADD_FAILURE() << "no fixture " << name;
  return b;
}

bool decode(const Bytes& b, img::Data& out) {
  img::Decoder_TGA d;
  out.reset();
  return d.decode(&out, b.data(), uint32_t(b.size()));
}

TEST(imgDecoder_TGA, PixelKindsAndTheirConversion) {
  struct Case {
    const char* name;
    Bytes file;
    img::e_Format format;
    Bytes pixels;  // the record's rows
  };
  const Case kCases[] = {
      {"32-bit BGRA", tga(2, 1, 1, 32, 0x28, {10, 20, 30, 40}), img::FMT_R8G8B8A8, {30, 20, 10, 40}},
      {"24-bit bottom-up", tga(2, 1, 2, 24, 0, {1, 2, 3, 4, 5, 6}), img::FMT_R8G8B8, {6, 5, 4, 3, 2, 1}},
      {"24-bit top-down", tga(2, 1, 2, 24, 0x20, {1, 2, 3, 4, 5, 6}), img::FMT_R8G8B8, {3, 2, 1, 6, 5, 4}},
      {"16-bit 555", tga(2, 1, 1, 16, 1, {0xFF, 0x7F}), img::FMT_R8G8B8, {248, 248, 248}},
      {"16-bit no alpha bits", tga(2, 1, 1, 16, 0, {0x1F, 0x00}), img::FMT_R8G8B8, {0, 0, 248}},
      {"16-bit 4444", tga(2, 1, 1, 16, 4, {0xF0, 0xF0}), img::FMT_R8G8B8A8, {0, 240, 0, 240}},
      {"grey", tga(3, 2, 1, 8, 0x20, {7, 9}), img::FMT_GRAY8, {7, 9}},
      {"run 0x83", tga(10, 4, 1, 24, 0x20, {0x83, 1, 2, 3}), img::FMT_R8G8B8, {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
      {"raw 0x03", tga(11, 4, 1, 8, 0x20, {0x03, 1, 2, 3, 4}), img::FMT_GRAY8, {1, 2, 3, 4}},
      // Width 4, two rows: 2 raw pixels, then a run of 5 crosses the row end,
      // then one raw pixel.
      {"run across rows", tga(11, 4, 2, 8, 0x20, {0x01, 1, 2, 0x84, 9, 0x00, 5}), img::FMT_GRAY8,
       {1, 2, 9, 9, 9, 9, 9, 5}},
      // A run longer than the image is cut at the last pixel.
      {"run overrun", tga(11, 2, 1, 8, 0x20, {0xFF, 4}), img::FMT_GRAY8, {4, 4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    img::Data out;
    ASSERT_TRUE(decode(c.file, out));
    EXPECT_EQ(out.format, c.format);
    EXPECT_EQ(out.pitch * out.height, c.pixels.size());
    EXPECT_EQ(out.paletteFormat, img::FMT_NONE);
    EXPECT_EQ(Bytes(out.data, out.data + c.pixels.size()), c.pixels);
  }
}

TEST(imgDecoder_TGA, ColourMapsFillA256EntryPalette) {
  // 24-bit map of 256 entries from 0.
  Bytes map24;
  for (int i = 0; i < 256; ++i) map24.insert(map24.end(), {uint8_t(i), 1, 2});
  map24.insert(map24.end(), {5, 255});
  img::Data out;
  ASSERT_TRUE(decode(tga(1, 2, 1, 8, 0x20, map24, 1, 0, 256, 24), out));
  EXPECT_EQ(out.format, img::FMT_INDEXED8);
  EXPECT_EQ(out.paletteFormat, img::FMT_R8G8B8);
  EXPECT_EQ(out.palette[5 * 3 + 0], 2);  // stored B, G, R
  EXPECT_EQ(out.palette[5 * 3 + 2], 5);
  EXPECT_EQ(out.data[1], 255);

  // A 32-bit map of 2 entries from index 10: the rest of the palette is
  // black, so every index reads a real entry.
  ASSERT_TRUE(decode(tga(1, 1, 1, 8, 0x20, {1, 2, 3, 4, 5, 6, 7, 8, 200}, 1, 10, 2, 32), out));
  EXPECT_EQ(out.paletteFormat, img::FMT_R8G8B8A8);
  ASSERT_GE(out.paletteSize, 1024u);
  EXPECT_EQ(Bytes(out.palette + 40, out.palette + 48), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  EXPECT_EQ(Bytes(out.palette + 200 * 4, out.palette + 201 * 4), (Bytes{0, 0, 0, 0}));
}

TEST(imgDecoder_TGA, RefusedKindsAndDamage) {
  Bytes map2 = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case kCases[] = {
      {"short header", Bytes(17, 0)},
      {"id past the end", [] { Bytes b = tga(2, 0, 0, 24, 0); b[0] = 5; return b; }()},
      {"type 0", tga(0, 1, 1, 24, 0, {1, 2, 3})},
      {"type 32", tga(32, 1, 1, 24, 0, {1, 2, 3})},
      {"type 5", tga(5, 1, 1, 24, 0, {1, 2, 3})},
      {"grey with a map", tga(3, 1, 1, 8, 0, map2, 1, 0, 2, 24)},
      {"20-bit map", tga(1, 1, 1, 8, 0, map2, 1, 0, 2, 20)},
      {"map past the file", tga(1, 1, 1, 8, 0, map2, 1, 0, 200, 24)},
      {"map past 256 entries", tga(1, 1, 1, 8, 0, Bytes(3 * 2 + 1, 0), 1, 255, 2, 24)},
      {"indices without a map", tga(1, 1, 1, 8, 0, {0})},
      {"40-bit pixels", tga(2, 1, 1, 40, 0, {1, 2, 3, 4, 5})},
      {"16-bit grey", tga(3, 1, 1, 16, 0, {1, 2})},
      {"pixel data one byte short", tga(2, 2, 1, 24, 0, {1, 2, 3, 4, 5})},
      {"runs end early", tga(10, 4, 1, 24, 0, {0x81, 1, 2, 3})},
      {"raw packet past the end", tga(10, 4, 1, 24, 0, {0x03, 1, 2, 3})},
      {"wider than the limit", tga(2, 9000, 1, 8, 0, Bytes(9000, 0))},
      // No pixels: a side of 0, also where the other is above the limit.
      {"0 x 0", tga(2, 0, 0, 24, 0)},
      {"run-length 3 x 0", tga(10, 3, 0, 24, 0, {0x82, 1, 2, 3})},
      {"fuzz: wide, zero height", fixture("img_tga-wide-zero-height.tga")},
      {"fuzz: zero height", fixture("img_tga-zero-height-texture-converter.tga")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    img::Data out;
    EXPECT_FALSE(decode(c.file, out));
  }
}

}  // namespace
