// Small UTF-16 text helpers of the string tables, among them the line-break
// test that text layout asks where a line may wrap.
#pragma once

#include <cstdint>

namespace str {

// Whether a line may break before *position, judged from that character and
// the one before it; start is the first character of the text. False at the
// start of the text and at its terminator. Breaks happen after a space, tab,
// ideographic space or hyphen-minus, or next to Hangul, CJK and full-width
// characters, except before characters that may not begin a line (closing
// punctuation, small kana...) and after those that may not end one (opening
// brackets, currency signs...).
bool brk(const uint16_t* position, const uint16_t* start);

// False for the characters that may not begin a line (closing punctuation,
// the comma and full stop, small kana...).
bool mayBeginLine(uint16_t c);

// Units before the 0 unit; 0 for null.
uint32_t length(const uint16_t* text);

}  // namespace str
