#include <gtest/gtest.h>

#include "door/session/door_session.h"
#include "door/session/time.h"
#include "platform/dos/process.h"
#include "platform/hw/clock.h"
#include "timing/timer.h"

namespace door::session {
namespace {

struct TimeCase {
  std::int16_t limit;
  std::uint16_t startHour, startMinute;
  int hour, minute;
  std::int16_t expected;
};

class MinutesLeft : public ::testing::TestWithParam<TimeCase> {};

TEST_P(MinutesLeft, CountsWholeClockMinutes) {
  const TimeCase& c = GetParam();
  EXPECT_EQ(minutesLeftAt(c.limit, c.startHour, c.startMinute, c.hour, c.minute), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MinutesLeft,
    ::testing::Values(TimeCase{10, 10, 15, 10, 15, 10},  // the starting minute
                      TimeCase{10, 10, 15, 10, 16,
                               9},  // 10:15:59 -> 10:16:00 already costs a minute
                      TimeCase{60, 9, 30, 11, 0, -30},   // overdrawn
                      TimeCase{30, 23, 50, 0, 5, 15},    // past midnight from the last hour
                      TimeCase{120, 22, 50, 0, 10, 40},  // past midnight from an earlier hour
                      TimeCase{120, 22, 50, 23, 59, 51},
                      TimeCase{5, 0, 0, 23, 59, -1434},         // same day, late
                      TimeCase{-32768, 12, 0, 12, 1, 32767}));  // low 16 bits of the 32-bit result

// The wall clock stepping back and forward an hour during a call (daylight
// saving, NTP) moves neither a watchdog's timer nor the caller's time left.
TEST(ClockStep, MovesNoTimerAndNoTimeLeft) {
  namespace hw = platform::hw;
  hw::LocalDateTime start;
  start.year = 2026;
  start.month = 10;
  start.day = 25;
  start.hour = 2;
  start.minute = 58;
  hw::useTestClock(start);
  resetSession();
  session().timeLimit = 30;
  takeStartTime();
  timing::Timer idle;
  timing::timerStartSeconds(idle, 300);

  for (const std::int64_t step : {-3'600'000, 3'600'000, 3'600'000, -3'600'000}) {
    hw::advanceTestClock(10'000);
    hw::stepTestClock(step);
    EXPECT_FALSE(timing::timerExpired(idle)) << step;
    EXPECT_EQ(timeLeft(), 30) << step;
  }
  // The time that really passed still counts: 40 s so far, then 4 min 21 s.
  hw::advanceTestClock(261'000);
  EXPECT_TRUE(timing::timerExpired(idle));
  EXPECT_EQ(timeLeft(), 25);
  // Across midnight the tick count still wraps and the minutes go on.
  hw::advanceTestClock(21 * 3'600'000);
  EXPECT_EQ(platform::dos::timeOfDay().hour, 0);
  EXPECT_EQ(timeLeft(), 30 - 21 * 60 - 5);
  resetSession();
  hw::useHostClock();
}

}  // namespace
}  // namespace door::session
