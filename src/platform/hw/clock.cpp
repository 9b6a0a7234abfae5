#include "platform/hw/clock.h"

#include <ctime>
#include <thread>

namespace platform::hw {
namespace {

struct TestClock {
  bool inUse = false;
  std::int64_t startEpochMs = 0;  // local time at start, as if it were UTC
  std::int64_t elapsedMs = 0;
  std::int64_t stepMs = 0;  // how far the wall clock was stepped
};

// The local time of day when the program first asked, and the monotonic
// clock then: later times are the anchor moved on by the monotonic clock,
// so a step of the wall clock (a daylight-saving change, NTP) moves no
// timer and no time left during a call.
struct Anchor {
  bool taken = false;
  std::int64_t localEpochMs = 0;
  std::int64_t monotonicMs = 0;
};

Anchor& anchor() {
  static Anchor a;
  return a;
}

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

namespace {

// The wall clock's local time now, as milliseconds since 1970 as if it
// were UTC.
std::int64_t wallLocalEpochMs() {
  const TestClock& clock = testClock();
  if (clock.inUse) return clock.startEpochMs + clock.stepMs + clock.elapsedMs;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm{};
  localtime_r(&now.tv_sec, &tm);
  const std::int64_t day = daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  const std::int64_t seconds = (std::int64_t{tm.tm_hour} * 60 + tm.tm_min) * 60 + tm.tm_sec;
  return day * 86'400'000 + seconds * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

LocalDateTime localNow() {
  Anchor& a = anchor();
  if (!a.taken) {
    a.localEpochMs = wallLocalEpochMs();
    a.monotonicMs = monotonicMs();
    a.taken = true;
  }
  return fromLocalEpochMs(a.localEpochMs + (monotonicMs() - a.monotonicMs));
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
  clock.stepMs = 0;
  anchor() = Anchor{};
}

void stepTestClock(std::int64_t ms) {
  testClock().stepMs += ms;
}

void advanceTestClock(std::int64_t ms) {
  if (ms > 0) testClock().elapsedMs += ms;
}

void useHostClock() {
  testClock() = TestClock{};
  anchor() = Anchor{};
}

bool testClockInUse() {
  return testClock().inUse;
}

}  // namespace platform::hw
