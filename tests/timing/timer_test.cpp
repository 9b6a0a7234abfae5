/*
 * Checks tick timers on a count that falls back to 0 at midnight, so a timer started late in the
 * day has an expiry past ticksPerDay. The TimerClock tests start the test clock half a minute
 * before midnight and step it over the wrap. The TimerAt table passes the present tick in directly
 * and needs no clock, and the last test covers the conversions between seconds and ticks.
 */
#include <gtest/gtest.h>

#include "platform/hw/clock.h"
#include "timing/timer.h"

namespace timing {
namespace {

using platform::bios::tickCount;
using platform::hw::advanceTestClock;

// Runs the test clock forward, 10 ms at a time, until the tick count reads
// the wanted value.
void advanceToTick(std::int32_t tick) {
  // A step of 10 ms is well under a tick of about 55 ms, so no count is jumped over and the exact
  // comparison can be met; the guard ends the loop if it never is.
  for (int guard = 0; guard < 10'000'000 && tickCount() != tick; ++guard) advanceTestClock(10);
  ASSERT_EQ(tickCount(), tick);
}

class TimerClock : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::hw::LocalDateTime t;
    t.year = 1995;
    t.month = 6;
    t.day = 30;
    t.hour = 23;
    t.minute = 59;
    t.second = 30;  // 546 ticks before midnight
    platform::hw::useTestClock(t);
  }
  void TearDown() override { platform::hw::useHostClock(); }
};

TEST_F(TimerClock, EighteenTicksAcrossMidnight) {
  advanceToTick(ticksPerDay - 5);
  Timer t;
  timerStart(t, 18);
  EXPECT_EQ(t.start, ticksPerDay - 5);
  // The sum -5 + 18 = 13 is kept unwrapped. Tick 13 of the new day is the expiry itself and not
  // yet past, so 14 is the first to count as expired.
  EXPECT_EQ(t.expiry, ticksPerDay + 13);
  advanceToTick(10);
  EXPECT_FALSE(timerExpired(t));
  advanceToTick(13);
  EXPECT_FALSE(timerExpired(t));
  advanceToTick(14);
  EXPECT_TRUE(timerExpired(t));
}

TEST_F(TimerClock, ElapsedAcrossMidnight) {
  advanceToTick(ticksPerDay - 100);
  Timer t;
  timerStart(t, 1000);
  advanceToTick(50);
  // 100 ticks up to midnight and 50 after it.
  EXPECT_EQ(timerElapsed(t), 150);
}

TEST_F(TimerClock, StartCutsToADayAndNegativeRunsOutAtOnce) {
  advanceToTick(ticksPerDay - 300);
  Timer t;
  timerStart(t, 2'000'000);
  EXPECT_EQ(t.expiry, t.start + ticksPerDay);
  EXPECT_FALSE(timerExpired(t));

  timerStart(t, -1);
  EXPECT_TRUE(timerExpired(t));

  timerStartSeconds(t, 10);
  EXPECT_EQ(t.expiry - t.start, 182);
}

TEST(TimerAt, ExpiredAndElapsed) {
  struct Case {
    std::int32_t start, expiry, now;
    bool expired;
    std::int32_t elapsed;
  };
  const Case cases[] = {
      {1000, 1018, 1000, false, 0},
      {1000, 1018, 1018, false, 18},  // expiry itself is not past
      {1000, 1018, 1019, true, 19},
      {ticksPerDay - 5, ticksPerDay + 13, 10, false, 15},
      {ticksPerDay - 5, ticksPerDay + 13, 14, true, 19},
      {ticksPerDay - 5, ticksPerDay - 2, 0, true, 5},         // ran out before midnight
      {500, 500 + ticksPerDay, 499, false, ticksPerDay - 1},  // a whole day, not yet round
      {500, 500 + ticksPerDay, 501, false, 1},
  };
  for (const Case& c : cases) {
    const Timer t{c.start, c.expiry};
    EXPECT_EQ(timerExpiredAt(t, c.now), c.expired) << c.start << " " << c.now;
    EXPECT_EQ(timerElapsedAt(t, c.now), c.elapsed) << c.start << " " << c.now;
  }
}

TEST(TickConversion, RoundsAsTheClockCounts) {
  struct Case {
    std::int32_t in, out;
  };
  for (const Case c : {Case{0, 0},
                       {1, 18},
                       {10, 182},
                       {20, 364},
                       {60, 1092},
                       {5, 91},
                       {86400, 1573043},
                       {-10, -182}}) {
    EXPECT_EQ(secondsToTicks(c.in), c.out) << c.in;
  }
  // Rounds to the nearest second at about 18.2 ticks each: 9 ticks are 0.49 s and give 0, 10 are
  // 0.55 s and give 1.
  for (const Case c : {Case{0, 0}, {9, 0}, {10, 1}, {18, 1}, {1092, 60}, {1573040, 86400}}) {
    EXPECT_EQ(ticksToSeconds(c.in), c.out) << c.in;
  }
  // Large counts saturate instead of wrapping into the past.
  EXPECT_EQ(secondsToTicks(INT32_MAX), INT32_MAX);
  EXPECT_GT(ticksToSeconds(INT32_MAX), 0);
}

}  // namespace
}  // namespace timing
