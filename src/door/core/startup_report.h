#pragma once
// The texts start-up writes on the local console before the caller's port
// is open: the help screen and the report of a command-line error. Both end
// the program.

#include <cstdint>
#include <string_view>

#include "door/core/command_line.h"

namespace door::core {

// Writes the help screen and ends with exit code 0.
[[noreturn]] void showHelpScreen();

// Writes the error report and ends with the error number as exit code.
[[noreturn]] void reportStartupError(std::string_view parameter, StartupError error);

// A drop file that cannot be used: the message on the local console and
// on stderr (for the board's log), then the exit code.
[[noreturn]] void reportDropFileError(std::string_view message, std::uint8_t exitCode);

}  // namespace door::core
