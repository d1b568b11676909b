// Mip levels by 2 x 2 averaging, and the bilinear resize.
#include "gfx/img/imgConverter_Mipmap.h"

#include <cmath>
#include <cstring>

#include "platform/log/logServer.h"

namespace img {

// Builds an image's smaller mip levels by repeated halving, and rescales images bilinearly into a
// second image. Both converters take a request record, check its class before casting it, and work
// on 8-bit channels at 3 or 4 bytes per pixel. The mipmap path first picks a base level within the
// device limits, then fills levels in ascending order, since each is averaged from the one before.
// The resize path checks source and result size before it touches the destination.
HX_CLASS_IMPL_EX(Converter_Mipmap, "Converter_Mipmap", &img::s_typeInfo, &Converter::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(Converter_Resize_Bilinear, "Converter_Resize_Bilinear", &img::s_typeInfo, &Converter::s_typeInfo,
                 HX_ALLOC, 4) {}

namespace {
// The pixel size is a template parameter so that the innermost channel loop has a constant count.
template <uint32_t kBpp>
void downsampleN(const uint8_t* parent, uint32_t pw, uint32_t ph, uint32_t srcPitch, uint8_t* level, uint32_t w,
                 uint32_t h, uint32_t dstPitch) {
  for (uint32_t y = 0; y < h; ++y) {
    // A one-texel-high level averages along its row only; odd parents
    // clamp at their last row and column.
    const uint32_t ya = 2 * y < ph ? 2 * y : ph - 1;
    const uint32_t yb = h == 1 ? ya : (2 * y + 1 < ph ? 2 * y + 1 : ph - 1);
    const uint8_t* r0 = parent + uint64_t(ya) * srcPitch;
    const uint8_t* r1 = parent + uint64_t(yb) * srcPitch;
    uint8_t* out = level + uint64_t(y) * dstPitch;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t xa = 2 * x < pw ? 2 * x : pw - 1;
      // A parent 5 wide gives a level 2 wide: x = 1 reads columns 2 and 3, and column 4 adds
      // nothing.
      const uint32_t xb = w == 1 ? xa : (2 * x + 1 < pw ? 2 * x + 1 : pw - 1);
      const uint8_t *a = r0 + xa * kBpp, *b = r0 + xb * kBpp, *c = r1 + xa * kBpp, *d = r1 + xb * kBpp;
      // The sum is at most 1020 and is held in an int. The shift rounds down: 10, 11, 11, 11 gives
      // 10.
      for (uint32_t ch = 0; ch < kBpp; ++ch) out[x * kBpp + ch] = uint8_t((a[ch] + b[ch] + c[ch] + d[ch]) >> 2);
    }
  }
}
}  // namespace

void Converter_Mipmap::downsample(const uint8_t* parent, uint32_t pw, uint32_t ph, uint32_t srcPitch, uint8_t* level,
                                  uint32_t w, uint32_t h, uint32_t dstPitch, uint32_t bytesPerPixel) {
  if (bytesPerPixel == 3) downsampleN<3>(parent, pw, ph, srcPitch, level, w, h, dstPitch);
  else downsampleN<4>(parent, pw, ph, srcPitch, level, w, h, dstPitch);
}

bool Converter_Mipmap::convert(Converter::Data* request) {
  if (!request || request->getConverterClass() != getClass() || !static_cast<Data*>(request)->image) return false;
  Data& r = *static_cast<Data*>(request);
  img::Data& image = *r.image;
  // On entry mipCount is the number of levels wanted beyond the image itself, so the full chain
  // has n + 1.
  const uint32_t n = image.mipCount;
  if (n == 0) {
    r.single = 0;
    r.levelCount = 1;
    return true;
  }
  if (!isSizeAllowed(image.width, image.height)) {
    TW_LOG_ERROR("^RImage of %u x %u pixels is empty or too large.^^\f",
                          image.width, image.height);
    return false;
  }
  // The base level: the first within the device's limits (never past the
  // last level).
  uint32_t base = r.baseLevel < n ? r.baseLevel : n;
  uint32_t w = image.width >> base ? image.width >> base : 1;
  uint32_t h = image.height >> base ? image.height >> base : 1;
  // With limits of 1024, a 4096 x 1024 image moves to base 2 (1024 x 256). These sizes only steer
  // the loop and are reset before building.
  while ((w > r.maxWidth || h > r.maxHeight) && base < n) {
    ++base;
    w >>= 1;
    h >>= 1;
  }
  r.baseLevel = base;
  if (image.mips) {
    r.single = 0;
    r.levelCount = n + 1 - base;
    return true;
  }
  // The image itself is the one level needed, so nothing has to be built.
  if (r.single && base == 0) {
    r.levelCount = 1;
    return true;
  }
  const uint32_t bpp = image.getBytesPerPixel();
  // Averaging works byte by byte, which would mix the channels of packed 16-bit pixels.
  if (image.getBitsPerPixel() != 24 && image.getBitsPerPixel() != 32) {
    TW_LOG_ERROR("^RUnsupported Image Depth^^\f");
    return false;
  }
  // The product is taken in 64 bits so that a large pitch cannot wrap and pass the test.
  if (!image.data || uint64_t(image.pitch) * image.height > image.dataSize || image.pitch < uint64_t(image.width) * bpp) {
    TW_LOG_ERROR("^RImage has no pixels.^^\f");
    return false;
  }
  // Levels are built in full before the record keeps them.
  const uint32_t count = n;
  if (!image.allocMips(count)) {
    TW_LOG_ERROR("^ROut of memory.^^\f");
    return false;
  }
  image.mipCount = count;
  w = image.width;
  h = image.height;
  for (uint32_t i = 1; i <= count; ++i) {
    // The parent's size is kept before halving, as the averaging needs both.
    const uint32_t pw = w, ph = h;
    // A side stays at 1 once it gets there: 8 x 2 becomes 4 x 1, 2 x 1, 1 x 1.
    w = w >> 1 ? w >> 1 : 1;
    h = h >> 1 ? h >> 1 : 1;
    // Record 0 holds level 1, because level 0 is the image's own pixels.
    MipLevel& level = image.mips[i - 1];
    level.width = w;
    level.height = h;
    level.pitch = w * bpp;
    if (!image.reserveMip(i - 1, level.pitch * h)) {
      // Drops the levels already built, so that no partial chain remains.
      image.allocMips(0);
      TW_LOG_ERROR("^ROut of memory.^^\f");
      return false;
    }
    downsample(image.getMipData(i - 1), pw, ph, image.getMipPitch(i - 1), level.data, w, h, level.pitch, bpp);
    // Levels below the base were needed only as parents, so building stops here.
    if (r.single && i == base) {
      r.levelCount = 1;
      return true;
    }
  }
  // With n = 3 and base 1, levels 1, 2 and 3 remain, which is 3.
  r.levelCount = n + 1 - base;
  return true;
}

bool Converter_Resize_Bilinear::convert(Converter::Data* request) {
  if (!request || request->getConverterClass() != getClass()) return false;
  Data& r = *static_cast<Data*>(request);
  if (!r.dst || !r.src) return false;
  const img::Data& src = *r.src;
  const uint32_t bpp = src.getBytesPerPixel();
  if (src.getBitsPerPixel() != 24 && src.getBitsPerPixel() != 32) {
    TW_LOG_ERROR("^RUnsupported Image Format^^\f");
    return false;
  }
  const uint32_t w = r.width ? r.width : 1, h = r.height ? r.height : 1;
  // Width and height are at least 1 here, so a zero from imageBytes means the result is over the
  // limit, not empty.
  if (!src.data || !isSizeAllowed(src.width, src.height) || uint64_t(src.pitch) * src.height > src.dataSize ||
      src.pitch < uint64_t(src.width) * bpp || imageBytes(w, h, bpp) == 0) {
    TW_LOG_ERROR("^RNo pixels or size out of range.^^\f");
    return false;
  }
  // Must be a different image from the source, whose size is still read after these fields are
  // overwritten.
  img::Data& dst = *r.dst;
  dst.width = w;
  dst.height = h;
  dst.format = src.format;
  dst.pitch = w * bpp;
  if (!dst.reserveData(dst.pitch * h)) {
    TW_LOG_ERROR("^ROut of memory.^^\f");
    return false;
  }
  // Source steps per result pixel, measured from the top left corner. Going from 4 rows to 8 the
  // step is 0.5, so row 3 lies at 1.5 and blends rows 1 and 2 equally.
  const double sy = double(src.height) / h, sx = double(src.width) / w;
  for (uint32_t i = 0; i < h; ++i) {
    const double fy = sy * i;
    // The lower row is clamped: in that example row 7 lies at 3.5 and uses row 3 twice.
    const uint32_t y0 = uint32_t(std::floor(fy)), y1 = y0 + 1 < src.height ? y0 + 1 : src.height - 1;
    const double wy = fy - y0;
    const uint8_t* row0 = src.data + uint64_t(y0) * src.pitch;
    const uint8_t* row1 = src.data + uint64_t(y1) * src.pitch;
    uint8_t* out = dst.data + uint64_t(i) * dst.pitch;
    for (uint32_t j = 0; j < w; ++j) {
      const double fx = sx * j;
      const uint32_t x0 = uint32_t(std::floor(fx)), x1 = x0 + 1 < src.width ? x0 + 1 : src.width - 1;
      // Shrinking by 4 makes every weight 0, so column 1 takes source column 4 alone and the
      // pixels between are skipped.
      const double wx = fx - x0;
      for (uint32_t ch = 0; ch < bpp; ++ch) {
        // Each blend drops its fraction: 10 and 21 at weight 0.5 give 15, not 15.5, before the
        // vertical blend.
        const uint8_t top = uint8_t(int(row0[x1 * bpp + ch] * wx + row0[x0 * bpp + ch] * (1.0 - wx)));
        const uint8_t bottom = uint8_t(int(row1[x1 * bpp + ch] * wx + row1[x0 * bpp + ch] * (1.0 - wx)));
        out[j * bpp + ch] = uint8_t(int(bottom * wy + top * (1.0 - wy)));
      }
    }
  }
  return true;
}

}  // namespace img
