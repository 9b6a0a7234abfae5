#pragma once
// Time accounting: the caller's minutes left, from the clock's hour and
// minute.

#include <cstdint>

namespace door::session {

// Minutes left for a limit taken at startHour:startMinute, at hour:minute.
// A time of day earlier than the start counts as the next day. May be zero
// or negative; the low 16 bits of the 32-bit result.
std::int16_t minutesLeftAt(std::int16_t limit, std::uint16_t startHour, std::uint16_t startMinute,
                           int hour, int minute);

// Minutes left now for the session's limit (reads the clock each time).
std::int16_t timeLeft();

// Takes the clock's hour and minute as the session's start time.
void takeStartTime();

}  // namespace door::session
