/*
 * Scales a time of day to timer ticks in 64-bit integers, rounding down: noon, 43200000 ms, gives
 * 786520.
 */
#include "platform/bios/ticks.h"

#include "platform/hw/clock.h"

namespace platform::bios {
namespace {
constexpr std::int64_t kMsPerDay = 86'400'000;
}

std::int32_t ticksAtMs(std::int64_t msSinceMidnight) {
  std::int64_t ms = msSinceMidnight % kMsPerDay;
  // The remainder keeps the sign, so -1 ms becomes the day's last millisecond.
  if (ms < 0) ms += kMsPerDay;
  return static_cast<std::int32_t>(ms * kTicksPerDay / kMsPerDay);
}

std::int32_t tickCount() {
  return ticksAtMs(hw::localNow().msSinceMidnight());
}

}  // namespace platform::bios
