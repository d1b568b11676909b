// The image record every decoder fills and every texture reads: size, pitch,
// pixel and palette formats, the level-0 pixels and palette (memory category
// 4) and the further mip levels; and the pixel format enumeration.
#pragma once

#include <cstdint>

#include "platform/file/File.h"
#include "platform/reflect/Register.h"

HX_NAMESPACE_DECLARE(img)

namespace img {

enum e_Format : int32_t {
  FMT_NONE = -1,
  FMT_INDEXED8 = 0,
  FMT_GRAY8 = 1,
  FMT_R5G6B5 = 2,
  FMT_R5G5B5A1 = 3,
  FMT_R4G4B4A4 = 4,
  FMT_R8G8B8 = 5,
  FMT_B8G8R8 = 6,
  FMT_R8G8B8A8 = 7,
  FMT_B8G8R8A8 = 8,
  FMT_R8G8B8X8 = 9,
  FMT_PVRTC2_RGB = 10,
  FMT_PVRTC2_RGBA = 11,
  FMT_PVRTC4_RGB = 12,
  FMT_PVRTC4_RGBA = 13,
};
constexpr int kFormatCount = 14;

// The converter of e_Format ("e_Format", default FMT_NONE).
extern const cvtEnum<e_Format> cvt_e_Format;

// Bits and bytes per pixel of a format (0 for FMT_NONE and unknown values;
// PVRTC formats have 2 or 4 bits and 0 bytes).
uint32_t getFormatBits(e_Format format);
uint32_t getFormatBytes(e_Format format);
// Formats only a graphics device reads (R4G4B4A4 and the four PVRTC ones).
bool isFormatAPISpecific(e_Format format);

// Largest width and height any decoder accepts; larger headers are refused
// before anything is allocated.
constexpr uint32_t kMaxSide = 8192;
// Whether an image of w x h pixels may exist: no side 0, none above kMaxSide.
// Decoders refuse, and converters do not take, an image of any other size.
inline bool isSizeAllowed(uint64_t w, uint64_t h) { return w && h && w <= kMaxSide && h <= kMaxSide; }
// Bytes of w x h pixels of `bytesPerPixel` each, in 64 bits; 0 when a side
// is above kMaxSide or the product does not fit a 32-bit buffer size.
uint64_t imageBytes(uint64_t w, uint64_t h, uint64_t bytesPerPixel);

// One further mip level.
struct MipLevel {
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
  uint32_t dataSize;  // capacity of data in bytes
  uint8_t* data;      // memory category 4
};

// A plain record; the destructor frees every buffer.
struct Data {
  HX_FILE_REF file = -1;        // file the image came from
  uint32_t width = 0;           // level 0
  uint32_t height = 0;
  uint32_t pitch = 0;           // bytes per row of level 0
  e_Format paletteFormat = FMT_NONE;
  e_Format format = FMT_NONE;
  uint32_t paletteSize = 0;     // capacity of palette in bytes
  uint8_t* palette = nullptr;
  uint32_t dataSize = 0;        // capacity of data in bytes
  uint8_t* data = nullptr;      // level-0 rows, top to bottom
  uint32_t mipCount = 0;        // levels after level 0
  MipLevel* mips = nullptr;

  Data() {}
  ~Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // No file, size, formats or levels; the palette and level-0 buffers are
  // kept for reuse.
  void reset();
  // Makes the level-0 buffer hold at least `bytes` (re-allocated only when
  // bytes reaches the recorded capacity); false when out of memory.
  bool reserveData(uint32_t bytes);
  bool reservePalette(uint32_t bytes);
  // Exchanges every field (buffers included) with other.
  void swap(Data& other);
  // A decoder's last step: sets size, pitch and both formats and drops any
  // levels, so that nothing an earlier decoder left on the record remains.
  void setLevel0(uint32_t w, uint32_t h, uint32_t rowPitch, e_Format fmt, e_Format paletteFmt);
  // Replaces the levels with `count` zeroed records (no buffers); false when
  // out of memory (the record then has no levels).
  bool allocMips(uint32_t count);
  // Makes level `index` (0-based record, i.e. image level index + 1) hold at
  // least `bytes`, by the same capacity rule.
  bool reserveMip(uint32_t index, uint32_t bytes);

  // dst becomes a deep copy of src (formats, sizes, palette, level 0 and every
  // level); buffers follow the capacity rule. False when out of memory, with
  // dst reset.
  static bool copy(Data& dst, const Data& src);

  // Level 0 from the main fields, level i > 0 from record i - 1; the caller
  // keeps i within 0..mipCount.
  uint32_t getMipWidth(uint32_t i) const { return i ? mips[i - 1].width : width; }
  uint32_t getMipHeight(uint32_t i) const { return i ? mips[i - 1].height : height; }
  uint32_t getMipPitch(uint32_t i) const { return i ? mips[i - 1].pitch : pitch; }
  uint8_t* getMipData(uint32_t i) const { return i ? mips[i - 1].data : data; }
  uint32_t getMipDataSize(uint32_t i) const { return i ? mips[i - 1].dataSize : dataSize; }

  uint32_t getBitsPerPixel() const { return getFormatBits(format); }
  uint32_t getBytesPerPixel() const { return getFormatBytes(format); }
  uint32_t getBitsPerPaletteEntry() const { return getFormatBits(paletteFormat); }
  uint32_t getBytesPerPaletteEntry() const { return getFormatBytes(paletteFormat); }
  bool isGrayscale() const { return format == FMT_GRAY8; }
  bool isBGR() const { return format == FMT_B8G8R8 || format == FMT_B8G8R8A8; }
  bool isAPISpecific() const { return isFormatAPISpecific(format); }
  bool hasPalette() const { return paletteFormat != FMT_NONE; }
  // Alpha by format; palette formats have it when their palette is R8G8B8A8.
  bool hasAlpha() const;
};

}  // namespace img
