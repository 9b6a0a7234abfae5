#pragma once
// The one place that assembles the program's virtual PC: the 8259 pair as
// the processor's interrupt controller, a UART on the host line of every
// COM port that has one, interrupt delivery and the idle service on the
// host poll. The port layer and the door only use ports.

#include <string_view>

#include "platform/hw/serial_line.h"
#include "platform/hw/uart16550.h"

namespace app {

// Start-up, before the port layer: plugs a 16550A in at its COM port's
// standard address and IRQ for every COM port with a line (DOOR_COM<n> or
// --com<n>=), and joins the exit chain so that what the door sent last
// still reaches the caller (the lines close after every port).
void assembleMachine();

// Plugs COM(index + 1)'s UART in on line (which must outlive it) at the
// port's standard place. The card then follows the UART driver's
// resources, so a board's configuration may name another address and IRQ.
// Tests build their machines with it on an in-memory line.
// Later in start-up, when the drop file hands the caller's line over:
// opens the line the text names for COM(index + 1) and plugs its UART in.
// False when the port has a line already (the sysop's setting wins) or the
// line cannot be set up (the reason, with source naming where the line
// came from, goes to the console).
bool connectLateLine(int index, std::string_view line, std::string_view source);

platform::hw::Uart16550& plugSerialCard(int index, platform::hw::UartVariant variant,
                                        platform::hw::SerialLine* line,
                                        platform::hw::UartReset reset = {});

}  // namespace app
