// Shared by the command-line tools: the pixel comparison of two decoded
// images that the golden checks rely on (tw-render compare, tw-img diff).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/img/imgData.h"

// The pixel's RGBA (a missing alpha reads 255, grey gives its level in red,
// green and blue); false for a format without plain pixels.
inline bool twImagePixel(const img::Data& image, uint32_t x, uint32_t y, uint8_t out[4]) {
  const uint8_t* row = image.data + static_cast<size_t>(y) * image.pitch;
  switch (image.format) {
    case img::FMT_GRAY8: out[0] = out[1] = out[2] = row[x]; out[3] = 255; return true;
    case img::FMT_R8G8B8: std::memcpy(out, row + x * 3, 3); out[3] = 255; return true;
    case img::FMT_B8G8R8: out[0] = row[x * 3 + 2]; out[1] = row[x * 3 + 1]; out[2] = row[x * 3]; out[3] = 255; return true;
    case img::FMT_R8G8B8A8: std::memcpy(out, row + x * 4, 4); return true;
    case img::FMT_R8G8B8X8: std::memcpy(out, row + x * 4, 3); out[3] = 255; return true;
    case img::FMT_B8G8R8A8: out[0] = row[x * 4 + 2]; out[1] = row[x * 4 + 1]; out[2] = row[x * 4]; out[3] = row[x * 4 + 3]; return true;
    default: return false;
  }
}

// Whether every pixel of the image can be read by twImagePixel.
inline bool twImageHasPlainPixels(const img::Data& image) {
  uint8_t probe[4];
  return !image.width || !image.height || twImagePixel(image, 0, 0, probe);
}

// A rectangle of pixels left out of a comparison: x, y, width, height.
struct twImageRect {
  uint32_t x, y, w, h;
  bool contains(uint32_t px, uint32_t py) const { return px >= x && px - x < w && py >= y && py - y < h; }
};

// The pixels of two images of one size whose largest difference over the
// first `channels` of R, G, B, A exceeds `tolerance`; the largest difference
// seen goes to `largest` when given. Pixels inside one of the `skipCount`
// rectangles of `skip` are not compared. Both images have plain pixels.
inline unsigned long twImageDifferingPixels(const img::Data& a, const img::Data& b, int tolerance, int channels,
                                            int* largest = nullptr, const twImageRect* skip = nullptr,
                                            int skipCount = 0) {
  unsigned long differing = 0;
  int most = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      if (std::any_of(skip, skip + skipCount, [x, y](const twImageRect& r) { return r.contains(x, y); })) continue;
      uint8_t p[4] = {}, q[4] = {};
      twImagePixel(a, x, y, p);
      twImagePixel(b, x, y, q);
      int worst = 0;
      for (int c = 0; c < channels; ++c) worst = std::max(worst, std::abs(int(p[c]) - int(q[c])));
      most = std::max(most, worst);
      if (worst > tolerance) ++differing;
    }
  if (largest) *largest = most;
  return differing;
}
