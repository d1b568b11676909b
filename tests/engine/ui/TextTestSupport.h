// Test fonts for the text element tests: one material "G" over ./sheet.png
// and a "Body" animation whose characters stand side by side on the sheet,
// each 'width' wide and 'height' high (fractions of the sheet).
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

namespace uiTextTest {

// chars are UTF-8 as the font file holds them; extra goes after "Body".
inline std::string font(std::initializer_list<const char*> chars, double width, double height,
                        const char* extra = "") {
  std::string out = "gfxFont Test\n{\n\tgfxSprite::Material G { Image = ~./sheet.png; }\n\tgfxFont::Anim Body\n\t{\n";
  int i = 0;
  for (const char* c : chars) {
    char rect[96];
    std::snprintf(rect, sizeof rect, "[%.6g, 0.0, %.6g, %.6g]", i * width, (i + 1) * width, height);
    out += std::string("\t\tgfxFont::Char { Value = '") + c + "'; gfxSprite::Frame { Material = \"G\"; Rect = " +
           rect + "; } }\n";
    ++i;
  }
  out += "\t}\n";
  out += extra;
  out += "}\n";
  return out;
}

inline const unsigned short* u(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

}  // namespace uiTextTest
