// PVRTC expansion against hand-made blocks whose pixels follow by hand:
// uniform colour A, uniform colour B, both colour kinds, punch-through, the
// vertical flip, one odd block locating the twiddle, and the 2-bit
// checkerboard averaged across blocks.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gfx/img/imgPVRTC.h"

namespace {

using Pixel = std::array<int, 4>;

struct Blocks {
  std::vector<uint8_t> bytes;
  explicit Blocks(size_t count) : bytes(count * 8, 0) {}
  // Block at twiddled index i: modulation word, then colour word.
  void set(size_t i, uint32_t modulation, uint32_t colour) {
    for (int k = 0; k < 4; ++k) {
      bytes[i * 8 + k] = uint8_t(modulation >> (8 * k));
      bytes[i * 8 + 4 + k] = uint8_t(colour >> (8 * k));
    }
  }
  void setAll(uint32_t modulation, uint32_t colour) {
    for (size_t i = 0; i < bytes.size() / 8; ++i) set(i, modulation, colour);
  }
};

// Image pixel (x, y), read from the flipped output.
Pixel at(const std::vector<uint8_t>& out, uint32_t w, uint32_t h, uint32_t bpp, uint32_t x, uint32_t y) {
  const uint8_t* p = out.data() + ((h - 1 - y) * w + x) * bpp;
  return {p[0], p[1], p[2], bpp == 4 ? p[3] : -1};
}

std::vector<uint8_t> expand(const Blocks& b, bool twoBit, bool alpha, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(size_t(w) * h * (alpha ? 4 : 3), 0xCD);
  EXPECT_TRUE(img::decompressPVRTC(b.bytes.data(), b.bytes.size(), twoBit, alpha, w, h, out.data()));
  return out;
}

// Colour words (colour A in the low half, its bit 0 the mode bit).
constexpr uint32_t kRedOverBlue = 0x801Fu << 16 | 0xFC00u;        // A opaque red, B opaque blue
constexpr uint32_t kBothTranslucent = 0x70F1u << 16 | 0x3F8Au;    // worked out below
constexpr uint32_t kBothOpaque = 0xFE01u << 16 | 0x8452u;
constexpr uint32_t kBlackWhite = 0xFFFFu << 16 | 0x8000u;

TEST(imgPVRTC, UniformBlocksGiveTheirColours) {
  struct Case {
    const char* name;
    uint32_t modulation, colour;
    Pixel pixel;
  };
  static const Case kCases[] = {
      {"uniform A", 0x00000000, kRedOverBlue, {255, 0, 0, 255}},
      {"uniform B", 0xFFFFFFFF, kRedOverBlue, {0, 0, 255, 255}},
      // A: alpha 3 -> 6, red 0xF -> 31, green 0x8 -> 17, blue 3 bits 101 -> 10111.
      {"translucent A", 0x00000000, kBothTranslucent, {255, 140, 189, 102}},
      // B: alpha 7 -> 14, red 0, green 0xF -> 31, blue 0001 -> 00010.
      {"translucent B", 0xFFFFFFFF, kBothTranslucent, {0, 255, 16, 238}},
      // A: red 1, green 2, blue 4 bits 1001 -> 10011; B: 31, 16, 1.
      {"opaque A", 0x00000000, kBothOpaque, {8, 16, 156, 255}},
      {"opaque B", 0xFFFFFFFF, kBothOpaque, {255, 132, 8, 255}},
      // Weight 3 of 8 and 5 of 8 between A and B.
      {"weight 3", 0x55555555, kRedOverBlue, {159, 0, 95, 255}},
      {"weight 5", 0xAAAAAAAA, kRedOverBlue, {95, 0, 159, 255}},
      // Mode bit set: value 2 is half-way with alpha 0.
      {"punch-through", 0xAAAAAAAA, kRedOverBlue | 1, {127, 0, 127, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Blocks b(4);
    b.setAll(c.modulation, c.colour);
    const auto out = expand(b, false, true, 8, 8);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(at(out, 8, 8, 4, x, y), c.pixel) << x << "," << y;
  }
}

TEST(imgPVRTC, WithoutAlphaPixelsHaveThreeBytesAndTheFirstRowIsTheBottomRow) {
  // Block row 0 (image rows 0-3) modulates to A (black), block row 1 to B.
  Blocks b(4);
  b.set(0, 0, kBlackWhite);           // (row 0, col 0)
  b.set(2, 0, kBlackWhite);           // (row 0, col 1)
  b.set(1, 0xFFFFFFFF, kBlackWhite);  // (row 1, col 0)
  b.set(3, 0xFFFFFFFF, kBlackWhite);  // (row 1, col 1)
  const auto out = expand(b, false, false, 8, 8);
  ASSERT_EQ(out.size(), 8u * 8 * 3);
  EXPECT_EQ(out[0], 255);                 // output row 0: image row 7
  EXPECT_EQ(out[7 * 8 * 3], 0);           // output row 7: image row 0
  EXPECT_EQ(at(out, 8, 8, 3, 5, 3), (Pixel{0, 0, 0, -1}));
  EXPECT_EQ(at(out, 8, 8, 3, 5, 4), (Pixel{255, 255, 255, -1}));
}

TEST(imgPVRTC, OneOddBlockLocatesTheTwiddle) {
  // 16 x 8 at 4 bits: a 4 x 2 grid; block (row 1, column 2) is twiddled
  // index 1 | 0 << 1 | (2 >> 1) << 2 = 5.
  Blocks b(8);
  b.setAll(0, kBlackWhite);
  b.set(5, 0xFFFFFFFF, kBlackWhite);
  const auto out = expand(b, false, true, 16, 8);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const bool white = x >= 8 && x < 12 && y >= 4;
      ASSERT_EQ(at(out, 16, 8, 4, x, y)[0], white ? 255 : 0) << x << "," << y;
    }
}

TEST(imgPVRTC, TwoBitModes) {
  // Mode 0: one bit a pixel, bit 8j + i.
  Blocks direct(4);
  direct.setAll(0x00000001u << 9, kBlackWhite);  // pixel (1, 1) of every block
  auto out = expand(direct, true, true, 16, 8);
  EXPECT_EQ(at(out, 16, 8, 4, 1, 1)[0], 255);
  EXPECT_EQ(at(out, 16, 8, 4, 9, 5)[0], 255);
  EXPECT_EQ(at(out, 16, 8, 4, 0, 1)[0], 0);

  // Mode 1 (checkerboard): stored values 3 (weight 8) on row 0 only; every
  // gap averages its four neighbours, across block edges.
  Blocks board(4);
  board.setAll(0x000000FF, kBlackWhite | 1);
  out = expand(board, true, true, 16, 8);
  EXPECT_EQ(at(out, 16, 8, 4, 0, 0)[0], 255);  // stored
  EXPECT_EQ(at(out, 16, 8, 4, 1, 1)[0], 0);    // stored, weight 0
  EXPECT_EQ(at(out, 16, 8, 4, 1, 0)[0], 127);  // (0 + 0 + 8 + 8 + 2) / 4 = 4
  EXPECT_EQ(at(out, 16, 8, 4, 0, 1)[0], 63);   // left neighbour in the block to the left (wrapped)
  EXPECT_EQ(at(out, 16, 8, 4, 0, 3)[0], 63);   // lower neighbour in the block below
  EXPECT_EQ(at(out, 16, 8, 4, 0, 3)[3], 255);
}

TEST(imgPVRTC, RefusesGridsItCannotExpand) {
  std::vector<uint8_t> data(4096, 0), out(64 * 64 * 4);
  EXPECT_FALSE(img::decompressPVRTC(data.data(), data.size(), false, true, 12, 8, out.data()));  // grid 3
  EXPECT_FALSE(img::decompressPVRTC(data.data(), data.size(), false, true, 6, 8, out.data()));
  EXPECT_FALSE(img::decompressPVRTC(data.data(), data.size(), false, true, 0, 8, out.data()));
  EXPECT_FALSE(img::decompressPVRTC(data.data(), 31, false, true, 8, 8, out.data()));  // short of 4 blocks
  EXPECT_TRUE(img::decompressPVRTC(data.data(), 32, false, true, 1, 1, out.data()));   // the 2 x 2 minimum
  EXPECT_EQ(img::pvrtcLevelBytes(true, 8, 8), 32u);
  EXPECT_EQ(img::pvrtcLevelBytes(false, 256, 256), 32768u);
}

}  // namespace
