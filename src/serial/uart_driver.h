#pragma once
// The interrupt-driven UART driver for 8250/16450/16550-family UARTs: the
// one implementation of the PortDriver table. It reaches the UART only
// through I/O-port reads and writes and is served through the two 8259s.

#include <array>
#include <cstdint>

#include "base/com_ports.h"
#include "platform/hw/pic8259_registers.h"
#include "serial/port_record.h"

namespace serial {

// UART type codes (uartProbe gives 1..4).
inline constexpr std::uint8_t kUartNone = 0;
inline constexpr std::uint8_t kUart8250B = 1;
inline constexpr std::uint8_t kUart16450 = 2;
inline constexpr std::uint8_t kUart16550 = 3;
inline constexpr std::uint8_t kUart16550A = 4;

// "No UART", "8250B", "8250A/16450", "16550", "16550A".
const char* uartTypeName(std::uint8_t type);

struct PortResource {
  std::uint16_t base = 0;
  std::uint8_t irq = 0;
  std::uint8_t vector = 0;
};

inline constexpr int kResourceRows = base::kComPortCount;
using ResourceTable = std::array<PortResource, kResourceRows>;

// The standard places, each IRQ on its master vector.
inline constexpr PortResource resourceAt(base::ComPlace place) {
  return {place.base, place.irq,
          static_cast<std::uint8_t>(platform::hw::kMasterVectorBase + place.irq)};
}
inline constexpr ResourceTable kDefaultResources = [] {
  ResourceTable rows{};
  for (int i = 0; i < kResourceRows; ++i) rows[i] = resourceAt(base::kComPlaces[i]);
  return rows;
}();
// COM3 and COM4 (indexes 2 and 3) on a PS/2 and on an ISA machine.
inline constexpr PortResource kPs2Com3{0x3220, 3, 0x0B};
inline constexpr PortResource kPs2Com4{0x3228, 3, 0x0B};
inline constexpr PortResource kIsaCom3 = resourceAt(base::kComPlaces[2]);
inline constexpr PortResource kIsaCom4 = resourceAt(base::kComPlaces[3]);

// The driver's process-wide resource table.
ResourceTable& portResources();

// Where the driver will look for COM(index + 1)'s UART: told whenever a
// port's resources are set, and when port creation settles COM3 or COM4 on
// the machine's standard place. The program's machine puts its card there,
// as a sysop sets a card's jumpers to match the board's configuration.
using CardPlacement = void (*)(std::uint8_t index, std::uint16_t base, std::uint8_t irq);
void installCardPlacement(CardPlacement placement);

inline constexpr int kIsrSlots = 4;

// Start-up: writes all 26 table entries and sets up the four interrupt
// entry points.
void installUartDriver();
// Tests: default resources, entry points free.
void resetUartDriver();

bool uartPresent(std::uint16_t base);
std::uint8_t uartProbe(std::uint16_t base);
bool uartFifoEnabled(std::uint16_t base);
void uartSetFifo(std::uint16_t base, bool enable, std::uint8_t triggerLevel);
// The FCR value that enables the FIFO with a trigger level near the one
// asked for.
std::uint8_t fifoControlValue(std::uint8_t triggerLevel);
void uartSaveState(std::uint16_t base, UartState& state);
void uartRestoreState(std::uint16_t base, const UartState& state);
bool isPs2Machine();
void uartKickTransmit(PortRecord* p);

// The door's port-open FIFO sequence: probe, then FIFO on with trigger
// level 8 unless it is on already.
void uartPrepareFifo(std::uint16_t base);

// The LCR bits of a frame format, and back.
std::uint8_t lineControlBits(std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits);
struct FrameFormat {
  std::uint8_t parity = 0;
  std::uint8_t dataBits = 8;
  std::uint8_t stopBits = 1;
};
FrameFormat decodeLineControl(std::uint8_t lcr);

// Entry point j (1..4) in use.
bool isrSlotBusy(int slot);

}  // namespace serial
