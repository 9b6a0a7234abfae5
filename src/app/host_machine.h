#pragma once
// The program's machine on the host: the 8259 pair as the processor's
// interrupt controller, a UART on the host line of every COM port that has
// one, interrupt delivery and the idle service on the host poll.

#include <string_view>

namespace app {

// Start-up, before the port layer: plugs a 16550A in at its COM port's
// standard address and IRQ for every COM port with a line (DOOR_COM<n> or
// --com<n>=), and joins the exit chain so that what the door sent last
// still reaches the caller (the lines close after every port).
void assembleMachine();

// Later in start-up, when the drop file hands the caller's line over:
// opens the line the text names for COM(index + 1) and plugs its UART in.
// False when the port has a line already (the sysop's setting wins) or the
// line cannot be set up (the reason, with source naming where the line
// came from, goes to the console).
bool connectLateLine(int index, std::string_view line, std::string_view source);

}  // namespace app
