#pragma once
// The host clock as the virtual PC sees it: the local time of day when the
// program first asks, moved on by the monotonic clock, so that a step of
// the wall clock during a call moves neither a timer nor the time left;
// the date and the midnight wrap follow from it. Tests
// swap in a test clock that they set and advance, so that minutes of door
// time pass in microseconds; while the test clock is in use, waits advance
// it instead of sleeping.

#include <chrono>
#include <cstdint>

namespace platform::hw {

struct LocalDateTime {
  int year = 1980;     // four digits
  int month = 1;       // 1..12
  int day = 1;         // 1..31
  int dayOfWeek = 0;   // 0 = Sunday
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int hundredths = 0;  // 0..99
  // Milliseconds since local midnight.
  std::int64_t msSinceMidnight() const;
};

// Current local time from the clock in use, anchored as above.
LocalDateTime localNow();

// Monotonic milliseconds from the clock in use (for durations).
std::int64_t monotonicMs();

// Waits about ms milliseconds: sleeps on the host clock, or advances the
// test clock at once.
void sleepMs(std::int64_t ms);

// Test clock. useTestClock starts it at the given local time; it stands
// still until advanced (explicitly or by sleepMs and idle waits).
void useTestClock(const LocalDateTime& start);
void advanceTestClock(std::int64_t ms);
// Steps the test clock's wall time by ms (either way), as a daylight-saving
// change or NTP would, while the monotonic time runs on unchanged.
void stepTestClock(std::int64_t ms);
void useHostClock();
bool testClockInUse();

}  // namespace platform::hw
