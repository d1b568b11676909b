// The JPEG decoder of the image processor, over libjpeg with a memory
// source; registered as a class derived from img::Decoder.
#pragma once

#include "gfx/img/imgDecoder.h"

namespace img {

class Decoder_JPG : public Decoder {
  HX_CLASS(Decoder_JPG)
public:
  Decoder_JPG() {}

  // Grey JPEGs give FMT_GRAY8, colour (YCbCr or RGB) ones FMT_R8G8B8. A
  // truncated stream ends with a warning (the missing part is grey, as
  // libjpeg fills it); CMYK and YCCK images, a side of 0 or above kMaxSide and
  // anything libjpeg refuses give false with a log line. Re-entrant.
  bool decode(Data* image, const uint8_t* bytes, uint32_t size) override;
  int _getExtCount() const override { return 2; }
  const char* _getExt(int index) const override { return index == 0 ? "jpg" : index == 1 ? "jpeg" : nullptr; }
};

}  // namespace img
