// Name entries: letters and '_', digits after the first character, and the
// path characters '>', '.', '[' and ']' while searching objects.
#include "engine/ui/uiNameEntry.h"

#include "platform/reflect/Register.h"

// name           member          default
HX_CLASS_IMPL(uiNameEntry, uiTextEntry) {
  REG_VALUE("ObjectSearch", m_objectSearch, false);
}

bool uiNameEntry::_isValidChar(unsigned short ch) {
  bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
  if (ch >= '0' && ch <= '9') ok = m_caret != 0;
  if (m_objectSearch && (ch == '>' || ch == '.' || ch == '[' || ch == ']')) ok = true;
  return ok && uiTextEntry::_isValidChar(ch);
}
