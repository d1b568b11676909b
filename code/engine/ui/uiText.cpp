// Text elements: the text, settable from data and from code.
#include "engine/ui/uiText.h"

#include <cstdarg>
#include <cstdio>

// name    member   default
HX_CLASS_IMPL(uiText, uiElement) {
  REG_VALUE("Text", m_text);
}

uiText::~uiText() { MemoryManager::Free(MEM_MAIN, m_text); }

void uiText::replaceText(unsigned short*& owned, const unsigned short* text) {
  unsigned short* copy = text ? ValueData::dupUtf16(text, MEM_MAIN) : nullptr;
  MemoryManager::Free(MEM_MAIN, owned);
  owned = copy;
}

void uiText::print(const char* format, ...) {
  if (!format) return;
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  unsigned short wide[sizeof buffer];
  size_t i = 0;
  for (; buffer[i] && i + 1 < sizeof wide / sizeof wide[0]; ++i) wide[i] = (unsigned char)buffer[i];
  wide[i] = 0;
  setText(wide);
}
