// A text element: shows one UTF-16 text.
#pragma once

#include "engine/ui/uiElement.h"

class uiText : public uiElement {
  HX_CLASS(uiText)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiText() : m_text(nullptr) {}
  ~uiText() override;
  // Copies the zero-terminated text (null: no text).
  void setText(const unsigned short* text);
  const unsigned short* getText() const { return m_text; }

  unsigned short* m_text;  // owned, MEM_MAIN
};
