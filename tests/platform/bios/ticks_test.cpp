/*
 * Checks the conversion of milliseconds to BIOS timer ticks and the tick count read from the
 * clock, both of which start again from zero at midnight. The count is traced over midnight on a
 * test clock; on the host clock only its range can be checked.
 */
#include <gtest/gtest.h>

#include "platform/bios/ticks.h"
#include "platform/hw/clock.h"

namespace platform::bios {
namespace {

TEST(TicksAtMs, FollowsTheBiosRateAndWrapsAtMidnight) {
  struct Case {
    std::int64_t ms;
    std::int32_t ticks;
  };
  // Fractions are dropped: 60'000 ms at 18.2065 ticks a second is 1092.39, giving 1092.
  const Case cases[] = {
      {0, 0},
      {1000, 18},               // 18.2065 per second
      {60'000, 1092},           // the door's one-minute timers
      {3'600'000, 65543},       // one hour
      {86'399'999, 1'573'039},  // last tick of the day
      {86'400'000, 0},          // midnight again
      {86'400'000 + 1000, 18},
      {-1, 1'573'039},  // just before midnight
  };
  for (const Case& c : cases) EXPECT_EQ(ticksAtMs(c.ms), c.ticks) << c.ms;
}

class TickCountTest : public ::testing::Test {
 protected:
  void TearDown() override { hw::useHostClock(); }
};

TEST_F(TickCountTest, WrapsToZeroAtMidnightOnTheTestClock) {
  hw::LocalDateTime start;
  start.year = 2024;
  start.month = 2;
  start.day = 28;
  start.hour = 23;
  start.minute = 59;
  start.second = 59;
  start.hundredths = 90;
  hw::useTestClock(start);
  // 100 ms before midnight is 1.82 ticks short of a full day, which rounds down to the last tick
  // but one.
  EXPECT_EQ(tickCount(), 1'573'038);
  hw::advanceTestClock(50);
  EXPECT_EQ(tickCount(), 1'573'039);
  hw::advanceTestClock(60);  // 00:00:00.01 of the next day
  EXPECT_EQ(tickCount(), 0);
  hw::advanceTestClock(5000);
  EXPECT_EQ(tickCount(), 91);
}

TEST_F(TickCountTest, HostClockGivesATickOfToday) {
  const std::int32_t ticks = tickCount();
  EXPECT_GE(ticks, 0);
  EXPECT_LT(ticks, kTicksPerDay);
}

}  // namespace
}  // namespace platform::bios
