// The PNG decoder of the image processor, over libpng's read callbacks. It
// registers as a class derived from img::Decoder, which is how the processor
// finds it; linking this library is all a program does to read PNG files.
#pragma once

#include "gfx/img/imgDecoder.h"

namespace img {

class Decoder_PNG : public Decoder {
  HX_CLASS(Decoder_PNG)
public:
  // Largest width and height accepted from a file header.
  static constexpr uint32_t kMaxSide = 16384;

  Decoder_PNG() {}

  // 24-bit pixels give FMT_R8G8B8, 32-bit FMT_R8G8B8A8, 8-bit grey FMT_GRAY8,
  // 8-bit palette FMT_INDEXED8 with a 256-entry palette (R8G8B8A8 when the
  // file has transparency, else R8G8B8X8); other depths decode with no
  // format. False, with a log line, for anything libpng refuses.
  bool decode(Data* image, const uint8_t* bytes, uint32_t size) override;
  int _getExtCount() const override { return 1; }
  const char* _getExt(int index) const override { return index == 0 ? "png" : nullptr; }
};

}  // namespace img
