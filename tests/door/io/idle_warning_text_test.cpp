/*
 * Checks the warning text around its change of unit: from 60 seconds up it shows whole minutes
 * rounded down, so 119 gives 1 and 65535 gives 1092, and below that the seconds themselves.
 */
#include <gtest/gtest.h>

#include "door/io/idle_warning.h"

namespace door::io {
namespace {

TEST(IdleWarningText, MinutesFromAMinuteUpSecondsBelow) {
  const struct {
    std::uint16_t seconds;
    const char* time;
  } cases[] = {{120, "2 min. "}, {45, "45 sec. "}, {59, "59 sec. "},     {60, "1 min. "},
               {119, "1 min. "}, {0, "0 sec. "},   {65535, "1092 min. "}};
  for (const auto& c : cases) {
    EXPECT_EQ(idleWarningText(c.seconds).str(),
              std::string("\x1b[1A\x1b[80DHit me! (Within ") + c.time + "pleas...)\x07")
        << c.seconds;
  }
}

}  // namespace
}  // namespace door::io
