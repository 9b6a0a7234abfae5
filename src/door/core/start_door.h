#pragma once
// Start-up of the door runtime: screen state, board directory, command
// line, the board's files, local or remote, default colours, and the exit
// handler. Called once, before the application does anything else.

namespace door::core {

// Returns with the session ready, or ends the program: 0 after the help
// screen, 2, 3 or 4 after a command-line error, or whatever opening the
// caller's port ends with.
void startDoor();

}  // namespace door::core
