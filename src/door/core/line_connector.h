#pragma once
// DOOR32.SYS hands the caller's line over as a descriptor, which only the
// program's machine assembly (above the door) can plug a UART in on. The
// door asks it through this hook, which the program installs at start.

#include <string_view>

namespace door::core {

// Connects COM(comIndex + 1) to the line the text names ("fd:N,telnet",
// as DOOR_COM<n> takes); false when the port has a line already or the
// line cannot be set up (the reason, naming source, goes to the console).
using LineConnector = bool (*)(int comIndex, std::string_view line, std::string_view source);

void installLineConnector(LineConnector connector);

// False when no connector is installed or it refused.
bool connectCallerLine(int comIndex, std::string_view line, std::string_view source);

}  // namespace door::core
