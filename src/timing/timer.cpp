/*
 * Turns tick counts into time-outs by storing a start and an expiry, then comparing later counts
 * with them. The forms without a count read the clock and hand it to their At versions, which hold
 * the arithmetic. A count below the start is taken to mean that one midnight has passed.
 */
#include "timing/timer.h"

#include <algorithm>
#include <limits>

namespace timing {
namespace {

std::int32_t saturate(std::int64_t value) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

}  // namespace

void timerStart(Timer& t, std::int32_t ticks) {
  timerStartAt(t, ticks, platform::bios::tickCount());
}

void timerStartAt(Timer& t, std::int32_t ticks, std::int32_t now) {
  ticks = std::min(ticks, ticksPerDay);
  t.start = now;
  // start < ticksPerDay, so neither a day ahead nor any negative count
  // leaves the 32-bit range.
  t.expiry = saturate(std::int64_t{t.start} + ticks);
}

void timerStartSeconds(Timer& t, std::int32_t seconds) {
  timerStart(t, secondsToTicks(seconds));
}

bool timerExpiredAt(const Timer& t, std::int32_t now) {
  // Strictly greater, so the expiry tick itself still counts as running: 5 ticks started at 100
  // run out at 106, not 105.
  if (now > t.expiry) return true;
  // Midnight has passed since the start: count today's ticks on from it.
  if (now < t.start) return std::int64_t{now} + ticksPerDay > t.expiry;
  return false;
}

std::int32_t timerElapsedAt(const Timer& t, std::int32_t now) {
  if (now >= t.start) return saturate(std::int64_t{now} - t.start);
  return saturate(std::int64_t{ticksPerDay} - t.start + now);
}

bool timerExpired(const Timer& t) {
  return timerExpiredAt(t, platform::bios::tickCount());
}

std::int32_t timerElapsed(const Timer& t) {
  return timerElapsedAt(t, platform::bios::tickCount());
}

std::int32_t secondsToTicks(std::int32_t seconds) {
  return saturate(std::int64_t{seconds} * 1675 / 92);
}

std::int32_t ticksToSeconds(std::int32_t ticks) {
  // Adding 9, about half a second of ticks, does the rounding: 9 ticks give 18 * 92 / 1675 = 0, 10
  // give 1.
  return saturate((std::int64_t{ticks} + 9) * 92 / 1675);
}

}  // namespace timing
