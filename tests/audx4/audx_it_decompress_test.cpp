// The IT sample decoder against hand-built bit streams: both sample widths,
// one and two integrators, every width-change form and the bad codes.
#include <gtest/gtest.h>

#include <vector>

#include "audx_it_decompress.h"
#include "support/audx_itwriter.h"

namespace {

using namespace AUDX;
using audxtest::ITBitWriter;

struct Code {
  unsigned int value;
  int width;
};

std::vector<unsigned char> packedStream(const std::vector<Code>& codes) {
  ITBitWriter w;
  for (const Code& c : codes) w.put(c.value, c.width);
  std::vector<unsigned char> out;
  w.flush(out);
  return out;
}

TEST(AudxItDecompress, EightBitCodesWidthChangesAndIntegrators) {
  struct Case {
    const char* what;
    std::vector<Code> codes;
    bool second;
    std::vector<int> expect;
  };
  const Case cases[] = {
      {"9-bit deltas integrate once", {{5, 9}, {3, 9}, {0xFE, 9}}, false, {5, 8, 6}},
      {"9-bit deltas integrate twice", {{1, 9}, {1, 9}, {1, 9}}, true, {1, 3, 6}},
      // Widest form: bit 8 set names the new width minus one (here 4 bits);
      // 4-bit values are signed; 8 (1 << 3) is the change code, 3 bits give
      // the new width minus one, and a new width not below the current
      // skips the current one (3 -> 3, 4 -> 5).
      {"widest form changes to 4, then 4 to 3",
       {{0x103, 9}, {0x7, 4}, {0xF, 4}, {0x8, 4}, {2, 3}, {0x3, 3}},
       false,
       {7, 6, 9}},
      {"small width change to a wider one skips the current",
       {{0x102, 9}, {0x4, 3}, {4, 3}, {0x3F, 6}},
       false,
       {-1}},
      // Width 8: border (0xFF >> 1) - 4 = 123; 124..131 change the width
      // (v - border, here 7; a width below 8 is taken as is), 7 bits are
      // sign-extended from 7 bits.
      {"border codes at 8 and 7 bits", {{0x107, 9}, {200, 8}, {130, 8}, {0x7F, 7}}, false, {-56, -57}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> src = packedStream(c.codes);
    std::vector<int8_t> out(c.expect.size() + 2, 99);
    unsigned int pos = 0;
    EXPECT_EQ(IT_Decompress8(src.data(), static_cast<unsigned int>(src.size()), &pos, out.data(),
                             static_cast<unsigned int>(c.expect.size()), c.second, 1),
              AUDX_OK)
        << c.what;
    for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_EQ(out[i], c.expect[i]) << c.what << " sample " << i;
    EXPECT_EQ(out[c.expect.size()], 99) << c.what;
    EXPECT_EQ(pos, src.size()) << c.what;
  }
}

TEST(AudxItDecompress, SixteenBitCodesAndStereoSteps) {
  // 17-bit deltas, the widest form's change to 16 bits, a border code at
  // 16 bits ((0xFFFF >> 1) - 8 = 32759; 32759 + 4 gives width 4) and 4-bit
  // signed deltas.
  std::vector<unsigned char> src =
      packedStream({{1000, 17}, {0xFFFF, 17}, {0x1000F, 17}, {32759 + 4, 16}, {0x3, 4}, {0xE, 4}});
  std::vector<int16_t> out(8, 7);
  unsigned int pos = 0;
  ASSERT_EQ(IT_Decompress16(src.data(), static_cast<unsigned int>(src.size()), &pos, out.data(), 4, false, 2),
            AUDX_OK);
  // Every second element: the left channel of a stereo sample.
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[2], 999);
  EXPECT_EQ(out[4], 1002);
  EXPECT_EQ(out[6], 1000);
  EXPECT_EQ(out[1], 7);

  // Two integrators on 16 bits wrap within 16 bits.
  src = packedStream({{0x7FFF, 17}, {0x7FFF, 17}});
  pos = 0;
  ASSERT_EQ(IT_Decompress16(src.data(), static_cast<unsigned int>(src.size()), &pos, out.data(), 2, true, 1), AUDX_OK);
  EXPECT_EQ(out[0], 0x7FFF);
  EXPECT_EQ(out[1], static_cast<int16_t>(0x7FFF + 0xFFFE));
}

TEST(AudxItDecompress, BadWidthsAndShortSourcesStopCleanly) {
  // The widest form naming 10 bits ends the decode; what was decoded stays.
  std::vector<unsigned char> src = packedStream({{4, 9}, {0x109, 9}, {1, 10}});
  std::vector<int8_t> out(4, 99);
  unsigned int pos = 0;
  EXPECT_EQ(IT_Decompress8(src.data(), static_cast<unsigned int>(src.size()), &pos, out.data(), 3, false, 1),
            AUDX_ERR_FORMAT);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 99);
  // A width change to 0 bits (0x1FF) ends it the same way.
  src = packedStream({{4, 9}, {0x1FF, 9}, {1, 9}});
  pos = 0;
  out.assign(4, 99);
  EXPECT_EQ(IT_Decompress8(src.data(), static_cast<unsigned int>(src.size()), &pos, out.data(), 3, false, 1),
            AUDX_ERR_FORMAT);
  EXPECT_EQ(out[1], 99);
  std::vector<int16_t> wide(2, 5);
  src = packedStream({{0x1FFFF, 17}});
  pos = 0;
  EXPECT_EQ(IT_Decompress16(src.data(), static_cast<unsigned int>(src.size()), &pos, wide.data(), 2, false, 1),
            AUDX_ERR_FORMAT);

  // A block count beyond the source is cut to it; with no block left the
  // rest stays as it was.
  src = packedStream({{3, 9}, {3, 9}});
  src[0] = 0xFF;
  pos = 0;
  out.assign(4, 99);
  EXPECT_EQ(IT_Decompress8(src.data(), static_cast<unsigned int>(src.size()), &pos, out.data(), 4, false, 1), AUDX_OK);
  EXPECT_EQ(out[1], 6);
  EXPECT_EQ(pos, src.size());
  EXPECT_EQ(IT_Decompress8(src.data(), 1, &pos, out.data(), 4, false, 1), AUDX_OK);
  EXPECT_EQ(IT_Decompress8(nullptr, 0, &pos, out.data(), 1, false, 1), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(IT_Decompress16(src.data(), 4, &pos, nullptr, 1, false, 1), AUDX_ERR_INVALID_PARAM);
}

TEST(AudxItDecompress, BlocksRestartWidthAndIntegrators) {
  // 0x8000 samples fill the first 8-bit block; the next block starts again
  // at 9 bits with both integrators at 0.
  ITBitWriter w;
  std::vector<unsigned char> src;
  for (int i = 0; i < 0x8000; ++i) w.put(1, 9);
  w.flush(src);
  w.put(5, 9);
  w.flush(src);
  std::vector<int8_t> out(0x8001);
  unsigned int pos = 0;
  ASSERT_EQ(IT_Decompress8(src.data(), static_cast<unsigned int>(src.size()), &pos, out.data(), 0x8001, false, 1),
            AUDX_OK);
  EXPECT_EQ(out[0x7FFF], static_cast<int8_t>(0x8000 & 0xFF));
  EXPECT_EQ(out[0x8000], 5);
}

}  // namespace
