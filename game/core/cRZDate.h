// The game calendar date: one unsigned 32-bit day number (days of the Julian
// period; 1 January 1900 is 2415021) on the proleptic Gregorian calendar.
// 0 means no valid date. Dates compare and subtract as plain integers.
#pragma once

#include <cstdint>

class cRZDate {
public:
  // Month lengths of a common year; February gains a day in leap years.
  static const uint8_t DaysInMonth[12];

  // Today's local date, read from the wall clock once per run and cached.
  cRZDate();
  cRZDate(const cRZDate& other) = default;
  cRZDate& operator=(const cRZDate& other) = default;
  // Month first: month 1-12, day 1-31, year. An impossible date stores 0.
  cRZDate(unsigned int month, unsigned int day, unsigned int year);
  // Day dayOfYear (1 = 1 January, not validated) of year.
  cRZDate(unsigned int dayOfYear, unsigned int year);

  // Stores a day number unchanged.
  void Set(unsigned int dayNumber) { m_day = dayNumber; }
  // As the (month, day, year) constructor.
  void Set(unsigned int month, unsigned int day, unsigned int year);

  // Calendar parts of the stored number (none validates it).
  unsigned int Year() const;
  unsigned int Month() const;       // 1 to 12
  unsigned int DayOfMonth() const;  // 1 to 31
  unsigned int DayOfYear() const;   // 1 to 366
  unsigned int WeekDay() const;     // 1 Monday to 7 Sunday

  unsigned int DayNumber() const { return m_day; }
  operator unsigned int() const { return m_day; }

  // Whether year is a Gregorian leap year.
  static bool IsLeapYear(unsigned int year);
  // Day number of a Gregorian date without validation (wrapping arithmetic).
  static unsigned int DayNumberOf(unsigned int month, unsigned int day, unsigned int year);

private:
  // Month, day of month and year of a day number.
  static void _split(unsigned int n, unsigned int& month, unsigned int& day, unsigned int& year);

  uint32_t m_day;
};
static_assert(sizeof(cRZDate) == 4, "a date is one 32-bit day number");
