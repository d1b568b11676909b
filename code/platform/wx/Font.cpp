// Font descriptions: stored values, the platform font made on demand.
#include "platform/wx/Font.h"

#include <cstring>

// Stores the description of a font as plain values that can be set by name or through the setters.
// Each setter writes its value and then calls _recreate, which acts only when a platform font
// exists. The constructor leaves that pointer null and the create and release steps in the class
// are empty, so here the setters change just the stored values.
HX_CLASS_IMPL_EX(wx::Font, "Font", &wx::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {
  // name                 member               set function                       default
  REG_VALUE_SET("FontName",          m_fontName,          &wx::Font::setFontName,          "");
  REG_VALUE_SET("AveWidth",          m_aveWidth,          &wx::Font::setAveWidth,          0.0f);
  REG_VALUE_SET("Height",            m_height,            &wx::Font::setHeight,            16.0f);
  REG_VALUE_SET("Antialiased",       m_antialiased,       &wx::Font::setAntialiased,       true);
  REG_VALUE_SET("Italic",            m_italic,            &wx::Font::setItalic,            false);
  REG_VALUE_SET("Bold",              m_bold,              &wx::Font::setBold,              false);
  REG_VALUE_SET("HintPitchFixed",    m_hintPitchFixed,    &wx::Font::setHintPitchFixed,    false);
  REG_VALUE_SET("HintPitchVariable", m_hintPitchVariable, &wx::Font::setHintPitchVariable, false);
}

namespace wx {

// Starts with the same values as the registered defaults; keep both lists in step when one
// changes.
Font::Font()
    : m_platformFont(nullptr),
      m_fontName{},
      m_aveWidth(0.0f),
      m_height(16.0f),
      m_antialiased(true),
      m_italic(false),
      m_bold(false),
      m_hintPitchFixed(false),
      m_hintPitchVariable(false) {}

Font::~Font() { _release_Font(); }

// A null name is stored as the empty text. A name of 80 characters keeps its first 63, leaving the
// last byte for the terminator.
bool Font::setFontName(const char* name) {
  // Passing the font's own buffer, as getFontName returns it, needs no copy.
  if (name != m_fontName) {
    size_t n = name ? std::strlen(name) : 0;
    if (n > kNameSize - 1) n = kNameSize - 1;
    // memmove, because the name may point into the middle of m_fontName.
    if (n) std::memmove(m_fontName, name, n);
    m_fontName[n] = 0;
  }
  _recreate();
  return true;
}

bool Font::setAveWidth(float width) {
  m_aveWidth = width;
  _recreate();
  return true;
}

bool Font::setHeight(float height) {
  m_height = height;
  _recreate();
  return true;
}

bool Font::setAntialiased(bool on) {
  m_antialiased = on;
  _recreate();
  return true;
}

bool Font::setItalic(bool on) {
  m_italic = on;
  _recreate();
  return true;
}

bool Font::setBold(bool on) {
  m_bold = on;
  _recreate();
  return true;
}

bool Font::setHintPitchFixed(bool on) {
  m_hintPitchFixed = on;
  _recreate();
  return true;
}

bool Font::setHintPitchVariable(bool on) {
  m_hintPitchVariable = on;
  _recreate();
  return true;
}

// Calls _create_Font directly, since _recreate would do nothing while no platform font exists.
bool Font::create() {
  _create_Font();
  return true;
}

}  // namespace wx
