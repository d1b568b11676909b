// Line-break test over the 119-character table of characters that may not
// begin or may not end a line.
#include "platform/strings/str.h"

namespace str {

namespace {

// Separate bits, so one character can carry both marks, as the straight quotes do.
enum : uint8_t { kNoBegin = 1, kNoEnd = 2 };

struct BreakChar {
  uint16_t ch;
  uint8_t marks;
};

// Sorted by code point; searched by binary search.
constexpr BreakChar kBreakTable[] = {
    {0x0021, kNoBegin}, {0x0022, kNoBegin | kNoEnd}, {0x0024, kNoEnd}, {0x0025, kNoBegin},
    {0x0027, kNoBegin | kNoEnd}, {0x0028, kNoEnd}, {0x0029, kNoBegin}, {0x002C, kNoBegin}, {0x002E, kNoBegin | kNoEnd},
    {0x002F, kNoBegin | kNoEnd}, {0x003A, kNoBegin}, {0x003B, kNoBegin}, {0x003F, kNoBegin},
    {0x005B, kNoEnd}, {0x005C, kNoEnd}, {0x005D, kNoBegin}, {0x007B, kNoEnd},
    {0x007D, kNoBegin}, {0x00A3, kNoEnd}, {0x00A5, kNoEnd}, {0x00A7, kNoEnd},
    {0x00B0, kNoBegin}, {0x00B7, kNoBegin}, {0x2013, kNoBegin}, {0x2014, kNoBegin},
    {0x2018, kNoEnd}, {0x2019, kNoBegin}, {0x201C, kNoEnd}, {0x201D, kNoBegin},
    {0x2025, kNoBegin}, {0x2026, kNoBegin}, {0x2027, kNoBegin}, {0x2032, kNoBegin},
    {0x2033, kNoBegin}, {0x2035, kNoEnd}, {0x2103, kNoBegin}, {0x2574, kNoBegin},
    {0x266F, kNoEnd}, {0x3001, kNoBegin}, {0x3002, kNoBegin}, {0x3005, kNoBegin},
    {0x3008, kNoEnd}, {0x3009, kNoBegin}, {0x300A, kNoEnd}, {0x300B, kNoBegin},
    {0x300C, kNoEnd}, {0x300D, kNoBegin}, {0x300E, kNoEnd}, {0x300F, kNoBegin},
    {0x3010, kNoEnd}, {0x3011, kNoBegin}, {0x3012, kNoEnd}, {0x3014, kNoEnd},
    {0x3015, kNoBegin}, {0x301D, kNoEnd}, {0x301E, kNoBegin}, {0x301F, kNoBegin},
    {0x3041, kNoBegin}, {0x3043, kNoBegin}, {0x3045, kNoBegin}, {0x3047, kNoBegin},
    {0x3049, kNoBegin}, {0x3063, kNoBegin}, {0x3083, kNoBegin}, {0x3085, kNoBegin},
    {0x3087, kNoBegin}, {0x308E, kNoBegin}, {0x309B, kNoBegin}, {0x309C, kNoBegin},
    {0x309D, kNoBegin}, {0x309E, kNoBegin}, {0x30A1, kNoBegin}, {0x30A3, kNoBegin},
    {0x30A5, kNoBegin}, {0x30A7, kNoBegin}, {0x30A9, kNoBegin}, {0x30C3, kNoBegin},
    {0x30E3, kNoBegin}, {0x30E5, kNoBegin}, {0x30E7, kNoBegin}, {0x30EE, kNoBegin},
    {0x30F5, kNoBegin}, {0x30F6, kNoBegin}, {0x30FB, kNoBegin}, {0x30FC, kNoBegin},
    {0x30FD, kNoBegin}, {0x30FE, kNoBegin}, {0xFE50, kNoBegin}, {0xFE51, kNoBegin},
    {0xFE52, kNoBegin}, {0xFE54, kNoBegin}, {0xFE55, kNoBegin}, {0xFE56, kNoBegin},
    {0xFE57, kNoBegin}, {0xFE59, kNoEnd}, {0xFE5A, kNoBegin}, {0xFE5B, kNoEnd},
    {0xFE5C, kNoBegin}, {0xFE5D, kNoEnd}, {0xFE5E, kNoBegin}, {0xFF01, kNoBegin},
    {0xFF04, kNoEnd}, {0xFF05, kNoBegin}, {0xFF08, kNoEnd}, {0xFF09, kNoBegin},
    {0xFF0C, kNoBegin}, {0xFF0E, kNoBegin}, {0xFF1A, kNoBegin}, {0xFF1B, kNoBegin},
    {0xFF1F, kNoBegin}, {0xFF20, kNoEnd}, {0xFF3B, kNoEnd}, {0xFF3D, kNoBegin},
    {0xFF5B, kNoEnd}, {0xFF5D, kNoBegin}, {0xFFE0, kNoBegin | kNoEnd}, {0xFFE1, kNoEnd},
    {0xFFE5, kNoEnd}, {0xFFE6, kNoEnd},
};
constexpr int kBreakCount = sizeof(kBreakTable) / sizeof(kBreakTable[0]);
static_assert(kBreakCount == 119, "the break table holds 119 characters");

// Runs at compile time for the assertion below. Comparing with >= rejects a repeated code point as
// well as a wrong order, so an entry added in the wrong place stops the build instead of
// misleading the search in marksOf.
constexpr bool sorted() {
  for (int i = 1; i < kBreakCount; ++i)
    if (kBreakTable[i - 1].ch >= kBreakTable[i].ch) return false;
  return true;
}
static_assert(sorted(), "the break table is sorted by code point");

// Halves the range lo..hi until the character is met or the range is empty. For 0x0024 it probes
// the indices 59, 29, 14, 6 and 2, and returns kNoEnd from the last.
uint8_t marksOf(uint16_t c) {
  int lo = 0, hi = kBreakCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const uint16_t m = kBreakTable[mid].ch;
    if (c < m)
      hi = mid - 1;
    else if (c > m)
      lo = mid + 1;
    else
      return kBreakTable[mid].marks;
  }
  // A character outside the table has no marks: it may both begin and end a line.
  return 0;
}

// Hangul Jamo, CJK (symbols to Hangul syllables), compatibility ideographs and
// full-width forms: characters between which a line may break.
bool isWideScript(uint16_t c) {
  // The last range stops at 0xFFDC, so the signs from 0xFFE0 on do not open a break themselves.
  // Their marks in the table matter when the neighbouring character opens one.
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3000 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFDC);
}

}  // namespace

