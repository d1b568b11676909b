// The line-break test: where text layout may wrap a line.
#include <gtest/gtest.h>

#include <string>

#include "platform/strings/str.h"

namespace {

// Whether a line may break between text[at - 1] and text[at].
bool breakAt(const std::u16string& text, size_t at) {
  // char16_t and uint16_t are distinct types of the same width, so the pointer needs a cast.
  // c_str() ends the text with a zero unit, which lets at equal text.size().
  const uint16_t* s = reinterpret_cast<const uint16_t*>(text.c_str());
  // The second argument marks where the text starts, so at 0 brk can tell that no unit comes
  // before the position.
  return str::brk(s + at, s);
}

TEST(strBreak, Cases) {
  // The index at names the unit after the possible break. In u"a b", 2 asks about the gap between
  // the space and the b, while 1 asks about the gap between the a and the space.
  struct Case {
    const char* what;
    std::u16string text;
    size_t at;
    bool expect;
  };
  // Each character here is a single UTF-16 unit, so at counts characters too. A row added with a
  // surrogate pair would have to count two units for it.
  const Case kCases[] = {
      {"between two Latin letters", u"ab", 1, false},
      {"after a space", u"a b", 2, true},
      {"at the space itself", u"a b", 1, false},
      {"after a tab", u"a\tb", 2, true},
      {"after an ideographic space", u"a\u3000b", 2, true},
      {"after a hyphen-minus before a letter", u"re-do", 3, true},
      {"before an ideographic full stop after a space", u"a \u3002", 2, false},
      {"before an ideographic full stop after an ideograph", u"\u65E5\u3002", 1, false},
      {"between two CJK ideographs", u"\u65E5\u672C", 1, true},
      {"between Hangul syllables", u"\uD55C\uAE00", 1, true},
      {"between a letter and an ideograph", u"a\u65E5", 1, true},
      {"after a left parenthesis", u"(a", 1, false},
      {"after a left parenthesis before an ideograph", u"(\u65E5", 1, false},
      {"after a space before a right parenthesis", u"a )", 2, false},
      {"after a space before a quotation mark", u"a \"", 2, false},
      {"after a quotation mark after a space", u" \"a", 2, false},
      {"after a dollar sign before an ideograph", u"$\u65E5", 1, false},
      {"before small kana", u"\u65E5\u3063", 1, false},
      {"before a full-width exclamation mark", u"\u65E5\uFF01", 1, false},
      {"after a left corner bracket", u"\u300C\u65E5", 1, false},
      {"after a full-width digit before an ideograph", u"\uFF11\u65E5", 1, true},
      {"after a space before a full-width cent sign", u"a \uFFE0", 2, false},
      {"after a full-width cent sign after ideographs", u"\uFFE0\u65E5", 1, false},
      {"Hangul Jamo boundaries", u"\u1100\u11FF", 1, true},
      {"past the wide ranges", u"\uD7B0\uD7B0", 1, false},
      {"compatibility ideographs", u"\uF900\uFAFF", 1, true},
      {"full-width forms end at U+FFDC", u"\uFFDD\uFFDD", 1, false},
      {"before a comma after Hangul", u"\uD55C,", 1, false},
      {"before a full stop after Hangul", u"\uD55C.", 1, false},
      {"before a comma after a space", u"a ,", 2, false},
  };
  for (const Case& c : kCases) {
    // The trace names the failing row, since EXPECT_EQ lets the loop run on to the rows after it.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(breakAt(c.text, c.at), c.expect);
  }
}

// Both ends refuse a break whatever their neighbour is: position 0 has nothing before it, and
// position 2 holds the terminator after an ideograph. A null position is refused as well.
TEST(strBreak, StartAndEndOfTheText) {
  const std::u16string text = u" \u65E5";
  EXPECT_FALSE(breakAt(text, 0));            // the start of the text
  EXPECT_FALSE(breakAt(text, text.size()));  // the terminator
  EXPECT_FALSE(str::brk(nullptr, nullptr));
}

}  // namespace
