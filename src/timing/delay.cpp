#include "timing/delay.h"

#include <algorithm>
#include <chrono>

#include "platform/bios/idle.h"
#include "platform/bios/ticks.h"
#include "platform/hw/clock.h"

namespace timing {
namespace {

std::uint16_t gLoopsPerMs = 0;

// One pass of the inner loop: up to 24 reads of the tick count's low word,
// stopping early when it differs from v.
bool innerLoop(std::uint16_t v) {
  for (int i = 0; i < 24; ++i) {
    if (static_cast<std::uint16_t>(platform::bios::tickCount()) != v) return true;
  }
  return false;
}

}  // namespace

void delayMs(std::uint16_t ms) {
  // Through the idle service, so the machine's lines are served meanwhile.
  const std::int64_t end = platform::hw::monotonicMs() + ms;
  for (std::int64_t left = ms; left > 0; left = end - platform::hw::monotonicMs()) {
    platform::bios::idleWait(static_cast<int>(left));
  }
}

void calibrateDelay() {
  // Count passes for a short window on the real monotonic clock (not the
  // test clock, which stands still) instead of for a whole tick: the figure
  // is the same and start-up does not wait up to 55 ms.
  using Clock = std::chrono::steady_clock;
  constexpr auto kWindow = std::chrono::microseconds(250);
  constexpr std::uint32_t kMaxPasses = 0xFFFFu * 2;
  const auto begin = Clock::now();
  auto v = static_cast<std::uint16_t>(platform::bios::tickCount());
  std::uint32_t passes = 0;
  Clock::duration spent{};
  do {
    // A tick boundary ends one pass early; the next passes compare against
    // the new tick so that each still costs its 24 reads.
    if (innerLoop(v)) v = static_cast<std::uint16_t>(platform::bios::tickCount());
    ++passes;
    spent = Clock::now() - begin;
  } while (spent < kWindow && passes < kMaxPasses);
  const auto us = std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::microseconds>(spent).count());
  const std::int64_t perMs = std::int64_t{passes} * 1000 / us;
  gLoopsPerMs = static_cast<std::uint16_t>(std::clamp<std::int64_t>(perMs, 1, 0xFFFF));
}

std::uint16_t loopsPerMs() {
  // Measured when first asked for: counting costs a quarter of a
  // millisecond of busy CPU, and every start of the door would pay it.
  if (gLoopsPerMs == 0) calibrateDelay();
  return gLoopsPerMs;
}

}  // namespace timing
