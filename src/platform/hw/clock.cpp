#include "platform/hw/clock.h"

#include <ctime>
#include <thread>

namespace platform::hw {
namespace {

struct TestClock {
  bool inUse = false;
  std::int64_t startEpochMs = 0;  // local time at start, as if it were UTC
  std::int64_t elapsedMs = 0;
};

TestClock& testClock() {
  static TestClock clock;
  return clock;
}

std::int64_t daysFromCivil(int y, int m, int d) {
  // Days since 1970-01-01 of a proleptic Gregorian date.
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

LocalDateTime fromLocalEpochMs(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.dayOfWeek = tm.tm_wday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = static_cast<int>((ms % 1000) / 10);
  return t;
}

}  // namespace

std::int64_t LocalDateTime::msSinceMidnight() const {
  return ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + hundredths * 10;
}

LocalDateTime localNow() {
  const TestClock& clock = testClock();
  if (clock.inUse) return fromLocalEpochMs(clock.startEpochMs + clock.elapsedMs);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm{};
  localtime_r(&now.tv_sec, &tm);
  LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.dayOfWeek = tm.tm_wday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return t;
}

std::int64_t monotonicMs() {
  const TestClock& clock = testClock();
  if (clock.inUse) return clock.elapsedMs;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void sleepMs(std::int64_t ms) {
  if (ms <= 0) return;
  TestClock& clock = testClock();
  if (clock.inUse) {
    clock.elapsedMs += ms;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void useTestClock(const LocalDateTime& start) {
  TestClock& clock = testClock();
  clock.inUse = true;
  clock.startEpochMs =
      daysFromCivil(start.year, start.month, start.day) * 86'400'000 + start.msSinceMidnight();
  clock.elapsedMs = 0;
}

void advanceTestClock(std::int64_t ms) {
  if (ms > 0) testClock().elapsedMs += ms;
}

void useHostClock() {
  testClock() = TestClock{};
}

bool testClockInUse() {
  return testClock().inUse;
}

}  // namespace platform::hw
