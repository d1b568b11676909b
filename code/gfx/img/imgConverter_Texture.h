// The texture converter: cuts a rectangle out of a colour image (with an
// optional separate 8-bit alpha image), pads it to the sizes a device takes
// (power of two, square; padding repeats the edge pixels) and writes 24- or
// 32-bit pixels in the device's channel layout, or 8-bit indices with a
// 256-entry palette. A device back end derives from it to set the layout and
// choose the path; requests are serialised, and every request starts from
// the layout the class sets (nothing carries over from the previous one).
#pragma once

#include "gfx/img/imgConverter.h"
#include "platform_linux/Mutex.h"

namespace img {

class Converter_Texture : public Converter {
  HX_CLASS(Converter_Texture)
public:
  struct Data : Converter::Data {
    img::Data* dst = nullptr;    // image to fill (required)
    img::Data* src = nullptr;    // colour image
    img::Data* alpha = nullptr;  // separate 8-bit alpha image, or null
    uint32_t x0 = 0, y0 = 0;     // source rectangle: columns x0 .. x1 - 1,
    uint32_t x1 = 0, y1 = 0;     // rows y0 .. y1 - 1
    uint8_t force32 = 0;         // 32-bit result even without alpha
    uint8_t swapRB = 0;          // exchange red and blue
    uint8_t pow2 = 0;            // sides rounded up to powers of two
    uint8_t square = 0;          // both sides the larger one
    const Class* getConverterClass() const override { return &Converter_Texture::s_typeInfo; }
    img::Data* getDst() const override { return dst; }
  };

  // Byte positions of red, green, blue and alpha in a destination pixel, and
  // whether the 8-bit path stores its palette in front of the indices.
  struct Layout {
    int oR = 0, oG = 1, oB = 2, oA = 3;
    bool paletteInFront = false;
  };

  Converter_Texture() {}

  // Sets the layout (_resetLayout) and runs the request (_convertRequest),
  // one request at a time. A source with pixels must have an allowed size
  // (isSizeAllowed) and the rectangle at least one pixel inside it.
  bool convert(Converter::Data* request) override;

  // The result size of a request: the rectangle, rounded up to powers of
  // two with pow2, made square with square.
  static void resultSize(const Data& r, uint32_t& width, uint32_t& height);

protected:
  // The layout a request starts from; a back end sets its own.
  virtual void _resetLayout(Layout& layout, const Data& request);
  // The path a request takes: 32-bit here; a back end chooses.
  virtual bool _convertRequest(const Data& request, const Layout& layout);

  bool _convertGeneric32(const Data& request, Layout layout) const;
  bool _convertGeneric16(const Data& request, Layout layout) const;
  bool _convertPalettized8(const Data& request, Layout layout) const;

private:
  Mutex m_mutex;
  Layout m_layout;
};

}  // namespace img
