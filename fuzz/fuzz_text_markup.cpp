// Text markup: the input becomes the display text of a text element with
// markup on (colour, animation and sprite tags), over the fixture font; its
// glyph entries are built and laid out with the options the first byte picks.
//   byte 0, bit 0: the rest is UTF-16 (little-endian units), else Latin-1
//           bit 1: word wrap; bits 2-3: justification; bit 4: a fixed height;
//           bit 5: scale to fit; bits 6-7: the box width (free, 0, 37, 300)
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "engine/ui/uiText.h"
#include "gfx/gfxModule.h"
#include "platform/file/File.h"
#include "platform/gv/gvFileFactory.h"

#ifndef TW_FIXTURES_DIR
#error "TW_FIXTURES_DIR names the test fixtures"
#endif

namespace {

uiText* text() {
  static uiText* s_text = nullptr;
  if (s_text) return s_text;
  fuzz::start();
  new gvFileFactory();
  auto* module = new gfxModule();
  if (!module->_initialize()) __builtin_trap();
  s_text = new uiText;
  s_text->_setName("fuzz");
  s_text->setMarkupEnabled(true);
  if (!s_text->setFont(File::registerFilename(TW_FIXTURES_DIR "/gfx/font/dejavu.fnt", false)) || !s_text->getFont())
    __builtin_trap();
  return s_text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uiText* t = text();
  if (size == 0) return 0;
  const uint8_t options = data[0];
  ++data;
  --size;
  std::vector<unsigned short> units;
  if (options & 1) {
    units.resize(size / 2);
    for (size_t i = 0; i < units.size(); ++i) units[i] = (unsigned short)(data[2 * i] | data[2 * i + 1] << 8);
  } else {
    units.assign(data, data + size);
  }
  units.push_back(0);
  static const float kWidths[] = {-1.0f, 0.0f, 37.0f, 300.0f};
  t->setWordWrap((options & 2) != 0);
  t->setJustify((uiText::e_Justify)((options >> 2) & 3));
  t->setHeight((options & 16) ? 24.0f : -1.0f);
  t->setScaleToFit((options & 32) != 0);
  t->setWidth(kWidths[options >> 6]);
  t->_setText(units.data());
  t->updateTotalRect();
  // The entries must lie within the record the layout was given.
  const uint32_t count = t->getCharCount();
  if (count && !t->getChars()) __builtin_trap();
  return 0;
}
