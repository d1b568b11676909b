// PVR decoding: header words, level sizes in 64 bits, one bounds check over
// every level before the levels are copied.
#include "img_pvr/imgDecoder_PVR.h"

#include <cstring>

#include "gfx/img/imgPVRTC.h"
#include "platform/archive/hxzFormat.h"
#include "platform/log/logServer.h"

namespace img {

// Reads a PVR file into an image record without expanding compressed pixels, and supplies an
// encoder that refuses every request. Decoding maps the pixel type to a format, adds up the sizes
// of all levels present, and copies only once that total fits the file. levelsPresent and
// levelBytes drive both the checking and the copying pass, so the two must walk the levels
// identically.
HX_CLASS_IMPL_EX(Decoder_PVR, "Decoder_PVR", &img::s_typeInfo, &Decoder::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(Encoder_PVR, "Encoder_PVR", &img::s_typeInfo, &Encoder::s_typeInfo, HX_ALLOC, 0) {}

namespace {

constexpr uint32_t kMaxLevels = 32;

// Type 0x10 takes two bytes a pixel, so 8 x 8 is 128 bytes. Every other value is sized as PVRTC,
// so decode must have rejected unknown types first.
uint64_t levelBytes(uint32_t type, uint64_t w, uint64_t h) {
  if (type == 0x10) return w * h * 2;
  return pvrtcLevelBytes(type == 0x18, w, h);
}

// The levels a file holds after level 0: halving sides down to 1, stopping
// after the first 1 x 1 level (level 0 included), at most `declared`.
uint32_t levelsPresent(uint32_t w, uint32_t h, uint32_t declared) {
  uint32_t n = 0;
  bool oneByOne = w == 1 && h == 1;
  while (n < declared && !oneByOne) {
    w = w >> 1 ? w >> 1 : 1;
    h = h >> 1 ? h >> 1 : 1;
    ++n;
    oneByOne = w == 1 && h == 1;
  }
  return n;
}

}  // namespace

bool Decoder_PVR::decode(Data* image, const uint8_t* bytes, uint32_t size) {
  if (!image || !bytes) return false;
  // The size test comes first because the magic sits at bytes 44 to 47; it also covers the header
  // reads below.
  if (size < kHeaderSize || std::memcmp(bytes + 44, "PVR!", 4) != 0) {
    TW_LOG_ERROR("^RFile is not a valid PVR image.^^\f");
    return false;
  }
  const uint32_t offset = hxz::readU32LE(bytes), height = hxz::readU32LE(bytes + 4), width = hxz::readU32LE(bytes + 8);
  const uint32_t declared = hxz::readU32LE(bytes + 12), type = bytes[16];
  const bool alpha = hxz::readU32LE(bytes + 40) != 0;
  e_Format format;
  switch (type) {
    case 0x10: format = FMT_R4G4B4A4; break;
    case 0x18: format = alpha ? FMT_PVRTC2_RGBA : FMT_PVRTC2_RGB; break;
    case 0x19: format = alpha ? FMT_PVRTC4_RGBA : FMT_PVRTC4_RGB; break;
    default:
      TW_LOG_ERROR("^RFile contains an unsupported pixel type.^^\f");
      return false;
  }
  if (!isSizeAllowed(width, height) || declared > kMaxLevels || offset < kHeaderSize) {
    TW_LOG_ERROR("^RHeader out of range (%u x %u, %u levels, data at %u).^^\f", width,
                          height, declared, offset);
    return false;
  }
  // Every level that will be copied must lie inside the file.
  const uint32_t present = levelsPresent(width, height, declared);
  // A 4 x 4 image of type 0x10 with data at 52 and 2 further levels ends at 52 + 32 + 8 + 2 = 94.
  uint64_t end = uint64_t(offset) + levelBytes(type, width, height);
  for (uint32_t i = 0, w = width, h = height; i < present; ++i) {
    w = w >> 1 ? w >> 1 : 1;
    h = h >> 1 ? h >> 1 : 1;
    end += levelBytes(type, w, h);
  }
  if (end > size) {
    TW_LOG_ERROR("^RFile is truncated (%u of %llu bytes).^^\f", size,
                          static_cast<unsigned long long>(end));
    return false;
  }

  const uint64_t size0 = levelBytes(type, width, height);
  // The narrowing loses nothing, since size0 is below end, which was held to the 32-bit file size.
  if (!image->reserveData(uint32_t(size0))) return false;
  std::memcpy(image->data, bytes + offset, size0);
  image->setLevel0(width, height, 0, format, FMT_NONE);
  if (declared == 0) return true;
  // Allocates the declared count, not the present one, so records past the 1 x 1 level exist but
  // are not filled.
  if (!image->allocMips(declared)) return false;
  uint64_t at = offset + size0;
  for (uint32_t i = 0, w = width, h = height; i < present; ++i) {
    w = w >> 1 ? w >> 1 : 1;
    h = h >> 1 ? h >> 1 : 1;
    const uint64_t n = levelBytes(type, w, h);
    // A level whose buffer cannot be had stays empty.
    if (image->reserveMip(i, uint32_t(n))) {
      std::memcpy(image->mips[i].data, bytes + at, n);
      image->mips[i].width = w;
      image->mips[i].height = h;
    }
    // Advances even when the level was skipped, otherwise the next one would be copied from the
    // wrong place.
    at += n;
  }
  return true;
}

// The image is not looked at; a null name is logged as empty text because %s needs a valid string.
bool Encoder_PVR::encode(Data*, const char* name) {
  TW_LOG_ERROR("^RPVR files are not written (^Y%s^^).^^\f", name ? name : "");
  return false;
}

}  // namespace img
