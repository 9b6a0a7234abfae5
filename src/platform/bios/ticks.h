#pragma once
// BIOS timer tick count (0040:006C): ticks since local midnight, about
// 18.2065 per second, 1573040 a day, back to 0 at midnight.

#include <cstdint>

namespace platform::bios {

inline constexpr std::int32_t kTicksPerDay = 1573040;

// Ticks since local midnight on the clock in use (host or test clock).
std::int32_t tickCount();

// Ticks for a time of day given in milliseconds since midnight.
std::int32_t ticksAtMs(std::int64_t msSinceMidnight);

}  // namespace platform::bios
