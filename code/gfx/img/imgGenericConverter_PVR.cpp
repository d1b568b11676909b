// PVRTC images expanded level by level.
#include "gfx/img/imgGenericConverter_PVR.h"

#include "gfx/img/imgPVRTC.h"
#include "platform/log/logServer.h"

namespace img {

// Turns a PVRTC image into tightly packed 24- or 32-bit rows, first level 0 and then each further
// level that has data. The source format fixes the block type and the output pixel size for the
// whole image. A false result can come after dst has already been changed, so callers must go by
// the return value.
HX_CLASS_IMPL_EX(GenericConverter_PVR, "GenericConverter_PVR", &img::s_typeInfo, &GenericConverter::s_typeInfo,
                 HX_ALLOC, 0) {}

bool GenericConverter_PVR::convert(img::Data* dst, const img::Data* src) {
  if (!dst || !src) return false;
  bool twoBit, alpha;
  switch (src->format) {
    case FMT_PVRTC2_RGB: twoBit = true, alpha = false; break;
    case FMT_PVRTC2_RGBA: twoBit = true, alpha = true; break;
    case FMT_PVRTC4_RGB: twoBit = false, alpha = false; break;
    case FMT_PVRTC4_RGBA: twoBit = false, alpha = true; break;
    default: return false;  // R4G4B4A4 has no plain form here
  }
  const uint32_t bpp = alpha ? 4 : 3;
  const char* name = File::getFilename(src->file);
  // Returns false so that a failing step can log and leave in one statement. Level 0 is the main
  // image, and record i is reported as i + 1.
  auto fail = [&](uint32_t level) {
    TW_LOG_ERROR("^B%s^^: ^RLevel %u cannot be expanded.^^\f",
                          name ? name : "", level);
    return false;
  };
  // Must precede the 32-bit pitch and size products below, which it keeps from overflowing.
  if (imageBytes(src->width, src->height, bpp) == 0) return fail(0);
  dst->format = alpha ? FMT_R8G8B8A8 : FMT_R8G8B8;
  dst->width = src->width;
  dst->height = src->height;
  dst->pitch = src->width * bpp;
  if (!dst->reserveData(dst->pitch * dst->height)) return false;
  // The expansion checks the source size itself: even a 2 x 2 level at 4 bits needs 2 x 2 blocks
  // of 8 bytes, so 32 bytes.
  if (!decompressPVRTC(src->data, src->dataSize, twoBit, alpha, src->width, src->height, dst->data)) return fail(0);
  if (src->mipCount == 0 || !src->mips) return true;
  if (!dst->allocMips(src->mipCount)) return false;
  for (uint32_t i = 0; i < src->mipCount; ++i) {
    const MipLevel& s = src->mips[i];
    MipLevel& d = dst->mips[i];
    // The skipped record stays zeroed from allocMips, so later levels keep their index.
    if (!s.data || !s.width || !s.height) continue;  // a level the file did not hold
    if (imageBytes(s.width, s.height, bpp) == 0) return fail(i + 1);
    d.width = s.width;
    d.height = s.height;
    d.pitch = s.width * bpp;
    if (!dst->reserveMip(i, d.pitch * d.height)) return false;
    if (!decompressPVRTC(s.data, s.dataSize, twoBit, alpha, s.width, s.height, d.data)) return fail(i + 1);
  }
  return true;
}

}  // namespace img
