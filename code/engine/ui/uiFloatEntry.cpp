// Float entries: digits, one '.', the minus sign, and the value printed with
// six decimals and read back as a finite float.
#include "engine/ui/uiFloatEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/reflect/Register.h"

// Restricts a text entry to the characters of a decimal number and converts between its text and
// one 32-bit float. Typed characters are filtered one by one, a value set from outside is printed
// into the text, and the text is parsed back into the held value. The filter does not prove the
// text readable, so the parse checks again.
HX_CLASS_IMPL(uiFloatEntry, uiTextEntry) {}

void uiFloatEntry::_setupDefaultValue() {
  const ValueType type(VAL_FLOAT32, 1);
  m_value.reset(MEM_OBJECT);
  m_value.setup(&type, MEM_OBJECT);
}

bool uiFloatEntry::_isValidChar(unsigned short ch) {
  bool ok = false;
  if (!_minusBlocks()) {
    if (ch >= '0' && ch <= '9') {
      ok = true;
    } else if (ch == '.') {
      bool hasPoint = false;
      for (const unsigned short* p = m_text; p && *p && !hasPoint; ++p) hasPoint = *p == '.';
      // With "1.5" in the entry a second '.' is refused, unless a selection is under way.
      ok = (m_text && !hasPoint) || isSelecting();
    } else if (ch == '-') {
      ok = _minusAllowed();
    }
  }
  return ok && uiTextEntry::_isValidChar(ch);
}

bool uiFloatEntry::_setValueText(const Value* value, unsigned int index) {
  bool ok = false;
  const void* element = _numberElement(value, index, ok);
  if (!ok || value->getType() != VAL_FLOAT32) return false;
  char buffer[kNumberBuffer];
  buffer[0] = 0;
  if (element) {
    float f = 0.0f;
    // The element arrives as untyped memory, so its bytes are copied rather than read through a
    // cast pointer.
    memcpy(&f, element, sizeof f);
    snprintf(buffer, sizeof buffer, "%f", (double)f);
  }
  _setByteText(buffer);
  return true;
}

bool uiFloatEntry::_updateValue() {
  if (m_value.getType() != VAL_FLOAT32) return true;
  if (m_value.getCount() > 1) return false;
  char text[kNumberBuffer];
  narrowText(m_text, text, sizeof text);
  char* end = text;
  // Empty text leaves end at the start, so it stores 0 and returns false.
  const float f = text[0] ? strtof(text, &end) : 0.0f;
  // Unreadable text, and the texts of infinities and NaN, give 0.
  const bool read = end != text && std::isfinite(f);
  m_value.data.data.f32 = read ? f : 0.0f;
  return read;
}
