#pragma once
// The warning a caller gets some time before the inactivity watchdog hangs
// up: on the line above the cursor, with a bell.

#include <cstdint>

#include "base/counted_string.h"

namespace door::io {

// "\x1b[1A\x1b[80DHit me! (Within 2 min. pleas...)\x07" for 120 seconds;
// under a minute the seconds are given instead.
base::Text idleWarningText(std::uint16_t warningSeconds);

// Writes the warning to the caller and the local console, leaving the
// cursor where it was.
void showIdleWarning();

}  // namespace door::io
