// Palette tables: decoding the palette image and looking colours up.
#include "game/core/tarnwick_palettetable.h"

#include "gfx/img/imgProcessor.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// name                member         setter
HX_CLASS_IMPL_EX(PaletteTable, "PaletteTable", &Tarnwick::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE_SET("PaletteFile", mPaletteFile, &PaletteTable::setPaletteFile);
}

namespace {
// Formats whose pixels start with red, green and blue bytes.
bool isRgbFormat(img::e_Format f) {
  return f == img::FMT_R8G8B8 || f == img::FMT_R8G8B8A8 || f == img::FMT_R8G8B8X8;
}
}  // namespace

bool PaletteTable::setPaletteFile(HX_FILE_REF file) {
  if (file == mPaletteFile) return true;
  mPaletteFile = file;
  if (!File::valid(file)) return true;
  // Decode into a record of its own so that a failure keeps the old image.
  img::Data decoded;
  img::Processor* processor = img::Processor::s_instance();
  bool ok = processor && processor->decode(&decoded, file);
  if (processor) processor->destroy();
  ok = ok && isRgbFormat(decoded.format) && decoded.width && decoded.height;
  if (!ok) {
    const char* name = File::getFilename(file);
    TW_LOG_ERROR("^RFailed to decode palette file: ^B%s^^^^\f",
                          name ? name : "");
    return true;
  }
  mImage.swap(decoded);
  mMaxRow = mImage.height - 1;
  mMaxColumn = mImage.width - 1;
  mHasAlpha = mImage.format == img::FMT_R8G8B8A8;
  return true;
}

void PaletteTable::getColor(uint16_t row, uint8_t column, RGBAf& color) const {
  if (!isLoaded() || row > mMaxRow || column > mMaxColumn) {
    color = {0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  const uint8_t* p = mImage.data + static_cast<size_t>(row) * mImage.pitch +
                     static_cast<size_t>(column) * mImage.getBytesPerPixel();
  color = RGBAf::fromBytes(p[0], p[1], p[2], mHasAlpha ? p[3] : 255);
}

}  // namespace Tarnwick
