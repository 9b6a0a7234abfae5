#pragma once
// The texts start-up writes on the local console before the caller's port
// is open: the help screen and the report of a command-line error. Both end
// the program.

#include <string_view>

#include "door/core/command_line.h"

namespace door::core {

// Writes the help screen and ends with exit code 0.
[[noreturn]] void showHelpScreen();

// Writes the error report and ends with the error number as exit code.
[[noreturn]] void reportStartupError(std::string_view parameter, StartupError error);

}  // namespace door::core
