#pragma once
// The millisecond delay. On a PC it is a busy loop calibrated against the
// clock tick; here the wait goes to the host clock (so a waiting door costs
// no CPU and the test clock moves instead), and the calibration still yields
// the loops-per-millisecond figure of the machine it runs on.

#include <cstdint>

namespace timing {

// Waits about ms milliseconds; 0 returns at once.
void delayMs(std::uint16_t ms);

// Measures how many passes of the delay's inner loop (24 reads of the tick
// count) fit in one millisecond, counting for a quarter of a millisecond.
void calibrateDelay();

// The figure calibrateDelay found, 1..0xFFFF; the first call calibrates
// when nothing has yet.
std::uint16_t loopsPerMs();

}  // namespace timing
