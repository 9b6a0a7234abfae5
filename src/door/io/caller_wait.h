#pragma once
// Before the caller's port opens: a line that waits for its caller (a
// listening socket, a fresh pty) shows the sysop what it waits on, and Esc
// or Ctrl-C on the local keyboard gives up at once.

#include <cstdint>

namespace door::io {

// Returns once the caller is there (at once for a line that never waits).
// Esc or Ctrl-C ends the program with no carrier (99); so does a signal.
// Every such end writes the drop file back.
void waitForCaller(std::uint8_t portIndex);

// Writes the drop file back for an end while waiting; the door's start-up
// installs it (door_core sits above this library).
using DropFileSaver = void (*)();
void installDropFileSaver(DropFileSaver saver);

}  // namespace door::io
