// The converters: the texture converter's size rule, padding, channel
// layouts and three paths; mip levels; the bilinear resize; and requests
// dispatched through the processor.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/img/imgConverter_Mipmap.h"
#include "gfx/img/imgConverter_Texture.h"
#include "gfx/img/imgGenericConverter_PVR.h"
#include "gfx/img/imgProcessor.h"
#include "platform/reflect/Namespace.h"

namespace {

// Pixel (x, y) of a w x h image of `bpp` bytes: x, y, x ^ y, 200 + x.
void pattern(img::Data& d, img::e_Format f, uint32_t w, uint32_t h) {
  d.reset();
  d.format = f;
  d.width = w;
  d.height = h;
  const uint32_t bpp = img::getFormatBytes(f);
  d.pitch = w * bpp;
  d.reserveData(d.pitch * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t k = 0; k < bpp; ++k) {
        const uint8_t v[4] = {uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t(200 + x)};
        d.data[y * d.pitch + x * bpp + k] = v[k];
      }
}

const uint8_t* px(const img::Data& d, uint32_t x, uint32_t y) {
  return d.data + y * d.pitch + x * d.getBytesPerPixel();
}

// A back end's layout: alpha first (A, B, G, R).
class AlphaFirst : public img::Converter_Texture {
protected:
  void _resetLayout(Layout& l, const Data&) override { l = {3, 2, 1, 0, false}; }
};

// A back end that takes the 8-bit path with its palette in front.
class PaletteFront : public img::Converter_Texture {
protected:
  void _resetLayout(Layout& l, const Data&) override { l.paletteInFront = true; }
  bool _convertRequest(const Data& r, const Layout& l) override { return _convertPalettized8(r, l); }
};

class ImgConvert : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Namespace::initialize()); }
  img::Converter_Texture::Data request(img::Data* src, img::Data* dst) {
    img::Converter_Texture::Data r;
    r.src = src;
    r.dst = dst;
    r.x1 = src->width;
    r.y1 = src->height;
    return r;
  }
};

TEST_F(ImgConvert, SizeRuleAndEdgePadding) {
  img::Data src, dst;
  pattern(src, img::FMT_R8G8B8, 100, 60);
  img::Converter_Texture conv;
  struct Case {
    bool pow2, square;
    uint32_t w, h;
  };
  static const Case kCases[] = {{false, false, 100, 60}, {true, false, 128, 64}, {true, true, 128, 128},
                                {false, true, 100, 100}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.pow2 << c.square);
    auto r = request(&src, &dst);
    r.pow2 = c.pow2;
    r.square = c.square;
    ASSERT_TRUE(conv.convert(&r));
    EXPECT_EQ(dst.width, c.w);
    EXPECT_EQ(dst.height, c.h);
    EXPECT_EQ(dst.format, img::FMT_R8G8B8);
    EXPECT_EQ(dst.pitch, c.w * 3);
    for (uint32_t y : {0u, 30u, 59u, 60u, c.h - 1})
      for (uint32_t x : {0u, 57u, 99u, 100u, c.w - 1}) {
        if (x >= c.w || y >= c.h) continue;
        const uint32_t sx = x < 100 ? x : 99, sy = y < 60 ? y : 59;
        ASSERT_EQ(std::memcmp(px(dst, x, y), px(src, sx, sy), 3), 0) << x << "," << y;
      }
  }
}

