#include <gtest/gtest.h>

#include "door/core/time.h"

namespace door::core {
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

}  // namespace
}  // namespace door::core
