#pragma once
// The door's view of its caller's line (door/io/caller_line.h) answered by
// the host lines behind the COM ports.

namespace app {

// Installs it for the rest of the program.
void installHostCallerLine();

}  // namespace app
