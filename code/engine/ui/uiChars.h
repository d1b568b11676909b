// Character tests and lengths shared by the text elements. Their text is
// UTF-16 in unsigned short units; white space is the ASCII set, answered
// without the locale.
#pragma once

#include <cstddef>

namespace uiChars {

inline bool isAsciiSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isSpace16(unsigned short c) { return c < 0x80 && isAsciiSpace(c); }

// Units before the terminating zero; 0 for null.
inline size_t length16(const unsigned short* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

}  // namespace uiChars
