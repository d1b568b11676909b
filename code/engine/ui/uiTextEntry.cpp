// Text entries: the typed text, settable from data and from code.
#include "engine/ui/uiTextEntry.h"

// name    member   default
HX_CLASS_IMPL(uiTextEntry, uiControl) {
  REG_VALUE("Text", m_text);
}

uiTextEntry::~uiTextEntry() { MemoryManager::Free(MEM_MAIN, m_text); }
