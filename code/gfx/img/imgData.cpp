// The image record and the pixel format table.
#include "gfx/img/imgData.h"

#include <cstring>
#include <utility>

#include "platform/memory/MemoryManager.h"

// Maintains the image record's buffers and answers questions about pixel formats from one table.
// The palette, level 0 and mip buffers all grow through one helper that keeps a capacity beside
// each pointer, so a record can be filled again without a new allocation. The mip array is instead
// freed and rebuilt whenever levels are set up. Format queries check the value's range before they
// index the table, so FMT_NONE gives zero sizes.
HX_NAMESPACE_DEFINE(img)

namespace img {

// A new format needs its name here, a higher kFormatCount and a kFormats row at the position of
// its enum value.
const cvtEnum<e_Format> cvt_e_Format("e_Format", FMT_NONE,
                                     {{"FMT_INDEXED8", FMT_INDEXED8},
                                      {"FMT_GRAY8", FMT_GRAY8},
                                      {"FMT_R5G6B5", FMT_R5G6B5},
                                      {"FMT_R5G5B5A1", FMT_R5G5B5A1},
                                      {"FMT_R4G4B4A4", FMT_R4G4B4A4},
                                      {"FMT_R8G8B8", FMT_R8G8B8},
                                      {"FMT_B8G8R8", FMT_B8G8R8},
                                      {"FMT_R8G8B8A8", FMT_R8G8B8A8},
                                      {"FMT_B8G8R8A8", FMT_B8G8R8A8},
                                      {"FMT_R8G8B8X8", FMT_R8G8B8X8},
                                      {"FMT_PVRTC2_RGB", FMT_PVRTC2_RGB},
                                      {"FMT_PVRTC2_RGBA", FMT_PVRTC2_RGBA},
                                      {"FMT_PVRTC4_RGB", FMT_PVRTC4_RGB},
                                      {"FMT_PVRTC4_RGBA", FMT_PVRTC4_RGBA}});

namespace {
// Per format: bits per pixel, bytes per pixel, alpha (2: through the palette).
struct FormatInfo {
  uint8_t bits;
  uint8_t bytes;
  uint8_t alpha;
};
// Indexed directly by the e_Format value, so the row order must match the enum. A forgotten row at
// the end would silently read as zeros.
constexpr FormatInfo kFormats[kFormatCount] = {
    {8, 1, 2},  {8, 1, 2},  {16, 2, 2}, {16, 2, 2}, {16, 2, 1}, {24, 3, 2}, {24, 3, 2},
    {32, 4, 1}, {32, 4, 1}, {32, 4, 2}, {2, 0, 0},  {2, 0, 1},  {4, 0, 0},  {4, 0, 1},
};

inline bool known(e_Format f) { return f >= 0 && f < kFormatCount; }

// Old contents are not carried over when the buffer is replaced, so callers must rewrite it in
// full. With a capacity of 1024, a request for 1023 bytes reuses the buffer and one for 1024
// allocates anew.
bool reserve(uint8_t*& buffer, uint32_t& capacity, uint32_t bytes) {
  if (buffer && bytes < capacity) return true;
  // A request for 0 bytes still allocates one, so the pointer is non-null while the capacity says
  // 0.
  uint8_t* fresh = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_GFX_IMG, bytes ? bytes : 1));
  if (!fresh) return false;
  // Freed only once the new block exists, so a failed request leaves the old buffer and its
  // capacity intact.
  MemoryManager::Free(MEM_GFX_IMG, buffer);
  buffer = fresh;
  capacity = bytes;
  return true;
}

// The level buffers go first, since their pointers live in the array. Clearing both fields lets
// this run again on the same record.
void freeMips(MipLevel*& mips, uint32_t& count) {
  if (mips) {
    for (uint32_t i = 0; i < count; ++i) MemoryManager::Free(MEM_GFX_IMG, mips[i].data);
    MemoryManager::Free(MEM_GFX_IMG, mips);
  }
  mips = nullptr;
  count = 0;
}
}  // namespace

uint32_t getFormatBits(e_Format format) { return known(format) ? kFormats[format].bits : 0; }
uint32_t getFormatBytes(e_Format format) { return known(format) ? kFormats[format].bytes : 0; }
// The range test relies on the four PVRTC values being consecutive in the enum.
bool isFormatAPISpecific(e_Format format) { return format == FMT_R4G4B4A4 || (format >= FMT_PVRTC2_RGB && format <= FMT_PVRTC4_RGBA); }

