// Text elements: the text, settable from data and from code.
#include "engine/ui/uiText.h"

// name    member   default
HX_CLASS_IMPL(uiText, uiElement) {
  REG_VALUE("Text", m_text);
}

uiText::~uiText() { MemoryManager::Free(MEM_MAIN, m_text); }

void uiText::setText(const unsigned short* text) {
  unsigned short* copy = text ? ValueData::dupUtf16(text, MEM_MAIN) : nullptr;
  MemoryManager::Free(MEM_MAIN, m_text);
  m_text = copy;
}
