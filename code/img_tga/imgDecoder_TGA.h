// The TGA decoder of the image processor: uncompressed and run-length
// colour-mapped, true-colour and grey images, rows put top to bottom.
#pragma once

#include "gfx/img/imgDecoder.h"

namespace img {

class Decoder_TGA : public Decoder {
  HX_CLASS(Decoder_TGA)
public:
  Decoder_TGA() {}

  // 8-bit indices FMT_INDEXED8 with a 256-entry palette (R8G8B8, or R8G8B8A8
  // for 32-bit maps; entries outside the map black), grey FMT_GRAY8, 15/16
  // bits FMT_R8G8B8 (FMT_R8G8B8A8 with 4 alpha bits), 24 bits FMT_R8G8B8,
  // 32 bits FMT_R8G8B8A8. False, without a log line, for other kinds, for
  // indices without a colour map or a map past 256 entries, a side of 0 or
  // above kMaxSide, and data that ends early (runs past the last pixel are cut).
  bool decode(Data* image, const uint8_t* bytes, uint32_t size) override;
  int _getExtCount() const override { return 2; }
  const char* _getExt(int index) const override { return index == 0 ? "tga" : index == 1 ? "targa" : nullptr; }
};

}  // namespace img