// A side of 0 also gives 0, so one test for 0 refuses empty and oversized images alike. For
// example, 8192 x 8192 at 4 bytes gives 268435456, while a width of 8193 gives 0.
uint64_t imageBytes(uint64_t w, uint64_t h, uint64_t bytesPerPixel) {
  if (w > kMaxSide || h > kMaxSide) return 0;
  const uint64_t bytes = w * h * bytesPerPixel;
  return bytes <= 0xFFFFFFFFull ? bytes : 0;
}

Data::~Data() {
  freeMips(mips, mipCount);
  MemoryManager::Free(MEM_GFX_IMG, palette);
  MemoryManager::Free(MEM_GFX_IMG, data);
}

void Data::reset() {
  file = -1;
  width = height = pitch = 0;
  format = paletteFormat = FMT_NONE;
  freeMips(mips, mipCount);
}

bool Data::reserveData(uint32_t bytes) { return reserve(data, dataSize, bytes); }
bool Data::reservePalette(uint32_t bytes) { return reserve(palette, paletteSize, bytes); }

// Each pointer must move together with its capacity or count, because reserve and freeMips trust
// the pair. A field added to the record needs a line here too.
void Data::swap(Data& other) {
  std::swap(file, other.file);
  std::swap(width, other.width);
  std::swap(height, other.height);
  std::swap(pitch, other.pitch);
  std::swap(paletteFormat, other.paletteFormat);
  std::swap(format, other.format);
  std::swap(paletteSize, other.paletteSize);
  std::swap(palette, other.palette);
  std::swap(dataSize, other.dataSize);
  std::swap(data, other.data);
  std::swap(mipCount, other.mipCount);
  std::swap(mips, other.mips);
}

// Leaves the pixel and palette buffers alone. Levels must be allocated after this call, since it
// drops them.
void Data::setLevel0(uint32_t w, uint32_t h, uint32_t rowPitch, e_Format fmt, e_Format paletteFmt) {
  freeMips(mips, mipCount);
  width = w;
  height = h;
  pitch = rowPitch;
  format = fmt;
  paletteFormat = paletteFmt;
}

bool Data::allocMips(uint32_t count) {
  freeMips(mips, mipCount);
  if (count == 0) return true;
  mips = static_cast<MipLevel*>(MemoryManager::Alloc(MEM_GFX_IMG, sizeof(MipLevel) * uint64_t(count)));
  if (!mips) return false;
  // The zeroed data pointers matter: reserve and freeMips read them before any level has a buffer.
  std::memset(mips, 0, sizeof(MipLevel) * uint64_t(count));
  mipCount = count;
  return true;
}

bool Data::reserveMip(uint32_t index, uint32_t bytes) {
  // The index test comes first, so a record without levels never dereferences mips.
  return index < mipCount && reserve(mips[index].data, mips[index].dataSize, bytes);
}

bool Data::copy(Data& dst, const Data& src) {
  // Without this, the reset below would wipe the source's own size and levels.
  if (&dst == &src) return true;
  dst.reset();
  bool ok = true;
  if (src.palette && src.paletteSize) {
    ok = dst.reservePalette(src.paletteSize);
    // Copies the whole recorded capacity, not only the bytes the image uses.
    if (ok) std::memcpy(dst.palette, src.palette, src.paletteSize);
  }
  if (ok && src.data && src.dataSize) {
    ok = dst.reserveData(src.dataSize);
    if (ok) std::memcpy(dst.data, src.data, src.dataSize);
  }
  if (ok && src.mipCount) {
    ok = dst.allocMips(src.mipCount);
    for (uint32_t i = 0; ok && i < src.mipCount; ++i) {
      const MipLevel& s = src.mips[i];
      MipLevel& d = dst.mips[i];
      d.width = s.width;
      d.height = s.height;
      d.pitch = s.pitch;
      if (s.data && s.dataSize && dst.reserveMip(i, s.dataSize)) std::memcpy(d.data, s.data, s.dataSize);
    }
  }
  if (!ok) {
    dst.reset();
    return false;
  }
  // The descriptive fields are set last, so they describe the image only after the allocations
  // checked through ok have succeeded.
  dst.file = src.file;
  dst.width = src.width;
  dst.height = src.height;
  dst.pitch = src.pitch;
  dst.paletteFormat = src.paletteFormat;
  dst.format = src.format;
  return true;
}

bool Data::hasAlpha() const {
  // An unknown format is treated like a palette one: FMT_NONE with an R8G8B8A8 palette reports
  // alpha, with an R8G8B8 palette it does not.
  const uint8_t alpha = known(format) ? kFormats[format].alpha : 2;
  return alpha == 2 ? paletteFormat == FMT_R8G8B8A8 : alpha == 1;
}

}  // namespace img
