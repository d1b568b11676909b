// Byte and float colour conversions and the named colours built from bytes.
#include <gtest/gtest.h>

#include <limits>

#include "math/RGBAf.h"
#include "math/Vec4f.h"

// Checks colour conversion both ways through copy(), then the named colours and the memory layout.
// Floats are scaled by 255 and cut to a byte; bytes are multiplied by one fixed float constant.
// The named colours are compared with a fresh byte conversion, so that test leans on the
// byte-to-float test being right. Comparisons are exact throughout, because a result one step off
// counts as wrong.
TEST(RGBAf, FloatToByteTruncatesAndKeepsTheLow8Bits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { float in; uint8_t out; };
  // There is no rounding to nearest: 0.5 * 255 = 127.5 gives 127 and 0.999 * 255 = 254.745 gives
  // 254. Values a little above 1 wrap, as 510 is 0x1FE and keeps 0xFE = 254.
  static const Case kCases[] = {
      {1.0f, 255},   {0.5f, 127},      {0.0f, 0},     {0.999f, 254},  {0.5019608f, 128},
      {1.0f / 255.0f, 1},  // 1/255 * 255 rounds to exactly 1
      {2.0f, 254},   // 510: low 8 bits
      {1.5f, 126},   // 382
      // Outside [0, 1]: saturating like the device instead of undefined.
      {-0.5f, 0},    {-100.0f, 0},     {nan, 0},      {1e30f, 255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    // No case expects 9, so a channel that copy() failed to write would show.
    RGBAi out{9, 9, 9, 9};
    out.copy(RGBAf{c.in, c.in, c.in, c.in});
    EXPECT_EQ(out, (RGBAi{c.out, c.out, c.out, c.out}));
  }
  RGBAi mixed;
  // Different values per channel reveal a mix-up that the equal channels above would hide.
  mixed.copy(RGBAf{1.0f, 0.5f, 0.0f, 1.0f});
  EXPECT_EQ(mixed, (RGBAi{255, 127, 0, 255}));
}

TEST(RGBAf, ByteToFloatUsesTheFloatNearestToOneOver255) {
  RGBAf f;
  f.copy(RGBAi{255, 128, 0, 255});
  EXPECT_EQ(f, (RGBAf{1.0f, 0.5019608f, 0.0f, 1.0f}));
  EXPECT_EQ(RGBAf::kByteToFloat, 0.003921569f);
  for (int v = 0; v < 256; ++v) {
    f.copy(RGBAi{uint8_t(v), 0, 0, 0});
    // Dividing by 255 could differ from this product in the last bit, so the multiplication itself
    // is part of what is checked.
    ASSERT_EQ(f.r, float(v) * 0.003921569f) << v;
  }
}

TEST(RGBAf, NamedColoursAreOpaqueBytesConverted) {
  struct Case { const char* name; const RGBAf& c; uint8_t r, g, b; };
  const Case kCases[] = {
      {"White", RGBAf::White, 255, 255, 255},       {"Black", RGBAf::Black, 0, 0, 0},
      {"Grey", RGBAf::Grey, 128, 128, 128},         {"Red", RGBAf::Red, 255, 0, 0},
      {"AliceBlue", RGBAf::AliceBlue, 240, 248, 255},
      {"SchoolBusYellow", RGBAf::SchoolBusYellow, 255, 216, 0},
      {"Emerald", RGBAf::Emerald, 80, 200, 120},    {"DarkBlue", RGBAf::DarkBlue, 0, 0, 200},
      {"Zinnwaldite", RGBAf::Zinnwaldite, 235, 194, 175},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RGBAf expect;
    expect.copy(RGBAi{c.r, c.g, c.b, 255});
    EXPECT_EQ(c.c, expect);
    EXPECT_EQ(c.c.a, 1.0f);
  }
  EXPECT_EQ(RGBAf::White, (RGBAf{1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(RGBAf::Grey.r, 0.5019608f);
  // The colours are set before any code runs.
  static_assert(RGBAf::Cyan.g == 1.0f && RGBAf::Cyan.r == 0.0f);
}

TEST(RGBAf, LayoutMatchesVec4fAndBytesPackInMemoryOrder) {
  static_assert(sizeof(RGBAf) == sizeof(Vec4f) && sizeof(RGBAi) == 4);
  RGBAi c{0x11, 0x22, 0x33, 0x44};
  // Red sits in the lowest byte and alpha in the highest, which on a little-endian machine is r,
  // g, b, a in memory.
  EXPECT_EQ(c.packed(), 0x44332211u);
  EXPECT_EQ(RGBAi::fromPacked(0x44332211u), c);
  // Alpha is blended as well; it stays 1 here because both ends are opaque.
  EXPECT_EQ(RGBAf::lerp(RGBAf::Black, RGBAf::White, 0.5f), (RGBAf{0.5f, 0.5f, 0.5f, 1.0f}));
}
