#pragma once
// A day-number calendar: day 0 is 1 January 1900, and a date-time is a day
// number with the seconds since midnight. Dates run from 1900 to 2078, the
// range a 16-bit day number covers; 0xFFFF stands for "no date".

#include <cstdint>

namespace zmodem {

inline constexpr std::uint16_t kNoDate = 0xFFFF;
inline constexpr std::int32_t kSecondsPerDay = 86400;
inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2078;

// Two-digit years are taken as 19xx, or 20xx below this year (which, at
// 1900, is never).
inline constexpr std::int16_t centuryPivot = 1900;

struct DateTime {
  std::uint16_t day = kNoDate;  // days since 1 January 1900
  std::int32_t seconds = 0;     // since midnight, 0..86399 when normalised
  bool operator==(const DateTime&) const = default;
};

bool isLeapYear(int year);
// 31, 30, 28 or 29; 0 for a month outside 1..12.
int daysInMonth(int month, int year);
bool isValidDate(int day, int month, int year);

// kNoDate when the date is not valid.
std::uint16_t dateToDayNumber(int day, int month, int year);
// kNoDate gives 0, 0, 0.
void dayNumberToDate(std::uint16_t dayNumber, int& day, int& month, int& year);

// The distance between a and b, whichever is later.
void dateTimeDiff(DateTime a, DateTime b, std::uint16_t& days, std::int32_t& seconds);

// Negative seconds (-1 is "no time") give 0, 0, 0.
void secondsToHms(std::int32_t seconds, std::uint8_t& hours, std::uint8_t& minutes,
                  std::uint8_t& secs);
// ((hours mod 24) * 3600 + minutes * 60 + seconds) mod 86400.
std::int32_t hmsToSeconds(std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds);

// result := source moved by the days and the seconds (either sign); the
// seconds of the result are normalised when the source's were.
void dateTimeAddSeconds(DateTime source, DateTime& result, std::int16_t days, std::int32_t seconds);

}  // namespace zmodem
