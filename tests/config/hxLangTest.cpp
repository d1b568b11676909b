// Language table, date orders, digit grouping and their locale independence.
#include "config/hxLang.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Restores English after each test: the current language is process-wide.
class HxLang : public ::testing::Test {
protected:
  // gtest also runs this when an ASSERT ends a test early, so the tests need not undo their own
  // setLanguage() calls.
  void TearDown() override { hxLang::setLanguage(hxLang::ENGLISH); }
};

std::string date(int d, int m, int y) {
  char buf[32];
  // The formatter returns the buffer it filled; the std::string copies the text before buf goes
  // out of scope.
  return hxLang::date(d, m, y, buf, sizeof(buf));
}

// A template, so that the argument's type picks the int or the long long form of hxLang::number.
template <typename T>
std::string number(T v) {
  char buf[64];
  return hxLang::number(v, buf, sizeof(buf));
}

}  // namespace

TEST_F(HxLang, TableAndLookup) {
  struct Case {
    const char* name;
    const char* display;
    unsigned dateKind, sep, r0, r1;
  };
  // The rows follow the order of the language ids, since the loop uses i as table index and as
  // expected id.
  static const Case kTable[] = {
      {"ENGLISH", "English", 0, 0, 0, 0},
      {"FRENCH", "French", 1, 1, 1, 1},
      {"ITALIAN", "Italian", 1, 2, 1, 1},
      {"GERMAN", "German", 2, 2, 1, 1},
      {"SPANISH", "Spanish", 1, 0, 0, 1},
      {"JAPANESE", "Japanese", 3, 0, 0, 1},
      {"KOREAN", "Korean", 4, 0, 0, 1},
      {"TCHINESE", "Chinese (Traditional)", 1, 0, 0, 1},
      {"PORTUGUESE", "Portuguese", 1, 2, 1, 1},
      {"SCHINESE", "Chinese (Simplified)", 1, 0, 0, 1},
      {"POLISH", "Polish", 4, 1, 1, 1},
      {"RUSSIAN", "Russian", 2, 1, 1, 1},
  };
  static_assert(sizeof(hxLang::Record) == 144);
  // Stops the test before the loop could read past the twelve rows.
  ASSERT_EQ(hxLang::COUNT, 12);
  for (int i = 0; i < hxLang::COUNT; ++i) {
    const Case& c = kTable[i];
    const hxLang::Record& r = hxLang::Info[i];
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(r.name, c.name);
    EXPECT_STREQ(r.displayName, c.display);
    EXPECT_EQ(r.dateKind, c.dateKind);
    EXPECT_EQ(r.separatorIndex, c.sep);
    EXPECT_EQ(r.reserved[0], c.r0);
    EXPECT_EQ(r.reserved[1], c.r1);
    EXPECT_EQ(hxLang::GetId(c.name), i);
  }
  EXPECT_EQ(hxLang::GetId("tchinese"), hxLang::TCHINESE);
  EXPECT_EQ(hxLang::GetId("Russian"), hxLang::RUSSIAN);
  EXPECT_EQ(hxLang::GetId("KLINGON"), hxLang::NONE);
  // Case is ignored, but a trailing space is not trimmed.
  EXPECT_EQ(hxLang::GetId("English "), hxLang::NONE);
  EXPECT_EQ(hxLang::GetId(nullptr), hxLang::NONE);
}

TEST_F(HxLang, StartsEnglishAndSwitches) {
  // Holds at process start, and after other tests only because TearDown puts English back.
  EXPECT_EQ(hxLang::getLanguage(), hxLang::ENGLISH);
  hxLang::setLanguage(hxLang::POLISH);
  EXPECT_EQ(hxLang::getLanguage(), hxLang::POLISH);
}

