#pragma once
// The door's screen as the console program keeps it: the frames that the
// door sends are written into this program's own text console, which the
// terminal renderer then draws, as the door's local console would.

#include "platform/host/console_protocol.h"

namespace korvali_console {

// Applies a Screen, Row, Cursor or Window frame. False for a payload that
// does not fit its frame (wrong size, a row, a mode or a window the screen
// cannot have).
bool applyScreenFrame(const platform::host::console_wire::Frame& frame);

}  // namespace korvali_console
