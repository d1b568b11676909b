// Reading the inline markup of texts: tags between '<' and '>' (colour runs
// "c", font-animation runs "a", inline sprites "s"). The glyph entries are
// built by uiText::_updateChars; the layout reads tags again to stay in step.
#pragma once

#include <cstddef>

#include "math/RGBAf.h"

namespace uiTextMarkup {

struct Tag {
  size_t end = 0;         // position after the '>'
  bool closing = false;   // "</...>"
  bool hasValue = false;  // an opening tag with '=' after its identifier
  bool hasEquals = false; // the identifier itself holds '=' (closing tags only)
  char id[129] = {};      // trimmed, at most 128 characters, low 8 bits of each unit
  char value[129] = {};
  const char* error = nullptr;  // short message when the tag has no end
};

// Reads the tag whose '<' is at text[at]; false (error set) when a text end
// or another '<' comes before its '>'.
bool readTag(const unsigned short* text, size_t at, Tag& tag);
// The same tag walked over without copying it: end as readTag's, spriteOpen
// when it opens an inline sprite ("s"); false where readTag fails.
bool skipTag(const unsigned short* text, size_t at, size_t& end, bool& spriteOpen);
// A colour list of 3 or 4 fields ("%f" each; an empty field leaves 1); false
// with the short message otherwise.
bool parseColor(const char* value, RGBAf& color, const char** error);

}  // namespace uiTextMarkup
