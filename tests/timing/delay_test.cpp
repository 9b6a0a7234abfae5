/*
 * Checks on the test clock that delayMs moves time by exactly the milliseconds asked for, and that
 * loopsPerMs gives 1 or more both before and after calibrateDelay.
 */
#include <gtest/gtest.h>

#include "platform/hw/clock.h"
#include "timing/delay.h"

namespace timing {
namespace {

TEST(Delay, WaitsOnTheClockInUse) {
  platform::hw::useTestClock({});
  const std::int64_t before = platform::hw::monotonicMs();
  delayMs(0);
  EXPECT_EQ(platform::hw::monotonicMs(), before);
  delayMs(200);
  EXPECT_EQ(platform::hw::monotonicMs(), before + 200);
  platform::hw::useHostClock();
}

TEST(Delay, CalibrationFindsAFigureEvenWhenTheClockStandsStill) {
  platform::hw::useTestClock({});
  EXPECT_GE(loopsPerMs(), 1);
  calibrateDelay();
  EXPECT_GE(loopsPerMs(), 1);
  platform::hw::useHostClock();
}

}  // namespace
}  // namespace timing
