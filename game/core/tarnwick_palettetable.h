// A colour lookup table loaded from an image: a row and a column pick a
// pixel and the pixel is the colour. The city holds fifteen (basic, data,
// seasonal land and water, underground and edge palettes); the terrain layer
// colours cells through them.
#pragma once

#include <cstdint>

#include "game/core/Tarnwick.h"
#include "gfx/img/imgData.h"
#include "math/RGBAf.h"
#include "platform/object/objNamedNode.h"

namespace Tarnwick {

class PaletteTable : public objNamedNode {
  HX_CLASS(PaletteTable)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  PaletteTable() {}

  // "PaletteFile": nothing when the file is the one already set; otherwise
  // stores it and decodes a valid one. A file that fails to decode (or holds
  // pixels without red, green and blue bytes) is logged and leaves the
  // previous image and indices in place. Always true.
  bool setPaletteFile(HX_FILE_REF file);
  HX_FILE_REF getPaletteFile() const { return mPaletteFile; }

  // The colour at (row, column); (0, 0, 0, 0) outside the image or while no
  // image is decoded. Alpha is 1.0 for images without alpha.
  void getColor(uint16_t row, uint8_t column, RGBAf& color) const;

  uint32_t getMaxRow() const { return mMaxRow; }
  uint32_t getMaxColumn() const { return mMaxColumn; }
  bool hasAlpha() const { return mHasAlpha; }
  bool isLoaded() const { return mImage.data && mImage.width && mImage.height; }

  HX_FILE_REF mPaletteFile = -1;  // "PaletteFile"

private:
  img::Data mImage;        // decoded pixels (image memory category)
  uint32_t mMaxRow = 0;     // image height - 1
  uint32_t mMaxColumn = 0;  // image width - 1
  bool mHasAlpha = false;   // the image is FMT_R8G8B8A8
};

}  // namespace Tarnwick
