// The language table, the current language and the date and number
// formatting that follows it. Digits are produced here, not by the C library,
// so the process locale never changes the output.
#include "config/hxLang.h"

#include "config/hxText.h"

#include <array>
#include <cstring>

const hxLang::Record hxLang::Info[hxLang::COUNT] = {
    // name         display name              date sep  reserved
    {"ENGLISH",    "English",                 0,   0,   {0, 0}},
    {"FRENCH",     "French",                  1,   1,   {1, 1}},
    {"ITALIAN",    "Italian",                 1,   2,   {1, 1}},
    {"GERMAN",     "German",                  2,   2,   {1, 1}},
    {"SPANISH",    "Spanish",                 1,   0,   {0, 1}},
    {"JAPANESE",   "Japanese",                3,   0,   {0, 1}},
    {"KOREAN",     "Korean",                  4,   0,   {0, 1}},
    {"TCHINESE",   "Chinese (Traditional)",   1,   0,   {0, 1}},
    {"PORTUGUESE", "Portuguese",              1,   2,   {1, 1}},
    {"SCHINESE",   "Chinese (Simplified)",    1,   0,   {0, 1}},
    {"POLISH",     "Polish",                  4,   1,   {1, 1}},
    {"RUSSIAN",    "Russian",                 2,   1,   {1, 1}},
};

const char* const hxLang::s_dateSeparators[5] = {"/", "/", ".", "/", "-"};
// One byte each (groupDigits writes one unit); 1 is the single byte 0xA0
// (no-break space in the 8-bit character set).
const char* const hxLang::s_groupSeparators[3] = {",", "\xA0", "."};

std::atomic<int> hxLang::s_langId{hxLang::ENGLISH};

namespace {

// Builds a text left to right in a fixed buffer large enough for any date or
// number this file writes.
struct TextOut {
  char text[64];
  unsigned len = 0;

  void put(const char* s) {
    while (*s && len < sizeof(text)) text[len++] = *s++;
  }
  // Unsigned decimal, zero-padded to at least width digits.
  void putUnsigned(unsigned long long v, unsigned width) {
    char digits[20];
    unsigned n = 0;
    do {
      digits[n++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    while (n < width && n < sizeof(digits)) digits[n++] = '0';
    while (n && len < sizeof(text)) text[len++] = digits[--n];
  }
  // Copies into the caller's buffer the way snprintf would, then clears the
  // buffer's last byte.
  char* copyTo(char* buffer, unsigned long size) const {
    if (!buffer || size == 0) return buffer;
    const unsigned long n = len < size - 1 ? len : size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    buffer[size - 1] = 0;
    return buffer;
  }
};

const hxLang::Record& current() {
  const int id = hxLang::getLanguage();
  return hxLang::Info[id >= 0 && id < hxLang::COUNT ? id : hxLang::ENGLISH];
}

// "000" to "999": the three digits of every group.
constexpr std::array<char, 3000> kTriples = [] {
  std::array<char, 3000> t{};
  for (int i = 0; i < 1000; ++i) {
    t[3 * i] = char('0' + i / 100);
    t[3 * i + 1] = char('0' + i / 10 % 10);
    t[3 * i + 2] = char('0' + i % 10);
  }
  return t;
}();

// The decimal digits of v (no separators), written backwards ending before p.
template <class Unit, class U>
Unit* plainDigits(U v, Unit* p) {
  do {
    *--p = Unit('0' + v % 10);
    v /= 10;
  } while (v);
  return p;
}

char* formatNumber(bool negative, unsigned long long m, char* buffer, unsigned long size) {
  if (!buffer || size == 0) return buffer;
  char text[hxLang::kMaxGroupedUnits];
  char* const end = text + sizeof text;
  const char* start = hxLang::groupDigits(negative, m, char(hxLang::groupSeparator()), end);
  const unsigned long len = (unsigned long)(end - start);
  const unsigned long n = len < size - 1 ? len : size - 1;
  std::memcpy(buffer, start, n);
  buffer[n] = 0;
  buffer[size - 1] = 0;
  return buffer;
}

// Magnitude of a signed value as unsigned, exact for the most negative value.
template <typename U, typename S>
U magnitude(S value) {
  return value < 0 ? U(0) - U(value) : U(value);
}

}  // namespace

hxLang::e_Id hxLang::GetId(const char* name) {
  if (!name) return NONE;
  for (int i = 0; i < COUNT; ++i)
    if (hxText::equalsNoCase(Info[i].name, name)) return e_Id(i);
  return NONE;
}

void hxLang::setLanguage(e_Id id) { s_langId.store(id, std::memory_order_relaxed); }


char* hxLang::date(int day, int month, int year, char* buffer, unsigned long size) {
  const hxLang::Record& lang = current();
  const unsigned kind = lang.dateKind < 5 ? lang.dateKind : 0;
  const char* s = s_dateSeparators[kind];

  // Unsigned decimals, as the date fields have always printed.
  const unsigned d = unsigned(day), m = unsigned(month), y = unsigned(year);
  TextOut out;
  switch (kind) {
    case 0:  // month, day, year
      out.putUnsigned(m, 2), out.put(s), out.putUnsigned(d, 2), out.put(s), out.putUnsigned(y, 4);
      break;
    case 1:
    case 2:  // day, month, year
      out.putUnsigned(d, 2), out.put(s), out.putUnsigned(m, 2), out.put(s), out.putUnsigned(y, 4);
      break;
    default:  // year, month, day
      out.putUnsigned(y, 4), out.put(s), out.putUnsigned(m, 2), out.put(s), out.putUnsigned(d, 2);
      break;
  }
  return out.copyTo(buffer, size);
}

unsigned char hxLang::groupSeparator() {
  const hxLang::Record& lang = current();
  return (unsigned char)s_groupSeparators[lang.separatorIndex < 3 ? lang.separatorIndex : 0][0];
}

template <class Unit>
Unit* hxLang::groupDigits(bool negative, unsigned long long magnitude, Unit separator, Unit* end) {
  // Groups of three from the right, at most three separators: a leading
  // group beyond them stays whole. Below 2^32 in 32-bit arithmetic.
  Unit* p = end;
  int groups = 0;
  auto group = [&](unsigned value) {
    const char* t = &kTriples[3 * value];
    p -= 4;
    p[0] = separator;
    p[1] = Unit((unsigned char)t[0]);
    p[2] = Unit((unsigned char)t[1]);
    p[3] = Unit((unsigned char)t[2]);
    ++groups;
  };
  unsigned long long m = magnitude;
  while (m > 0xFFFFFFFFull && groups < 3) {
    const unsigned long long q = m / 1000;
    group(unsigned(m - q * 1000));
    m = q;
  }
  if (m > 0xFFFFFFFFull) {
    p = plainDigits(m, p);
  } else {
    unsigned v = unsigned(m);
    while (v >= 1000 && groups < 3) {
      const unsigned q = v / 1000;
      group(v - q * 1000);
      v = q;
    }
    p = plainDigits(v, p);
  }
  if (negative) *--p = Unit('-');
  return p;
}

template char* hxLang::groupDigits<char>(bool, unsigned long long, char, char*);
template unsigned short* hxLang::groupDigits<unsigned short>(bool, unsigned long long, unsigned short,
                                                             unsigned short*);

char* hxLang::number(int value, char* buffer, unsigned long size) {
  return formatNumber(value < 0, magnitude<unsigned long long>(static_cast<long long>(value)), buffer, size);
}

char* hxLang::number(long long value, char* buffer, unsigned long size) {
  return formatNumber(value < 0, magnitude<unsigned long long>(value), buffer, size);
}