bool mayBeginLine(uint16_t c) { return !(marksOf(c) & kNoBegin); }

// Works in two stages: the pair of characters must first offer a break, then the table may veto it
// from either side. position must lie within the text that begins at start, because the unit
// before it is read.
bool brk(const uint16_t* position, const uint16_t* start) {
  // At the start of the text there is no previous unit, so this test must come before position[-1]
  // is read.
  if (!position || position == start) return false;
  const uint16_t c = position[0];
  if (c == 0) return false;
  const uint16_t p = position[-1];
  const bool breakAfter = p == 0x0020 || p == 0x0009 || p == 0x3000 || p == 0x002D;
  // Two letters such as "ab" offer no break. In "a b" the test before the space fails, and the one
  // before "b" succeeds because the previous character is the space.
  if (!breakAfter && !isWideScript(c) && !isWideScript(p)) return false;
  // An ideograph followed by 0x3002 gets this far, since both are wide, but is refused here: the
  // full stop stays with the character before it.
  if (!mayBeginLine(c)) return false;
  // The mirror case: after the opening bracket 0x300C no break is allowed, so the bracket moves to
  // the next line along with what it encloses.
  if (marksOf(p) & kNoEnd) return false;
  return true;
}

uint32_t length(const uint16_t* text) {
  uint32_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace str
