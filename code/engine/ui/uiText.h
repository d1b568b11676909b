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
  void setText(const unsigned short* text) { replaceText(m_text, text); }
  const unsigned short* getText() const { return m_text; }
  // Replaces an owned text (MEM_MAIN) by a copy of text (null: no text); the
  // text elements and entries share it.
  static void replaceText(unsigned short*& owned, const unsigned short* text);
  // Formats the text (printf rules, 8-bit) and shows it.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The width in local units of the text as the device font draws it, which
  // only the languages drawn with the device font (Japanese, Korean,
  // Simplified Chinese) measure once texts have render records; 0 until then
  // and 0 in every other language.
  int getTextWidth() const { return 0; }

  unsigned short* m_text;  // owned, MEM_MAIN
};
