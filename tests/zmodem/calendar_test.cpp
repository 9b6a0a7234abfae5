/*
 * Pins down calendar arithmetic on day numbers that run from 0 at 1 January 1900 to 65378 at 31
 * December 2078, with the seconds of the day kept beside them. Tables check the edges of dates,
 * differences and additions, and one loop walks the whole range with its own day, month and year
 * to check both conversions. Results are returned or written to reference arguments, and the tests
 * share no state of their own.
 */
#include <gtest/gtest.h>

#include "zmodem/calendar.h"

namespace zmodem {
namespace {

TEST(Calendar, LeapYears) {
  // 4000 is expected to be a common year although it divides by 400, while 2400 is a leap year, so
  // the plain Gregorian rule does not satisfy this table.
  for (const auto& [year, leap] : {std::pair{1900, false},
                                   {2000, true},
                                   {1996, true},
                                   {4000, false},
                                   {1999, false},
                                   {2100, false},
                                   {2400, true}}) {
    EXPECT_EQ(isLeapYear(year), leap) << year;
  }
}

TEST(Calendar, MonthLengthsAndValidity) {
  EXPECT_EQ(daysInMonth(2, 1996), 29);
  EXPECT_EQ(daysInMonth(2, 96), 29);  // two-digit year is 1996
  EXPECT_EQ(daysInMonth(2, 0), 28);   // 1900
  EXPECT_EQ(daysInMonth(4, 2001), 30);
  EXPECT_EQ(daysInMonth(0, 2001), 0);
  EXPECT_EQ(daysInMonth(13, 2001), 0);

  struct Case {
    int day, month, year;
    bool valid;
  };
  for (const Case& c : {Case{1, 1, 1900, true},
                        {31, 12, 2078, true},
                        {1, 1, 2079, false},
                        {31, 12, 1899, false},
                        {29, 2, 1900, false},
                        {29, 2, 2000, true},
                        {0, 1, 1990, false},
                        {32, 1, 1990, false},
                        {1, 0, 1990, false},
                        {15, 6, 95, true},
                        {15, 6, -1, false}}) {
    EXPECT_EQ(isValidDate(c.day, c.month, c.year), c.valid)
        << c.day << "." << c.month << "." << c.year;
  }
}

TEST(Calendar, DayNumbers) {
  struct Case {
    int day, month, year;
    std::uint16_t number;
  };
  // 1900 has no 29 February, so 1 March follows day 58 directly as 59. For 1970, 70 years of 365
  // days plus 17 leap days give 25567, and year 70 means the same date.
  for (const Case& c : {Case{1, 1, 1900, 0},
                        {31, 1, 1900, 30},
                        {28, 2, 1900, 58},
                        {1, 3, 1900, 59},
                        {1, 1, 1970, 25567},
                        {1, 1, 70, 25567},
                        {31, 12, 2078, 65378},
                        {29, 2, 1900, kNoDate},
                        {1, 1, 2079, kNoDate},
                        {31, 4, 1990, kNoDate}}) {
    EXPECT_EQ(dateToDayNumber(c.day, c.month, c.year), c.number)
        << c.day << "." << c.month << "." << c.year;
  }
  // Starting from -1 makes outputs that were left untouched show up in the sum.
  int d = -1, m = -1, y = -1;
  dayNumberToDate(kNoDate, d, m, y);
  EXPECT_EQ(d + m + y, 0);
}

// Counting day by day from 1 January 1900 must give every day number, both
// ways, up to the last one.
TEST(Calendar, EveryDayRoundTrips) {
  int day = 1, month = 1, year = 1900;
  for (std::int32_t n = 0; n <= 65378; ++n) {
    ASSERT_EQ(dateToDayNumber(day, month, year), n) << day << "." << month << "." << year;
    int d = 0, m = 0, y = 0;
    dayNumberToDate(static_cast<std::uint16_t>(n), d, m, y);
    ASSERT_EQ(d, day) << n;
    ASSERT_EQ(m, month) << n;
    ASSERT_EQ(y, year) << n;
    if (++day > daysInMonth(month, year)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  // The last pass steps past 31 December 2078, so the walk must stop at 1 January 2079, the first
  // date out of range.
  EXPECT_EQ(year, 2079);
}

TEST(Calendar, DiffIgnoresOrder) {
  struct Case {
    DateTime a, b;
    std::uint16_t days;
    std::int32_t seconds;
  };
  // From second 80000 of day 10 to second 100 of day 12, 6400 seconds are left in day 10; with the
  // 100 that gives 1 whole day and 6500 seconds.
  for (const Case& c : {Case{{10, 80000}, {12, 100}, 1, 6500},
                        {{10, 100}, {12, 80000}, 2, 79900},
                        {{5, 300}, {5, 300}, 0, 0},
                        {{5, 300}, {5, 200}, 0, 100}}) {
    for (bool swapped : {false, true}) {
      std::uint16_t days = 0xFFFF;
      std::int32_t seconds = -1;
      dateTimeDiff(swapped ? c.b : c.a, swapped ? c.a : c.b, days, seconds);
      EXPECT_EQ(days, c.days) << c.a.day << " " << c.b.day << " " << swapped;
      EXPECT_EQ(seconds, c.seconds) << c.a.day << " " << c.b.day << " " << swapped;
    }
  }
}

TEST(Calendar, HoursMinutesSeconds) {
  std::uint8_t h = 9, m = 9, s = 9;
  secondsToHms(-1, h, m, s);
  EXPECT_EQ(h + m + s, 0);
  secondsToHms(86399, h, m, s);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(m, 59);
  EXPECT_EQ(s, 59);
  secondsToHms(3725, h, m, s);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 5);

  EXPECT_EQ(hmsToSeconds(1, 2, 5), 3725);
  EXPECT_EQ(hmsToSeconds(25, 0, 1), 3601);  // hours mod 24
  EXPECT_EQ(hmsToSeconds(23, 59, 60), 0);   // wraps at a day
}

TEST(Calendar, AddSeconds) {
  struct Case {
    DateTime source;
    std::int16_t days;
    std::int32_t seconds;
    DateTime result;
  };
  // Seconds borrow from or carry into the day: 100 - 200 on day 10 becomes day 9, second 86300.
  // INT32_MIN is 24855 days and 11648 seconds back; 100 - 11648 borrows one more day, giving 24856
  // days and second 74852. Day numbers wrap at 16 bits, as day 0 minus 1 shows.
  for (const Case& c : {Case{{10, 100}, 0, -200, {9, 86300}},
                        {{10, 100}, 0, -100, {10, 0}},
                        {{10, 86000}, 0, 400, {11, 0}},
                        {{10, 100}, 2, 3 * 86400 + 5, {15, 105}},
                        {{10, 100}, -1, -(2 * 86400 + 101), {6, 86399}},
                        {{10, 100}, 0, INT32_MIN, {static_cast<std::uint16_t>(10 - 24856), 74852}},
                        {{0, 0}, -1, 0, {0xFFFF, 0}}}) {
    DateTime r;
    dateTimeAddSeconds(c.source, r, c.days, c.seconds);
    EXPECT_EQ(r, c.result) << c.source.day << " " << c.days << " " << c.seconds << " -> " << r.day
                           << " " << r.seconds;
  }
}

}  // namespace
}  // namespace zmodem
