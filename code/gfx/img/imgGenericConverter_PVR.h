// The generic converter that expands PVRTC images (every level) into plain
// R8G8B8 or R8G8B8A8 for devices without compressed textures.
#pragma once

#include "gfx/img/imgConverter.h"

namespace img {

class GenericConverter_PVR : public GenericConverter {
  HX_CLASS(GenericConverter_PVR)
public:
  GenericConverter_PVR() {}

  // The device-only formats: R4G4B4A4 and the four PVRTC ones.
  bool isSrcFormatSupported(e_Format format) const override { return isFormatAPISpecific(format); }
  // Expands the PVRTC formats level by level (rows flipped vertically, as
  // the expansion writes them); false for R4G4B4A4, for grids that are not powers of two, for
  // levels short of their blocks and when out of memory.
  bool convert(img::Data* dst, const img::Data* src) override;
};

}  // namespace img
