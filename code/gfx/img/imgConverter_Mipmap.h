// The mipmap converter: builds the further levels of a 24- or 32-bit image
// by 2 x 2 averaging and picks the base level a device can take.
#pragma once

#include "gfx/img/imgConverter.h"

namespace img {

class Converter_Mipmap : public Converter {
  HX_CLASS(Converter_Mipmap)
public:
  struct Data : Converter::Data {
    img::Data* image = nullptr;  // levels are built on it
    uint8_t single = 0;          // only the levels up to the base level are needed
    uint32_t baseLevel = 0;      // in: wanted; out: the first level within the limits
    uint32_t levelCount = 0;     // out: levels from the base level on
    uint32_t maxWidth = 0;       // the device's texture limits
    uint32_t maxHeight = 0;
    const Class* getConverterClass() const override { return &Converter_Mipmap::s_typeInfo; }
    img::Data* getDst() const override { return image; }
  };

  Converter_Mipmap() {}
  bool outputToDst() const override { return true; }
  // With mipCount n on the image (the levels wanted): picks the base level
  // and, unless the image has level records already, builds them. False,
  // logged, for an image that is empty or too large (isSizeAllowed), other
  // depths or when out of memory (the image then keeps no levels).
  bool convert(Converter::Data* request) override;

  // Fills a level of w x h pixels (pitch dstPitch) from its parent of
  // pw x ph pixels (pitch srcPitch) by 2 x 2 averaging; bytesPerPixel 3 or 4.
  static void downsample(const uint8_t* parent, uint32_t pw, uint32_t ph, uint32_t srcPitch, uint8_t* level,
                         uint32_t w, uint32_t h, uint32_t dstPitch, uint32_t bytesPerPixel);
};

class Converter_Resize_Bilinear : public Converter {
  HX_CLASS(Converter_Resize_Bilinear)
public:
  struct Data : Converter::Data {
    img::Data* dst = nullptr;
    img::Data* src = nullptr;
    uint32_t width = 0;  // of the result; 0 counts as 1
    uint32_t height = 0;
    const Class* getConverterClass() const override { return &Converter_Resize_Bilinear::s_typeInfo; }
    img::Data* getDst() const override { return dst; }
  };

  Converter_Resize_Bilinear() {}
  // Rescales a 24- or 32-bit image; false, logged, for other formats, a
  // source that is empty or too large (isSizeAllowed), a result above the
  // limit or when out of memory.
  bool convert(Converter::Data* request) override;
};

}  // namespace img
