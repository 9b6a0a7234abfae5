#pragma once
// Time-outs on the BIOS clock tick (about 18.2065 a second, back to 0 at
// midnight). A timer holds the tick it started at and the tick it runs out
// at; the expiry may lie past midnight, beyond ticksPerDay.

#include <cstdint>

#include "platform/bios/ticks.h"

namespace timing {

inline constexpr std::int32_t ticksPerDay = platform::bios::kTicksPerDay;

struct Timer {
  std::int32_t start = 0;   // tick count when started
  std::int32_t expiry = 0;  // start plus the requested ticks
};

// Starts t for the given ticks, at most a day; a negative count gives a timer
// that has already run out.
void timerStart(Timer& t, std::int32_t ticks);
void timerStartSeconds(Timer& t, std::int32_t seconds);

// Whether t has run out; reads the tick count once. Copes with one midnight.
bool timerExpired(const Timer& t);
// Ticks since t started, across one midnight.
std::int32_t timerElapsed(const Timer& t);

// The same, against a given tick count (for callers that read it already).
void timerStartAt(Timer& t, std::int32_t ticks, std::int32_t now);
bool timerExpiredAt(const Timer& t, std::int32_t now);
std::int32_t timerElapsedAt(const Timer& t, std::int32_t now);

// seconds * 1675 / 92, truncated; saturates instead of overflowing.
std::int32_t secondsToTicks(std::int32_t seconds);
// (ticks + 9) * 92 / 1675: seconds to the nearest whole one.
std::int32_t ticksToSeconds(std::int32_t ticks);

}  // namespace timing
