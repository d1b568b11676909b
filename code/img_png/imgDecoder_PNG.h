// The PNG decoder of the image processor, over libpng's read callbacks. It
// registers as a class derived from img::Decoder, which is how the processor
// finds it; linking this library is all a program does to read PNG files.
#pragma once

#include "gfx/img/imgDecoder.h"

namespace img {

class Decoder_PNG : public Decoder {
  HX_CLASS(Decoder_PNG)
public:
  Decoder_PNG() {}

  // Every PNG kind is normalised to 8 bits a channel: grey FMT_GRAY8 (1, 2
  // and 4 bits scaled up), RGB FMT_R8G8B8, RGBA and grey with alpha
  // FMT_R8G8B8A8, 16-bit kinds cut to their high bytes; palette images
  // FMT_INDEXED8 (packed indices one to a byte) with a 256-entry palette,
  // R8G8B8A8 when the file has transparency, else R8G8B8X8. False, with a
  // log line, for anything damaged, truncated, with a side of 0 or above
  // kMaxSide, or with a chunk larger than 1 MiB (other than image data).
  // Re-entrant: all state is the call's own.
  bool decode(Data* image, const uint8_t* bytes, uint32_t size) override;
  int _getExtCount() const override { return 1; }
  const char* _getExt(int index) const override { return index == 0 ? "png" : nullptr; }
};

}  // namespace img
