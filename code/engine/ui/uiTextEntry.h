// A text entry control: the text the player types, UTF-16 and
// zero-terminated; code replaces it with setText.
#pragma once

#include "engine/ui/uiControl.h"
#include "engine/ui/uiText.h"

class uiTextEntry : public uiControl {
  HX_CLASS(uiTextEntry)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiTextEntry() : m_text(nullptr) {}
  ~uiTextEntry() override;
  // Copies the zero-terminated text (null: no text).
  void setText(const unsigned short* text) { uiText::replaceText(m_text, text); }
  // The current text, or null when there is none.
  const unsigned short* getText() const { return m_text; }

  unsigned short* m_text;  // "Text"; owned, MEM_MAIN
};
