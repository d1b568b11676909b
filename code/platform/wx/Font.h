// A font description (face, size, style hints) that windows and controls use;
// the platform font behind it is made on demand and never on this platform.
#pragma once

#include "platform/object/objNode.h"
#include "platform/wx/wxBase.h"

namespace wx {

class Font : public objNode {
  HX_CLASS(Font)
public:
  enum { kNameSize = 64 };

  Font();
  // Releases the platform font first.
  ~Font() override;

  // Each stores the value and, when a platform font exists, recreates it; true.
  // setFontName keeps at most 63 characters.
  bool setFontName(const char* name);
  bool setAveWidth(float width);
  bool setHeight(float height);
  bool setAntialiased(bool on);
  bool setItalic(bool on);
  bool setBold(bool on);
  bool setHintPitchFixed(bool on);
  bool setHintPitchVariable(bool on);
  // Makes the platform font; true.
  bool create();

  const char* getFontName() const { return m_fontName; }
  float getAveWidth() const { return m_aveWidth; }
  float getHeight() const { return m_height; }
  bool isAntialiased() const { return m_antialiased; }
  bool isItalic() const { return m_italic; }
  bool isBold() const { return m_bold; }
  bool isHintPitchFixed() const { return m_hintPitchFixed; }
  bool isHintPitchVariable() const { return m_hintPitchVariable; }
  void* getPlatformFont() const { return m_platformFont; }

protected:
  void _create_Font() {}
  void _release_Font() {}
  void _recreate() {
    if (m_platformFont) _create_Font();
  }

  void* m_platformFont;
  char m_fontName[kNameSize];
  float m_aveWidth;
  float m_height;
  bool m_antialiased;
  bool m_italic;
  bool m_bold;
  bool m_hintPitchFixed;
  bool m_hintPitchVariable;
};

}  // namespace wx
