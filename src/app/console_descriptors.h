#pragma once
// Where the sysop's console lives: on stdin/stdout, or on the controlling
// terminal when the caller's line is stdin/stdout. With neither, its lines
// go to stderr when that is not the caller's.

#include "platform/host/local_console.h"

namespace app {

platform::host::LocalConsoleOptions consoleDescriptors();

// stderr when it is the board's log rather than the caller's line or a
// terminal; -1 otherwise.
int logDescriptor();

}  // namespace app