// One language of each date kind, plus the cases called out for Korean,
// German and English.
TEST_F(HxLang, DateOrders) {
  struct Case {
    hxLang::e_Id lang;
    int d, m, y;
    const char* text;
  };
  // Day and month are padded to two digits and the year to four, so year 7 becomes 0007. Wider
  // values are not cut, as 123 and 12345 show. A negative day prints as its unsigned 32-bit value,
  // so -1 becomes 4294967295.
  static const Case kCases[] = {
      {hxLang::ENGLISH, 5, 3, 2010, "03/05/2010"},  {hxLang::FRENCH, 5, 3, 2010, "05/03/2010"},
      {hxLang::GERMAN, 5, 3, 2010, "05.03.2010"},   {hxLang::JAPANESE, 5, 3, 2010, "2010/03/05"},
      {hxLang::POLISH, 5, 3, 2010, "2010-03-05"},   {hxLang::KOREAN, 31, 12, 2009, "2009-12-31"},
      {hxLang::GERMAN, 31, 12, 2009, "31.12.2009"}, {hxLang::ENGLISH, 31, 12, 2009, "12/31/2009"},
      {hxLang::RUSSIAN, 1, 1, 7, "01.01.0007"},     {hxLang::ENGLISH, 123, 4, 12345, "04/123/12345"},
      {hxLang::ENGLISH, -1, 1, 2000, "01/4294967295/2000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    hxLang::setLanguage(c.lang);
    EXPECT_EQ(date(c.d, c.m, c.y), c.text);
  }
}

TEST_F(HxLang, NumberGrouping) {
  struct Case {
    long long value;
    const char* text;
  };
  // 1000 is the smallest value with a separator, and 1,000,001 shows that zeros inside a group are
  // kept. The minus sign does not count as a digit, so -1000 is grouped like 1000.
  static const Case kCases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {65536, "65,536"},
      {-65536, "-65,536"},
      {-5, "-5"},
      {-1000, "-1,000"},
      {1000000, "1,000,000"},
      {1000001, "1,000,001"},
      {16777215, "16,777,215"},
      {1000000000, "1,000,000,000"},
      {INT_MAX, "2,147,483,647"},
      {INT_MIN, "-2,147,483,648"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(number(c.value), c.text);
    // Every value in the table fits an int, so both forms must give the same text. INT_MIN is the
    // delicate one, as its magnitude does not fit an int.
    EXPECT_EQ(number(static_cast<int>(c.value)), c.text);
  }
}

// Values beyond 32 bits only exist in the wide form; the leading group is
// never split.
TEST_F(HxLang, WideNumbersIncludingMostNegative) {
  struct Case {
    long long value;
    const char* text;
  };
  // At most three separators are written, counted from the right. 1000000000000 has 13 digits: the
  // last nine form three groups and the other four stay together as 1000.
  static const Case kCases[] = {
      {1000000000000LL, "1000,000,000,000"},
      {-4294967296LL, "-4,294,967,296"},
      {LLONG_MAX, "9223372036,854,775,807"},
      {LLONG_MIN, "-9223372036,854,775,808"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(number(c.value), c.text);
  }
}

TEST_F(HxLang, GroupSeparatorFollowsLanguage) {
  struct Case {
    hxLang::e_Id lang;
    const char* text;
  };
  // 0xA0 is the no-break space as a single Latin-1 byte. The literals are split because a hex
  // escape takes in all hex digits that follow, so "\xA0777" would not be the byte and three
  // digits.
  static const Case kCases[] = {
      {hxLang::ENGLISH, "16,777,215"},
      {hxLang::ITALIAN, "16.777.215"},
      {hxLang::GERMAN, "16.777.215"},
      {hxLang::PORTUGUESE, "16.777.215"},
      {hxLang::FRENCH, "16\xA0" "777\xA0" "215"},
      {hxLang::RUSSIAN, "16\xA0" "777\xA0" "215"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(hxLang::Info[c.lang].name);
    hxLang::setLanguage(c.lang);
    EXPECT_EQ(number(16777215), c.text);
    EXPECT_EQ(number(16777215LL), c.text);
  }
}

// Both unit widths of the digit groups against a plain reference (the
// decimal text with a separator every three digits from the right, three at
// most) in every language, over zero, the signed and unsigned extremes, the
// group and 32-bit edges and a spread between them.
TEST_F(HxLang, GroupDigitsMatchesAPlainReferenceInEveryLanguage) {
  auto reference = [](long long v, char sep) {
    // The magnitude is formed in unsigned arithmetic, because negating LLONG_MIN as a signed value
    // overflows. 0 - v wraps to the right result, 2^63.
    const unsigned long long m = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
    std::string digits = std::to_string(m), out;
    for (size_t i = 0; i < digits.size(); ++i) {
      const size_t left = digits.size() - i;  // digits from here to the end
      // No separator goes before the first digit, and left <= 9 limits them to three. For 1234567
      // the test holds at i = 1 (left 6) and i = 4 (left 3), which gives 1,234,567.
      if (i && left % 3 == 0 && left <= 9) out.push_back(sep);
      out.push_back(digits[i]);
    }
    return (v < 0 ? "-" : "") + out;
  };
  std::vector<long long> values = {0, INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN, 4294967295LL, 4294967296LL, -4294967296LL};
  for (long long p = 1;; p *= 10) {
    // p - 1, p and p + 1 cover the change to one more digit, such as 999, 1000 and 1001, each with
    // both signs.
    for (long long v : {p - 1, p, p + 1}) values.insert(values.end(), {v, -v});
    // Leaves the loop before p *= 10, since 10^19 does not fit a long long.
    if (p == 1000000000000000000LL) break;
  }
  unsigned long long spread = 7;
  // The sequence wraps modulo 2^64, which is defined for unsigned values. Shifting by 0 to 39 bits
  // varies the number of digits, and the fixed start keeps every run the same.
  for (int i = 0; i < 200; ++i, spread = spread * 6364136223846793005ull + 1442695040888963407ull)
    values.push_back((long long)(spread >> (i % 40)));
  for (int lang = 0; lang < hxLang::COUNT; ++lang) {
    hxLang::setLanguage(hxLang::e_Id(lang));
    const char sep = char(hxLang::groupSeparator());
    EXPECT_EQ(sep, hxLang::s_groupSeparators[hxLang::Info[lang].separatorIndex][0]);
    for (long long v : values) {
      SCOPED_TRACE(testing::Message() << hxLang::Info[lang].name << " " << v);
      const std::string expected = reference(v, sep);
      EXPECT_EQ(number(v), expected);
      // The int form is compared only where the cast keeps the value.
      if (v >= INT_MIN && v <= INT_MAX) {
        EXPECT_EQ(number(int(v)), expected);
      }
      unsigned short units[hxLang::kMaxGroupedUnits];
      unsigned short* const end = units + hxLang::kMaxGroupedUnits;
      const unsigned long long m = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
      // groupDigits fills the room backwards from end and returns the first unit written. The
      // separator passes through unsigned char because a signed char 0xA0 would widen to 0xFFA0
      // and fail the check below 0x100.
      const unsigned short* first = hxLang::groupDigits(v < 0, m, (unsigned short)(unsigned char)sep, end);
      ASSERT_GE(first, units);
      std::string wide;
      // The loop runs to end rather than to a zero unit, as the text is delimited by the two
      // pointers.
      for (const unsigned short* p = first; p != end; ++p) {
        ASSERT_LT(*p, 0x100);
        wide.push_back(char(*p));
      }
      EXPECT_EQ(wide, expected);
    }
  }
  // The largest magnitude fills the room exactly.
  unsigned short units[hxLang::kMaxGroupedUnits];
  // A minus sign, the 20 digits of 18446744073709551615 and three separators make 24 units. A
  // result equal to units means that none is left over.
  EXPECT_EQ(hxLang::groupDigits(true, ~0ull, (unsigned short)',', units + hxLang::kMaxGroupedUnits), units);
}

// A short buffer cuts the text and still ends with 0; the last byte is always
// cleared; size 0 touches nothing.
TEST_F(HxLang, ShortBuffers) {
  char buf[8];
  std::memset(buf, 'x', sizeof(buf));
  // Size 6 leaves room for five characters and the 0, so 1,234,567 is cut after 1,234. The byte
  // after the given size keeps its 'x'.
  EXPECT_STREQ(hxLang::number(1234567, buf, 6), "1,234");
  EXPECT_EQ(buf[6], 'x');

  std::memset(buf, 'x', sizeof(buf));
  EXPECT_STREQ(hxLang::date(31, 12, 2009, buf, 4), "12/");

  std::memset(buf, 'x', sizeof(buf));
  hxLang::number(5, buf, sizeof(buf));
  EXPECT_STREQ(buf, "5");
  // After the text and its 0, only the last byte of the given size is written; the bytes between
  // keep their old content.
  EXPECT_EQ(buf[2], 'x');
  EXPECT_EQ(buf[7], 0);

  std::memset(buf, 'x', sizeof(buf));
  // With size 0 there is no room even for the 0, so the buffer is returned untouched and need not
  // hold a valid string.
  EXPECT_EQ(hxLang::number(5, buf, 0), buf);
  EXPECT_EQ(hxLang::date(1, 1, 2000, buf, 0), buf);
  EXPECT_EQ(buf[0], 'x');

  // Size 1 has room for the terminator alone.
  EXPECT_STREQ(hxLang::number(5, buf, 1), "");
}

// A language id outside the table formats as English instead of reading
// past the table.
TEST_F(HxLang, UnknownCurrentLanguageFormatsAsEnglish) {
  // NONE is what a failed GetId() returns, so it can easily end up here. Both the separator and
  // the date order must then fall back to English.
  hxLang::setLanguage(hxLang::NONE);
  EXPECT_EQ(number(1000), "1,000");
  EXPECT_EQ(date(31, 12, 2009), "12/31/2009");
}

// The process locale must not reach the output.
TEST_F(HxLang, IgnoresProcessLocale) {
  const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
  // Copied into a string because later setlocale calls may overwrite the storage behind the
  // returned pointer.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* name : locales) {
    // setlocale returns null for a locale the machine does not have; such a locale is skipped and
    // is not a failure.
    if (!std::setlocale(LC_ALL, name)) continue;
    SCOPED_TRACE(name);
    // German and French locales group digits with other characters, so a formatter that used the C
    // locale would show here.
    EXPECT_EQ(number(-1234567), "-1,234,567");
    EXPECT_EQ(date(31, 12, 2009), "12/31/2009");
  }
  std::setlocale(LC_ALL, saved.c_str());
}
