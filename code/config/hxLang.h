// Language identifiers, their names, date order and digit-group separator,
// and the date and number formatting of the current language.
#pragma once

#include <atomic>

class hxLang {
public:
  enum e_Id : int {
    NONE = -1,
    ENGLISH = 0,
    FRENCH = 1,
    ITALIAN = 2,
    GERMAN = 3,
    SPANISH = 4,
    JAPANESE = 5,
    KOREAN = 6,
    TCHINESE = 7,
    PORTUGUESE = 8,
    SCHINESE = 9,
    POLISH = 10,
    RUSSIAN = 11,
    COUNT = 12
  };

  struct Record {
    char name[64];           // identifier name, e.g. "ENGLISH"; archive and folder names
    char displayName[64];    // e.g. "English"; also the per-language sprite animation name
    unsigned dateKind;       // index into the date orders and date separators (0..4)
    unsigned separatorIndex; // index into the digit-group separators (0..2)
    unsigned reserved[2];    // carried with the table, read by nothing
  };

  // Indexed by e_Id.
  static const Record Info[COUNT];

  // Date separators by date kind and digit-group separators by separator index.
  static const char* const s_dateSeparators[5];
  static const char* const s_groupSeparators[3];

  // Index of the record whose identifier name equals name ignoring ASCII case;
  // NONE when none does (also for a null name).
  static e_Id GetId(const char* name);

  // Makes id the current language (ENGLISH until set). Formatting treats an id
  // outside the table as ENGLISH.
  static void setLanguage(e_Id id);
  static e_Id getLanguage() { return e_Id(s_langId.load(std::memory_order_relaxed)); }

  // The date in the current language's order ("12/31/2009", "31.12.2009",
  // "2009-12-31"...); day, month and year print as unsigned decimals. The text
  // is cut to fit and the last byte of the buffer is always 0. Returns buffer;
  // a size of 0 writes nothing.
  static char* date(int day, int month, int year, char* buffer, unsigned long size);

  // The value with the current language's digit-group separator every three
  // digits ("-1,000", "16.777.215"); the leading group is not split further
  // ("1000,000,000,000"). Same buffer rules as date. Independent of the
  // process locale.
  static char* number(int value, char* buffer, unsigned long size);
  static char* number(long long value, char* buffer, unsigned long size);
  static char* number(long value, char* buffer, unsigned long size) {
    return number(static_cast<long long>(value), buffer, size);
  }

  // The current language's digit-group separator: one 8-bit unit (',',
  // '.' or 0xA0, the no-break space).
  static unsigned char groupSeparator();
  // Room groupDigits needs at most (a sign, 20 digits and 3 separators).
  static constexpr int kMaxGroupedUnits = 24;
  // The text number writes for a value of this sign and magnitude, with
  // separator between the groups, written backwards so that it ends just
  // before end (char or unsigned short units, one unit a byte); returns its
  // first unit. Room for kMaxGroupedUnits units must lie before end.
  template <class Unit>
  static Unit* groupDigits(bool negative, unsigned long long magnitude, Unit separator, Unit* end);

  hxLang() = delete;

private:
  // Written by the thread that switches languages, read by the formatters.
  static std::atomic<int> s_langId;
};
