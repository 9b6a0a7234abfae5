#pragma once
// The one place that assembles the program's virtual PC: where each COM
// port's UART card sits on it. The host's side of the machine (its lines,
// the poll) is app/host_machine.h; the port layer and the door only use
// ports.

#include "platform/hw/serial_line.h"
#include "platform/hw/uart16550.h"

namespace app {

// Plugs COM(index + 1)'s UART in on line (which must outlive it) at the
// port's standard place. The card then follows the UART driver's
// resources, so a board's configuration may name another address and IRQ.
// Tests build their machines with it on an in-memory line.
platform::hw::Uart16550& plugSerialCard(int index, platform::hw::UartVariant variant,
                                        platform::hw::SerialLine* line,
                                        platform::hw::UartReset reset = {});

}  // namespace app
