// Test helper: writes small PNG files through libpng (grey, RGB, RGBA,
// palette with optional transparency, 16-bit), so the decoder tests build
// their inputs instead of checking in opaque files.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pngtest {

struct Image {
  unsigned width = 0;
  unsigned height = 0;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::vector<unsigned char> rows;        // height rows of packed pixels
  std::vector<png_color> palette;         // PLTE entries (palette images)
  std::vector<unsigned char> trns;        // tRNS alphas (palette images)

  unsigned channels() const {
    switch (colorType) {
      case PNG_COLOR_TYPE_GRAY: return 1;
      case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
      case PNG_COLOR_TYPE_RGB: return 3;
      case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
      default: return 1;
    }
  }
  unsigned pitch() const { return width * channels() * (bitDepth / 8); }
};

// An image whose byte at (row, byte) is (row * 7 + byte * 3) & 0xFF.
inline Image pattern(unsigned width, unsigned height, int colorType, int bitDepth = 8) {
  Image img;
  img.width = width;
  img.height = height;
  img.colorType = colorType;
  img.bitDepth = bitDepth;
  img.rows.resize(size_t(img.pitch()) * height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned b = 0; b < img.pitch(); ++b) img.rows[size_t(y) * img.pitch() + b] = (unsigned char)(y * 7 + b * 3);
  return img;
}

// Writes the image to path; false when libpng or the file refuses.
inline bool write(const std::string& path, const Image& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, img.width, img.height, img.bitDepth, img.colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!img.palette.empty()) png_set_PLTE(png, info, img.palette.data(), (int)img.palette.size());
  if (!img.trns.empty()) png_set_tRNS(png, info, img.trns.data(), (int)img.trns.size(), nullptr);
  std::vector<png_bytep> rows(img.height);
  for (unsigned y = 0; y < img.height; ++y)
    rows[y] = const_cast<png_bytep>(img.rows.data() + size_t(y) * img.pitch());
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace pngtest
