// Day numbers of the Gregorian calendar in unsigned 32-bit arithmetic; the
// formulas wrap exactly as the saved dates expect, so keep them as they are.
#include "game/core/cRZDate.h"

#include <ctime>

const uint8_t cRZDate::DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {
// Day number of 31 December of year - 1 (the day before 1 January of year).
inline uint32_t dayBeforeYear(uint32_t year) {
  const uint32_t y = year - 1u;
  return (y / 100u) * 146097u / 4u + ((y % 100u) * 1461u) / 4u + 1721425u;
}

// The local calendar's day number, read once per run.
uint32_t todayOnce() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  cRZDate d((unsigned)(local.tm_mon + 1), (unsigned)local.tm_mday, (unsigned)(local.tm_year + 1900));
  return d.DayNumber();
}
}  // namespace

cRZDate::cRZDate() {
  static const uint32_t s_today = todayOnce();
  m_day = s_today;
}

cRZDate::cRZDate(unsigned int month, unsigned int day, unsigned int year) { Set(month, day, year); }

cRZDate::cRZDate(unsigned int dayOfYear, unsigned int year) {
  // Year 0 would wrap "year - 1" through the whole range; it counts from
  // the end of 1900 instead.
  m_day = year == 0 ? dayOfYear + 2415386u : dayOfYear + dayBeforeYear(year);
}

bool cRZDate::IsLeapYear(unsigned int year) { return (year % 4u == 0 && year % 100u != 0) || year % 400u == 0; }

unsigned int cRZDate::DayNumberOf(unsigned int month, unsigned int day, unsigned int year) {
  uint32_t y, m;
  if (month <= 2) {
    y = year - 1u;
    m = month + 9u;
  } else {
    y = year;
    m = month - 3u;
  }
  return day + (y / 100u) * 146097u / 4u + ((y % 100u) * 1461u) / 4u + (153u * m + 2u) / 5u + 1721119u;
}

void cRZDate::Set(unsigned int month, unsigned int day, unsigned int year) {
  if (day == 0 || month < 1 || month > 12) {
    m_day = 0;
    return;
  }
  unsigned int length = DaysInMonth[month - 1];
  if (month == 2 && IsLeapYear(year)) ++length;
  m_day = day > length ? 0 : DayNumberOf(month, day, year);
}

void cRZDate::_split(unsigned int n, unsigned int& month, unsigned int& day, unsigned int& year) {
  uint32_t a = (n - 1721119u) * 4u;
  const uint32_t c = (a - 1u) / 146097u;
  a = (a - 1u - 146097u * c) & ~3u;
  const uint32_t y2 = (a + 3u) / 1461u;
  const uint32_t b = a + 7u - 1461u * y2;
  const uint32_t e = (b & ~3u) + b / 4u - 3u;
  const uint32_t q = e / 153u;
  month = q > 9u ? q - 9u : q + 3u;
  day = (e % 153u + 5u) / 5u;
  year = 100u * c + y2 + (q > 9u ? 1u : 0u);
}

unsigned int cRZDate::Year() const {
  unsigned int m, d, y;
  _split(m_day, m, d, y);
  return y;
}

unsigned int cRZDate::Month() const {
  unsigned int m, d, y;
  _split(m_day, m, d, y);
  return m;
}

unsigned int cRZDate::DayOfMonth() const {
  unsigned int m, d, y;
  _split(m_day, m, d, y);
  return d;
}

unsigned int cRZDate::DayOfYear() const { return m_day - dayBeforeYear(Year()); }

unsigned int cRZDate::WeekDay() const { return ((m_day + 1u) % 7u + 6u) % 7u + 1u; }
