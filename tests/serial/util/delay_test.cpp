/*
 * Checks on the test clock that delayMs moves time by exactly the milliseconds asked for, and that
 * startUtilities leaves loopsPerMs at 1 or more; both tests end by putting the host clock back.
 */
#include <gtest/gtest.h>

#include "platform/host/clock.h"
#include "serial/util/delay.h"
#include "serial/util/startup.h"

namespace serial::util {
namespace {

TEST(Delay, WaitsOnTheClockInUse) {
  platform::host::useTestClock({});
  const std::int64_t before = platform::host::monotonicMs();
  delayMs(0);
  EXPECT_EQ(platform::host::monotonicMs(), before);
  delayMs(200);
  EXPECT_EQ(platform::host::monotonicMs(), before + 200);
  platform::host::useHostClock();
}

TEST(Delay, CalibrationFindsAFigureEvenWhenTheClockStandsStill) {
  platform::host::useTestClock({});
  startUtilities();
  EXPECT_GE(loopsPerMs(), 1);
  platform::host::useHostClock();
}

}  // namespace
}  // namespace serial::util
