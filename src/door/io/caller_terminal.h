#pragma once
// Once the caller's port is open: on a line that finds out the caller's
// terminal per call, the sysop is told what it is (console and log), and
// its screen length serves the More prompt where the drop file gave none.

#include <cstdint>

namespace door::io {

void meetCallersTerminal(std::uint8_t portIndex);

}  // namespace door::io