TEST_F(ImgConvert, FormatsLayoutsAndAlpha) {
  img::Converter_Texture plain;
  AlphaFirst argb;
  img::Data rgb, rgba, grey, dst;
  pattern(rgb, img::FMT_R8G8B8, 4, 3);
  pattern(rgba, img::FMT_R8G8B8A8, 4, 3);
  pattern(grey, img::FMT_GRAY8, 4, 3);
  struct Case {
    const char* name;
    img::Converter_Texture* conv;
    img::Data* src;
    img::Data* alpha;
    bool force32, swap;
    img::e_Format format;
    std::vector<int> pixel;  // pixel (3, 2) of the result; source there: 3, 2, 1, 203
  };
  const Case kCases[] = {
      {"rgb", &plain, &rgb, nullptr, false, false, img::FMT_R8G8B8, {3, 2, 1}},
      {"rgb swapped", &plain, &rgb, nullptr, false, true, img::FMT_B8G8R8, {1, 2, 3}},
      {"rgb forced", &plain, &rgb, nullptr, true, false, img::FMT_R8G8B8A8, {3, 2, 1, 255}},
      {"rgba", &plain, &rgba, nullptr, false, false, img::FMT_R8G8B8A8, {3, 2, 1, 203}},
      {"rgba swapped", &plain, &rgba, nullptr, false, true, img::FMT_B8G8R8A8, {1, 2, 3, 203}},
      {"rgb + grey alpha", &plain, &rgb, &grey, false, false, img::FMT_R8G8B8A8, {3, 2, 1, 3}},
      {"grey", &plain, &grey, nullptr, false, false, img::FMT_R8G8B8A8, {3, 3, 3, 255}},
      {"alpha first", &argb, &rgba, nullptr, false, false, img::FMT_R8G8B8A8, {203, 1, 2, 3}},
      // No alpha: the alpha-first layout loses its alpha byte...
      {"alpha first, rgb", &argb, &rgb, nullptr, false, false, img::FMT_R8G8B8, {1, 2, 3}},
      // ...for that request only: the next one starts from the full layout.
      {"alpha first again", &argb, &rgba, nullptr, false, false, img::FMT_R8G8B8A8, {203, 1, 2, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = request(c.src, &dst);
    r.alpha = c.alpha;
    r.force32 = c.force32;
    r.swapRB = c.swap;
    dst.reset();
    ASSERT_TRUE(c.conv->convert(&r));
    EXPECT_EQ(dst.format, c.format);
    const uint8_t* p = px(dst, 3, 2);
    EXPECT_EQ(std::vector<int>(p, p + c.pixel.size()), c.pixel);
  }
}

TEST_F(ImgConvert, PalettesAndIndexedAlpha) {
  img::Data src, dst;
  pattern(src, img::FMT_INDEXED8, 4, 2);
  src.paletteFormat = img::FMT_R8G8B8;
  src.reservePalette(768);
  for (int i = 0; i < 768; ++i) src.palette[i] = uint8_t(i / 3 + i % 3);
  // 8-bit path: 3-byte entries become 4 bytes with alpha 255; the palette
  // goes in front when the back end asks.
  PaletteFront front;
  auto r = request(&src, &dst);
  ASSERT_TRUE(front.convert(&r));
  EXPECT_EQ(dst.format, img::FMT_INDEXED8);
  EXPECT_EQ(dst.paletteFormat, img::FMT_R8G8B8A8);
  EXPECT_EQ(dst.palette[4 * 7 + 0], 7);
  EXPECT_EQ(dst.palette[4 * 7 + 2], 9);
  EXPECT_EQ(dst.palette[4 * 7 + 3], 255);
  EXPECT_EQ(std::memcmp(dst.data, dst.palette, 1024), 0);
  EXPECT_EQ(std::memcmp(dst.data + 1024, src.data, 8), 0);
  // 32-bit path through the palette; an alpha image of indices is inverted.
  img::Converter_Texture plain;
  img::Data alpha;
  pattern(alpha, img::FMT_INDEXED8, 4, 2);
  r = request(&src, &dst);
  r.alpha = &alpha;
  dst.reset();
  ASSERT_TRUE(plain.convert(&r));
  EXPECT_EQ(std::vector<int>(px(dst, 3, 1), px(dst, 3, 1) + 4), (std::vector<int>{3, 4, 5, 252}));
  // An 8-bit path refuses a separate alpha image.
  dst.reset();
  EXPECT_FALSE(front.convert(&r));
}

TEST_F(ImgConvert, RefusedRequests) {
  img::Converter_Texture conv;
  img::Data src, dst, alpha, r565;
  pattern(src, img::FMT_R8G8B8, 8, 8);
  pattern(alpha, img::FMT_GRAY8, 4, 4);
  pattern(r565, img::FMT_R5G6B5, 2, 2);
  auto base = request(&src, &dst);
  auto noDst = base;
  noDst.dst = nullptr;
  auto badAlpha = base;
  badAlpha.alpha = &alpha;
  auto outside = base;
  outside.x0 = 8;
  outside.x1 = 10;
  auto inverted = base;
  inverted.x0 = 5;
  inverted.x1 = 2;
  auto sixteen = request(&r565, &dst);
  auto empty = base;  // no pixel of the source, even with square
  empty.x1 = 0;
  empty.square = 1;
  for (auto* r : {&noDst, &badAlpha, &outside, &inverted, &sixteen, &empty}) {
    dst.reset();
    EXPECT_FALSE(conv.convert(r));
  }
  // A header-only (dynamic) image converts to its size and format.
  img::Data header;
  header.format = img::FMT_R8G8B8A8;
  header.width = 30;
  header.height = 20;
  auto dyn = request(&header, &dst);
  dyn.pow2 = 1;
  ASSERT_TRUE(conv.convert(&dyn));
  EXPECT_EQ(dst.width, 32u);
  EXPECT_EQ(dst.format, img::FMT_R8G8B8A8);
}

// A source of pixels with a side of 0 (as a TGA header may declare) or above
// the size limit is refused by the texture and mipmap converters, which
// would otherwise copy rows that are not there.
TEST_F(ImgConvert, SourcesEmptyOrTooLargeAreRefused) {
  const uint32_t kSizes[][2] = {{40651, 0}, {13, 0}, {0, 5}, {9000, 1}};
  img::Converter_Texture texture;
  img::Converter_Mipmap mipmap;
  for (const auto& size : kSizes) {
    SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1]);
    img::Data src, dst;
    pattern(src, img::FMT_R8G8B8A8, size[0], size[1]);
    ASSERT_NE(src.data, nullptr);
    auto r = request(&src, &dst);
    r.pow2 = r.square = 1;
    EXPECT_FALSE(texture.convert(&r));
    src.mipCount = 4;
    img::Converter_Mipmap::Data m;
    m.image = &src;
    m.maxWidth = m.maxHeight = img::kMaxSide;
    EXPECT_FALSE(mipmap.convert(&m));
    EXPECT_EQ(src.mips, nullptr);
  }
}

