// Calendar dates: the day-number formulas against an independent proleptic
// Gregorian day count over many centuries, validation, year 0 and week days.
#include <gtest/gtest.h>

#include <chrono>

#include "game/core/cRZDate.h"

namespace {

using namespace std::chrono;

// Day number of 1970-01-01 on the Julian Day count.
constexpr int64_t kUnixEpochDay = 2440588;

TEST(cRZDate, AgreesWithTheGregorianCalendarEveryDayFrom1600To2500) {
  const sys_days first = sys_days(year{1600} / January / 1);
  const sys_days last = sys_days(year{2500} / December / 31);
  for (sys_days d = first; d <= last; d += days{1}) {
    const year_month_day ymd{d};
    const unsigned y = static_cast<unsigned>(static_cast<int>(ymd.year()));
    const unsigned m = static_cast<unsigned>(ymd.month());
    const unsigned dd = static_cast<unsigned>(ymd.day());
    const uint32_t expected = static_cast<uint32_t>(d.time_since_epoch().count() + kUnixEpochDay);
    const cRZDate date(m, dd, y);
    ASSERT_EQ(date.DayNumber(), expected) << y << "-" << m << "-" << dd;
    ASSERT_EQ(date.Year(), y);
    ASSERT_EQ(date.Month(), m);
    ASSERT_EQ(date.DayOfMonth(), dd);
    const unsigned doy = static_cast<unsigned>((d - sys_days(ymd.year() / January / 1)).count()) + 1;
    ASSERT_EQ(date.DayOfYear(), doy);
    ASSERT_EQ(cRZDate(doy, y).DayNumber(), expected);
    ASSERT_EQ(date.WeekDay(), weekday{d}.iso_encoding());
  }
}

TEST(cRZDate, InvalidDatesStoreZero) {
  struct Case {
    unsigned month, day, year;
    bool valid;
  };
  static const Case kCases[] = {
      {2, 29, 1900, false}, {2, 29, 2000, true},  {2, 29, 2004, true},  {2, 29, 2100, false},
      {13, 1, 2000, false}, {0, 1, 2000, false},  {1, 0, 2000, false},  {4, 31, 2000, false},
      {12, 31, 1999, true}, {1, 32, 2000, false}, {2, 28, 1900, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
    EXPECT_EQ(cRZDate(c.month, c.day, c.year).DayNumber() != 0, c.valid);
  }
}

TEST(cRZDate, KnownDaysAndTheYearZeroCase) {
  const cRZDate d(1, 1, 1900);
  EXPECT_EQ(d.DayNumber(), 2415021u);
  EXPECT_EQ(d.WeekDay(), 1u);  // Monday
  EXPECT_EQ(d.DayOfYear(), 1u);
  EXPECT_EQ(cRZDate(60, 2000).DayNumber(), cRZDate(2, 29, 2000).DayNumber());
  // Year 0 would wrap "year - 1"; it counts from the end of 1900 instead.
  EXPECT_EQ(cRZDate(1, 0).DayNumber(), 2415387u);
  EXPECT_EQ(cRZDate(365, 0).DayNumber(), 2415386u + 365u);
}

TEST(cRZDate, DayStepsCrossMonthsAndYears) {
  cRZDate d(12, 31, 2011);
  d.Set(d.DayNumber() + 1);
  EXPECT_EQ(d.Year(), 2012u);
  EXPECT_EQ(d.Month(), 1u);
  EXPECT_EQ(d.DayOfMonth(), 1u);
  EXPECT_EQ(d.DayOfYear(), 1u);
  cRZDate leap(2, 28, 2012);
  leap.Set(leap.DayNumber() + 1);
  EXPECT_EQ(leap.Month(), 2u);
  EXPECT_EQ(leap.DayOfMonth(), 29u);
  EXPECT_EQ(leap.DayOfYear(), 60u);
}

TEST(cRZDate, TodayIsReadOnceAndIsAValidDate) {
  const cRZDate a;
  const cRZDate b;
  EXPECT_EQ(a.DayNumber(), b.DayNumber());
  EXPECT_NE(a.DayNumber(), 0u);
  EXPECT_EQ(cRZDate(a.Month(), a.DayOfMonth(), a.Year()).DayNumber(), a.DayNumber());
}

TEST(cRZDate, ZeroAndWrappedNumbersComputeWithoutFailing) {
  // No accessor validates: date 0 and numbers near the wrap still answer
  // (the values are whatever the formulas give; they must not trap).
  for (uint32_t n : {0u, 1u, 1721119u, 0xFFFFFFFFu}) {
    cRZDate d;
    d.Set(n);
    EXPECT_GE(d.WeekDay(), 1u);
    EXPECT_LE(d.WeekDay(), 7u);
    (void)d.Year();
    (void)d.DayOfYear();
  }
}

}  // namespace
