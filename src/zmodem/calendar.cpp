/*
 * Converts between calendar dates and 16-bit day numbers, where 0 is 1 January 1900, and does
 * arithmetic on pairs of day and seconds. Dates coming in pass through widenYear, so two-digit
 * years are accepted, and an invalid date becomes kNoDate, which dayNumberToDate turns into zeros.
 * The time functions work on day numbers alone, without looking at the calendar.
 */
#include "zmodem/calendar.h"

#include <utility>

namespace zmodem {
namespace {

// Only 0 to 99 are taken as short years, so widening an already widened year changes nothing.
int widenYear(int year) {
  if (year < 0 || year >= 100) return year;
  return year + 1900 < centuryPivot ? year + 2000 : year + 1900;
}

}  // namespace

// Takes the year as it is, without widening: 1900 is no leap year, 2000 is one.
bool isLeapYear(int year) {
  if (year % 4 != 0) return false;
  if (year % 4000 == 0) return false;
  if (year % 100 != 0) return true;
  return year % 400 == 0;
}

int daysInMonth(int month, int year) {
  year = widenYear(year);
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return isLeapYear(year) ? 29 : 28;
    default:
      return 0;
  }
}

bool isValidDate(int day, int month, int year) {
  year = widenYear(year);
  if (year < kFirstYear || year > kLastYear) return false;
  if (month < 1 || month > 12) return false;
  return day >= 1 && day <= daysInMonth(month, year);
}

std::uint16_t dateToDayNumber(int day, int month, int year) {
  if (!isValidDate(day, month, year)) return kNoDate;
  year = widenYear(year);
  // 1900 was no leap year, which the formula below assumes for every year
  // counted from March: its first two months are counted apart.
  if (year == 1900 && month == 1) return static_cast<std::uint16_t>(day - 1);
  if (year == 1900 && month == 2) return static_cast<std::uint16_t>(day + 30);
  // Years start in March, so that the leap day comes last.
  if (month > 2) {
    month -= 3;
  } else {
    month += 9;
    year -= 1;
  }
  year -= 1900;
  // Four years have 1461 days, and five months from March have 153. 1 January 2000 is month 10 of
  // year 99: 36159 + 306 + 1 + 58 = 36524. 1 March 1900 gives 59, right after the 58 of 28
  // February.
  const std::int32_t n =
      std::int32_t{year} * 1461 / 4 + (std::int32_t{month} * 153 + 2) / 5 + day + 58;
  return static_cast<std::uint16_t>(n);
}

void dayNumberToDate(std::uint16_t dayNumber, int& day, int& month, int& year) {
  if (dayNumber == kNoDate) {
    day = month = year = 0;
    return;
  }
  if (dayNumber <= 58) {
    year = 1900;
    if (dayNumber <= 30) {
      month = 1;
      day = dayNumber + 1;
    } else {
      month = 2;
      day = dayNumber - 30;
    }
    return;
  }
  // The same sums backwards. For 36524, t is 145863: year 99 with 306 days over, then 1532, which
  // gives month 10 and day 1, shifted below to 1 January 2000.
  std::int32_t t = (std::int32_t{dayNumber} - 58) * 4 - 1;
  year = t / 1461;
  t = ((t % 1461) / 4) * 5 + 2;
  month = t / 153;
  day = ((t % 153) + 5) / 5;
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    year += 1;
  }
  year += 1900;
}

void dateTimeDiff(DateTime a, DateTime b, std::uint16_t& days, std::int32_t& seconds) {
  if (a.day > b.day || (a.day == b.day && a.seconds > b.seconds)) std::swap(a, b);
  std::int32_t d = b.day - a.day;
  std::int64_t later = b.seconds;
  // Borrows a day when the later time of day is the smaller: from day 10, second 86000, to day 12,
  // second 100, is 1 day and 500 seconds.
  if (later < a.seconds) {
    d -= 1;
    later += kSecondsPerDay;
  }
  days = static_cast<std::uint16_t>(d);
  seconds = static_cast<std::int32_t>(later - a.seconds);
}

void secondsToHms(std::int32_t seconds, std::uint8_t& hours, std::uint8_t& minutes,
                  std::uint8_t& secs) {
  if (seconds < 0) {
    hours = minutes = secs = 0;
    return;
  }
  // Whole days stay in the hours, so 90000 seconds give 25:00:00.
  const std::int32_t h = seconds / 3600;
  seconds -= h * 3600;
  const std::int32_t m = seconds / 60;
  hours = static_cast<std::uint8_t>(h);
  minutes = static_cast<std::uint8_t>(m);
  secs = static_cast<std::uint8_t>(seconds - m * 60);
}

std::int32_t hmsToSeconds(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds) {
  // Hour 24 counts as 0, and 23:59:60 wraps to 0 as well.
  return ((hours % 24) * 3600 + minutes * 60 + seconds) % kSecondsPerDay;
}

void dateTimeAddSeconds(DateTime source, DateTime& result, std::int16_t days,
                        std::int32_t seconds) {
  // Day numbers are 16-bit and wrap as such; seconds are worked in 64 bits
  // so that no magnitude overflows.
  std::int64_t day = std::int64_t{source.day} + days;
  std::int64_t secs = source.seconds;
  std::int64_t s = seconds;
  if (s < 0) {
    s = -s;
    day -= s / kSecondsPerDay;
    s %= kSecondsPerDay;
    // Adding -86420 to day 100, second 10, first takes off one day and leaves 20 seconds; that is
    // more than 10, so another day is borrowed, giving day 98, second 86390.
    if (s > secs) {
      day -= 1;
      secs += kSecondsPerDay;
    }
    secs -= s;
  } else {
    secs += s;
    day += secs / kSecondsPerDay;
    secs %= kSecondsPerDay;
  }
  result.day = static_cast<std::uint16_t>(day & 0xFFFF);
  result.seconds = static_cast<std::int32_t>(secs);
}

}  // namespace zmodem