TEST_F(ImgConvert, MipLevels) {
  img::Converter_Mipmap conv;
  img::Data image;
  pattern(image, img::FMT_R8G8B8A8, 64, 16);
  image.mipCount = 6;  // the levels wanted
  img::Converter_Mipmap::Data r;
  r.image = &image;
  r.maxWidth = r.maxHeight = 32;
  ASSERT_TRUE(conv.convert(&r));
  EXPECT_EQ(r.baseLevel, 1u);
  EXPECT_EQ(r.levelCount, 6u);
  const uint32_t sizes[6][2] = {{32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
  for (uint32_t i = 1; i <= 6; ++i) {
    EXPECT_EQ(image.getMipWidth(i), sizes[i - 1][0]);
    EXPECT_EQ(image.getMipHeight(i), sizes[i - 1][1]);
    EXPECT_EQ(image.getMipPitch(i), sizes[i - 1][0] * 4);
  }
  EXPECT_EQ(image.getMipWidth(0), 64u);
  // Level 1 pixel (3, 2) averages (6..7, 4..5): x 6.5, y 4.5, x ^ y of 6^4, 7^4, 6^5, 7^5.
  const uint8_t* p = image.getMipData(1) + 2 * image.getMipPitch(1) + 3 * 4;
  EXPECT_EQ(p[0], 6);
  EXPECT_EQ(p[1], 4);
  EXPECT_EQ(p[2], (2 + 3 + 3 + 2) >> 2);
  // An odd size clamps at the parent's last column instead of reading past it.
  img::Data odd;
  pattern(odd, img::FMT_R8G8B8, 5, 3);
  odd.mipCount = 2;
  r.image = &odd;
  r.baseLevel = 0;
  r.maxWidth = r.maxHeight = 1024;
  ASSERT_TRUE(conv.convert(&r));
  EXPECT_EQ(odd.getMipWidth(1), 2u);
  EXPECT_EQ(odd.getMipWidth(2), 1u);
  // Other depths are refused and leave no levels.
  img::Data grey;
  pattern(grey, img::FMT_GRAY8, 4, 4);
  grey.mipCount = 2;
  r.image = &grey;
  EXPECT_FALSE(conv.convert(&r));
}

TEST_F(ImgConvert, BilinearResize) {
  img::Converter_Resize_Bilinear conv;
  img::Data src, dst;
  pattern(src, img::FMT_R8G8B8, 2, 2);
  src.data[0] = 0;
  src.data[3] = 100;  // red of (0, 0) and (1, 0)
  img::Converter_Resize_Bilinear::Data r;
  r.src = &src;
  r.dst = &dst;
  r.width = r.height = 4;
  ASSERT_TRUE(conv.convert(&r));
  // x = 0, 0.5, 1, 1.5: the last two repeat the last column.
  EXPECT_EQ(dst.data[0], 0);
  EXPECT_EQ(dst.data[3], 50);
  EXPECT_EQ(dst.data[6], 100);
  EXPECT_EQ(dst.data[9], 100);
  img::Data grey;
  pattern(grey, img::FMT_GRAY8, 2, 2);
  r.src = &grey;
  EXPECT_FALSE(conv.convert(&r));
}

TEST_F(ImgConvert, ProcessorDispatchesRequestsByClass) {
  img::Processor* proc = img::Processor::s_instance();
  ASSERT_NE(proc, nullptr);
  img::Data src, dst;
  pattern(src, img::FMT_R8G8B8A8, 3, 3);
  dst.mipCount = 0;
  img::Converter_Texture::Data r;
  r.src = &src;
  r.dst = &dst;
  r.x1 = r.y1 = 3;
  r.pow2 = 1;
  EXPECT_TRUE(proc->convert(&r));
  EXPECT_EQ(dst.width, 4u);
  // Generic conversion: device-only formats only; R4G4B4A4 is refused.
  img::Data r4;
  pattern(r4, img::FMT_R4G4B4A4, 2, 2);
  EXPECT_FALSE(proc->convertGeneric(&dst, &r4));
  EXPECT_FALSE(proc->convertGeneric(&dst, &src));
  img::GenericConverter_PVR pvr;
  EXPECT_FALSE(pvr.isSrcFormatSupported(img::FMT_R8G8B8A8));
  EXPECT_TRUE(pvr.isSrcFormatSupported(img::FMT_PVRTC2_RGB));
  proc->destroy();
}

}  // namespace
